// The program's entry after the command line is read: start-up on the
// device, the main window, the display, the application thread, the
// window loop and the shut-down.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nav::app {

struct LaunchOptions {
    std::string deviceRoot;        // host folder standing for the device's root
    bool headless = false;         // no desktop window even when one could open
    std::string screenshotPath;    // PNG of the final screen, empty for none
    std::string scriptText;        // headless input script, empty for none
    std::string wavPath;           // the program's sound as a WAV file, empty for none
    std::vector<std::string> hostArgs;  // --key=value overrides of the host config
    std::string showcase;          // demonstration page NAME[:ARGS], empty for none
    std::string gpsLog;            // receiver log replayed on the GPS port, empty for none
    int gpsRate = 1;               // its fixes a second
    int viewMode = -1;             // map view: 0 flat, 1 tilted, 2 north up; -1 the settings'
    // --via points then the --destination, each latitude and longitude in
    // degrees; empty for none.
    std::vector<std::pair<double, double>> stops;
    std::string shotsDir;          // --shots: a PNG and a state line after each fix
    // --feature=BYTE:VALUE: feature bytes set over the platform profile's,
    // before the map's header clears the editions it cannot serve.
    std::vector<std::pair<int, int>> features;
};

// Answers the process exit code: 0 after a normal run, a second start, an
// unsupported device or a missing card; 16 when the main window cannot be
// made; 1 when the display cannot be initialised; 2 for a bad host
// configuration.
int WinMain(const LaunchOptions& options);

}  // namespace nav::app
