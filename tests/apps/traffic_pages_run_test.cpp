// The traffic and warning pages in headless runs of the program on a truck
// device with traffic (platform 1): the demo town's card with the demo's
// traffic file, the vehicle on its way north on Parkallee towards the
// stationary traffic at the Parkplatz junction. At each screen size the
// map's traffic sign opens the event list on its route tab; the all tab,
// a detail page stepped both ways with its map, then from the main menu's
// settings tab the traffic filter with the tuner's status, the
// speed-camera tabs and the warning-sign filter, each applied and the
// settings line read after it.
//
// A first run reads where the detail page's arrows and the pages' close
// buttons are (the `page` step); the second taps them.
//
// NAV_TRAFFIC_SHOTS_DIR, when set, receives the runs' pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"
#include "traffic_device.h"

namespace {

using namespace tavrin_test;

using Box = ControlBox;

// The page's close button: the control in its bottom-right corner.
Box CloseOf(const PageDump& page, const ScreenSize& s) {
    for (const auto& c : page.controls) {
        const Box& b = c.box;
        if (b.x + b.w == s.w && b.y + b.h == s.h && b.w < s.w / 3) return b;
    }
    ADD_FAILURE() << "no close button on " << page.cls;
    return {};
}

class TrafficPagesRun : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override {
        device_ = TrafficDevice(tmp_.path());
        log_ = tmp_.path() / "drive.nmea";
        const nav::test::ProgramRun tool = nav::test::RunProgram(
            {NAV_ROUTE_EXE, (device_ / "Storage Card").string(), kFrom, kTo, "--nmea", log_.string(), "--kmh", "20"},
            tmp_.path() / "route.txt", nav::test::ErrorOutput::kApart);
        ASSERT_EQ(tool.exitCode, 0) << tool.out;
        // The vehicle stops on its way, short of the traffic.
        std::string cut;
        int rmc = 0;
        for (const std::string& line : Lines(ReadText(log_))) {
            if (rmc >= 6) break;
            cut += line + "\n";
            if (line.find("RMC,") != std::string::npos) ++rmc;
        }
        std::ofstream(log_, std::ios::trunc) << cut;
    }

    nav::test::ProgramRun Run(const StepScript& script, const std::string& name) {
        return RunWithLog(tmp_.path(), device_, log_, GetParam(), script, name, "TAVRIN-NAV-P1",
                          {"--destination", kTo});
    }

    std::string Shot(const std::string& name) const { return "shot " + (tmp_.path() / (name + ".png")).string(); }

    void Keep(const std::vector<std::string>& names) const {
        KeepShots(tmp_.path(), "NAV_TRAFFIC_SHOTS_DIR", GetParam().Name(), names);
    }

    static constexpr const char* kFrom = "48.0016,8.03213";
    static constexpr const char* kTo = "48.0112,8.03200";
    nav::test::TempDir tmp_;
    fs::path device_;
    fs::path log_;
};

TEST_P(TrafficPagesRun, ListsDetailsFiltersAndCameraSettings) {
    const ScreenSize size = GetParam();
    const std::string menu = "tap " + size.Centre();

    // Where the detail page's arrows and the close buttons are.
    StepScript probe;
    probe.At(900, NoticeOk(size)).Then("idle", 1500).Then("press traffic", 500).Then("page", 1500);
    probe.Then("press row:0", 300).Then("page", 1000).Then("press text:45", 300).Then("page", 2000);
    probe.Then("quit", 300);
    const nav::test::ProgramRun first = Run(probe, "probe");
    ASSERT_EQ(first.exitCode, 0) << first.out << ReadText(tmp_.path() / "probe.out.err");
    const std::vector<PageDump> seen = PageDumps(first.out);
    ASSERT_EQ(seen.size(), 3u) << first.out;
    ASSERT_EQ(seen[0].cls, "TmcEventPage") << first.out;
    ASSERT_EQ(seen[1].cls, "TmcEventDetailPage") << first.out;
    ASSERT_EQ(seen[2].cls, "CtrlHostPage") << first.out;
    // The arrows: the two caption-less image buttons of the detail page's
    // bottom half, left and right.
    std::vector<Box> arrows;
    for (const auto& c : seen[1].controls) {
        const Box& b = c.box;
        if (c.cls == "ImageButton" && c.text.empty() && b.y > size.h / 2 && b.y + b.h < size.h - 10) {
            arrows.push_back(b);
        }
    }
    ASSERT_EQ(arrows.size(), 2u) << first.out;
    const Box previous = arrows[0].x < arrows[1].x ? arrows[0] : arrows[1];
    const Box next = arrows[0].x < arrows[1].x ? arrows[1] : arrows[0];
    const Box listClose = CloseOf(seen[0], size);
    const Box detailClose = CloseOf(seen[1], size);
    const Box mapClose = CloseOf(seen[2], size);

    StepScript s;
    s.At(900, NoticeOk(size)).Then("settings", 300).Then("idle", 1200).Then("press traffic", 500);
    s.Then("page", 1500).Then(Shot("list_route"), 100).Then("press \"All\"", 300).Then("page", 800);
    s.Then(Shot("list_all"), 100).Then("press row:0", 300).Then("page", 1000).Then(Shot("detail"), 100);
    s.Then(next.Tap(), 300).Then("page", 800).Then(previous.Tap(), 300).Then(previous.Tap(), 300);
    s.Then("page", 800).Then("press text:45", 300).Then("idle", 1500).Then(Shot("detail_map"), 300);
    s.Then(mapClose.Tap(), 300).Then("page", 1000).Then(detailClose.Tap(), 300).Then("page", 800);
    s.Then(listClose.Tap(), 300).Then("state", 800);
    // The traffic filter: category row 3 off, applied; then the tuner's
    // status, left with its button.
    s.Then(menu, 800).Then("press \"Settings\"", 1000).Then("press text:202", 500).Then("page", 1000);
    s.Then("press row:3", 300).Then(Shot("filter"), 300).Then("press text:60", 300).Then("settings", 1000);
    s.Then(menu, 800).Then("press \"Settings\"", 1000).Then("press text:202", 500).Then("press text:206", 500);
    s.Then("page", 1500).Then(Shot("status"), 100).Then("press text:60", 300).Then("settings", 1000);
    // Speed cameras: every tab, the soft beep chosen, applied.
    s.Then(menu, 800).Then("press \"Settings\"", 1000).Then("press text:23", 500).Then("page", 1000);
    s.Then(Shot("cameras_0"), 100).Then("press text:121", 300).Then("press text:158", 300);
    s.Then(Shot("cameras_1"), 300).Then("press text:147", 300).Then("page", 800).Then(Shot("cameras_2"), 100);
    s.Then("press text:60", 300).Then("settings", 1000);
    // The warning signs off, applied.
    s.Then(menu, 800).Then("press \"Settings\"", 1000).Then("press text:245", 500).Then("page", 1000);
    s.Then("press text:119", 300).Then(Shot("warnings"), 300).Then("press text:60", 300).Then("settings", 1000);
    s.Then("quit", 300);
    const nav::test::ProgramRun run = Run(s, "session");
    Keep({"list_route", "list_all", "detail", "detail_map", "filter", "status", "cameras_0", "cameras_1",
          "cameras_2", "warnings"});
    ASSERT_EQ(run.exitCode, 0) << run.out << ReadText(tmp_.path() / "session.out.err");
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
    EXPECT_EQ(run.out.find(" none\n"), std::string::npos) << run.out;

    const std::vector<PageDump> pages = PageDumps(run.out);
    std::vector<std::string> classes;
    for (const PageDump& p : pages) classes.push_back(p.cls);
    const std::vector<std::string> want = {
        "TmcEventPage",       "TmcEventPage",       "TmcEventDetailPage", "TmcEventDetailPage",
        "TmcEventDetailPage", "TmcEventDetailPage", "TmcEventPage",       "TmcFilterPage",
        "TmcStatusPage",      "SpeedCamSettingsPage", "SpeedCamSettingsPage",
        "WarningFilterPage"};
    ASSERT_EQ(classes, want) << run.out;

    // The route tab comes first with the traffic ahead; the all tab holds
    // the file's three incidents.
    auto rows = [](const PageDump& p) {
        int n = 0;
        for (const std::string& l : p.lines) n += l.rfind("row ", 0) == 0 ? 1 : 0;
        return n;
    };
    auto has = [](const PageDump& p, const std::string& text) {
        for (const std::string& l : p.lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_GE(rows(pages[0]), 1) << run.out;
    EXPECT_EQ(rows(pages[1]), 3) << run.out;
    EXPECT_TRUE(has(pages[0], "[1]")) << run.out;
    EXPECT_TRUE(has(pages[1], "[3]")) << run.out;
    // The detail titles: first, next, back to the first, and back round
    // to the last.
    EXPECT_TRUE(has(pages[2], "[1/3]")) << run.out;
    EXPECT_TRUE(has(pages[3], "[2/3]")) << run.out;
    EXPECT_TRUE(has(pages[4], "[3/3]")) << run.out;
    EXPECT_TRUE(has(pages[5], "[3/3]")) << run.out;  // the map closed: the same event again
    // The tuner's status: its list ends above the bottom button, the
    // page's only way out.
    int listBottom = -1, buttonTop = -1;
    for (const auto& c : pages[8].controls) {
        if (c.cls == "RichList") listBottom = c.box.y + c.box.h;
        if (c.cls == "ImageButton" && c.box.y + c.box.h == size.h) buttonTop = c.box.y;
    }
    EXPECT_GT(listBottom, 0) << run.out;
    EXPECT_LE(listBottom, buttonTop) << run.out;
    const std::vector<std::string> states = Lines(run.out, "state t=");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(ParseState(states[0]).at("pages"), "0") << states[0];

    // Settings after each apply: the filter's row 3 (category 1) hidden and
    // one save; the tuner's status left as it was (nothing saved); the soft
    // beep (byte 34); the warning signs off (byte 46).
    const std::vector<std::string> settings = Lines(run.out, "settings ");
    ASSERT_EQ(settings.size(), 5u) << run.out;
    const Fields start = ParseState(settings[0]), filter = ParseState(settings[1]), status = ParseState(settings[2]),
                 cameras = ParseState(settings[3]), warnings = ParseState(settings[4]);
    EXPECT_EQ(Int(filter, "saves"), Int(start, "saves") + 1) << settings[1];
    EXPECT_EQ(filter.at("filters").substr(2, 2), "01") << settings[1];
    EXPECT_EQ(status.at("tuner"), start.at("tuner")) << settings[2];
    EXPECT_EQ(Int(cameras, "saves"), Int(status, "saves") + 1) << settings[3];
    EXPECT_EQ(Int(warnings, "saves"), Int(cameras, "saves") + 1) << settings[4];
    auto mainByte = [](const Fields& f, size_t i) { return f.at("main").substr(2 * i, 2); };
    EXPECT_EQ(mainByte(cameras, 34), "01") << settings[3];
    EXPECT_EQ(mainByte(start, 46), "00") << settings[0];
    EXPECT_EQ(mainByte(warnings, 46), "01") << settings[4];
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrafficPagesRun,
                         ::testing::Values(ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}),
                         [](const ::testing::TestParamInfo<ScreenSize>& i) { return i.param.Name(); });

}  // namespace
