// navsim --cameras: the speed-camera warner on a drive. On a small card
// (tests/data/osm/navsim_cameras.osm) a drive east alerts the camera ahead
// with its fields, follows the section control, leaves alone the camera of
// a street no road joins and, across the border, alerts a French camera as
// a risk zone from farther away; runs repeat line for line, a silent warner
// alerts the same, a card without its database drives on. On the Andorra
// card a drive past each camera alerts it once with its limit, and a drive
// far from every camera alerts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/data_path.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "navsim_lines.h"
#include "real_cards.h"

namespace nav {
namespace {
namespace navsim_cameras_test {

namespace fs = std::filesystem;
using test::ProgramRun;
using navsim_lines::ErrorOf;
using navsim_lines::Field;
using navsim_lines::Lines;
using navsim_lines::Metres;

// East along the road, from Deutschland into France.
const std::string kFrom = "45.0000,7.0010";
const std::string kTo = "45.0000,7.0580";
// Short of the section control.
const std::string kNear = "45.0000,7.0120";

bool IsCameraEvent(const std::string& line) {
    const std::string e = Field(line, "event");
    return e == "camera-alert" || e == "camera-end" || e == "section";
}

std::vector<std::string> CameraEvents(const std::string& out) {
    std::vector<std::string> events;
    for (const std::string& line : Lines(out))
        if (IsCameraEvent(line)) events.push_back(line);
    return events;
}

std::vector<std::string> Alerts(const std::string& out) {
    std::vector<std::string> alerts;
    for (const std::string& line : Lines(out))
        if (Field(line, "event") == "camera-alert") alerts.push_back(line);
    return alerts;
}

class NavsimCameras : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const ProgramRun built = test::RunProgram(
            {NAV_MKCARD_EXE, test::DataPath("osm/navsim_cameras.osm"), Card().string()}, dir_->path() / "mkcard.txt");
        ASSERT_EQ(built.exitCode, 0) << built.out;
        drive_ = new ProgramRun(Drive(Card(), {"--kmh", "90", "--cameras"}, "drive.txt"));
    }
    static void TearDownTestSuite() {
        delete drive_;
        drive_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path Card() { return dir_->path() / "card"; }
    static ProgramRun Drive(const fs::path& card, std::vector<std::string> more, const std::string& out,
                            const std::string& to = kTo) {
        std::vector<std::string> args = {NAV_NAVSIM_EXE, card.string(), kFrom, to};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunProgram(args, dir_->path() / out, test::ErrorOutput::kApart);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline ProgramRun* drive_ = nullptr;
};

TEST_F(NavsimCameras, DriveAlertsTheCamerasAheadWithTheirFieldsAndFollowsTheSection) {
    ASSERT_NE(drive_, nullptr);
    ASSERT_EQ(drive_->exitCode, 0) << drive_->out << ErrorOf(dir_->path() / "drive.txt");
    const std::vector<std::string> lines = Lines(drive_->out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "cameras=5 status=0 version=1");
    EXPECT_NE(drive_->out.find("event=arrived"), std::string::npos) << drive_->out;
    // With the others, in time order.
    double last = 0;
    for (const std::string& line : lines) {
        if (line.rfind("t=", 0) != 0) continue;
        const double t = std::atof(Field(line, "t").c_str());
        EXPECT_GE(t, last) << line;
        last = t;
    }

    const std::vector<std::string> events = CameraEvents(drive_->out);
    std::vector<std::string> kinds;
    for (const std::string& e : events)
        kinds.push_back(Field(e, "event") + (Field(e, "event") == "section" ? Field(e, "state") : ""));
    // The camera, the section's start with its state, its end and the
    // state over (specs_end is spoken then), the French camera. The street
    // to the north is not reachable from the road: nothing.
    const std::vector<std::string> expected = {"camera-alert", "camera-end",   "camera-alert", "section1",
                                               "camera-end",   "camera-alert", "camera-end",   "section0",
                                               "camera-alert"};
    ASSERT_EQ(kinds, expected) << drive_->out;
    EXPECT_EQ(Field(events[3], "t"), Field(events[2], "t"));
    EXPECT_EQ(Field(events[7], "t"), Field(events[6], "t"));

    const struct {
        size_t at;
        const char* point;
        const char* category;
        const char* alertClass;
        const char* value;
        const char* keys;
        double nearest, farthest;  // dist_m
    } alerts[] = {
        // Watching eastbound traffic, 50 km/h: within 280 m.
        {0, "45.00000,7.01000", "1", "1", "50", "camera_prefix,gatso,limit_50kph", 70, 280},
        // Section points wait until 290 m; the end is alerted in the section.
        {2, "45.00000,7.01600", "20", "1", "60", "camera_prefix,specs_start,limit_60kph", 70, 290},
        {5, "45.00000,7.02400", "21", "1", "60", "specs", 70, 380},
        // In France a risk zone from 800 m, beyond the 630 m of a 90 km/h
        // camera elsewhere: the country of the road reached the warner.
        {8, "45.00000,7.05200", "24", "2", "90", "camera_prefix,risk_zone,limit_90kph", 630, 800},
    };
    for (const auto& a : alerts) {
        const std::string& line = events[a.at];
        SCOPED_TRACE(line);
        EXPECT_EQ(Field(line, "point"), a.point);
        EXPECT_EQ(Field(line, "category"), a.category);
        EXPECT_EQ(Field(line, "class"), a.alertClass);
        EXPECT_EQ(Field(line, "value"), a.value);
        EXPECT_EQ(Field(line, "unit"), "kmh");
        EXPECT_EQ(Field(line, "keys"), a.keys);
        EXPECT_EQ(Field(line, "extra"), "0");
        const double dist = std::atof(Field(line, "dist_m").c_str());
        EXPECT_GT(dist, a.nearest);
        EXPECT_LE(dist, a.farthest);
        // The distance is the one from the position given to the point.
        EXPECT_NEAR(Metres(Field(line, "pos"), a.point), dist, 3);
    }
    for (const size_t end : {1, 4, 6}) EXPECT_EQ(Field(events[end], "extra"), "0") << events[end];
}

TEST_F(NavsimCameras, SecondRunPrintsTheSameLines) {
    ASSERT_NE(drive_, nullptr);
    const ProgramRun again = Drive(Card(), {"--kmh", "90", "--cameras"}, "again.txt");
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, drive_->out);
}

TEST_F(NavsimCameras, SilentWarnerAlertsTheSameWithoutKeys) {
    ASSERT_NE(drive_, nullptr);
    const ProgramRun quiet = Drive(Card(), {"--kmh", "90", "--cameras", "--camera-voice", "off"}, "quiet.txt");
    ASSERT_EQ(quiet.exitCode, 0) << ErrorOf(dir_->path() / "quiet.txt");
    std::vector<std::string> spoken = CameraEvents(drive_->out);
    for (std::string& line : spoken) {
        const std::string keys = " keys=" + Field(line, "keys") + " ";
        const size_t at = line.find(keys);
        if (at != std::string::npos) line.replace(at, keys.size(), " keys=- ");
    }
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(CameraEvents(quiet.out), spoken);
}

// The drive answers from the card root's files: the copies in tavrin/db
// stay.
TEST_F(NavsimCameras, CardWithoutItsDatabaseDrivesOn) {
    const struct {
        const char* removed;
        const char* first;
    } cases[] = {
        {"warn.db", "cameras=0 status=-1 version=-"},
        {"warn.inf", "cameras=0 status=-2 version=-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        const fs::path card = dir_->path() / (std::string("without-") + c.removed);
        fs::copy(Card(), card, fs::copy_options::recursive);
        ASSERT_TRUE(fs::remove(card / c.removed));
        const ProgramRun r = Drive(card, {"--kmh", "90", "--cameras"}, "without.txt", kNear);
        EXPECT_EQ(r.exitCode, 0) << ErrorOf(dir_->path() / "without.txt");
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        EXPECT_TRUE(CameraEvents(r.out).empty()) << r.out;
        EXPECT_NE(r.out.find("event=arrived"), std::string::npos) << r.out;
    }
}

// A receiver log of the same road: the same alerts.
TEST_F(NavsimCameras, ReceiverLogIsWarnedAsTheFixedSpeedDrive) {
    ASSERT_NE(drive_, nullptr);
    const fs::path log = dir_->path() / "drive.nmea";
    const ProgramRun written = test::RunProgram(
        {NAV_ROUTE_EXE, Card().string(), kFrom, kTo, "--nmea", log.string(), "--kmh", "90"}, dir_->path() / "nmea.txt");
    ASSERT_EQ(written.exitCode, 0) << written.out;
    const ProgramRun r = Drive(Card(), {"--gps-log", log.string(), "--cameras"}, "log.txt");
    ASSERT_EQ(r.exitCode, 0) << ErrorOf(dir_->path() / "log.txt");
    auto told = [](const std::string& out) {
        std::vector<std::string> seen;
        for (const std::string& e : CameraEvents(out)) {
            seen.push_back(Field(e, "event") + " " + Field(e, "state") + " " + Field(e, "point") + " " +
                           Field(e, "keys"));
        }
        return seen;
    };
    ASSERT_FALSE(told(r.out).empty()) << r.out;
    EXPECT_EQ(told(r.out), told(drive_->out));
}

TEST_F(NavsimCameras, UsageErrors) {
    const std::vector<std::string> cases[] = {
        {"--demo", "--cameras"},
        {"--kmh", "90", "--camera-voice", "off"},
        {"--kmh", "90", "--cameras", "--camera-voice", "quiet"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(Drive(Card(), args, "usage.txt").exitCode, 2);
    }
}

// The Andorra extract's seven highway=speed_camera nodes, as its card
// stores them, each passed by a short drive.
class NavsimAndorraCameras : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(test::RealCard("andorra", &card_, &error)) << error;
        dir_ = new test::TempDir;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static ProgramRun Drive(const std::string& from, const std::string& to, const std::string& out) {
        return test::RunProgram({NAV_NAVSIM_EXE, card_.string(), from, to, "--kmh", "90", "--cameras"},
                                dir_->path() / out, test::ErrorOutput::kApart);
    }

    static inline fs::path card_;
    static inline test::TempDir* dir_ = nullptr;
};

struct AndorraCamera {
    const char* point;
    const char* speedKey;  // check_speed where the limit is unknown
};

const AndorraCamera kAndorraCameras[] = {
    {"42.52319,1.56161", "limit_90kph"}, {"42.54800,1.69809", "limit_60kph"}, {"42.44664,1.48222", "limit_70kph"},
    {"42.52188,1.55937", "limit_70kph"}, {"42.54564,1.72991", "check_speed"}, {"42.55245,1.50846", "check_speed"},
    {"42.50712,1.53750", "limit_60kph"},
};

TEST_F(NavsimAndorraCameras, EachCameraARouteCanPassAlertsOnceWithItsLimit) {
    const struct {
        const char* from;
        const char* to;
        std::vector<const char*> passed;
    } drives[] = {
        // The CG-2 in Escaldes: two cameras 250 m apart, the second
        // ending the first's alert.
        {"42.51824,1.54999", "42.52241,1.56762", {"42.52188,1.55937", "42.52319,1.56161"}},
        {"42.55789,1.69809", "42.54456,1.70201", {"42.54800,1.69809"}},
        {"42.44028,1.47360", "42.45202,1.48286", {"42.44664,1.48222"}},
        // A lane of Pas de la Casa 30 m from the camera.
        {"42.54405,1.72000", "42.54670,1.74000", {"42.54564,1.72991"}},
        {"42.56234,1.50846", "42.54901,1.51238", {"42.55245,1.50846"}},
        {"42.50712,1.52408", "42.50712,1.54360", {"42.50712,1.53750"}},
    };
    // The drives wait mostly on the simulated sound: side by side.
    std::vector<std::future<ProgramRun>> runs;
    for (size_t i = 0; i < std::size(drives); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            return Drive(drives[i].from, drives[i].to, "andorra" + std::to_string(i) + ".txt");
        }));
    }
    std::vector<std::string> covered;
    for (size_t i = 0; i < std::size(drives); ++i) {
        const ProgramRun r = runs[i].get();
        SCOPED_TRACE(testing::Message() << drives[i].from << " " << drives[i].to << "\n" << r.out);
        ASSERT_EQ(r.exitCode, 0) << ErrorOf(dir_->path() / ("andorra" + std::to_string(i) + ".txt"));
        const std::vector<std::string> alerts = Alerts(r.out);
        std::vector<std::string> points;
        for (const std::string& a : alerts) {
            // Low bridges on the way are the card's too; no other camera.
            if (Field(a, "category") == "22") continue;
            points.push_back(Field(a, "point"));
            for (const AndorraCamera& c : kAndorraCameras) {
                if (Field(a, "point") != c.point) continue;
                EXPECT_EQ(Field(a, "keys"), std::string("camera_prefix,gatso,") + c.speedKey) << a;
                EXPECT_EQ(Field(a, "category"), "1") << a;
            }
        }
        EXPECT_EQ(points, std::vector<std::string>(drives[i].passed.begin(), drives[i].passed.end()));
        covered.insert(covered.end(), points.begin(), points.end());
    }
    std::vector<std::string> all;
    for (const AndorraCamera& c : kAndorraCameras) all.push_back(c.point);
    std::sort(all.begin(), all.end());
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(covered, all);
}

// In Canillo: the route stays more than 1.5 km from every camera.
TEST_F(NavsimAndorraCameras, DriveFarFromEveryCameraAlertsNothing) {
    const std::string from = "42.56700,1.59800", to = "42.57600,1.60500";
    const fs::path path = dir_->path() / "far.json";
    ASSERT_EQ(test::RunProgram({NAV_ROUTE_EXE, card_.string(), from, to, "--geojson", path.string()},
                               dir_->path() / "far-route.txt")
                  .exitCode,
              0);
    std::ifstream in(path);
    const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int vertices = 0;
    for (size_t at = json.find("[", json.find("\"coordinates\"")); at != std::string::npos;
         at = json.find("[", at + 1)) {
        double lon = 0, lat = 0;
        if (std::sscanf(json.c_str() + at, "[%lf,%lf]", &lon, &lat) != 2) continue;
        ++vertices;
        char here[64];
        std::snprintf(here, sizeof here, "%.6f,%.6f", lat, lon);
        for (const AndorraCamera& c : kAndorraCameras) EXPECT_GT(Metres(here, c.point), 1500) << here;
    }
    EXPECT_GE(vertices, 2) << json;

    const ProgramRun r = Drive(from, to, "far.txt");
    ASSERT_EQ(r.exitCode, 0) << ErrorOf(dir_->path() / "far.txt");
    EXPECT_EQ(Lines(r.out)[0], "cameras=9 status=0 version=1");
    EXPECT_TRUE(CameraEvents(r.out).empty()) << r.out;
}

}  // namespace navsim_cameras_test
}  // namespace
}  // namespace nav
