// What the two level pages (brightness and volume) share: a minus button,
// the level bar and a plus button, a row of captioned buttons below, and
// the 0/50/100 scale over the bar with the page's title under it, laid out
// for three screen widths. Kept to one place so that both pages stay
// aligned with each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nav/screens/map/map_widget.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page.h"
#include "nav/ui/toolkit.h"

namespace nav {

// An 800-wide screen, a 480-wide one, and every other width like a
// 320-wide one.
enum class LevelLayout { kWide = 0, kMiddle = 1, kSmall = 2 };

inline LevelLayout LevelLayoutOf(int32_t width) {
    return width == 800 ? LevelLayout::kWide : width == 480 ? LevelLayout::kMiddle : LevelLayout::kSmall;
}

inline const char* LevelText(const char* t) { return t != nullptr ? t : ""; }

inline int32_t LevelTextLength(const char* t) { return static_cast<int32_t>(std::strlen(t)); }

// A minus or plus button (frame, pressed frame + 1) whose click passes
// direction to onClick.
inline ImageButton* MakeLevelStepButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t frame,
                                        EventHandlerFn onClick, int32_t direction) {
    auto* b = new ImageButton(page, x, y, w, h, gMapDecoImageSet, 0, true);
    b->SetImages(frame, frame + 1, frame, frame);
    b->noBackground = true;
    b->AddEventHandler("clicked", page, onClick, direction);
    b->Show();
    page->AddChild(b);
    return b;
}

// A button of the row under the bar, at least minWidth wide and wider when
// its caption (measured in font) needs it.
inline ImageButton* MakeLevelCaptionButton(Page* page, int32_t x, int32_t y, int32_t minWidth, int32_t h,
                                           const char* caption, int32_t font, EventHandlerFn onClick) {
    int32_t captionW = 0, captionH = 0;
    page->MeasureText(caption, LevelTextLength(caption), font, &captionW, &captionH);
    auto* b = MakeStandardButton(page, x, y, std::max(minWidth, captionW), h, 3, gScreenWidth == 800 ? 24 : 14);
    b->SetText(caption, nullptr);
    b->AddEventHandler("clicked", page, onClick, 0);
    b->Show();
    page->AddChild(b);
    return b;
}

// The scale over the bar and the title under it; top is the scale texts'
// top. The title shrinks sideways until it fits its box.
inline void PaintLevelScaleAndTitle(Page* page, LevelLayout l, int32_t top, const char* title, int32_t font) {
    const bool wide = l == LevelLayout::kWide;
    page->SetColour(kBlack565);
    static constexpr int32_t kScaleX[3][3] = {{237, 390, 542}, {137, 230, 322}, {57, 150, 242}};
    static constexpr const char* kScale[3] = {"0", "50", "100"};
    const auto& xs = kScaleX[static_cast<int32_t>(l)];
    for (int32_t i = 0; i < 3; ++i) page->DrawText(xs[i], top + 18, kScale[i], LevelTextLength(kScale[i]), font);

    const int32_t n = LevelTextLength(title);
    const int32_t box = wide ? 450 : 300;
    int32_t cellW = 0, cellH = 0;
    page->GetFontSize(font, &cellW, &cellH);
    int32_t w = cellW, tw = 0, th = 0;
    page->MeasureText(title, n, font, &tw, &th);
    while (tw > box && w > kSmallestCellWidth) {
        page->SetFontSize(font, --w, cellH);
        page->MeasureText(title, n, font, &tw, &th);
    }
    const int32_t left = wide ? 180 : l == LevelLayout::kMiddle ? 90 : 10;
    page->DrawTextInRect(left + (box - tw) / 2, top + (wide ? 140 : 85), box, wide ? 30 : 20, title, n, font);
    page->SetFontSize(font, cellW, cellH);
}

}  // namespace nav
