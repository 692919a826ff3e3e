// `tavrin --menu-entries`: its options and exit codes on the demo town's
// card, and on a card of a real extract the entry lists of every platform
// profile at the three screen sizes against the menu's tables, written out
// here on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "menu_entries.h"
#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/test/run_command.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace {
// Named, so no other file of the test's unity build meets these.
namespace menu_entries_test {

namespace fs = std::filesystem;
using Fields = std::map<std::string, std::string>;

// What one run of the command left behind. `rc` starts at -1, a value none of the tests expect, so
// a run that set no exit code cannot pass for a good one.
struct Output {
    int rc = -1;
    std::string text;
    std::string header;               // the "menu ..." line
    std::vector<std::string> entries;  // the "entry ..." lines
};

// Calls the command's main function inside the test process, with `args` placed after `--root`.
// The whole output is kept in `text` for failure messages, while the header and entry lines are
// picked out by their first word, in the order printed.
Output RunMenuEntries(const fs::path& root, std::vector<std::string> args) {
    std::vector<std::string> argv = {"tavrin", "--menu-entries", "--root", root.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Output o;
    o.text = nav::test::RunCommand(
        argv,
        [](int argc, char** a, std::FILE* out) {
            // The same stream is passed twice, so whatever the command writes to either one ends
            // up in `text`. The "no card" check relies on this.
            return nav::app::MenuEntriesMain(argc, a, "", out, out);
        },
        &o.rc);
    std::istringstream in(o.text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("menu ", 0) == 0) o.header = line;
        if (line.rfind("entry ", 0) == 0) o.entries.push_back(line);
    }
    return o;
}

// Splits a line at blanks and each word at its first '='. Words without one, such as the leading
// "entry", are dropped, so "entry tab=2 icon=MENUICON:25" gives tab "2" and icon "MENUICON:25". A
// value with a blank in it would be cut there, and a repeated key keeps its last value.
Fields Parse(const std::string& line) {
    Fields f;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) f[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return f;
}

// A card from an extract, with the repository's English, French and German
// texts, laid out as "Storage Card" of a device folder.
bool MakeDevice(const std::string& source, const fs::path& device, std::string* error) {
    const fs::path card = device / "Storage Card";
    nav::cardbuilder::OsmCardOptions options;
    nav::cardbuilder::OsmBuildStats stats;
    const fs::path texts = NAV_CARD_TEXTS_DIR;
    const fs::path arc = card / "tavrin" / "app" / "string.arc";
    // The steps run in this order and stop at the first that fails, so a false result leaves later
    // files unwritten.
    return nav::cardbuilder::BuildCardFromOsm(source, card, options, &stats, error) &&
           nav::cardbuilder::WriteStringArc(arc, {texts / "en.txt", texts / "fr.txt", texts / "de.txt"},
                                            error) &&
           nav::cardbuilder::WriteInfFor(arc, {}, error);
}

// ---------------------------------------------------------------------
// Options and exit codes, on the demo town.

class MenuEntriesCommand : public ::testing::Test {
protected:
    // The card is built once and shared by the suite's tests, so a test that lets the program
    // loose on it should work on a copy, as ScriptStepPrintsTheOpenMenu does.
    static void SetUpTestSuite() {
        dir_ = new nav::test::TempDir();
        std::string error;
        ASSERT_TRUE(MakeDevice(NAV_DEMO_OSM, dir_->path() / "device", &error)) << error;
        // A root folder that exists but holds no card, for the exit code 1 case.
        fs::create_directories(dir_->path() / "empty");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path Device() { return dir_->path() / "device"; }

    // The entry line that opens `opens` in a tab, or empty.
    static std::string Find(const Output& o, int tab, const std::string& opens) {
        // The first match wins. PlaceSearchPage stands twice in the first tab, so a search for it
        // would return only the first of the two lines. A line without `tab` or `opens` makes `at`
        // throw, which fails the test.
        for (const std::string& line : o.entries) {
            const Fields f = Parse(line);
            if (f.at("tab") == std::to_string(tab) && f.at("opens") == opens) return line;
        }
        return {};
    }

    static nav::test::TempDir* dir_;
};
nav::test::TempDir* MenuEntriesCommand::dir_ = nullptr;

TEST_F(MenuEntriesCommand, BadOptionsEndWithTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"stray"},
        {"--feature=12:1"},      // no feature byte
        {"--feature=435"},       // no value
        {"--feature=435:256"},   // not a byte
        {"--setting=13:1"},      // a byte the menu does not read
        {"--setting=49"},
        {"--vehicle-mode=2"},
        {"--screen=tiny"},       // the host configuration refuses it
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0]);
        // The device is the good one, so a code of 2 comes from the option and not from the card.
        const Output o = RunMenuEntries(Device(), args);
        EXPECT_EQ(o.rc, 2) << o.text;
        EXPECT_TRUE(o.entries.empty());
    }
}

TEST_F(MenuEntriesCommand, NoCardEndsWithOneAndSaysSo) {
    const Output o = RunMenuEntries(dir_->path() / "empty", {});
    // A different code from the 2 of bad options, so a caller can tell the two failures apart.
    EXPECT_EQ(o.rc, 1);
    EXPECT_NE(o.text.find("no card"), std::string::npos) << o.text;
    EXPECT_TRUE(o.header.empty());
}

TEST_F(MenuEntriesCommand, OverridesChangeTheLists) {
    // Platform 1 by default: truck edition, no media player.
    const Output plain = RunMenuEntries(Device(), {});
    ASSERT_EQ(plain.rc, 0) << plain.text;
    const Fields h = Parse(plain.header);
    EXPECT_EQ(h.at("platform"), "1");
    EXPECT_EQ(h.at("screen"), "800x480");
    // An 800x480 grid has two rows of four cells. Seven hold entries and the eighth is left for
    // the page arrow.
    EXPECT_EQ(h.at("per_page"), "7");
    EXPECT_EQ(h.at("tabs"), "54,55,56");
    EXPECT_EQ(h.at("vehicle_mode"), "0");
    EXPECT_NE(h.at("features").find("434:1"), std::string::npos);
    EXPECT_EQ(Find(plain, 2, "vehicle"), "");
    EXPECT_EQ(Find(plain, 0, "ZEVRIK"), "");

    // An edition byte set after the map header stays set.
    const Output zevrik = RunMenuEntries(Device(), {"--feature=438:1"});
    ASSERT_EQ(zevrik.rc, 0) << zevrik.text;
    EXPECT_NE(Parse(zevrik.header).at("features").find("438:1"), std::string::npos);
    EXPECT_NE(Parse(zevrik.entries.at(5)).at("icon"), "");
    // The first tab opens with five entries that no feature byte governs (two searches, home,
    // office, stop_resume), so the one that byte 438 adds has index 5 in the whole output.
    EXPECT_EQ(Parse(zevrik.entries.at(5)).at("icon"), "ZEVRIK:0");

    const Output vehicle = RunMenuEntries(Device(), {"--vehicle-mode=1"});
    ASSERT_EQ(vehicle.rc, 0);
    EXPECT_EQ(Parse(vehicle.header).at("vehicle_mode"), "1");
    EXPECT_NE(Find(vehicle, 2, "vehicle"), "");
    EXPECT_NE(Find(vehicle, 2, "ProfilePinPage"), "");
    // The vehicle entry needs both the mode and byte 434: the plain run has the byte without the
    // mode, this one the mode without the byte, and neither shows it.
    const Output noTruck = RunMenuEntries(Device(), {"--vehicle-mode=1", "--feature=434:0"});
    EXPECT_EQ(Find(noTruck, 2, "vehicle"), "");

    const Output player = RunMenuEntries(Device(), {"--oem_info=TAVRIN-NAV-P2"});
    EXPECT_NE(Find(player, 1, "Mp3PlayerPage"), "");
    // Platform 2 brings the player entry through its profile. A set byte 49 takes it away again,
    // so the user's setting outranks the profile here.
    const Output locked = RunMenuEntries(Device(), {"--oem_info=TAVRIN-NAV-P2", "--setting=49:1"});
    ASSERT_EQ(locked.rc, 0);
    EXPECT_EQ(Parse(locked.header).at("music_lock"), "1");
    EXPECT_EQ(Find(locked, 1, "Mp3PlayerPage"), "");

    // Setting byte 17 picks the interface language. Language 1 has its own icon frames for two
    // entries, 24 instead of 6 and 25 instead of 17.
    const Output french = RunMenuEntries(Device(), {"--setting=17:1"});
    ASSERT_EQ(french.rc, 0);
    EXPECT_EQ(Parse(french.header).at("ui_language"), "1");
    EXPECT_EQ(Parse(Find(french, 0, "LocationFormScreen")).at("icon"), "MENUICON:24");
    EXPECT_EQ(Parse(Find(french, 2, "PoiCategoriesPage")).at("icon"), "MENUICON:25");

    // The narrow screen has two rows of three cells, hence five entries and an arrow cell. It also
    // uses other tab pictures and has no keyboard layout entry.
    const Output small = RunMenuEntries(Device(), {"--screen=320x240"});
    ASSERT_EQ(small.rc, 0);
    EXPECT_EQ(Parse(small.header).at("per_page"), "5");
    EXPECT_EQ(Parse(small.header).at("tabs"), "1,2,3");
    EXPECT_EQ(Find(small, 2, "KeyboardLayoutPage"), "");
}

// The `menu` step of a headless run prints what the command prints for the
// same device, read from the open menu's grids, with the tabs and the page
// arrows to tap; without a menu, `menu none`.
TEST_F(MenuEntriesCommand, ScriptStepPrintsTheOpenMenu) {
    nav::test::TempDir tmp;
    const fs::path device = tmp.path() / "device";
    // The program runs on a copy, so anything it writes to the device stays out of the card the
    // other tests share.
    fs::copy(Device(), device, fs::copy_options::recursive);
    const std::vector<std::string> platform = {"--oem_info=TAVRIN-NAV-P2"};
    // The start-up choice of the run below is vehicle mode.
    std::vector<std::string> args = platform;
    args.push_back("--vehicle-mode=1");
    const Output command = RunMenuEntries(device, args);
    ASSERT_EQ(command.rc, 0) << command.text;

    // The first `menu` step comes before any tap, while no menu is open, and gives the `menu none`
    // line. The notice has to be closed before the map can take the tap that opens the menu for
    // the second one.
    const fs::path script = tmp.WriteFile("script.txt",
                                          "100 menu\n"
                                          "200 tap 680 380\n"   // the start-up notice's OK
                                          "300 tap 400 250\n"   // the map opens the menu
                                          "400 menu\n"
                                          "500 quit\n");
    // The program is started as a process of its own here, unlike the command above, and gets the
    // same platform option so that both describe the same device.
    std::vector<std::string> run = {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                    script.string()};
    run.insert(run.end(), platform.begin(), platform.end());
    const nav::test::ProgramRun r = nav::test::RunProgram(run, tmp.path() / "out.txt", nav::test::ErrorOutput::kApart);
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::vector<std::string> menuLines, entries, tabs, arrows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("menu", 0) == 0) menuLines.push_back(line);
        if (line.rfind("entry ", 0) == 0) entries.push_back(line);
        if (line.rfind("tab ", 0) == 0) tabs.push_back(line);
        if (line.rfind("arrow ", 0) == 0) arrows.push_back(line);
    }
    ASSERT_EQ(menuLines.size(), 2u) << r.out;
    EXPECT_EQ(menuLines[0], "menu none");
    // Whole lines are compared, so platform, features, hooks and the rest of the header must agree
    // to the character, and below it the entries also in their order.
    EXPECT_EQ(menuLines[1], command.header);
    EXPECT_EQ(entries, command.entries);

    // Three tabs side by side under the top edge, and an arrow for each tab
    // whose entries fill more than one grid page, in its grid's last cell.
    ASSERT_EQ(tabs.size(), 3u);
    // Right edge of the tab before. It starts at -1 so that the first tab may begin at x 0. After
    // a tab with x 10 and w 100 it is 110, and the next tab must begin at 111 or further right.
    int right = -1;
    for (int t = 0; t < 3; ++t) {
        const Fields f = Parse(tabs[static_cast<size_t>(t)]);
        EXPECT_EQ(f.at("index"), std::to_string(t));
        EXPECT_GT(std::stoi(f.at("x")), right);
        EXPECT_GT(std::stoi(f.at("w")), 0);
        right = std::stoi(f.at("x")) + std::stoi(f.at("w"));
    }
    const Fields h = Parse(command.header);
    const std::string grid = h.at("grid");
    // The header gives the grid's corner as "x,y". The arrows are printed in screen coordinates,
    // while the layout table counts from this corner.
    const int gridX = std::stoi(grid.substr(0, grid.find(','))), gridY = std::stoi(grid.substr(grid.find(',') + 1));
    std::set<std::string> paged;
    for (const std::string& e : entries) {
        const Fields f = Parse(e);
        // With seven entries to a page, a tab's eighth entry (index 7) is the first on page 1, so
        // any tab with such an entry needs an arrow. The set counts a tab once however many
        // entries that page has.
        if (f.at("page") == "1") paged.insert(f.at("tab"));
    }
    ASSERT_EQ(arrows.size(), paged.size());
    for (const std::string& a : arrows) {
        const Fields f = Parse(a);
        EXPECT_TRUE(paged.count(f.at("tab"))) << a;
        // 656 and 187 are the fourth column and second row in PlaceOf's 800-wide table, the cell
        // that slot 7 would take if entries ever reached it.
        EXPECT_EQ(std::stoi(f.at("x")), gridX + 656) << a;
        EXPECT_EQ(std::stoi(f.at("y")), gridY + 187) << a;
    }
}

// ---------------------------------------------------------------------
// Every platform profile on a card of a real extract.

// The platform profile table as the menu sees it: how a device reports
// itself, and its bytes and hooks.
struct PlatformDevice {
    // The number the header must report as `platform`. Its sign matters too: ProfileOf sets bytes
    // 432, 434 and 440 for positive codes only.
    int code;
    const char* platformType;
    const char* oem;
};

// Many rows share the type NAVIGATION, so there the OEM string alone tells the platforms apart.
// Codes must be unique, since the test at the end compares the number of distinct codes with the
// number of rows.
const PlatformDevice kDevices[] = {
    {1, "NAVIGATION", "TAVRIN-NAV-P1"},   {2, "NAVIGATION", "TAVRIN-NAV-P2"},
    {3, "NAVIGATION", "TAVRIN-NAV-P3"},   {4, "NAVIGATION", "TAVRIN-NAV-P4"},
    {5, "NAVIGATION", "TAVRIN-NAV-P5"},   {6, "NAVIGATION", "TAVRIN-NAV-P6"},
    {7, "NAVIGATION", "TAVRIN-NAV-P7"},   {8, "NAVIGATION", "TAVRIN-NAV-P8"},
    {9, "NAVIGATION", "TAVRIN-NAV-P9"},   {10, "NAVIGATION", "TAVRIN-NAV-P10"},
    {11, "NAVIGATION", "TAVRIN-NAV-P11"}, {12, "NAVIGATION", "TAVRIN-NAV-P12"},
    {13, "NAVIGATION", "TAVRIN-NAV-P13"}, {-2, "NAVIGATION", "TAVRIN-NAV-M2"},
    {-3, "NAVIGATION", "TAVRIN-NAV-M3"},  {-5, "NAVIGATION", "TAVRIN-NAV-M5"},
    {-1, "PocketPC", "TAVRIN-EMULATOR"},  {-4, "TAVRIN-BOARD-A", "TAVRIN-BOARD-A-OEM"},
    {-6, "TAVRIN-BOARD-B", "TAVRIN-BOARD-B-OEM"}, {-7, "TAVRIN-BOARD-E", "TAVRIN-BOARD-E-OEM"},
};

bool In(int code, std::initializer_list<int> codes) {
    for (int c : codes) {
        if (c == code) return true;
    }
    return false;
}

// What the expected lists depend on for one platform and screen. The three flags stand for the
// header's hook words: 75 for the phone, 79 to 84 for the launchers and 92 for the service.
struct Profile {
    int code = 0;
    int width = 0, height = 0;
    int uiLanguage = 0;
    std::map<int, int> bytes;  // feature bytes by number
    bool phoneHook = false, launchers = false, service = false;
    // A byte that is not in the map reads as 0, the same as one that is switched off.
    int F(int byte) const { return bytes.count(byte) ? bytes.at(byte) : 0; }
};

Profile ProfileOf(int code, int w, int h, int uiLanguage) {
    Profile p;
    p.code = code;
    p.width = w;
    p.height = h;
    p.uiLanguage = uiLanguage;
    const bool positive = code > 0;
    // Every byte the header prints needs a row, even those that are 0 on all platforms such as 435
    // to 439, because ExpectedFeatures prints the whole map.
    p.bytes = {
        {292, In(code, {2, 5, 6, 7, 11, 12})},
        {312, In(code, {6, 7, 11, 12})},
        {372, In(code, {6, 7, 11, 12})},
        {373, In(code, {2, -2})},
        {374, In(code, {1, 2, 5, 6, 7, 9, 10, 11, 12, 13, -4, -5, -6})},
        {375, In(code, {2, -1, -2})},
        {388, In(code, {3, 5, 6, 7, 9, 11, 12})},
        {397, In(code, {1, 10, 13, -1, -3, -4, -5, -6, -7})},
        {400, In(code, {1, 4, 5, 10, 13})},
        {432, positive},
        {434, positive},
        {435, 0}, {436, 0}, {437, 0}, {438, 0}, {439, 0},
        {440, positive},
        {441, In(code, {1, 6, 7, 11, 12})},
    };
    // Platform 9 has the phone hook but not byte 292, so its header shows 75:1 while its third tab
    // has no phone entry.
    p.phoneHook = In(code, {2, 5, 6, 7, 9, 11, 12});
    p.launchers = In(code, {6, 7, 11, 12});
    p.service = In(code, {6, 7, 11, 12});
    return p;
}

// One expected entry line's fields, in the menu's order.
struct Want {
    int tab;
    std::string opens;
    std::string icon;
    int text;
    // Disabled entries are still listed and take up a slot. On a card without a route these are
    // stop_resume, RouteMenuPage and route_info.
    bool enabled = true;
};

// The three tables, for a fresh card: no route, no last route.
std::vector<Want> ExpectedEntries(const Profile& p) {
    std::vector<Want> w;
    const bool qumar = p.F(435), caravan = p.F(439), zevrik = p.F(438);
    // These platforms take the phone and calibrate icons from the DEVICE set. Platform 9 belongs
    // here although it has no launchers.
    const bool device = In(p.code, {6, 7, 9, 11, 12});
    const bool vehicle = false;  // the start-up choice was never made
    auto m = [](int frame) { return "MENUICON:" + std::to_string(frame); };
    w.push_back({0, "PlaceSearchPage", m(0), 4});
    w.push_back({0, "PlaceSearchPage", m(1), 122});
    w.push_back({0, "home", m(2), 6});
    w.push_back({0, "office", m(3), 7});
    w.push_back({0, "stop_resume", m(5), 13, false});
    if (zevrik) w.push_back({0, "PoiResultsPage", "ZEVRIK:0", 236});
    if (caravan) {
        w.push_back({0, "GuideSetsPage", m(50), 286});
        w.push_back({0, "FavouritesPage", m(8), 9});
    }
    if (qumar) w.push_back({0, "PoiResultsPage", m(43), 230});
    if (qumar && p.F(436)) w.push_back({0, "PoiResultsPage", m(46), 251});
    // Favourites and route plans change places by edition. With byte 435 at 0 the route plans come
    // before the plain favourites entry; with it set they follow. Byte 439 moves the favourites up
    // behind the guide sets instead. Each of the two is still listed exactly once.
    if (!qumar) w.push_back({0, "RoutePlansPage", m(29), 192});
    if (p.F(437)) w.push_back({0, "PoiResultsPage", m(49), 94});
    if (!caravan) w.push_back({0, "FavouritesPage", m(8), 9});
    if (qumar) w.push_back({0, "RoutePlansPage", m(29), 192});
    w.push_back({0, "RecentDestPage", m(12), 10});
    w.push_back({0, "LocationFormScreen", m(p.uiLanguage == 1 ? 24 : 6), 11});
    w.push_back({0, "PoiResultsPage", m(27), 180});
    if (p.F(440)) w.push_back({0, "PoiSetsPage", m(39), 93});
    w.push_back({0, "browse", m(9), 30});
    w.push_back({0, "CoordinateEntryPage", m(45), 250});
    w.push_back({0, "RouteMenuPage", m(10), 131, false});
    w.push_back({0, "OwnRoutePage", m(47), 57});
    w.push_back({0, "route_info", m(11), 12, false});
    if (p.F(374)) w.push_back({0, "TmcEventPage", m(32), 202});

    w.push_back({1, "FavouritesPage", m(8), 14});
    w.push_back({1, "RecentDestPage", m(12), 10});
    w.push_back({1, "home", m(2), 6});
    w.push_back({1, "office", m(3), 7});
    if (p.F(375)) w.push_back({1, "Mp3PlayerPage", m(33), 205});  // music lock off on a fresh card
    if (p.F(373)) w.push_back({1, "GolfPage", m(34), 207});

    // When present this is the tab's first entry, so on platforms with byte 397 everything below
    // sits one slot later.
    if (p.F(397)) w.push_back({2, "exit", m(42), 252});
    if (p.F(292)) w.push_back({2, "phone", device ? "DEVICE:7" : m(31), 185});
    if (vehicle) w.push_back({2, "vehicle", qumar ? m(44) : m(35), qumar ? 229 : 92});
    w.push_back({2, "BrightnessPage", m(13), 17});
    w.push_back({2, "VolumePage", m(14), 18});
    w.push_back({2, "VoicePage", m(15), 19});
    w.push_back({2, "GeneralSettingsPage", m(16), 20});
    // Byte 441 alone is not enough. Platform 1 has it set but is not in the list, so it keeps the
    // POI entry in its usual place and gets no launcher92.
    const bool service = p.F(441) && In(p.code, {6, 7, 11, 12});
    int poiFrame = p.uiLanguage == 1 ? 25 : p.uiLanguage == 10 ? 26 : 17;
    // Built ahead because it has two possible places: here in the middle of the tab, or at the
    // very end after the about page when launcher92 takes this place.
    const Want poi = qumar ? Want{2, "PoiDisplayMenuPage", m(41), 248}
                           : Want{2, "PoiCategoriesPage", m(poiFrame), 21};
    if (service) {
        w.push_back({2, "launcher92", m(51), 289});
    } else {
        w.push_back(poi);
    }
    w.push_back({2, "AutoZoomPage", m(18), 22});
    w.push_back({2, "SpeedCamSettingsPage", m(19), 23});
    if (vehicle) w.push_back({2, "WarningFilterPage", m(36), 245});
    w.push_back({2, "RouteSettingsPage", m(20), 128});
    w.push_back({2, "GpsStatusPage", m(21), 24});
    w.push_back({2, "ColourSchemePage", m(22), 143});
    if (p.width == 480 || p.width == 800) w.push_back({2, "KeyboardLayoutPage", m(28), 179});
    if (p.F(374)) w.push_back({2, "TmcFilterPage", m(32), 202});
    if (vehicle) {
        w.push_back({2, "StartupPinPage", m(37), 224});
        w.push_back({2, "ProfilePinPage", m(38), 225});
    }
    if (p.F(388)) w.push_back({2, "calibrate", device ? "DEVICE:8" : m(40), 40});
    // The text numbers do not run in sequence, so they are spelled out. For i = 2 the entry is
    // launcher81 with icon DEVICE:2 and text 246.
    const int launcherTexts[6] = {261, 262, 246, 263, 264, 265};
    for (int i = 0; i < 6 && p.launchers; ++i) {
        w.push_back({2, "launcher" + std::to_string(79 + i), "DEVICE:" + std::to_string(i), launcherTexts[i]});
    }
    if (p.F(312)) w.push_back({2, "GamesPage", "DEVICE:6", 266});
    if (p.F(372)) w.push_back({2, "UsbModePage", "DEVICE:9", 284});
    if (p.F(432)) w.push_back({2, "CountdownPage", m(48), 273});
    w.push_back({2, "AboutPage", m(23), 25});
    if (service) w.push_back(poi);
    return w;
}

// An item's place in its grid page, from the screen's layout table.
void PlaceOf(int slot, int perPage, int w, int h, int* x, int* y) {
    // Integer division gives the last slot of the top row: 7 / 2 = 3 for four columns, 5 / 2 = 2
    // for three.
    const bool row2 = slot > perPage / 2;
    if (w == 800) {
        static const int xs[4] = {44, 248, 452, 656};
        *x = xs[slot % 4];
        *y = row2 ? 187 : 25;
    } else if (w == 480) {
        *x = 26 + 120 * (slot % 4);
        *y = h <= 240 ? (row2 ? 87 : 2) : (row2 ? 110 : 15);
    } else {
        *x = 24 + 102 * (slot % 3);
        *y = row2 ? 93 : 5;
    }
}

// Turns the table into the exact lines the command should print. Field order and single blanks
// matter, because the test compares whole strings.
std::vector<std::string> ExpectedLines(const Profile& p) {
    const int perPage = p.width == 480 || p.width == 800 ? 7 : 5;
    std::vector<std::string> lines;
    // One counter for each tab, so numbering starts again at 0 in every tab.
    int index[3] = {0, 0, 0};
    for (const Want& e : ExpectedEntries(p)) {
        // Index 9 with seven to a page falls on page 1, slot 2.
        const int i = index[e.tab]++;
        int x = 0, y = 0;
        PlaceOf(i % perPage, perPage, p.width, p.height, &x, &y);
        std::ostringstream s;
        s << "entry tab=" << e.tab << " index=" << i << " page=" << i / perPage << " slot=" << i % perPage
          << " gx=" << x << " gy=" << y << " text=" << e.text << " icon=" << e.icon
          << " enabled=" << (e.enabled ? 1 : 0) << " opens=" << e.opens;
        lines.push_back(s.str());
    }
    return lines;
}

// The map is sorted by byte number, so the list comes out ascending whatever the order in
// ProfileOf. For platform 1 it starts "292:0,312:0,372:0,373:0,374:1".
std::string ExpectedFeatures(const Profile& p) {
    std::string s;
    for (const auto& [byte, value] : p.bytes) {
        if (!s.empty()) s += ',';
        s += std::to_string(byte) + ":" + std::to_string(value);
    }
    return s;
}

// The six launcher words share one flag. Platform 9 gives 75:1 followed by zeros for 79 to 84 and
// 92.
std::string ExpectedHooks(const Profile& p) {
    std::string s = std::string("75:") + (p.phoneHook ? "1" : "0");
    for (int word = 79; word <= 84; ++word) s += "," + std::to_string(word) + ":" + (p.launchers ? "1" : "0");
    return s + ",92:" + (p.service ? "1" : "0");
}

// Has a card of its own, built once from the real extract, for all the runs of the test below.
class MenuEntriesRealData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new nav::test::TempDir();
        std::string error;
        const std::string source = std::string(NAV_TEST_DATA_DIR) + "/../../data/osm/andorra.osm.pbf";
        ASSERT_TRUE(MakeDevice(source, dir_->path() / "device", &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static nav::test::TempDir* dir_;
};
nav::test::TempDir* MenuEntriesRealData::dir_ = nullptr;

TEST_F(MenuEntriesRealData, EveryPlatformAndScreenMatchesTheTables) {
    struct Screen {
        int w, h;
    };
    const Screen screens[] = {{800, 480}, {480, 272}, {320, 240}};
    std::set<int> seen;
    for (const PlatformDevice& d : kDevices) {
        for (const Screen& s : screens) {
            const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
            SCOPED_TRACE("platform " + std::to_string(d.code) + " " + size);
            // Type and OEM string go in together, as a device reports them, and the header must
            // then name the code from the table.
            const Output o = RunMenuEntries(dir_->path() / "device",
                                            {std::string("--platform_type=") + d.platformType,
                                             std::string("--oem_info=") + d.oem, "--screen=" + size});
            ASSERT_EQ(o.rc, 0) << o.text;
            const Fields h = Parse(o.header);
            // Ends the test at once, since with another platform every comparison below would be
            // made against the wrong profile.
            ASSERT_EQ(h.at("platform"), std::to_string(d.code));
            seen.insert(d.code);
            // The language is read from the header, as two icon frames depend on it. The
            // expectation therefore follows whatever language the card starts in.
            const Profile p = ProfileOf(d.code, s.w, s.h, std::stoi(h.at("ui_language")));
            EXPECT_EQ(h.at("screen"), size);
            EXPECT_EQ(h.at("per_page"), s.w == 320 ? "5" : "7");
            EXPECT_EQ(h.at("tabs"), s.w == 320 ? "1,2,3" : "54,55,56");
            EXPECT_EQ(h.at("vehicle_mode"), "0");
            EXPECT_EQ(h.at("music_lock"), "0");
            EXPECT_EQ(h.at("features"), ExpectedFeatures(p));
            EXPECT_EQ(h.at("hooks"), ExpectedHooks(p));
            const std::vector<std::string> want = ExpectedLines(p);
            EXPECT_EQ(o.entries.size(), want.size());
            // Bounded by both lengths, so when the counts differ the common part is still compared
            // and shows where the lists part.
            for (size_t i = 0; i < want.size() && i < o.entries.size(); ++i) {
                EXPECT_EQ(o.entries[i], want[i]);
            }
        }
    }
    // Confirms that each row of the table was reached under a code of its own.
    EXPECT_EQ(seen.size(), std::size(kDevices));
}

}  // namespace menu_entries_test
}  // namespace
