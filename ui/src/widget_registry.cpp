/*
 * Keeps the list of live widgets and delivers window messages to them. RunMessageLoop takes
 * messages from the window API and hands them to Dispatch, which runs the global hooks first and
 * then the widget that owns the window. DestroyAll clears up after the loop has ended.
 */
#include "nav/ui/widget_registry.h"

#include <algorithm>

#include "nav/ui/wnd_mgr.h"

namespace nav {

WidgetRegistry* pgWidgetRegistry = nullptr;

WidgetRegistry::WidgetRegistry() { pgWidgetRegistry = this; }

WidgetRegistry::~WidgetRegistry() {
    // A registry made later may have taken over the global pointer; that one must stay.
    if (pgWidgetRegistry == this) pgWidgetRegistry = nullptr;
}

// From a capacity of 0 the first widget raises it to 5, and the fifth, arriving at size 4, raises
// it to 10.
void WidgetRegistry::Add(Widget* widget) {
    // Grows in steps of five and always keeps a free slot.
    if (static_cast<int32_t>(widgets_.size()) + 1 >= capacity_) {
        capacity_ += 5;
        widgets_.reserve(static_cast<size_t>(capacity_));
    }
    widgets_.push_back(widget);
}

void WidgetRegistry::Remove(Widget* widget) {
    std::erase_if(widgets_, [widget](Widget* w) { return w->parent() == widget; });
    std::erase(widgets_, widget);
}

Widget* WidgetRegistry::FindByWindow(uint16_t windowId) const {
    for (Widget* w : widgets_) {
        if (w->windowId() == windowId) return w;
    }
    return nullptr;
}

int WidgetRegistry::AddMsgHook(uint32_t type, void* user, MessageHookFn callback,
                               intptr_t extra) {
    hooks_.push_back({type, user, callback, extra, false});
    return 1;
}

// Matches on type alone, so with several hooks of one type the earliest still active goes first.
int WidgetRegistry::RemoveMsgHook(uint32_t type) {
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [type](const GlobalHook& h) {
        return !h.removalPending && h.type == type;
    });
    if (it == hooks_.end()) return 0;
    if (inDispatch_ > 0) {
        it->removalPending = true;
    } else {
        hooks_.erase(it);
    }
    return 1;
}

void WidgetRegistry::Dispatch(const WndMsg& msg) {
    ++inDispatch_;
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].type != msg.type || hooks_[i].removalPending) continue;
        const GlobalHook hook = hooks_[i];
        if (hook.callback != nullptr) hook.callback(hook.user, msg, hook.extra);
    }
    if (--inDispatch_ == 0) {
        std::erase_if(hooks_, [](const GlobalHook& h) { return h.removalPending; });
    }

    // Looked up only after the hooks, so a widget that a hook removed is not reached.
    if (Widget* w = FindByWindow(msg.windowId)) w->Dispatch(msg);
}

void WidgetRegistry::DestroyAll() {
    // The destroy messages this posts are never taken: the loop has ended.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        WmDestroyWindow((*it)->windowId());
    }
    // Taken out first: a destructor may look the registry up.
    std::vector<Widget*> doomed;
    // The swap also keeps the loop below intact, since a Remove made by a destructor then works on
    // the emptied list.
    doomed.swap(widgets_);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
    capacity_ = 0;
    hooks_.clear();
    if (pgWidgetRegistry == this) pgWidgetRegistry = nullptr;
}

int RunMessageLoop(WidgetRegistry* registry) {
    WndMsg msg;
    for (;;) {
        const int r = WmGetMessage(&msg);
        if (r == static_cast<int>(MSG_QUIT)) return 0;
        // No message was delivered, so msg must not be dispatched.
        if (r == -1) continue;
        if (registry != nullptr) registry->Dispatch(msg);
    }
}

}  // namespace nav
