// Drawing steps the list painters share.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/list_box.h"

namespace nav {

class ImageButton;
class PoiSetList;
struct PoiIcon;

namespace list_paint {

// The cells the row fonts shrink through, after the row's own (cw, ch).
struct ShrinkStep {
    int32_t dw, dh;
};
inline constexpr ShrinkStep kShrinkSteps[4] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}};

inline constexpr uint16_t kSeparatorGrey = 0xCE79;  // 205, 206, 205
inline constexpr uint16_t kSelectionGrey = 0xDEFB;  // 221, 221, 221

// Narrows the font step by step (at most `steps` of kShrinkSteps) while
// needed() is above avail; the font stays at the last cell tried. The
// number of steps taken.
template <typename Needed>
int32_t Shrink(Widget* w, int32_t font, int32_t cw, int32_t ch, int32_t avail, int32_t steps,
               Needed needed) {
    int32_t taken = 0;
    while (taken < steps && needed() > avail) {
        w->SetFontSize(font, cw - kShrinkSteps[taken].dw, ch - kShrinkSteps[taken].dh);
        ++taken;
    }
    return taken;
}

inline int32_t TextWidth(Widget* w, const char16_t* t, int32_t n, int32_t font,
                         int32_t* height = nullptr) {
    int32_t tw = 0, th = 0;
    if (n > 0) w->MeasureTextW(t, n, font, &tw, &th);
    if (height != nullptr) *height = th;
    return tw;
}

// A row's text once its font fits.
struct FittedText {
    int32_t steps;   // shrink steps taken
    int32_t top;     // centred in the row, or the row's top when taller
    int32_t height;  // in the fitted font
};

// Shrinks the row's font (at most maxSteps) until its text and besideW
// pixels more fit avail, for a row of height h at y.
inline FittedText FitRowText(Widget* w, const ListItem& row, int32_t font, int32_t cw, int32_t ch,
                             int32_t avail, int32_t maxSteps, int32_t besideW, int32_t y,
                             int32_t h) {
    int32_t th = 0;
    const int32_t steps = Shrink(w, font, cw, ch, avail, maxSteps, [&] {
        return TextWidth(w, row.text(), row.length(), font, &th) + besideW;
    });
    // Measured again: the loop's last measure may predate its last shrink.
    TextWidth(w, row.text(), row.length(), font, &th);
    return {steps, th < h ? y + (h - th) / 2 : y, th};
}

inline int32_t Utf8Width(Widget* w, const std::string& s, int32_t font) {
    int32_t tw = 0, th = 0;
    if (!s.empty()) w->MeasureText(s.data(), static_cast<int32_t>(s.size()), font, &tw, &th);
    return tw;
}

// The row's data text in blue, its font four units smaller in both
// directions for the draw only; the width it took (0 without data).
int32_t DrawDataLine(Widget* w, int32_t x, int32_t y, const ListItem& row, int32_t font,
                     int32_t cw, int32_t ch);

// The row's icon size when it has a drawable one, else 0 x 0.
void IconSize(Widget* w, const ListItem& row, const PoiSetList* table, int32_t* iw, int32_t* ih);

// The icon table entry of a row whose icon set is -2, or null.
const PoiIcon* TableIcon(const ListItem& row, const PoiSetList* table);

// The close button in the bottom-right corner of a list of width x height
// (frames 13 and 14 of the image set), shown.
ImageButton* MakeCloseButton(Widget* list, int32_t width, int32_t height, int32_t imageSet);

// Draws the text one character at a time from x, highlighted letters in
// their colour, until x passes `limit`; the x reached.
int32_t DrawMaskedChars(Widget* w, int32_t x, int32_t y, const ListItem& row, int32_t font,
                        uint16_t colour, uint16_t highlightColour, int32_t limit);

}  // namespace list_paint
}  // namespace nav
