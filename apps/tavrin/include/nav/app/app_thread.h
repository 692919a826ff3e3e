// The application thread: owns the long-lived objects, runs the
// user-interface loop and tears everything down in reverse order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nav {
class Display;
struct MapScreenPages;
}

namespace nav::app {

// Where the program's sound goes: the audio device, or (headless runs,
// machines without one) a sink that paces it and may record it as WAV.
struct SoundOptions {
    bool headless = false;
    std::string wavPath;  // host path; empty for no recording
};
// Before the application thread starts.
void SetSoundOptions(const SoundOptions& options);
// The start-up notice, choice notice and PIN keypad the map screen opens
// (from the menu screens); before the application thread starts. Without
// them the map shows at once and a PIN-locked start ends.
void SetMapScreenPages(const MapScreenPages& pages);
// The map view the screen starts in (0 flat, 1 tilted, 2 north up), -1
// the settings' own; before the application thread starts.
void SetStartViewMode(int mode);

// The drive of the command line: the route's stops in degrees (via points,
// destination last), the shots folder and the paced log replay (null for
// none); before the application thread starts.
struct DriveRequest {
    std::vector<std::pair<double, double>> stops;
    std::string shotsDir;
    void* replay = nullptr;  // the GpsLogReplay of --gps-log
};
void SetDriveRequest(const DriveRequest& request);
// Asks the map screen for its state line (any thread); false when there
// is no screen to ask.
bool PostStateRequest(int64_t timeMs);
// The same for the settings line of the `settings` script step.
bool PostSettingsRequest(int64_t timeMs);
// The same for the open main menu's lines of the `menu` script step.
bool PostMenuRequest(int64_t timeMs);
// The idle step (window thread): waits until the route worker has no
// calculation in hand and its last result was handed over, then until the
// user-interface thread has handled it. False when the program has no
// route worker.
bool WaitRouteCalculations();
// Asks the user-interface thread to answer its top message box with button
// 1 or 2 (a script's answer step); false when there is no screen yet.
bool PostAnswerRequest(int32_t button);

// Thread routine; arg is the Display. Destroys the main window when it
// ends, which ends the window thread's loop.
uint32_t AppThreadProc(void* display);

// Asks the application thread to leave its loop: posts a quit to the
// window manager, or, when none exists yet, makes the thread quit as soon
// as it has one. Any thread.
void RequestAppStop();

// Clears the stop request before a new start (tests run several).
void ResetAppStop();

// The application's global object pointers by name, as they stand now.
std::vector<std::pair<const char*, const void*>> AppGlobalPointers();

}  // namespace nav::app
