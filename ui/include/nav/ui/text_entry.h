// Text entry: the one-line input field of the on-screen keyboards, the key
// maps that turn key indexes into characters by keyboard mode, and the
// entry field every keyboard page shows (frame, caption prefix, caret).
//
// A key of an on-screen keyboard sends its index; the field's key map gives
// the character for the current mode:
//   mode 0 "A".."Z", 1 "a".."z", 2 digits and symbols, 3 the 31 accented
//   letters, 4 digits then alphabet, 5 digits then the QWERTY row,
//   6 digits then accented letters and a few symbols; 7 and above nothing.
// The digit maps (slot 1) are reached through the virtual table, so a map
// derived from KeyboardLayout changes the digits of modes 4 to 6 as well.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/ui/widget.h"

namespace nav {

class KeyboardLayout {
public:
    static constexpr uint8_t kModeCount = 7;

    KeyboardLayout() = default;
    virtual ~KeyboardLayout() = default;

    // Slots 0..5: a key index to a UTF-16 character, 0 for none.
    virtual char16_t MapLetter(uint32_t index) const;
    virtual char16_t MapDigitSymbol(uint32_t index) const;
    virtual char16_t MapAccented(uint32_t index) const;
    virtual char16_t MapDigitAlpha(uint32_t index) const;
    virtual char16_t MapDigitQwerty(uint32_t index) const;
    virtual char16_t MapDigitAccented(uint32_t index) const;

    // By the mode: 0 and 1 slot 0, 2 to 6 slots 1 to 5, 7 and above 0.
    static char16_t MapKey(const KeyboardLayout* layout, uint32_t index);

    uint8_t mode = 0;
};

// The entry field's map: "&" and apostrophe among the symbols.
class EditKeyMap : public KeyboardLayout {
public:
    char16_t MapDigitSymbol(uint32_t index) const override;
    char16_t MapDigitAlpha(uint32_t index) const override;
    char16_t MapDigitQwerty(uint32_t index) const override;
};

// The 31 accented letters of mode 3 and the letter row of mode 5.
extern const char16_t kAccentedLetters[31];
extern const char16_t kQwertyLetters[26];

class TextEntry : public Widget {
public:
    // The count of committed characters is a byte.
    static constexpr int32_t kMaxLength = 255;
    static constexpr char16_t kBackspace = 8;
    static constexpr uint32_t kKeySpace = 240;
    static constexpr uint32_t kKeyBackspace = 241;
    static constexpr uint32_t kKeyDash = 242;

    TextEntry(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled);
    ~TextEntry() override;

    // The maximum, at most 255; the text typed so far is kept.
    void SetMaxLength(int32_t n);
    void SetKeyboardMode(uint8_t mode);
    // The text (cut to maximum - 1 characters) becomes the committed text;
    // no repaint.
    void SetTextW(const char16_t* text, int32_t length);
    void Clear();
    // The committed characters, plus a pending one.
    int32_t GetLength() const;
    // The zero-terminated buffer; a keyboard page may store a pending
    // character right after the committed ones.
    char16_t* GetText() { return buffer_.data(); }
    const char16_t* GetText() const { return buffer_.data(); }
    // 1 when the text changed.
    int32_t InputChar(char16_t c);
    // 1 when the key acted.
    int32_t PressKey(uint32_t index);
    // Takes ownership (null keeps the current one).
    void SetKeyboardLayout(KeyboardLayout* layout);
    const KeyboardLayout* keyboardLayout() const { return layout_; }

    void Draw(int32_t x, int32_t y, int32_t width, int32_t height);

    int32_t count() const { return count_; }
    int32_t maxLength() const { return maxLength_; }
    int32_t font() const { return font_; }

    bool editable = true;
    int32_t charWidth = 8;
    int32_t charHeight = 16;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

    bool HasPending() const { return count_ < maxLength_ && buffer_[count_] != 0; }
    void CommitPending();
    void RemoveLast();

    std::vector<char16_t> buffer_;
    uint8_t count_ = 0;
    int32_t maxLength_ = 16;
    int32_t font_ = -1;
    KeyboardLayout* layout_ = nullptr;
};

// The entry field of the keyboard pages.
class EditField : public TextEntry {
public:
    static constexpr uint16_t kPrefixGrey = 0xCE79;

    EditField(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* prefix,
              int32_t prefixLength, bool enabled);
    ~EditField() override;

    void SetFont(const char* name, int32_t cellWidth, int32_t cellHeight);
    void DrawFrame(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawText(int32_t x, int32_t y, int32_t w, int32_t h);
    using Widget::DrawText;

    const std::u16string& prefix() const { return prefix_; }

    int32_t cellWidth = 8;
    int32_t cellHeight = 16;
    int32_t ownFont = -1;
    uint16_t textColour = 0x0000;
    uint16_t backgroundColour = 0xFFFF;
    bool frame = true;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    // The click of a key press or a touch on the field.
    int32_t OnKeyDown(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;

private:
    void MeasureCell(int32_t font);

    std::u16string prefix_;
};

}  // namespace nav
