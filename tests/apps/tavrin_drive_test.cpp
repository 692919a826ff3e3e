// Headless drives of the program: a receiver log made by the route tool
// along a route, --destination to its end, --shots after every fix; the
// checks read the state lines and a few pixels of the shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

struct DriveSpec {
    std::string source = NAV_DEMO_OSM;
    std::string region = "de";
    std::string from, to;
    int kmh = 50;
    int fixes = 8;                  // the log cut after this many
    std::string screen = "800x480";
    std::vector<std::string> extra;  // further program options
    std::string scriptBefore;        // steps before the tap on OK
    int okAtMs = 900;                // the tap on the start-up notice's OK
};

// The script's last step: a drive ends by itself after its last shot, and
// one still running after this long has lost an event and hangs.
constexpr int kDriveGuardMs = 600000;

struct DriveResult {
    int exitCode = -1;
    std::string out;                  // standard output
    std::vector<std::string> shotLines;
    std::vector<Fields> shots;
    fs::path shotsDir;
    std::string toolSummary;          // the route tool's first line between the printed points
};

// Where OK of the start-up notice lies on each screen.
std::string OkTap(const std::string& screen) {
    if (screen == "480x272") return "400 220";
    if (screen == "320x240") return "270 200";
    return "680 380";
}

class TavrinDrive : public ::testing::Test {
protected:
    DriveResult Drive(const DriveSpec& spec, const std::string& name = "run") {
        DriveResult r;
        const fs::path base = tmp_.path() / name;
        const fs::path device = base / "device";
        fs::create_directories(device);
        // The drive is watched, not heard: the card has no voice prompts.
        fs::copy(Card(spec.source, spec.region, Voices::kNone), device / "Storage Card", fs::copy_options::recursive);
        std::string error;
        EXPECT_TRUE(nav::cardbuilder::LayoutCard(device / "Storage Card", {}, &error)) << error;

        // The route tool's drive along the route, cut short.
        const fs::path log = base / "drive.nmea";
        const nav::test::ProgramRun tool =
            nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), spec.from, spec.to,
                                   "--nmea", log.string(), "--kmh", std::to_string(spec.kmh)},
                                  base / "route.txt", nav::test::ErrorOutput::kApart);
        EXPECT_EQ(tool.exitCode, 0) << tool.out;
        std::string cut;
        int rmc = 0;
        for (const std::string& line : Lines(ReadText(log))) {
            if (rmc >= spec.fixes) break;
            cut += line + "\n";
            if (line.find("RMC,") != std::string::npos) ++rmc;
        }
        std::ofstream(log, std::ios::trunc) << cut;

        const fs::path script = base / "script.txt";
        std::ofstream(script) << spec.scriptBefore << spec.okAtMs << " tap " << OkTap(spec.screen) << "\n"
                              << kDriveGuardMs << " quit\n";
        r.shotsDir = base / "shots";
        std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                         script.string(), "--screen=" + spec.screen, "--gps-log", log.string(),
                                         "--destination", spec.to, "--shots", r.shotsDir.string()};
        args.insert(args.end(), spec.extra.begin(), spec.extra.end());
        const nav::test::ProgramRun run = nav::test::RunProgram(args, base / "out.txt", nav::test::ErrorOutput::kApart);
        r.exitCode = run.exitCode;
        r.out = run.out;
        r.shotLines = Lines(ReadText(r.shotsDir / "shots.txt"));
        for (const std::string& line : r.shotLines) r.shots.push_back(ParseState(line));
        // The route tool between the points the program printed.
        const std::vector<std::string> routes = Lines(r.out, "route status=0 ");
        if (!routes.empty()) {
            const Fields f = ParseState(routes[0]);
            const nav::test::ProgramRun same =
                nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), f.at("from"), f.at("to")},
                                      base / "route2.txt", nav::test::ErrorOutput::kApart);
            r.toolSummary = same.out.substr(0, same.out.find('\n'));
        }
        return r;
    }

    nav::test::TempDir tmp_;
};

// The shots' lines without their timing fields: the time, and the scale
// shown, which steps towards its target only with the frames the render
// thread finishes within the animation's steps.
std::vector<std::string> Untimed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        for (const char* key : {" t=", " scale="}) {
            const size_t at = line.find(key);
            if (at != std::string::npos) line.erase(at, line.find(' ', at + 1) - at);
        }
        out.push_back(line);
    }
    return out;
}

// Metres between two degree pairs (near enough for a town).
double Metres(double lat1, double lon1, double lat2, double lon2) {
    const double k = 111320.0;
    const double dx = (lon2 - lon1) * k * std::cos(lat1 * M_PI / 180);
    const double dy = (lat2 - lat1) * k;
    return std::hypot(dx, dy);
}

// The drive's fixes in degrees, in order.
std::vector<std::pair<double, double>> LogFixes(const fs::path& log) {
    std::vector<std::pair<double, double>> out;
    for (const std::string& line : Lines(ReadText(log), "$GPRMC")) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, ',');) f.push_back(part);
        if (f.size() < 7) continue;
        const double lat = std::atof(f[3].substr(0, 2).c_str()) + std::atof(f[3].substr(2).c_str()) / 60;
        const double lon = std::atof(f[5].substr(0, 3).c_str()) + std::atof(f[5].substr(3).c_str()) / 60;
        out.emplace_back(f[4] == "S" ? -lat : lat, f[6] == "W" ? -lon : lon);
    }
    return out;
}

// The route printed by the program is the route tool's between the same
// points, and every fix was shown once.
void CheckRouteAndShots(const DriveResult& r, int fixes) {
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_NE(r.out.find("shots done"), std::string::npos)
        << "the drive did not end: the script quit it after " << kDriveGuardMs / 60000 << " minutes\n"
        << r.out;
    const std::vector<std::string> routes = Lines(r.out, "route ");
    ASSERT_EQ(routes.size(), 1u) << r.out;
    EXPECT_EQ(routes[0].find("route status=0 "), 0u) << routes[0];
    EXPECT_NE(r.out.find("shots done n=" + std::to_string(fixes)), std::string::npos) << r.out;
    ASSERT_EQ(r.shots.size(), static_cast<size_t>(fixes));
    for (int n = 1; n <= fixes; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", n);
        EXPECT_TRUE(fs::exists(r.shotsDir / name)) << name;
    }
}

TEST_F(TavrinDrive, DemoTownDriveShowsNoticeRouteFollowingAndPanelTheSameEachRun) {
    DriveSpec spec;
    spec.from = "48.0052,7.9870";
    spec.to = "48.0080,7.9930";
    spec.fixes = 10;
    spec.scriptBefore = "500 state\n";
    const DriveResult a = Drive(spec, "a");
    CheckRouteAndShots(a, spec.fixes);
    ASSERT_FALSE(HasFatalFailure());

    // The notice first, over the hidden map.
    const std::vector<std::string> steps = Lines(a.out, "state t=500 ");
    ASSERT_EQ(steps.size(), 1u) << a.out;
    const Fields notice = ParseState(steps[0]);
    EXPECT_EQ(notice.at("shown"), "0");
    EXPECT_EQ(notice.at("pages"), "1");
    // The start-up notice of this edition (the plain or the choice one).
    EXPECT_NE(notice.at("top").find("NoticePage"), std::string::npos) << steps[0];

    // The route the tool finds between the printed points.
    const std::string line = Lines(a.out, "route ")[0];
    EXPECT_NE(line.find(a.toolSummary.substr(a.toolSummary.find("length_m="))), std::string::npos)
        << line << "\n" << a.toolSummary;

    // The map follows each fix; once the route is in, the panel shows the
    // first manoeuvre and the distance left shrinks.
    const auto fixes = LogFixes(tmp_.path() / "a" / "drive.nmea");
    ASSERT_EQ(fixes.size(), static_cast<size_t>(spec.fixes));
    int routed = 0;
    int previousRemaining = 1 << 30, previousSeconds = 1 << 30;
    for (size_t i = 0; i < a.shots.size(); ++i) {
        const Fields& s = a.shots[i];
        EXPECT_EQ(s.at("shown"), "1") << a.shotLines[i];
        EXPECT_EQ(s.at("pages"), "0");
        EXPECT_LT(Metres(Num(s, "lat"), Num(s, "lon"), fixes[i].first, fixes[i].second), 30.0) << a.shotLines[i];
        if (s.at("route") != "1") continue;
        ++routed;
        EXPECT_EQ(s.at("panel"), Int(s, "dist_m") < 400 ? "near" : "normal") << a.shotLines[i];
        EXPECT_GE(Int(s, "icon"), 2);
        EXPECT_EQ(s.at("texts"), "B 31|B 294 N");
        EXPECT_LE(Int(s, "remaining_m"), previousRemaining);
        previousRemaining = Int(s, "remaining_m");
        EXPECT_GT(Int(s, "remaining_s"), 0) << a.shotLines[i];
        EXPECT_LE(Int(s, "remaining_s"), previousSeconds);
        previousSeconds = Int(s, "remaining_s");
        EXPECT_EQ(s.at("road"), "Suedring");
    }
    EXPECT_GE(routed, spec.fixes - 2);

    // In the last shot the red route runs on under the vehicle icon.
    const Fields& last = a.shots.back();
    const Png png = ReadShot(a.shotsDir, spec.fixes);
    ASSERT_EQ(png.width, 800);
    ASSERT_EQ(png.height, 480);
    const int32_t vx = std::atoi(last.at("vehicle").c_str());
    const int32_t vy = std::atoi(last.at("vehicle").substr(last.at("vehicle").find(',') + 1).c_str());
    int red = 0;
    for (int32_t y = vy - 120; y < vy - 30; ++y) red += png.Red(vx, y) ? 1 : 0;
    EXPECT_GT(red, 40) << "vehicle at " << vx << "," << vy;

    // Paced, the same drive gives the same lines.
    const DriveResult b = Drive(spec, "b");
    CheckRouteAndShots(b, spec.fixes);
    EXPECT_EQ(Untimed(a.shotLines), Untimed(b.shotLines));
}

// The script's clock starts when the program takes input: a step at its
// very start finds the start-up notice up, and a tap on OK then closes it,
// however long the program took to paint its first screen.
TEST_F(TavrinDrive, ScriptStepsAtTheStartFindTheNoticeAndItsOk) {
    DriveSpec spec;
    spec.from = "48.0052,7.9870";
    spec.to = "48.0080,7.9930";
    spec.fixes = 2;
    spec.scriptBefore = "0 state\n";
    spec.okAtMs = 0;
    const DriveResult r = Drive(spec);
    const std::vector<std::string> steps = Lines(r.out, "state t=0 ");
    ASSERT_EQ(steps.size(), 1u) << r.out;
    const Fields notice = ParseState(steps[0]);
    EXPECT_EQ(notice.at("pages"), "1") << steps[0];
    EXPECT_NE(notice.at("top").find("NoticePage"), std::string::npos) << steps[0];
    CheckRouteAndShots(r, spec.fixes);
}

// A vehicle at walking pace or creeping in a queue has moved only a few
// metres in eight fixes, too little for the matcher to place it: it gets
// its route from where its first fixes are, and guidance at once.
TEST_F(TavrinDrive, SlowVehicleGetsItsRouteFromItsFirstFixes) {
    for (const int kmh : {3, 8}) {
        SCOPED_TRACE(kmh);
        DriveSpec spec;
        spec.from = "48.0052,7.9870";
        spec.to = "48.0080,7.9930";
        spec.kmh = kmh;
        spec.fixes = 8;
        const DriveResult r = Drive(spec, "slow" + std::to_string(kmh));
        CheckRouteAndShots(r, spec.fixes);
        if (HasFatalFailure()) return;
        const Fields route = ParseState(Lines(r.out, "route status=0 ")[0]);
        const auto fixes = LogFixes(tmp_.path() / ("slow" + std::to_string(kmh)) / "drive.nmea");
        ASSERT_FALSE(fixes.empty());
        const std::string from = route.at("from");
        const double lat = std::atof(from.c_str()), lon = std::atof(from.substr(from.find(',') + 1).c_str());
        EXPECT_LT(Metres(lat, lon, fixes.front().first, fixes.front().second), 20.0) << from;
        int routed = 0;
        for (const Fields& s : r.shots) routed += s.at("route") == "1" && Int(s, "icon") >= 0;
        EXPECT_GE(routed, spec.fixes - 3) << r.out;
    }
}

TEST_F(TavrinDrive, MotorwayExitShowsTheNearFormThenItsJunctionViewForFourteenSecondsAndTheNextTurn) {
    DriveSpec spec;
    spec.from = "48.0300,7.9820";
    spec.to = "48.0250,7.9937";
    spec.kmh = 80;
    spec.fixes = 32;
    const DriveResult r = Drive(spec);
    CheckRouteAndShots(r, spec.fixes);
    ASSERT_FALSE(HasFatalFailure());
    int firstView = -1, firstBack = -1, nearShot = -1, nextTurn = -1;
    for (size_t i = 0; i < r.shots.size(); ++i) {
        const Fields& s = r.shots[i];
        const int jv = Int(s, "jv");
        if ((jv == 1 || jv == 2) && firstView < 0) {
            firstView = static_cast<int>(i);
            EXPECT_EQ(s.at("picture"), "GJV_000");
            EXPECT_EQ(s.at("texts"), "Exit 12|B 31 S");
        }
        if (jv == 3 && firstBack < 0) firstBack = static_cast<int>(i);
        if (s.at("route") == "1" && s.at("icon") == r.shots[1].at("icon")) {
            // The near form from 400 m on, the normal form before.
            EXPECT_EQ(s.at("panel"), Int(s, "dist_m") < 400 ? "near" : "normal") << r.shotLines[i];
            if (s.at("panel") == "near" && nearShot < 0) nearShot = static_cast<int>(i);
        }
        if (s.at("texts") == "B 31|B 294 N" && nextTurn < 0) nextTurn = static_cast<int>(i);
    }
    ASSERT_GE(firstView, 0);
    ASSERT_GT(firstBack, firstView);
    // The view came up after the shot before its first and went 14 s later,
    // before the first shot without it: shots taken late on a busy machine
    // only lengthen this span.
    ASSERT_GT(firstView, 0);
    EXPECT_GE(Int(r.shots[static_cast<size_t>(firstBack)], "t") -
                  Int(r.shots[static_cast<size_t>(firstView - 1)], "t"),
              13900);
    // The view waits until the exit is within what 80 km/h cover in its
    // 14 seconds (311 m): the near form (400 m) comes first.
    EXPECT_LE(Int(r.shots[static_cast<size_t>(firstView)], "dist_m"), 311);
    EXPECT_LT(nearShot, firstView);
    EXPECT_GT(nextTurn, nearShot);

    // The view covers the map: the blue sign over the sky.
    const Png view = ReadShot(r.shotsDir, firstView + 1);
    EXPECT_GT(view.B(600, 100), 120);
    EXPECT_LT(view.R(600, 100), 60);
}

TEST_F(TavrinDrive, LaneBarShowsBeforeALaneTaggedJunction) {
    DriveSpec spec;
    spec.from = "48.0255,8.0087";
    spec.to = "48.0300,8.0180";
    spec.kmh = 70;
    spec.fixes = 5;
    const DriveResult r = Drive(spec);
    CheckRouteAndShots(r, spec.fixes);
    int lanes = 0;
    for (const Fields& s : r.shots) {
        if (Int(s, "lanes") > 0 && s.at("road") == "Bahnhofstrasse") ++lanes;
    }
    EXPECT_GE(lanes, spec.fixes - 2);
}

// Flat, north up and tilted on each screen size: the vehicle icon at the
// view's focus, the panel over the map; the tilted view has its sky.
TEST_F(TavrinDrive, FollowsTheRouteInEachViewAndScreenSize) {
    struct Case {
        const char* screen;
        const char* view;
        int viewMode;
    };
    const Case cases[] = {{"800x480", "3d", 1}, {"480x272", "2d", 0}, {"320x240", "north", 2}, {"320x240", "3d", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.view);
        DriveSpec spec;
        spec.from = "48.0052,7.9870";
        spec.to = "48.0080,7.9930";
        spec.fixes = 4;
        spec.screen = c.screen;
        spec.extra = {"--view", c.view};
        const DriveResult r = Drive(spec, std::string(c.screen) + c.view);
        CheckRouteAndShots(r, spec.fixes);
        if (r.shots.size() != static_cast<size_t>(spec.fixes)) continue;
        const int32_t w = std::atoi(c.screen), h = std::atoi(std::strchr(c.screen, 'x') + 1);
        const Fields& last = r.shots.back();
        EXPECT_EQ(Int(last, "view"), c.viewMode);
        EXPECT_EQ(last.at("route"), "1");
        EXPECT_NE(last.at("panel"), "none");
        const int32_t vy = std::atoi(last.at("vehicle").substr(last.at("vehicle").find(',') + 1).c_str());
        EXPECT_EQ(vy, c.viewMode == 2 ? h / 2 : 2 * h / 3) << r.shotLines.back();
        const Png png = ReadShot(r.shotsDir, spec.fixes);
        EXPECT_EQ(png.width, w);
        EXPECT_EQ(png.height, h);
        if (c.viewMode == 1 && png.width == w) {
            // Sky blue at the top of the tilted map.
            EXPECT_GT(png.B(w / 4, 3), png.R(w / 4, 3));
        }
    }
}

TEST_F(TavrinDrive, RealExtractDriveRoutesAndShowsTheRoadAndItsLimit) {
    DriveSpec spec;
    spec.source = nav::test::RealExtractPath("andorra.osm.pbf");
    spec.region = "eu";
    spec.from = "42.5063,1.5155";
    spec.to = "42.5100,1.5290";
    spec.fixes = 6;
    const DriveResult r = Drive(spec);
    CheckRouteAndShots(r, spec.fixes);
    ASSERT_FALSE(HasFatalFailure());
    const std::string line = Lines(r.out, "route ")[0];
    EXPECT_NE(line.find(r.toolSummary.substr(r.toolSummary.find("length_m="))), std::string::npos)
        << line << "\n" << r.toolSummary;
    const Fields& last = r.shots.back();
    EXPECT_EQ(last.at("route"), "1");
    EXPECT_NE(last.at("panel"), "none");
    EXPECT_FALSE(last.at("road").empty()) << r.shotLines.back();
    EXPECT_GT(Int(last, "remaining_m"), 0);
}

// The speed-camera warner in the running program: a drive past the card's
// camera shows its alert (category 1, the relation's 70 km/h) on the map
// screen while the camera lies ahead, and ends it once it is passed.
TEST_F(TavrinDrive, CameraAheadShowsItsAlertUntilItIsPassed) {
    DriveSpec spec;
    spec.source = NAV_TEST_DATA_DIR "/osm/cameras.osm";
    spec.from = "48.1000,8.1002";
    spec.to = "48.1000,8.1039";
    spec.kmh = 40;
    spec.fixes = 30;
    const DriveResult r = Drive(spec);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_FALSE(r.shots.empty()) << r.out;
    const auto fixes = LogFixes(tmp_.path() / "run" / "drive.nmea");
    ASSERT_EQ(fixes.size(), r.shots.size());
    size_t alerts = 0, firstAlert = r.shots.size(), lastAlert = 0;
    for (size_t i = 0; i < r.shots.size(); ++i) {
        if (r.shots[i].at("camera") == "-") continue;
        EXPECT_EQ(r.shots[i].at("camera"), "1,70") << r.shotLines[i];
        ++alerts;
        firstAlert = std::min(firstAlert, i);
        lastAlert = i;
    }
    ASSERT_GT(alerts, 0u) << r.out;
    // One alert, from ahead of the camera (8.1020) to about where it stands.
    EXPECT_EQ(alerts, lastAlert - firstAlert + 1);
    EXPECT_LT(fixes[firstAlert].second, 8.1015);
    EXPECT_GT(fixes[lastAlert].second, 8.1012);
    ASSERT_LT(lastAlert + 1, r.shots.size()) << "the drive ends before the camera is passed";
    EXPECT_LT(fixes[lastAlert].second, 8.1030);
}

// The truck edition's restriction warner in the running program: driving
// south to Am Steg, the footbridge's 3.2 m limit ahead shows on the panel
// with a distance that falls as the truck comes nearer.
TEST_F(TavrinDrive, TruckSeesTheFootbridgeLimitAheadComingNearer) {
    DriveSpec spec;
    spec.from = "48.0090,7.9912";
    spec.to = "48.0031,7.9912";
    spec.kmh = 30;
    spec.fixes = 40;
    const DriveResult r = Drive(spec);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_FALSE(r.shots.empty()) << r.out;
    const auto fixes = LogFixes(tmp_.path() / "run" / "drive.nmea");
    ASSERT_EQ(fixes.size(), r.shots.size());
    // maxheight 3.2: kind 0, sub-kind 1, the limit applies (bit 6), 320 cm.
    const std::string code = "0x01401040";
    std::vector<int> distances;
    for (size_t i = 0; i < r.shots.size(); ++i) {
        const std::string& f = r.shots[i].at("restriction");
        if (f.rfind(code + ",", 0) != 0) continue;
        EXPECT_GT(fixes[i].first, 48.0052) << "still shown past the footbridge: " << r.shotLines[i];
        distances.push_back(std::atoi(f.c_str() + code.size() + 1));
    }
    ASSERT_GE(distances.size(), 5u) << r.out;
    EXPECT_GT(distances.front(), distances.back());
    EXPECT_TRUE(std::is_sorted(distances.rbegin(), distances.rend()));
}

}  // namespace
