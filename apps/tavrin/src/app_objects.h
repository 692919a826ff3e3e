// What the window thread and the application thread share inside the app:
// the lock under which the window thread uses the UI objects that the
// application thread creates and deletes.
#pragma once

#include <cstdint>
#include <mutex>

namespace nav::app {

// Held while pgWndMgr or pgGpsReceiver is set or cleared, and by the
// window thread while it calls into the window manager or the receiver.
std::mutex& UiObjectsMutex();

// The window thread hands the host's volume change to the user-interface
// thread (to the root window; a global hook takes it there).
inline constexpr uint32_t kMsgAttachHostVolume = 237;

// True on the thread that runs the main window's loop.
bool IsWindowThread();

// Held by the window thread while it presents the display's back buffer
// and by the application thread while it draws there before the window
// manager takes the buffer over (logo, start-up and fatal screens).
std::mutex& DisplayDrawMutex();

// The window thread shows the last frame the window manager finished (a
// copy the user-interface thread takes when it presents), never the back
// buffer it may be drawing into. False before the first frame.
bool ShowFrontFrame();

}  // namespace nav::app
