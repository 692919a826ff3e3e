// The container widget every screen derives from, and the window-less
// screen item.
//
// A panel keeps a focus list of child widgets (not owned: each child is
// deleted through its own window), passes the focus on to the remembered
// or first enabled child, moves it with the arrow keys and closes itself on
// the back key.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/ui/widget.h"

namespace nav {

class Panel : public Widget {
public:
    Panel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled);

    void AddChild(Widget* child);
    // Gives the child the focus and remembers it: 1, or 0 when the child is
    // not in the list or is disabled.
    int FocusChild(Widget* child);

    void Show() override;

    Widget* focusedChild() const { return focusedChild_; }
    int32_t childCount() const { return static_cast<int32_t>(children_.size()); }
    Widget* child(int32_t i) const {
        return i >= 0 && i < childCount() ? children_[static_cast<size_t>(i)] : nullptr;
    }
    bool escapeCloses() const { return escapeCloses_; }
    void set_escape_closes(bool on) { escapeCloses_ = on; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnSetFocus(const WndMsg& msg) override;
    int32_t OnKeyDown(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;

private:
    bool escapeCloses_ = true;
    std::vector<Widget*> children_;
    Widget* focusedChild_ = nullptr;
};

// A part of a screen drawn by its owner in the owner's window: no window,
// no messages; the owner draws it and routes pen input to it.
class ScreenItem {
public:
    ScreenItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height)
        : owner_(owner), x_(x), y_(y), width_(width), height_(height) {}
    virtual ~ScreenItem() = default;

    virtual void Show() { visible_ = true; }
    virtual void Hide() { visible_ = false; }
    virtual void Draw() {}
    virtual void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
        x_ = x;
        y_ = y;
        width_ = width;
        height_ = height;
    }

    Widget* owner() const { return owner_; }
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool visible() const { return visible_; }

private:
    Widget* owner_;
    int32_t x_, y_, width_, height_;
    bool visible_ = false;
};

}  // namespace nav
