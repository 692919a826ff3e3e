// tavrin [--root DIR] [--headless] [--screenshot FILE] [--script FILE] [--wav FILE]
//        [--platform_type=..] [--oem_info=..] [--screen=WxH] [--host_messages=..]
//        [--showcase NAME] [--gps-log FILE [--gps-rate N]] [--view 2d|3d|north]
//        [--destination LAT,LON [--via LAT,LON]...] [--shots DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "drive_session.h"
#include "menu_entries.h"
#include "nav/app/win_main.h"
#include "showcase.h"

namespace {

// The whole text is one format string whose only conversion, the %s near the end, takes the
// showcase names. A percent sign added to the text must therefore be doubled.
// NAV_DEFAULT_DEVICE_ROOT is joined in by the compiler, so it has to be a string literal.
void PrintHelp() {
    std::printf(
        "usage: tavrin [options]\n"
        "  --root DIR         host folder that stands for the device's file-system root\n"
        "                     (default: the demo device, " NAV_DEFAULT_DEVICE_ROOT ")\n"
        "  --headless         no desktop window, even when a display is available\n"
        "  --screenshot FILE  save the screen as PNG when the program ends\n"
        "  --script FILE      input for a headless run: lines '<ms> tap X Y', '<ms> key CODE',\n"
        "                     '<ms> shot FILE' (the screen as PNG), '<ms> power ac|battery\n"
        "                     PERCENT' (the simulated power source), '<ms> state' (prints\n"
        "                     the map screen's state line), '<ms> menu' (the open main\n"
        "                     menu's entries, tabs, grids and arrows), '<ms> page' (the\n"
        "                     top page's controls and list rows), '<ms> press TARGET'\n"
        "                     (taps text:N, \"LABEL\", row:N, item:N, ok, list or\n"
        "                     map:LAT,LON, bar:N, traffic (the map's traffic sign),\n"
        "                     ctl:N: the Nth control as 'page'\n"
        "                     lists them, tabs and grid items apart), '<ms> type TEXT'\n"
        "                     (presses the shown\n"
        "                     keyboard's keys), '<ms> settings' (the settings line),\n"
        "                     '<ms> answer 1|2' (answers the top message box),\n"
        "                     '<ms> idle' (waits for route calculations, list\n"
        "                     searches and map frames to end), '<ms> route FILE [alt]'\n"
        "                     (the route being driven, or its alternative, as GeoJSON),\n"
        "                     '<ms> open PAGE ARG...' (opens a\n"
        "                     registered page over the map with up to six numbers\n"
        "                     (comma lists: up to eight in all), or\n"
        "                     'NearbyObjectsPage CATEGORY', and prints what it hands\n"
        "                     back: fav_selected, pos_selected, nearby rows, guide pages),\n"
        "                     '<ms> quit' and so on; pages' report lines print as they\n"
        "                     come\n"
        "  --feature=BYTE:VALUE  set a feature byte (292..441) over the device's, e.g.\n"
        "                     the editions 435..440 that show the guides; the map still\n"
        "                     clears the editions it has no data for\n"
        "  --wav FILE         record the program's sound into FILE (16-bit PCM stereo,\n"
        "                     16000 Hz) instead of playing it\n"
        "  --KEY=VALUE        override the host device's configuration (\\host.ini):\n"
        "                     platform_type, oem_info, screen (800x480, 480x272, 320x240, 320x234),\n"
        "                     host_messages, gps_device (the terminal of the GPS port),\n"
        "                     client_accept (1: take client destinations up at once),\n"
        "                     profile_master_code, startup_master_code (digits that open\n"
        "                     the vehicle-profile / start-up PIN lock; none when empty),\n"
        "                     usb_mode_key (the registry key of the USB mode switch)\n"
        "  --gps-log FILE     replays a receiver log (NMEA, SiRF or UBX) on the GPS port\n"
        "                     through a pseudo-terminal\n"
        "  --gps-rate N       fixes a second of --gps-log (default 1)\n"
        "  --destination LAT,LON  once the start-up notice is closed, routes from the\n"
        "                     first matched position (through any --via points, in\n"
        "                     order) and prints 'route status=.. length_m=.. time_s=..\n"
        "                     links=.. from=LAT,LON to=LAT,LON'; when the vehicle leaves\n"
        "                     the route, the state line of that fix, then 'reroute\n"
        "                     status=.. length_m=.. time_s=.. links=.. to=LAT,LON' or\n"
        "                     'reroute kept the route'\n"
        "  --via LAT,LON      a point the route passes, before the destination\n"
        "  --shots DIR        with --gps-log: each fix waits until the screen has shown\n"
        "                     the last; then DIR/NNNN.png and its state line in\n"
        "                     DIR/shots.txt; the program ends after the last fix\n"
        "  --view 2d|3d|north the map view the map screen starts in (default: the\n"
        "                     settings')\n"
        "  --showcase NAME    opens a demonstration page over the program's screen; the\n"
        "                     names:\n"
        "%s"
        "  --menu-entries [--screen=WxH] [--oem_info=..] [--feature=BYTE:VALUE]...\n"
        "                     [--vehicle-mode=0|1] [--setting=BYTE:VALUE]...\n"
        "                     prints the main menu's entries for the device and its\n"
        "                     card (after the map header, with the overrides) and ends\n"
        "  --help             this text\n",
        nav::app::ShowcaseHelp());
}

// Binary mode keeps the line ends as they are stored. When the file cannot be opened, out is left
// as it was. An empty file gives an empty text and true, because the state of ss after the copy is
// not looked at.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

// Returns 2 for a bad command line, with the reason on stderr, 0 after the help text, and
// otherwise what the menu listing or WinMain returns. The options are read from left to right
// before the program proper starts. One that holds a single value keeps the last value given,
// except --destination, which may come only once; --via, --feature and --KEY=VALUE add up.
int main(int argc, char** argv) {
    // A command of its own, with options of its own.
    if (nav::app::IsMenuEntriesCommand(argc, argv)) {
        // This has to come before the loop, which would refuse --menu-entries as an unknown
        // argument.
        return nav::app::MenuEntriesMain(argc, argv, NAV_DEFAULT_DEVICE_ROOT, stdout, stderr);
    }
    nav::app::LaunchOptions options;
    options.deviceRoot = NAV_DEFAULT_DEVICE_ROOT;
    // Held here until the loop has ended, because a --via may stand before or after the
    // --destination it belongs to.
    std::vector<std::pair<double, double>> vias;
    std::pair<double, double> destination;
    // A flag of its own, since the pair's initial 0,0 cannot be told from coordinates that were
    // typed in.
    bool haveDestination = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the value, so the loop does not read it as an option in the next round.
        // The next argument is taken whatever it looks like: '--root --headless' makes --headless
        // the folder. At the end of the line it prints the reason and returns null, and the
        // callers then only have to return 2.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tavrin: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--root") {
            const char* v = value("--root");
            if (!v) return 2;
            options.deviceRoot = v;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return 2;
            options.screenshotPath = v;
        } else if (arg == "--wav") {
            const char* v = value("--wav");
            if (!v) return 2;
            options.wavPath = v;
        } else if (arg == "--script") {
            const char* v = value("--script");
            if (!v) return 2;
            // The options carry the script's text and not its path, so a file that cannot be
            // opened ends the program here, before anything is started.
            if (!ReadText(v, options.scriptText)) {
                std::fprintf(stderr, "tavrin: cannot read %s\n", v);
                return 2;
            }
        } else if (arg == "--gps-log") {
            const char* v = value("--gps-log");
            if (!v) return 2;
            options.gpsLog = v;
        } else if (arg == "--gps-rate") {
            const char* v = value("--gps-rate");
            if (!v) return 2;
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // The first test catches a value without digits, the second anything behind the
            // number: '10x' stops at the x and is refused. A number too large for long comes back
            // as the largest long, so the range test catches that as well. The limit of 100 keeps
            // the replay's interval, 1000 divided by the rate, at 10 ms or more.
            if (end == v || *end != '\0' || n < 1 || n > 100) {
                std::fprintf(stderr, "tavrin: --gps-rate needs 1..100\n");
                return 2;
            }
            options.gpsRate = static_cast<int>(n);
        } else if (arg == "--view") {
            const char* v = value("--view");
            if (!v) return 2;
            // Compared as a whole and in lower case, so '3D' is refused. Without the option,
            // viewMode keeps the initial value that LaunchOptions gives it.
            const std::string mode = v;
            if (mode == "2d") {
                options.viewMode = 0;
            } else if (mode == "3d") {
                options.viewMode = 1;
            } else if (mode == "north") {
                options.viewMode = 2;
            } else {
                std::fprintf(stderr, "tavrin: --view needs 2d, 3d or north\n");
                return 2;
            }
        } else if (arg == "--destination" || arg == "--via") {
            // Both options share the parsing, and arg supplies the right name for either message.
            const char* v = value(arg.c_str());
            if (!v) return 2;
            double lat = 0, lon = 0;
            if (!nav::app::ParseLatLon(v, &lat, &lon)) {
                std::fprintf(stderr, "tavrin: %s needs LAT,LON in degrees\n", arg.c_str());
                return 2;
            }
            if (arg == "--via") {
                vias.emplace_back(lat, lon);
            } else if (haveDestination) {
                // A second destination is an error and does not replace the first, while further
                // via points are added in the order given.
                std::fprintf(stderr, "tavrin: one --destination only\n");
                return 2;
            } else {
                destination = {lat, lon};
                haveDestination = true;
            }
        } else if (arg == "--shots") {
            const char* v = value("--shots");
            if (!v) return 2;
            options.shotsDir = v;
        } else if (arg == "--showcase") {
            const char* v = value("--showcase");
            if (!v) return 2;
            std::string error;
            // Checked while the command line is read, so a wrong name ends with exit code 2 before
            // the program starts.
            if (!nav::app::CheckShowcase(v, &error)) {
                std::fprintf(stderr, "tavrin: --showcase %s: %s (see --help)\n", v, error.c_str());
                return 2;
            }
            options.showcase = v;
        } else if (arg.rfind("--feature=", 0) == 0) {
            // A search from position 0 can match only at the start, which makes this a prefix
            // test. The branch must stay ahead of the general --KEY=VALUE one below, which would
            // otherwise take the option for host configuration.
            std::pair<int, int> p;
            // The pointer goes into the argument right behind the equals sign: '--feature=435:1'
            // hands over '435:1', which becomes the pair 435 and 1.
            if (!nav::app::ParseFeatureOverride(argv[i] + std::strlen("--feature="), &p)) {
                std::fprintf(stderr, "tavrin: --feature needs BYTE:VALUE with a feature byte 292..441\n");
                return 2;
            }
            options.features.push_back(p);
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            // The key is not checked here. An option from above written with an equals sign, such
            // as '--root=DIR', also arrives here, because those are matched only as whole words.
            options.hostArgs.push_back(arg);
        } else {
            // Reached by bare words, by unknown options with a single dash and by unknown options
            // with two dashes but no equals sign.
            std::fprintf(stderr, "tavrin: unknown argument %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    // This check and the next wait for the end of the loop, since the options they compare may
    // come in any order.
    if (!vias.empty() && !haveDestination) {
        std::fprintf(stderr, "tavrin: --via needs a --destination\n");
        return 2;
    }
    if (!options.shotsDir.empty() && options.gpsLog.empty()) {
        std::fprintf(stderr, "tavrin: --shots needs --gps-log\n");
        return 2;
    }
    if (haveDestination) {
        // The destination goes in last, so the stops stand in the order of travel: two via points
        // and a destination make three entries. Without a destination nothing is added.
        options.stops = vias;
        options.stops.push_back(destination);
    }
    return nav::app::WinMain(options);
}
