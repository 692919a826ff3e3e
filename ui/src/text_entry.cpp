/*
 * Turns key presses into the text of a one-line entry box and paints that box. A press reaches
 * PressKey as a key number, MapKey turns it into a character by the layout's mode, and the
 * character lands in buffer_ at count_. The text is count_ committed units, and buffer_[count_]
 * may hold one pending character, which GetLength includes although count_ has not moved past it
 * yet. EditField adds a caption, a frame and a font of its own, and swaps in a different key map.
 */
#include "nav/ui/text_entry.h"

#include <algorithm>
#include <cstring>

#include "nav/ui/toolkit.h"

namespace nav {

// The order here is the key order, used directly by MapAccented and from key 10 on by
// MapDigitAccented, so moving an entry moves a key. U+00D7, the multiplication sign, is left out.
const char16_t kAccentedLetters[31] = {
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // À..Ç
    0x00D0,                                                          // Ð
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // È..Ï
    0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6,                  // Ñ..Ö
    0x00D8, 0x00DF,                                                  // Ø ß
    0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD,                          // Ù..Ý
    0x00FD,                                                          // ý
};

const char16_t kQwertyLetters[26] = {u'Q', u'W', u'E', u'R', u'T', u'Y', u'U', u'I', u'O',
                                     u'P', u'A', u'S', u'D', u'F', u'G', u'H', u'J', u'K',
                                     u'L', u'Z', u'X', u'C', u'V', u'B', u'N', u'M'};

namespace {

constexpr char16_t kDigitSymbols[17] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9',
                                        u'0', u'-', u'.', u'(', u')', u'@', u'*', u'#'};
// The first ten entries match kDigitSymbols, so the digits sit on the same keys in both maps. The
// zeros at 12 to 14 are keys without a character, for which PressKey stores nothing.
constexpr char16_t kEditDigitSymbols[19] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                            u'8', u'9', u'0', u'-', u'&', 0,    0,
                                            0,    u'*', u'#', u'.', u'\''};
constexpr char16_t kAccentedTail[5] = {u'(', u')', u'-', u'.', u'@'};

}  // namespace

// Index 2 gives 'C' in mode 0 and 'c' in mode 1. Zero means no character, here and in the other
// maps.
char16_t KeyboardLayout::MapLetter(uint32_t index) const {
    if (index > 25) return 0;
    return static_cast<char16_t>((mode == 1 ? u'a' : u'A') + index);
}

char16_t KeyboardLayout::MapDigitSymbol(uint32_t index) const {
    return index < 17 ? kDigitSymbols[index] : 0;
}

char16_t KeyboardLayout::MapAccented(uint32_t index) const {
    return index < 31 ? kAccentedLetters[index] : 0;
}

// After the ten digits, 55 + index runs through the ASCII capitals: 10 gives 65, 'A', and 35 gives
// 90, 'Z'.
char16_t KeyboardLayout::MapDigitAlpha(uint32_t index) const {
    if (index <= 9) return MapDigitSymbol(index);
    if (index <= 36) return static_cast<char16_t>(55 + index);
    return 0;
}

char16_t KeyboardLayout::MapDigitQwerty(uint32_t index) const {
    if (index <= 9) return MapDigitSymbol(index);
    if (index <= 35) return kQwertyLetters[index - 10];
    return 0;
}

// Three ranges share one index: 0 to 9 are digits, 10 to 40 the 31 accented letters and 41 to 45
// the tail. Each subtraction has to match the start of its range, so key 41 gives tail entry 0,
// '('.
char16_t KeyboardLayout::MapDigitAccented(uint32_t index) const {
    if (index <= 9) return MapDigitSymbol(index);
    if (index <= 40) return kAccentedLetters[index - 10];
    if (index <= 45) return kAccentedTail[index - 41];
    return 0;
}

char16_t KeyboardLayout::MapKey(const KeyboardLayout* layout, uint32_t index) {
    if (layout == nullptr) return 0;
    switch (layout->mode) {
        case 0:
        case 1: return layout->MapLetter(index);
        case 2: return layout->MapDigitSymbol(index);
        case 3: return layout->MapAccented(index);
        case 4: return layout->MapDigitAlpha(index);
        case 5: return layout->MapDigitQwerty(index);
        case 6: return layout->MapDigitAccented(index);
        default: return 0;
    }
}

char16_t EditKeyMap::MapDigitSymbol(uint32_t index) const {
    return index < 19 ? kEditDigitSymbols[index] : 0;
}

// Key 36 is caught before the base formula, which would turn it into 55 + 36 = 91, '['.
char16_t EditKeyMap::MapDigitAlpha(uint32_t index) const {
    if (index == 36) return u'&';
    return KeyboardLayout::MapDigitAlpha(index);
}

char16_t EditKeyMap::MapDigitQwerty(uint32_t index) const {
    if (index == 36) return u'&';
    return KeyboardLayout::MapDigitQwerty(index);
}

// ---- TextEntry ----------------------------------------------------------------

TextEntry::TextEntry(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                     bool enabled)
    : Widget(parent, x, y, width, height, enabled) {
    // One unit beyond the maximum keeps the text terminated when full.
    buffer_.assign(static_cast<size_t>(maxLength_) + 1, 0);
    // The entry owns its layout: SetKeyboardLayout deletes the old one and the destructor the last
    // one.
    layout_ = new KeyboardLayout();
    font_ = GetFont("VERA_SANS_N");
    int32_t w = 0, h = 0;
    const char16_t a = u'A';
    MeasureTextW(&a, 1, font_, &w, &h);
    charWidth = w > 0 ? w : 8;
    charHeight = h > 0 ? h : 16;
}

TextEntry::~TextEntry() {
    if (font_ != -1) ReleaseFont(font_);
    delete layout_;
}

void TextEntry::SetMaxLength(int32_t n) {
    // The committed count is a byte: a larger maximum would let it wrap
    // while characters are written past it.
    maxLength_ = std::clamp(n, 0, kMaxLength);
    // The buffer grows but does not shrink here, and after this call it holds at least 17 units.
    const size_t needed = static_cast<size_t>(std::max(maxLength_, 16)) + 1;
    if (buffer_.size() < needed) buffer_.resize(needed, 0);
    // Units past the new end are wiped so that none can pass for a pending character. With 8
    // committed units and a new maximum of 5, units from 5 on become zero and count_ becomes 5.
    if (count_ > maxLength_) {
        std::fill(buffer_.begin() + maxLength_, buffer_.end(), 0);
        count_ = static_cast<uint8_t>(maxLength_);
    }
}

void TextEntry::CommitPending() {
    if (HasPending()) ++count_;
}

// A pending character is committed on a page change, so the next key goes after it instead of over
// it.
void TextEntry::SetKeyboardMode(uint8_t mode) {
    layout_->mode = mode;
    CommitPending();
}

void TextEntry::SetTextW(const char16_t* text, int32_t length) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    int32_t n = text != nullptr ? std::max(length, 0) : 0;
    // A text that reaches the maximum is cut to one unit less, which leaves a slot to type in:
    // with a maximum of 10, a text of 10 units keeps 9.
    if (n >= maxLength_) n = std::max(maxLength_ - 1, 0);
    std::copy(text, text + n, buffer_.begin());
    // A pre-filled text is committed: keyboard pages read it back and type
    // after it.
    count_ = static_cast<uint8_t>(n);
}

void TextEntry::Clear() {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    count_ = 0;
    Invalidate();
}

int32_t TextEntry::GetLength() const { return count_ + (HasPending() ? 1 : 0); }

// Needs count_ > 0, which both callers test first. With A and B committed and c pending, c
// overwrites B and count_ drops to 1, so c is still pending; with nothing pending, a zero moves
// down instead.
void TextEntry::RemoveLast() {
    // A pending character moves down with the end of the text.
    buffer_[count_ - 1] = buffer_[count_];
    buffer_[count_] = 0;
    --count_;
}

int32_t TextEntry::InputChar(char16_t c) {
    if (!editable) return 0;
    if (c == kBackspace) {
        if (count_ == 0) return 0;
        RemoveLast();
    } else {
        if (count_ >= maxLength_) return 0;
        // A space or dash may neither open the text nor follow itself: after "A-" another dash is
        // refused, but a space is taken.
        if (c == u' ' || c == u'-') {
            if (count_ == 0 || buffer_[count_ - 1] == c) return 0;
        }
        buffer_[count_] = c;
        ++count_;
    }
    Invalidate();
    return 1;
}

int32_t TextEntry::PressKey(uint32_t index) {
    if (!editable || layout_->mode >= KeyboardLayout::kModeCount) return 0;
    // Backspace has to pass when the text is full, or a full text could not be shortened by key.
    if (count_ >= maxLength_ && index != kKeyBackspace) return 0;
    if (index == kKeyBackspace) {
        if (count_ > 0) {
            RemoveLast();
        } else {
            buffer_[0] = 0;
        }
    } else if (index == kKeySpace || index == kKeyDash) {
        // A pending character is committed before the space or dash, so both need room: with a
        // maximum of 10 and 9 committed, the two would make 11 units and the key is refused.
        if (HasPending()) {
            if (count_ + 1 >= maxLength_) return 0;
            ++count_;
        }
        buffer_[count_] = index == kKeySpace ? u' ' : u'-';
        ++count_;
    } else {
        const char16_t c = KeyboardLayout::MapKey(layout_, index);
        // A mapped character takes the slot at count_, so it replaces a pending one.
        if (c != 0) {
            buffer_[count_] = c;
            ++count_;
        }
    }
    Invalidate();
    return 1;
}

// Takes ownership of a layout made with new. Passing the current one must do nothing, or it would
// be deleted and then kept. The old layout's mode is not carried over.
void TextEntry::SetKeyboardLayout(KeyboardLayout* layout) {
    if (layout == nullptr || layout == layout_) return;
    delete layout_;
    layout_ = layout;
}

void TextEntry::Draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetColour(kWhite565);
    FillRect(x, y, width, height);
    const int32_t top = charHeight < height ? (height - charHeight) / 2 : y;
    int32_t cx = x + 4;
    const int32_t n = GetLength();
    if (n > 0) {
        SetColour(kBlack565);
        DrawTextW(cx, top, buffer_.data(), n, font_);
        int32_t tw = 0, th = 0;
        MeasureTextW(buffer_.data(), n, font_, &tw, &th);
        cx += tw;
    } else if (!editable) {
        return;
    }
    SetColour(kBlack565);
    DrawHLine(cx, cx + 10, top + charHeight - 1);
    DrawHLine(cx, cx + 10, top + charHeight);
}

int32_t TextEntry::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Draw(r.x, r.y, r.width, r.height);
    return 0;
}

// ---- EditField ----------------------------------------------------------------

EditField::EditField(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                     const char16_t* prefix, int32_t prefixLength, bool enabled)
    : TextEntry(parent, x, y, w, h, enabled) {
    // The length is kept in a byte: a longer caption keeps its first 255
    // units instead of wrapping.
    const int32_t n = std::clamp(prefixLength, 0, 255);
    if (prefix != nullptr && n > 0) prefix_.assign(prefix, static_cast<size_t>(n));
    MeasureCell(font_);
    SetKeyboardLayout(new EditKeyMap());
}

EditField::~EditField() {
    if (ownFont != -1) ReleaseFont(ownFont);
}

void EditField::MeasureCell(int32_t f) {
    int32_t w = 0, h = 0;
    const char16_t a = u'A';
    MeasureTextW(&a, 1, f, &w, &h);
    cellWidth = w > 0 ? w : 8;
    cellHeight = h > 0 ? h : 16;
}

void EditField::SetFont(const char* name, int32_t cw, int32_t ch) {
    if (ownFont != -1) ReleaseFont(ownFont);
    ownFont = GetFont(name);
    Widget::SetFontSize(ownFont, cw, ch);
    // The cell has to follow the font in use, because DrawText places the text and caret by
    // cellHeight.
    MeasureCell(ownFont);
}

void EditField::DrawFrame(int32_t x, int32_t y, int32_t w, int32_t h) {
    SetColour(backgroundColour);
    FillRect(x, y, w, h);
    if (!frame) return;
    const int32_t r = x + w;
    SetColour(kBlack565);
    DrawHLine(x + 3, r - 4, y + 1);
    DrawHLine(x + 3, r - 4, y + h - 1);
    DrawHLine(x + 2, r - 3, y + 2);
    DrawHLine(x + 2, r - 3, y + h - 2);
    for (int32_t cx : {x + 1, x + 2, r - 3, r - 2}) DrawVLine(cx, y + 3, y + h - 3);
}

void EditField::DrawText(int32_t x, int32_t y, int32_t w, int32_t h) {
    DrawFrame(x, y, w, h);
    const int32_t f = ownFont != -1 ? ownFont : font_;
    int32_t b = 0;
    if (!prefix_.empty()) {
        const int32_t n = static_cast<int32_t>(prefix_.size());
        int32_t pw = 0, ph = 0;
        MeasureTextW(prefix_.data(), n, f, &pw, &ph);
        // The limit of half the field wins over the minimum of 60. With w = 200, a caption
        // measuring 40 gets 60, one of 80 gets 83 and one of 150 gets 100.
        b = std::min(std::max(pw + 3, 60), w / 2);
        SetColour(kPrefixGrey);
        FillRect(x + 3, y + 3, b, gScreenHeight == 480 ? h - 5 : 24);
        SetColour(textColour);
        DrawTextInRectW(x + 5, ph < h ? y + (h - ph) / 2 : y, b - 2, ph, prefix_.data(), n, f);
    }
    const int32_t ty = cellHeight < h ? (h - cellHeight) / 2 : y;
    int32_t cx = x + b + 5;
    const int32_t n = GetLength();
    if (n > 0) {
        SetColour(textColour);
        DrawTextInRectW(cx, ty, w - cx, h, buffer_.data(), n, f);
        int32_t tw = 0, th = 0;
        MeasureTextW(buffer_.data(), n, f, &tw, &th);
        cx += tw;
    } else if (!editable) {
        // An empty field shows the caret only while it is editable; a field with text shows it
        // either way.
        return;
    }
    SetColour(textColour);
    DrawHLine(cx, cx + 9, ty + cellHeight - 2);
    DrawHLine(cx, cx + 9, ty + cellHeight - 1);
}

int32_t EditField::OnKeyDown(const WndMsg& msg) {
    InputFeedback(msg);
    return 0;
}

int32_t EditField::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    return 0;
}

int32_t EditField::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    DrawText(r.x, r.y, r.width, r.height);
    return 0;
}

}  // namespace nav
