/*
 * Implements the text controls: plain text, labels whose text can be split into parts, and buttons
 * with pressing, focus and captions shrunk to fit. UTF-8 input is converted once and kept as
 * UTF-16, and storing a text also refreshes the line count or multi-line flag derived from it.
 * Paint handlers fetch the control's rectangle and hand it to the drawing method. Pen and key
 * handlers change the pressed state and ask for a repaint, and the click event fires on release.
 * Fonts are held as handles, with -1 for none, and each control releases those it took.
 */
#include "nav/ui/text_controls.h"

#include <algorithm>
#include <array>

#include "nav/core/bit_set.h"
#include "nav/text/text.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr const char* kNormalFont = "VERA_SANS_N";

// Counts line breaks plus one, so an empty text has one line and "a\n" has two.
int32_t CountTextLines(const std::u16string& text) {
    return 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n'));
}

}  // namespace

// Longer texts are cut to the fixed buffer. The string is built from the returned count, so the
// unused rest of the buffer is left out.
std::u16string Utf8ToControlText(const char* text) {
    if (text == nullptr) return {};
    std::array<char16_t, kControlTextUnits> units{};
    const size_t n = Utf8ToUtf16(text, units);
    return std::u16string(units.data(), n);
}

// Draws the parts next to each other in a fixed order: prefix, second prefix, main, suffix. Their
// positions in the text pick the characters but not the place on screen. Returns the x after the
// last part drawn.
int32_t DrawPartedText(Widget* widget, int32_t x, int32_t y, const char16_t* text,
                       int32_t length, const TextParts& parts, const MainPart& mainPart,
                       const PartStyle& prefix, const PartStyle& main, const PartStyle& suffix,
                       const BitSet* highlight, uint16_t highlightColour) {
    int32_t cx = x;
    // Each run is measured in its own font after drawing, and that width moves the pen, so parts
    // with different fonts join up.
    auto run = [&](int32_t start, int32_t n, const PartStyle& style, bool lit) {
        widget->SetColour(lit ? highlightColour : style.colour);
        widget->DrawTextW(cx, y, text + start, n, style.font);
        int32_t pw = 0, ph = 0;
        widget->MeasureTextW(text + start, n, style.font, &pw, &ph);
        cx += pw;
    };
    auto part = [&](int32_t start, int32_t n, const PartStyle& style) {
        // A part reaching outside the text is dropped whole, not shortened.
        if (n <= 0 || start < 0 || start + n > length) return;
        if (highlight == nullptr || !highlight->HasRange()) {
            run(start, n, style, false);
            return;
        }
        // Runs of equal highlight within the part.
        int32_t from = start;
        while (from < start + n) {
            // Highlight positions count from the start of the whole text, not of the part. A part
            // of 5 units from 0 with 2 and 3 highlighted becomes the runs 0-1, 2-3 and 4.
            const bool lit = highlight->Test(static_cast<uint32_t>(from));
            int32_t to = from + 1;
            while (to < start + n && highlight->Test(static_cast<uint32_t>(to)) == lit) ++to;
            run(from, to - from, style, lit);
            from = to;
        }
    };
    part(parts.prefixStart, parts.prefixLength, prefix);
    part(parts.secondPrefixStart, parts.secondPrefixLength, prefix);
    part(mainPart.start, mainPart.length, main);
    part(parts.suffixStart, parts.suffixLength, suffix);
    return cx;
}

// The main part is what the other parts leave over. With length 20, a prefix at 0 of 3, a second
// prefix at 3 of 2 and a suffix of 5, it starts at 5 and has 10 units. This holds when the
// prefixes sit edge to edge at the front and the suffix at the end; a gap would make the length
// too large.
MainPart MainPartOf(const TextParts* parts, int32_t length) {
    MainPart m{0, length};
    if (parts == nullptr) return m;
    // A length of 0 marks an absent part, and its start is then ignored.
    if (parts->prefixLength != 0) {
        m.start = parts->prefixStart + parts->prefixLength;
        m.length -= parts->prefixLength;
    }
    if (parts->secondPrefixLength != 0) {
        m.start = parts->secondPrefixStart + parts->secondPrefixLength;
        m.length -= parts->secondPrefixLength;
    }
    if (parts->suffixLength != 0) m.length -= parts->suffixLength;
    return m;
}

// ---- StaticText ------------------------------------------------------------------

StaticText::StaticText(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, bool enabled)
    : Widget(parent, x, y, width, height, enabled) {
    const std::u16string t = Utf8ToControlText(text);
    StoreText(t.data(), static_cast<int32_t>(t.size()));
    font_ = GetFont(kNormalFont);
}

StaticText::StaticText(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char16_t* text, int32_t length, bool enabled)
    : Widget(parent, x, y, width, height, enabled) {
    StoreText(text, length);
    font_ = GetFont(kNormalFont);
}

StaticText::~StaticText() {
    if (font_ >= 0) ReleaseFont(font_);
}

// Copies the text and asks for no repaint, so the constructors can use it as well. lineCount_ has
// to change together with text_.
void StaticText::StoreText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) {
        text_.clear();
    } else {
        text_.assign(text, static_cast<size_t>(length));
    }
    lineCount_ = CountTextLines(text_);
}

void StaticText::SetTextW(const char16_t* text, int32_t length) {
    StoreText(text, length);
    Invalidate();
}

void StaticText::SetText(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetTextW(t.data(), static_cast<int32_t>(t.size()));
}

// The qualifier is needed because this two-argument overload hides the base function that takes a
// font handle.
void StaticText::SetFontSize(int32_t cellWidth, int32_t cellHeight) {
    Widget::SetFontSize(font_, cellWidth, cellHeight);
}

// The background is filled first, since the text is drawn on top and old characters would
// otherwise show through.
void StaticText::Draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetColour(kWhite565);
    FillRect(x, y, width, height);
    SetColour(kBlack565);
    DrawTextW(x, y, text_.data(), length(), font_);
}

int32_t StaticText::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Draw(r.x, r.y, r.width, r.height);
    return 0;
}

int32_t StaticText::OnSetFocus(const WndMsg&) {
    focused_ = true;
    Invalidate();
    return 0;
}

int32_t StaticText::OnKillFocus(const WndMsg&) {
    focused_ = false;
    Invalidate();
    return 0;
}

// ---- Label -----------------------------------------------------------------------

Label::Label(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
             const char* text)
    : StaticText(parent, x, y, width, height, text, false) {
    // The base constructor has stored the text by now, so length() is valid and the whole text
    // becomes the main part.
    mainPart = MainPartOf(nullptr, length());
}

Label::Label(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
             const char16_t* text, int32_t length)
    : StaticText(parent, x, y, width, height, text, length, false) {
    // The parameter hides the method, hence `this->`. The two can differ: a null text is stored as
    // empty whatever length came with it.
    mainPart = MainPartOf(nullptr, this->length());
}

// Releases the label's extra fonts; font_ belongs to StaticText, whose destructor runs afterwards.
Label::~Label() {
    for (int32_t f : {ownFont, prefixFont, suffixFont}) {
        if (f != -1) ReleaseFont(f);
    }
}

// The text must be stored before the parts, because SetTextParts works out the main part from the
// new length().
void Label::SetTextW(const char16_t* text, int32_t length, const TextParts* p) {
    StaticText::SetTextW(text, length);
    SetTextParts(p);
}

void Label::SetText(const char* text, const TextParts* p) {
    StaticText::SetText(text);
    SetTextParts(p);
}

// Null removes an earlier division, so the whole text is the main part again. The parts are
// copied, so the caller need not keep *p.
void Label::SetTextParts(const TextParts* p) {
    hasParts = p != nullptr;
    parts = p != nullptr ? *p : TextParts{};
    mainPart = MainPartOf(p, length());
}

void Label::SetFont(const char* name, int32_t cellWidth, int32_t cellHeight) {
    // The old handle is given back before the field is overwritten; otherwise it could no longer
    // be released.
    if (ownFont != -1) ReleaseFont(ownFont);
    ownFont = GetFont(name);
    Widget::SetFontSize(ownFont, cellWidth, cellHeight);
}

void Label::SetFontPair(const char* name, int32_t cellWidth, int32_t cellHeight,
                        uint16_t prefixC, uint16_t suffixC) {
    if (prefixFont != -1) ReleaseFont(prefixFont);
    if (suffixFont != -1) ReleaseFont(suffixFont);
    // The same name is requested twice on purpose: each field holds a handle of its own, matching
    // the separate releases above and in the destructor.
    prefixFont = GetFont(name);
    Widget::SetFontSize(prefixFont, cellWidth, cellHeight);
    suffixFont = GetFont(name);
    Widget::SetFontSize(suffixFont, cellWidth, cellHeight);
    prefixColour = prefixC;
    suffixColour = suffixC;
}

int32_t Label::OnPaint(const WndMsg&) {
    // A hidden label reports the message as handled without drawing.
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    DrawContent(r.x, r.y, r.width, r.height);
    return 0;
}

// ---- PushButton ------------------------------------------------------------------

PushButton::PushButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, bool enabled) {
    const std::u16string t = Utf8ToControlText(text);
    // The text is stored before Create, so the caption and multiLine are already set while
    // creation runs.
    StoreText(t.data(), static_cast<int32_t>(t.size()));
    Create(parent, x, y, width, height, enabled);
    font_ = GetFont(kNormalFont);
    set_feedback(true);
}

PushButton::PushButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char16_t* text, int32_t length, bool enabled) {
    StoreText(text, length);
    Create(parent, x, y, width, height, enabled);
    font_ = GetFont(kNormalFont);
    set_feedback(true);
}

PushButton::~PushButton() {
    if (font_ >= 0) ReleaseFont(font_);
}

void PushButton::StoreText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) {
        text_.clear();
    } else {
        text_.assign(text, static_cast<size_t>(length));
    }
    // FitFont and DrawTextLines choose their path by this flag, so it must be refreshed whenever
    // text_ changes.
    multiLine = text_.find(u'\n') != std::u16string::npos;
}

void PushButton::SetTextW(const char16_t* text, int32_t length) {
    StoreText(text, length);
    Invalidate();
}

void PushButton::SetText(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetTextW(t.data(), static_cast<int32_t>(t.size()));
}

void PushButton::Draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetColour(enabled() ? kWhite565 : kBlack565);
    FillRect(x, y, width, height);
    // Swapping the two edge colours makes the raised frame look pushed in. The light pair runs
    // along the top and left, the dark pair along the bottom and right, each two pixels thick.
    const uint16_t light = pressed_ ? kBlack565 : kWhite565;
    const uint16_t dark = pressed_ ? kWhite565 : kBlack565;
    SetColour(light);
    DrawHLine(x + 1, x + width - 1, y + 1);
    DrawHLine(x + 2, x + width - 2, y + 2);
    DrawVLine(x + 1, y + 1, y + height - 1);
    DrawVLine(x + 2, y + 2, y + height - 2);
    SetColour(dark);
    DrawHLine(x + 1, x + width - 1, y + height - 1);
    DrawHLine(x + 2, x + width - 2, y + height - 2);
    DrawVLine(x + width - 1, y + 1, y + height - 1);
    DrawVLine(x + width - 2, y + 2, y + height - 2);
    // Text and face swap colours with the enabled state, so a disabled button shows white on
    // black.
    SetColour(enabled() ? kBlack565 : kWhite565);
    DrawTextW(x + 5, y + 5, text_.data(), length(), font_);
    // The focus frame lies 4 pixels in, clear of the bevel.
    if (focused_) {
        SetColour(kBlack565);
        DrawHLine(x + 4, x + width - 4, y + 4);
        DrawHLine(x + 4, x + width - 4, y + height - 4);
        DrawVLine(x + 4, y + 4, y + height - 4);
        DrawVLine(x + width - 4, y + 4, y + height - 4);
    }
}

// 0 centres, 1 is left and 2 is right, the last two with a 2-pixel margin. With x = 10, width =
// 100 and a text of 40, the results are 40, 12 and 68. A text as wide as the box or wider starts
// at x in modes 0 and 2, so its beginning stays in view.
int32_t PushButton::AlignTextX(int32_t x, int32_t width, int32_t textWidth) const {
    switch (hAlign) {
        case 0: return textWidth < width ? x + (width - textWidth) / 2 : x;
        case 1: return x + 2;
        case 2: return textWidth < width ? x + width - textWidth - 2 : x;
        default: return x;
    }
}

// 0 centres, while 3 leaves a quarter of the free height above: 20 free pixels put the text 10 or
// 5 below y. Text that does not fit starts at the top.
int32_t PushButton::AlignTextY(int32_t y, int32_t height, int32_t textHeight) const {
    switch (vAlign) {
        case 0: return textHeight < height ? y + (height - textHeight) / 2 : y;
        case 3: return textHeight < height ? y + (height - textHeight) / 4 : y;
        default: return y;
    }
}

// Returns by how many units the cell width must shrink for the widest line to fit; the cell height
// stays the same and the available height plays no part. A cell width of 12 that fits at 10 gives
// 2.
int32_t PushButton::FitFont(int32_t availWidth, int32_t, int32_t font, int32_t cellWidth,
                            int32_t cellHeight, int32_t* lineCount) {
    int32_t steps = 0;
    // One line at a time; the steps carry over, so every line ends up
    // fitting the width the widest line before it needed.
    auto fitLine = [&](const char16_t* line, int32_t n) {
        int32_t tw = 0, th = 0;
        MeasureTextW(line, n, font, &tw, &th);
        // A line exactly as wide as the space still counts as too wide. Shrinking stops at
        // kSmallestCellWidth, so the text may remain too wide after the last step.
        while (tw >= availWidth && cellWidth - steps - 1 >= kSmallestCellWidth) {
            ++steps;
            Widget::SetFontSize(font, cellWidth - steps, cellHeight);
            MeasureTextW(line, n, font, &tw, &th);
        }
    };
    int32_t lines = 1;
    if (!multiLine) {
        fitLine(text_.data(), length());
    } else {
        size_t start = 0;
        while (true) {
            const size_t nl = text_.find(u'\n', start);
            const size_t end = nl == std::u16string::npos ? text_.size() : nl;
            fitLine(text_.data() + start, static_cast<int32_t>(end - start));
            if (nl == std::u16string::npos) break;
            ++lines;
            start = nl + 1;
        }
    }
    if (lineCount != nullptr) *lineCount = lines;
    // Trying sizes changed the font itself, so the original size is put back; the caller applies
    // the returned steps if it wants them.
    if (steps > 0) Widget::SetFontSize(font, cellWidth, cellHeight);
    return steps;
}

// Returns the y of the last line, which TextButton uses to set its trailing icon level with the
// text.
int32_t PushButton::DrawTextLines(int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t font) {
    int32_t w0 = 0, h0 = 0;
    GetFontSize(font, &w0, &h0);
    int32_t lines = 1;
    const int32_t steps = FitFont(width, height, font, w0, h0, &lines);
    // The smaller size is set on the font handle for the time of drawing and undone at the end. An
    // early return in between would leave the font shrunk for its next use.
    if (steps > 0) Widget::SetFontSize(font, w0 - steps, h0);

    int32_t reached = y;
    if (multiLine) {
        int32_t lineY = y;
        int32_t pitch = h0;
        if (height >= lines * h0) {
            // Spreads the free height over the lines. Three lines of 20 in 90 give spare = 10 and
            // half = 5: the first starts 10 down, the pitch is 25, and 10 pixels stay free below.
            // If the lines do not fit, they are packed from y at the plain cell height.
            const int32_t spare = std::max(0, (height - lines * h0) / lines);
            const int32_t half = spare / 2;
            lineY = lines == 2 ? y + half : y + spare;
            pitch = h0 + half;
        }
        size_t start = 0;
        while (true) {
            const size_t nl = text_.find(u'\n', start);
            const size_t end = nl == std::u16string::npos ? text_.size() : nl;
            const int32_t n = static_cast<int32_t>(end - start);
            // An empty line draws nothing but still takes up its pitch.
            if (n > 0) {
                int32_t tw = 0, th = 0;
                MeasureTextW(text_.data() + start, n, font, &tw, &th);
                DrawTextW(AlignTextX(x, width, tw), lineY, text_.data() + start, n, font);
            }
            reached = lineY;
            if (nl == std::u16string::npos) break;
            lineY += pitch;
            start = nl + 1;
            // After a closing line break the last line is empty; its position is still the one
            // returned.
            if (start == text_.size()) {
                reached = lineY;
                break;
            }
        }
    } else {
        int32_t tw = 0, th = 0;
        MeasureTextW(text_.data(), length(), font, &tw, &th);
        int32_t alignHeight = th;
        // Centres by the height of one character, the first A-Z or else the first in the text, in
        // place of the height of the whole caption. The width in `tw` is not affected.
        if (capitalAlign && !text_.empty()) {
            auto cap = std::find_if(text_.begin(), text_.end(),
                                    [](char16_t c) { return c >= u'A' && c <= u'Z'; });
            const char16_t c = cap != text_.end() ? *cap : text_.front();
            int32_t cw = 0;
            MeasureTextW(&c, 1, font, &cw, &alignHeight);
        }
        reached = AlignTextY(y, height, alignHeight);
        DrawTextW(AlignTextX(x, width, tw), reached, text_.data(), length(), font);
    }
    if (steps > 0) Widget::SetFontSize(font, w0, h0);
    return reached;
}

int32_t PushButton::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Draw(r.x, r.y, r.width, r.height);
    return 0;
}

int32_t PushButton::OnSetFocus(const WndMsg&) {
    focused_ = true;
    Invalidate();
    return 0;
}

int32_t PushButton::OnKillFocus(const WndMsg&) {
    focused_ = false;
    Invalidate();
    return 0;
}

// Every key gives feedback and a repaint, but the select key alone presses the button.
int32_t PushButton::OnKeyDown(const WndMsg& msg) {
    InputFeedback(msg);
    if (msg.param2 == kKeySelect) pressed_ = true;
    Invalidate();
    return 0;
}

int32_t PushButton::OnKeyUp(const WndMsg& msg) {
    // The old state is read before it is cleared, because the click depends on it. Releasing any
    // key ends the press, but a click also needs that key to be select.
    const bool was = pressed_;
    pressed_ = false;
    Invalidate();
    // The event comes last: the handler finds the button already released, and nothing here
    // touches the button afterwards.
    if (msg.param2 == kKeySelect && was) FireEvent("clicked", nullptr);
    return 0;
}

int32_t PushButton::OnPenDown(const WndMsg& msg) {
    // Feedback comes before the enabled test, so a disabled button still answers the touch but is
    // not pressed.
    InputFeedback(msg);
    if (!enabled()) return 0;
    pressed_ = true;
    SetFocus();
    Invalidate();
    return 0;
}

int32_t PushButton::OnPenUp(const WndMsg&) {
    if (!enabled()) return 0;
    // pressed_ is false if the pen has left the button in the meantime, so lifting it elsewhere
    // causes no click.
    const bool was = pressed_;
    pressed_ = false;
    Invalidate();
    if (was) FireEvent("clicked", nullptr);
    return 0;
}

int32_t PushButton::OnPenLeave(const WndMsg&) {
    if (!enabled()) return 0;
    // Leaving cancels the press without an event; OnPenEnter restores it when the pen comes back.
    pressed_ = false;
    Invalidate();
    return 0;
}

int32_t PushButton::OnPenEnter(const WndMsg&) {
    if (!enabled()) return 0;
    // The press is set without asking where the pen first went down, so sliding onto the button
    // and lifting there counts as a click.
    pressed_ = true;
    SetFocus();
    Invalidate();
    return 0;
}

// ---- Button ----------------------------------------------------------------------

Button::Button(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char* text, bool enabled)
    : PushButton(parent, x, y, width, height, text, enabled) {
    mainPart = MainPartOf(nullptr, length());
}

Button::Button(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char16_t* text, int32_t length, bool enabled)
    : PushButton(parent, x, y, width, height, text, length, enabled) {
    // Uses the stored length, which is 0 for a null text even if the parameter says otherwise.
    mainPart = MainPartOf(nullptr, this->length());
}

// Covers the fonts added by this class; font_ is released by the PushButton destructor that
// follows.
Button::~Button() {
    for (int32_t f : {ownFont, prefixFont, suffixFont}) {
        if (f != -1) ReleaseFont(f);
    }
}

void Button::SetTextW(const char16_t* text, int32_t length, const TextParts* p) {
    PushButton::SetTextW(text, length);
    // Runs after the text is stored, and a null p clears the parts of the previous caption, whose
    // positions would not match the new one.
    SetTextParts(p);
}

void Button::SetText(const char* text, const TextParts* p) {
    PushButton::SetText(text);
    SetTextParts(p);
}

void Button::SetTextParts(const TextParts* p) {
    hasParts = p != nullptr;
    parts = p != nullptr ? *p : TextParts{};
    mainPart = MainPartOf(p, length());
}

void Button::SetFont(const char* name, int32_t cellWidth, int32_t cellHeight) {
    if (ownFont != -1) ReleaseFont(ownFont);
    // The handle is this button's own, so resizing it leaves font_ at its size.
    ownFont = GetFont(name);
    Widget::SetFontSize(ownFont, cellWidth, cellHeight);
}

int32_t Button::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    // Button replaces the bevelled Draw of PushButton with DrawContent, which TextButton fills in
    // with its own look.
    DrawContent(r.x, r.y, r.width, r.height);
    return 0;
}

int32_t Button::Feedback() {
    PlayClickSound();
    return 0;
}

}  // namespace nav
