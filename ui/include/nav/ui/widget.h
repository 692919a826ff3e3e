// The base of every control and screen.
//
// A widget owns one window of the window manager and receives that
// window's messages: Dispatch turns a message into one of the virtual
// operations, then runs the message hooks other objects attached. Named
// events ("clicked", "item_selected" ...) and periodic timers are the other
// ways objects learn what happens to a widget.
//
// A widget with a window is never deleted directly: Destroy destroys the
// window, and the user-interface loop deletes the object when it dispatches
// the window's destroy message, after OnDestroy and the destroy hooks.
//
// Everything here runs on the user-interface thread; timer threads only
// wait and post messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

class WidgetTimer;

// callback(user data, message, extra); the result of the last hook called
// is the result of the dispatch.
using MessageHookFn = int32_t (*)(void* user, const WndMsg& msg, intptr_t extra);
// callback(user data, event name, payload, extra); results are ignored.
using EventHandlerFn = void (*)(void* user, const char* name, void* payload, intptr_t extra);

class Widget {
public:
    static constexpr int kMaxTimers = 15;

    // A widget without a window (objects that only borrow the drawing layer).
    Widget();
    // Creates the window under the parent's (the root when null) and
    // registers the widget.
    Widget(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled);
    // Stops and deletes every timer, frees hooks and handlers. It neither
    // unregisters the widget nor destroys its window.
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    void Create(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                bool enabled);
    void Destroy();

    // Window.
    virtual void Show();
    void Hide();
    int IsShown() const;
    void GetRect(WndRect* out) const;
    int SetFocus();
    void Invalidate();
    void SetEnabled(bool enabled);
    void InputFeedback(const WndMsg& msg);
    // The touch beep, the feedback of most controls: through the hook the
    // application installs (SetClickSoundHook); nothing without one.
    void PlayClickSound();

    // Hooks and events.
    int AddMessageHook(uint32_t type, void* user, MessageHookFn callback, intptr_t extra);
    int RemoveMessageHook(uint32_t type, void* user, MessageHookFn callback, intptr_t extra);
    int AddEventHandler(const char* name, void* user, EventHandlerFn callback, intptr_t extra);
    void FireEvent(const char* name, void* payload);

    // Timers: the slot 0..14, or -1 when all are in use (or the thread
    // could not be started). A negative interval never fires.
    int SetTimer(uint32_t type, int32_t intervalMs);
    void KillTimer(int slot);

    // Called by the widget registry. For MSG_DESTROY the widget is deleted
    // before this returns.
    int32_t Dispatch(const WndMsg& msg);

    uint16_t windowId() const { return windowId_; }
    Widget* parent() const { return parent_; }
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool focused() const { return focused_; }
    bool enabled() const { return enabled_; }
    bool feedback() const { return feedback_; }
    void set_feedback(bool on) { feedback_ = on; }

protected:
    virtual int32_t OnCreate(const WndMsg& msg);
    virtual int32_t OnDestroy(const WndMsg& msg);
    virtual int32_t OnShow(const WndMsg& msg);
    virtual int32_t OnHide(const WndMsg& msg);
    virtual int32_t OnPaint(const WndMsg& msg);
    virtual int32_t OnSetFocus(const WndMsg& msg);
    virtual int32_t OnKillFocus(const WndMsg& msg);
    virtual int32_t OnKeyDown(const WndMsg& msg);
    virtual int32_t OnKeyUp(const WndMsg& msg);
    virtual int32_t OnPenDown(const WndMsg& msg);
    virtual int32_t OnPenUp(const WndMsg& msg);
    virtual int32_t OnPenMove(const WndMsg& msg);
    virtual int32_t OnPenLeave(const WndMsg& msg);
    virtual int32_t OnPenEnter(const WndMsg& msg);
    virtual int32_t Feedback();

    bool focused_ = false;
    bool enabled_ = false;

private:
    struct MessageHook {
        uint32_t type;
        void* user;
        MessageHookFn callback;
        intptr_t extra;
        bool removalPending;
    };
    struct EventHandler {
        std::string name;
        void* user;
        EventHandlerFn callback;
        intptr_t extra;
    };

    int32_t CallSlot(const WndMsg& msg);

    std::vector<MessageHook> hooks_;
    std::vector<EventHandler> handlers_;
    std::unique_ptr<std::array<std::unique_ptr<WidgetTimer>, kMaxTimers>> timers_;
    // Depth of hook passes running on this widget; removals are deferred
    // until the outermost pass ends.
    int32_t inDispatch_ = 0;
    bool feedback_ = false;
    uint16_t windowId_ = 0;
    Widget* parent_ = nullptr;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// The application's touch beep for Widget::PlayClickSound (null: none).
// Set before the user-interface loop runs and cleared after it.
void SetClickSoundHook(void (*hook)());

}  // namespace nav
