// The script steps that name controls by meaning: on a toolkit screen, the
// keys a text needs, list rows scrolled in, labels matched whole before
// their beginnings and pop-up items, each tapped where the lookup says; and
// in headless runs on the demonstration card: `page` lists the main menu's tabs and entries,
// `press` finds them by text number or label (turning the grid's page
// when the entry is not on show) and says `none` for what is not there,
// `type` presses the PIN keypad's keys, and the state line tells whether
// the engine guides and where its route ends.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../ui/toolkit_fixture.h"
#include "nav/cardbuilder/card_layout.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/main_window.h"
#include "nav/shell/startup.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page.h"
#include "nav/ui/popup_menu.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_entry.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "nav/mapdb/geodesy.h"
#include "nav/screens/map/position_payloads.h"
#include "open_step.h"
#include "script_steps.h"
#include "tavrin_run_support.h"

namespace {
// Named apart: the unity build shares anonymous namespaces between tests.
namespace script_steps_test {

using namespace tavrin_test;

// Steps 200 ms apart; each waits for the screen to settle before it acts.
class Steps {
public:
    explicit Steps(int startMs) : t_(startMs) {}
    Steps& Add(const std::string& step) {
        text_ += std::to_string(t_) + " " + step + "\n";
        t_ += 200;
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    int t_;
    std::string text_;
};

class ScriptSteps : public ::testing::Test {
protected:
    nav::test::ProgramRun Run(const fs::path& device, const std::string& oem, const Steps& steps,
                              std::vector<std::string> extra = {}) {
        const fs::path script = tmp_.path() / "script.txt";
        std::ofstream(script) << steps.text();
        std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                         script.string(), "--screen=800x480", "--platform_type=NAVIGATION",
                                         "--oem_info=" + oem};
        args.insert(args.end(), extra.begin(), extra.end());
        return nav::test::RunProgram(args, tmp_.path() / "out.txt", nav::test::ErrorOutput::kApart);
    }
    fs::path Device() {
        const fs::path device = tmp_.path() / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device);
        return device;
    }
    nav::test::TempDir tmp_;
};

// The lines of the n-th `page` step (from its header to the next step's line).
std::vector<std::string> PageBlock(const std::string& out, size_t n) {
    std::vector<std::string> block;
    size_t seen = 0;
    bool in = false;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("page t=", 0) == 0) {
            in = seen++ == n;
            if (in) block.push_back(line);
            continue;
        }
        if (!in) continue;
        if (line.rfind("ctl ", 0) != 0 && line.rfind("row ", 0) != 0) break;
        block.push_back(line);
    }
    return block;
}

const std::string* FindCtl(const std::vector<std::string>& block, const std::string& cls, const std::string& text) {
    for (const std::string& line : block) {
        const Fields f = ParseState(line);
        if (line.rfind("ctl ", 0) == 0 && f.at("class") == cls && f.at("text") == text) return &line;
    }
    return nullptr;
}

bool Inside(const Fields& rect, const Fields& point) {
    const int x = Int(point, "x"), y = Int(point, "y");
    return x >= Int(rect, "x") && x < Int(rect, "x") + Int(rect, "w") && y >= Int(rect, "y") &&
           y < Int(rect, "y") + Int(rect, "h");
}

TEST_F(ScriptSteps, PageListsTheMenuAndPressFindsEntriesByMeaning) {
    Steps s(900);
    s.Add("press text:162")  // the start-up notice's OK
        .Add("tap 400 240")  // the map opens the menu
        .Add("page")
        .Add("press text:56")  // the settings tab
        .Add("menu")
        .Add("press text:25")  // About, on the settings grid's second page
        .Add("state")
        .Add("menu")
        .Add("tap 788 468")  // About's close button
        .Add("press \"Abo\"")
        .Add("state")
        .Add("tap 788 468");
    // What is not on show taps nothing.
    const std::vector<std::string> absent = {"\"Nothing like this\"", "text:9999", "row:0", "item:0",
                                             "ok", "list", "map:48.0052,7.9870"};
    for (const std::string& target : absent) s.Add("press " + target);
    s.Add("state").Add("quit");
    const nav::test::ProgramRun run = Run(Device(), "TAVRIN-NAV-P2", s);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::vector<std::string> page = PageBlock(run.out, 0);
    ASSERT_FALSE(page.empty()) << run.out;
    EXPECT_EQ(ParseState(page[0]).at("class"), "MainMenuPage") << page[0];
    EXPECT_EQ(Int(ParseState(page[0]), "pages"), 1);
    // The three tabs, the first selected, and the first tab's entries.
    int tabs = 0;
    for (const std::string& line : page) tabs += ParseState(line)["class"] == "TopMenuTab" ? 1 : 0;
    EXPECT_EQ(tabs, 3) << run.out;
    const std::string* navigation = FindCtl(page, "TopMenuTab", "Navigation");
    const std::string* settings = FindCtl(page, "TopMenuTab", "Settings");
    ASSERT_NE(navigation, nullptr) << run.out;
    ASSERT_NE(settings, nullptr) << run.out;
    EXPECT_EQ(ParseState(*navigation).at("selected"), "1");
    EXPECT_EQ(ParseState(*settings).at("selected"), "0");
    const std::string* address = FindCtl(page, "IconGridItem", "Address");
    ASSERT_NE(address, nullptr) << run.out;
    EXPECT_EQ(ParseState(*address).at("enabled"), "1");
    // A caption of two lines keeps its break.
    EXPECT_NE(run.out.find("ctl class=IconGridItem "), std::string::npos);
    EXPECT_NE(run.out.find(" text=\"Resume\\nroute\""), std::string::npos) << run.out;

    // Each press taps the middle of what it names and says where.
    const std::vector<std::string> presses = Lines(run.out, "press ");
    ASSERT_EQ(presses.size(), 4 + absent.size()) << run.out;
    EXPECT_EQ(presses[0].rfind("press text:162 x=", 0), 0u) << presses[0];
    const Fields settingsTap = ParseState(presses[1]);
    EXPECT_EQ(presses[1].rfind("press text:56 x=", 0), 0u) << presses[1];
    EXPECT_TRUE(Inside(ParseState(*settings), settingsTap)) << presses[1] << "\n" << *settings;
    EXPECT_EQ(presses[2].rfind("press text:25 x=", 0), 0u) << presses[2];
    EXPECT_EQ(presses[3].rfind("press \"Abo\" x=", 0), 0u) << presses[3];
    for (size_t i = 0; i < absent.size(); ++i) EXPECT_EQ(presses[4 + i], "press " + absent[i] + " none");

    // The tab shows its grid, About is reached on the grid's second page,
    // the label's beginning finds it too, and the misses leave the menu.
    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 3u) << run.out;
    EXPECT_EQ(ParseState(states[0]).at("top"), "AboutPage") << states[0];
    EXPECT_EQ(ParseState(states[1]).at("top"), "AboutPage") << states[1];
    EXPECT_EQ(ParseState(states[2]).at("top"), "MainMenuPage") << states[2];
    const std::vector<std::string> grids = Lines(run.out, "grid tab=2 ");
    ASSERT_EQ(grids.size(), 2u) << run.out;
    EXPECT_EQ(ParseState(grids[0]).at("page"), "0") << grids[0];
    EXPECT_EQ(ParseState(grids[0]).at("shown"), "1") << grids[0];
    // The grid turned to About's page, past the first.
    int aboutPage = -1;
    for (const std::string& line : Lines(run.out, "entry tab=2 ")) {
        if (line.find(" opens=AboutPage") != std::string::npos) aboutPage = Int(ParseState(line), "page");
    }
    EXPECT_GE(aboutPage, 1) << run.out;
    EXPECT_EQ(Int(ParseState(grids[1]), "page"), aboutPage) << grids[1];
}

// A point of the map screen's map: where the vehicle stands, read from a
// first run's state line, is where the vehicle is drawn, and the tap there
// reaches the map (which opens the menu); a point out of view is none.
TEST_F(ScriptSteps, MapPointIsWhereTheMapShowsIt) {
    const fs::path device = Device();
    Steps first(900);
    first.Add("press text:162").Add("state").Add("quit");
    const nav::test::ProgramRun look = Run(device, "TAVRIN-NAV-P2", first);
    ASSERT_EQ(look.exitCode, 0) << look.out;
    const std::vector<std::string> seen = Lines(look.out, "state ");
    ASSERT_EQ(seen.size(), 1u) << look.out;
    const Fields here = ParseState(seen[0]);
    ASSERT_EQ(here.at("shown"), "1") << seen[0];

    Steps s(900);
    s.Add("press text:162")
        .Add("press map:" + std::to_string(Num(here, "lat") + 1.0) + "," + here.at("lon"))
        .Add("press map:" + here.at("lat") + "," + here.at("lon"))
        .Add("state")
        .Add("quit");
    const nav::test::ProgramRun run = Run(device, "TAVRIN-NAV-P2", s);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> presses = Lines(run.out, "press map:");
    ASSERT_EQ(presses.size(), 2u) << run.out;
    EXPECT_EQ(presses[0].substr(presses[0].size() - 5), " none") << presses[0];
    const Fields at = ParseState(presses[1]);
    const size_t comma = here.at("vehicle").find(',');
    const int vx = std::atoi(here.at("vehicle").substr(0, comma).c_str());
    const int vy = std::atoi(here.at("vehicle").substr(comma + 1).c_str());
    EXPECT_NEAR(Int(at, "x"), vx, 2) << presses[1] << " vehicle=" << here.at("vehicle");
    EXPECT_NEAR(Int(at, "y"), vy, 2) << presses[1] << " vehicle=" << here.at("vehicle");
    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 1u) << run.out;
    EXPECT_EQ(ParseState(states[0]).at("top"), "MainMenuPage") << states[0];
}

constexpr int32_t kPin = 3816;

fs::path LockedDevice(const fs::path& base) { return LockedStartDevice(base / "locked", kPin); }

// The PIN keypad at a locked start: `type` presses its digit keys without
// printing them, `press ok` confirms.
TEST_F(ScriptSteps, TypePressesTheKeypadsKeysAndOkConfirms) {
    Steps s(1500);
    s.Add("page")
        .Add("type x")  // no such key: nothing typed
        .Add("type 1111")
        .Add("press ok")
        .Add("state")  // the wrong PIN's box
        .Add("answer 1")
        .Add("type " + std::to_string(kPin))
        .Add("press ok")
        .Add("state")  // past the lock
        .Add("quit");
    const fs::path device = LockedDevice(tmp_.path());
    const nav::test::ProgramRun run = Run(device, "TAVRIN-NAV-P1", s);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::vector<std::string> page = PageBlock(run.out, 0);
    ASSERT_FALSE(page.empty()) << run.out;
    EXPECT_EQ(ParseState(page[0]).at("class"), "PinKeypadPage") << page[0];
    for (const char* digit : {"0", "1", "9"}) EXPECT_NE(FindCtl(page, "ImageButton", digit), nullptr) << run.out;

    const std::vector<std::string> typed = Lines(run.out, "type ");
    ASSERT_EQ(typed.size(), 3u) << run.out;
    // The keypad's digits show as its field shows them.
    EXPECT_EQ(typed[0], "type \"*\" no key");
    EXPECT_EQ(typed[1], "type \"****\" keys=4");
    EXPECT_EQ(typed[2], "type \"****\" keys=4");
    EXPECT_EQ(run.out.find(std::to_string(kPin)), std::string::npos) << run.out;

    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 2u) << run.out;
    const Fields wrong = ParseState(states[0]);
    EXPECT_EQ(wrong.at("top"), "MessageBoxPage") << states[0];
    EXPECT_EQ(wrong.at("box"), "Wrong PIN.") << states[0];
    EXPECT_EQ(ParseState(states[1]).at("top"), "ChoiceNoticePage") << states[1];
}

// A drive to a destination: before the route the state line has no
// destination; on the route the engine guides to a point on the road at
// the destination.
TEST_F(ScriptSteps, StateLineTellsGuidanceAndTheRoutesEnd) {
    const fs::path device = Device();
    const std::string from = "48.0052,7.9870", to = "48.0080,7.9930";
    const fs::path log = tmp_.path() / "drive.nmea";
    const nav::test::ProgramRun tool =
        nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), from, to, "--nmea", log.string(),
                               "--kmh", "50"},
                              tmp_.path() / "route.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(tool.exitCode, 0) << tool.out;
    // A few fixes are enough: the route comes with the first.
    std::string cut;
    int rmc = 0;
    for (const std::string& line : Lines(ReadText(log))) {
        if (rmc >= 4) break;
        cut += line + "\n";
        if (line.find("RMC,") != std::string::npos) ++rmc;
    }
    std::ofstream(log, std::ios::trunc) << cut;

    // The drive ends the program after its last shot; the quit only guards
    // against a run that lost an event.
    const std::string script = "700 state\n900 tap 680 380\n600000 quit\n";
    const fs::path shots = tmp_.path() / "shots";
    std::ofstream(tmp_.path() / "drive-script.txt") << script;
    const nav::test::ProgramRun run = nav::test::RunProgram(
        {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script", (tmp_.path() / "drive-script.txt").string(),
         "--screen=800x480", "--platform_type=NAVIGATION", "--oem_info=TAVRIN-NAV-P2", "--gps-log", log.string(),
         "--destination", to, "--shots", shots.string()},
        tmp_.path() / "out.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 1u) << run.out;
    EXPECT_EQ(ParseState(states[0]).at("guiding"), "0") << states[0];
    EXPECT_EQ(ParseState(states[0]).at("dest"), "-") << states[0];

    const std::vector<std::string> shotLines = Lines(ReadText(shots / "shots.txt"));
    ASSERT_FALSE(shotLines.empty()) << run.out;
    const Fields last = ParseState(shotLines.back());
    EXPECT_EQ(last.at("route"), "1") << shotLines.back();
    EXPECT_EQ(last.at("guiding"), "1") << shotLines.back();
    const std::string dest = last.at("dest");
    const size_t comma = dest.find(',');
    ASSERT_NE(comma, std::string::npos) << shotLines.back();
    EXPECT_TRUE(std::regex_match(dest, std::regex("-?[0-9]+\\.[0-9]{6},-?[0-9]+\\.[0-9]{6}"))) << dest;
    // Latitude first: near the destination only that way round.
    const double lat = std::atof(dest.substr(0, comma).c_str()), lon = std::atof(dest.substr(comma + 1).c_str());
    const double northM = (lat - 48.0080) * 111320.0, eastM = (lon - 7.9930) * 111320.0 * std::cos(48.008 * 3.141592653589793 / 180);
    EXPECT_LT(std::hypot(northM, eastM), 80.0) << dest;
}

// ---- The lookups on a toolkit screen, each point tapped through the pen.

class ScriptLookup : public nav::test::ToolkitFixture {
protected:
    // The point by reference: read once the lookup has written it.
    void TapAt(bool found, const int32_t& x, const int32_t& y) {
        ASSERT_TRUE(found);
        Tap(x, y);
    }
};

struct EventCount {
    int count = 0;
    intptr_t last = -1;
    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* self = static_cast<EventCount*>(user);
        ++self->count;
        self->last = reinterpret_cast<intptr_t>(payload);
    }
};

TEST_F(ScriptLookup, EachCharacterFindsTheKeyThatEntersIt) {
    struct Case {
        bool letters;
        int32_t separator;
        std::u32string typed;
        std::u16string entered;
    };
    const Case cases[] = {
        // The digit pad with the separator flag: its space key is captioned
        // "-" like the dash key before it.
        {false, 1, U"7- 0", u"7- 0"},
        // Letters in either case find their capital key.
        {true, 0, U"Qa z", u"QA Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters ? "letters" : "digits");
        auto* page = new nav::KeyboardPage(nullptr, true, true);
        page->BuildEntryField(u"", 0, nullptr, 0, c.letters, c.separator);
        page->Show();
        Pump();
        for (char32_t ch : c.typed) {
            int32_t x = 0, y = 0;
            TapAt(nav::app::FindKeyPoint(ch, &x, &y), x, y);
        }
        ASSERT_NE(page->entryField, nullptr);
        EXPECT_EQ(std::u16string(page->entryField->GetText(), static_cast<size_t>(page->entryField->GetLength())),
                  c.entered);
        int32_t x = 0, y = 0;
        EXPECT_FALSE(nav::app::FindKeyPoint(U'!', &x, &y));
        // The OK key is the keyboard's own.
        EXPECT_TRUE(nav::app::FindPressPoint("ok", &x, &y));
        page->Destroy();
        Pump();
    }
}

TEST_F(ScriptLookup, RowsScrollInLabelsMatchWholeFirstAndPopupItemsTap) {
    auto* page = new nav::Page(nullptr, false, true);
    auto* list = new nav::ListCtrl(page, 0, 40, 600, 300, nav::gMenuImageSet, 5, 0, false, true);
    list->rowHeight = 60;
    for (int i = 0; i < 20; ++i) list->AddItem(new nav::ListItem(("Row " + std::to_string(i)).c_str()));
    EventCount chosen;
    list->AddEventHandler("item_selected", &chosen, &EventCount::On, 0);
    auto* stop = new nav::TextButton(page, 640, 400, 120, 60, "Stop here", true);
    auto* off = new nav::TextButton(page, 640, 300, 120, 60, "Stopped", false);
    EventCount clicks;
    stop->AddEventHandler("clicked", &clicks, &EventCount::On, 0);
    for (nav::Widget* w : {static_cast<nav::Widget*>(list), static_cast<nav::Widget*>(stop),
                           static_cast<nav::Widget*>(off)}) {
        w->Show();
    }
    page->Show();
    Pump();

    int32_t x = 0, y = 0;
    // A row below the page scrolls in and the tap chooses it.
    TapAt(nav::app::FindPressPoint("row:12", &x, &y), x, y);
    EXPECT_LE(list->firstVisible, 12);
    EXPECT_GT(list->firstVisible + list->rowsPerPage, 12);
    EXPECT_EQ(list->selected, 12);
    EXPECT_EQ(chosen.count, 1);
    // "Row 1" is a row of its own, not the beginning of "Row 10".
    TapAt(nav::app::FindPressPoint("\"Row 1\"", &x, &y), x, y);
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(chosen.count, 2);
    // A beginning finds the first that has it: the enabled button.
    TapAt(nav::app::FindPressPoint("\"Stop\"", &x, &y), x, y);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_FALSE(nav::app::FindPressPoint("\"Stopped\"", &x, &y)) << "a disabled button";
    EXPECT_FALSE(nav::app::FindPressPoint("row:20", &x, &y));
    EXPECT_FALSE(nav::app::FindPressPoint("item:0", &x, &y)) << "no pop-up yet";

    // The page step lists the list with its rows.
    const std::vector<std::string> lines = nav::app::DescribeTopPage(5);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "page t=5 class=Page pages=1");
    size_t rows = 0;
    for (const std::string& line : lines) rows += line.rfind("row list=0 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rows, 20u);

    // A pop-up over the page: its items, and nothing under it.
    auto* popup = new nav::PopupMenu(page, 4);
    popup->itemWidth = 300;
    popup->itemHeight = 50;
    popup->SetOrigin(100, 100);
    nav::PopupMenuItem item;
    popup->AddItem(item.SetText("Add as a via point"));
    popup->AddItem(nav::PopupMenuItem().SetText("Set as destination"));
    EventCount picked;
    popup->AddEventHandler("menu_selected", &picked, &EventCount::On, 0);
    popup->Show();
    Pump();
    TapAt(nav::app::FindPressPoint("item:1", &x, &y), x, y);
    EXPECT_EQ(picked.count, 1);
    EXPECT_EQ(picked.last, 1);
    EXPECT_FALSE(nav::app::FindPressPoint("\"Stop\"", &x, &y)) << "covered by the pop-up";
    page->Destroy();
    Pump();
}

// ---- The steps as a script writes them.

TEST(ScriptStepLines, PressAndTypeKeepTheirWordsAsWritten) {
    using K = nav::platform::WindowMessageKind;
    struct Good {
        const char* line;
        K kind;
        std::string path;
    };
    const Good good[] = {
        {"10 press text:76\n", K::kPress, "text:76"},
        {"10 press   \"Rue de la  Gare\"  \r\n", K::kPress, "\"Rue de la  Gare\""},
        {"10 press \"Stra\xc3\x9f\x65\"\n", K::kPress, "\"Stra\xc3\x9f\x65\""},
        {"10 press row:12\n", K::kPress, "row:12"},
        {"10 press item:0\n", K::kPress, "item:0"},
        {"10 press ok\n", K::kPress, "ok"},
        {"10 press list\n", K::kPress, "list"},
        {"10 press map:42.508416,1.537057\n", K::kPress, "map:42.508416,1.537057"},
        {"10 press bar:1\n", K::kPress, "bar:1"},
        {"10 press ctl:5\n", K::kPress, "ctl:5"},
        // The rest of the line, inner and trailing blanks too.
        {"10 type  Avinguda  Meritxell \n", K::kType, "Avinguda  Meritxell "},
        {"10 type 11\r\n", K::kType, "11"},
        // A page and its numbers, one blank apart.
        {"10 open AddressEntryScreen 1\n", K::kOpen, "AddressEntryScreen 1"},
        {"10 open   RecentDestPage  2 3  0 \r\n", K::kOpen, "RecentDestPage 2 3 0"},
        {"10 open CoordinateEntryPage\n", K::kOpen, "CoordinateEntryPage"},
        {"10 open PickPositionPage 007 -1\n", K::kOpen, "PickPositionPage 7 -1"},
        // Filter words in hex and comma lists (a point in degrees) as written.
        {"10 open GuideListPage 2 1,0x10\n", K::kOpen, "GuideListPage 2 1,0x10"},
        {"10 open NearbyPoiListPage 4 42.5063,1.5218 5 0x80000000\n", K::kOpen,
         "NearbyPoiListPage 4 42.5063,1.5218 5 0x80000000"},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.line);
        nav::platform::EventScript script;
        std::string error;
        ASSERT_TRUE(nav::platform::EventScript::Parse(g.line, script, &error)) << error;
        ASSERT_EQ(script.steps().size(), 1u);
        ASSERT_EQ(script.steps()[0].messages.size(), 1u);
        EXPECT_EQ(script.steps()[0].messages[0].kind, g.kind);
        EXPECT_EQ(script.steps()[0].messages[0].path, g.path);
    }
    nav::platform::EventScript page;
    std::string error;
    ASSERT_TRUE(nav::platform::EventScript::Parse("25 page\n", page, &error)) << error;
    EXPECT_EQ(page.steps()[0].messages[0].kind, K::kPage);
    EXPECT_EQ(page.steps()[0].messages[0].x, 25);
    nav::platform::EventScript idle;
    ASSERT_TRUE(nav::platform::EventScript::Parse("40 idle\n", idle, &error)) << error;
    EXPECT_EQ(idle.steps()[0].messages[0].kind, K::kIdle);
    EXPECT_EQ(idle.steps()[0].messages[0].x, 40);
    nav::platform::EventScript open;
    ASSERT_TRUE(nav::platform::EventScript::Parse("55 open FavouritesPage 3\n", open, &error)) << error;
    EXPECT_EQ(open.steps()[0].messages[0].x, 55);

    const char* bad[] = {"10 press\n",          "10 press text:\n",      "10 press text:7a\n",
                         "10 press \"open\n",    "10 press \"\"\n",         "10 press \"a\"b\"\n",
                         "10 press row:-1\n",    "10 press map:91,0\n",   "10 press map:48.1\n",
                         "10 press okay\n",      "10 press ctl:\n",       "10 press ctl:-2\n",
                         "10 press ctl:x\n",      "10 type\n",             "10 type   \n",
                         "10 page now\n",        "10 idle 5\n",            "10 open\n",
                         "10 open 5Page\n",      "10 open Pa-ge 1\n",      "10 open Page x\n",
                         "10 open Page 1.5\n",   "10 open Page 1 2 3 4 5 6 7\n", "10 open Page 1,x\n",
                         "10 open Page 0xZ\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        nav::platform::EventScript s;
        EXPECT_FALSE(nav::platform::EventScript::Parse(text, s, &error));
        EXPECT_NE(error.find("script line 1"), std::string::npos) << error;
    }
}

// ---- The `open` step's receiver: which payload a page's arguments ask
// for, and the lines it prints.

TEST(OpenStepResults, ThePagesArgumentsChooseThePayloadForm) {
    using nav::app::PosForm;
    struct Row {
        const char* request;
        PosForm form;
        int32_t kind;
    };
    const Row rows[] = {
        {"PickPositionPage 7 0", PosForm::kPoint, 0},    {"PickPositionPage 7 1", PosForm::kRecord, 0},
        {"PickPositionPage 4 1", PosForm::kRecord, 0},   {"PickPositionPage 5 0", PosForm::kLinks, 0},
        {"RecentDestPage 3 0 1", PosForm::kRecord, 0},   {"RecentDestPage 3 0 0", PosForm::kLinks, 0},
        {"RecentDestPage 2 2 0", PosForm::kLinks, 2},    {"FavouritesPage 3", PosForm::kRecord, 0},
        {"AddressEntryScreen 1", PosForm::kLinks, 1},    {"AddressEntryAltScreen 3", PosForm::kLinks, 3},
        {"CoordinateEntryPage", PosForm::kLinks, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        nav::app::OpenTarget t;
        ASSERT_TRUE(nav::app::ParseOpenTarget(r.request, &t));
        EXPECT_EQ(nav::app::PosFormOf(t), r.form);
        EXPECT_EQ(nav::app::StorageKindOf(t), r.kind);
    }
    nav::app::OpenTarget t;
    EXPECT_FALSE(nav::app::ParseOpenTarget("", &t));
    EXPECT_FALSE(nav::app::ParseOpenTarget("Page 1 2 3 4 5 6 7 8 9", &t));
    EXPECT_FALSE(nav::app::ParseOpenTarget("Page 1x", &t));

    // The nearby list takes its category as text, spaces and all; the
    // guide list its filter words as one comma list (all 32 bits of a mask).
    ASSERT_TRUE(nav::app::ParseOpenTarget("NearbyObjectsPage  Petrol station ", &t));
    EXPECT_EQ(t.text, "Petrol station");
    EXPECT_TRUE(t.args.empty());
    EXPECT_FALSE(nav::app::ParseOpenTarget("NearbyObjectsPage", &t));
    ASSERT_TRUE(nav::app::ParseOpenTarget("GuideListPage 2 5,0x80000000,3", &t));
    EXPECT_EQ(t.args, (std::vector<int32_t>{2, 5, static_cast<int32_t>(0x80000000u), 3}));
    ASSERT_TRUE(nav::app::ParseOpenTarget("GuideListPage 6", &t));
    EXPECT_EQ(t.args, (std::vector<int32_t>{6}));
    EXPECT_FALSE(nav::app::ParseOpenTarget("GuideListPage 2 5,,3", &t));
    // The nearby list: kind, radius index (2 unless given), the point in
    // millionths of degrees, then all three words of a campsite filter.
    ASSERT_TRUE(nav::app::ParseOpenTarget("NearbyPoiListPage 2 42.5063,1.5218 5 1,0x80000000,3", &t));
    EXPECT_EQ(t.args, (std::vector<int32_t>{2, 5, 42506300, 1521800, 1, static_cast<int32_t>(0x80000000u), 3}));
    ASSERT_TRUE(nav::app::ParseOpenTarget("NearbyPoiListPage 3 -0.5,10", &t));
    EXPECT_EQ(t.args, (std::vector<int32_t>{3, 2, -500000, 10000000}));
    EXPECT_FALSE(nav::app::ParseOpenTarget("NearbyPoiListPage 3 42.5", &t));
    EXPECT_FALSE(nav::app::ParseOpenTarget("NearbyPoiListPage 3 42.5,1.5,2", &t));
    EXPECT_FALSE(nav::app::ParseOpenTarget("NearbyPoiListPage 3 42.5,1.5 2 0.5", &t));
    EXPECT_FALSE(nav::app::ParseOpenTarget("FavouritesPage 1,2", &t));
}

TEST(OpenStepResults, LinesGiveEveryFieldOfTheirForm) {
    const nav::MapOrigin savedOrigin = nav::gMapOrigin;
    nav::SetMapOrigin(1.5, 42.5);
    nav::PositionRecord record;
    record.x = 2437;  // map units of 1e-5 degrees from the origin
    record.y = 804;
    record.nameId = 812;
    record.link = nav::LinkRef{-3, 17, 0x8012};
    const std::u16string name = u"Pla\u00e7a \"Major\"";
    nav::SetShortName(&record.name, name.data(), static_cast<uint32_t>(name.size()), 1);
    record.houseNumberLength = 200;  // beyond the field: the field is all there is
    record.houseNumber.fill('4');
    const std::string line = nav::app::PosSelectedRecordLine("PositionDetailPage", record);
    EXPECT_EQ(line, "pos_selected from=PositionDetailPage form=record lat=42.508040 lon=1.524370 link=-3,17,0x8012 "
                    "name_id=812 name=\"Pla\xc3\xa7\x61 \\\"Major\\\"\" flag=1 house=\"44444444444444444444\" links=0");

    nav::LinkRefList links;
    const nav::LinkRef two[] = {{4, 5, 0x4001}, {4, 6, 2}};
    links.Assign(2, two);
    EXPECT_EQ(nav::app::PosSelectedLinksLine("PickPositionPage", links, false, 0, 0),
              "pos_selected from=PickPositionPage form=links lat=- lon=- link=4,5,0x4001 name_id=-1 name=\"\" flag=0 "
              "house=\"\" links=2");
    EXPECT_EQ(nav::app::PosSelectedLinksLine("PickPositionPage", nav::LinkRefList(), true, 42.5, 1.5),
              "pos_selected from=PickPositionPage form=links lat=42.500000 lon=1.500000 link=- name_id=-1 name=\"\" "
              "flag=0 house=\"\" links=0");
    EXPECT_EQ(nav::app::PosSelectedPointLine("PickPositionPage", nav::PositionPoint{3706, -842}),
              "pos_selected from=PickPositionPage form=point lat=42.491580 lon=1.537060 link=- name_id=-1 name=\"\" "
              "flag=0 house=\"\" links=0");
    EXPECT_EQ(nav::app::FavSelectedLine("AddressEntryScreen", 2), "fav_selected from=AddressEntryScreen kind=2");
    nav::gMapOrigin = savedOrigin;
}

}  // namespace script_steps_test
}  // namespace
