#include "nav/app/app_thread.h"

#include <memory>
#include <mutex>

#include "app_objects.h"
#include "display_resources.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/shell/platform_profile.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/platform/main_window.h"
#include "nav/ui/surface.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav::app {

namespace {

bool gStopRequested = false;  // guarded by UiObjectsMutex()

// The toolkit's own quit: key 90 reaches the focus window as MSG_QUIT,
// and there always is a focus window (the root at least).
void PostQuitToUi() { pgWndMgr->PostKey(1, 0, kKeyQuit); }

}  // namespace

std::mutex& UiObjectsMutex() {
    static std::mutex m;
    return m;
}

void RequestAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = true;
    if (pgWndMgr != nullptr) {
        PostQuitToUi();
    }
}

void ResetAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = false;
}

namespace {

// The part of the application's run that exists so far: the shared state,
// the window manager over the display, the widget registry and the loop.
void RunApplication(Display& display) {
    auto sharedState = std::make_unique<SharedState>();
    pgSharedState = sharedState.get();

    // The window manager draws straight into the display's back buffer;
    // presenting is the window thread's job (the desktop window must be
    // drawn from there), so the UI thread only asks for a paint.
    Surface screen;
    screen.Attach(DisplayTextContext(), display.Pixels(), display.Width(), display.Height(),
                  display.PitchBytes(), 0, 0);
    platform::MainWindow* window = gAppRecord.mainWindow;
    auto wndMgr = std::make_unique<WndMgr>();
    wndMgr->Init(
        [&display, window](bool, int32_t, int32_t) {
            if (IsWindowThread()) {
                display.Flush();
            } else if (window != nullptr) {
                window->Invalidate();
            }
        },
        &screen);
    auto registry = std::make_unique<WidgetRegistry>();
    {
        std::lock_guard lk(UiObjectsMutex());
        pgWndMgr = wndMgr.get();
        WmAttach(wndMgr.get());
        if (gStopRequested) {
            PostQuitToUi();
        }
    }
    DebugPrintf("application thread: window manager ready (%dx%d)", display.Width(),
                display.Height());
    // First paint of the empty screen.
    if (window != nullptr) window->Invalidate();

    RunMessageLoop(registry.get());
    gShuttingDown.store(1);
    DebugPrintf("application thread: message loop ended");

    // Reverse order of creation.
    registry->DestroyAll();
    {
        std::lock_guard lk(UiObjectsMutex());
        WmDetach();
        pgWndMgr = nullptr;
    }
    registry.reset();
    wndMgr.reset();
    pgSharedState = nullptr;
    sharedState.reset();
}

}  // namespace

uint32_t AppThreadProc(void* arg) {
    auto* display = static_cast<Display*>(arg);
    if (display != nullptr) {
        RunApplication(*display);
    }
    if (gAppRecord.mainWindow != nullptr) {
        gAppRecord.mainWindow->Destroy();
    }
    return 0;
}

}  // namespace nav::app
