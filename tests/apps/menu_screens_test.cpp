// The main menu and its information pages in headless runs of the program
// on the demonstration card, at 800x480, 480x272 and 320x240: a tap on the
// map opens the menu, every tab and a second grid page show, the about page
// runs both of its tap sequences (the reset question answered no, the data
// check to its result), the GPS status page and its detail page show a
// replayed receiver log, and on the devices that have them the games and the
// USB mode pages open. A first run reads where the menu's tabs, grids,
// arrows and entries are (the `menu` step); the second taps them.
//
// NAV_MENU_SHOTS_DIR, when set, receives the runs' pictures to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

struct Entry {
    int tab = 0, index = 0, page = 0, gx = 0, gy = 0;
    std::string opens;
};

// What the `menu` step says of the open menu.
struct MenuLayout {
    std::map<int, Rect> tabs, grids, arrows;
    std::map<int, int> gridPage, gridShown;
    std::vector<Entry> entries;

    static Rect RectOf(const Fields& f) { return {Int(f, "x"), Int(f, "y"), Int(f, "w"), Int(f, "h")}; }

    // Every `menu` step of a run's output, in order.
    static std::vector<MenuLayout> All(const std::string& out) {
        const std::vector<std::string> lines = Lines(out);
        std::vector<MenuLayout> menus;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("menu platform=", 0) == 0) menus.push_back(From(lines, i));
        }
        return menus;
    }
    // The last one.
    static MenuLayout Last(const std::string& out) {
        std::vector<MenuLayout> menus = All(out);
        return menus.empty() ? MenuLayout() : menus.back();
    }
    static MenuLayout From(const std::vector<std::string>& lines, size_t start) {
        MenuLayout m;
        for (size_t i = start; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (i > start && l.rfind("menu ", 0) == 0) break;
            if (i > start && l.rfind("state ", 0) == 0) break;
            const Fields f = ParseState(l);
            if (l.rfind("entry ", 0) == 0) {
                m.entries.push_back({Int(f, "tab"), Int(f, "index"), Int(f, "page"), Int(f, "gx"), Int(f, "gy"),
                                     f.count("opens") ? f.at("opens") : ""});
            } else if (l.rfind("tab index=", 0) == 0) {
                m.tabs[Int(f, "index")] = RectOf(f);
            } else if (l.rfind("grid tab=", 0) == 0) {
                m.grids[Int(f, "tab")] = RectOf(f);
                m.gridPage[Int(f, "tab")] = Int(f, "page");
                m.gridShown[Int(f, "tab")] = Int(f, "shown");
            } else if (l.rfind("arrow tab=", 0) == 0) {
                m.arrows[Int(f, "tab")] = RectOf(f);
            }
        }
        return m;
    }

    const Entry* Find(const std::string& opens) const {
        for (const Entry& e : entries) {
            if (e.opens == opens) return &e;
        }
        return nullptr;
    }
    int Pages(int tab) const {
        int n = 0;
        for (const Entry& e : entries) {
            if (e.tab == tab) n = std::max(n, e.page + 1);
        }
        return n;
    }
};

struct Size {
    int w, h;
    int okX, okY;  // the start-up notice's OK
    std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};

const Size kSizes[] = {{800, 480, 680, 380}, {480, 272, 400, 220}, {320, 240, 270, 200}};

// A script assembled step by step, 300 ms apart.
class Script {
public:
    explicit Script(int startMs) : t_(startMs) {}
    Script& Add(const std::string& step) {
        text_ += std::to_string(t_) + " " + step + "\n";
        t_ += 300;
        return *this;
    }
    Script& Tap(int x, int y) { return Add("tap " + std::to_string(x) + " " + std::to_string(y)); }
    Script& Wait(int ms) {
        t_ += ms;
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    int t_;
    std::string text_;
};

class MenuScreensRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { card_ = &Card(NAV_DEMO_OSM, "de", Voices::kNone); }

    // A device of its own for each run: the card and, when given, the
    // host's registry.
    fs::path Device(const std::string& name, const std::string& registry = "") {
        const fs::path device = tmp_.path() / name;
        PutCardOnDevice(*card_, device);
        if (!registry.empty()) std::ofstream(device / "registry.txt") << registry;
        return device;
    }

    nav::test::ProgramRun Run(const fs::path& device, const Size& size, const std::string& oem,
                              const std::string& script, const std::string& name, bool gpsLog = false) {
        std::ofstream(tmp_.path() / (name + ".txt")) << script;
        std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                         (tmp_.path() / (name + ".txt")).string(), "--screen=" + size.Name(),
                                         "--platform_type=NAVIGATION", "--oem_info=" + oem};
        if (gpsLog) {
            args.push_back("--gps-log");
            args.push_back(std::string(NAV_TEST_DATA_DIR) + "/positioning/drive.nmea");
        }
        return nav::test::RunProgram(args, tmp_.path() / (name + ".out"), nav::test::ErrorOutput::kApart);
    }

    // The menu opened from the map, read.
    MenuLayout OpenedMenu(const Size& size, const std::string& oem, const std::string& name) {
        Script s(900);
        s.Tap(size.okX, size.okY).Wait(300).Tap(size.w / 2, size.h / 2).Add("state").Add("menu").Add("quit");
        const nav::test::ProgramRun run = Run(Device(name), size, oem, s.text(), name);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const std::vector<std::string> states = Lines(run.out, "state ");
        EXPECT_FALSE(states.empty()) << run.out;
        if (!states.empty()) {
            EXPECT_EQ(ParseState(states.back()).at("top"), "MainMenuPage") << states.back();
        }
        return MenuLayout::Last(run.out);
    }

    // Taps the grid arrow of a tab until its page is the wanted one.
    static void TurnTo(Script& s, const MenuLayout& m, int tab, int from, int to) {
        const int pages = m.Pages(tab);
        if (pages < 2) return;
        for (int p = from; p != to; p = (p + 1) % pages) s.Tap(m.arrows.at(tab).cx(), m.arrows.at(tab).cy());
    }

    static void TapEntry(Script& s, const MenuLayout& m, const Entry& e) {
        const Rect& g = m.grids.at(e.tab);
        s.Tap(g.x + e.gx + 20, g.y + e.gy + 20);
    }

    static void Keep(const fs::path& shot) {
        if (const char* dir = std::getenv("NAV_MENU_SHOTS_DIR")) {
            std::error_code ec;
            fs::create_directories(dir, ec);
            fs::copy_file(shot, fs::path(dir) / shot.filename(), fs::copy_options::overwrite_existing, ec);
        }
    }

    static const fs::path* card_;
    nav::test::TempDir tmp_;
};

const fs::path* MenuScreensRun::card_ = nullptr;

// The about page's rows: the caption button and the value line of row k.
struct AboutRows {
    int captionX, valueX, d, step;
    AboutRows(const Size& s) {
        captionX = s.w == 800 ? 30 : 10;
        valueX = s.w == 800 ? 173 : 103;
        d = s.h == 480 ? 50 : s.h == 272 ? 14 : 0;
        step = s.h == 480 ? 64 : 42;
    }
    int top(int k) const { return d + 11 + k * step; }
};

TEST_F(MenuScreensRun, TabsPagesAboutFileCheckAndGpsAtEachSize) {
    // Each size in a run of its own at the same time: the program mostly
    // waits on its timers.
    std::vector<std::future<void>> runs;
    for (const Size& size : kSizes) {
        runs.push_back(std::async(std::launch::async, [this, size] {
            const std::string n = size.Name();
            const MenuLayout m = OpenedMenu(size, "TAVRIN-NAV-P2", "read-" + n);
            ASSERT_EQ(m.tabs.size(), 3u) << n;
            ASSERT_EQ(m.grids.size(), 3u) << n;
            const Entry* about = m.Find("AboutPage");
            const Entry* gps = m.Find("GpsStatusPage");
            ASSERT_NE(about, nullptr) << n;
            ASSERT_NE(gps, nullptr) << n;
            ASSERT_TRUE(m.arrows.count(2)) << n << ": the settings tab has more than one grid page";

            const fs::path shots = tmp_.path() / ("shots-" + n);
            fs::create_directories(shots);
            auto shot = [&](Script& s, const std::string& what) {
                s.Add("shot " + (shots / ("menu-" + n + "-" + what + ".png")).string());
            };
            const AboutRows rows(size);
            Script s(900);
            s.Tap(size.okX, size.okY).Wait(300).Tap(size.w / 2, size.h / 2).Add("state");
            shot(s, "1-tab0");
            s.Tap(m.tabs.at(1).cx(), m.tabs.at(1).cy()).Add("menu");
            shot(s, "2-tab1");
            s.Tap(m.tabs.at(2).cx(), m.tabs.at(2).cy()).Add("menu");
            shot(s, "3-tab2");
            s.Tap(m.arrows.at(2).cx(), m.arrows.at(2).cy()).Add("menu");
            shot(s, "4-tab2-page2");
            // About, and both of its sequences.
            TurnTo(s, m, 2, 1, about->page);
            TapEntry(s, m, *about);
            s.Add("state");
            shot(s, "5-about");
            for (int k : {0, 1, 2, 1, 2}) s.Tap(rows.captionX + 10, rows.top(k) + 10);
            s.Add("state").Add("answer 2").Add("state");
            for (int k : {2, 1, 0, 1, 0}) s.Tap(rows.valueX + 20, rows.top(k) + 10);
            s.Add("state").Add("answer 1").Wait(8000).Add("state");
            shot(s, "6-file-check");
            s.Add("answer 1").Add("state");
            s.Tap(size.w - 12, size.h - 12).Add("state");
            // The GPS pages on the replayed log, then back to the menu.
            TurnTo(s, m, 2, about->page, gps->page);
            TapEntry(s, m, *gps);
            s.Wait(2500).Add("state");
            shot(s, "7-gps");
            const int skyX = size.w == 800 ? 496 : size.w == 480 ? 240 : 160;
            for (int i = 0; i < 4; ++i) s.Tap(skyX + 30, 16 + 30);
            s.Wait(1500).Add("state");
            shot(s, "8-gps-detail");
            s.Tap(size.w - 12, size.h - 12).Add("state");
            s.Tap(size.w - 12, size.h - 12).Add("state").Add("quit");

            const nav::test::ProgramRun run = Run(Device("run-" + n), size, "TAVRIN-NAV-P2", s.text(), "run-" + n, true);
            ASSERT_EQ(run.exitCode, 0) << n << "\n" << run.out;
            const std::vector<std::string> states = Lines(run.out, "state ");
            ASSERT_EQ(states.size(), 12u) << n << "\n" << run.out;
            auto top = [&](size_t i) { return ParseState(states[i]).at("top"); };
            auto box = [&](size_t i) {
                const Fields f = ParseState(states[i]);
                return f.count("box") ? f.at("box") : std::string();
            };
            EXPECT_EQ(top(0), "MainMenuPage") << n;
            EXPECT_EQ(top(1), "AboutPage") << n;
            EXPECT_EQ(top(2), "MessageBoxPage") << n << ": the reset asks first";
            EXPECT_FALSE(box(2).empty()) << n;
            EXPECT_EQ(top(3), "AboutPage") << n << ": answered no, nothing reset";
            EXPECT_EQ(top(4), "MessageBoxPage") << n << ": the check asks first";
            EXPECT_NE(box(4), box(2)) << n;
            EXPECT_EQ(top(5), "MessageBoxPage") << n << ": the check's verdict";
            EXPECT_NE(box(5), box(4)) << n;
            EXPECT_EQ(top(6), "AboutPage") << n;
            EXPECT_EQ(top(7), "MainMenuPage") << n;
            EXPECT_EQ(top(8), "GpsStatusPage") << n;
            EXPECT_EQ(top(9), "GpsDetailPage") << n << ": four taps on the sky";
            EXPECT_EQ(top(10), "GpsStatusPage") << n;
            EXPECT_EQ(top(11), "MainMenuPage") << n;

            // Each tab's grid shows in turn, and the arrow turns the page.
            const std::vector<MenuLayout> menus = MenuLayout::All(run.out);
            ASSERT_EQ(menus.size(), 3u) << n;
            EXPECT_EQ(menus[0].gridShown.at(1), 1) << n;
            EXPECT_EQ(menus[0].gridShown.at(0), 0) << n;
            EXPECT_EQ(menus[1].gridShown.at(2), 1) << n;
            EXPECT_EQ(menus[1].gridPage.at(2), 0) << n;
            EXPECT_EQ(menus[2].gridPage.at(2), 1) << n;
            for (const auto& f : fs::directory_iterator(shots)) Keep(f.path());
        }));
    }
    for (auto& r : runs) r.get();
}

// Games on a device that lists four of them, USB mode on a device whose
// switch driver keeps its values in the registry.
TEST_F(MenuScreensRun, GamesAndUsbModeOnTheirDevices) {
    const Size size = kSizes[0];
    struct Case {
        std::string oem, opens, registry;
    };
    const Case cases[] = {
        {"TAVRIN-NAV-P7", "GamesPage", ""},
        {"TAVRIN-NAV-P6", "UsbModePage",
         "[HKLM\\Drivers\\USBModeSwitch]\nUsbMode=\"Host\"\nSystemEvent=\"UsbSwitch_Evt\"\n"
         "AutoReboot=dword:00000001\nRebootDelay=dword:00000005\n"},
    };
    std::vector<std::future<void>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [this, size, c] {
            const MenuLayout m = OpenedMenu(size, c.oem, "read-" + c.opens);
            const Entry* e = m.Find(c.opens);
            ASSERT_NE(e, nullptr) << c.opens;
            const fs::path picture = tmp_.path() / ("menu-" + c.opens + ".png");
            Script s(900);
            s.Tap(size.okX, size.okY).Wait(300).Tap(size.w / 2, size.h / 2);
            s.Tap(m.tabs.at(e->tab).cx(), m.tabs.at(e->tab).cy());
            TurnTo(s, m, e->tab, 0, e->page);
            TapEntry(s, m, *e);
            s.Add("state").Add("shot " + picture.string()).Add("quit");
            const nav::test::ProgramRun run = Run(Device("run-" + c.opens, c.registry), size, c.oem, s.text(),
                                                  "run-" + c.opens);
            ASSERT_EQ(run.exitCode, 0) << run.out;
            const std::vector<std::string> states = Lines(run.out, "state ");
            ASSERT_EQ(states.size(), 1u) << run.out;
            EXPECT_EQ(ParseState(states[0]).at("top"), c.opens) << states[0];
            EXPECT_TRUE(fs::exists(picture));
            Keep(picture);
        }));
    }
    for (auto& r : runs) r.get();
}

}  // namespace
