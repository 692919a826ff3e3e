// The buttons and small controls the map screens draw over the map:
// window-less items of their owner widget, drawn by its paint and fed
// with pen positions by its pen handlers. The owner decides what a press
// does; the items draw, track the pressed button and, for the volume bar,
// change the volume.
#pragma once

#include <array>
#include <cstdint>

#include "nav/ui/panel.h"

namespace nav {

struct ItemRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// Half-open: the right and bottom edges are outside.
bool PointInRect(const ItemRect& r, int32_t px, int32_t py);

// One image, centred (mode 0, the second frame when pressed) or raised
// over a shadow (mode 1, the second frame is the shadow, frame + 1 when
// pressed).
class IconItem : public ScreenItem {
public:
    IconItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height)
        : ScreenItem(owner, x, y, width, height) {}
    void Show() override;
    void Draw() override;
    // Pen down: answers whether it hit; pen up: sets clicked, answers 0.
    int TrackPress(bool down, int32_t x, int32_t y);

    void SetImage(int32_t set, int32_t frame, int32_t second, int32_t mode) {
        set_ = set;
        frame_ = frame;
        second_ = second;
        mode_ = mode;
    }
    bool pressed() const { return pressed_; }
    bool clicked() const { return clicked_; }

private:
    bool pressed_ = false;
    bool clicked_ = false;
    int32_t mode_ = 0;
    int32_t set_ = -1;
    int32_t frame_ = -1;
    int32_t second_ = -1;
};

// One image with its pressed frame (frame + 1), centred.
class LabelItem : public ScreenItem {
public:
    LabelItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height)
        : ScreenItem(owner, x, y, width, height) {}
    void Show() override;
    void Draw() override;
    int TrackPress(bool down, int32_t x, int32_t y);
    void SetImage(int32_t set, int32_t frame) {
        set_ = set;
        frame_ = frame;
    }
    bool pressed() const { return pressed_; }
    bool clicked() const { return clicked_; }

private:
    bool pressed_ = false;
    bool clicked_ = false;
    int32_t set_ = -1;
    int32_t frame_ = -1;
};

// Mute, minus, plus and the level bar (0..10).
class VolumeBarItem : public ScreenItem {
public:
    // Button rectangles by the screen's width.
    VolumeBarItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t screenWidth, int32_t commonSet, int32_t decoSet);
    void Show() override;
    void Draw() override;
    // Answers pressed on pen down, 0 on pen up (when the buttons act).
    int HandlePen(bool down, int32_t x, int32_t y);

    // Length in pixels of the lit bar at a level on a track of that length.
    static int32_t BarLength(int32_t level, int32_t track);
    int32_t TrackLength() const { return wide_ ? 166 : 100; }

    void SetLevel(int32_t level) { level_ = level < 0 ? 0 : level > 10 ? 10 : level; }
    void SetMuted(bool muted) { muted_ = muted; }
    int32_t level() const { return level_; }
    bool muted() const { return muted_; }
    bool pressed() const { return pressed_; }
    int32_t pressedButton() const { return button_; }
    const ItemRect& button(int i) const { return buttons_[static_cast<size_t>(i)]; }

private:
    bool wide_;
    int32_t common_;
    int32_t deco_;
    bool pressed_ = false;
    int32_t button_ = -1;
    bool muted_ = false;
    int32_t level_ = 0;
    std::array<ItemRect, 3> buttons_{};
};

// Five buttons: sound, map browsing, 2D/3D/north, day/night, warnings.
class ButtonBarItem : public ScreenItem {
public:
    ButtonBarItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t screenWidth, int32_t commonSet);
    ~ButtonBarItem() override;
    void Show() override;
    void Draw() override;
    int HandlePen(bool down, int32_t x, int32_t y);
    // 0 sound state, 2 view mode, 3 day state, 4 warnings state.
    void SetState(int which, int32_t value);

    bool pressed() const { return pressed_; }
    int32_t pressedButton() const { return button_; }
    const ItemRect& button(int i) const { return buttons_[static_cast<size_t>(i)]; }
    int32_t viewMode() const { return viewMode_; }

private:
    bool wide_;
    int32_t common_;
    int32_t font_ = -1;
    bool pressed_ = false;
    int32_t button_ = -1;
    int32_t viewMode_ = 0;
    bool state0_ = false, state4_ = false, state3_ = false;
    std::array<ItemRect, 5> buttons_{};
};

// The countdown clock, with three buttons when expanded.
class ClockItem : public ScreenItem {
public:
    ClockItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
              int32_t screenWidth, int32_t timerSet);
    ~ClockItem() override;
    void Show() override;
    void Draw() override;
    int HandlePen(bool down, int32_t x, int32_t y);
    void SetMinutes(uint16_t minutes) { minutes_ = minutes; }
    void ToggleExpanded() { expanded_ = !expanded_; }
    void GetSize(int32_t* w, int32_t* h) const {
        *w = width();
        *h = height();
    }
    bool paused() const { return paused_; }
    bool expanded() const { return expanded_; }
    int32_t pressedButton() const { return button_; }
    const ItemRect& area(int i) const { return areas_[static_cast<size_t>(i)]; }

private:
    int32_t set_;
    int32_t font_ = -1;
    bool pressed_ = false;
    int32_t button_ = -1;
    std::array<ItemRect, 4> areas_{};
    bool expanded_ = false;
    bool paused_ = false;
    uint16_t minutes_ = 0;
};

}  // namespace nav
