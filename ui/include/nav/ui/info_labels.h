// Detail labels: InfoLabel stacks a main text of up to four lines and four
// further texts one under the other; MultiLineLabel shows one line that
// shrinks to fit, an optional icon, rounded frame and a second line in
// the smallest font. Lengths are kept below 256 units.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/text_controls.h"

namespace nav {

class InfoLabel : public Label {
public:
    InfoLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text);

    void SetSecondTextW(const char16_t* text, int32_t length);
    void SetSecondText(const char* text);
    void SetThirdTextW(const char16_t* text, int32_t length, int32_t imageSet, int32_t frame);
    void SetThirdText(const char* text, int32_t imageSet, int32_t frame);
    // n 0 or 1.
    void SetNoteTextW(int32_t n, const char16_t* text, int32_t length);
    void SetNote0TextW(const char16_t* text, int32_t length) { SetNoteTextW(0, text, length); }
    void SetNote0Text(const char* text);
    void SetNote1Text(const char* text);

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;

    bool noBackground = false;
    std::u16string secondText;
    std::u16string thirdText;
    std::u16string notes[2];
    int32_t iconSet = -1;
    int32_t iconFrame = -1;

private:
    // The main text's lines at the top edge t; the new top edge.
    int32_t DrawMainText(int32_t x, int32_t t, int32_t w, int32_t font, int32_t gap, int32_t fh);
};

class MultiLineLabel : public Label {
public:
    MultiLineLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
    MultiLineLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* text,
                   int32_t length);

    void SetSecondLineW(const char16_t* text, int32_t length);
    void DrawRoundFrame(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;

    bool roundFrame = false;
    bool noBackground = false;
    std::u16string secondLine;
    int32_t iconSet = -1;
    int32_t iconFrame = -1;
};

}  // namespace nav
