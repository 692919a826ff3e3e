// The simple text controls: StaticText (a text on white), Label (a text
// split into coloured parts, painted by derived classes), PushButton (the
// bevelled button with press and click, text alignment and font fitting
// every button inherits) and Button (a push button with text parts, its
// own font and a click sound).
//
// Texts are UTF-16 inside; the UTF-8 setters convert into 256 units, so at
// most 255 units of text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nav/ui/widget.h"

namespace nav {

class BitSet;

// The split of a text into a prefix, a main part and a suffix (start and
// length in characters; length 0 = the part is absent).
struct TextParts {
    uint8_t prefixStart = 0;
    uint8_t prefixLength = 0;
    uint8_t suffixStart = 0;
    uint8_t suffixLength = 0;
    uint8_t secondPrefixStart = 0;
    uint8_t secondPrefixLength = 0;
};

struct MainPart {
    int32_t start = 0;
    int32_t length = 0;
};

// The main part of a text of `length` characters; the whole text without
// parts.
MainPart MainPartOf(const TextParts* parts, int32_t length);

// How one part of a parted text is drawn.
struct PartStyle {
    int32_t font = -1;
    uint16_t colour = 0;
};

// Draws a text split by its parts from (x, y) one after the other: prefix,
// second prefix, main part, suffix (parts outside the text are skipped).
// With a highlight mask, characters whose bit is set take the highlight
// colour whatever their part. The x after the last part drawn.
int32_t DrawPartedText(Widget* widget, int32_t x, int32_t y, const char16_t* text,
                       int32_t length, const TextParts& parts, const MainPart& mainPart,
                       const PartStyle& prefix, const PartStyle& main, const PartStyle& suffix,
                       const BitSet* highlight = nullptr, uint16_t highlightColour = 0);

// The parts of a label's or button's text and how the prefix and suffix
// are drawn (fonts -1: none of their own).
struct PartedTextFields {
    MainPart mainPart;
    TextParts parts;
    bool hasParts = false;
    int32_t prefixFont = -1;
    int32_t suffixFont = -1;
    uint16_t prefixColour = 0;
    uint16_t suffixColour = 0;
};

// A UTF-8 text as at most 255 UTF-16 units.
std::u16string Utf8ToControlText(const char* text);

class StaticText : public Widget {
public:
    StaticText(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char* text, bool enabled);
    StaticText(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char16_t* text, int32_t length, bool enabled);
    ~StaticText() override;

    void SetTextW(const char16_t* text, int32_t length);
    void SetText(const char* text);
    void SetFontSize(int32_t cellWidth, int32_t cellHeight);
    using Widget::SetFontSize;
    void Draw(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::u16string& text() const { return text_; }
    int32_t length() const { return static_cast<int32_t>(text_.size()); }
    int32_t font() const { return font_; }
    int32_t lineCount() const { return lineCount_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnSetFocus(const WndMsg& msg) override;
    int32_t OnKillFocus(const WndMsg& msg) override;

    void StoreText(const char16_t* text, int32_t length);

    std::u16string text_;
    int32_t font_ = -1;
    int32_t lineCount_ = 1;
};

class Label : public StaticText, public PartedTextFields {
public:
    Label(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);
    Label(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
          const char16_t* text, int32_t length);
    ~Label() override;

    void SetTextW(const char16_t* text, int32_t length, const TextParts* parts);
    void SetText(const char* text, const TextParts* parts);
    void SetTextParts(const TextParts* parts);
    void SetFont(const char* name, int32_t cellWidth, int32_t cellHeight);
    void SetFontPair(const char* name, int32_t cellWidth, int32_t cellHeight,
                     uint16_t prefixColour, uint16_t suffixColour);

    // The painter of the derived classes, in the window's coordinates.
    virtual void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    int32_t ownFont = -1;
    uint16_t textColour = 0;
    uint16_t furtherColour = 0;
    uint16_t backgroundColour = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
};

class PushButton : public Widget {
public:
    PushButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char* text, bool enabled);
    PushButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char16_t* text, int32_t length, bool enabled);
    ~PushButton() override;

    void SetTextW(const char16_t* text, int32_t length);
    void SetText(const char* text);

    // The plain bevelled picture.
    void Draw(int32_t x, int32_t y, int32_t width, int32_t height);

    // Text layout for the painters of derived buttons.
    int32_t AlignTextX(int32_t x, int32_t width, int32_t textWidth) const;
    int32_t AlignTextY(int32_t y, int32_t height, int32_t textHeight) const;
    // Narrows the font's cell one pixel at a time until every line is
    // narrower than availWidth (not below kSmallestCellWidth); the steps
    // taken. The font is back at the given cell afterwards.
    int32_t FitFont(int32_t availWidth, int32_t availHeight, int32_t font, int32_t cellWidth,
                    int32_t cellHeight, int32_t* lineCount);
    // Draws the text fitted and aligned in the rectangle in the window's
    // colour; the y of the last line drawn (or of the line after a final
    // line feed).
    int32_t DrawTextLines(int32_t x, int32_t y, int32_t width, int32_t height, int32_t font);

    const std::u16string& text() const { return text_; }
    int32_t length() const { return static_cast<int32_t>(text_.size()); }
    bool pressed() const { return pressed_; }
    int32_t font() const { return font_; }

    bool painting = true;
    int32_t hAlign = 0;  // 0 centre, 1 left, 2 right
    int32_t vAlign = 0;  // 0 centre, 3 a quarter down, else top
    bool multiLine = false;
    bool capitalAlign = true;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnSetFocus(const WndMsg& msg) override;
    int32_t OnKillFocus(const WndMsg& msg) override;
    int32_t OnKeyDown(const WndMsg& msg) override;
    int32_t OnKeyUp(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;
    int32_t OnPenEnter(const WndMsg& msg) override;

    void StoreText(const char16_t* text, int32_t length);

    std::u16string text_;
    bool pressed_ = false;
    int32_t font_ = -1;
};

class Button : public PushButton, public PartedTextFields {
public:
    Button(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, const char* text,
           bool enabled);
    Button(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
           const char16_t* text, int32_t length, bool enabled);
    ~Button() override;

    void SetTextW(const char16_t* text, int32_t length, const TextParts* parts);
    void SetText(const char* text, const TextParts* parts);
    void SetTextParts(const TextParts* parts);
    void SetFont(const char* name, int32_t cellWidth, int32_t cellHeight);

    virtual void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    int32_t ownFont = -1;
    // Caption colours by look: normal, pressed, focused, disabled.
    uint16_t captionColours[4] = {0, 0, 0, 0};
    uint16_t backgroundColour = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t Feedback() override;
};

}  // namespace nav
