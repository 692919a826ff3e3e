// The SDL window behind a window screen, for the main window's event pump.
// Only code inside platform/ can use the SDL API; others may pass the
// pointer around or compare window ids.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace nav::platform {

class ScreenBackend;

// The SDL window of a screen from CreateWindowScreen; null for a headless one.
SDL_Window* GetSdlWindow(const ScreenBackend& screen);
// SDL's id of that window (the windowID field of its events); 0 when none.
uint32_t GetSdlWindowId(const ScreenBackend& screen);

}  // namespace nav::platform
