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

// A level 0..100 drawn from frames of an image set: style 0 a horizontal
// track of blocks, 1 a horizontal bar with a red gradient fill, 2 a
// vertical bar. The level is the progress bar's position.
class LevelBar : public ProgressBar {
public:
    LevelBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
             bool enabled);

    int32_t imageSet;
    int32_t style = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void DrawBlocks(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawGradient(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawVertical(int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t FrameWidth(int32_t frame);
    int32_t FrameHeight(int32_t frame);
};

}  // namespace nav
