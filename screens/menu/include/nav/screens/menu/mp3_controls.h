// The small controls of the music player's page, each drawn from frames of
// one image set (the page's "MP3" set): image buttons with a background and
// an icon, the play-list row, the seek bar, the ten-step volume bar, the
// animation cell and the text label of the title and the times.
//
// Positions inside a control are relative to its own rectangle; "centred"
// means offset by half the difference when the picture is smaller than the
// rectangle, else at the rectangle's edge.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/ui/progress_bar.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"

namespace nav {

// The tick of the animation cell and of the scrolling labels (an
// application message hooked by each control on itself).
inline constexpr uint32_t kMp3AnimationMessage = 310;

// A push button painted as a background frame with an image frame over
// it; -1 frames are not drawn.
class Mp3StateButton : public PushButton {
public:
    Mp3StateButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet, bool enabled);
    ~Mp3StateButton() override;

    // Stores the four image frames and repaints.
    void SetImages(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled);

    int32_t imageSet;
    int32_t backgroundNormal = -1;
    int32_t backgroundPressed = -1;
    int32_t images[4] = {-1, -1, -1, -1};  // normal, pressed, focused, disabled

protected:
    int32_t OnPaint(const WndMsg& msg) override;
};

// One row of the track list: a dotted separator, an optional grey
// highlight, an optional icon and a one- or multi-line text.
class Mp3PlaylistRow : public PushButton {
public:
    Mp3PlaylistRow(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet, bool enabled);
    ~Mp3PlaylistRow() override;

    void SetIcon(int32_t column, bool shown);
    void SetTextW(bool shown, const char16_t* text, int32_t length);
    void SetText(bool shown, const char* text);
    void SetHighlight(bool on);
    // The row's own font (released with the row).
    void SetFont(const char* name, int32_t cellWidth, int32_t cellHeight);

    bool highlighted() const { return highlighted_; }
    bool textShown() const { return textShown_; }

    int32_t imageSet;
    int32_t iconFrame = -1;
    bool iconShown = false;
    int32_t iconColumn = 0;
    int32_t ownFont = -1;
    // Text colours: normal, pressed, focused, disabled, highlighted.
    uint16_t textColours[5] = {0, 0, 0, 0, 0};
    int32_t backgroundColour = -1;  // RGB565, -1 none
    int32_t highlightFrame = -1;
    int32_t highlightX = -1;
    int32_t highlightY = -1;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    bool textShown_ = false;
    bool highlighted_ = false;
};

// The seek bar: a track of three frames with a fill of position percent
// of its width; a pen release fires "clicked" with clickedPercent set.
// The shown position changes only through SetPos.
class Mp3Slider : public ProgressBar {
public:
    Mp3Slider(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet, int32_t fillFrame,
              bool enabled);
    ~Mp3Slider() override;

    int32_t imageSet;
    int32_t fillFrame;        // frames fillFrame (first column) and fillFrame + 1
    int32_t trackFrame = -1;  // frames trackFrame .. trackFrame + 2
    bool pressed = false;
    int32_t clickedPercent = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;
    int32_t OnPenEnter(const WndMsg& msg) override;
};

// Ten segments, value / 10 of them full; a pen release sets the value
// from the pen's place and fires "clicked".
class Mp3VolumeBar : public PushButton {
public:
    Mp3VolumeBar(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet, int32_t segmentFrame,
                 bool enabled);
    ~Mp3VolumeBar() override;

    // Clamped to 0..100; the owner repaints.
    void SetValue(int32_t v);
    int32_t value() const { return value_; }

    int32_t imageSet;
    int32_t segmentFrame;  // empty; segmentFrame + 1 full

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;

private:
    int32_t SegmentWidth();
    int32_t value_ = 0;
};

// A picture that steps through a frame list on its tick; the last entry
// is the still picture shown once the animation stops.
class Mp3ImageCtrl : public Widget {
public:
    Mp3ImageCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet, bool enabled);
    ~Mp3ImageCtrl() override;

    // Copies the list and shows its first entry.
    void SetFrames(int32_t count, const int32_t* frames);
    // Ticks every intervalMs (a running animation is left as it is).
    void StartAnimation(int32_t intervalMs);
    // Stops the tick and shows the last entry.
    void StopAnimation();

    bool animating() const { return timerSlot_ >= 0; }
    // The frame shown now; -1 without a list.
    int32_t CurrentFrame() const;

    int32_t imageSet;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static int32_t OnTick(void* self, const WndMsg& msg, intptr_t extra);
    void Tick();

    int32_t timerSlot_ = -1;
    size_t index_ = 0;
    std::vector<int32_t> frames_;
};

// A one-line text on black (or on a background frame) that may scroll to
// and fro on its tick when it is wider than the label.
class Mp3ScrollLabel : public Label {
public:
    Mp3ScrollLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet,
                   int32_t backgroundFrame);
    ~Mp3ScrollLabel() override;

    // Set the text, stop the scrolling and measure the text.
    void SetText(const char* text);
    void SetTextW(const char16_t* text, int32_t length);
    // Scrolling ticks every tickMs while the text is wider than the label.
    void StartScrolling();
    void StopScrolling();

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    int32_t tickMs = 1000;
    int32_t countdownMs = 4000;
    int32_t step = 1;
    int32_t offset = 0;
    int32_t textWidth = 0;
    bool movingRight = true;
    int32_t imageSet;
    int32_t backgroundFrame;

private:
    static int32_t OnTick(void* self, const WndMsg& msg, intptr_t extra);
    void Tick();
    void Measure();

    int32_t timerSlot_ = -1;
};

}  // namespace nav
