// The main window's procedure: paint, pen and key input, activation,
// power and the host's messages, handed to the objects that deal with
// them through hooks that the application fills in (window manager,
// display, music player, GPS position save, tuner, host volume, receiver
// module).
//
// Threads: NaviWndProc runs on the window thread. Hooks are set before the
// window runs; each hook checks itself whether its object exists yet
// (answering false when not) and must be safe to call from the window
// thread while the application thread creates and deletes that object.
#pragma once

#include <cstdint>
#include <functional>

#include "nav/platform/main_window.h"

namespace nav {

enum class PenAction { kDown, kMove, kUp };

// The device's hardware key and the key the screens know it as (platform 2).
inline constexpr uint32_t kHardwareKeyCode = 225;
inline constexpr uint32_t kHardwareKeyAsUiKey = 160;

struct NaviWindowHooks {
    // Presents the window manager's screen; false when there is no window
    // manager (the display is flushed instead).
    std::function<bool()> presentWindowManager;
    std::function<void()> flushDisplay;
    // Posts input to the window manager; false when there is none.
    std::function<bool(PenAction action, int32_t x, int32_t y, bool pressed)> postPen;
    std::function<bool(uint32_t key, bool down)> postKey;
    // Plays the touch beep through the voice prompt player.
    std::function<void()> touchBeep;
    // The music player's graph events; false when there is no player.
    std::function<bool(uint32_t message, uint64_t wParam)> mediaGraphEvent;
    // Saves the GPS receiver's last valid fix as the last position (if any).
    std::function<void()> saveLastPosition;
    // The tuner driver's resume operation (if a driver exists).
    std::function<void()> resumeTuner;
    // The device woke from suspend: tells the screens (once per wake).
    std::function<void()> deviceResumed;
    // Takes the host's volume as the settings volume and applies it.
    std::function<void()> attachVolume;
    // The receiver module's message handler and its unloading.
    std::function<intptr_t(uint32_t message, uint64_t wParam, int64_t lParam)> receiverModule;
    std::function<void()> closeReceiverModule;
};

// Replaces the hooks (window thread, before or between messages).
void SetNaviWindowHooks(NaviWindowHooks hooks);

// The window procedure: pass it to platform::MainWindow::Create.
intptr_t NaviWndProc(platform::MainWindow& window, const platform::WindowMessage& message);

}  // namespace nav
