/*
 * Draws two kinds of label: one stacks a main text, a second text, a third text with an icon and
 * two notes; the other shows one line that shrinks to fit, with an optional smaller line below.
 * Setters store capped copies of the texts, and the drawing methods lay everything out again on
 * each call. Both kinds change the size of a font that is addressed by number, so they put the old
 * size back before they finish.
 */
#include "nav/ui/info_labels.h"

#include <algorithm>

#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Texts whose length the labels keep in a byte: at most 255 units (a
// longer text keeps its beginning instead of wrapping round).
std::u16string Capped(const char16_t* text, int32_t length) {
    // A null text or a length of zero or less clears the stored text.
    if (text == nullptr || length <= 0) return {};
    return std::u16string(text, static_cast<size_t>(std::min(length, kControlTextUnits - 1)));
}

int32_t LineGap() { return gScreenHeight == 480 ? 6 : 4; }
int32_t SmallestSize() { return gScreenWidth == 800 ? 14 : 10; }

}  // namespace

InfoLabel::InfoLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text)
    : Label(parent, x, y, w, h, text) {}

void InfoLabel::SetSecondTextW(const char16_t* text, int32_t length) { secondText = Capped(text, length); }

void InfoLabel::SetSecondText(const char* text) {
    // The converted text lives until the end of this call, which is enough because Capped makes a
    // copy. The other UTF-8 setters work the same way.
    const std::u16string t = Utf8ToControlText(text);
    SetSecondTextW(t.data(), static_cast<int32_t>(t.size()));
}

// A negative frame means no icon, and the text then starts at the left edge.
void InfoLabel::SetThirdTextW(const char16_t* text, int32_t length, int32_t set, int32_t frame) {
    thirdText = Capped(text, length);
    iconSet = set;
    iconFrame = frame;
}

void InfoLabel::SetThirdText(const char* text, int32_t set, int32_t frame) {
    const std::u16string t = Utf8ToControlText(text);
    SetThirdTextW(t.data(), static_cast<int32_t>(t.size()), set, frame);
}

void InfoLabel::SetNoteTextW(int32_t n, const char16_t* text, int32_t length) {
    // There are two notes; other indexes are ignored.
    if (n < 0 || n > 1) return;
    notes[n] = Capped(text, length);
}

void InfoLabel::SetNote0Text(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetNoteTextW(0, t.data(), static_cast<int32_t>(t.size()));
}

void InfoLabel::SetNote1Text(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetNoteTextW(1, t.data(), static_cast<int32_t>(t.size()));
}

// Draws up to four lines separated by 0x0D and returns the y below the last. The distance between
// lines stays gap + fh even when the font shrinks, so the texts below do not move.
int32_t InfoLabel::DrawMainText(int32_t x, int32_t t, int32_t w, int32_t f, int32_t gap, int32_t fh) {
    const int32_t n = std::min(length(), kControlTextUnits - 1);
    const char16_t* text = text_.data();
    int32_t cw = 0, ch = 0;
    GetFontSize(f, &cw, &ch);
    int32_t sw = cw, sh = ch;
    int32_t lines = 0;
    int32_t start = 0;
    // With <= an empty text still takes one line, and a separator at the end adds an empty one.
    while (lines < 4 && start <= n) {
        int32_t end = start;
        while (end < n && text[end] != 0x0D) ++end;
        int32_t lw = 0, lh = 0;
        MeasureTextW(text + start, end - start, f, &lw, &lh);
        // Lowered one step at a time, down to the smallest cell; a line
        // that does not fit even there is drawn cut.
        while (end > start && lw >= w && sw - 1 >= kSmallestCellWidth && sh > 1) {
            // sw and sh are not reset between lines, so once a long line has shrunk the font, the
            // lines after it are drawn at that size or smaller.
            --sw;
            --sh;
            SetFontSize(f, sw, sh);
            MeasureTextW(text + start, end - start, f, &lw, &lh);
        }
        DrawTextInRectW(x, t + lines * (gap + fh), w, gap + fh, text + start, end - start, f);
        ++lines;
        if (end >= n) break;
        start = end + 1;
    }
    // The caller draws the remaining texts with the same font number and counts on its original
    // size.
    if (sw != cw || sh != ch) SetFontSize(f, cw, ch);
    return t + lines * (gap + fh);
}

void InfoLabel::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!noBackground) {
        SetColour(backgroundColour);
        FillRect(x, y, w, h);
    }
    const int32_t f = ownFont != -1 ? ownFont : font_;
    int32_t cw = 0, fh = 0;
    GetFontSize(f, &cw, &fh);
    const int32_t gap = LineGap();
    SetColour(textColour);
    int32_t t = DrawMainText(x, y, w, f, gap, fh);
    SetColour(textColour);
    // An empty second text gives up its row and the rest moves up. The third text and the notes
    // keep their rows even when empty.
    if (!secondText.empty()) {
        DrawTextInRectW(x, t, w, h, secondText.data(), static_cast<int32_t>(secondText.size()), f);
        t += gap + fh;
    }
    int32_t tx = x;
    if (iconFrame >= 0) {
        int32_t iw = 0, ih = 0;
        GetImageSize(iconSet, iconFrame, &iw, &ih);
        DrawImage(x, t, iconSet, iconFrame);
        tx = x + iw + 3;
    }
    DrawTextInRectW(tx, t, w, h, thirdText.data(), static_cast<int32_t>(thirdText.size()), f);
    t += fh + 4;
    for (const std::u16string& note : notes) {
        DrawTextInRectW(x, t, w, h, note.data(), static_cast<int32_t>(note.size()), f);
        t += fh + 4;
    }
}

MultiLineLabel::MultiLineLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                               const char* text)
    : Label(parent, x, y, w, h, text) {
    textColour = kBlack565;
    backgroundColour = kWhite565;
}

MultiLineLabel::MultiLineLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                               const char16_t* text, int32_t length)
    : Label(parent, x, y, w, h, text, length) {
    textColour = kBlack565;
    backgroundColour = kWhite565;
}

void MultiLineLabel::SetSecondLineW(const char16_t* text, int32_t length) {
    secondLine = Capped(text, length);
}

void MultiLineLabel::DrawRoundFrame(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The nav:: is needed because the member of the same name hides the free function here.
    nav::DrawRoundFrame(this, x, y, w, h);
}

void MultiLineLabel::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!noBackground) {
        SetColour(backgroundColour);
        FillRect(x, y, w, h);
        if (roundFrame) DrawRoundFrame(x, y, w, h);
    }
    const int32_t f = ownFont != -1 ? ownFont : font_;
    int32_t fw = 0, fh = 0;
    GetFontSize(f, &fw, &fh);
    SetColour(textColour);
    int32_t tw = 0, th = 0;
    MeasureTextW(text_.data(), length(), f, &tw, &th);
    const int32_t smallest = SmallestSize();
    int32_t k = 0;
    // Narrows the characters and keeps their height. From a width of 20 with a smallest size of 14
    // there are at most six steps; a text still too wide is drawn at 14.
    while (tw > w && fw - k > smallest) {
        SetFontSize(f, fw - k - 1, fh);
        ++k;
        MeasureTextW(text_.data(), length(), f, &tw, &th);
    }
    int32_t left = 5;
    if (iconSet >= 0 && iconFrame >= 0) {
        int32_t iw = 0, ih = 0;
        GetImageSize(iconSet, iconFrame, &iw, &ih);
        DrawImage(5, th < h ? (h - ih) / 2 : y, iconSet, iconFrame);
        // The icon starts at 5 and is followed by a gap of 4, so an icon 24 wide puts the text at
        // 33, or at 38 with the round frame.
        left = iw + 9;
    }
    if (roundFrame) left += 5;
    int32_t top;
    if (!secondLine.empty()) {
        // Two lines are centred as a block of twice the font height: h 60 and fh 20 give a top of
        // 10. If they do not fit, they start at 0.
        top = 2 * fh < h ? (h - 2 * fh) / 2 : 0;
    } else {
        top = th < h ? (h - fh) / 2 : y;
    }
    // When the main part is the whole text there is no prefix or suffix to draw. Otherwise each
    // part uses its own font, or the label's font where that is -1.
    if (mainPart.start == 0 && mainPart.length == length()) {
        SetColour(textColour);
        DrawTextInRectW(left, top, w, th, text_.data(), length(), f);
    } else {
        DrawPartedText(this, left, top, text_.data(), length(), parts, mainPart,
                       {prefixFont == -1 ? f : prefixFont, prefixColour}, {f, textColour},
                       {suffixFont == -1 ? f : suffixFont, suffixColour});
    }
    bool changed = k > 0;
    if (!secondLine.empty()) {
        // This resizes the font the first line uses, so the first line has to be drawn before it.
        SetFontSize(f, smallest, smallest);
        changed = true;
        SetColour(textColour);
        DrawTextInRectW(left, top + th, w, th, secondLine.data(), static_cast<int32_t>(secondLine.size()), f);
    }
    // k > 0 means the first line was narrowed; either that or a second line leaves the font at a
    // changed size.
    if (changed) SetFontSize(f, fw, fh);
}

}  // namespace nav
