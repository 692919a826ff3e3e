/*
 * Paints percentage bars: ProgressBar as a plain black frame and fill, LevelBar from an image set
 * in one of three styles. SetPos stores the percentage as given and asks for a repaint; painting
 * brings it into 0 to 100 and writes it back. In LevelBar this happens before the style is chosen,
 * so its drawing methods can rely on that range.
 */
#include "nav/ui/progress_bar.h"

#include <algorithm>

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
        // Width 200 at 50 percent gives 100 pixels.
        fill = width * position / 100;
    }
    // Still in the black of the frame, starting two pixels in.
    if (fill > 0) FillRect(x + 2, y, fill, height);
}

int32_t ProgressBar::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Draw(r.x, r.y, r.width, r.height);
    return 0;
}

LevelBar::LevelBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t set, bool enabled)
    : ProgressBar(parent, x, y, width, height, enabled), imageSet(set) {}

int32_t LevelBar::FrameWidth(int32_t frame) {
    int32_t w = 0, h = 0;
    GetImageSize(imageSet, frame, &w, &h);
    return w;
}

int32_t LevelBar::FrameHeight(int32_t frame) {
    int32_t w = 0, h = 0;
    GetImageSize(imageSet, frame, &w, &h);
    return h;
}

int32_t LevelBar::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    SetColour(kWhite565);
    FillRect(r.x, r.y, r.width, r.height);
    position = position <= 0 ? 0 : position > 100 ? 100 : position;
    switch (style) {
        case 0: DrawBlocks(r.x, r.y, r.width, r.height); break;
        case 1: DrawGradient(r.x, r.y, r.width, r.height); break;
        case 2: DrawVertical(r.x, r.y, r.width, r.height); break;
        default: break;
    }
    return 0;
}

void LevelBar::DrawGradient(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t w278 = FrameWidth(278);
    DrawImage(x, y, imageSet, 278);
    int32_t off = w278;
    // At least 1, because an empty frame would give a step of 0 and an endless loop.
    const int32_t w279 = std::max(FrameWidth(279), 1);
    for (; off < w - w278; off += w279) DrawImage(x + off, y, imageSet, 279);
    DrawImage(x + off, y, imageSet, 280);
    // With w 300, 50 percent gives 150 and 100 percent stops at 297.
    const int32_t f = position == 100 ? w - 3 : std::min(w - 3, w * position / 100);
    if (f > 0) {
        // The fill darkens from the top rows down to pure red.
        static constexpr uint16_t kRows[] = {0xFBCE, 0xFBAD, 0xFB6D, 0xFB2B, 0xFACA,
                                             0xFA68, 0xF9C6, 0xF944, 0xF8A2};
        for (int32_t row = 1; row <= h - 2; ++row) {
            // The table covers rows 1 to 9; row 10 and those below are pure red.
            SetColour(row <= 9 ? kRows[row - 1] : kRed565);
            DrawHLine(x + 1, x + 1 + f, y + row);
        }
    }
    SetColour(kWhite565);
    const int32_t mx = x + (gScreenWidth == 800 ? 169 : 102);
    // A dashed white marker line, one dash every 5 pixels. With h 20 the dashes start at 2, 7 and
    // 12, and the shorter last one at 17.
    int32_t k = 2;
    for (; k < h - 5; k += 5) DrawVLine(mx, y + k, y + k + 3);
    DrawVLine(mx, y + k, y + k + 2);
}

void LevelBar::DrawBlocks(int32_t x, int32_t y, int32_t, int32_t) {
    const bool wide = gScreenWidth == 800;
    const int32_t len = wide ? 424 : 256;
    const int32_t w281 = FrameWidth(281);
    DrawImage(x + 3, y, imageSet, 281);
    int32_t off = w281;
    const int32_t w282 = std::max(FrameWidth(282), 1);
    for (; off < len - w281; off += w282) DrawImage(x + 3 + off, y, imageSet, 282);
    DrawImage(x + 3 + off, y, imageSet, 283);
    DrawImage(x, y + (wide ? 33 : 22), imageSet, 266);
    const int32_t bw = FrameWidth(267);
    const int32_t bottom = y + (wide ? 24 : 13);
    // Whole blocks only: with len 424 and blocks 8 wide, 50 percent is 212 pixels and n is 26. The
    // test on bw avoids a division by zero.
    const int32_t n = bw <= 0 ? 0 : position == 100 ? len / bw : (position * len / 100) / bw;
    SetColour(0xE000);
    DrawVLine(x + 3, y + 1, bottom);
    // Starts at 1, as the red line above marks the left end, so an n of 26 draws 25 blocks.
    for (int32_t i = 1; i < n; ++i) DrawImage(x + 3 + i * bw, y, imageSet, 267);
    if (position == 100) {
        SetColour(0xE000);
        DrawVLine(x + len + 3, y + 1, bottom);
    }
    SetColour(kWhite565);
    // Four lines cut the bar into five parts; on the wide screen they are at 88, 173, 258 and 343.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t sx = wide ? x + 88 + 85 * i : x + 54 + 51 * i;
        DrawVLine(sx, y + 2, bottom - (wide ? 2 : 1));
    }
}

void LevelBar::DrawVertical(int32_t x, int32_t y, int32_t, int32_t h) {
    DrawImage(x, y, imageSet, 132);
    const int32_t h132 = FrameHeight(132);
    const int32_t h133 = std::max(FrameHeight(133), 1);
    const int32_t h134 = FrameHeight(134);
    for (int32_t yy = y + h132; yy < y + h; yy += h133) DrawImage(x, yy, imageSet, 133);
    DrawImage(x, y + h - h134, imageSet, 134);
    // n is the height of the level. With h 100, 40 percent draws 39 slices from y + 60 to y + 98.
    // A full bar is held to 99, which keeps the top pixel line free, and 0 percent still shows one
    // slice.
    int32_t n = h * position / 100;
    if (n == h) n = h - 1;
    if (position == 0) n = 2;
    for (int32_t i = 0; i < n - 1; ++i) DrawImage(x + 1, y + h - n + i, imageSet, 135);
    SetColour(kWhite565);
    for (int32_t i = 0; i < 8; ++i) DrawHLine(x + 1 + 5 * i, x + 4 + 5 * i, y + h - n);
}

}  // namespace nav
