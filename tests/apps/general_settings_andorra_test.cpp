// The general settings on a card made from the Andorra extract, the
// receiver standing in Andorra la Vella: the largest text size and the
// second vehicle icon chosen and applied, the map screen draws its labels
// and the vehicle anew at once (800x480).
//
// First runs read where the page's group arrow and vehicle icons are (the
// `page` step); the last taps them.
//
// NAV_SETTINGS_SHOTS_DIR, when set, receives the map before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

// Plaça del Poble, Andorra la Vella.
constexpr double kAndorraLat = 42.50695;
constexpr double kAndorraLon = 1.52165;

struct Button {
    int x = 0, y = 0, w = 0, h = 0;
    std::string Tap() const { return "tap " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

// The caption-less image buttons of the last `page` step, the close button
// in the bottom-right corner left out.
std::vector<Button> BareButtons(const std::string& out, const ScreenSize& s) {
    std::vector<Button> found;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("page t=", 0) == 0) found.clear();
        if (line.rfind("ctl class=ImageButton ", 0) != 0) continue;
        const Fields f = ParseState(line);
        const Button b{Int(f, "x"), Int(f, "y"), Int(f, "w"), Int(f, "h")};
        if (!f.at("text").empty() || (b.x + b.w == s.w && b.y + b.h == s.h)) continue;
        found.push_back(b);
    }
    return found;
}

TEST(GeneralSettingsAndorra, TextSizeAndVehicleIconShowOnTheMapAtOnce) {
    const ScreenSize size{800, 480};
    nav::test::TempDir tmp;
    const fs::path device = tmp.path() / "device";
    PutCardOnDevice(Card(ExtractPath("andorra.osm.pbf"), "eu", Voices::kNone), device);
    const fs::path log = tmp.path() / "standing.nmea";
    WriteStandingLog(log, kAndorraLat, kAndorraLon);
    auto run = [&](const StepScript& s, const std::string& name) {
        return RunWithLog(tmp.path(), device, log, size, s, name, "TAVRIN-NAV-P10");
    };
    auto openGeneral = [&](StepScript& s) {
        s.At(900, NoticeOk(size)).Then("idle", 1500).Then("tap " + size.Centre(), 800);
        s.Then("press \"Settings\"", 1000).Then("press text:20", 500);
    };

    // The group arrows: the caption-less buttons of the category column,
    // the lower one turning to the second group.
    StepScript probe;
    openGeneral(probe);
    probe.Then("page", 1000).Then("quit", 300);
    const nav::test::ProgramRun first = run(probe, "probe");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    Button down{-1, -1, 0, 0};
    for (const Button& b : BareButtons(first.out, size)) {
        if (b.x < size.w / 3 && b.y > down.y) down = b;
    }
    ASSERT_GE(down.y, 0) << first.out;

    // The vehicle icons: the caption-less buttons right of the column.
    StepScript icons;
    openGeneral(icons);
    icons.Then(down.Tap(), 300).Then("press text:222", 300).Then("page", 800).Then("quit", 300);
    const nav::test::ProgramRun second = run(icons, "icons");
    ASSERT_EQ(second.exitCode, 0) << second.out;
    std::vector<Button> cars;
    for (const Button& b : BareButtons(second.out, size)) {
        if (b.x > size.w / 3) cars.push_back(b);
    }
    ASSERT_EQ(cars.size(), 4u) << second.out;

    const fs::path before = tmp.path() / "before.png", after = tmp.path() / "after.png";
    StepScript s;
    s.At(900, NoticeOk(size)).Then("idle", 1500).Then("settings", 300).Then("shot " + before.string(), 300);
    s.Then("tap " + size.Centre(), 800).Then("press \"Settings\"", 1000).Then("press text:20", 500);
    s.Then(down.Tap(), 300).Then("press text:279", 300).Then("press text:282", 300);
    s.Then("press text:222", 300).Then(cars[1].Tap(), 300).Then("press text:60", 300);
    s.Then("idle", 1500).Then("settings", 300).Then("state", 100).Then("shot " + after.string(), 300);
    s.Then("quit", 300);
    const nav::test::ProgramRun last = run(s, "session");
    if (const char* keep = std::getenv("NAV_SETTINGS_SHOTS_DIR")) {
        fs::create_directories(keep);
        for (const fs::path& p : {before, after}) {
            if (fs::exists(p)) {
                fs::copy_file(p, fs::path(keep) / ("andorra_general_" + p.filename().string()),
                              fs::copy_options::overwrite_existing);
            }
        }
    }
    ASSERT_EQ(last.exitCode, 0) << last.out;
    EXPECT_TRUE(Unanswered(last.out).empty()) << last.out;

    const std::vector<std::string> settings = Lines(last.out, "settings ");
    ASSERT_EQ(settings.size(), 2u) << last.out;
    EXPECT_EQ(Int(ParseState(settings[1]), "saves"), Int(ParseState(settings[0]), "saves") + 1) << settings[1];
    const std::vector<std::string> states = Lines(last.out, "state t=");
    ASSERT_EQ(states.size(), 1u);
    const Fields state = ParseState(states[0]);
    EXPECT_EQ(state.at("pages"), "0") << states[0];

    // The map shows both at once: the vehicle's picture and the labels
    // differ while the receiver stands still.
    Png a, b;
    std::string error;
    ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(before, &a.width, &a.height, &a.rgba, &error)) << error;
    ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(after, &b.width, &b.height, &b.rgba, &error)) << error;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int vx = 0, vy = 0;
    ASSERT_EQ(std::sscanf(state.at("vehicle").c_str(), "%d,%d", &vx, &vy), 2) << states[0];
    auto differ = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x) {
                n += a.R(x, y) != b.R(x, y) || a.G(x, y) != b.G(x, y) || a.B(x, y) != b.B(x, y);
            }
        }
        return n;
    };
    EXPECT_GT(differ(vx - 20, vy - 20, vx + 20, vy + 20), 50);
    EXPECT_GT(differ(0, 0, a.width, a.height), 2000);
}

}  // namespace
