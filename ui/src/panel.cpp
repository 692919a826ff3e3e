/*
 * Holds child widgets and moves the keyboard focus among them. A child has to pass through
 * AddChild before FocusChild accepts it. Show takes the focus for the panel, and OnSetFocus hands
 * it on to the remembered child or, failing that, to the first enabled one. The key handler then
 * steps from that child.
 */
#include "nav/ui/panel.h"

#include <algorithm>

#include "nav/ui/toolkit.h"

namespace nav {

int32_t gScreenWidth = 800;
int32_t gScreenHeight = 480;
int32_t gMenuImageSet = -1;
int32_t gCommonImageSet = -1;

Panel::Panel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled)
    : Widget(parent, x, y, width, height, enabled) {
    children_.reserve(10);
}

void Panel::AddChild(Widget* child) { children_.push_back(child); }

// Returns 1 once the focus has moved, or 0 with focusedChild_ unchanged when the child is null,
// disabled or not in the list.
int Panel::FocusChild(Widget* child) {
    if (children_.empty() || child == nullptr) return 0;
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) return 0;
    if (!child->enabled()) return 0;
    child->SetFocus();
    focusedChild_ = child;
    return 1;
}

void Panel::Show() {
    Widget::Show();
    Widget::SetFocus();
}

int32_t Panel::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    SetColour(kWhite565);
    FillRect(r.x, r.y, r.width, r.height);
    return 0;
}

int32_t Panel::OnSetFocus(const WndMsg&) {
    focused_ = true;
    if (focusedChild_ == nullptr) {
        for (Widget* c : children_) {
            if (c->enabled()) {
                FocusChild(c);
                break;
            }
        }
    }
    if (focusedChild_ != nullptr) focusedChild_->SetFocus();
    return 0;
}

int32_t Panel::OnKeyDown(const WndMsg& msg) {
    InputFeedback(msg);
    int step = 0;
    switch (msg.param2) {
        case kKeyBack:
            if (escapeCloses_) Destroy();
            return 0;
        case kKeyPrev:
        case kKeyUp: step = -1; break;
        case kKeyNext:
        case kKeyDown: step = 1; break;
        default: return 0;
    }
    auto it = std::find(children_.begin(), children_.end(), focusedChild_);
    if (focusedChild_ == nullptr || it == children_.end()) return 0;
    const int32_t count = childCount();
    // With three children, up from index 0 gives -1 and wraps to 2, and down from 2 gives 3 and
    // wraps to 0.
    int32_t next = static_cast<int32_t>(it - children_.begin()) + step;
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
    // A disabled child in the way stops the move: no skipping ahead.
    FocusChild(children_[next]);
    return 0;
}

int32_t Panel::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    return 0;
}

}  // namespace nav
