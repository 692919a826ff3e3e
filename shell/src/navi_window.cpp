#include "nav/shell/navi_window.h"

#include <utility>

#include "nav/shell/host_messages.h"
#include "nav/shell/platform_profile.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/host_stand_in.h"

namespace nav {

namespace {

using platform::WindowMessage;
using Kind = platform::WindowMessageKind;

// Window thread only.
NaviWindowHooks gHooks;
bool gPenPressed = false;

constexpr uint64_t kPowerSuspend = 4;
constexpr uint64_t kPowerResume = 7;

bool HandlesPowerBroadcast() { return gPlatformCode == 3 || gPlatformCode == -5; }

void OnPaint() {
    if (gHooks.presentWindowManager && gHooks.presentWindowManager()) return;
    if (gHooks.flushDisplay) gHooks.flushDisplay();
}

void OnPen(PenAction action, const WindowMessage& m) {
    if (!gHooks.postPen) return;
    // The pen state is ours, not the source's: a move reports whether our
    // last down is still held.
    bool pressed = gPenPressed;
    if (action == PenAction::kDown) pressed = true;
    if (action == PenAction::kUp) pressed = false;
    if (gHooks.postPen(action, m.x, m.y, pressed)) gPenPressed = pressed;
}

// The toolkit's key code of a desktop key; 0 for keys the screens do not take.
uint32_t ToolkitKey(uint32_t deviceKey) {
    switch (deviceKey) {
        case platform::key::kReturn: return 1;
        case platform::key::kEscape: return 2;
        case platform::key::kUp: return 10;
        case platform::key::kRight: return 11;
        case platform::key::kDown: return 12;
        case platform::key::kLeft: return 13;
        case platform::key::kPageUp: return 20;
        case platform::key::kPageDown: return 21;
        default: return 0;
    }
}

void OnKey(const WindowMessage& m) {
    if (const uint32_t key = ToolkitKey(m.key); key != 0) {
        if (gHooks.postKey) gHooks.postKey(key, m.kind == Kind::kKeyDown);
        return;
    }
    // Only the hardware key of platform 2 reaches the screens, as one
    // complete press.
    if (m.kind != Kind::kKeyDown || gPlatformCode != 2 || m.key != kHardwareKeyCode) return;
    if (!gHooks.postKey || !gHooks.postKey(kHardwareKeyAsUiKey, true)) return;
    if (gAppRecord.touchBeep && gHooks.touchBeep) gHooks.touchBeep();
    gHooks.postKey(kHardwareKeyAsUiKey, false);
}

// lParam 1 marks the program's own echo of a suspend; it saves nothing.
void OnPowerBroadcast(uint64_t wParam, int64_t lParam) {
    if (wParam == kPowerSuspend) {
        if (lParam != 0) return;
        if (gHooks.saveLastPosition) gHooks.saveLastPosition();
        // The host's other windows hear of the suspend too; marked as our
        // echo so that this handler passes over it.
        platform::SendHostMessage("*", gAppRecord.messages.powerBroadcast, kPowerSuspend, 1);
        platform::DebugWrite("in Navi::WM_POWERBROADCAST, PBT_APMSUSPEND");
    } else if (wParam == kPowerResume) {
        platform::DebugWrite("in Navi::WM_POWERBROADCAST, PBT_APMRESUMESUSPEND");
    }
}

// Resume notification for the tuner, on devices that report power state;
// the screens hear of every wake.
void OnResume() {
    if (!gAppRecord.features.noPowerStatus && gHooks.resumeTuner) gHooks.resumeTuner();
    if (gHooks.deviceResumed) gHooks.deviceResumed();
}

intptr_t OnHostMessage(platform::MainWindow& window, const WindowMessage& m) {
    const uint32_t graph = gAppRecord.messages.mediaGraphEvent;
    if (graph != 0 && m.message == graph && gHooks.mediaGraphEvent &&
        gHooks.mediaGraphEvent(m.message, m.wParam)) {
        return 0;
    }
    switch (HandleHostMessage(m.message, m.wParam, m.lParam)) {
    case HostAction::kDefault:
    case HostAction::kAnswered:
    case HostAction::kCallStateStored:
        return 0;
    case HostAction::kPowerBroadcast:
        OnPowerBroadcast(m.wParam, m.lParam);
        if (m.wParam == kPowerResume) OnResume();
        return 0;
    case HostAction::kDestroyWindow:
        window.Destroy();
        return 0;
    case HostAction::kHideWindow:
        window.Show(false);
        return 0;
    case HostAction::kShowWindow:
        window.BringToFront();
        return 0;
    case HostAction::kAttachVolume:
        if (gHooks.attachVolume) gHooks.attachVolume();
        return 0;
    case HostAction::kReceiverModule:
        return gHooks.receiverModule ? gHooks.receiverModule(m.message, m.wParam, m.lParam) : 0;
    }
    return 0;
}

}  // namespace

void SetNaviWindowHooks(NaviWindowHooks hooks) {
    gHooks = std::move(hooks);
    gPenPressed = false;
}

intptr_t NaviWndProc(platform::MainWindow& window, const WindowMessage& m) {
    switch (m.kind) {
    case Kind::kPaint:
        OnPaint();
        return 0;
    case Kind::kPenDown:
        OnPen(PenAction::kDown, m);
        return 0;
    case Kind::kPenMove:
        OnPen(PenAction::kMove, m);
        return 0;
    case Kind::kPenUp:
        OnPen(PenAction::kUp, m);
        return 0;
    case Kind::kKeyDown:
    case Kind::kKeyUp:
        OnKey(m);
        return 0;
    case Kind::kClose:
        window.Destroy();
        return 0;
    case Kind::kDestroy:
        if ((gPlatformCode == 9 || gPlatformCode == 11 || gPlatformCode == 12) &&
            gHooks.closeReceiverModule) {
            gHooks.closeReceiverModule();
        }
        window.PostQuitMessage(0);
        return 0;
    case Kind::kActivate:
        NoteWindowActivation(m.active);
        return 0;
    case Kind::kPowerSuspend:
        if (HandlesPowerBroadcast()) OnPowerBroadcast(kPowerSuspend, m.lParam);
        return 0;
    case Kind::kPowerResume:
        if (HandlesPowerBroadcast()) OnPowerBroadcast(kPowerResume, 0);
        OnResume();
        return 0;
    case Kind::kHostMessage:
        return OnHostMessage(window, m);
    case Kind::kScreenshot:
    case Kind::kPowerSource:
        return 0;  // the window handles it
    case Kind::kState:
    case Kind::kSettings:
    case Kind::kMenu:
    case Kind::kAnswer:
    case Kind::kPage:
    case Kind::kPress:
    case Kind::kType:
    case Kind::kIdle:
    case Kind::kOpen:
    case Kind::kRouteFile:
        return 0;  // the program's own procedure answers it before this one
    }
    return 0;
}

}  // namespace nav
