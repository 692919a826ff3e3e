// Text runs of widgets (DrawClippedText) drawn on a surface with the
// program's fonts: the measure is the surface's text width, the drawing its
// clipped text. Without fonts or a text context nothing is drawn and every
// width is 0, as on the surface itself.
#pragma once

#include <string_view>

#include "nav/text/units.h"
#include "nav/ui/surface.h"

namespace nav {

class SurfaceTextCanvas final : public TextCanvas {
public:
    explicit SurfaceTextCanvas(Surface& surface) : surface_(surface) {}
    // The font is a slot of the font manager.
    int MeasureText(std::u16string_view text, int font) override;
    void DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int font,
                        uint16_t colour) override;

private:
    Surface& surface_;
};

}  // namespace nav
