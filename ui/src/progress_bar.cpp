#include "nav/ui/progress_bar.h"

#include "nav/ui/toolkit.h"

namespace nav {

ProgressBar::ProgressBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                         bool enabled)
    : Widget(parent, x, y, width, height, enabled) {}

void ProgressBar::SetPos(int32_t percent) {
    if (percent == position) return;
    position = percent;
    Invalidate();
}

void ProgressBar::Draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetColour(kWhite565);
    FillRect(x, y, width, height);
    SetColour(kBlack565);
    DrawHLine(x, x + width - 1, y);
    DrawHLine(x, x + width - 1, y + height - 1);
    DrawVLine(x, y, y + height - 1);
    DrawVLine(x + width - 1, y, y + height - 1);
    int32_t fill = 0;
    if (position <= 0) {
        position = 0;
    } else if (position >= 100) {
        position = 100;
        fill = width - 4;
    } else {
        fill = width * position / 100;
    }
    if (fill > 0) FillRect(x + 2, y, fill, height);
}

int32_t ProgressBar::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Draw(r.x, r.y, r.width, r.height);
    return 0;
}

}  // namespace nav
