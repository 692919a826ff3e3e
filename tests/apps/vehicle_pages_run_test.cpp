// The vehicle-profile and PIN pages in headless runs of the program on a
// truck platform (platform 1) with the demo town's card, at 800x480,
// 480x272 and 320x240, in the truck edition and in the caravan edition
// (feature byte 435). Vehicle mode is chosen at the start-up notice; from
// the main menu's settings tab:
// - the vehicle entry opens the editor on a new profile (none exists
//   yet), whose height takes 4.1 typed on the unit keyboard with the
//   metres key, and whose save stores the profile;
// - the same entry then opens the summary, its change button the chooser,
//   the chooser's profiles button the list, and the list's change button
//   the editor on the stored profile with its option-1 list;
// - the start-up PIN page switches its lock on with a PIN typed on the
//   keypad and applies; the profile PIN page does the same, after which
//   the settings tab asks for that PIN.
// The settings line before and after each store shows the profile as the
// route search takes it, the locks and the saves, never a PIN. Every
// button, list and box of each page must lie on the screen.
//
// NAV_VEHICLE_SHOTS_DIR, when set, receives each page's picture as
// <size>_<edition>_<page>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace vehicle_pages_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-P1";  // a truck edition
constexpr const char* kCaravanEdition = "--feature=435:1";
// The two PINs, typed on the keypad only.
constexpr const char* kStartPin = "2591";
constexpr const char* kProfilePin = "7306";

struct Edition {
    const char* name;
    bool caravan;
    const char* vehicleChoice;  // the start-up notice's caption
    int vehicleEntryText;       // the settings tab's entry
    int option1Text;            // the editor's option-1 caption
    size_t valueButtons;        // shown by the editor
    const char* newName;        // of the first profile
    const char* listTitle;
};
const Edition kTruck{"truck", false, "Truck", 92, 217, 9, "TRUCK 1", "Truck"};
const Edition kCaravan{"caravan", true, "Caravan/Motorhome", 229, 239, 7, "CARAVAN 1", "Caravan/Motorhome"};

const std::vector<std::string> kShots = {"menu",    "editor_new",   "keyboard",    "editor",         "summary",
                                         "chooser", "list",         "editor_edit", "options",        "startpin",
                                         "keypad",  "startpin_set", "profilepin",  "profilepin_set", "tab_keypad"};

// The pages the `page` steps meet, in order.
const std::vector<std::string> kPages = {
    "VehicleDimsPage",     "UnitKeyboardPage", "VehicleDimsPage", "VehicleSummaryPage", "VehicleAttrPage",
    "VehicleProfilesPage", "VehicleDimsPage",  "OptionListPage",  "StartupPinPage",     "PinKeypadPage",
    "StartupPinPage",      "ProfilePinPage",   "PinKeypadPage",   "ProfilePinPage"};

std::string MainByte(const Fields& f, size_t i) { return f.at("main").substr(2 * i, 2); }

const PageDump::Control* Find(const PageDump& page, const std::string& cls, const std::string& text = "") {
    for (const auto& c : page.controls) {
        if (c.cls == cls && (text.empty() || c.text == text)) return &c;
    }
    return nullptr;
}

size_t Count(const PageDump& page, const std::string& cls) {
    size_t n = 0;
    for (const auto& c : page.controls) n += c.cls == cls ? 1 : 0;
    return n;
}

// One run: a screen size and an edition.
struct Case {
    ScreenSize size;
    const Edition* edition;
    std::string Name() const { return size.Name() + "_" + edition->name; }
};

class VehiclePagesRun : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = tmp_.path() / "none.nmea";
        std::ofstream(log_) << "";
    }

    fs::path Dir(const Case& c) const { return tmp_.path() / c.Name(); }

    std::string Shot(const Case& c, const std::string& name) const {
        return "shot " + (Dir(c) / (name + ".png")).string();
    }

    // The whole walk through the pages.
    StepScript Script(const Case& c) const {
        const ScreenSize& size = c.size;
        const Edition& e = *c.edition;
        const std::string menu = "tap " + size.Centre();
        const std::string tab = "press \"Settings\"";
        const std::string close = "tap " + std::to_string(size.w - 8) + " " + std::to_string(size.h - 8);
        const std::string vehicle = "press text:" + std::to_string(e.vehicleEntryText);
        StepScript s(150);
        s.At(900, std::string("press \"") + e.vehicleChoice + "\"").Then(NoticeOk(size), 300).Then("settings", 500);
        // No profile yet: the entry opens the editor on a new one.
        s.Then(menu, 500).Then(tab, 500).Then(Shot(c, "menu"));
        s.Then(vehicle).Then("page").Then(Shot(c, "editor_new"));
        // The height: the second value button (its caption may lie off a
        // small screen; the tap goes where it shows).
        s.Then("press ctl:2").Then("page").Then("type 4.1").Then(Shot(c, "keyboard"));
        s.Then("press \"m\"").Then("page").Then(Shot(c, "editor"));
        s.Then("press text:60").Then("state").Then("settings");
        // The stored profile: summary, chooser, list, editor, option list;
        // then closed one by one back to the summary and its OK.
        s.Then(vehicle).Then("page").Then(Shot(c, "summary"));
        s.Then("press text:50").Then("page").Then(Shot(c, "chooser"));
        s.Then("press text:219").Then("page").Then(Shot(c, "list"));
        s.Then("press text:50").Then("page").Then(Shot(c, "editor_edit"));
        s.Then("press text:" + std::to_string(e.option1Text)).Then("page").Then(Shot(c, "options"));
        for (int i = 0; i < 4; ++i) s.Then(close).Then("state");
        s.Then("press text:60").Then("state");
        // The start-up lock on, with its PIN.
        s.Then(tab).Then("press text:224").Then("page").Then(Shot(c, "startpin"));
        s.Then("press text:118").Then("press text:227").Then("page");
        s.Then(std::string("type ") + kStartPin).Then(Shot(c, "keypad")).Then("press text:60");
        s.Then("page").Then(Shot(c, "startpin_set")).Then("press text:60").Then("state").Then("settings");
        // The profile lock on, with its PIN: the settings tab then asks
        // for it.
        s.Then(menu, 500).Then(tab, 500).Then("press text:225").Then("page").Then(Shot(c, "profilepin"));
        s.Then("press text:118").Then("press text:227").Then("page");
        s.Then(std::string("type ") + kProfilePin).Then("press text:60");
        s.Then("page").Then(Shot(c, "profilepin_set")).Then("press text:60").Then("state").Then("settings");
        // The tab's keypad comes after its 600 ms start picture.
        s.Then(menu, 500).Then(tab, 500).Then("state").Then(Shot(c, "tab_keypad"), 1500);
        s.Then(std::string("type ") + kProfilePin).Then("press text:60").Then("state");
        s.Then("quit", 300);
        return s;
    }

    std::future<nav::test::ProgramRun> Start(const Case& c) const {
        const fs::path device = Dir(c) / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device);
        std::vector<std::string> extra;
        if (c.edition->caravan) extra.push_back(kCaravanEdition);
        return std::async(std::launch::async, [this, c, device, extra, script = Script(c)] {
            return RunWithLog(Dir(c), device, log_, c.size, script, "run", kOem, extra);
        });
    }

    void Check(const Case& c, const nav::test::ProgramRun& run) const;

    nav::test::TempDir tmp_;
    fs::path log_;
};

void VehiclePagesRun::Check(const Case& c, const nav::test::ProgramRun& run) const {
    const Edition& e = *c.edition;
    KeepShots(Dir(c), "NAV_VEHICLE_SHOTS_DIR", c.Name(), kShots);
    if (const char* dir = std::getenv("NAV_VEHICLE_SHOTS_DIR")) {
        std::ofstream(fs::path(dir) / (c.Name() + ".out")) << run.out;
    }
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    // Every button, list and box of every page lies on the screen (the
    // radio rows' caption boxes may run past its edge: their words are
    // short).
    const std::vector<PageDump> pages = PageDumps(run.out);
    std::string outside;
    for (const PageDump& d : pages) {
        for (const auto& ctl : d.controls) {
            const ControlBox& b = ctl.box;
            if (ctl.cls == "TextButton") continue;
            if (b.x >= 0 && b.y >= 0 && b.x + b.w <= c.size.w && b.y + b.h <= c.size.h) continue;
            const std::string line = d.cls + " " + ctl.cls + " \"" + ctl.text + "\" at " + std::to_string(b.x) + "," +
                                     std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h) + "\n";
            if (outside.find(line) == std::string::npos) outside += line;
        }
    }
    EXPECT_EQ(outside, "");

    // Every page met where it should be.
    std::vector<std::string> classes;
    for (const PageDump& d : pages) classes.push_back(d.cls);
    ASSERT_EQ(classes, kPages) << run.out;

    // The editor of the edition: its buttons; the name of a new profile
    // shows in the chooser's list and the typed height in its box.
    EXPECT_EQ(Count(pages[0], "ValueButton"), e.valueButtons) << run.out;
    EXPECT_EQ(Count(pages[6], "ValueButton"), e.valueButtons) << run.out;
    const PageDump& chooser = pages[4];
    ASSERT_NE(Find(chooser, "InfoLabel"), nullptr) << run.out;
    EXPECT_EQ(Find(chooser, "InfoLabel")->text, "H:4.1m/ W:0/ L:0") << run.out;
    EXPECT_NE(
        std::find(chooser.lines.begin(), chooser.lines.end(),
                  std::string("row list=0 i=0 shown=1 sel=1 text=\"") + e.newName + "\" sub=\"\" data=\"\" value=0"),
        chooser.lines.end())
        << run.out;
    EXPECT_NE(Find(pages[5], "TextLabel", e.listTitle), nullptr) << run.out;
    // The PIN pages' PIN button: "Set PIN" while no PIN is stored,
    // "Change PIN" once one is typed.
    for (size_t i : {8u, 11u}) {
        EXPECT_NE(Find(pages[i], "ImageButton", "Set PIN"), nullptr) << run.out;
        EXPECT_NE(Find(pages[i + 2], "ImageButton", "Change PIN"), nullptr) << run.out;
    }

    // Closing the editor, the option list, the list and the chooser goes
    // back one page each; the summary's OK to the menu. The locked tab
    // asks for the PIN, and the PIN opens it.
    const std::vector<std::string> states = Lines(run.out, "state t=");
    std::vector<std::string> tops;
    for (const std::string& l : states) tops.push_back(ParseState(l).at("top"));
    const std::vector<std::string> wantTops = {"MainMenuPage",
                                               "VehicleDimsPage",
                                               "VehicleProfilesPage",
                                               "VehicleAttrPage",
                                               "VehicleSummaryPage",
                                               "MainMenuPage",
                                               "-",
                                               "-",
                                               "PinKeypadPage",
                                               "MainMenuPage"};
    EXPECT_EQ(tops, wantTops) << run.out;

    const std::vector<std::string> lines = Lines(run.out, "settings ");
    ASSERT_EQ(lines.size(), 4u) << run.out;
    std::vector<Fields> f;
    for (const std::string& l : lines) f.push_back(ParseState(l));
    // Before: no profile, no lock.
    EXPECT_EQ(f[0].at("profiles"), "0") << lines[0];
    EXPECT_EQ(f[0].at("vehicle"), "-") << lines[0];
    EXPECT_EQ(f[0].at("start_pin"), "0") << lines[0];
    EXPECT_EQ(f[0].at("profile_pin"), "0") << lines[0];
    EXPECT_EQ(MainByte(f[0], 47), "00") << lines[0];
    EXPECT_EQ(MainByte(f[0], 48), "00") << lines[0];
    // The saved profile: 4.1 m high, everything else 0; current.
    EXPECT_EQ(f[1].at("profiles"), "1") << lines[1];
    EXPECT_EQ(f[1].at("current"), "0") << lines[1];
    EXPECT_EQ(f[1].at("vehicle"), "410,0,0,0,0") << lines[1];
    EXPECT_GT(Int(f[1], "saves"), Int(f[0], "saves")) << lines[1];
    // The start-up lock, then the profile lock; each apply saved.
    EXPECT_EQ(f[2].at("start_pin"), "1") << lines[2];
    EXPECT_EQ(f[2].at("profile_pin"), "0") << lines[2];
    EXPECT_EQ(MainByte(f[2], 47), "01") << lines[2];
    EXPECT_EQ(MainByte(f[2], 48), "00") << lines[2];
    EXPECT_GT(Int(f[2], "saves"), Int(f[1], "saves")) << lines[2];
    EXPECT_EQ(f[3].at("start_pin"), "1") << lines[3];
    EXPECT_EQ(f[3].at("profile_pin"), "1") << lines[3];
    EXPECT_EQ(MainByte(f[3], 47), "01") << lines[3];
    EXPECT_EQ(MainByte(f[3], 48), "01") << lines[3];
    EXPECT_GT(Int(f[3], "saves"), Int(f[2], "saves")) << lines[3];
    // Browsing the profiles changed nothing.
    EXPECT_EQ(f[3].at("vehicle"), "410,0,0,0,0") << lines[3];
    EXPECT_EQ(f[3].at("profiles"), "1") << lines[3];

    // Neither PIN appears anywhere the program writes.
    const std::string errors = ReadText(Dir(c) / "run.out.err");
    for (const char* pin : {kStartPin, kProfilePin}) {
        const std::regex digits(std::string("(^|[^0-9])") + pin + "([^0-9]|$)");
        EXPECT_FALSE(std::regex_search(run.out, digits)) << run.out;
        EXPECT_FALSE(std::regex_search(errors, digits)) << errors;
    }
}

// The six runs at once.
TEST_F(VehiclePagesRun, ProfilesAndPinLocksAreSetThroughThePagesAtEverySize) {
    std::vector<Case> cases;
    for (const ScreenSize& size : {ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}}) {
        for (const Edition* e : {&kTruck, &kCaravan}) cases.push_back({size, e});
    }
    std::vector<std::future<nav::test::ProgramRun>> runs;
    for (const Case& c : cases) runs.push_back(Start(c));
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].Name());
        Check(cases[k], runs[k].get());
    }
}

}  // namespace vehicle_pages_run
}  // namespace
