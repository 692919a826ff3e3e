/*
 * Ties a widget to a window and turns the messages sent to that window into handler calls. Create
 * makes the window through the flat window API and enters the widget in the global registry. From
 * then on the registry passes messages to Dispatch, which runs the widget's own handler through
 * CallSlot and then its message hooks. Timers post messages to the same window, while named events
 * take a separate path through FireEvent. A widget's life ends in Dispatch, which deletes it after
 * the destroy message.
 */
#include "nav/ui/widget.h"

#include <algorithm>
#include <atomic>

#include "nav/ui/widget_registry.h"
#include "widget_timer.h"

namespace nav {

Widget::Widget() = default;

Widget::Widget(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               bool enabled) {
    Create(parent, x, y, width, height, enabled);
}

Widget::~Widget() {
    // Each timer's destructor stops its thread and waits for it, so no
    // tick is posted after the widget is gone.
    timers_.reset();
}

void Widget::Create(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                    bool enabled) {
    // The parent's window id is read here, once, so a parent has to be created before its
    // children. Without a parent the window hangs under the root.
    const uint16_t parentWindow = parent != nullptr ? parent->windowId_ : kRootWindowId;
    windowId_ = WmCreateWindow(parentWindow, x, y, width, height, enabled);
    parent_ = parent;
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    inDispatch_ = 0;
    focused_ = false;
    enabled_ = enabled;
    // Registered even when the window could not be made: the registry is
    // what deletes the widget at shut-down.
    if (pgWidgetRegistry != nullptr) pgWidgetRegistry->Add(this);
}

// Ends only the window. The widget itself lives on until MSG_DESTROY reaches Dispatch, so the
// pointer stays usable right after this call.
void Widget::Destroy() { WmDestroyWindow(windowId_); }

void Widget::Show() { WmShowWindow(windowId_); }
void Widget::Hide() { WmHideWindow(windowId_); }
int Widget::IsShown() const { return WmIsWindowShown(windowId_); }
void Widget::GetRect(WndRect* out) const { WmGetWindowRect(windowId_, out); }

// Returns 1 when focus was asked for, not when it has arrived: focused_ changes only in OnSetFocus
// and OnKillFocus.
int Widget::SetFocus() {
    if (!enabled_) return 0;
    WmSetFocus(windowId_);
    return 1;
}

void Widget::Invalidate() {
    if (IsShown()) WmInvalidateWindow(windowId_);
}

void Widget::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate();
}

namespace {
std::atomic<void (*)()> gClickSoundHook{nullptr};
}  // namespace

void SetClickSoundHook(void (*hook)()) { gClickSoundHook.store(hook); }

void Widget::PlayClickSound() {
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the hook in between.
    if (auto hook = gClickSoundHook.load()) hook();
}

void Widget::InputFeedback(const WndMsg&) {
    if (feedback_) Feedback();
}

int32_t Widget::OnCreate(const WndMsg&) { return 0; }
int32_t Widget::OnDestroy(const WndMsg&) { return 0; }
int32_t Widget::OnShow(const WndMsg&) { return 0; }
int32_t Widget::OnHide(const WndMsg&) { return 0; }
int32_t Widget::OnPaint(const WndMsg&) { return 0; }
int32_t Widget::OnSetFocus(const WndMsg&) {
    focused_ = true;
    return 0;
}
int32_t Widget::OnKillFocus(const WndMsg&) {
    focused_ = false;
    return 0;
}
int32_t Widget::OnKeyDown(const WndMsg& msg) {
    InputFeedback(msg);
    return 0;
}
int32_t Widget::OnKeyUp(const WndMsg&) { return 0; }
int32_t Widget::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    return 0;
}
int32_t Widget::OnPenUp(const WndMsg&) { return 0; }
int32_t Widget::OnPenMove(const WndMsg&) { return 0; }
int32_t Widget::OnPenLeave(const WndMsg&) { return 0; }
int32_t Widget::OnPenEnter(const WndMsg&) { return 0; }
int32_t Widget::Feedback() { return 0; }

// Duplicates are kept, and each copy runs. Removing such a hook takes one call per copy.
int Widget::AddMessageHook(uint32_t type, void* user, MessageHookFn callback, intptr_t extra) {
    hooks_.push_back({type, user, callback, extra, false});
    return 1;
}

int Widget::RemoveMessageHook(uint32_t type, void* user, MessageHookFn callback,
                              intptr_t extra) {
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const MessageHook& h) {
        // Entries already marked are passed over, so a second removal in the same pass finds the
        // next duplicate, or returns 0.
        return !h.removalPending && h.type == type && h.user == user &&
               h.callback == callback && h.extra == extra;
    });
    if (it == hooks_.end()) return 0;
    // Erasing now would shift the later hooks down under the index loop in Dispatch: with hook 0
    // erased while i is 0, the old hook 1 would be skipped.
    if (inDispatch_ > 0) {
        it->removalPending = true;  // freed when the pass ends
    } else {
        hooks_.erase(it);
    }
    return 1;
}

int Widget::AddEventHandler(const char* name, void* user, EventHandlerFn callback,
                            intptr_t extra) {
    handlers_.push_back({name != nullptr ? name : "", user, callback, extra});
    return 1;
}

void Widget::FireEvent(const char* name, void* payload) {
    if (name == nullptr) return;
    // By index and by copy: a handler may add handlers while we run.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        // The size is read again on each round, so a handler added under this name during the run
        // is also called in it.
        if (handlers_[i].name != name) continue;
        const EventHandlerFn callback = handlers_[i].callback;
        void* const user = handlers_[i].user;
        const intptr_t extra = handlers_[i].extra;
        if (callback != nullptr) callback(user, name, payload, extra);
    }
}

// Returns the lowest free slot, which is the handle KillTimer takes, or -1 when the table is full
// or the timer can't start. The table is allocated on first use.
int Widget::SetTimer(uint32_t type, int32_t intervalMs) {
    if (!timers_) timers_ = std::make_unique<std::array<std::unique_ptr<WidgetTimer>, kMaxTimers>>();
    auto& table = *timers_;
    for (int slot = 0; slot < kMaxTimers; ++slot) {
        if (table[slot]) continue;
        auto timer = std::make_unique<WidgetTimer>(type, windowId_, intervalMs);
        // A timer that fails to start is destroyed on return and leaves its slot free.
        if (!timer->Start()) return -1;
        table[slot] = std::move(timer);
        return slot;
    }
    return -1;
}

// Frees the slot for reuse. A tick that was already posted is not taken back.
void Widget::KillTimer(int slot) {
    if (!timers_ || slot < 0 || slot >= kMaxTimers) return;
    (*timers_)[slot].reset();
}

int32_t Widget::CallSlot(const WndMsg& msg) {
    switch (msg.type) {
        case MSG_CREATE: return OnCreate(msg);
        case MSG_DESTROY: {
            const int32_t r = OnDestroy(msg);
            // Done before Dispatch runs the hooks, so a hook on MSG_DESTROY can no longer find
            // this widget by its window id.
            if (pgWidgetRegistry != nullptr) pgWidgetRegistry->Remove(this);
            return r;
        }
        case MSG_SHOW: return OnShow(msg);
        case MSG_HIDE: return OnHide(msg);
        case MSG_PAINT: return OnPaint(msg);
        case MSG_SETFOCUS: return OnSetFocus(msg);
        case MSG_KILLFOCUS: return OnKillFocus(msg);
        case MSG_KEYDOWN: return OnKeyDown(msg);
        case MSG_KEYUP: return OnKeyUp(msg);
        case MSG_PENDOWN: return OnPenDown(msg);
        case MSG_PENUP: return OnPenUp(msg);
        case MSG_PENMOVE: return OnPenMove(msg);
        case MSG_PENLEAVE: return OnPenLeave(msg);
        case MSG_PENENTER: return OnPenEnter(msg);
        // Other types, such as those chosen for timers, have no handler here and are seen by hooks
        // only.
        default: return 0;
    }
}

// The last matching hook with a callback decides the result: if the handler gives 0 and two hooks
// give 5 and 7, the caller gets 7.
int32_t Widget::Dispatch(const WndMsg& msg) {
    int32_t result = CallSlot(msg);

    ++inDispatch_;
    // By index and by copy: hooks added in the pass are appended and
    // reached in it; removed ones are only marked until the pass ends.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].type != msg.type || hooks_[i].removalPending) continue;
        const MessageHook hook = hooks_[i];
        if (hook.callback != nullptr) result = hook.callback(hook.user, msg, hook.extra);
    }
    // A handler or hook may dispatch again, so this is a depth. Only the outermost pass erases,
    // when no loop still holds an index.
    if (--inDispatch_ == 0) {
        std::erase_if(hooks_, [](const MessageHook& h) { return h.removalPending; });
    }

    // Has to come last, as no member may be touched afterwards; result is a local. It also means a
    // widget that receives MSG_DESTROY must have been made with new.
    if (msg.type == MSG_DESTROY) delete this;
    return result;
}

}  // namespace nav
