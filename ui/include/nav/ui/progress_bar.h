// A percentage shown as a black bar in a framed white box, and the level
// bar that draws a level 0..100 from image frames in one of three styles.
#pragma once

#include <cstdint>

#include "nav/ui/widget.h"

namespace nav {

class ProgressBar : public Widget {
public:
    ProgressBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled);

    // Nothing when unchanged; else stores it and repaints.
    void SetPos(int32_t percent);
    // Clamps the stored position to 0..100 as it draws.
    void Draw(int32_t x, int32_t y, int32_t width, int32_t height);

    int32_t position = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
};

}  // namespace nav
