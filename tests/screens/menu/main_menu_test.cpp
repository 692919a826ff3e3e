// The main menu page on a real window manager and message loop: its grids
// on the three screen sizes, one caption size on every tab, the route-
// dependent entries, the settings tab's PIN in vehicle mode, home and
// office with and without a stored entry, the exit question, the host's
// programs and the touch calibration.
#include "nav/screens/menu/main_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../map/road_card_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_stand_in.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/placeholder_page.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/ui/top_menu.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
// Named: the folder's tests share one unity build.
namespace mainmenutest {

// Screen() gives the first fixture set a frame 0 of this height, and the tab bar takes its height
// from it. The grid tests therefore expect each grid to start at y = 48.
constexpr int32_t kTabHeight = 48;  // frame 0 of the fixture's "MENU"
constexpr int32_t kIconSize = 60;

// A navigation engine reduced to one answer. Tests write route directly, and the menu sees the new
// value when it next reads its state, for example in UpdateEntries().
class FlagEngine final : public NaviEngine {
public:
    bool HasRoute() override { return route; }
    bool route = false;
};

// Counts destroy messages of the menu page. Hook is static and gets its object through the user
// pointer, so the DestroyFlag must outlive the page it is hooked to. Here it is a fixture member,
// and TearDown pops the pages before the members go.
struct DestroyFlag {
    int count = 0;
    static int32_t Hook(void* user, const WndMsg&, intptr_t) {
        ++static_cast<DestroyFlag*>(user)->count;
        return 0;
    }
};

// What a recording page maker was asked for.
struct MakerLog {
    // The two vectors grow together: pages[i] is the page made for requests[i]. The page pointers
    // are not owned and go stale once a page is destroyed.
    std::vector<MenuPageRequest> requests;
    std::vector<Page*> pages;
};
// The maker lambda captures nothing, so it finds the running test's log through this pointer.
// SetUp points it at the fixture's log and TearDown clears it. With null, a page is still made but
// not recorded.
MakerLog* gMakerLog = nullptr;

// Replaces the maker of one target with one that returns a placeholder page and logs the request.
// Call it after SetUp, which resets the makers. The replacement lasts until TearDown resets them
// again.
void RecordWith(const char* target) {
    SetMenuPageMaker(target, [](const MenuPageRequest& r) -> Page* {
        auto* page = new PlaceholderPage(r.target, r.target);
        if (gMakerLog != nullptr) {
            gMakerLog->requests.push_back(r);
            gMakerLog->pages.push_back(page);
        }
        return page;
    });
}

// Fixture with a fixed order of use: SetUp fills the globals and services_, the test adjusts them,
// Screen() brings up the toolkit with images and texts, and Open() creates the menu from
// services_. Feature bytes, platform code and services belong before Open(), since the entry list
// depends on them.
class MainMenuTest : public ToolkitFixture {
protected:
    // The road card is built once and shared by the suite. It holds a single named road, and only
    // the stored-home test hands its database to the menu.
    static void SetUpTestSuite() {
        card_ = new RoadCardFixture();
        ASSERT_TRUE(card_->Build({{0, 400, {{"highway", "residential"}, {"name", "Long Lane"}}}}, "gb"));
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }

    // Puts the process-wide state into a known condition and points the services at fixture
    // members. The menu works on these members, so the pages must be gone before the members are.
    // TearDown pops them first for that reason.
    void SetUp() override {
        gAppRecord.Reset();
        gPlatformCode = 2;
        // Device paths now resolve inside the temporary directory, so the string archive, the fake
        // host programs and the host event log of one test stay out of the next one.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        // The shared state is a global pointer. The old value is kept so that TearDown can put it
        // back before state_ goes out of scope.
        previousState_ = pgSharedState;
        pgSharedState = &state_;
        settings_ = std::make_unique<Settings>(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        settings_->SetDefaults();
        plan_ = std::make_unique<RoutePlan>(nullptr, 1);
        own_ = std::make_unique<OwnRoute>(nullptr, 1);
        services_.engine = &engine_;
        services_.plan = plan_.get();
        services_.ownRoute = own_.get();
        services_.state = &state_;
        services_.settings = settings_.get();
        services_.lastRoute = &last_;
        // Besides counting, the hook takes a copy of the host events at the moment of the call. An
        // event sent after quit would be missing from eventsAtQuit_, which is how the exit test
        // proves the order.
        services_.quit = [this] {
            ++quits_;
            eventsAtQuit_ = platform::ReadHostEvents();
        };
        // The makers are global, so they go back to their defaults before a test installs its own
        // with RecordWith().
        ResetMenuPageMakers();
        gMakerLog = &makers_;
        ResetPinAttempts();
    }
    // Order matters: pages are popped while the window manager still exists, then the toolkit
    // goes, then the texts, makers and globals, and the device root last. The registry_ check lets
    // a test end with no screen up. The grid test, for one, tears the toolkit down itself after
    // each size.
    void TearDown() override {
        if (registry_ != nullptr) {
            while (GetPageCount() > 0) PopPage();
            ToolkitFixture::TearDown();
        }
        FreeTextTable();
        SetStringArchivePath("");
        gMakerLog = nullptr;
        ResetMenuPageMakers();
        pgSharedState = previousState_;
        gAppRecord.Reset();
        gPlatformCode = 0;
        platform::DeviceFs::ClearRoot();
    }

    // Every main text is "T<id>" and every message "M<id>" unless given.
    void Screen(int32_t w, int32_t h, std::vector<std::pair<int, std::string>> texts = {}) {
        SetUpScreen(w, h);
        std::vector<ArchiveSet> sets = FixtureSets();
        // Frame 0 sets the tab bar's height, so it is swapped for a solid frame of a known 48
        // pixels before the archive is built.
        sets[0].frames[0] = SolidFrame(40, kTabHeight, FrameColour(0));
        // Three icon sets next to the fixture's own. The frame counts reach the highest frames the
        // entries use: 52 MENUICON frames cover frame 51 of the service launcher, and 10 device
        // frames cover frame 9 of the USB mode entry. The colour offsets 3 and 7 make the same
        // frame number look different in each set.
        ArchiveSet icons{"MENUICON", {}}, device{"DEVICEICON", {}}, zevrik{"Zevrik", {}};
        for (int f = 0; f < 52; ++f) icons.frames.push_back(SolidFrame(kIconSize, kIconSize, FrameColour(f)));
        for (int f = 0; f < 10; ++f) device.frames.push_back(SolidFrame(kIconSize, kIconSize, FrameColour(f + 3)));
        for (int f = 0; f < 3; ++f) zevrik.frames.push_back(SolidFrame(kIconSize, kIconSize, FrameColour(f + 7)));
        sets.push_back(icons);
        sets.push_back(device);
        sets.push_back(zevrik);
        // The old archive is dropped before the new one is built. A plain assignment would
        // construct the new one first and destroy the old one afterwards, so the old destructor
        // would run with the new archive already in place.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        // Opened only now, because the sets come from the archive just created. A second Screen()
        // call in one test opens them again from its own archive.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // 300 main texts and 50 messages are enough for the ids the menu uses, such as text 289 or
        // message 19. The different letters let a test tell from which of the two lists a caption
        // came.
        en.resident[0].resize(300);
        for (size_t i = 0; i < en.resident[0].size(); ++i) en.resident[0][i] = "T" + std::to_string(i);
        en.resident[3].resize(50);
        for (size_t i = 0; i < en.resident[3].size(); ++i) en.resident[3][i] = "M" + std::to_string(i);
        // Overrides come after the filling loop, or the loop would write over them. The id is not
        // checked here and must be below 300.
        for (const auto& [id, text] : texts) en.resident[0][static_cast<size_t>(id)] = text;
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The device spelling of the file just written under root_. The path is set before the UI
        // language is chosen, so that the language is looked up in this archive.
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }

    // Creates and shows the menu, then runs the message loop so that the test finds it settled.
    // The returned pointer is valid until the page is destroyed, which menuDestroyed_ counts.
    MainMenuPage* Open() {
        auto* menu = new MainMenuPage(nullptr, services_);
        menu->Show();
        menu->AddMessageHook(MSG_DESTROY, &menuDestroyed_, &DestroyFlag::Hook, 0);
        Pump();
        return menu;
    }

    // Returns the first match in list order, on any tab when tab is -1. Some targets occur twice:
    // "home" is on tabs 0 and 1, so a caller who means the second one has to name the tab. The
    // result points into the menu's own list.
    static const MenuEntry* Find(const MainMenuPage* menu, const std::string& opens, int tab = -1) {
        for (const MenuEntry& e : menu->entries()) {
            if (e.opens == opens && (tab < 0 || e.tab == tab)) return &e;
        }
        return nullptr;
    }
    static int32_t Count(const MainMenuPage* menu, int32_t tab) {
        return static_cast<int32_t>(std::count_if(menu->entries().begin(), menu->entries().end(),
                                                  [tab](const MenuEntry& e) { return e.tab == tab; }));
    }
    // Taps the middle of the tab's hit rectangle, so the change of tab goes through real touch
    // input and not through a direct call.
    void TapTab(MainMenuPage* menu, int32_t tab) {
        const WndRect r = menu->tabBar()->hitRect(tab);
        Tap(r.x + r.width / 2, r.y + r.height / 2);
    }
    // Narrows each UTF-16 unit to one char, which is right only for ASCII. The generated "T<id>"
    // and "M<id>" texts are.
    static std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

    static RoadCardFixture* card_;
    TempDir root_;
    SharedState state_;
    SharedState* previousState_ = nullptr;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<RoutePlan> plan_;
    std::unique_ptr<OwnRoute> own_;
    FlagEngine engine_;
    LastRoute last_{nullptr};
    MainMenuServices services_;
    MakerLog makers_;
    DestroyFlag menuDestroyed_;
    int quits_ = 0;
    std::vector<std::string> eventsAtQuit_;
};
RoadCardFixture* MainMenuTest::card_ = nullptr;

// ---- Grids -------------------------------------------------------------------------

TEST_F(MainMenuTest, GridsFollowTheScreenSize) {
    struct Case {
        int32_t w, h;
        // Entries on a full grid page, and the id of the first tab's caption. The other two tabs
        // use the next two ids, so 54 means T54, T55 and T56.
        int32_t perPage, tabText;
        int32_t x0, row1, row2, arrowX, arrowY;
    };
    // The page arrow takes the last place of the second row, which is why a page holds one entry
    // less than two full rows. On 800 pixels there are four columns 204 apart, 4 + 3 = 7 entries,
    // and the arrow at 44 + 3 * 204 = 656. On 320 there are three columns 102 apart, 3 + 2 = 5
    // entries, and the arrow at 24 + 2 * 102 = 228.
    const Case cases[] = {
        {800, 480, 7, 54, 44, 25, 187, 656, 187},
        {480, 272, 7, 54, 26, 15, 110, 386, 110},
        {480, 234, 7, 54, 26, 2, 87, 386, 90},
        {320, 240, 5, 1, 24, 5, 93, 228, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen(c.w, c.h);
        MainMenuPage* menu = Open();
        for (int32_t t = 0; t < 3; ++t) {
            EXPECT_EQ(menu->tabBar()->line(t, 0), "T" + std::to_string(c.tabText + t));
            IconGrid* g = menu->grid(t);
            EXPECT_EQ(g->x(), 5);
            EXPECT_EQ(g->y(), kTabHeight);
            EXPECT_EQ(g->width(), c.w - 10);
            // The grid fills the space below the tab bar down to 6 pixels above the bottom edge:
            // 480 - 48 - 6 = 426 on the large screen.
            EXPECT_EQ(g->height(), c.h - kTabHeight - 6);
            EXPECT_EQ(g->itemsPerPage(), c.perPage);
            const int32_t n = Count(menu, t);
            // Division rounded up, so a partly filled last page counts: 15 entries at 7 per page
            // give (15 + 6) / 7 = 3 pages.
            EXPECT_EQ(g->pageCount(), (n + c.perPage - 1) / c.perPage) << "tab " << t;
            EXPECT_EQ(g->IsShown() != 0, t == 0) << "tab " << t;
            // State 0 is the usable arrow and 1 the disabled one. A tab that fits on one page has
            // nothing to turn to.
            EXPECT_EQ(g->arrow(0).state, g->pageCount() > 1 ? 0 : 1);
            EXPECT_EQ(g->arrow(0).x, c.arrowX);
            EXPECT_EQ(g->arrow(0).y, c.arrowY);
        }
        IconGrid* g0 = menu->grid(0);
        EXPECT_EQ(g0->item(0, 0).x, c.x0);
        EXPECT_EQ(g0->item(0, 0).y, c.row1);
        // Integer division finds the first slot of the second row: 7 / 2 + 1 = 4 with four
        // columns, 5 / 2 + 1 = 3 with three.
        EXPECT_EQ(g0->item(0, c.perPage / 2 + 1).y, c.row2);
        EXPECT_EQ(g0->item(0, 0).lines[0], "T4");
        // The second grid page starts over at the first place.
        EXPECT_EQ(g0->item(1, 0).x, c.x0);
        // Works because tab 0's entries lead the flat list, so position perPage in it is the first
        // entry of the tab's second page.
        EXPECT_EQ(g0->item(1, 0).lines[0], "T" + std::to_string(menu->entries()[c.perPage].textId));
        // The keyboard layout entry needs a wide screen.
        EXPECT_EQ(Find(menu, "KeyboardLayoutPage") != nullptr, c.w != 320);
        while (GetPageCount() > 0) PopPage();
        // The next size needs a new toolkit. The pages are popped first, while their window
        // manager is still there.
        ToolkitFixture::TearDown();
    }
}

TEST_F(MainMenuTest, OneLongCaptionMakesEveryTabSmall) {
    Screen(800, 480);
    MainMenuPage* plain = Open();
    // Short captions such as "T4" fit in the normal font, so no grid asks for the small one.
    for (int32_t t = 0; t < 3; ++t) EXPECT_FALSE(plain->grid(t)->smallFont) << t;
    plain->Destroy();
    Pump();

    // Text 14 is only on tab 1 (its favourites entry).
    FreeTextTable();
    // Toolkit and text table are both gone before Screen() runs again, so that the second menu
    // shows the changed text 14 and not the one loaded before.
    ToolkitFixture::TearDown();
    Screen(800, 480, {{14, "Extraordinarily wide caption here"}});
    MainMenuPage* menu = Open();
    // Tabs 0 and 2 have only short captions, yet they turn small too: the size is settled over the
    // entries of all tabs together.
    for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(menu->grid(t)->smallFont) << t;
}

// ---- Route state -------------------------------------------------------------------

TEST_F(MainMenuTest, RouteDependentEntriesFollowTheRouteState) {
    Screen(800, 480);
    MainMenuPage* menu = Open();
    const int32_t per = menu->grid(0)->itemsPerPage();
    const MenuEntry* routeMenu = Find(menu, "RouteMenuPage", 0);
    const MenuEntry* routeInfo = Find(menu, "route_info", 0);
    const MenuEntry* plans = Find(menu, "RoutePlansPage", 0);
    ASSERT_TRUE(routeMenu && routeInfo && plans);
    // Turns an index within the tab into grid page and slot. With 7 per page, index 12 is page 1,
    // slot 5.
    auto item = [&](const MenuEntry* e) { return menu->grid(0)->item(e->index / per, e->index % per); };

    struct Case {
        bool route, last, own, plan;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {false, false, true, false},  {true, true, false, false},  {true, false, true, false},
        {true, true, true, false},    {false, false, false, true}, {true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "route " << c.route << " last " << c.last << " own " << c.own
                                        << " plan " << c.plan);
        // Sets the four inputs in turn: running route, last route, own route and route plan. Entry
        // 0 of both lists is overwritten on each pass, so nothing stays active from the case
        // before.
        engine_.route = c.route;
        last_.record().kind = c.last ? 1 : 0;
        OwnRouteEntry o;
        o.active = c.own ? 1 : 0;
        own_->LoadEntry(0, o);
        PlanEntry p;
        p.active = c.plan ? 1 : 0;
        plan_->LoadEntry(0, p);
        // The menu stays open. Only this call makes it take over the changed state.
        menu->UpdateEntries();

        // stop_resume has index 4, the first place of the second row on page 0.
        const IconGridItem& stop = menu->grid(0)->item(0, 4);
        // One of the three routes is enough to enable it, while an active plan alone is not. Frame
        // and caption depend on the running route only: frame 4 with T8 when there is one,
        // otherwise 5 with T13.
        EXPECT_EQ(stop.state, c.route || c.last || c.own ? 0 : 1);
        EXPECT_EQ(stop.frame, c.route ? 4 : 5);
        EXPECT_EQ(stop.lines[0], c.route ? "T8" : "T13");
        // Three different rules. The route menu needs a running and a last route and no own route.
        // The route info needs a plan, or a running route with a last or own one. The plans entry
        // is the reverse case, disabled while a plan is active.
        EXPECT_EQ(item(routeMenu).state, c.last && c.route && !c.own ? 0 : 1);
        EXPECT_EQ(item(routeInfo).state, c.plan || (c.route && (c.last || c.own)) ? 0 : 1);
        EXPECT_EQ(item(plans).state, c.plan ? 1 : 0);
    }
}

// ---- The settings tab's PIN --------------------------------------------------------

PinKeypadPage* TopKeypad() { return dynamic_cast<PinKeypadPage*>(GetTopPage()); }

TEST_F(MainMenuTest, SettingsTabAsksThePinEachTimeInVehicleMode) {
    // The PIN is asked only when all three hold: the truck feature, the vehicle switch and the
    // profile lock. The next test takes them away one by one.
    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch.store(1);
    settings_->SetProfileLockOn(1);
    ASSERT_EQ(settings_->Main(Settings::kProfileLock), 1);
    Screen(800, 480);
    MainMenuPage* menu = Open();

    TapTab(menu, 2);
    PinKeypadPage* keypad = TopKeypad();
    ASSERT_NE(keypad, nullptr);
    EXPECT_EQ(keypad->mode(), 3);
    // The tab has already changed underneath the keypad, so an accepted PIN only has to remove the
    // keypad.
    EXPECT_TRUE(menu->grid(2)->IsShown());
    // Accepted: the menu is back with its settings tab.
    keypad->closedByUser = false;
    // closedByUser is set before the keypad goes, because the menu decides by it what follows:
    // false keeps the menu, true closes all pages.
    keypad->Destroy();
    Pump();
    EXPECT_EQ(menuDestroyed_.count, 0);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_EQ(GetTopPage(), menu);

    // Going to another tab needs no PIN, but coming back does. An accepted PIN is not remembered.
    TapTab(menu, 0);
    EXPECT_EQ(TopKeypad(), nullptr);
    TapTab(menu, 2);
    keypad = TopKeypad();
    ASSERT_NE(keypad, nullptr) << "asked again";
    // Cancelled: every page closes, the menu with them.
    keypad->closedByUser = true;
    keypad->Destroy();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(menuDestroyed_.count, 1);
}

TEST_F(MainMenuTest, SettingsTabOpensWithoutPinOutsideVehicleModeOrLock) {
    struct Case {
        uint8_t truck, vehicleSwitch, lock;
    };
    // Each case lacks exactly one condition: first the vehicle switch, then the truck feature,
    // then the lock.
    const Case cases[] = {{1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    Screen(800, 480);
    for (const Case& c : cases) {
        gAppRecord.features.truck = c.truck;
        state_.vehicleProfileSwitch.store(c.vehicleSwitch);
        settings_->SetProfileLockOn(c.lock);
        MainMenuPage* menu = Open();
        TapTab(menu, 2);
        EXPECT_EQ(TopKeypad(), nullptr) << int(c.truck) << int(c.vehicleSwitch) << int(c.lock);
        EXPECT_TRUE(menu->grid(2)->IsShown());
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// ---- Home and office ---------------------------------------------------------------

TEST_F(MainMenuTest, HomeOrOfficeWithoutAStoredEntryAsksFirst) {
    RecordWith("LocationSourcePage");
    // Reports that nothing is stored, for home and office alike, which leads to the question.
    services_.homeOffice = [](bool, HomeOfficeEntry*) { return false; };
    struct Case {
        int32_t tab;
        const char* opens;
        int32_t question, source;
    };
    // One entry from each tab. Home asks message 18 and passes source 1, office asks message 19
    // and passes source 2.
    const Case cases[] = {{0, "home", 18, 1}, {1, "office", 19, 2}};
    Screen(800, 480);
    MainMenuPage* menu = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        const MenuEntry* e = Find(menu, c.opens, c.tab);
        ASSERT_NE(e, nullptr);

        // Second button: the menu again, nothing opened.
        menu->RunEntry(e->tab, e->index);
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Utf8(box->textLabel->StaticText::text()), "M" + std::to_string(c.question));
        EXPECT_FALSE(menu->IsShown());
        // Close() takes the button counted from 0, so 1 is the second button.
        box->Close(1);
        Pump();
        EXPECT_TRUE(menu->IsShown());
        EXPECT_TRUE(makers_.requests.empty());

        // First button: the location source for home (1) or office (2);
        // a chosen favourite closes back to the menu.
        menu->RunEntry(e->tab, e->index);
        box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(0);
        Pump();
        ASSERT_EQ(makers_.requests.size(), 1u);
        EXPECT_EQ(makers_.requests[0].target, "LocationSourcePage");
        EXPECT_EQ(makers_.requests[0].args[0], c.source);
        EXPECT_EQ(makers_.requests[0].owner, menu);
        EXPECT_EQ(GetTopPage(), makers_.pages[0]);
        // The event a location page sends once a favourite is chosen. The menu must then close
        // that page, leaving itself as the only one.
        makers_.pages[0]->FireEvent("fav_selected", nullptr);
        Pump();
        EXPECT_EQ(GetPageCount(), 1);
        EXPECT_EQ(GetTopPage(), menu);
        EXPECT_TRUE(menu->IsShown());
        // The next case expects exactly one request, and the logged page pointer is stale by now.
        makers_ = {};
    }
}

TEST_F(MainMenuTest, StoredHomeNearARoadOpensItsPage) {
    RecordWith("HomeOfficePage");
    // A point close to the card's road, so that the lookup through db finds a name for it.
    const MapPoint point = RoadCardFixture::At(200, 5);
    services_.db = &card_->db();
    // Only home is stored. The region code 7 is an arbitrary mark that has to come back in
    // args[5].
    services_.homeOffice = [point](bool home, HomeOfficeEntry* out) {
        if (!home) return false;
        out->point = point;
        out->regionCode = 7;
        return true;
    };
    Screen(800, 480);
    MainMenuPage* menu = Open();
    const MenuEntry* e = Find(menu, "home", 1);
    ASSERT_NE(e, nullptr);
    menu->RunEntry(e->tab, e->index);
    ASSERT_EQ(makers_.requests.size(), 1u);
    const MenuPageRequest& r = makers_.requests[0];
    EXPECT_EQ(r.target, "HomeOfficePage");
    EXPECT_EQ(r.args[0], 1);  // opened from tab 1
    EXPECT_EQ(r.args[1], 1);  // home
    EXPECT_EQ(r.args[2], point.x);
    EXPECT_EQ(r.args[3], point.y);
    EXPECT_GE(r.args[4], 0) << "the road's name";
    EXPECT_EQ(r.args[5], 7);
    EXPECT_FALSE(menu->IsShown());
    makers_.pages[0]->Destroy();
    Pump();
    EXPECT_TRUE(menu->IsShown());

    // The office is not stored: the question.
    const MenuEntry* office = Find(menu, "office", 1);
    menu->RunEntry(office->tab, office->index);
    EXPECT_NE(dynamic_cast<MessageBoxPage*>(GetTopPage()), nullptr);
}

// ---- Exit --------------------------------------------------------------------------

TEST_F(MainMenuTest, ExitQuestionEndsTheProgramAfterTellingTheLauncher) {
    gPlatformCode = 10;  // a platform whose launcher hears of the exit
    // The exit entry exists only with this feature byte, so it is set before the menu builds its
    // list.
    gAppRecord.features.exitEntry = 1;
    Screen(800, 480);
    MainMenuPage* menu = Open();
    const MenuEntry* exitEntry = Find(menu, "exit", 2);
    ASSERT_NE(exitEntry, nullptr);

    menu->RunEntry(exitEntry->tab, exitEntry->index);
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    // This question comes from the main texts, hence T, while the home and office questions come
    // from the messages.
    EXPECT_EQ(Utf8(box->textLabel->StaticText::text()), "T254");
    box->Close(1);  // no
    Pump();
    EXPECT_EQ(quits_, 0);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(platform::ReadHostEvents().empty());

    menu->RunEntry(exitEntry->tab, exitEntry->index);
    box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    box->Close(0);  // yes
    Pump();
    EXPECT_EQ(quits_, 1);
    // Judged on the copy made inside the quit hook: the launcher's event was already logged when
    // quit ran. Comparing rfind(..., 0) with 0 tests for a prefix.
    ASSERT_EQ(eventsAtQuit_.size(), 1u);
    EXPECT_EQ(eventsAtQuit_[0].rfind("send * ", 0), 0u) << eventsAtQuit_[0];
}

// ---- The host's programs -----------------------------------------------------------

TEST_F(MainMenuTest, HostProgramsStartAndTheMenuComesBack) {
    // A shell script under the program's name takes its place. It needs the execute bit to be
    // started.
    root_.WriteFile("Windows/ebook.exe", "#!/bin/sh\nexit 0\n");
    chmod((root_.path() / "Windows/ebook.exe").c_str(), 0700);
    gPlatformCode = 6;
    gAppRecord.hostPrograms.companionPrograms = true;
    // Comes after the platform code and the program flag, and before Open(), because the launcher
    // entries follow the callbacks present when the menu is built.
    AttachHostCallbacks();
    Screen(800, 480);
    MainMenuPage* menu = Open();
    const MenuEntry* ebook = Find(menu, "launcher79", 2);
    ASSERT_NE(ebook, nullptr);
    EXPECT_EQ(ebook->iconSet, MenuIconSet::kDevice);
    // An image set other than -1 shows that the device icons were really opened, not just named by
    // the entry.
    EXPECT_NE(menu->grid(2)->item(ebook->index / 7, ebook->index % 7).imageSet, -1);
    menu->RunEntry(ebook->tab, ebook->index);
    platform::ReapHostPrograms(true);
    const auto events = platform::ReadHostEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("spawn \\Windows\\ebook.exe", 0), 0u) << events[0];
    EXPECT_TRUE(menu->IsShown());
    EXPECT_EQ(GetTopPage(), menu);
}

TEST_F(MainMenuTest, TouchCalibrationCallsTheHostOnlyWhereItHasOne) {
    struct Case {
        int32_t platform;
        bool called;
    };
    // The entry is present on all five platforms, since the feature byte is set in each pass. Only
    // the call to the host differs.
    const Case cases[] = {{6, true}, {3, true}, {-5, true}, {2, false}, {1, false}};
    Screen(800, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        gPlatformCode = c.platform;
        gAppRecord.features.touchCalibration = 1;
        // Events add up in this file, so without removing it a later case would also read the
        // calls of the earlier ones.
        std::remove((root_.path() / "host_events.log").c_str());
        MainMenuPage* menu = Open();
        const MenuEntry* e = Find(menu, "calibrate", 2);
        ASSERT_NE(e, nullptr);
        menu->RunEntry(e->tab, e->index);
        Pump();
        const auto events = platform::ReadHostEvents();
        EXPECT_EQ(events, c.called ? std::vector<std::string>{"TouchCalibrate"} : std::vector<std::string>{});
        EXPECT_TRUE(menu->IsShown());
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

}  // namespace mainmenutest
}  // namespace
}  // namespace nav::test
