// The registry of live widgets by window, the global message hooks, and
// the user-interface loop.
//
// Everything here belongs to the user-interface thread and takes no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/ui/widget.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

class WidgetRegistry final {
public:
    // Stores the registry in pgWidgetRegistry.
    WidgetRegistry();
    // Frees what DestroyAll has not; clears pgWidgetRegistry if it is this.
    ~WidgetRegistry();
    WidgetRegistry(const WidgetRegistry&) = delete;
    WidgetRegistry& operator=(const WidgetRegistry&) = delete;

    void Add(Widget* widget);
    // Drops the widget's direct children (not deleted), then the widget.
    void Remove(Widget* widget);
    Widget* FindByWindow(uint16_t windowId) const;

    // callback(user data, message, extra) for every message of the type,
    // whatever its window. Returns 1.
    int AddMsgHook(uint32_t type, void* user, MessageHookFn callback, intptr_t extra);
    // The first hook of the type; 0 when there is none. From inside a
    // global hook the removal is deferred to the end of the pass, so the
    // pass in progress stays intact.
    int RemoveMsgHook(uint32_t type);

    // Global hooks of the type first (results ignored), then the owning
    // widget, if any.
    void Dispatch(const WndMsg& msg);

    // Shut-down, after the loop: destroys every registered widget's window,
    // then deletes the widgets, the last registered first each time.
    void DestroyAll();

    int32_t count() const { return static_cast<int32_t>(widgets_.size()); }
    int32_t capacity() const { return capacity_; }

private:
    struct GlobalHook {
        uint32_t type;
        void* user;
        MessageHookFn callback;
        intptr_t extra;
        bool removalPending;
    };

    std::vector<GlobalHook> hooks_;
    std::vector<Widget*> widgets_;
    int32_t capacity_ = 0;
    int32_t inDispatch_ = 0;
};

extern WidgetRegistry* pgWidgetRegistry;

// Whether the widget that had `windowId` still stands: a page that fires an
// event can be destroyed by the receiver (a chain popped back to its
// mark), and must then neither destroy nor touch itself again.
inline bool WidgetStillOpen(const Widget* widget, uint16_t windowId) {
    return pgWidgetRegistry == nullptr || pgWidgetRegistry->FindByWindow(windowId) == widget;
}

// The user-interface loop: takes messages until MSG_QUIT, skipping those
// the manager marks as stale, and dispatches the rest. Returns 0.
int RunMessageLoop(WidgetRegistry* registry);

}  // namespace nav
