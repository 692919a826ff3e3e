/*
 * Paints and drives the controls of a music player screen: picture buttons, playlist rows, a
 * slider, a volume bar, an animated picture and a scrolling label. Setters store state, and the
 * paint handlers turn it into frames taken from an image set. The slider and the volume bar
 * translate the pen position into a percentage before the click is passed on. The animated picture
 * and the label move on a timer message: the constructor hooks the message, starting sets the
 * timer, and stopping or destruction kills it.
 */
#include "nav/screens/menu/mp3_controls.h"

#include <algorithm>

#include "nav/shell/display.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr uint16_t kMp3SeparatorGrey = Display::PackColour(207, 207, 207);
constexpr uint16_t kMp3HighlightGrey = Display::PackColour(114, 114, 114);

// A negative frame number means "no picture" and gives a size of 0 by 0, so callers can use the
// result without a check of their own.
void Mp3FrameSize(Widget* w, int32_t set, int32_t frame, int32_t* fw, int32_t* fh) {
    *fw = 0;
    *fh = 0;
    if (frame >= 0) w->GetImageSize(set, frame, fw, fh);
}

// Each axis is centred on its own, and a frame as large as the box or larger starts at the box's
// left or top edge. A frame 20 wide in a box 50 wide at x 10 is drawn at 10 + 30 / 2 = 25.
void Mp3DrawCentred(Widget* w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t set, int32_t frame) {
    if (frame < 0) return;
    int32_t fw = 0, fh = 0;
    Mp3FrameSize(w, set, frame, &fw, &fh);
    const int32_t dx = fw < width ? x + (width - fw) / 2 : x;
    const int32_t dy = fh < height ? y + (height - fh) / 2 : y;
    w->DrawImage(dx, dy, set, frame);
}

}  // namespace

// ---- Mp3StateButton ----------------------------------------------------------------

Mp3StateButton::Mp3StateButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                               bool enabled)
    : PushButton(parent, x, y, w, h, static_cast<const char*>(nullptr), enabled), imageSet(set) {}

Mp3StateButton::~Mp3StateButton() = default;

// The order of the slots is what OnPaint indexes by. A negative frame leaves that state without a
// picture, and then only the background shows.
void Mp3StateButton::SetImages(int32_t normal, int32_t pressedFrame, int32_t focusedFrame, int32_t disabled) {
    images[0] = normal;
    images[1] = pressedFrame;
    images[2] = focusedFrame;
    images[3] = disabled;
    Invalidate();
}

int32_t Mp3StateButton::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    SetColour(kBlack565);
    FillRect(r.x, r.y, r.width, r.height);
    int32_t background = backgroundNormal;
    int32_t image = images[0];
    // Disabled outranks the rest, and the pressed look needs the focus as well: a button that is
    // pressed but not focused is painted as normal.
    if (!enabled()) {
        image = images[3];
    } else if (focused() && pressed()) {
        background = backgroundPressed;
        image = images[1];
    } else if (focused()) {
        image = images[2];
    }
    // The background goes first because the image is drawn over it.
    Mp3DrawCentred(this, r.x, r.y, r.width, r.height, imageSet, background);
    Mp3DrawCentred(this, r.x, r.y, r.width, r.height, imageSet, image);
    return 0;
}

// ---- Mp3PlaylistRow ----------------------------------------------------------------

Mp3PlaylistRow::Mp3PlaylistRow(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                               bool enabled)
    : PushButton(parent, x, y, w, h, static_cast<const char*>(nullptr), enabled), imageSet(set) {}

Mp3PlaylistRow::~Mp3PlaylistRow() {
    // -1 marks a row without a font of its own; the inherited font_ is not released here.
    if (ownFont != -1) ReleaseFont(ownFont);
}

// Only stores the values, so the change shows at the next paint. The column is an indent counted
// in icon widths.
void Mp3PlaylistRow::SetIcon(int32_t column, bool shown) {
    iconColumn = column;
    iconShown = shown;
}

void Mp3PlaylistRow::SetTextW(bool shown, const char16_t* text, int32_t length) {
    textShown_ = shown;
    // The button marks a text holding a line feed as multi-line.
    PushButton::SetTextW(text, length);
}

void Mp3PlaylistRow::SetText(bool shown, const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetTextW(shown, t.data(), static_cast<int32_t>(t.size()));
}

void Mp3PlaylistRow::SetHighlight(bool on) {
    highlighted_ = on;
    Invalidate();
}

void Mp3PlaylistRow::SetFont(const char* name, int32_t cellWidth, int32_t cellHeight) {
    // The old font is given back before the new one is taken, so repeated calls do not pile up
    // fonts held by the row.
    if (ownFont != -1) ReleaseFont(ownFont);
    ownFont = GetFont(name);
    Widget::SetFontSize(ownFont, cellWidth, cellHeight);
}

int32_t Mp3PlaylistRow::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    const int32_t x = r.x, y = r.y, w = r.width, h = r.height;
    // A negative colour leaves out the fill, and whatever lies behind the row stays visible.
    if (backgroundColour >= 0) {
        SetColour(static_cast<uint16_t>(backgroundColour));
        FillRect(x, y, w, h);
    }
    uint16_t colour = textColours[0];
    if (!enabled()) {
        colour = textColours[3];
    } else if (focused() && pressed()) {
        colour = textColours[1];
    } else if (focused()) {
        colour = textColours[2];
    }
    // The highlight colour replaces the pressed and focused colours, but a disabled row keeps its
    // disabled colour.
    if (enabled() && highlighted_) colour = textColours[4];

    // Of every five columns of the bottom line the first three.
    SetColour(kMp3SeparatorGrey);
    // With w 12 the dashes start at 0, 5 and 10, and std::min cuts the last one to end at 12 and
    // not at 13.
    for (int32_t c = 0; c < w; c += 5) DrawHLine(x + c, x + std::min(c + 3, w), y + h - 1);

    if (highlighted_) {
        if (highlightFrame < 0) {
            SetColour(kMp3HighlightGrey);
            FillRect(x + 2, y + 2, w - 4, h - 5);
        } else if (highlightX >= 0 && highlightY >= 0) {
            DrawImage(x + highlightX, y + highlightY, imageSet, highlightFrame);
        } else {
            // Without a full position for the frame, it goes 2 from the left edge and is centred
            // vertically, one pixel low like the single-line text below.
            int32_t fw = 0, fh = 0;
            Mp3FrameSize(this, imageSet, highlightFrame, &fw, &fh);
            DrawImage(x + 2, y + (h - fh) / 2 + 1, imageSet, highlightFrame);
        }
    }

    int32_t textX = 2;
    if (iconShown && iconFrame >= 0) {
        int32_t iw = 0, ih = 0;
        Mp3FrameSize(this, imageSet, iconFrame, &iw, &ih);
        // An icon 16 wide in column 2 starts at 2 * 16 + 2 = 34. Text then begins at 34 + 16 + 5 =
        // 55, against 2 + 5 = 7 in a row without an icon.
        const int32_t ix = iconColumn * iw + 2;
        DrawImage(x + ix, y + (h - ih) / 2, imageSet, iconFrame);
        textX = ix + iw;
    }
    if (!textShown_ || text_.empty()) return 0;
    const int32_t font = ownFont != -1 ? ownFont : font_;
    SetColour(colour);
    if (multiLine) {
        int32_t lineY = 6;
        size_t start = 0;
        while (lineY < h) {
            const size_t nl = text_.find(u'\n', start);
            const size_t end = nl == std::u16string::npos ? text_.size() : nl;
            int32_t tw = 0, th = 0;
            MeasureTextW(text_.data() + start, static_cast<int32_t>(end - start), font, &tw, &th);
            // Clipped to the row: a line that would reach past it is left out.
            if (lineY + th > h) break;
            DrawTextW(x + textX + 5, y + lineY, text_.data() + start, static_cast<int32_t>(end - start), font);
            lineY += th;
            if (nl == std::u16string::npos) break;
            // Stepping over the line feed moves the search on at every pass, so the loop ends even
            // if an empty line measures 0 high.
            start = nl + 1;
        }
        return 0;
    }
    int32_t tw = 0, th = 0;
    MeasureTextW(text_.data(), length(), font, &tw, &th);
    // Text as high as the row or higher starts at the top edge, which avoids a negative offset.
    const int32_t ty = h > th ? (h - th) / 2 + 1 : 0;
    DrawTextW(x + textX + 5, y + ty, text_.data(), length(), font);
    return 0;
}

// ---- Mp3Slider ---------------------------------------------------------------------

Mp3Slider::Mp3Slider(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set, int32_t fill,
                     bool enabled)
    : ProgressBar(parent, x, y, w, h, enabled), imageSet(set), fillFrame(fill) {}

Mp3Slider::~Mp3Slider() = default;

int32_t Mp3Slider::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    const int32_t x = r.x, y = r.y, w = r.width, h = r.height;
    // The track takes three frames in a row: the left end, a middle piece repeated for each
    // column, and the right end, drawn at w - 2.
    if (trackFrame >= 0) {
        DrawImage(x, y, imageSet, trackFrame);
        for (int32_t c = 2; c <= w - 3; ++c) DrawImage(x + c, y, imageSet, trackFrame + 1);
        DrawImage(x + w - 2, y, imageSet, trackFrame + 2);
    }
    position = std::clamp(position, 0, 100);
    // Integer division rounds down: position 50 on a bar 180 wide fills 90 columns, while position
    // 1 on a bar 60 wide fills none.
    const int32_t columns = position * w / 100;
    int32_t fw = 0, fh = 0;
    Mp3FrameSize(this, imageSet, fillFrame + 1, &fw, &fh);
    const int32_t fy = y + (h - fh) / 2;
    for (int32_t c = 0; c < columns; ++c) {
        // The first column has its own end frame, set one pixel lower than the rest of the fill.
        if (c == 0) {
            DrawImage(x, fy + 1, imageSet, fillFrame);
        } else {
            DrawImage(x + c, fy, imageSet, fillFrame + 1);
        }
    }
    return 0;
}

// Feedback comes before the enabled test, so a disabled slider gives it too. Nothing is reported
// yet; this only arms the slider for OnPenUp.
int32_t Mp3Slider::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    if (!enabled()) return 0;
    pressed = true;
    SetFocus();
    return 0;
}

int32_t Mp3Slider::OnPenUp(const WndMsg& msg) {
    // A release counts only while the slider is armed; OnPenLeave disarms it and OnPenEnter arms
    // it again.
    if (!enabled() || !pressed) return 0;
    WndRect r;
    GetRect(&r);
    // Pen coordinates arrive in the window's own frame.
    const int32_t w = std::max(1, r.width);
    // A release at x 45 on a slider 180 wide gives 25. The value is stored before the event is
    // fired so that a handler can read it; position itself is left for others to change.
    clickedPercent = std::clamp(msg.x * 100 / w, 0, 100);
    pressed = false;
    FireEvent("clicked", nullptr);
    return 0;
}

int32_t Mp3Slider::OnPenLeave(const WndMsg&) {
    pressed = false;
    return 0;
}

int32_t Mp3Slider::OnPenEnter(const WndMsg&) {
    pressed = true;
    SetFocus();
    return 0;
}

// ---- Mp3VolumeBar ------------------------------------------------------------------

Mp3VolumeBar::Mp3VolumeBar(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                           int32_t segment, bool enabled)
    : PushButton(parent, x, y, w, h, static_cast<const char*>(nullptr), enabled),
      imageSet(set),
      segmentFrame(segment) {}

Mp3VolumeBar::~Mp3VolumeBar() = default;

void Mp3VolumeBar::SetValue(int32_t v) { value_ = std::clamp(v, 0, 100); }

int32_t Mp3VolumeBar::SegmentWidth() {
    int32_t sw = 0, sh = 0;
    Mp3FrameSize(this, imageSet, segmentFrame, &sw, &sh);
    return sw;
}

int32_t Mp3VolumeBar::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    const int32_t sw = SegmentWidth();
    // Only full tens light a segment: 75 lights seven, and 9 lights none.
    const int32_t full = value_ / 10;
    for (int32_t i = 0; i < 10; ++i) {
        DrawImage(r.x + i * (sw + 2), r.y, imageSet, i < full ? segmentFrame + 1 : segmentFrame);
    }
    return 0;
}

// The new value is worked out before the base class handles the release, so that code reacting to
// the click finds it in place.
int32_t Mp3VolumeBar::OnPenUp(const WndMsg& msg) {
    if (enabled() && pressed_) {
        WndRect r;
        GetRect(&r);
        const int32_t sw = SegmentWidth();
        int32_t span = r.width - sw;
        // A bar no wider than one segment would divide by zero.
        if (span <= 0) span = 1;
        // The scale runs from the middle of the first segment to the middle of the last. With
        // segments 18 wide on a bar 198 wide, the span is 180 and x 99 gives (99 - 9) * 100 / 180
        // = 50; x 9 or less gives 0, and x 189 or more gives 100.
        value_ = std::clamp((msg.x - sw / 2) * 100 / span, 0, 100);
    }
    return PushButton::OnPenUp(msg);
}

// ---- Mp3ImageCtrl ------------------------------------------------------------------

Mp3ImageCtrl::Mp3ImageCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                           bool enabled)
    : Widget(parent, x, y, w, h, enabled), imageSet(set) {
    AddMessageHook(kMp3AnimationMessage, this, &Mp3ImageCtrl::OnTick, 0);
}

Mp3ImageCtrl::~Mp3ImageCtrl() {
    // The hook holds a pointer to this object, so the timer must not outlive it.
    if (timerSlot_ >= 0) KillTimer(timerSlot_);
}

// The caller's array must hold count entries. Null or a count of 0 or less empties the list, and
// OnPaint then fills the area with white. The index goes back to 0 so that it cannot point past a
// shorter list.
void Mp3ImageCtrl::SetFrames(int32_t count, const int32_t* frames) {
    frames_.clear();
    if (frames != nullptr && count > 0) frames_.assign(frames, frames + count);
    index_ = 0;
    Invalidate();
}

void Mp3ImageCtrl::StartAnimation(int32_t intervalMs) {
    // A running animation keeps its timer and its interval; a new interval needs StopAnimation
    // first.
    if (timerSlot_ < 0) timerSlot_ = SetTimer(kMp3AnimationMessage, intervalMs);
}

void Mp3ImageCtrl::StopAnimation() {
    if (timerSlot_ >= 0) {
        KillTimer(timerSlot_);
        timerSlot_ = -1;
    }
    // The last entry is the still picture, so stopping always shows that one if there are frames.
    if (!frames_.empty()) index_ = frames_.size() - 1;
    Invalidate();
}

int32_t Mp3ImageCtrl::CurrentFrame() const { return frames_.empty() ? -1 : frames_[index_]; }

int32_t Mp3ImageCtrl::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    if (frames_.empty()) {
        SetColour(kWhite565);
        FillRect(r.x, r.y, r.width, r.height);
        return 0;
    }
    DrawImage(r.x, r.y, imageSet, frames_[index_]);
    return 0;
}

int32_t Mp3ImageCtrl::OnTick(void* self, const WndMsg&, intptr_t) {
    static_cast<Mp3ImageCtrl*>(self)->Tick();
    return 0;
}

void Mp3ImageCtrl::Tick() {
    if (frames_.empty()) return;
    // Every entry but the last takes its turn; the last is the still
    // picture. A single entry is that picture alone.
    if (frames_.size() > 1) index_ = (index_ + 1) % (frames_.size() - 1);
    Invalidate();
}

// ---- Mp3ScrollLabel ----------------------------------------------------------------

Mp3ScrollLabel::Mp3ScrollLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                               int32_t background)
    : Label(parent, x, y, w, h, " "), imageSet(set), backgroundFrame(background) {
    AddMessageHook(kMp3AnimationMessage, this, &Mp3ScrollLabel::OnTick, 0);
}

Mp3ScrollLabel::~Mp3ScrollLabel() {
    if (timerSlot_ >= 0) KillTimer(timerSlot_);
}

void Mp3ScrollLabel::SetText(const char* text) {
    const std::u16string t = Utf8ToControlText(text);
    SetTextW(t.data(), static_cast<int32_t>(t.size()));
}

void Mp3ScrollLabel::SetTextW(const char16_t* text, int32_t length) {
    // Scrolling stops first, so the new text starts at offset 0; the caller has to start it again.
    // Measure comes last because it reads the text just stored.
    StopScrolling();
    Label::SetTextW(text, length, nullptr);
    Measure();
}

void Mp3ScrollLabel::Measure() {
    // The font is chosen as in DrawContent, so the width matches what is drawn. A change of font
    // needs another call.
    const int32_t font = ownFont != -1 ? ownFont : font_;
    int32_t th = 0;
    textWidth = 0;
    MeasureTextW(text_.data(), length(), font, &textWidth, &th);
}

void Mp3ScrollLabel::StartScrolling() {
    // Text that fits, even exactly, does not scroll, and a second call does not set a second
    // timer.
    if (timerSlot_ >= 0 || textWidth <= width()) return;
    timerSlot_ = SetTimer(kMp3AnimationMessage, tickMs);
}

void Mp3ScrollLabel::StopScrolling() {
    if (timerSlot_ >= 0) {
        KillTimer(timerSlot_);
        timerSlot_ = -1;
    }
    offset = 0;
    movingRight = true;
}

void Mp3ScrollLabel::DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (backgroundFrame < 0) {
        SetColour(kBlack565);
        FillRect(x, y, width, height);
    } else {
        DrawImage(x, y, imageSet, backgroundFrame);
    }
    const int32_t font = ownFont != -1 ? ownFont : font_;
    SetColour(textColour);
    // Only the text is shifted by offset; the background stays where it is.
    DrawTextW(x + offset, y, text_.data(), length(), font);
}

int32_t Mp3ScrollLabel::OnTick(void* self, const WndMsg&, intptr_t) {
    static_cast<Mp3ScrollLabel*>(self)->Tick();
    return 0;
}

// The text holds still until countdownMs is used up, then moves by step at each tick. With a width
// of 100, a text width of 150 and a step of 2, it goes right from 0 to 22, turns, goes left to -70
// and turns again. At -70 the text ends at 80, which leaves a gap of 20 on the right.
void Mp3ScrollLabel::Tick() {
    countdownMs -= tickMs;
    if (timerSlot_ < 0 || countdownMs > 0) return;
    const int32_t w = width();
    if (movingRight) {
        if (offset + textWidth <= w || offset <= 20) {
            offset += step;
        } else {
            movingRight = false;
            offset -= step;
        }
    } else if (offset <= 0 && offset + textWidth + 20 <= w) {
        movingRight = true;
        offset += step;
    } else {
        offset -= step;
    }
    Invalidate();
}

}  // namespace nav
