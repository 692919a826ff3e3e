// The main menu's entry lists over platforms, editions, screens, settings,
// vehicle mode and UI language, and where each entry lands in its grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/shell/platform_profile.h"

namespace nav {
namespace {

// A profile with default features, hooks and settings. Each test changes only what it is about, so
// a difference from the plain lists comes from that change.
MenuProfile Base(int32_t code = 2, int32_t width = 800, int32_t height = 480) {
    MenuProfile p;
    p.platformCode = code;
    p.screenWidth = width;
    p.screenHeight = height;
    return p;
}

// "opens" of one tab's entries, space-separated, with the icon where it
// is not the plain MENUICON frame of the page entries.
std::string Tab(const std::vector<MenuEntry>& entries, int32_t tab) {
    std::string out;
    // Besides joining the names, the function checks that the tab's indices run 0, 1, 2 without
    // gaps, whatever other tabs' entries lie between. Each comparison of a tab list thus checks
    // the numbering too, on which the grid places depend.
    int32_t expectIndex = 0;
    for (const MenuEntry& e : entries) {
        if (e.tab != tab) continue;
        EXPECT_EQ(e.index, expectIndex++) << e.opens;
        if (!out.empty()) out += ' ';
        out += e.opens;
    }
    return out;
}

// Returns the first match, or null when the tab has no such entry; several tests use null to prove
// absence. The pointer leads into the caller's vector, so that vector must stay alive and
// unchanged while it is used.
const MenuEntry* Find(const std::vector<MenuEntry>& entries, int32_t tab, const std::string& opens) {
    for (const MenuEntry& e : entries) {
        if (e.tab == tab && e.opens == opens) return &e;
    }
    return nullptr;
}

// Writes set, frame and text id as one string, such as "DEVICE:7/185". A missing entry becomes
// "none", so presence and icon can be compared in one step.
std::string Icon(const MenuEntry* e) {
    if (e == nullptr) return "none";
    const char* set = e->iconSet == MenuIconSet::kDevice   ? "DEVICE"
                      : e->iconSet == MenuIconSet::kZevrik ? "ZEVRIK"
                                                           : "MENUICON";
    return std::string(set) + ":" + std::to_string(e->frame) + "/" + std::to_string(e->textId);
}

// Fifteen entries. The two place searches differ only in their arguments, so the name appears
// twice. The first five keep their order in the edition cases below, which leaves stop_resume at
// index 4.
constexpr const char* kTab0Plain =
    "PlaceSearchPage PlaceSearchPage home office stop_resume RoutePlansPage FavouritesPage "
    "RecentDestPage LocationFormScreen PoiResultsPage browse CoordinateEntryPage RouteMenuPage "
    "OwnRoutePage route_info";
// Twelve entries for the 800 pixel width of Base(). At 320 pixels KeyboardLayoutPage is missing.
constexpr const char* kTab2Plain =
    "BrightnessPage VolumePage VoicePage GeneralSettingsPage PoiCategoriesPage AutoZoomPage "
    "SpeedCamSettingsPage RouteSettingsPage GpsStatusPage ColourSchemePage KeyboardLayoutPage "
    "AboutPage";

TEST(MenuEntries, PlainProfileHasTheUnconditionalEntries) {
    const auto entries = BuildMenuEntries(Base());
    EXPECT_EQ(Tab(entries, 0), kTab0Plain);
    EXPECT_EQ(Tab(entries, 1), "FavouritesPage RecentDestPage home office");
    EXPECT_EQ(Tab(entries, 2), kTab2Plain);
    // Arguments and modes the targets get.
    const MenuEntry* fav = Find(entries, 1, "FavouritesPage");
    ASSERT_NE(fav, nullptr);
    // FavouritesPage also stands on tab 0, so the lookup above names tab 1. Its first argument
    // there is 2.
    EXPECT_EQ(fav->argCount, 4);
    EXPECT_EQ(fav->args[0], 2);
    EXPECT_EQ(entries[1].args[0], 1);  // the second place search runs in mode 1
    const MenuEntry* home1 = Find(entries, 1, "home");
    ASSERT_NE(home1, nullptr);
    // For home the mode equals the tab it stands on: 1 here and 0 for entries[2], the one on tab
    // 0. The menu can so tell its page where it was opened from.
    EXPECT_EQ(home1->mode, 1);
    EXPECT_EQ(entries[2].mode, 0);
}

// One case sets a single feature byte, given by its number, on an otherwise empty record.
struct EditionCase {
    const char* name;
    int byte;
    const char* tab0;
};

TEST(MenuEntries, EditionBytesShapeTabZero) {
    // Read each list against kTab0Plain. Most of the changes happen right after stop_resume, where
    // a guide entry is put in and the plans and favourites may swap. The POI sets entry follows
    // the general POI results instead, and the traffic event entry is added at the end.
    const EditionCase cases[] = {
        {"zevrik", 438,
         "PlaceSearchPage PlaceSearchPage home office stop_resume PoiResultsPage RoutePlansPage "
         "FavouritesPage RecentDestPage LocationFormScreen PoiResultsPage browse "
         "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info"},
        // Favourites right after the guide sets entry.
        {"caravan", 439,
         "PlaceSearchPage PlaceSearchPage home office stop_resume GuideSetsPage FavouritesPage "
         "RoutePlansPage RecentDestPage LocationFormScreen PoiResultsPage browse "
         "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info"},
        // Route plans after the favourites.
        {"qumar", 435,
         "PlaceSearchPage PlaceSearchPage home office stop_resume PoiResultsPage FavouritesPage "
         "RoutePlansPage RecentDestPage LocationFormScreen PoiResultsPage browse "
         "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info"},
        // The second guide needs the Qumar edition.
        {"guide A alone", 436, kTab0Plain},
        {"guide B", 437,
         "PlaceSearchPage PlaceSearchPage home office stop_resume RoutePlansPage PoiResultsPage "
         "FavouritesPage RecentDestPage LocationFormScreen PoiResultsPage browse "
         "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info"},
        {"poi sets", 440,
         "PlaceSearchPage PlaceSearchPage home office stop_resume RoutePlansPage FavouritesPage "
         "RecentDestPage LocationFormScreen PoiResultsPage PoiSetsPage browse "
         "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info"},
        {"tmc", 374, "PlaceSearchPage PlaceSearchPage home office stop_resume RoutePlansPage "
                     "FavouritesPage RecentDestPage LocationFormScreen PoiResultsPage browse "
                     "CoordinateEntryPage RouteMenuPage OwnRoutePage route_info TmcEventPage"},
    };
    for (const EditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuProfile p = Base();
        // A new record for each case, so that no byte of an earlier edition is still set. The
        // assertion ends the test if the record does not know the byte's number.
        AppRecord rec;
        ASSERT_TRUE(rec.SetFeatureByte(c.byte, 1));
        p.features = rec.features;
        EXPECT_EQ(Tab(BuildMenuEntries(p), 0), c.tab0);
    }
}

// Combines features whose rules meet in one place. The caravan edition's guide sets and favourites
// come first, then the three guide result lists, and the route plans move behind them all.
TEST(MenuEntries, QumarWithGuidesAndCaravanTogether) {
    MenuProfile p = Base();
    p.features.editionQumar = 1;
    p.features.guideA = 1;
    p.features.guideB = 1;
    p.features.editionCaravan = 1;
    const auto entries = BuildMenuEntries(p);
    EXPECT_EQ(Tab(entries, 0),
              "PlaceSearchPage PlaceSearchPage home office stop_resume GuideSetsPage "
              "FavouritesPage PoiResultsPage PoiResultsPage PoiResultsPage RoutePlansPage "
              "RecentDestPage LocationFormScreen PoiResultsPage browse CoordinateEntryPage "
              "RouteMenuPage OwnRoutePage route_info");
    // Modes 2, 3, 4 of the guide result lists, in that order.
    EXPECT_EQ(entries[7].args[0], 2);
    EXPECT_EQ(entries[8].args[0], 3);
    EXPECT_EQ(entries[9].args[0], 4);
    // The display menu stands in for the categories page in this edition, so the two must not
    // appear together.
    EXPECT_EQ(Icon(Find(entries, 2, "PoiDisplayMenuPage")), "MENUICON:41/248");
    EXPECT_EQ(Find(entries, 2, "PoiCategoriesPage"), nullptr);
}

// The two icon strings show which image set the platform draws from, and serviceEntry whether the
// service launcher appears once its feature byte is set.
struct PlatformCase {
    int32_t code;
    const char* phone;
    const char* calibrate;
    bool serviceEntry;  // with the client queue byte set
};

TEST(MenuEntries, DeviceGroupIconsAndClientQueueByPlatform) {
    // Platforms 6, 7, 9, 11 and 12 take the phone and calibration icons from the device set, the
    // other five from the common menu icons. The negative code -5 gives the same result as 5.
    const PlatformCase cases[] = {
        {2, "MENUICON:31/185", "MENUICON:40/40", false},
        {3, "MENUICON:31/185", "MENUICON:40/40", false},
        {5, "MENUICON:31/185", "MENUICON:40/40", false},
        {-5, "MENUICON:31/185", "MENUICON:40/40", false},
        {6, "DEVICE:7/185", "DEVICE:8/40", true},
        {7, "DEVICE:7/185", "DEVICE:8/40", true},
        // In the device group, yet without the service program.
        {9, "DEVICE:7/185", "DEVICE:8/40", false},
        {11, "DEVICE:7/185", "DEVICE:8/40", true},
        {12, "DEVICE:7/185", "DEVICE:8/40", true},
        {13, "MENUICON:31/185", "MENUICON:40/40", false},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(c.code);
        MenuProfile p = Base(c.code);
        // All three features are on in each case, so the platform code is the only thing that
        // varies.
        p.features.phoneLink = 1;
        p.features.touchCalibration = 1;
        p.features.clientQueues = 1;
        const auto entries = BuildMenuEntries(p);
        EXPECT_EQ(Icon(Find(entries, 2, "phone")), c.phone);
        EXPECT_EQ(Icon(Find(entries, 2, "calibrate")), c.calibrate);
        const std::string tab2 = Tab(entries, 2);
        if (c.serviceEntry) {
            // The service launcher takes the POI categories' place at index 5, and the categories
            // move to the very end, behind AboutPage.
            EXPECT_EQ(tab2,
                      "phone BrightnessPage VolumePage VoicePage GeneralSettingsPage launcher92 "
                      "AutoZoomPage SpeedCamSettingsPage RouteSettingsPage GpsStatusPage "
                      "ColourSchemePage KeyboardLayoutPage calibrate AboutPage PoiCategoriesPage");
            // Even in the device group this icon comes from MENUICON, unlike phone and calibrate.
            EXPECT_EQ(Icon(Find(entries, 2, "launcher92")), "MENUICON:51/289");
        } else {
            // The client queue byte alone changes nothing: no launcher, and the POI categories
            // stay in their usual place.
            EXPECT_EQ(tab2,
                      "phone BrightnessPage VolumePage VoicePage GeneralSettingsPage "
                      "PoiCategoriesPage AutoZoomPage SpeedCamSettingsPage RouteSettingsPage "
                      "GpsStatusPage ColourSchemePage KeyboardLayoutPage calibrate AboutPage");
        }
    }
}

TEST(MenuEntries, HostLaunchersFollowTheirWords) {
    MenuProfile p = Base(7);
    // Flag i belongs to the entry "launcher" + (79 + i), so flags 0, 2 and 5 give launcher79,
    // launcher81 and launcher84. The entries for the flags left false must not appear.
    p.launchers = {true, false, true, false, false, true};
    p.features.games = 1;
    p.features.usbMode = 1;
    p.features.countdown = 1;
    p.features.exitEntry = 1;
    const auto entries = BuildMenuEntries(p);
    // Exit leads the tab. The launchers come after the keyboard entry in the order of their flags,
    // then games, USB mode and countdown, with AboutPage still last.
    EXPECT_EQ(Tab(entries, 2),
              "exit BrightnessPage VolumePage VoicePage GeneralSettingsPage PoiCategoriesPage "
              "AutoZoomPage SpeedCamSettingsPage RouteSettingsPage GpsStatusPage "
              "ColourSchemePage KeyboardLayoutPage launcher79 launcher81 launcher84 GamesPage "
              "UsbModePage CountdownPage AboutPage");
    // Within the device set the frame equals the flag's position, here 0, 2 and 5. The text ids
    // follow no such rule and are checked one by one.
    EXPECT_EQ(Icon(Find(entries, 2, "launcher79")), "DEVICE:0/261");
    EXPECT_EQ(Icon(Find(entries, 2, "launcher81")), "DEVICE:2/246");
    EXPECT_EQ(Icon(Find(entries, 2, "launcher84")), "DEVICE:5/265");
    // The entry keeps the position in the flag array, 5, and not the 84 from its name.
    EXPECT_EQ(Find(entries, 2, "launcher84")->launcher, 5);
    EXPECT_EQ(Icon(Find(entries, 2, "GamesPage")), "DEVICE:6/266");
    EXPECT_EQ(Icon(Find(entries, 2, "UsbModePage")), "DEVICE:9/284");
    EXPECT_EQ(Icon(Find(entries, 2, "exit")), "MENUICON:42/252");
}

// The expected icon also says whether vehicle mode is on at all: "none" means that neither the
// vehicle entry nor its companions may be there.
struct VehicleCase {
    uint8_t truck;
    bool flag;
    uint8_t qumar;
    const char* vehicleIcon;  // "none" without vehicle mode
};

TEST(MenuEntries, VehicleModeNeedsTruckAndTheFlag) {
    // Both conditions are needed, so the last two cases drop one each. The Qumar edition changes
    // only the picture and caption of the entry, not whether it appears.
    const VehicleCase cases[] = {
        {1, true, 0, "MENUICON:35/92"},
        {1, true, 1, "MENUICON:44/229"},
        {1, false, 0, "none"},
        {0, true, 0, "none"},
    };
    for (const VehicleCase& c : cases) {
        // Icon(nullptr) yields "none", which serves as a text to append to. The second case reads
        // "none111": truck, flag and edition.
        SCOPED_TRACE(Icon(nullptr) + std::to_string(c.truck) + std::to_string(c.flag) +
                     std::to_string(c.qumar));
        MenuProfile p = Base();
        p.features.truck = c.truck;
        p.vehicleModeFlag = c.flag;
        p.features.editionQumar = c.qumar;
        const auto entries = BuildMenuEntries(p);
        EXPECT_EQ(Icon(Find(entries, 2, "vehicle")), c.vehicleIcon);
        const bool on = std::string(c.vehicleIcon) != "none";
        // The warning filter and the two PIN pages come and go together with the vehicle entry.
        EXPECT_EQ(Find(entries, 2, "WarningFilterPage") != nullptr, on);
        EXPECT_EQ(Find(entries, 2, "StartupPinPage") != nullptr, on);
        EXPECT_EQ(Find(entries, 2, "ProfilePinPage") != nullptr, on);
        if (on) {
            // The first eight characters are the name and its separating space, so this checks
            // that the entry comes first on the tab.
            EXPECT_EQ(Tab(entries, 2).substr(0, 8), "vehicle ");
            EXPECT_EQ(Icon(Find(entries, 2, "StartupPinPage")), "MENUICON:37/224");
        }
    }
}

TEST(MenuEntries, MusicLockAndGolfInTabOne) {
    struct Case {
        uint8_t player;
        uint8_t lock;
        bool shown;
    };
    // Lock value 1 alone hides the player. Value 2 does not, so the lock must not be treated as a
    // plain yes or no. Without the player feature the entry is missing even with lock 0.
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{1, 2, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(int(c.player) * 10 + c.lock);
        MenuProfile p = Base();
        p.features.musicPlayer = c.player;
        // Golf is on in all four cases to show that the entry behind the player stays, and moves
        // up when the player is hidden.
        p.features.golf = 1;
        p.mp3Lock = c.lock;
        EXPECT_EQ(Tab(BuildMenuEntries(p), 1),
                  std::string("FavouritesPage RecentDestPage home office ") +
                      (c.shown ? "Mp3PlayerPage " : "") + "GolfPage");
    }
}

TEST(MenuEntries, UiLanguageFrames) {
    struct Case {
        int lang;
        int locationFrame;
        int poiFrame;
    };
    // Language 1 changes both icons and language 10 only the POI one. Languages 0 and 2 keep the
    // ordinary frames 6 and 17.
    for (const Case c : {Case{0, 6, 17}, Case{1, 24, 25}, Case{10, 6, 26}, Case{2, 6, 17}}) {
        SCOPED_TRACE(c.lang);
        // Platform 6 has the service launcher, so the client queue byte set further down really
        // moves the POI entry.
        MenuProfile p = Base(6);
        p.uiLanguage = c.lang;
        auto entries = BuildMenuEntries(p);
        EXPECT_EQ(Find(entries, 0, "LocationFormScreen")->frame, c.locationFrame);
        EXPECT_EQ(Find(entries, 2, "PoiCategoriesPage")->frame, c.poiFrame);
        // The substitution follows the POI entry to the end of the tab.
        p.features.clientQueues = 1;
        entries = BuildMenuEntries(p);
        // The entry now stands behind AboutPage. Replacing the frame at a fixed index would hit
        // another entry here.
        EXPECT_EQ(Find(entries, 2, "PoiCategoriesPage")->frame, c.poiFrame);
    }
}

TEST(MenuEntries, WidthsGivePagingPlacesAndKeyboardEntry) {
    struct Case {
        int32_t w, h;
        int32_t perPage;
        bool keyboard;
        // Places of index 0, 3 (or 2), the first slot of row 2, and the
        // first slot of page 1.
        MenuEntryPlace first, rowEnd, row2, nextPage;
    };
    // A place is page, slot, x and y. The x values follow from the column step: 204 pixels at
    // width 800, 120 at 480 and 102 at 320, so index 3 at 800 lies at 44 + 3 * 204 = 656. Height
    // matters as well: both 480 wide screens share their columns but not their rows.
    const Case cases[] = {
        {800, 480, 7, true, {0, 0, 44, 25}, {0, 3, 656, 25}, {0, 4, 44, 187}, {1, 0, 44, 25}},
        {480, 272, 7, true, {0, 0, 26, 15}, {0, 3, 386, 15}, {0, 4, 26, 110}, {1, 0, 26, 15}},
        {480, 234, 7, true, {0, 0, 26, 2}, {0, 3, 386, 2}, {0, 4, 26, 87}, {1, 0, 26, 2}},
        {320, 240, 5, false, {0, 0, 24, 5}, {0, 2, 228, 5}, {0, 3, 24, 93}, {1, 0, 24, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(MenuItemsPerPage(c.w), c.perPage);
        // The last entry of the first row: 7 / 2 = 3 with four columns, 5 / 2 = 2 with three. One
        // further on begins the second row, and index perPage begins the next page at the first
        // place again.
        const int32_t rowEnd = c.perPage / 2;
        const MenuEntryPlace got[] = {MenuPlaceOf(0, c.w, c.h), MenuPlaceOf(rowEnd, c.w, c.h),
                                      MenuPlaceOf(rowEnd + 1, c.w, c.h),
                                      MenuPlaceOf(c.perPage, c.w, c.h)};
        const MenuEntryPlace want[] = {c.first, c.rowEnd, c.row2, c.nextPage};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i].page, want[i].page) << i;
            EXPECT_EQ(got[i].slot, want[i].slot) << i;
            EXPECT_EQ(got[i].gx, want[i].gx) << i;
            EXPECT_EQ(got[i].gy, want[i].gy) << i;
        }
        const auto entries = BuildMenuEntries(Base(2, c.w, c.h));
        EXPECT_EQ(Find(entries, 2, "KeyboardLayoutPage") != nullptr, c.keyboard);
    }
    // Slot 6 of an 800 grid is the third of row 2, beside the page arrow.
    EXPECT_EQ(MenuPlaceOf(6, 800, 480).gx, 452);
}

TEST(MenuEntries, RouteStateEnablesTheRouteEntries) {
    struct Case {
        // The four flags are route, last, own and plan, in that order. The results after them are
        // the enabled states, then frame and text of stop_resume.
        MenuRouteState s;
        bool stop, routeMenu, routeInfo, plans;
        int frame, text;
    };
    // The fifth case differs from the fourth only by the own route, which turns the route menu off
    // but leaves the route info on. In the last one a plan alone enables the route info and
    // disables the plans entry.
    const Case cases[] = {
        {{false, false, false, false}, false, false, false, true, 5, 13},
        {{true, false, false, false}, true, false, false, true, 4, 8},
        {{false, true, false, false}, true, false, false, true, 5, 13},
        {{true, true, false, false}, true, true, true, true, 4, 8},
        {{true, true, true, false}, true, false, true, true, 4, 8},
        {{false, false, true, false}, true, false, false, true, 5, 13},
        {{false, false, false, true}, false, false, true, false, 5, 13},
    };
    for (const Case& c : cases) {
        // The flags become decimal digits, so 1100 means a running and a last route.
        SCOPED_TRACE(c.s.route * 1000 + c.s.last * 100 + c.s.own * 10 + c.s.plan);
        auto entries = BuildMenuEntries(Base());
        // The function is applied to entries of all tabs and has to leave those without a route
        // rule as they are.
        for (MenuEntry& e : entries) ApplyMenuRouteState(c.s, &e);
        const MenuEntry* stop = Find(entries, 0, "stop_resume");
        EXPECT_EQ(stop->enabled, c.stop);
        EXPECT_EQ(stop->frame, c.frame);
        EXPECT_EQ(stop->textId, c.text);
        // Changing picture and caption must not move the entry, since its index decides its place
        // in the grid.
        EXPECT_EQ(stop->index, 4);
        EXPECT_EQ(Find(entries, 0, "RouteMenuPage")->enabled, c.routeMenu);
        EXPECT_EQ(Find(entries, 0, "route_info")->enabled, c.routeInfo);
        EXPECT_EQ(Find(entries, 0, "RoutePlansPage")->enabled, c.plans);
        // Other tabs never change.
        EXPECT_TRUE(Find(entries, 1, "home")->enabled);
    }
}

TEST(MenuEntries, PrintedLines) {
    // Each value set here differs from its default so that it shows up in the printed header. The
    // width of 320 also gives five entries per page.
    MenuProfile p = Base(9, 320, 240);
    p.features.truck = 1;
    p.vehicleModeFlag = true;
    p.mp3Lock = 1;
    p.uiLanguage = 10;
    p.phoneHook = true;
    p.launchers[5] = true;
    // The grid origin 5,40 and the small font flag are passed in, as they are not part of the
    // profile.
    const std::string header = FormatMenuHeader(p, 5, 40, true);
    // Number and value pairs: truck is the only feature set and prints as 434:1. Under hooks, 75
    // is the phone hook, 79 to 84 are the six launcher flags and 92 is the service launcher, so
    // launchers[5] prints as 84:1.
    EXPECT_EQ(header,
              "menu platform=9 screen=320x240 per_page=5 grid=5,40 tabs=1,2,3 small_font=1 "
              "vehicle_mode=1 music_lock=1 ui_language=10 features=292:0,312:0,372:0,373:0,"
              "374:0,375:0,388:0,397:0,400:0,432:0,434:1,435:0,436:0,437:0,438:0,439:0,440:0,"
              "441:0 hooks=75:1,79:0,80:0,81:0,82:0,83:0,84:1,92:0");
    const auto entries = BuildMenuEntries(p);
    const MenuEntry* about = Find(entries, 2, "AboutPage");
    // The expected place is worked out from the entry's own index, so the test survives changes in
    // the tab's length. With five per page and three columns, index 13 would be page 2, slot 3,
    // column 0, thus gx 24 and gy 93. The last argument prints as enabled=0.
    EXPECT_EQ(FormatMenuEntry(*about, MenuPlaceOf(about->index, 320, 240), false),
              "entry tab=2 index=" + std::to_string(about->index) + " page=" +
                  std::to_string(about->index / 5) + " slot=" + std::to_string(about->index % 5) +
                  " gx=" + std::to_string(24 + 102 * (about->index % 5 % 3)) + " gy=" +
                  (about->index % 5 > 2 ? "93" : "5") + " text=25 icon=MENUICON:23 enabled=0 " +
                  "opens=AboutPage");
}

TEST(MenuEntries, CurrentProfileReadsRecordStateAndSettings) {
    // This test has no fixture and writes to the process-wide record, so it keeps the old values
    // and puts them back itself. Of this local record only the features are used.
    AppRecord saved;
    saved.features = gAppRecord.features;
    const int32_t savedCode = gPlatformCode;
    const HostCallbacks savedCallbacks = gAppRecord.callbacks;
    const int savedW = gAppRecord.screenWidth, savedH = gAppRecord.screenHeight;

    gPlatformCode = 11;
    gAppRecord.screenWidth = 480;
    gAppRecord.screenHeight = 272;
    gAppRecord.features = FeatureBytes{};
    gAppRecord.features.truck = 1;
    // All callbacks are cleared first, so only the three assigned below can show up as hooks in
    // the profile.
    gAppRecord.callbacks = HostCallbacks{};
    gAppRecord.callbacks.showPhoneLink = [](int) {};
    gAppRecord.callbacks.companionPrograms[3] = [] {};
    gAppRecord.callbacks.launchService = [] {};
    SharedState state;
    state.vehicleProfileSwitch = 1;
    // The profile is a value of its own. The globals can therefore be restored before the checks,
    // and a failed check leaves nothing behind for other tests.
    const MenuProfile p = CurrentMenuProfile(&state, nullptr);

    gPlatformCode = savedCode;
    gAppRecord.features = saved.features;
    gAppRecord.callbacks = savedCallbacks;
    gAppRecord.screenWidth = savedW;
    gAppRecord.screenHeight = savedH;

    EXPECT_EQ(p.platformCode, 11);
    EXPECT_EQ(p.screenWidth, 480);
    EXPECT_EQ(p.screenHeight, 272);
    EXPECT_TRUE(p.vehicleMode());
    EXPECT_TRUE(p.phoneHook);
    // Only companion program 3 has a callback, so only that flag may be true.
    EXPECT_EQ(p.launchers, (std::array<bool, 6>{false, false, false, true, false, false}));
    EXPECT_TRUE(p.serviceLauncher);
    // No settings were passed in, and the lock then reads as 0.
    EXPECT_EQ(p.mp3Lock, 0);
    // Without a shared state the vehicle flag is false, and the call does not need one to work.
    EXPECT_FALSE(CurrentMenuProfile(nullptr, nullptr).vehicleModeFlag);
}

}  // namespace
}  // namespace nav
