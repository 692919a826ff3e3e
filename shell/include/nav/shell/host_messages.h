// What the main window does with the host device's own window messages
// (launcher, shell, phone link, power, device removal), by platform.
//
// HandleHostMessage updates the record values those messages carry (call
// state, phone-link state) and writes the debug lines; what needs the
// window or other objects comes back as an action for the window
// procedure to carry out.
//
// Threads: the window thread.
#pragma once

#include <cstdint>

namespace nav {

enum class HostAction {
    kDefault,         // not a message of this platform: default handling
    kAnswered,        // handled here (or deliberately ignored): answer 0
    kCallStateStored, // call state stored; then default handling
    kPowerBroadcast,  // hand to the power handler (wParam 4 suspend, 7 resume)
    kDestroyWindow,   // the host ends the program: destroy the main window
    kHideWindow,      // answer 0 after hiding
    kShowWindow,      // bring to the front, answer 0
    kAttachVolume,    // take the host's volume as the settings volume, answer 0
    kReceiverModule,  // hand to the receiver module's handler, answer its result
};

// wParam of the device-change message when a device was removed.
inline constexpr uint64_t kDeviceRemoveComplete = 0x8004;
// Launcher (platforms 10, 13): wParam values.
inline constexpr uint64_t kLauncherQuit = 99;
inline constexpr uint64_t kLauncherPhoneState = 5011;

// Classifies one message for gPlatformCode and gAppRecord.messages.
HostAction HandleHostMessage(uint32_t message, uint64_t wParam, int64_t lParam);

// The activation handler's part: on the platforms whose screens stop
// painting while another program is in front, keeps gWindowInactive.
void NoteWindowActivation(bool active);

}  // namespace nav
