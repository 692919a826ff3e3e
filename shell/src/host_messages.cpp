/*
 * Sorts a message from the host into a HostAction for the window procedure and stores phone states
 * in gAppRecord on the way. HandleHostMessage tests the slots of gAppRecord.messages that belong
 * to the current gPlatformCode; what none of them claims ends as kDefault, or as kReceiverModule
 * on platforms 9, 11 and 12. It closes or shows no window itself, since the caller carries out the
 * returned action.
 */
#include "nav/shell/host_messages.h"

#include <initializer_list>

#include "nav/shell/platform_profile.h"
#include "nav/platform/debug_out.h"
#include "platform_codes.h"

namespace nav {

namespace {

// A slot of 0 means the message has no number on this device, so it must not match an incoming
// message 0.
bool Is(uint32_t message, uint32_t slot) { return slot != 0 && message == slot; }

// Launcher's phone state (platforms 10, 13): both halves 1 = phone
// connected, high half 1 alone = Bluetooth on without a phone.
int32_t LauncherPhoneState(int64_t lParam) {
    const uint32_t v = static_cast<uint32_t>(lParam);
    // Tested before the high half alone, because 0x00010001 has a high half of 1 as well and would
    // otherwise give 3.
    if (v == 0x00010001u) return 4;
    if ((v >> 16) == 1) return 3;
    return -1;
}

}  // namespace

HostAction HandleHostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    const int32_t code = gPlatformCode;
    const PlatformMessages& m = gAppRecord.messages;

    if (CodeIn(code, {2, 6, 7}) && Is(message, m.phoneCallStatus)) {
        gAppRecord.callState = static_cast<int32_t>(wParam);
        return HostAction::kCallStateStored;
    }
    if (code == 3 || code == -5) {
        if (Is(message, m.powerBroadcast)) return HostAction::kPowerBroadcast;
        if (Is(message, m.deviceChange)) {
            if (wParam != kDeviceRemoveComplete) return HostAction::kAnswered;
            platform::DebugWrite("in Navi::WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE");
            return HostAction::kDestroyWindow;
        }
    }
    if (code == -5) {
        if (Is(message, m.mapTopmost)) {
            if (wParam == 0) {
                platform::DebugWrite("in Navi::WM_MAP_TOPMOST, HIDE_TOPMOST");
                return HostAction::kHideWindow;
            }
            if (wParam == 1) {
                platform::DebugWrite("in Navi::WM_MAP_TOPMOST, SHOWUP_TOMOST");
                return HostAction::kShowWindow;
            }
            return HostAction::kAnswered;
        }
        if (Is(message, m.mapQuit)) {
            platform::DebugWrite("in Navi::WM_MAP_QUIT");
            return HostAction::kDestroyWindow;
        }
        if (Is(message, m.attachVolume)) {
            platform::DebugWrite("in Navi::WM_ATTACH_VOLUME In");
            // SetVolumeLevel broadcasts this same message with wParam 1, which is only answered
            // here; acting on it would set the volume again.
            return wParam == 0 ? HostAction::kAttachVolume : HostAction::kAnswered;
        }
    }
    if (code == 5 && Is(message, m.shellQuit)) return HostAction::kDestroyWindow;
    if (CodeIn(code, {6, 7, 9, 11, 12}) && Is(message, m.hostQuit)) {
        return HostAction::kDestroyWindow;
    }
    if (CodeIn(code, {9, 11, 12})) {
        if (Is(message, m.phoneLinkOn)) {
            gAppRecord.phoneLinkState = 1;
            return HostAction::kAnswered;
        }
        if (Is(message, m.phoneLinkOff)) {
            gAppRecord.phoneLinkState = -1;
            return HostAction::kAnswered;
        }
        // Catches everything left over on these platforms, so a new message for them has to be
        // tested above this line.
        return HostAction::kReceiverModule;
    }
    if ((code == 10 || code == 13) && Is(message, m.launcherOrBeep)) {
        if (wParam == kLauncherQuit) return HostAction::kDestroyWindow;
        // The state is overwritten even by an lParam that matches neither pattern, which stores
        // -1.
        if (wParam == kLauncherPhoneState) gAppRecord.phoneLinkState = LauncherPhoneState(lParam);
        return HostAction::kAnswered;
    }
    return HostAction::kDefault;
}

void NoteWindowActivation(bool active) {
    if (gPlatformCode == 10 || gPlatformCode == 13) gAppRecord.windowInactive = active ? 0 : 1;
}

}  // namespace nav
