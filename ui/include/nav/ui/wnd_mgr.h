// The window manager: a tree of lightweight windows inside the one
// full-screen system window.
//
// Each window draws through a Surface that is a view into its parent's
// pixels; nothing separates siblings, so what shows is what was painted
// last, parents before children. State changes become messages for the
// user-interface thread, and the composed screen is presented through a
// hook (the display's flush) once per run of paints.
//
// Threads: the user-interface thread is the only one that changes the
// tree; the main window's thread posts pen and key input and presents from
// its paint handler; any thread may post messages. The manager lock is
// always taken before the queue lock.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nav/platform/sync.h"
#include "nav/ui/surface.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

struct WndRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr uint16_t kRootWindowId = 1;

struct WindowNode {
    WindowNode* parent = nullptr;
    std::vector<std::unique_ptr<WindowNode>> children;  // stacking order: last on top
    uint16_t id = 0;
    int32_t absX = 0;  // screen position: parent's plus the creation offset
    int32_t absY = 0;
    int32_t width = 0;  // as created; a window never moves or resizes
    int32_t height = 0;
    bool enabled = false;
    bool showRequested = false;
    bool shown = false;  // this window and all its ancestors are on screen
    WndRect visible;     // in the window's own coordinates
    uint16_t colour = 0;
    Surface surface;  // view into the parent's surface
};

// The busy indicator drawn by the display over every present.
struct BusyIndicator {
    bool on = false;
    int32_t imageSet = -1;
    int32_t frame = -1;
    int32_t x = -1;
    int32_t y = -1;
};

class WndMgr final {
public:
    // Shows the composed screen: the display copies its back buffer to the
    // system window, and draws the busy icon at (busyX, busyY) when busyOn.
    using PresentFn = std::function<void(bool busyOn, int32_t busyX, int32_t busyY)>;

    WndMgr();
    ~WndMgr();
    WndMgr(const WndMgr&) = delete;
    WndMgr& operator=(const WndMgr&) = delete;

    // Binds the present hook and the screen surface (not owned) and makes
    // the root window. Returns 1.
    int Init(PresentFn present, Surface* screen);

    // Window tree (user-interface thread).
    uint16_t CreateWindow(uint16_t parentId, int32_t x, int32_t y, int32_t width,
                          int32_t height, bool enabled);
    uint16_t DestroyWindow(uint16_t id);
    int IsWindowShown(uint16_t id);
    void ShowWindow(uint16_t id);
    void HideWindow(uint16_t id);
    void GetWindowRect(uint16_t id, WndRect* out);
    void SetFocus(uint16_t id);
    void InvalidateWindow(uint16_t id);
    uint16_t SetColour(uint16_t id, uint16_t colour);

    // Messages.
    int PostMessage(const WndMsg& msg);  // any thread
    void PostKey(int down, uint32_t value, uint32_t keyCode);  // input thread
    void PostPen(int penDown, int isMove, uint32_t value, int32_t x, int32_t y);  // input thread
    // Takes the next message; -1 for one that is skipped, whose owned
    // payload is then freed (see MessageQueue). User-interface thread.
    int GetMessage(WndMsg* out);
    // How the payloads of a message type are freed when the queue drops
    // them; see MessageQueue::SetPayloadFree.
    void SetPayloadFree(uint32_t type, PayloadFreeFn freeFn) {
        queue_.SetPayloadFree(type, freeFn);
    }


    // Drawing on one window's surface (user-interface thread, no lock).
    // Coordinates are the window's own. A missing window draws nothing and
    // answers 0 (GetFont, SetFontSize and OpenImageSet -1); fonts and
    // image sets are released through the screen surface, so they can be
    // released after their window is gone. "Coloured" operations draw in
    // the window's current colour (SetColour).
    int32_t SetPixel(uint16_t id, int32_t x, int32_t y);
    int32_t DrawHLine(uint16_t id, int32_t x1, int32_t x2, int32_t y);
    int32_t DrawVLine(uint16_t id, int32_t x, int32_t y1, int32_t y2);
    int32_t FillCircle(uint16_t id, int32_t cx, int32_t cy, int32_t radius);
    int32_t DrawRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t DrawRoundRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t FillRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t DrawPolyline(uint16_t id, int32_t count, const PixelPoint* points, uint16_t colour,
                         int32_t lineWidth, int32_t style);
    int32_t GetFont(uint16_t id, const char* key);
    int32_t ReleaseFont(uint16_t id, int32_t font);
    int32_t MeasureTextW(uint16_t id, const char16_t* text, int32_t length, int32_t font,
                         int32_t* w, int32_t* h);
    int32_t MeasureText(uint16_t id, const char* text, int32_t length, int32_t font, int32_t* w,
                        int32_t* h);
    int32_t DrawTextW(uint16_t id, int32_t x, int32_t y, const char16_t* text, int32_t length,
                      int32_t font);
    int32_t DrawText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                     int32_t font);
    int32_t DrawTextInRectW(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                            const char16_t* text, int32_t length, int32_t font);
    int32_t DrawTextInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                           const char* text, int32_t length, int32_t font);
    int32_t DrawHaloText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                         int32_t font, uint16_t haloColour);
    int32_t SetFontSize(uint16_t id, int32_t font, int32_t w, int32_t h);
    int32_t GetFontSize(uint16_t id, int32_t font, int32_t* w, int32_t* h);
    int32_t OpenImageSet(uint16_t id, const char* name);
    int32_t CloseImageSet(uint16_t id, int32_t set);
    int32_t GetImageSize(uint16_t id, int32_t set, int32_t frame, int32_t* w, int32_t* h);
    int32_t DrawImage(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame);
    int32_t DrawImageGray(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame);
    int32_t DrawImageInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                            int32_t frame);
    int32_t DrawImageAlpha(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                           int32_t num, int32_t den);
    int32_t DrawImageTinted(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                            uint16_t colour, int32_t num, int32_t den);
    int32_t CopyPixels(uint16_t id, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                       int32_t h, const uint16_t* pixels, int32_t pitchBytes);
    int32_t StretchPixels(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                          int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* pixels,
                          int32_t pitchBytes);
    int32_t FillRectAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t num,
                          int32_t den);
    int32_t FillGradientAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                              uint16_t colour2, int32_t kind, int32_t num, int32_t den);

    // The busy indicator: the frame whose size centres it (and the flag
    // on); 1.
    int32_t SetBusyImage(int32_t set, int32_t frame);
    // On at (x, y), or centred on the screen when both are -1; off puts the
    // position at -1, -1. Presents at once.
    void ShowBusyIcon(bool on, int32_t x, int32_t y);

    void Flush();
    void Present();  // Flush under the manager lock, for the paint handler

    // For the drawing layer (user-interface thread): the window's node by
    // the cached lookup, null for a missing id.
    WindowNode* FindForDrawing(uint16_t id) { return Lookup(id, true); }
    Surface* ScreenSurface() const { return screen_; }
    BusyIndicator& Busy() { return busy_; }
    uint16_t FocusWindowId() const;
    MessageQueue& Queue() { return queue_; }

private:
    WindowNode* Lookup(uint16_t id, bool updateCache);
    WindowNode* SearchTree(uint16_t id) const;
    uint16_t IssueId();
    void ComputeVisible(WindowNode* w);
    void ShowSubtree(WindowNode* w);
    void PostRepaint(WindowNode* w);
    void PostSimple(uint32_t type, uint16_t id);
    void DestroySubtree(WindowNode* w, bool* focusMoved);
    WindowNode* HitTest(int32_t x, int32_t y) const;

    PresentFn present_;
    Surface* screen_ = nullptr;
    WindowNode root_;
    WindowNode* focus_ = nullptr;
    // The one-entry lookup cache; read by every lookup that updates it.
    std::atomic<WindowNode*> lastFound_{nullptr};
    MessageQueue queue_;
    uint16_t nextId_ = 0;
    std::bitset<65536> idsInUse_;
    BusyIndicator busy_;
    int32_t pressedId_ = -1;
    int32_t penInsideId_ = -1;
    bool paintRun_ = false;
    // A message was handed out since the last present: its handler may
    // have drawn outside a paint.
    bool drawnSinceFlush_ = false;
    mutable platform::CriticalSection lock_;
};

// The manager the flat window API speaks to; set by WmAttach.
extern std::atomic<WndMgr*> pgWndMgrApi;
// The manager the main window hands its input and paint requests to.
extern WndMgr* pgWndMgr;

void WmAttach(WndMgr* mgr);
void WmDetach();
uint16_t WmCreateWindow(uint16_t parentId, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool enabled);
uint16_t WmDestroyWindow(uint16_t id);
void WmShowWindow(uint16_t id);
void WmHideWindow(uint16_t id);
void WmSetFocus(uint16_t id);
void WmInvalidateWindow(uint16_t id);
int WmIsWindowShown(uint16_t id);
void WmGetWindowRect(uint16_t id, WndRect* out);
uint16_t WmSetColour(uint16_t id, uint16_t colour);
// Without an attached manager: 0 (as a quit, so no loop spins on it).
int WmGetMessage(WndMsg* out);
// Any thread. 0 without an attached manager.
int WmPostMessage(const WndMsg* msg);

// The drawing functions of the flat API: the manager's of the same name
// (0 or -1 as it answers for a missing window; the same without a manager).
int32_t WmSetPixel(uint16_t id, int32_t x, int32_t y);
int32_t WmDrawHLine(uint16_t id, int32_t x1, int32_t x2, int32_t y);
int32_t WmDrawVLine(uint16_t id, int32_t x, int32_t y1, int32_t y2);
int32_t WmFillCircle(uint16_t id, int32_t cx, int32_t cy, int32_t radius);
int32_t WmDrawRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t WmDrawRoundRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t WmFillRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t WmDrawPolyline(uint16_t id, int32_t count, const PixelPoint* points, uint16_t colour,
                       int32_t lineWidth, int32_t style);
int32_t WmGetFont(uint16_t id, const char* key);
int32_t WmReleaseFont(uint16_t id, int32_t font);
int32_t WmMeasureTextW(uint16_t id, const char16_t* text, int32_t length, int32_t font, int32_t* w,
                       int32_t* h);
int32_t WmMeasureText(uint16_t id, const char* text, int32_t length, int32_t font, int32_t* w,
                      int32_t* h);
int32_t WmDrawTextW(uint16_t id, int32_t x, int32_t y, const char16_t* text, int32_t length,
                    int32_t font);
int32_t WmDrawText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                   int32_t font);
int32_t WmDrawTextInRectW(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                          const char16_t* text, int32_t length, int32_t font);
int32_t WmDrawTextInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                         int32_t length, int32_t font);
int32_t WmDrawHaloText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                       int32_t font, uint16_t haloColour);
int32_t WmSetFontSize(uint16_t id, int32_t font, int32_t w, int32_t h);
int32_t WmGetFontSize(uint16_t id, int32_t font, int32_t* w, int32_t* h);
int32_t WmOpenImageSet(uint16_t id, const char* name);
int32_t WmCloseImageSet(uint16_t id, int32_t set);
int32_t WmGetImageSize(uint16_t id, int32_t set, int32_t frame, int32_t* w, int32_t* h);
int32_t WmDrawImage(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame);
int32_t WmDrawImageGray(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame);
int32_t WmDrawImageInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                          int32_t frame);
int32_t WmDrawImageAlpha(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                         int32_t num, int32_t den);
int32_t WmDrawImageTinted(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                          uint16_t colour, int32_t num, int32_t den);
int32_t WmCopyPixels(uint16_t id, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                     int32_t h, const uint16_t* pixels, int32_t pitchBytes);
int32_t WmStretchPixels(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                        int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* pixels,
                        int32_t pitchBytes);
int32_t WmFillRectAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t num,
                        int32_t den);
int32_t WmFillGradientAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint16_t colour2, int32_t kind, int32_t num, int32_t den);
int32_t WmSetBusyImage(int32_t set, int32_t frame);
void WmShowBusyIcon(bool on, int32_t x, int32_t y);

}  // namespace nav
