/*
 * Paints a label that can also show a percent bar, wrapped text with scroll arrows, several lines
 * or a short-lived flash text. OnPaint hands its rectangle to DrawContent, which draws the
 * background and frames and then takes one text path: DrawSpin in a spin mode, DrawFitted for a
 * single line that would need too narrow a cell, or direct drawing. DrawSpin leaves moreBelow
 * behind for OnPenUp, which moves scrollLine for the next paint. Shrinking a line changes the size
 * of the font itself, so the old size has to be put back afterwards.
 */
#include "nav/ui/text_label.h"

#include <algorithm>
#include <vector>

#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Packed as 5-6-5 bits: a level of 120 in each channel becomes 15, 30 and 15, and the 170 below
// becomes 21, 42 and 21.
constexpr uint16_t kGrey120 = 0x7BCF;
constexpr uint16_t kGrey170 = 0xAD55;
constexpr int32_t kFittedSize = 10;

// U+00A0, the no-break space, counts as a break too, so DrawSpin may wrap at it. A newline does
// not.
bool IsBreak(char16_t c) { return c == u' ' || c == 0x00A0; }

}  // namespace

void DrawRoundFrame(Widget* widget, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t x2 = x + w, y2 = y + h;
    widget->SetColour(kBlack565);
    widget->DrawHLine(x + 3, x2 - 4, y + 1);
    widget->DrawHLine(x + 3, x2 - 4, y2 - 1);
    widget->DrawHLine(x + 2, x2 - 3, y + 2);
    widget->DrawHLine(x + 2, x2 - 3, y2 - 2);
    for (int32_t cx : {x + 1, x + 2, x2 - 3, x2 - 2}) widget->DrawVLine(cx, y + 3, y2 - 3);
}

TextLabel::TextLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                     const char* text)
    : Label(parent, x, y, w, h, text) {
    Init();
}

TextLabel::TextLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                     const char16_t* text, int32_t length)
    : Label(parent, x, y, w, h, text, length) {
    Init();
}

void TextLabel::Init() {
    textColour = kBlack565;
    backgroundColour = kWhite565;
    // OnFlashTimer casts its first argument back to TextLabel, so the object registered here has
    // to be the label itself.
    AddMessageHook(kFlashTimerMessage, this, &TextLabel::OnFlashTimer, 0);
}

TextLabel::~TextLabel() {
    // A timer left running could fire for a label that no longer exists.
    if (flashTimer >= 0) KillTimer(flashTimer);
}

// The label's text is saved before SetText replaces it. If "B" flashes over "A" and "C" follows
// before the timer ends, "A" is still what comes back, and the time runs anew from the second
// call.
void TextLabel::FlashText(const char* text) {
    // A flash over a flash keeps the label's own text to come back to.
    if (!keptText_) keptText_ = text_;
    Label::SetText(text, nullptr);
    if (flashTimer >= 0) KillTimer(flashTimer);
    flashTimer = SetTimer(kFlashTimerMessage, kFlashMs);
}

void TextLabel::RestoreText() {
    if (flashTimer >= 0) KillTimer(flashTimer);
    flashTimer = -1;
    if (keptText_) {
        // The kept text is moved out and the slot emptied, so that the next FlashText saves the
        // label's text afresh.
        const std::u16string kept = std::move(*keptText_);
        keptText_.reset();
        Label::SetTextW(kept.data(), static_cast<int32_t>(kept.size()), nullptr);
    }
    Invalidate();
}

int32_t TextLabel::OnFlashTimer(void* label, const WndMsg&, intptr_t) {
    static_cast<TextLabel*>(label)->RestoreText();
    return 0;
}

void TextLabel::SetPercent(int32_t value) {
    percent = value;
    Invalidate();
}

// Mode 2 is the one with arrows, so only that mode leaves the label enabled for the pen.
void TextLabel::SetSpinMode(int32_t mode) {
    spinMode = mode;
    SetEnabled(mode == 2);
}

int32_t TextLabel::OnPaint(const WndMsg&) {
    // Without a visibility test, as every label-like control paints.
    WndRect r;
    GetRect(&r);
    DrawContent(r.x, r.y, r.width, r.height);
    return 0;
}

int32_t TextLabel::Width(const char16_t* text, int32_t n) {
    int32_t tw = 0, th = 0;
    MeasureTextW(text, n, TextFont(), &tw, &th);
    return tw;
}

void TextLabel::DrawRaisedFrame(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t x2 = x + w, y2 = y + h;
    SetColour(kWhite565);
    DrawVLine(x, y, y2 - 1);
    DrawVLine(x2 - 2, y + 1, y2 - 1);
    DrawHLine(x + 2, x2 - 1, y2 - 2);
    DrawHLine(x + 3, x2 - 1, y2 - 3);
    SetColour(kGrey120);
    DrawHLine(x + 1, x2 - 2, y);
    DrawVLine(x + 1, y, y2 - 2);
    SetColour(kGrey170);
    DrawHLine(x + 2, x2 - 3, y + 1);
    DrawVLine(x + 2, y + 1, y2 - 3);
    SetColour(kBlack565);
    DrawHLine(x, x2 - 1, y2 - 1);
    DrawVLine(x2 - 1, y, y2 - 1);
}

void TextLabel::DrawPercentBar(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The width is counted in whole tenths of w, so it can fall short: with w = 209, 100 percent
    // gives 100 * 20 / 10 = 200, and the next line sets the full 205 instead.
    int32_t bar = percent * (w / 10) / 10;
    if (percent == 100 || bar > w - 4) bar = w - 4;
    SetColour(barColour);
    FillRect(x + 3, y + 2, bar, h - 2);
    SetColour(kBlack565);
    DrawHLine(x + 3, x + w - 4, y + 1);
    DrawHLine(x + 3, x + w - 4, y + h - 1);
    DrawHLine(x + 2, x + w - 3, y + 2);
    DrawHLine(x + 2, x + w - 3, y + h - 2);
    for (int32_t cx : {x + 1, x + 2, x + w - 3, x + w - 2}) DrawVLine(cx, y + 3, y + h - 3);
}

// Breaks the text at its commas into at most three lines and returns how many were drawn, or 0
// with nothing drawn when there is no comma to break at. On 0 the font has its entry size back;
// otherwise it is left at kFittedSize and the caller must restore it.
int32_t TextLabel::DrawFitted(int32_t x, int32_t y, int32_t w, int32_t) {
    const int32_t font = TextFont();
    const int32_t n = length() % 256;
    const char16_t* t = text_.data();
    int32_t fw = 0, fh = 0;
    GetFontSize(font, &fw, &fh);
    SetFontSize(font, kFittedSize, kFittedSize);

    auto nextComma = [&](int32_t from) {
        for (int32_t i = std::max(from, 0); i < n; ++i) {
            if (t[i] == u',') return i;
        }
        return n;
    };
    auto width = [&](int32_t from, int32_t to) { return to > from ? Width(t + from, to - from) : 0; };

    struct Line {
        int32_t start, end;
    };
    std::vector<Line> lines;
    int32_t first = nextComma(0);
    // Empty pieces do not count: skip leading commas.
    int32_t lineStart = 0;
    while (first < n && first == lineStart) {
        lineStart = first + 1;
        first = nextComma(lineStart);
    }
    if (first >= n) {
        SetFontSize(font, fw, fh);
        return 0;
    }
    lines.push_back({lineStart, first});
    // Steps over the comma and the one character after it, such as a space. "Elm St, Apt 4, Rome"
    // has commas at 6 and 13, so its lines start at 0, 8 and 15.
    int32_t pos = first + 2;
    while (lines.size() < 3 && pos < n) {
        int32_t end = nextComma(pos);
        if (end >= n) break;  // the rest: placed below
        if (end == pos) {     // an empty piece
            pos = end + 1;
            continue;
        }
        // Collect further pieces while the line stays narrower than w. A
        // piece too wide by itself still ends at its own comma.
        for (;;) {
            const int32_t further = nextComma(end + 1);
            // A last piece with no comma behind it is not joined on here; it is left to become a
            // line of its own.
            if (further >= n || width(pos, further) >= w) break;
            end = further;
        }
        lines.push_back({pos, end});
        pos = end + 2;
    }
    if (lines.size() < 3 && pos < n) {
        if (width(pos, n) < w || lines.size() == 2) {
            lines.push_back({pos, n});
        } else {
            // One line so far: split the rest at the last comma where its
            // first part still fits.
            int32_t split = -1;
            for (int32_t c = nextComma(pos); c < n; c = nextComma(c + 1)) {
                if (width(pos, c) < w) split = c;
            }
            if (split < 0) split = nextComma(pos);
            lines.push_back({pos, split});
            if (split + 2 < n) lines.push_back({split + 2, n});
        }
    }

    int32_t size = kFittedSize;
    // One size serves all the lines: each may lower it further, and none raises it again. The last
    // line is not measured here and is drawn at the size the lines above it needed. Width follows
    // the change because it measures with the same font.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        while (width(lines[i].start, lines[i].end) >= w && size - 1 >= kSmallestCellWidth) {
            --size;
            SetFontSize(font, size, kFittedSize);
        }
    }
    int32_t top = y;
    for (const Line& l : lines) {
        DrawTextInRectW(x, top, w, 12, t + l.start, l.end - l.start, font);
        top += 14;
    }
    if (size != kFittedSize) SetFontSize(font, kFittedSize, kFittedSize);
    return static_cast<int32_t>(lines.size());
}

// Wraps the text from its start on every paint, even when scrolled, because the end of each line
// decides where the next begins. Each way out sets moreBelow.
void TextLabel::DrawSpin(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t ax = x, ay = y, aw = w, ah = h;
    if (spinMode == 2) {
        SetColour(kGrey565);
        DrawRect(x, y, w, h);
        int32_t arrowW = 0, arrowH = 0;
        GetImageSize(gMenuImageSet, 72, &arrowW, &arrowH);
        DrawImage(x + w - arrowW - 1, y + 1, gMenuImageSet, upPressed ? 73 : 72);
        DrawImage(x + w - arrowW - 1, y + h - arrowH - 1, gMenuImageSet, downPressed ? 75 : 74);
        ax = x + 1;
        ay = y + 1;
        // The arrow column comes off the text width, so the same text can wrap earlier in mode 2.
        aw = w - arrowW - 2;
        ah = h - 2;
    }
    const int32_t font = TextFont();
    int32_t fw = 0, fh = 0;
    GetFontSize(font, &fw, &fh);
    SetColour(highlighted ? highlightColour : textColour);
    const char16_t* t = text_.data();
    const int32_t n = length();
    const int32_t bottom = ay + ah;
    int32_t top = ay;
    int32_t index = 0;
    // Draws (or, above the scroll position, only counts) one line; false
    // when the next one would not fit any more.
    auto emit = [&](int32_t from, int32_t to) {
        // Skipped lines leave top alone. In an area 50 high with fh = 16, lines go to 0, 16 and
        // 32; after the third, 48 + 16 is more than 50 and the result is false.
        if (index >= scrollLine) {
            if (to > from) DrawTextW(ax, top, t + from, to - from, font);
            top += fh;
        }
        ++index;
        return top + fh <= bottom;
    };
    int32_t lineStart = 0;
    int32_t lastFit = -1;  // the last break of this line where it still fitted
    for (int32_t p = 0; p < n; ++p) {
        if (!IsBreak(t[p])) continue;
        // After a line is emitted the same break is tested again, since the words before it may
        // not fit on the new line either.
        for (;;) {
            if (Width(t + lineStart, p - lineStart) < aw) {
                lastFit = p;
                break;
            }
            // A word wider than the area on its own: drawn cut, and the
            // next line starts after it, so the wrap always moves on.
            const int32_t end = lastFit >= lineStart ? lastFit : p;
            const bool room = emit(lineStart, end);
            lineStart = end + 1;
            lastFit = -1;
            if (!room) {
                // Room ran out before the wrap was done; this is what allows the down arrow to
                // scroll.
                moreBelow = true;
                return;
            }
            if (end == p) break;
        }
    }
    if (lineStart >= n) {
        moreBelow = false;
        return;
    }
    // The end of the text is not a break, so the last word is tested here. If "one two three" has
    // an area of eight equal cells, "one two" goes out up to the break at 7 and "three" follows
    // from 8.
    if (Width(t + lineStart, n - lineStart) >= aw && lastFit >= lineStart) {
        const bool room = emit(lineStart, lastFit);
        lineStart = lastFit + 1;
        if (!room) {
            moreBelow = true;
            return;
        }
    }
    emit(lineStart, n);
    moreBelow = false;
}

void TextLabel::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    // With noBackground set, the baselines, both frames and the percent bar are left out as well.
    if (!noBackground) {
        SetColour(backgroundColour);
        FillRect(x, y, w, h);
        if (lightBaseline) {
            SetColour(kWhite565);
            DrawHLine(x, x + w - 1, y + h - 1);
        }
        if (darkBaseline) {
            SetColour(kBlack565);
            DrawHLine(x, x + w - 1, y + h - 1);
            DrawHLine(x, x + w - 1, y + h - 2);
        }
        if (roundFrame) DrawRoundFrame(this, x, y, w, h);
        if (raisedFrame) DrawRaisedFrame(x, y, w, h);
        if (percentBar) DrawPercentBar(x, y, w, h);
    }
    // A spin label ends here, so icon, alignment, parts and shrinking have no effect on it.
    if (spinMode != 0) {
        DrawSpin(x, y, w, h);
        return;
    }
    if (iconSet >= 0 && iconFrame >= 0) {
        int32_t iw = 0, ih = 0;
        GetImageSize(iconSet, iconFrame, &iw, &ih);
        DrawImage(x, y + (h - ih) / 2, iconSet, iconFrame);
    }
    const uint16_t colour = highlighted ? highlightColour : textColour;
    const int32_t font = TextFont();
    int32_t tw = 0, th = 0;
    MeasureTextW(text_.data(), length(), font, &tw, &th);
    int32_t fw = 0, fh = 0;
    GetFontSize(font, &fw, &fh);
    // Text as wide as the box or wider starts at x whatever align holds; the indent and the 5 for
    // a round frame are added on top.
    auto leftFor = [&](int32_t textWidth) {
        int32_t left = x;
        if (align == 0 && textWidth < w) left = (w - textWidth) / 2;
        if (align == 2 && textWidth < w) left = w - textWidth - 2;
        return left + indentX + (roundFrame ? 5 : 0);
    };

    int32_t lowered = 0;
    if (lineCount() == 1) {
        // The cell narrows by one at a time and keeps its height. Starting from 16, text that fits
        // at 10 stays on one line; once the width is down to 9, DrawFitted gets to try the commas.
        while (tw > w && fw - lowered - 1 >= kSmallestCellWidth) {
            ++lowered;
            SetFontSize(font, fw - lowered, fh);
            MeasureTextW(text_.data(), length(), font, &tw, &th);
        }
        if (lowered > 0 && fw - lowered < kFittedSize) {
            SetColour(colour);
            // On 0 the text still goes out as one line in the narrowed cell, the size at which tw
            // was last measured.
            if (DrawFitted(x, y, w, h) > 0) {
                SetFontSize(font, fw, fh);
                return;
            }
            SetFontSize(font, fw - lowered, fh);
        }
        const int32_t left = leftFor(tw);
        const int32_t top = th < h ? offsetY + (h - fh) / 2 : offsetY + y;
        // A main part that covers the full text leaves no prefix or suffix to draw, so one call is
        // enough.
        const bool whole = mainPart.start == 0 && mainPart.length == length();
        if (whole) {
            SetColour(colour);
            DrawTextInRectW(left, top, w, th, text_.data(), length(), font);
        } else {
            // A part without its own font takes the label's.
            DrawPartedText(this, left, top, text_.data(), length(), parts, mainPart,
                           {prefixFont == -1 ? font : prefixFont, prefixColour}, {font, colour},
                           {suffixFont == -1 ? font : suffixFont, suffixColour});
        }
    } else {
        SetColour(colour);
        int32_t top = y + offsetY;
        size_t start = 0;
        // The test includes the size itself, so a newline at the very end still yields an empty
        // last line.
        while (start <= text_.size()) {
            const size_t nl = text_.find(u'\n', start);
            const size_t end = nl == std::u16string::npos ? text_.size() : nl;
            const int32_t n = static_cast<int32_t>(end - start);
            int32_t lw = 0, lh = 0;
            MeasureTextW(text_.data() + start, n, font, &lw, &lh);
            if (n > 0) DrawTextInRectW(leftFor(lw), top, w, lh, text_.data() + start, n, font);
            // A blank line has no measured height and steps by the font's instead: with lh and fh
            // at 16 and lineSpacing at 2, the tops are 18 apart either way.
            top += lineSpacing + (n > 0 ? lh : fh);
            if (nl == std::u16string::npos) break;
            start = nl + 1;
        }
    }
    // Without this the next paint would start from the narrowed cell. The several-line branch does
    // not shrink, so lowered is 0 there.
    if (lowered > 0) SetFontSize(font, fw, fh);
}

// InputFeedback gets the message even when the label is disabled or has no arrows. Both hit areas
// take the size of image 72 and lie at the right edge: with r.x = 0, a width of 100 and an arrow
// 12 wide, x from 88 to 100 counts.
int32_t TextLabel::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    if (!enabled() || spinMode != 2) return 0;
    WndRect r;
    GetRect(&r);
    int32_t aw = 0, ah = 0;
    GetImageSize(gMenuImageSet, 72, &aw, &ah);
    if (msg.x >= r.x + r.width - aw && msg.x <= r.x + r.width) {
        if (msg.y >= r.y && msg.y <= r.y + ah) upPressed = true;
        if (msg.y >= r.y + r.height - ah && msg.y <= r.y + r.height) downPressed = true;
    }
    Invalidate();
    return 0;
}

int32_t TextLabel::OnPenUp(const WndMsg& msg) {
    if (!enabled() || spinMode != 2) return 0;
    WndRect r;
    GetRect(&r);
    int32_t aw = 0, ah = 0;
    GetImageSize(gMenuImageSet, 72, &aw, &ah);
    if (msg.x >= r.x + r.width - aw && msg.x <= r.x + r.width) {
        if (msg.y >= r.y && msg.y <= r.y + ah) {
            // A step needs the flag that OnPenDown set for this same arrow.
            if (upPressed) {
                // The next DrawSpin works this out again; until then the down arrow does not
                // scroll.
                moreBelow = false;
                scrollLine = std::max(0, scrollLine - 1);
            }
            upPressed = false;
        } else if (msg.y >= r.y + r.height - ah && msg.y <= r.y + r.height) {
            if (downPressed && moreBelow) ++scrollLine;
            downPressed = false;
        }
    }
    Invalidate();
    return 0;
}

}  // namespace nav
