// Surface binding, views, spans, rectangles, gradients and discs.
#include "nav/ui/surface.h"

#include <algorithm>

namespace nav {

// Draws RGB565 shapes into a pixel buffer that the surface points at without copying. Attach binds
// the buffer, and MakeView derives a smaller surface that shares the same pixels and pitch but has
// its own origin and size. Rectangles, gradients and discs are broken into calls to DrawHLine and
// DrawVLine, which clip to the surface, so the shapes can pass coordinates that lie partly outside
// it.
void Surface::Attach(TextContext* context, uint16_t* buffer, int32_t viewWidth,
                     int32_t viewHeight, int32_t pitchBytes, int32_t x, int32_t y) {
    if (context) textContext = context;
    pixels = buffer;
    width = viewWidth;
    height = viewHeight;
    // Pitch is kept in 16-bit pixels, not bytes: 1600 bytes a row become 800.
    pitch = pitchBytes / 2;
    originX = x;
    originY = y;
}

// A negative x or y shortens the view and leaves its origin at the parent's edge: x -10 with w 50
// gives a width of 40, and view column 0 is parent column 0. On false the view has already been
// overwritten, with both sizes 0.
bool Surface::MakeView(Surface& view, int32_t x, int32_t y, int32_t w, int32_t h) const {
    view.pixels = pixels;
    view.pitch = pitch;
    if (textContext) view.textContext = textContext;
    // Only the left and top edges are cut here; the window manager and the
    // map painter keep their rectangles inside the parent's buffer.
    if (x < 0) {
        view.width = w + x;
        view.originX = originX;
    } else {
        view.width = w;
        view.originX = originX + x;
    }
    if (y < 0) {
        view.height = h + y;
        view.originY = originY;
    } else {
        view.height = h;
        view.originY = originY + y;
    }
    if (view.width <= 0 || view.height <= 0) {
        view.width = 0;
        view.height = 0;
        return false;
    }
    return true;
}

uint16_t Surface::GetPixel(int32_t x, int32_t y) const {
    // Outside the surface the result is 0, which is also the value of a black pixel.
    return Contains(x, y) ? *PixelAt(x, y) : 0;
}

void Surface::DrawHLine(int32_t x1, int32_t x2, int32_t y, uint16_t colour) {
    if (y < 0 || y >= height) return;
    if (x1 > x2) std::swap(x1, x2);
    // Lines wholly outside must be dropped before clamping, which would otherwise leave the ends
    // crossed. Both ends are inclusive: with width 100, -5 to 200 becomes 0 to 99.
    if (x2 < 0 || x1 >= width) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    std::fill(PixelAt(x1, y), PixelAt(x2, y) + 1, colour);
}

void Surface::DrawVLine(int32_t x, int32_t y1, int32_t y2, uint16_t colour) {
    if (x < 0 || x >= width) return;
    if (y1 > y2) std::swap(y1, y2);
    if (y2 < 0 || y1 >= height) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, height - 1);
    // Steps by pitch, not width, because a view's rows lie a full parent row apart.
    for (uint16_t* p = PixelAt(x, y1); y1 <= y2; ++y1, p += pitch) *p = colour;
}

namespace {

// Far corner of a w-sized run starting at v, saturated so that huge
// sizes cannot overflow; anything past the view is clamped later anyway.
int32_t LastOf(int32_t v, int32_t size) {
    const int64_t last = static_cast<int64_t>(v) + size - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
}

}  // namespace

void Surface::DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    if (w <= 0 || h <= 0) return;
    const int32_t right = LastOf(x, w);
    const int32_t bottom = LastOf(y, h);
    DrawHLine(x, right, y, colour);
    DrawHLine(x, right, bottom, colour);
    DrawVLine(x, y, bottom, colour);
    DrawVLine(right, y, bottom, colour);
}

void Surface::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    if (w <= 0 || h <= 0) return;
    const int32_t right = LastOf(x, w);
    const int32_t first = std::max(y, 0);
    // Rows are clipped before the loop, so a huge height costs no more than the visible rows: y -5
    // and h 20 on a surface 10 high fill rows 0 to 9.
    const int32_t last = std::min(LastOf(y, h), height - 1);
    for (int32_t row = first; row <= last; ++row) DrawHLine(x, right, row, colour);
}

void Surface::FillGradient(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour1,
                           uint16_t colour2, int32_t kind) {
    if (w < 1 || h < 1) return;
    const int32_t r1 = ExpandRed8(colour1), g1 = ExpandGreen8(colour1), b1 = ExpandBlue8(colour1);
    const int32_t dr = ExpandRed8(colour2) - r1;
    const int32_t dg = ExpandGreen8(colour2) - g1;
    const int32_t db = ExpandBlue8(colour2) - b1;
    // Step k of `steps` gets c1 + d * k / steps (truncating), so the far end
    // stops one step short of colour2.
    auto at = [&](int32_t k, int32_t steps) {
        const int64_t kk = k;
        return PackRgb565(r1 + static_cast<int32_t>(dr * kk / steps),
                          g1 + static_cast<int32_t>(dg * kk / steps),
                          b1 + static_cast<int32_t>(db * kk / steps));
    };
    const int32_t right = LastOf(x, w);
    const int32_t bottom = LastOf(y, h);
    switch (kind) {
    case 0:
        FillRect(x, y, w, h, colour1);
        break;
    case 1:
    case 2:
        // Columns off the left are skipped but still count towards the ramp. For a channel going
        // from 0 to 255 over w 4, kind 1 gives 0, 63, 127, 191 and kind 2 gives 255, 191, 127, 63,
        // before packing to 565.
        for (int32_t i = std::max(0, -x); i < w && int64_t{x} + i < width; ++i)
            DrawVLine(x + i, y, bottom, at(kind == 1 ? i : w - i, w));
        break;
    case 3:
    case 4:
        for (int32_t k = std::max(0, -y); k < h && int64_t{y} + k < height; ++k)
            DrawHLine(x, right, y + k, at(kind == 3 ? k : h - k, h));
        break;
    default:
        break;
    }
}

void Surface::FillCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour) {
    if (radius < 0) return;
    int32_t x = 0;
    int32_t y = radius;
    // The sign of f decides whether y shrinks on the next step, and e holds 2 * (x - y) + 5, the
    // amount f gains when it does. This keeps the outline in integers. Radius 2 gives rows 3, 5,
    // 5, 5 and 3 pixels wide; radius 0 gives one pixel.
    int32_t f = 1 - radius;
    int32_t e = 5 - 2 * radius;
    while (y >= x) {
        DrawHLine(cx - x, cx + x, cy + y, colour);
        DrawHLine(cx - x, cx + x, cy - y, colour);
        DrawHLine(cx - y, cx + y, cy + x, colour);
        DrawHLine(cx - y, cx + y, cy - x, colour);
        if (f >= 0) {
            --y;
            f += e;
            e += 4;
        } else {
            f += 2 * x + 3;
            e += 2;
        }
        ++x;
    }
}

void Surface::DrawRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    // Below these sizes the shortened edges would have crossed ends, which the line methods swap
    // and draw anyway. At w 11 the top edge is a single pixel, x + 5.
    if (w <= 10 || h < 7) {
        DrawRect(x, y, w, h, colour);
        return;
    }
    const int32_t r = x + w - 1;   // right column
    const int32_t b = y + h - 1;   // bottom row
    DrawHLine(x + 5, r - 5, y, colour);
    DrawHLine(x + 5, r - 5, b, colour);
    DrawVLine(x, y + 3, b - 3, colour);
    DrawVLine(r, y + 3, b - 3, colour);
    // Each corner is cut by a two-step diagonal of four pixels.
    static constexpr int32_t kCorner[4][2] = {{1, 2}, {2, 2}, {3, 1}, {4, 1}};
    for (const auto& c : kCorner) {
        SetBitmapPixel(*this, x + c[0], y + c[1], colour);
        SetBitmapPixel(*this, r - c[0], y + c[1], colour);
        SetBitmapPixel(*this, x + c[0], b - c[1], colour);
        SetBitmapPixel(*this, r - c[0], b - c[1], colour);
    }
}

}  // namespace nav
