// Headless runs of the program through the map screen's controls and a
// drive that leaves its route: each step's state line (and a shot) shows
// what the step changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

// A device folder holding a copy of the card, laid out as the program
// looks for it; the scripts look and tap, so the card has no voice prompts.
fs::path Device(const fs::path& base, const std::string& source, const std::string& region) {
    const fs::path device = base / "device";
    PutCardOnDevice(Card(source, region, Voices::kNone), device);
    return device;
}

// Mean brightness of the map between the bar and the information bar.
double MapBrightness(const Png& p) {
    double sum = 0;
    int n = 0;
    for (int32_t y = 90; y < 400; y += 7) {
        for (int32_t x = 100; x < 700; x += 7) {
            sum += p.R(x, y) + p.G(x, y) + p.B(x, y);
            ++n;
        }
    }
    return n > 0 ? sum / (3.0 * n) : 0;
}

// One step of the script: its input (empty: none), then at +400 ms its
// state line and shot, which `check` reads against the line before.
struct Step {
    const char* what;
    std::string input;
    int waitMs;  // before the input, after the last step's state line
    std::function<void(const Fields& now, const Fields& before)> check;
};

// The map screen at 800x480 on platform 2, whose hardware key (225) opens
// the notice page.
void RunControlsScript(const std::string& source, const std::string& region) {
    nav::test::TempDir tmp;
    const fs::path device = Device(tmp.path(), source, region);
    const fs::path shots = tmp.path() / "shots";
    fs::create_directories(shots);

    auto same = [](const Fields& now, const Fields& before, std::initializer_list<const char*> keys) {
        for (const char* k : keys) EXPECT_EQ(now.at(k), before.at(k)) << k;
    };
    auto mapShown = [](const Fields& now) {
        EXPECT_EQ(now.at("shown"), "1");
        EXPECT_EQ(now.at("pages"), "0");
        EXPECT_EQ(now.at("top"), "-");
    };
    auto pageOver = [](const Fields& now, const char* page) {
        EXPECT_EQ(now.at("shown"), "0");
        EXPECT_EQ(now.at("pages"), "1");
        EXPECT_EQ(now.at("top"), page);
    };
    const std::vector<Step> steps = {
        {"the notice's OK", "tap 680 380", 900,
         [&](const Fields& now, const Fields&) {
             mapShown(now);
             EXPECT_EQ(now.at("bar"), "0");
             EXPECT_EQ(now.at("day"), "1");
         }},
        {"the bar's opener", "tap 400 35", 100,
         [&](const Fields& now, const Fields& before) {
             mapShown(now);
             EXPECT_EQ(now.at("bar"), "1");
             same(now, before, {"scale", "view", "day"});
         }},
        {"zoom in", "tap 768 205", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(now.at("bar"), "1");
             EXPECT_EQ(Int(now, "scale"), std::max(Int(before, "scale") * 3 / 4, 2500));
             EXPECT_EQ(now.at("target"), now.at("scale"));
         }},
        {"zoom out", "tap 32 205", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(now.at("bar"), "1");
             EXPECT_EQ(Int(now, "scale"), Int(before, "scale") * 5 / 4);
         }},
        // Flat, tilted, north up, round again.
        {"view mode", "tap 402 35", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(Int(now, "view"), (Int(before, "view") + 1) % 3);
             same(now, before, {"bar", "day"});
         }},
        {"view mode", "tap 402 35", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(Int(now, "view"), (Int(before, "view") + 1) % 3);
         }},
        {"view mode", "tap 402 35", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(Int(now, "view"), (Int(before, "view") + 1) % 3);
         }},
        {"night", "tap 494 35", 100,
         [&](const Fields& now, const Fields& before) {
             EXPECT_EQ(now.at("day"), "0");
             EXPECT_EQ(now.at("bar"), "1");
             same(now, before, {"view", "scale"});
         }},
        {"the bar closes by itself", "", 3000,
         [&](const Fields& now, const Fields& before) {
             mapShown(now);
             EXPECT_EQ(now.at("bar"), "0");
             same(now, before, {"view", "day"});
         }},
        {"a tap on the map", "tap 400 250", 100, [&](const Fields& now, const Fields&) { pageOver(now, "MainMenuPage"); }},
        {"its tab bar's close icon", "tap 764 40", 100,
         [&](const Fields& now, const Fields& before) {
             mapShown(now);
             same(now, before, {"view", "day"});
         }},
        {"the hardware key", "key 225", 100, [&](const Fields& now, const Fields&) { pageOver(now, "NoticePage"); }},
        {"the notice's first button", "tap 330 178", 100, [&](const Fields& now, const Fields&) { mapShown(now); }},
        {"the hardware key", "key 225", 100, [&](const Fields& now, const Fields&) { pageOver(now, "NoticePage"); }},
        {"the notice's second button", "tap 470 178", 100, [&](const Fields& now, const Fields&) { mapShown(now); }},
    };

    std::string script;
    int at = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        at += steps[i].waitMs;
        if (!steps[i].input.empty()) script += std::to_string(at) + " " + steps[i].input + "\n";
        at += 400;
        char shot[32];
        std::snprintf(shot, sizeof shot, "%04zu.png", i + 1);
        script += std::to_string(at) + " state\n" + std::to_string(at) + " shot " + (shots / shot).string() + "\n";
    }
    script += std::to_string(at + 200) + " quit\n";
    std::ofstream(tmp.path() / "script.txt") << script;

    const nav::test::ProgramRun run = nav::test::RunProgram(
        {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script", (tmp.path() / "script.txt").string(),
         "--screen=800x480", "--platform_type=NAVIGATION", "--oem_info=TAVRIN-NAV-P2"},
        tmp.path() / "out.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out, "state ");
    ASSERT_EQ(lines.size(), steps.size()) << run.out;
    Fields before;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::to_string(i + 1) + " " + steps[i].what + ": " + lines[i]);
        const Fields now = ParseState(lines[i]);
        steps[i].check(now, i == 0 ? now : before);
        before = now;
    }

    // The shots: the bar over the map, the night map darker than the day's,
    // the main menu on its white page.
    const Png bar = ReadShot(shots, 2);
    ASSERT_EQ(bar.width, 800);
    ASSERT_EQ(bar.height, 480);
    // The bar's black face along its top, where the sky was before.
    auto dark = [](const Png& p) {
        int n = 0;
        for (int32_t x = 170; x < 630; x += 5) n += p.R(x, 4) + p.G(x, 4) + p.B(x, 4) < 3 * 40 ? 1 : 0;
        return n;
    };
    EXPECT_GT(dark(bar), 85);
    EXPECT_LT(dark(ReadShot(shots, 1)), 10);
    const Png night = ReadShot(shots, 8);
    EXPECT_LT(MapBrightness(night), MapBrightness(ReadShot(shots, 7)) - 40);
    const Png menu = ReadShot(shots, 10);
    EXPECT_GT(MapBrightness(menu), 150);
}

TEST(TavrinScript, ControlsOfTheMapScreenOnTheDemoCard) { RunControlsScript(NAV_DEMO_OSM, "de"); }

TEST(TavrinScript, ControlsOfTheMapScreenOnARealExtract) {
    RunControlsScript(nav::test::RealExtractPath("andorra.osm.pbf"), "eu");
}

// A drive along the route to one point while the destination is another:
// where the two part, the car leaves its route and the screen reroutes.
struct WrongTurn {
    const char* name;
    std::string source, region;
    std::string from, driven, destination;
};

void PrintTo(const WrongTurn& c, std::ostream* os) { *os << c.name; }

class TavrinWrongTurn : public ::testing::TestWithParam<WrongTurn> {};

TEST_P(TavrinWrongTurn, RecalculatesAndFollowsTheNewRoute) {
    const WrongTurn& c = GetParam();
    nav::test::TempDir tmp;
    const fs::path device = Device(tmp.path(), c.source, c.region);
    const fs::path log = tmp.path() / "drive.nmea";
    const nav::test::ProgramRun tool =
        nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), c.from, c.driven, "--nmea",
                               log.string(), "--kmh", "40"},
                              tmp.path() / "route.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(tool.exitCode, 0) << tool.out;
    // A few fixes to the junction, then on into the wrong street.
    const int fixes = 20;
    std::string cut;
    int rmc = 0;
    for (const std::string& line : Lines(ReadText(log))) {
        if (rmc >= fixes) break;
        cut += line + "\n";
        if (line.find("RMC,") != std::string::npos) ++rmc;
    }
    std::ofstream(log, std::ios::trunc) << cut;
    std::ofstream(tmp.path() / "script.txt") << "900 tap 680 380\n600000 quit\n";
    const fs::path shots = tmp.path() / "shots";
    const nav::test::ProgramRun run = nav::test::RunProgram(
        {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script", (tmp.path() / "script.txt").string(),
         "--screen=800x480", "--gps-log", log.string(), "--destination", c.destination, "--shots", shots.string()},
        tmp.path() / "out.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    // The first route, then the state at the fix that left it, then the
    // new route, each once.
    const std::vector<std::string> out = Lines(run.out);
    std::vector<std::string> events;
    for (const std::string& line : out) {
        if (line.rfind("route ", 0) == 0 || line.rfind("state ", 0) == 0 || line.rfind("reroute ", 0) == 0)
            events.push_back(line.substr(0, line.find(' ')));
    }
    ASSERT_EQ(events, (std::vector<std::string>{"route", "state", "reroute"})) << run.out;
    const Fields first = ParseState(Lines(run.out, "route ")[0]);
    const Fields left = ParseState(Lines(run.out, "state ")[0]);
    const Fields again = ParseState(Lines(run.out, "reroute ")[0]);
    EXPECT_EQ(first.at("status"), "0");
    EXPECT_EQ(left.at("recalc"), "1") << run.out;
    EXPECT_EQ(left.at("route"), "1");
    EXPECT_EQ(left.at("follow"), "0");  // no new frames while the route is being made
    EXPECT_EQ(again.at("status"), "0") << run.out;
    EXPECT_NE(again.at("length_m"), first.at("length_m"));
    EXPECT_EQ(again.at("to"), first.at("to"));

    // The shots: none mid-way through the reroute; the distance left falls
    // on the first route, then the new one is longer and falls again.
    const std::vector<std::string> shotLines = Lines(ReadText(shots / "shots.txt"));
    ASSERT_EQ(shotLines.size(), static_cast<size_t>(fixes));
    int onFirst = 0, onNew = 0, previous = 1 << 30;
    bool rerouted = false;
    for (const std::string& line : shotLines) {
        SCOPED_TRACE(line);
        const Fields s = ParseState(line);
        EXPECT_EQ(s.at("recalc"), "0");
        if (s.at("route") != "1") continue;
        const int remaining = Int(s, "remaining_m");
        if (remaining > previous) {
            EXPECT_FALSE(rerouted) << "a second new route";
            rerouted = true;
        }
        previous = remaining;
        ++(rerouted ? onNew : onFirst);
        if (rerouted) {
            EXPECT_LE(remaining, Int(again, "length_m"));
        }
    }
    EXPECT_GE(onFirst, 8);
    EXPECT_GE(onNew, 3);
    // The new route's red line leads on from the vehicle in the last shot.
    const Fields last = ParseState(shotLines.back());
    const Png png = ReadShot(shots, fixes);
    const int32_t vx = std::atoi(last.at("vehicle").c_str());
    const int32_t vy = std::atoi(last.at("vehicle").substr(last.at("vehicle").find(',') + 1).c_str());
    int red = 0;
    for (int32_t y = vy - 120; y < vy - 30; ++y) {
        bool any = false;
        for (int32_t x = vx - 8; x <= vx + 8; ++x) any = any || png.Red(x, y);
        red += any ? 1 : 0;
    }
    EXPECT_GT(red, 60) << "vehicle at " << vx << "," << vy;
}

// Each leaves the route some 50 to 100 m after its start.
INSTANTIATE_TEST_SUITE_P(
    Cards, TavrinWrongTurn,
    ::testing::Values(WrongTurn{"demo", NAV_DEMO_OSM, "de", "48.0052,7.9925", "48.0080,7.9930", "48.0030,7.9950"},
                      WrongTurn{"andorra", nav::test::RealExtractPath("andorra.osm.pbf"), "eu", "42.5075,1.5220",
                                "42.5100,1.5290", "42.5120,1.5200"}),
    [](const ::testing::TestParamInfo<WrongTurn>& info) { return std::string(info.param.name); });

}  // namespace
