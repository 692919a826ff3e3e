// Translucent drawing: RGB565 pixels blended by a fraction num / den of
// the new colour, on channels widened to 8 bits (low bits zero).
#include <algorithm>

#include "nav/ui/bitmap_archive.h"
#include "nav/ui/surface.h"
#include "surface_clip.h"

namespace nav {

namespace {

// One channel: d + ((s - d) * num) / den, truncating toward zero, kept in 8 bits.
inline int32_t BlendChannel(int32_t s, int32_t d, int32_t num, int32_t den) {
    // The difference is widened before the multiplication, so a large num cannot overflow the
    // product. With s = 0, d = 248 and 1/3 the step is -248 / 3 = -82, giving 166. The mask wraps
    // instead of clamping: 2/1 from 0 towards 248 gives 496 & 0xFF = 240, so num is expected
    // within 0..den.
    return (d + static_cast<int32_t>((int64_t{s - d} * num) / den)) & 0xFF;
}

// Nothing from here down tests den, so every path that leads here has to turn away den == 0 first.
inline uint16_t Blend(int32_t r, int32_t g, int32_t b, uint16_t dst, int32_t num, int32_t den) {
    return PackRgb565(BlendChannel(r, ExpandRed8(dst), num, den),
                      BlendChannel(g, ExpandGreen8(dst), num, den),
                      BlendChannel(b, ExpandBlue8(dst), num, den));
}

// The visible part of a w x h block at (x, y): its top-left in the view,
// size and the offset into the block. False when nothing is visible.
struct BlockClip {
    int32_t x, y, cols, rows, skipX, skipY;
};

// In a view 100 wide, a block of w = 10 at x = -3 gives cols 7, skipX 3 and c.x 0; at x = 95 it
// gives cols 5, skipX 0 and c.x 95.
bool ClipBlock(const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, BlockClip& c) {
    c.cols = VisibleLength(x, w, s.width);
    c.rows = VisibleLength(y, h, s.height);
    // A block wholly past an edge yields a zero or negative length. On false only cols and rows
    // have been set, so the other fields must not be read.
    if (c.cols <= 0 || c.rows <= 0) return false;
    // Something is visible by now, so x + w is above 0 and negating x cannot overflow.
    c.skipX = x < 0 ? -x : 0;
    c.skipY = y < 0 ? -y : 0;
    c.x = std::max(x, 0);
    c.y = std::max(y, 0);
    return true;
}

// Walks the masked pixels of a frame at (x, y): rows written straight
// through a row pointer when the frame lies wholly inside the view, pixel
// by pixel through the bounds-checked accessors otherwise (same result).
template <typename PixelFn>
void ForMaskedPixels(Surface& s, int32_t x, int32_t y, const ImageFrame& f, PixelFn fn) {
    // Only kind 1 is walked; a frame of that kind without its mask draws nothing.
    if (f.kind != 1 || f.pixels == nullptr || f.mask == nullptr || f.width <= 0 ||
        f.height <= 0) {
        return;
    }
    // The sums are taken in 64 bits so that a position near the int32_t limit does not wrap into
    // the view.
    if (int64_t{x} + f.width <= 0 || x >= s.width || int64_t{y} + f.height <= 0 ||
        y >= s.height) {
        return;
    }
    const bool inside = x >= 0 && y >= 0 && x + f.width <= s.width && y + f.height <= s.height;
    for (int32_t row = 0; row < f.height; ++row) {
        const uint16_t* src = f.pixels + static_cast<intptr_t>(row) * f.width;
        if (inside) {
            // One pointer serves the whole row, with no bounds test per pixel; this holds only
            // because inside covers all four edges.
            uint16_t* rowCursor = s.PixelAt(x, y + row);
            for (int32_t col = 0; col < f.width; ++col) {
                if (f.MaskBit(col, row)) rowCursor[col] = fn(src[col], rowCursor[col]);
            }
        } else {
            for (int32_t col = 0; col < f.width; ++col) {
                const int32_t px = x + col, py = y + row;
                // Contains must come before GetPixel: on this path px and py may lie outside the
                // view, and fn needs the pixel already there.
                if (f.MaskBit(col, row) && s.Contains(px, py)) {
                    SetBitmapPixel(s, px, py, fn(src[col], s.GetPixel(px, py)));
                }
            }
        }
    }
}

}  // namespace

uint16_t BlendPixel565(uint8_t r, uint8_t g, uint8_t b, uint16_t dst, int32_t num, int32_t den) {
    // A zero den leaves the pixel as it was instead of dividing by zero.
    if (den == 0) return dst;
    return Blend(r, g, b, dst, num, den);
}

void Surface::BlitAlpha(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                        const uint16_t* src, int32_t srcPitchBytes, int32_t num, int32_t den) {
    if (den == 0 || src == nullptr || pixels == nullptr) return;
    BlockClip c;
    if (!ClipBlock(*this, x, y, w, h, c)) return;
    // The pitch comes in bytes while src counts 16-bit pixels. It stays signed, so row offsets are
    // computed in intptr_t without wrapping at 32 bits.
    const intptr_t srcPitch = srcPitchBytes / 2;
    for (int32_t row = 0; row < c.rows; ++row) {
        // What was cut at the left or top is skipped in the source too: with x = -3 and srcX = 0
        // the first column read is 3, so the picture is cut and not shifted.
        const uint16_t* from =
            src + static_cast<intptr_t>(srcY + c.skipY + row) * srcPitch + srcX + c.skipX;
        uint16_t* to = PixelAt(c.x, c.y + row);
        for (int32_t col = 0; col < c.cols; ++col) {
            const uint16_t v = from[col];
            to[col] = Blend(ExpandRed8(v), ExpandGreen8(v), ExpandBlue8(v), to[col], num, den);
        }
    }
}

void Surface::HLineAlpha(int32_t x1, int32_t x2, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                         int32_t num, int32_t den) {
    if (den == 0 || pixels == nullptr || y < 0 || y >= height) return;
    // Both ends are drawn and may come in either order. Callers with an empty run must therefore
    // stop before this point.
    if (x1 > x2) std::swap(x1, x2);
    // Rejected before clamping, so PixelAt is asked only for a column within the view.
    if (x2 < 0 || x1 >= width) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    for (uint16_t* p = PixelAt(x1, y); x1 <= x2; ++x1, ++p) *p = Blend(r, g, b, *p, num, den);
}

void Surface::FillRectAlpha(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour,
                            int32_t num, int32_t den) {
    // An empty width has to be refused here: w = 0 at x = 5 would give right = 4, and HLineAlpha
    // would swap the ends and draw columns 4 and 5.
    if (w <= 0 || h <= 0) return;
    const uint8_t r = static_cast<uint8_t>(ExpandRed8(colour));
    const uint8_t g = static_cast<uint8_t>(ExpandGreen8(colour));
    const uint8_t b = static_cast<uint8_t>(ExpandBlue8(colour));
    const int64_t right = int64_t{x} + w - 1;
    // Cut to the view in 64 bits before narrowing, so a tall rectangle low on the surface cannot
    // wrap. HLineAlpha does the horizontal clipping and the tests of den and pixels.
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h - 1, height - 1));
    for (int32_t row = std::max(y, 0); row <= last; ++row) {
        HLineAlpha(x, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)), row, r, g, b, num,
                   den);
    }
}

void Surface::FillGradientAlpha(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour1,
                                uint16_t colour2, int32_t kind, int32_t num, int32_t den) {
    if (w <= 0 || h < 1) return;
    if (kind == 0) {
        FillRectAlpha(x, y, w, h, colour1, num, den);
        return;
    }
    // Kinds other than 0, 3 and 4 draw nothing.
    if (kind != 3 && kind != 4) return;
    const int32_t r1 = ExpandRed8(colour1), g1 = ExpandGreen8(colour1), b1 = ExpandBlue8(colour1);
    const int32_t dr = ExpandRed8(colour2) - r1;
    const int32_t dg = ExpandGreen8(colour2) - g1;
    const int32_t db = ExpandBlue8(colour2) - b1;
    const int64_t right = std::min<int64_t>(int64_t{x} + w - 1, INT32_MAX);
    // Rows above the view are skipped by starting k later, not by moving y, so the shades stay the
    // same however the rectangle is cut.
    for (int32_t k = std::max(0, -y); k < h && int64_t{y} + k < height; ++k) {
        // With h = 4 and a channel going from 0 to 248, kind 3 gives 0, 62, 124, 186 from the top
        // and kind 4 gives 248, 186, 124, 62. Each kind reaches only one of the two colours
        // exactly, in its top row.
        const int64_t step = kind == 3 ? k : h - k;
        HLineAlpha(x, static_cast<int32_t>(right), y + k,
                   static_cast<uint8_t>(r1 + dr * step / h), static_cast<uint8_t>(g1 + dg * step / h),
                   static_cast<uint8_t>(b1 + db * step / h), num, den);
    }
}

void Surface::BlitMaskedAlpha(int32_t x, int32_t y, const ImageFrame& frame, int32_t num,
                              int32_t den) {
    // ForMaskedPixels knows nothing of the fraction, so den is tested before the walk.
    if (den == 0) return;
    ForMaskedPixels(*this, x, y, frame, [num, den](uint16_t src, uint16_t dst) {
        return Blend(ExpandRed8(src), ExpandGreen8(src), ExpandBlue8(src), dst, num, den);
    });
}

void Surface::TintMasked(int32_t x, int32_t y, const ImageFrame& frame, uint16_t colour,
                         int32_t num, int32_t den) {
    if (den == 0) return;
    const int32_t cr = ExpandRed8(colour), cg = ExpandGreen8(colour), cb = ExpandBlue8(colour);
    // Two steps per pixel: the colour is first mixed into the destination by the frame's red, then
    // that result is blended in by num / den. A red of 0 makes the target equal the destination.
    ForMaskedPixels(*this, x, y, frame, [=](uint16_t src, uint16_t dst) {
        // The frame's red channel shades the colour: bright parts take it
        // strongly, dark parts hardly.
        const int32_t k = (src >> 8) & 0xF8;
        const int32_t dr = ExpandRed8(dst), dg = ExpandGreen8(dst), db = ExpandBlue8(dst);
        // k is at most 248, so the colour is never reached in full: from 0 towards 248 the target
        // is 248 * 248 / 255 = 241, and a fraction of 1/2 then gives 120.
        const int32_t tr = dr + (cr - dr) * k / 255;
        const int32_t tg = dg + (cg - dg) * k / 255;
        const int32_t tb = db + (cb - db) * k / 255;
        return Blend(tr, tg, tb, dst, num, den);
    });
}

}  // namespace nav
