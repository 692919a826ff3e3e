// The settings pages in headless runs of the program on platform 10
// (backlight control, no music player) with the demo town's card: from the
// map through the main menu's settings tab every settings page opens at
// 800x480, 480x272 and 320x240. Brightness, volume, automatic zoom and the
// colour scheme each change one value and apply, and then change it again
// and close: the settings line after each shows what was stored and saved
// and what the device shows (backlight level, output volume, map scheme).
//
// A first run reads where the volume's plus button and the colour page's
// next arrow are (the `page` step); the second taps them.
//
// NAV_SETTINGS_SHOTS_DIR, when set, receives the runs' pictures.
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

using Spot = ControlBox;

// The caption-less image buttons of a `page` step's page.
std::vector<Spot> BareButtons(const PageDump& page) {
    std::vector<Spot> bare;
    for (const auto& c : page.controls) {
        if (c.cls == "ImageButton" && c.text.empty()) bare.push_back(c.box);
    }
    return bare;
}

// The right-most (or left-most) caption-less button that is not the close
// button in the bottom-right corner.
Spot Extreme(const PageDump& page, const ScreenSize& s, bool right) {
    Spot best{-1, 0, 0, 0};
    for (const Spot& b : BareButtons(page)) {
        if (b.x + b.w == s.w && b.y + b.h == s.h) continue;
        if (best.x < 0 || (right ? b.x > best.x : b.x < best.x)) best = b;
    }
    EXPECT_GE(best.x, 0) << page.cls;
    return best;
}
Spot RightMost(const PageDump& page, const ScreenSize& s) { return Extreme(page, s, true); }
Spot LeftMost(const PageDump& page, const ScreenSize& s) { return Extreme(page, s, false); }

std::string MainByte(const Fields& f, size_t i) { return f.at("main").substr(2 * i, 2); }

class SettingsPagesRun : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override {
        device_ = tmp_.path() / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device_);
        log_ = tmp_.path() / "none.nmea";
        std::ofstream(log_) << "";
    }

    nav::test::ProgramRun Run(const StepScript& script, const std::string& name) {
        return RunWithLog(tmp_.path(), device_, log_, GetParam(), script, name, "TAVRIN-NAV-P10");
    }

    std::string Shot(const std::string& name) const { return "shot " + (tmp_.path() / (name + ".png")).string(); }

    void Keep(const std::vector<std::string>& names) const {
        KeepShots(tmp_.path(), "NAV_SETTINGS_SHOTS_DIR", GetParam().Name(), names);
    }

    nav::test::TempDir tmp_;
    fs::path device_;
    fs::path log_;
};

TEST_P(SettingsPagesRun, EveryPageOpensAndAppliesOrUndoes) {
    const ScreenSize size = GetParam();
    const std::string menu = "tap " + size.Centre();
    const std::string tab = "press \"Settings\"";
    const std::string close = "tap " + std::to_string(size.w - 8) + " " + std::to_string(size.h - 8);
    // Apply closes every page, back to the map; the close button only the
    // page, back to the menu.
    bool onMenu = false;
    auto open = [&](StepScript& s, int text) {
        if (!onMenu) s.Then(menu, 800);
        s.Then(tab, 1000).Then("press text:" + std::to_string(text), 500);
        onMenu = true;
    };
    auto applied = [&] { onMenu = false; };

    StepScript probe;
    probe.At(900, NoticeOk(size));
    applied();
    open(probe, 18);
    probe.Then("page", 1000).Then(close, 300);
    open(probe, 143);
    probe.Then("page", 1500).Then("quit", 300);
    const nav::test::ProgramRun first = Run(probe, "probe");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const std::vector<PageDump> dumps = PageDumps(first.out);
    ASSERT_EQ(dumps.size(), 2u) << first.out;
    ASSERT_EQ(dumps[0].cls, "VolumePage") << first.out;
    ASSERT_EQ(dumps[1].cls, "ColourSchemePage") << first.out;
    const Spot minus = LeftMost(dumps[0], size);
    const Spot next = RightMost(dumps[1], size);

    std::vector<std::string> shots;
    StepScript s;
    applied();
    s.At(900, NoticeOk(size)).Then("settings", 500);
    // Brightness: night chosen and applied; then day chosen and closed.
    open(s, 17);
    s.Then(Shot("brightness"), 800).Then("press text:102", 300).Then("press text:60", 300).Then("settings", 800);
    applied();
    open(s, 17);
    s.Then("press text:101", 300).Then(close, 300).Then("settings", 800);
    // Volume: one step down, applied; another, closed.
    open(s, 18);
    s.Then(Shot("volume"), 800).Then(minus.Tap(), 300).Then("press text:60", 300).Then("settings", 800);
    applied();
    open(s, 18);
    s.Then(minus.Tap(), 300).Then(close, 300).Then("settings", 800);
    // Automatic zoom off, applied; on again, closed.
    open(s, 22);
    s.Then(Shot("autozoom"), 800).Then("press text:119", 300).Then("press text:60", 300).Then("settings", 800);
    applied();
    open(s, 22);
    s.Then("press text:118", 300).Then(close, 300).Then("settings", 800);
    // The next colour scheme, applied; the one after, closed.
    open(s, 143);
    s.Then("idle", 800).Then(next.Tap(), 300).Then("idle", 300).Then(Shot("colour"), 300);
    s.Then("press text:60", 300).Then("settings", 800);
    applied();
    open(s, 143);
    s.Then(next.Tap(), 300).Then(close, 300).Then("settings", 800);
    // The other pages open and close.
    shots = {"brightness", "volume", "autozoom", "colour"};
    std::vector<std::pair<int, std::string>> others = {
        {19, "voice"}, {20, "general"}, {128, "route"}};
    if (size.w != 320) others.push_back({179, "keyboard"});
    for (const auto& [text, name] : others) {
        open(s, text);
        s.Then("page", 800).Then(Shot(name), 300).Then(close, 300);
        shots.push_back(name);
    }
    s.Then("state", 800).Then("quit", 300);
    const nav::test::ProgramRun run = Run(s, "session");
    Keep(shots);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
    EXPECT_EQ(run.out.find(" none\n"), std::string::npos) << run.out;

    std::vector<std::string> classes;
    for (const PageDump& d : PageDumps(run.out)) classes.push_back(d.cls);
    std::vector<std::string> want = {"VoicePage", "GeneralSettingsPage", "RouteSettingsPage"};
    if (size.w != 320) want.push_back("KeyboardLayoutPage");
    EXPECT_EQ(classes, want) << run.out;
    const std::vector<std::string> states = Lines(run.out, "state t=");
    ASSERT_EQ(states.size(), 1u);
    // The last page closed by its button: back on the menu.
    EXPECT_EQ(ParseState(states[0]).at("top"), "MainMenuPage") << states[0];
    const bool day = ParseState(states[0]).at("day") == "1";

    const std::vector<std::string> lines = Lines(run.out, "settings ");
    ASSERT_EQ(lines.size(), 9u) << run.out;
    std::vector<Fields> f;
    for (const std::string& l : lines) f.push_back(ParseState(l));
    auto saves = [&](size_t i) { return Int(f[i], "saves"); };
    // Each apply saves once; each close saves nothing and leaves the bytes
    // and what the device shows as they were.
    for (size_t i : {1u, 3u, 5u, 7u}) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(saves(i), saves(i - 1) + 1);
        EXPECT_NE(f[i].at("main"), f[i - 1].at("main"));
        EXPECT_EQ(saves(i + 1), saves(i));
        EXPECT_EQ(f[i + 1].at("main"), f[i].at("main"));
        EXPECT_EQ(f[i + 1].at("backlight"), f[i].at("backlight"));
        EXPECT_EQ(f[i + 1].at("volume"), f[i].at("volume"));
        EXPECT_EQ(f[i + 1].at("scheme"), f[i].at("scheme"));
    }
    // Volume: byte 16 and the output one step of 5 down.
    EXPECT_EQ(std::stoi(MainByte(f[3], 16), nullptr, 16), std::stoi(MainByte(f[2], 16), nullptr, 16) - 5);
    EXPECT_LT(Int(f[3], "volume"), Int(f[2], "volume"));
    // Automatic zoom off: byte 26 stores 1.
    EXPECT_EQ(MainByte(f[5], 26), "01");
    // Colour: the next scheme stored, and shown by day (the night keeps
    // the night scheme).
    const int before = std::stoi(MainByte(f[6], 31), nullptr, 16);
    const int after = std::stoi(MainByte(f[7], 31), nullptr, 16);
    EXPECT_EQ(after, (before + 1) % 9);
    EXPECT_EQ(Int(f[7], "scheme"), day ? after : -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsPagesRun,
                         ::testing::Values(ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}),
                         [](const ::testing::TestParamInfo<ScreenSize>& i) { return i.param.Name(); });

}  // namespace
