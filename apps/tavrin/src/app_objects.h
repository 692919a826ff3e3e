// What the window thread and the application thread share inside the app:
// the lock under which the window thread uses the UI objects that the
// application thread creates and deletes.
#pragma once

#include <mutex>

namespace nav::app {

// Held while pgWndMgr is set or cleared, and by the window thread while it
// calls into the window manager.
std::mutex& UiObjectsMutex();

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
