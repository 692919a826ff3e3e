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

    // Drawing in the window's own coordinates: the flat API function of
    // the same name with this widget's window (wnd_mgr.h).
    uint16_t SetColour(uint16_t colour) { return WmSetColour(windowId_, colour); }
    int32_t SetPixel(int32_t x, int32_t y) { return WmSetPixel(windowId_, x, y); }
    int32_t DrawHLine(int32_t x1, int32_t x2, int32_t y) { return WmDrawHLine(windowId_, x1, x2, y); }
    int32_t DrawVLine(int32_t x, int32_t y1, int32_t y2) { return WmDrawVLine(windowId_, x, y1, y2); }
    int32_t FillCircle(int32_t cx, int32_t cy, int32_t r) { return WmFillCircle(windowId_, cx, cy, r); }
    int32_t DrawRect(int32_t x, int32_t y, int32_t w, int32_t h) { return WmDrawRect(windowId_, x, y, w, h); }
    int32_t DrawRoundRect(int32_t x, int32_t y, int32_t w, int32_t h) {
        return WmDrawRoundRect(windowId_, x, y, w, h);
    }
    int32_t FillRect(int32_t x, int32_t y, int32_t w, int32_t h) { return WmFillRect(windowId_, x, y, w, h); }
    int32_t DrawPolyline(int32_t count, const PixelPoint* points, uint16_t colour, int32_t lineWidth,
                         int32_t style) {
        return WmDrawPolyline(windowId_, count, points, colour, lineWidth, style);
    }
    int32_t GetFont(const char* key) { return WmGetFont(windowId_, key); }
    int32_t ReleaseFont(int32_t font) { return WmReleaseFont(windowId_, font); }
    int32_t MeasureTextW(const char16_t* text, int32_t length, int32_t font, int32_t* w, int32_t* h) {
        return WmMeasureTextW(windowId_, text, length, font, w, h);
    }
    int32_t MeasureText(const char* text, int32_t length, int32_t font, int32_t* w, int32_t* h) {
        return WmMeasureText(windowId_, text, length, font, w, h);
    }
    int32_t DrawTextW(int32_t x, int32_t y, const char16_t* text, int32_t length, int32_t font) {
        return WmDrawTextW(windowId_, x, y, text, length, font);
    }
    int32_t DrawText(int32_t x, int32_t y, const char* text, int32_t length, int32_t font) {
        return WmDrawText(windowId_, x, y, text, length, font);
    }
    int32_t DrawTextInRectW(int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* text,
                            int32_t length, int32_t font) {
        return WmDrawTextInRectW(windowId_, x, y, w, h, text, length, font);
    }
    int32_t DrawTextInRect(int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                           int32_t length, int32_t font) {
        return WmDrawTextInRect(windowId_, x, y, w, h, text, length, font);
    }
    int32_t DrawHaloText(int32_t x, int32_t y, const char* text, int32_t length, int32_t font,
                         uint16_t haloColour) {
        return WmDrawHaloText(windowId_, x, y, text, length, font, haloColour);
    }
    int32_t SetFontSize(int32_t font, int32_t w, int32_t h) { return WmSetFontSize(windowId_, font, w, h); }
    int32_t GetFontSize(int32_t font, int32_t* w, int32_t* h) { return WmGetFontSize(windowId_, font, w, h); }
    int32_t OpenImageSet(const char* name) { return WmOpenImageSet(windowId_, name); }
    int32_t CloseImageSet(int32_t set) { return WmCloseImageSet(windowId_, set); }
    int32_t GetImageSize(int32_t set, int32_t frame, int32_t* w, int32_t* h) {
        return WmGetImageSize(windowId_, set, frame, w, h);
    }
    int32_t DrawImage(int32_t x, int32_t y, int32_t set, int32_t frame) {
        return WmDrawImage(windowId_, x, y, set, frame);
    }
    int32_t DrawImageInRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t set, int32_t frame) {
        return WmDrawImageInRect(windowId_, x, y, w, h, set, frame);
    }
    int32_t CopyPixels(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                       const uint16_t* pixels, int32_t pitchBytes) {
        return WmCopyPixels(windowId_, x, y, srcX, srcY, w, h, pixels, pitchBytes);
    }
    int32_t StretchPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                          int32_t srcW, int32_t srcH, const uint16_t* pixels, int32_t pitchBytes) {
        return WmStretchPixels(windowId_, x, y, w, h, srcX, srcY, srcW, srcH, pixels, pitchBytes);
    }
    int32_t DrawImageGray(int32_t x, int32_t y, int32_t set, int32_t frame) {
        return WmDrawImageGray(windowId_, x, y, set, frame);
    }
    int32_t DrawImageAlpha(int32_t x, int32_t y, int32_t set, int32_t frame, int32_t num, int32_t den) {
        return WmDrawImageAlpha(windowId_, x, y, set, frame, num, den);
    }
    int32_t DrawImageTinted(int32_t x, int32_t y, int32_t set, int32_t frame, uint16_t colour,
                            int32_t num, int32_t den) {
        return WmDrawImageTinted(windowId_, x, y, set, frame, colour, num, den);
    }
    int32_t FillRectAlpha(int32_t x, int32_t y, int32_t w, int32_t h, int32_t num, int32_t den) {
        return WmFillRectAlpha(windowId_, x, y, w, h, num, den);
    }
    int32_t FillGradientAlpha(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour2,
                              int32_t kind, int32_t num, int32_t den) {
        return WmFillGradientAlpha(windowId_, x, y, w, h, colour2, kind, num, den);
    }
    static int32_t SetBusyImage(int32_t set, int32_t frame) { return WmSetBusyImage(set, frame); }
    static void ShowBusyIcon(bool on, int32_t x, int32_t y) { WmShowBusyIcon(on, x, y); }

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
