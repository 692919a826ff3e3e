// The key look the keyboard pages share.
#pragma once

#include <cstdint>

#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"

namespace nav::detail {

// A caption's units for an entry field: a longer one is cut at 255 rather
// than wrapped to its low byte.
inline int32_t CaptionUnits(int32_t length) { return length < 0 ? 0 : length > 255 ? 255 : length; }

// A key of "MENU" frames 180/188 with a white caption on black; shown.
inline ImageButton* MakeKey(Widget* page, int32_t x, int32_t y, int32_t w, int32_t h,
                            int32_t fontCell) {
    auto* key = new ImageButton(page, x, y, w, h, gMenuImageSet, 3, true);
    key->SetImages(180, 188, 180, 180);
    key->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    key->SetFont("VERA_SANS_B", fontCell, fontCell);
    key->captionColours[ImageButton::kNormal] = kWhite565;
    key->captionColours[ImageButton::kPressed] = kBlue565;
    key->captionColours[ImageButton::kFocused] = kWhite565;
    key->captionColours[ImageButton::kDisabled] = kGrey565;
    key->backgroundColour = kBlack565;
    return key;
}

// Places keys left to right, gapX apart; a new row at its start x, gapY
// below.
struct KeyRow {
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t gapX = 1;
    int32_t gapY = 1;

    void Next(int32_t startX) {
        x = startX;
        y += height + gapY;
    }
    void Advance(int32_t width) { x += width + gapX; }
};

}  // namespace nav::detail
