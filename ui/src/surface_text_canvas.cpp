/*
 * Measures and draws UTF-16 string views on a surface by passing them on as pointer and length.
 */
#include "nav/ui/surface_text_canvas.h"

#include <algorithm>
#include <cstdint>

namespace nav {

namespace {

// The surface counts text lengths in 32 bits.
int32_t Length(std::u16string_view text) {
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

}  // namespace

int SurfaceTextCanvas::MeasureText(std::u16string_view text, int font) {
    // The height is measured too but dropped; the width stays 0 when the surface has no usable
    // font.
    int32_t w = 0, h = 0;
    surface_.MeasureTextW(text.data(), Length(text), font, w, h);
    return w;
}

void SurfaceTextCanvas::DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int font,
                                       uint16_t colour) {
    surface_.DrawTextInRectW(x, y, width, height, text.data(), Length(text), font, colour);
}

}  // namespace nav
