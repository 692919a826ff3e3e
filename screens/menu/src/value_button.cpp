/*
 * Draws a button with a caption on the left and a separately stored value beside it, on a
 * background tiled from image frames. DrawContent picks the state through CurrentLook, has
 * DrawStrip lay the frames, then draws both texts. The texts share one font whose size NarrowFont
 * may change, so each use is followed by a restore. The value setters store text and colours
 * without a repaint, while the frame setters invalidate.
 */
#include "nav/screens/menu/value_button.h"

#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Room the caption keeps free in its area, and the value's distance from
// the caption area and its room on the right.
constexpr int32_t kVbCaptionMargin = 8;
constexpr int32_t kVbValueIndent = 5;
constexpr int32_t kVbValueMargin = 6;

}  // namespace

ValueButton::ValueButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t captionWidth,
                         int32_t set, bool enabled)
    : Button(parent, x, y, width, height, static_cast<const char16_t*>(nullptr), 0, enabled),
      imageSet(set),
      captionWidth_(captionWidth) {}

ValueButton::~ValueButton() = default;

void ValueButton::SetFrames(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled) {
    frameBases = {normal, pressed, focused, disabled};
    Invalidate();
}

void ValueButton::SetCapFrames(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled) {
    capFrames = {normal, pressed, focused, disabled};
    Invalidate();
}

void ValueButton::SetCaptionInset(int32_t value) {
    // The inset is dropped unless hAlign is already 1, so a caller has to set hAlign first.
    if (hAlign == 1) captionInset = value;
}

void ValueButton::SetValueTextW(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) {
        value_.clear();
    } else {
        value_.assign(text, static_cast<size_t>(length));
    }
}

void ValueButton::SetValueText(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetValueTextW(t.data(), static_cast<int32_t>(t.size()));
}

void ValueButton::SetValueColours(uint16_t normal, uint16_t pressed, uint16_t focused, uint16_t disabled) {
    valueColours = {normal, pressed, focused, disabled};
}

ValueButton::Look ValueButton::CurrentLook() const {
    // Pressed counts only together with focus: a button that is pressed but not focused is drawn
    // in its normal look.
    if (!enabled()) return kDisabled;
    if (!focused()) return kNormal;
    return pressed() ? kPressed : kFocused;
}

int32_t ValueButton::FrameWidth(int32_t frame) {
    int32_t w = 0, h = 0;
    GetImageSize(imageSet, frame, &w, &h);
    return w;
}

// Four consecutive frames make one look: base is the left end, base + 1 fills the caption area,
// base + 2 the value area and base + 3 is the right end. With no caption area, cap replaces the
// first two.
void ValueButton::DrawStrip(int32_t x, int32_t y, int32_t base, int32_t cap) {
    const int32_t W = width();
    const int32_t bodyW = FrameWidth(base + 2);
    int32_t off = 0;
    int32_t endLimit = 0;
    if (captionWidth_ == 0) {
        const int32_t capW = FrameWidth(cap);
        DrawImage(x, y, imageSet, cap);
        off = capW;
        endLimit = W - capW;
    } else {
        const int32_t leftW = FrameWidth(base);
        const int32_t captionBodyW = FrameWidth(base + 1);
        DrawImage(x, y, imageSet, base);
        // A frame of width 0 would never advance.
        if (captionBodyW > 0) {
            for (off = leftW; off <= captionWidth_ - leftW; off += captionBodyW) {
                DrawImage(x + off, y, imageSet, base + 1);
            }
        }
        // Filling restarts two pixels inside the caption area, wherever the loop above stopped, so
        // value frames cover a caption frame that ran past that point. With a caption of 110 they
        // start at 108.
        off = captionWidth_ - 2;
        endLimit = W - leftW;
    }
    if (bodyW > 0) {
        for (; off < endLimit; off += bodyW) DrawImage(x + off, y, imageSet, base + 2);
    }
    DrawImage(x + off, y, imageSet, base + 3);
}

// Takes one off the cell width until the text fits limit or the smallest width is reached, so a
// very long text can still come out wider. The size found on entry goes back through cellWidth and
// cellHeight for the caller to restore.
void ValueButton::NarrowFont(int32_t font, const char16_t* text, int32_t length, int32_t limit,
                             int32_t* cellWidth, int32_t* cellHeight) {
    GetFontSize(font, cellWidth, cellHeight);
    int32_t cell = *cellWidth;
    int32_t tw = 0, th = 0;
    MeasureTextW(text, length, font, &tw, &th);
    while (tw > limit && cell - 1 >= kSmallestCellWidth) {
        --cell;
        Widget::SetFontSize(font, cell, *cellHeight);
        MeasureTextW(text, length, font, &tw, &th);
    }
}

void ValueButton::DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!painting) return;
    if (!noBackground) {
        SetColour(backgroundColour);
        FillRect(x, y, width, height);
    }
    const Look look = CurrentLook();
    const int32_t base = frameBases[look];
    if (base >= 0) DrawStrip(x, y, base, capFrames[look]);

    const int32_t W = this->width();
    const int32_t font = ownFont != -1 ? ownFont : font_;
    int32_t cellW = 0, cellH = 0;
    if (!text_.empty() && captionWidth_ > 0) {
        SetColour(captionColours[look]);
        NarrowFont(font, text_.data(), length(), captionWidth_ - kVbCaptionMargin, &cellW, &cellH);
        DrawTextLines(x + captionInset, y, captionWidth_, height, font);
        Widget::SetFontSize(font, cellW, cellH);
    }
    if (!value_.empty()) {
        const auto n = static_cast<int32_t>(value_.size());
        SetColour(valueColours[look]);
        // The limit covers the indent too: with a width of 202 and a caption of 110 it is 86, and
        // as the text starts at 115, one that fits ends by 201.
        NarrowFont(font, value_.data(), n, W - captionWidth_ - kVbValueMargin, &cellW, &cellH);
        int32_t tw = 0, th = 0;
        MeasureTextW(value_.data(), n, font, &tw, &th);
        const int32_t ty = th < height ? y + (height - th) / 2 : y;
        DrawTextW(x + captionWidth_ + kVbValueIndent, ty, value_.data(), n, font);
        Widget::SetFontSize(font, cellW, cellH);
    }
}

}  // namespace nav
