// navsim --restrictions: the truck restriction warner on a drive. On a small
// card (tests/data/osm/navsim_restrictions.osm) a truck hears the height
// limit, the weight limit, the climb, the side-winds sign and the
// hazardous-goods ban one by one, each with its fields and the link it is
// on; runs repeat line for line; without a profile every restriction is
// announced at once; a small vehicle hears only the signs; the ban for
// lorries is announced close to the turn; a free drive searches along the
// road and is told to turn back. On the demo town's card and the Andorra
// card a 40 t, 4.5 m truck hears each weight and height limit a drive leads
// onto before it arrives, and a 3.5 t, 3 m vehicle none that it keeps to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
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
namespace navsim_restrictions_test {

namespace fs = std::filesystem;
using test::ProgramRun;
using navsim_lines::ErrorOf;
using navsim_lines::Field;
using navsim_lines::Lines;
using navsim_lines::Metres;

const std::vector<std::string> kTruck = {"--height", "4.5", "--weight", "40"};
const std::vector<std::string> kSmall = {"--height", "3", "--weight", "3.5"};

std::string Event(const std::string& line) { return Field(line, "event"); }

// The restriction and restriction-end lines, in order.
std::vector<std::string> Warnings(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(out))
        if (Event(line) == "restriction" || Event(line) == "restriction-end") found.push_back(line);
    return found;
}

std::vector<std::string> Announced(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : Warnings(out))
        if (Event(line) == "restriction") found.push_back(line);
    return found;
}

double Seconds(const std::string& line) { return std::atof(Field(line, "t").c_str()); }

// Every field of a restriction line well formed, and the code's parts
// those its kind, sub and value fields give.
void ExpectWellFormed(const std::string& line) {
    static const std::regex form(
        R"(t=\d+\.\d event=restriction code=0x([0-9A-F]{8}) kind=(\d+) sub=(\d+) value=(\d+) stage=([0-4]) )"
        R"(dist_m=-?\d+ link=-?\d+,-?\d+,0x[0-9A-F]{4} keys=\S+ pos=-?\d+\.\d{6},-?\d+\.\d{6})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    const auto code = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    EXPECT_EQ(std::stoul(m[2]), code & 0xF) << line;
    EXPECT_EQ(std::stoul(m[3]), (code >> 8) & 0xFF) << line;
    EXPECT_EQ(std::stoul(m[4]), (code >> 16) & 0x3FFF) << line;
}

// One drive of a table: navsim's arguments after the points, and what it
// printed.
struct Drive {
    std::string from, to;
    std::vector<std::string> args;
};

std::vector<ProgramRun> RunSideBySide(const fs::path& card, const std::vector<Drive>& drives, const fs::path& dir,
                                      const std::string& name) {
    // The drives wait mostly on the simulated sound: side by side.
    std::vector<std::future<ProgramRun>> runs;
    for (size_t i = 0; i < drives.size(); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            std::vector<std::string> args = {NAV_NAVSIM_EXE, card.string(), drives[i].from, drives[i].to, "--kmh"};
            args.insert(args.end(), drives[i].args.begin(), drives[i].args.end());
            return test::RunProgram(args, dir / (name + std::to_string(i) + ".txt"), test::ErrorOutput::kApart);
        }));
    }
    std::vector<ProgramRun> out;
    for (auto& r : runs) out.push_back(r.get());
    return out;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Talstrasse east, from 80 m past its start to 80 m short of its end;
// Hofweg 440 m north of the junction.
const std::string kWest = "46.0000,7.0010";
const std::string kEast = "46.0000,7.0580";
const std::string kHofweg = "46.0040,7.0480";

class NavsimRestrictions : public ::testing::Test {
protected:
    enum Run { kTruckRun, kAgain, kNoProfile, kSmallRun, kBan, kFree, kRuns };

    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const ProgramRun built =
            test::RunProgram({NAV_MKCARD_EXE, test::DataPath("osm/navsim_restrictions.osm"), Card().string()},
                             dir_->path() / "mkcard.txt");
        ASSERT_EQ(built.exitCode, 0) << built.out;
        // A truck's route keeps off the limited bridges, and this road has
        // no other way: the drives are routed as a car's, with a truck's
        // profile.
        const std::vector<std::string> car = {"90", "--restrictions", "--profile", "car"};
        const std::vector<Drive> drives = {
            {kWest, kEast, Joined(Joined(car, kTruck), {"--hazard", "1"})},
            {kWest, kEast, Joined(Joined(car, kTruck), {"--hazard", "1"})},
            {kWest, kEast, Joined(car, {"--no-profile"})},
            {kWest, kEast, Joined(car, kSmall)},
            {"46.0000,7.0400", kHofweg, Joined(car, kTruck)},
            // Past the low bridge to the top of the climb.
            {"46.0000,7.0120", "46.0000,7.0320", Joined(Joined(car, kTruck), {"--free"})},
        };
        runs_ = new std::vector<ProgramRun>(RunSideBySide(Card(), drives, dir_->path(), "drive"));
    }
    static void TearDownTestSuite() {
        delete runs_;
        runs_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path Card() { return dir_->path() / "card"; }
    static const ProgramRun& Of(Run r) { return (*runs_)[r]; }
    static std::string ErrorOfRun(Run r) { return ErrorOf(dir_->path() / ("drive" + std::to_string(r) + ".txt")); }

    // The start and end node of a link, as mapdump tells them (lat,lon).
    static std::vector<std::string> Nodes(const std::string& link) {
        const ProgramRun r = test::RunProgram(
            {NAV_MAPDUMP_EXE, (Card() / "tavrin" / "db" / "navimap.zfs").string(), "--link", link},
            dir_->path() / "link.txt", test::ErrorOutput::kApart);
        std::vector<std::string> nodes;
        for (const std::string& line : Lines(r.out)) {
            double lon = 0, lat = 0;
            if (std::sscanf(line.c_str(), " start node %*d at %lf,%lf", &lon, &lat) == 2 ||
                std::sscanf(line.c_str(), " end node %*d at %lf,%lf", &lon, &lat) == 2) {
                char text[48];
                std::snprintf(text, sizeof text, "%.6f,%.6f", lat, lon);
                nodes.push_back(text);
            }
        }
        return nodes;
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline std::vector<ProgramRun>* runs_ = nullptr;
};

// What the fixture's road holds, in the order driven east: where each
// restriction begins, or for the sign of a node, the node.
struct Expected {
    const char* code;
    const char* at;
    const char* stage;
};

TEST_F(NavsimRestrictions, TruckHearsEachRestrictionOnceWithItsFields) {
    const ProgramRun& r = Of(kTruckRun);
    ASSERT_EQ(r.exitCode, 0) << r.out << ErrorOfRun(kTruckRun);
    EXPECT_NE(r.out.find("event=arrived"), std::string::npos) << r.out;
    const Expected expected[] = {
        // 3.8 m, first seen 546 m ahead.
        {"0x017C1040", "46.000000,7.008000", "1"},
        // 7.5 t, as soon as the bridge before it is passed: 594 m ahead,
        // at the same stage as that one.
        {"0x02EE1041", "46.000000,7.018000", "1"},
        // The climb of 10.00 % (sign 6) and the side winds (sign 10),
        // within 450 m; signs tell no measure: stage 0.
        {"0x03E8060C", "46.000000,7.028000", "0"},
        {"0x00000A0C", "46.000000,7.040000", "0"},
        // Closed to every class of hazardous goods: the truck carries
        // class 1.
        {"0x00001045", "46.000000,7.048000", "1"},
    };
    const std::vector<std::string> warnings = Warnings(r.out);
    ASSERT_EQ(warnings.size(), 2 * std::size(expected)) << r.out;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const std::string& line = warnings[2 * i];
        SCOPED_TRACE(line);
        ExpectWellFormed(line);
        EXPECT_EQ(Field(line, "code"), e.code);
        EXPECT_EQ(Field(line, "stage"), e.stage);
        // Guided: nothing but the prefix.
        EXPECT_EQ(Field(line, "keys"), "camera_prefix");
        const double dist = std::atof(Field(line, "dist_m").c_str());
        EXPECT_GT(dist, 0);
        EXPECT_LE(dist, 950);
        EXPECT_NEAR(Metres(Field(line, "pos"), e.at), dist, 5);
        // The link named is the one the restriction is on: it ends there.
        bool touches = false;
        for (const std::string& node : Nodes(Field(line, "link"))) touches |= Metres(node, e.at) < 5;
        EXPECT_TRUE(touches) << Field(line, "link");
        // Each is over before the next is told.
        const std::string& end = warnings[2 * i + 1];
        EXPECT_EQ(Event(end), "restriction-end") << end;
        EXPECT_GE(Seconds(end), Seconds(line));
        if (i + 1 < std::size(expected)) {
            EXPECT_LE(Seconds(end), Seconds(warnings[2 * i + 2]));
        }
    }
    // Among the others in time order.
    double last = 0;
    for (const std::string& line : Lines(r.out)) {
        if (line.rfind("t=", 0) != 0) continue;
        EXPECT_GE(Seconds(line), last) << line;
        last = Seconds(line);
    }
}

TEST_F(NavsimRestrictions, SecondRunPrintsTheSameLines) {
    ASSERT_EQ(Of(kAgain).exitCode, 0) << ErrorOfRun(kAgain);
    ASSERT_FALSE(Warnings(Of(kTruckRun).out).empty());
    EXPECT_EQ(Of(kAgain).out, Of(kTruckRun).out);
}

TEST_F(NavsimRestrictions, WhatEachVehicleIsTold) {
    const struct {
        Run run;
        std::vector<std::string> codes;
        const char* stages;
    } rows[] = {
        // Without a profile every restriction concerns the vehicle, and
        // none of its measures is known: all at once, stage 0.
        {kNoProfile, {"0x017C1040", "0x02EE1041", "0x03E8060C", "0x00000A0C", "0x00001045"}, "00000"},
        // 3 m and 3.5 t, no dangerous goods: only the signs.
        {kSmallRun, {"0x03E8060C", "0x00000A0C"}, "00"},
        // Hofweg is closed to lorries: told within 100 m of the turn, as
        // a close ban.
        {kBan, {"0x00001046"}, "4"},
    };
    for (const auto& row : rows) {
        const ProgramRun& r = Of(row.run);
        SCOPED_TRACE(r.out);
        ASSERT_EQ(r.exitCode, 0) << ErrorOfRun(row.run);
        EXPECT_NE(r.out.find("event=arrived"), std::string::npos);
        std::vector<std::string> codes;
        std::string stages;
        for (const std::string& line : Announced(r.out)) {
            ExpectWellFormed(line);
            codes.push_back(Field(line, "code"));
            stages += Field(line, "stage");
        }
        EXPECT_EQ(codes, row.codes);
        EXPECT_EQ(stages, row.stages);
    }
    const std::vector<std::string> ban = Announced(Of(kBan).out);
    ASSERT_EQ(ban.size(), 1u);
    EXPECT_LE(std::atoi(Field(ban[0], "dist_m").c_str()), 100);
}

// Without the route in the engine the warner searches along the road: the
// weight limit 464 m ahead comes with the advice to turn back, the climb
// after it as the sign.
TEST_F(NavsimRestrictions, FreeDriveSearchesAlongTheRoad) {
    const ProgramRun& r = Of(kFree);
    ASSERT_EQ(r.exitCode, 0) << r.out << ErrorOfRun(kFree);
    EXPECT_EQ(r.out.find("event=arrived"), std::string::npos) << r.out;
    const std::vector<std::string> told = Announced(r.out);
    ASSERT_EQ(told.size(), 2u) << r.out;
    EXPECT_EQ(Field(told[0], "code"), "0x02EE1041");
    EXPECT_EQ(Field(told[0], "stage"), "2");
    EXPECT_EQ(Field(told[0], "keys"), "camera_prefix,uturn_dead");
    EXPECT_EQ(Field(told[1], "code"), "0x03E8060C");
    EXPECT_EQ(Field(told[1], "keys"), "camera_prefix");
}

TEST_F(NavsimRestrictions, UsageErrors) {
    const std::vector<std::string> cases[] = {
        {"--demo", "--restrictions"},
        {"--kmh", "90", "--free"},
        {"--kmh", "90", "--no-profile"},
        {"--kmh", "90", "--hazard", "1"},
        {"--kmh", "90", "--restrictions", "--hazard", "0"},
        {"--kmh", "90", "--restrictions", "--hazard", "24"},
        {"--kmh", "90", "--restrictions", "--hazard", "1,2,3"},
        {"--kmh", "90", "--restrictions", "--hazard", "1,"},
        {"--kmh", "90", "--restrictions", "--no-profile", "--hazard", "1"},
        {"--kmh", "90", "--restrictions", "--free", "--wrong-turn", "1"},
        {"--kmh", "90", "--restrictions", "--height", "1e9"},
    };
    std::vector<std::future<ProgramRun>> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            return test::RunProgram(Joined({NAV_NAVSIM_EXE, Card().string(), kWest, kEast}, cases[i]),
                                    dir_->path() / ("usage" + std::to_string(i) + ".txt"),
                                    test::ErrorOutput::kApart);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string text;
        for (const std::string& a : cases[i]) text += a + " ";
        SCOPED_TRACE(text);
        const ProgramRun r = runs[i].get();
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
}

// A drive onto a road with a limit: the limit a 40 t, 4.5 m truck is told
// of before it arrives, and whether a 3.5 t, 3 m vehicle is told of it.
struct LimitDrive {
    const char* road;
    const char* from;
    const char* to;
    const char* kind;
    const char* value;  // hundredths of metres or tonnes
    bool smallToo;
};

void CheckLimitDrives(const fs::path& card, const std::vector<LimitDrive>& limits, const fs::path& dir,
                      const std::string& name) {
    std::vector<Drive> drives;
    for (const LimitDrive& l : limits) {
        drives.push_back({l.from, l.to, Joined({"50", "--restrictions", "--profile", "truck"}, kTruck)});
        drives.push_back({l.from, l.to, Joined({"50", "--restrictions", "--profile", "truck"}, kSmall)});
    }
    const std::vector<ProgramRun> runs = RunSideBySide(card, drives, dir, name);
    for (size_t i = 0; i < limits.size(); ++i) {
        const LimitDrive& l = limits[i];
        for (const bool small : {false, true}) {
            const size_t at = 2 * i + (small ? 1 : 0);
            const ProgramRun& r = runs[at];
            SCOPED_TRACE(testing::Message() << l.road << (small ? ", 3.5 t 3 m" : ", 40 t 4.5 m") << "\n" << r.out);
            ASSERT_EQ(r.exitCode, 0) << ErrorOf(dir / (name + std::to_string(at) + ".txt"));
            double arrived = -1;
            for (const std::string& line : Lines(r.out))
                if (Event(line) == "arrived") arrived = Seconds(line);
            ASSERT_GE(arrived, 0);
            bool told = false;
            for (const std::string& line : Announced(r.out)) {
                ExpectWellFormed(line);
                // Limits of other kinds the small vehicle keeps to are
                // never told.
                if (small && !l.smallToo) {
                    EXPECT_GE(std::atoi(Field(line, "kind").c_str()), 5) << line;
                }
                if (Field(line, "kind") != l.kind || Field(line, "value") != l.value) continue;
                told = true;
                EXPECT_LE(Seconds(line), arrived) << line;
                EXPECT_GT(std::atoi(Field(line, "dist_m").c_str()), 0) << line;
            }
            EXPECT_EQ(told, !small || l.smallToo);
        }
    }
}

TEST(NavsimRestrictionsReal, DemoTownTellsATruckOfEachLimit) {
    const test::TempDir dir;
    const fs::path card = dir.path() / "card";
    const ProgramRun built = test::RunProgram({NAV_MKCARD_EXE, NAV_DEMO_OSM, card.string()}, dir.path() / "mk.txt");
    ASSERT_EQ(built.exitCode, 0) << built.out;
    CheckLimitDrives(card,
                     {
                         // North from Rosenweg's south end under the
                         // railway bridge: its 3.5 m comes before its 7.5 t
                         // on the same link, and is the one told.
                         {"Rosenweg", "48.0055,8.0012", "48.0100,8.0012", "0", "350", false},
                         // South into Am Steg, under the footbridge.
                         {"Am Steg", "48.0052,7.9950", "48.0045,7.9912", "0", "320", false},
                         // On over the mill-stream bridge.
                         {"mill-stream bridge", "48.0052,7.9950", "48.0034,7.9912", "1", "1200", false},
                     },
                     dir.path(), "demo");

    // Free along Ahornweg and up Bergstrasse: the climb's sign.
    const ProgramRun r = test::RunProgram(
        Joined({NAV_NAVSIM_EXE, card.string(), "48.0100,7.9862", "48.0112,7.9930", "--kmh", "50", "--restrictions",
                "--profile", "truck", "--free"},
               kTruck),
        dir.path() / "grade.txt", test::ErrorOutput::kApart);
    ASSERT_EQ(r.exitCode, 0) << ErrorOf(dir.path() / "grade.txt");
    const std::vector<std::string> told = Announced(r.out);
    ASSERT_FALSE(told.empty()) << r.out;
    ExpectWellFormed(told[0]);
    EXPECT_EQ(Field(told[0], "kind"), "12") << told[0];
    EXPECT_EQ(Field(told[0], "sub"), "6") << told[0];
    EXPECT_EQ(Field(told[0], "value"), "1000") << told[0];
    EXPECT_LE(std::atoi(Field(told[0], "dist_m").c_str()), 450) << told[0];
    // Once for the whole climb, not again on each of its links.
    EXPECT_EQ(told.size(), 1u) << r.out;
}

TEST(NavsimRestrictionsReal, AndorraTellsATruckOfEachLimit) {
    fs::path card;
    std::string error;
    ASSERT_TRUE(test::RealCard("andorra", &card, &error)) << error;
    const test::TempDir dir;
    CheckLimitDrives(card,
                     {
                         // East on the CG-2 into the Envalira tunnel, 4.3 m.
                         {"Tunel d'Envalira", "42.5500,1.6960", "42.5442,1.7060", "0", "430", false},
                         // West onto the CS-320, 2.1 t: lighter than 3.5 t,
                         // so the small vehicle is told too.
                         {"Carretera dels Cortals", "42.5322,1.5150", "42.5310,1.5087", "1", "210", true},
                     },
                     dir.path(), "andorra");
}

}  // namespace navsim_restrictions_test
}  // namespace
}  // namespace nav
