// The link to the receiver module's library on the platforms whose TMC
// receiver decodes by itself (9, 11, 12): it starts the library, tells it
// the map's location tables, and passes its decoded events to the TMC
// manager. Window messages come from the main window's procedure.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "nav/platform/gps_tmc_library.h"

namespace nav {

// The library's window messages.
inline constexpr uint32_t kGpsTmcMsgStarted = 36865;
inline constexpr uint32_t kGpsTmcMsgWantTables = 36873;
inline constexpr uint32_t kGpsTmcMsgEvent = 36880;
inline constexpr uint32_t kGpsTmcMsgEventUpdate = 36881;
inline constexpr uint32_t kGpsTmcMsgStatus = 36882;
inline constexpr uint32_t kGpsTmcMsgStation = 36899;

// Starts the thread that initialises the library (four tries 500 ms
// apart, then the "TMC Open Error" box). mainWindow receives the
// library's messages.
void OpenGpsTmc(platform::GpsTmcLibrary::WindowSink mainWindow);
// One window message: true (and *result) when it is the library's; false
// for a message the window's default handling gets.
bool HandleGpsTmcMessage(uint32_t message, uint64_t wParam, int64_t lParam, intptr_t* result);
// Ends the library (and waits for the start thread, which gives up its
// remaining tries without the box).
void CloseGpsTmc();
// The lock every library message is handled under. Whoever deletes the
// TMC manager clears pgTmcMgr under it first: a message being handled
// then finishes with the manager, and later ones find none.
std::mutex& GpsTmcManagerLock();
// The tuner frequency (0.1 MHz), -1 when the library cannot tell.
int GetGpsTmcFrequency();
// "<first nine characters of the station name> [<health>]" or
// "[<health>]".
std::string FormatGpsTmcStation();
// The start thread's result: 0 while it runs (or none ran), 1 the
// library started, -1 it gave up.
int GpsTmcOpenResult();
// Waits until the start thread has ended and answers its result.
int WaitGpsTmcOpen();

}  // namespace nav
