// The general-purpose text control of the screens: a Label that paints its
// background and decorations, aligns its text, shrinks a one-line text
// until it fits (breaking a comma-separated text into up to three lines
// when it cannot shrink enough), shows several lines, an icon, a
// percentage bar, a word-wrapped text scrolled with two arrows, and a
// message flashed for a moment in place of its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nav/ui/text_controls.h"

namespace nav {

// The timer message of a flash.
inline constexpr uint32_t kFlashTimerMessage = 253;
inline constexpr int32_t kFlashMs = 1500;

// The black rounded outline of multi-line labels, also used by TextLabel.
void DrawRoundFrame(Widget* widget, int32_t x, int32_t y, int32_t w, int32_t h);

class TextLabel : public Label {
public:
    TextLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
    TextLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* text,
              int32_t length);
    ~TextLabel() override;

    // Shows the text for 1500 ms, then the label's own text returns (also
    // when a flash was already showing).
    void FlashText(const char* text);
    void RestoreText();
    void SetPercent(int32_t value);
    // The label is enabled exactly in mode 2 (the arrows).
    void SetSpinMode(int32_t mode);

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // The comma-separated text in up to three lines at size 10, 14 pixels
    // apart; the number of lines (0 without a comma).
    int32_t DrawFitted(int32_t x, int32_t y, int32_t w, int32_t h);

    uint16_t highlightColour = 0x0000;
    int32_t align = 0;  // 0 centre, 1 left, 2 right
    int32_t indentX = 0;
    int32_t offsetY = 0;
    bool highlighted = false;
    bool raisedFrame = false;
    bool lightBaseline = false;
    bool darkBaseline = false;
    bool roundFrame = false;
    bool noBackground = false;
    int32_t spinMode = 0;
    bool upPressed = false;
    bool downPressed = false;
    int32_t scrollLine = 0;
    bool moreBelow = false;
    bool percentBar = false;
    uint16_t barColour = 0xFFFF;
    int32_t percent = 0;
    int32_t flashTimer = -1;
    int32_t iconSet = -1;
    int32_t iconFrame = -1;
    int32_t lineSpacing = 0;

    bool flashing() const { return keptText_.has_value(); }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;

private:
    static int32_t OnFlashTimer(void* label, const WndMsg& msg, intptr_t extra);
    void Init();
    int32_t TextFont() const { return ownFont != -1 ? ownFont : font_; }
    int32_t Width(const char16_t* text, int32_t n);
    void DrawSpin(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawRaisedFrame(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawPercentBar(int32_t x, int32_t y, int32_t w, int32_t h);

    std::optional<std::u16string> keptText_;
};

}  // namespace nav
