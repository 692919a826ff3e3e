// Drawing the frames of the bitmap archive's image sets.
//
// Every call that takes a set by slot holds it (its use count raised) for
// exactly the length of the call, so a set can be closed from another
// thread without pulling pixels from under a drawing call.
#include <algorithm>

#include "line_walk.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/surface.h"

namespace nav {

namespace {

// The mask is not tested, so callers that need one check it themselves. The positive size matters
// beyond drawing: Wrap divides by it and TileFrame steps by it, and a zero step would never end.
bool Wholly16(const ImageFrame& f) {
    return (f.kind == 0 || f.kind == 1) && f.pixels != nullptr && f.width > 0 && f.height > 0;
}

bool OutsideView(const Surface& s, int32_t x, int32_t y, const ImageFrame& f) {
    // A frame that only touches an edge, such as x + width == 0, counts as outside. The 64-bit
    // sums keep far positions from wrapping.
    return int64_t{x} + f.width <= 0 || x >= s.width || int64_t{y} + f.height <= 0 ||
           y >= s.height;
}

bool InsideView(const Surface& s, int32_t x, int32_t y, const ImageFrame& f) {
    return x >= 0 && y >= 0 && int64_t{x} + f.width <= s.width &&
           int64_t{y} + f.height <= s.height;
}

int32_t Wrap(int64_t v, int32_t m) {
    // The remainder takes the sign of v, so -3 over 8 gives -3 and is moved up to 5. The result
    // lies in 0..m-1 as long as m is positive.
    const int64_t r = v % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// Drawn pixels of a 16-bit frame (all of kind 0, the masked ones of kind
// 1) passed through `fn`: rows written directly when the frame lies wholly
// inside the view, pixel stores otherwise.
template <typename Fn>
void ForDrawnPixels(Surface& s, int32_t x, int32_t y, const ImageFrame& f, Fn fn) {
    if (!Wholly16(f) || OutsideView(s, x, y, f)) return;
    const bool masked = f.kind == 1 && f.mask != nullptr;
    // A kind 1 frame that lost its mask draws nothing rather than appearing as a solid block.
    if (f.kind == 1 && !masked) return;
    const bool inside = InsideView(s, x, y, f);
    for (int32_t row = 0; row < f.height; ++row) {
        const uint16_t* src = f.pixels + static_cast<intptr_t>(row) * f.width;
        if (inside) {
            uint16_t* rowCursor = s.PixelAt(x, y + row);
            for (int32_t col = 0; col < f.width; ++col) {
                if (!masked || f.MaskBit(col, row)) rowCursor[col] = fn(src[col]);
            }
        } else {
            for (int32_t col = 0; col < f.width; ++col) {
                // Positions outside the view are passed on as they are, so the clipping on this
                // path rests on SetBitmapPixel.
                if (!masked || f.MaskBit(col, row)) SetBitmapPixel(s, x + col, y + row, fn(src[col]));
            }
        }
    }
}

// One 32-bit pixel (bytes B, G, R, A) into the destination: skipped at
// alpha 0, else each channel d + ((s - d) * a) / 255 with the override's
// low 8 bits as a when there is one.
inline void Blend32Pixel(const uint8_t* bgra, uint16_t* dst, int32_t alphaOverride) {
    // Tested on the pixel's own alpha before the override is looked at, so fully transparent parts
    // stay clear whatever fraction was asked for.
    if (bgra[3] == 0) return;
    // The override replaces the pixel's alpha and does not scale it: pixels of alpha 10 and 255
    // come out equally strong. A negative value means there is none.
    const int32_t a = alphaOverride >= 0 ? (alphaOverride & 0xFF) : bgra[3];
    const uint16_t d = *dst;
    const int32_t dr = ExpandRed8(d), dg = ExpandGreen8(d), db = ExpandBlue8(d);
    *dst = PackRgb565(dr + (bgra[2] - dr) * a / 255, dg + (bgra[1] - dg) * a / 255,
                      db + (bgra[0] - db) * a / 255);
}

}  // namespace

// ---- By slot ---------------------------------------------------------------------

void Surface::DrawImage(int32_t x, int32_t y, int32_t imageSet, int32_t frame) {
    // The set stays held until this object goes out of scope, so f and its pixels may be used up
    // to the return but not kept.
    LockedImageSet set(pgBitmapArchive, imageSet);
    const ImageFrame* f = set.Frame(frame);
    if (f == nullptr || pixels == nullptr) return;
    switch (f->kind) {
    // A fraction of 0 / 0 makes DrawFrame32 use each pixel's own alpha.
    case 2: DrawFrame32(x, y, *f, 0, 0); break;
    case 1: DrawFrameMasked(x, y, *f); break;
    case 0: CopyPixels(x, y, 0, 0, f->width, f->height, f->pixels, f->width * 2); break;
    default: break;
    }
}

void Surface::DrawImageInRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet,
                              int32_t frame) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    const ImageFrame* f = set.Frame(frame);
    // This keeps 32-bit frames out: kind 2 has no scaled drawing here.
    if (f == nullptr || !Wholly16(*f)) return;
    if (f->kind == 0) {
        // A negative x drops as many source columns as destination columns before scaling: a frame
        // 20 wide drawn 10 wide at x = -4 maps source columns 4 to 19 onto 6 columns.
        StretchPixels(x, y, w, h, 0, 0, f->width, f->height, f->pixels, f->width * 2);
    } else if (f->mask != nullptr) {
        // Reached only with a mask, because a null one would make the stretch copy every pixel.
        // The mask row size follows from the pitch: a width of 10 gives (10 + 7) / 8 = 2 bytes.
        StretchPixelsMasked(x, y, w, h, 0, 0, f->width, f->height, f->pixels, f->width * 2,
                            f->mask);
    }
}

void Surface::DrawImageGray(int32_t x, int32_t y, int32_t imageSet, int32_t frame) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    // Frames of kind 2 pass through without being drawn, since ForDrawnPixels accepts 16-bit
    // frames only.
    if (const ImageFrame* f = set.Frame(frame)) DrawFrameGray(x, y, *f);
}

void Surface::DrawImageAlpha(int32_t x, int32_t y, int32_t imageSet, int32_t frame, int32_t num,
                             int32_t den) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    const ImageFrame* f = set.Frame(frame);
    if (f == nullptr) return;
    switch (f->kind) {
    // The kinds differ at the bottom of the range: with num or den at 0 a 32-bit frame is drawn
    // with its own alpha, while the 16-bit kinds leave the view as it was.
    case 2: DrawFrame32(x, y, *f, num, den); break;
    case 1: BlitMaskedAlpha(x, y, *f, num, den); break;
    case 0: BlitAlpha(x, y, 0, 0, f->width, f->height, f->pixels, f->width * 2, num, den); break;
    default: break;
    }
}

void Surface::DrawImageTinted(int32_t x, int32_t y, int32_t imageSet, int32_t frame,
                              uint16_t colour, int32_t num, int32_t den) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    const ImageFrame* f = set.Frame(frame);
    if (f == nullptr) return;
    if (f->kind == 1) {
        TintMasked(x, y, *f, colour, num, den);
    } else if (f->kind == 0) {
        // Unmasked frames are blended plainly and the colour is ignored; kind 2 draws nothing.
        BlitAlpha(x, y, 0, 0, f->width, f->height, f->pixels, f->width * 2, num, den);
    }
}

void Surface::TileImage(int32_t imageSet, int32_t frame) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    if (const ImageFrame* f = set.Frame(frame)) TileFrame(*f);
}

// Holds the set for a single span. Code filling many spans, as FillPolygon does, holds it once and
// calls FillFrameSpan directly.
void Surface::FillImageSpan(int32_t x1, int32_t x2, int32_t y, int32_t imageSet, int32_t frame) {
    LockedImageSet set(pgBitmapArchive, imageSet);
    if (const ImageFrame* f = set.Frame(frame)) FillFrameSpan(x1, x2, y, *f);
}

void Surface::DrawTexturedOutline(int32_t count, const PixelPoint* points, int32_t imageSet,
                                  int32_t frame) {
    if (count < 2 || points == nullptr) return;
    LockedImageSet set(pgBitmapArchive, imageSet);
    const ImageFrame* f = set.Frame(frame);
    if (f == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const PixelPoint& a = points[i];
        // The last point joins back to the first. With two points the same line is walked there
        // and back, which changes nothing because a pixel's value depends only on its position.
        const PixelPoint& b = points[i + 1 == count ? 0 : i + 1];
        DrawTexturedLine(a.x, a.y, b.x, b.y, *f);
    }
}

void Surface::FillBackground(uint16_t colour, int32_t mode, int32_t imageSet, int32_t frame) {
    // If the frame cannot be had, nothing is painted; there is no fall back to the colour. Every
    // other mode fills with the colour.
    if (mode == kFillModeImage) {
        TileImage(imageSet, frame);
    } else {
        FillRect(0, 0, width, height, colour);
    }
}

// ---- On a frame record ---------------------------------------------------------------

void Surface::TileFrame(const ImageFrame& f) {
    // The mask is not used: tiles are whole pictures.
    if (!Wholly16(f) || pixels == nullptr) return;
    // Tiles start at the view's own corner, unlike FillFrameSpan, so the two patterns line up only
    // where the origin is a multiple of the frame size. CopyPixels cuts the edge tiles: in a view
    // 100 wide, a 32-wide frame lands at 0, 32, 64 and 96, the last showing 4 columns.
    for (int32_t ty = 0; ty < height; ty += f.height) {
        for (int32_t tx = 0; tx < width; tx += f.width) {
            CopyPixels(tx, ty, 0, 0, f.width, f.height, f.pixels, f.width * 2);
        }
    }
}

void Surface::FillFrameSpan(int32_t x1, int32_t x2, int32_t y, const ImageFrame& f) {
    if (!Wholly16(f) || pixels == nullptr || y < 0 || y >= height) return;
    // Both ends belong to the span and may come in either order.
    if (x1 > x2) std::swap(x1, x2);
    if (x2 < 0 || x1 >= width) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    // Anchored to the buffer, not the view: patterns line up across views.
    const uint16_t* row = f.pixels + static_cast<intptr_t>(Wrap(int64_t{y} + originY, f.height)) * f.width;
    // Taken after x1 is clamped, so a span cut at the left keeps its pattern in place. With x1 =
    // 5, originX = 30 and a width of 16 it starts at column 3.
    int32_t col = Wrap(int64_t{x1} + originX, f.width);
    uint16_t* out = PixelAt(x1, y);
    for (int32_t x = x1; x <= x2; ++x) {
        *out++ = row[col];
        // Counting on and restarting at the frame's edge saves a division for each pixel.
        if (++col == f.width) col = 0;
    }
}

// Has no bounds test: the caller must have clipped the position and checked the frame with
// Wholly16. It uses the same anchor as FillFrameSpan, so a polygon's outline and its filling join
// without a seam.
void Surface::TileSpanPixel(int32_t x, int32_t y, const ImageFrame& f) {
    *PixelAt(x, y) = f.pixels[static_cast<intptr_t>(Wrap(int64_t{y} + originY, f.height)) * f.width +
                              Wrap(int64_t{x} + originX, f.width)];
}

void Surface::DrawTexturedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               const ImageFrame& f) {
    if (!Wholly16(f) || pixels == nullptr) return;
    // Clipping has to come before the walk, because TileSpanPixel writes wherever it is sent. The
    // limits passed are the last column and row, not the size.
    if (!ClipLine(x1, y1, x2, y2, width - 1, height - 1)) return;
    detail::WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y, bool) { TileSpanPixel(x, y, f); });
}

void Surface::DrawFrame32(int32_t x, int32_t y, const ImageFrame& f, int32_t num, int32_t den) {
    if (f.kind != 2 || f.bgra == nullptr || f.width <= 0 || f.height <= 0 || pixels == nullptr) {
        return;
    }
    if (OutsideView(*this, x, y, f)) return;
    // The fraction becomes an alpha out of 255, so 1/2 gives 127. A very small one, such as
    // 1/1000, gives 0, which still counts as an override and leaves the view unchanged.
    const int32_t alphaOverride =
        num >= 1 && den >= 1 ? static_cast<int32_t>(int64_t{num} * 255 / den) : -1;
    // Clipped like a block copy: negative x or y cut the frame's left or
    // top, the view's right and bottom edges cut the rest.
    const int32_t skipX = x < 0 ? -x : 0;
    const int32_t skipY = y < 0 ? -y : 0;
    // In a view 100 wide, a frame 10 wide at x = -3 gives 7 - 0 = 7 columns, and at x = 95 it
    // gives 100 - 95 = 5.
    const int32_t cols = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + f.width, width)) -
                         std::max(x, 0);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + f.height, height)) -
                         std::max(y, 0);
    for (int32_t row = 0; row < rows; ++row) {
        // Rows are packed with no padding, four bytes to a pixel, so the skipped rows and columns
        // are counted in pixels and then scaled.
        const uint8_t* src =
            f.bgra + (static_cast<intptr_t>(skipY + row) * f.width + skipX) * 4;
        uint16_t* rowCursor = PixelAt(std::max(x, 0), std::max(y, 0) + row);
        for (int32_t col = 0; col < cols; ++col) Blend32Pixel(src + 4 * col, rowCursor + col, alphaOverride);
    }
}

void Surface::DrawFrameMasked(int32_t x, int32_t y, const ImageFrame& f) {
    // ForDrawnPixels would draw kind 0 as well, so this test is what limits the call to masked
    // frames.
    if (f.kind != 1) return;
    ForDrawnPixels(*this, x, y, f, [](uint16_t p) { return p; });
}

void Surface::DrawFrameGray(int32_t x, int32_t y, const ImageFrame& f) {
    ForDrawnPixels(*this, x, y, f, [](uint16_t p) { return GrayPixel565(p); });
}

}  // namespace nav
