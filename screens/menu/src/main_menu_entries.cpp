// The main menu's entry lists, apart from the widgets, so the program can
// print them without showing the menu and the menu page builds its grids
// from the same lists.
#include <cstdio>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/page.h"
#include "nav/ui/top_menu.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace menu_entries {

// The feature bytes the entry lists depend on, in the order they print.
constexpr int kPrintedFeatures[] = {292, 312, 372, 373, 374, 375, 388, 397, 400,
                                    432, 434, 435, 436, 437, 438, 439, 440, 441};

// Codes 6, 7, 9, 11 and 12 make up the group whose phone and calibration entries in BuildTab2 take
// their icon from the device set. Any other code gets the plain menu icons for those two entries.
bool IsDeviceGroup(int32_t code) {
    return code == 6 || code == 7 || code == 9 || code == 11 || code == 12;
}

// The device group without code 9. On code 9 the phone entry therefore still shows a device icon,
// but the service entry stays out and the POI entry keeps its usual place, even with clientQueues
// on.
bool HasClientQueuePlatform(int32_t code) {
    return code == 6 || code == 7 || code == 11 || code == 12;
}

// Appends entries for one tab to a list shared by the three tabs. The index counts from 0 in each
// builder and moves on only when an entry is added, so a feature that is off leaves no gap: the
// entries behind it move up. The list is borrowed and must outlive the builder.
class ListBuilder {
public:
    ListBuilder(std::vector<MenuEntry>* out, int32_t tab) : out_(out), tab_(tab) {}

    // The returned reference lets the caller set further fields, such as mode or launcher, in
    // place. It points into the vector, so it must be used before the next entry is added, because
    // growth would move the elements.
    MenuEntry& Add(MenuIconSet set, int32_t frame, int32_t text, MenuAction action,
                   std::string opens) {
        MenuEntry e;
        e.tab = tab_;
        e.index = next_++;
        e.iconSet = set;
        e.frame = frame;
        e.textId = text;
        e.action = action;
        e.opens = std::move(opens);
        out_->push_back(std::move(e));
        return out_->back();
    }
    // Shorthand for an entry that opens a page with a menu icon. An entry with another icon set
    // either goes through Add or changes iconSet afterwards, as the Zevrik entry does.
    MenuEntry& Page(int32_t frame, int32_t text, std::string target,
                    std::initializer_list<int32_t> args = {}) {
        MenuEntry& e = Add(MenuIconSet::kMenuIcon, frame, text, MenuAction::kOpenPage,
                           std::move(target));
        // Nothing here checks the number of arguments against the size of MenuEntry::args, so a
        // caller must keep its list within that array. The longest lists in use hold six values.
        for (int32_t a : args) e.args[static_cast<size_t>(e.argCount++)] = a;
        return e;
    }

private:
    std::vector<MenuEntry>* out_;
    int32_t tab_;
    // Starts at 0 for each tab, which is what MenuPlaceOf expects: index 0 is the first slot of
    // the tab's first page.
    int32_t next_ = 0;
};

// The order of the calls is the order on screen. With the optional features off and no edition
// set, the tab gets 15 entries with indexes 0 to 14: RoutePlansPage is 5, FavouritesPage 6 and
// route_info 14. Adding or moving a line shifts the index, page and slot of what follows it.
void BuildTab0(const MenuProfile& p, std::vector<MenuEntry>* out) {
    const FeatureBytes& f = p.features;
    ListBuilder b(out, 0);
    b.Page(0, 4, "PlaceSearchPage", {0});
    b.Page(1, 122, "PlaceSearchPage", {1});
    // Home and office occur in this tab and in tab 1 with the same frame, text and action. Only
    // mode tells them apart, 0 here and 1 there, so code that handles the action has to look at
    // it.
    b.Add(MenuIconSet::kMenuIcon, 2, 6, MenuAction::kHome, "home").mode = 0;
    b.Add(MenuIconSet::kMenuIcon, 3, 7, MenuAction::kOffice, "office").mode = 0;
    // Frame and text follow the route state (ApplyMenuRouteState).
    b.Add(MenuIconSet::kMenuIcon, 4, 8, MenuAction::kStopResume, "stop_resume");
    if (f.editionZevrik) {
        MenuEntry& e = b.Page(0, 236, "PoiResultsPage", {5, 0, 0, 0, 0});
        e.iconSet = MenuIconSet::kZevrik;
    }
    // The Caravan edition lists FavouritesPage up here, right behind the guide sets. The opposite
    // test further down adds the same entry for the other editions, so it appears exactly once;
    // the two conditions must stay complementary.
    if (f.editionCaravan) {
        b.Page(50, 286, "GuideSetsPage", {0, 0, 0, 0});
        b.Page(8, 9, "FavouritesPage", {1, 0, 0, 0});
    }
    if (f.editionQumar) b.Page(43, 230, "PoiResultsPage", {2, 0, 0, 0, 0});
    if (f.editionQumar && f.guideA) b.Page(46, 251, "PoiResultsPage", {3, 0, 0, 0, 0});
    // RoutePlansPage is also placed by a pair of opposite tests: before the guideB entry normally,
    // and after FavouritesPage in the Qumar edition. Changing one test without the other would
    // drop the entry or list it twice.
    if (!f.editionQumar) b.Page(29, 192, "RoutePlansPage");
    if (f.guideB) b.Page(49, 94, "PoiResultsPage", {4, 0, 0, 0, 0});
    if (!f.editionCaravan) b.Page(8, 9, "FavouritesPage", {1, 0, 0, 0});
    if (f.editionQumar) b.Page(29, 192, "RoutePlansPage");
    b.Page(12, 10, "RecentDestPage", {1, 0, 0, 0, 0, 0});
    // Only the frame depends on the language: 24 for language 1, otherwise 6. Text and target stay
    // the same.
    b.Page(p.uiLanguage == 1 ? 24 : 6, 11, "LocationFormScreen", {1, 0, 0, 0, 0, 0});
    b.Page(27, 180, "PoiResultsPage", {0, 0, 0, 0, 0});
    if (f.poiSetLists) b.Page(39, 93, "PoiSetsPage");
    b.Add(MenuIconSet::kMenuIcon, 9, 30, MenuAction::kBrowse, "browse");
    b.Page(45, 250, "CoordinateEntryPage");
    b.Page(10, 131, "RouteMenuPage");
    b.Page(47, 57, "OwnRoutePage");
    b.Add(MenuIconSet::kMenuIcon, 11, 12, MenuAction::kRouteInfo, "route_info");
    if (f.tmc) b.Page(32, 202, "TmcEventPage");
}

void BuildTab1(const MenuProfile& p, std::vector<MenuEntry>* out) {
    const FeatureBytes& f = p.features;
    ListBuilder b(out, 1);
    // Same target as the favourites entry of tab 0, but the first argument is 2 instead of 1. For
    // RecentDestPage below it is 0 instead of 1, so the page can tell which tab it was opened
    // from.
    b.Page(8, 14, "FavouritesPage", {2, 0, 0, 0});
    b.Page(12, 10, "RecentDestPage", {0, 0, 0, 0, 0, 0});
    b.Add(MenuIconSet::kMenuIcon, 2, 6, MenuAction::kHome, "home").mode = 1;
    b.Add(MenuIconSet::kMenuIcon, 3, 7, MenuAction::kOffice, "office").mode = 1;
    // The player needs the feature and a lock value other than 1. Only the exact value 1 hides it;
    // 0 or 2 would leave it in the list.
    if (f.musicPlayer && p.mp3Lock != 1) {
        b.Add(MenuIconSet::kMenuIcon, 33, 205, MenuAction::kMp3Player, "Mp3PlayerPage");
    }
    if (f.golf) b.Page(34, 207, "GolfPage", {0, 0});
}

// Adds exactly one entry whichever branch runs, so BuildTab2 can call it at either of two places.
// The Qumar edition gets another page and returns early; otherwise the frame is 17, replaced by 25
// for language 1 or 26 for language 10.
void AddPoiEntry(const MenuProfile& p, ListBuilder& b) {
    if (p.features.editionQumar) {
        b.Page(41, 248, "PoiDisplayMenuPage");
        return;
    }
    int32_t frame = 17;
    if (p.uiLanguage == 1) frame = 25;
    if (p.uiLanguage == 10) frame = 26;
    b.Page(frame, 21, "PoiCategoriesPage");
}

// Builds the settings tab. The device flag only selects icons, while the vehicle flag adds entries
// at three separate places. Since indexes follow the calls, an entry's place depends on the
// profile, and code elsewhere should find an entry by action or target rather than by a fixed
// index.
void BuildTab2(const MenuProfile& p, std::vector<MenuEntry>* out) {
    const FeatureBytes& f = p.features;
    const bool device = IsDeviceGroup(p.platformCode);
    const bool vehicle = p.vehicleMode();
    ListBuilder b(out, 2);
    if (f.exitEntry) b.Add(MenuIconSet::kMenuIcon, 42, 252, MenuAction::kExit, "exit");
    if (f.phoneLink) {
        // Icon set and frame must change together, because a frame number counts within its own
        // set: 7 in the device set, 31 in the menu icons. The calibration entry below pairs 8 with
        // 40 in the same way.
        b.Add(device ? MenuIconSet::kDevice : MenuIconSet::kMenuIcon, device ? 7 : 31, 185,
              MenuAction::kPhone, "phone");
    }
    if (vehicle) {
        b.Add(MenuIconSet::kMenuIcon, f.editionQumar ? 44 : 35, f.editionQumar ? 229 : 92,
              MenuAction::kVehicle, "vehicle");
    }
    b.Page(13, 17, "BrightnessPage");
    b.Page(14, 18, "VolumePage");
    b.Page(15, 19, "VoicePage");
    b.Page(16, 20, "GeneralSettingsPage");
    // With the client queue the POI entry moves to the end of the tab.
    const bool serviceEntry = f.clientQueues && HasClientQueuePlatform(p.platformCode);
    // Either the service entry or the POI entry stands here. In the first case the call on the
    // last line of this function adds the POI entry behind AboutPage, so it is never lost and
    // never doubled.
    if (serviceEntry) {
        b.Add(MenuIconSet::kMenuIcon, 51, 289, MenuAction::kServiceLauncher, "launcher92");
    } else {
        AddPoiEntry(p, b);
    }
    b.Page(18, 22, "AutoZoomPage");
    b.Page(19, 23, "SpeedCamSettingsPage");
    if (vehicle) b.Page(36, 245, "WarningFilterPage");
    b.Page(20, 128, "RouteSettingsPage");
    b.Page(21, 24, "GpsStatusPage");
    b.Page(22, 143, "ColourSchemePage");
    // These are the same two widths that give seven entries a page in MenuItemsPerPage.
    if (p.screenWidth == 480 || p.screenWidth == 800) b.Page(28, 179, "KeyboardLayoutPage");
    if (f.tmc) b.Page(32, 202, "TmcFilterPage");
    if (vehicle) {
        b.Page(37, 224, "StartupPinPage");
        b.Page(38, 225, "ProfilePinPage");
    }
    if (f.touchCalibration) {
        b.Add(device ? MenuIconSet::kDevice : MenuIconSet::kMenuIcon, device ? 8 : 40, 40,
              MenuAction::kCalibrate, "calibrate");
    }
    // Indexed by launcher number, in step with p.launchers and with the device icons 0 to 5. The
    // texts are not consecutive, so they can't be computed from i.
    static constexpr int32_t kLauncherTexts[6] = {261, 262, 246, 263, 264, 265};
    for (int32_t i = 0; i < 6; ++i) {
        if (!p.launchers[static_cast<size_t>(i)]) continue;
        // A launcher without a hook is skipped, yet i still counts it, so frame, text and name
        // stay tied to the launcher and not to its position. For i = 2 the entry has frame 2, text
        // 246 and opens "launcher81", the same number under which FormatMenuHeader prints that
        // hook.
        MenuEntry& e = b.Add(MenuIconSet::kDevice, i, kLauncherTexts[i], MenuAction::kLauncher,
                             "launcher" + std::to_string(79 + i));
        e.launcher = i;
    }
    // These two use Add because Page would pick the menu icon set. Otherwise they are ordinary
    // page entries without arguments.
    if (f.games) b.Add(MenuIconSet::kDevice, 6, 266, MenuAction::kOpenPage, "GamesPage");
    if (f.usbMode) b.Add(MenuIconSet::kDevice, 9, 284, MenuAction::kOpenPage, "UsbModePage");
    if (f.countdown) b.Page(48, 273, "CountdownPage");
    b.Page(23, 25, "AboutPage");
    if (serviceEntry) AddPoiEntry(p, b);
}

// The plain icon set leaves the switch and shares the final return, so a value outside the three
// cases would also print as MENUICON.
const char* IconSetName(MenuIconSet set) {
    switch (set) {
        case MenuIconSet::kDevice: return "DEVICE";
        case MenuIconSet::kZevrik: return "ZEVRIK";
        case MenuIconSet::kMenuIcon: break;
    }
    return "MENUICON";
}

// A widget's place on the screen: its own plus its parents'.
void ScreenOrigin(const Widget* w, int32_t* x, int32_t* y) {
    *x = 0;
    *y = 0;
    // Sums the offsets up the parent chain until there is no parent. A null widget gives 0,0.
    for (; w != nullptr; w = w->parent()) {
        *x += w->x();
        *y += w->y();
    }
}

// Starts with a space so that it can be appended directly to a line's leading words. The tab, grid
// and arrow lines share it and so keep the same field order.
std::string RectFields(int32_t x, int32_t y, int32_t w, int32_t h) {
    return " x=" + std::to_string(x) + " y=" + std::to_string(y) + " w=" + std::to_string(w) +
           " h=" + std::to_string(h);
}

}  // namespace menu_entries
}  // namespace

// Takes a copy of what the entry lists depend on, so that building and printing work from one
// consistent set of values. Later changes to the settings or the shared state don't reach a
// profile already made. Both pointers may be null: without state the vehicle flag is false, and
// without settings the two locks keep the defaults of MenuProfile.
MenuProfile CurrentMenuProfile(const SharedState* state, const Settings* settings) {
    MenuProfile p;
    p.platformCode = gPlatformCode;
    p.screenWidth = gAppRecord.screenWidth;
    p.screenHeight = gAppRecord.screenHeight;
    p.features = gAppRecord.features;
    p.vehicleModeFlag = state != nullptr && state->vehicleProfileSwitch.load() != 0;
    if (settings != nullptr) {
        p.profilePinLock = settings->Main(Settings::kProfileLock);
        p.mp3Lock = settings->Main(Settings::kMusicLock);
    }
    p.uiLanguage = GetUiLanguage();
    const HostCallbacks& cb = gAppRecord.callbacks;
    // Hooks are reduced to whether one is set. The profile can't call them; it only decides which
    // entries exist and what the header prints.
    p.phoneHook = static_cast<bool>(cb.showPhoneLink);
    for (size_t i = 0; i < p.launchers.size(); ++i) {
        p.launchers[i] = static_cast<bool>(cb.companionPrograms[i]);
    }
    p.serviceLauncher = static_cast<bool>(cb.launchService);
    return p;
}

// MenuPlaceOf derives its rows and columns from this number, so the two must change together: 7
// goes with four columns, 5 with three.
int32_t MenuItemsPerPage(int32_t screenWidth) {
    return screenWidth == 480 || screenWidth == 800 ? 7 : 5;
}

std::vector<MenuEntry> BuildMenuEntries(const MenuProfile& profile) {
    std::vector<MenuEntry> out;
    // With every condition that can hold at once met, the three tabs come to at most 58 entries,
    // so the vector doesn't have to grow while the builders fill it.
    out.reserve(64);
    menu_entries::BuildTab0(profile, &out);
    menu_entries::BuildTab1(profile, &out);
    menu_entries::BuildTab2(profile, &out);
    return out;
}

// Turns a tab index into page, slot and pixel position within the grid. Index 12 on an 800 wide
// screen gives page 1, slot 5, second row, column 1, so gx = (2040 + 442) / 10 = 248 and gy = 187.
// On a 320 wide screen the same index is page 2, slot 2, with gx 228 and gy 5. The index must not
// be negative.
MenuEntryPlace MenuPlaceOf(int32_t index, int32_t screenWidth, int32_t screenHeight) {
    MenuEntryPlace place;
    const int32_t perPage = MenuItemsPerPage(screenWidth);
    place.page = index / perPage;
    place.slot = index % perPage;
    // Integer division sets the end of the first row: 7 / 2 = 3 puts slots 0 to 3 there and 4 to 6
    // below; 5 / 2 = 2 puts 0 to 2 there and 3 and 4 below.
    const bool row2 = place.slot > perPage / 2;
    if (screenWidth == 800) {
        // Computed in tenths of a pixel and cut down: the columns start at 44, 248, 452 and 656.
        place.gx = (2040 * (place.slot % 4) + 442) / 10;
        place.gy = row2 ? 187 : 25;
    } else if (screenWidth == 480) {
        place.gx = 26 + 120 * (place.slot % 4);
        if (screenHeight > 240) {
            place.gy = row2 ? 110 : 15;
        } else {
            place.gy = row2 ? 87 : 2;
        }
    } else {
        place.gx = 24 + 102 * (place.slot % 3);
        place.gy = row2 ? 93 : 5;
    }
    return place;
}

// Changes only entries of tab 0 that depend on the route; others keep the enabled value they came
// with. Both states are written each time, so it can be applied again to the same entry after the
// route state changes.
void ApplyMenuRouteState(const MenuRouteState& s, MenuEntry* e) {
    if (e->tab != 0) return;
    switch (e->action) {
        case MenuAction::kStopResume:
            // The entry stops a running route or resumes one, so it is usable when either is
            // possible. With only s.last set it is enabled with frame 5 and text 13; once s.route
            // is set it shows frame 4 and text 8, the values BuildTab0 starts with.
            e->enabled = s.route || s.last || s.own;
            e->frame = s.route ? 4 : 5;
            e->textId = s.route ? 8 : 13;
            return;
        case MenuAction::kRouteInfo:
            e->enabled = s.plan || (s.route && (s.last || s.own));
            return;
        default:
            break;
    }
    // These two share the action kOpenPage with many others, so they are recognised by target.
    // Renaming a target in BuildTab0 without changing it here would leave the entry enabled in any
    // route state.
    if (e->opens == "RouteMenuPage") {
        e->enabled = s.last && s.route && !s.own;
    } else if (e->opens == "RoutePlansPage") {
        e->enabled = !s.plan;
    }
}

std::string FormatMenuHeader(const MenuProfile& p, int32_t gridX, int32_t gridY, bool smallFont) {
    const bool wide = p.screenWidth == 480 || p.screenWidth == 800;
    std::string line = "menu platform=" + std::to_string(p.platformCode) +
                       " screen=" + std::to_string(p.screenWidth) + "x" +
                       std::to_string(p.screenHeight) +
                       " per_page=" + std::to_string(MenuItemsPerPage(p.screenWidth)) +
                       " grid=" + std::to_string(gridX) + "," + std::to_string(gridY) +
                       (wide ? " tabs=54,55,56" : " tabs=1,2,3") +
                       " small_font=" + (smallFont ? "1" : "0") +
                       " vehicle_mode=" + (p.vehicleMode() ? "1" : "0") +
                       " music_lock=" + std::to_string(p.mp3Lock) +
                       " ui_language=" + std::to_string(p.uiLanguage) + " features=";
    // FeatureByte belongs to AppRecord, so the profile's features are put into a temporary record.
    // This prints the profile passed in, not the global record, which may differ. A number for
    // which FeatureByte has no value prints as 0.
    AppRecord record;
    record.features = p.features;
    bool first = true;
    for (int byte : menu_entries::kPrintedFeatures) {
        if (!first) line += ',';
        first = false;
        line += std::to_string(byte) + ":" + std::to_string(record.FeatureByte(byte).value_or(0));
    }
    // Hooks print as number:flag pairs, for example "hooks=75:1,79:0,80:1". The launchers count up
    // from 79, matching the names BuildTab2 gives their entries.
    line += " hooks=75:";
    line += p.phoneHook ? '1' : '0';
    for (size_t i = 0; i < p.launchers.size(); ++i) {
        line += "," + std::to_string(79 + i) + ":" + (p.launchers[i] ? "1" : "0");
    }
    line += ",92:";
    line += p.serviceLauncher ? '1' : '0';
    return line;
}

// Whether the entry is enabled comes from the parameter, not from e.enabled, so a caller can
// report what the grid shows. The target is appended after the buffer has been formatted, so its
// length is not bound by the 256 bytes.
std::string FormatMenuEntry(const MenuEntry& e, const MenuEntryPlace& place, bool enabled) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "entry tab=%d index=%d page=%d slot=%d gx=%d gy=%d text=%d icon=%s:%d "
                  "enabled=%d opens=",
                  e.tab, e.index, place.page, place.slot, place.gx, place.gy, e.textId,
                  menu_entries::IconSetName(e.iconSet), e.frame, enabled ? 1 : 0);
    return buf + e.opens;
}

MainMenuPage* FindOpenMainMenu() {
    // Searches from the highest page index down, so with two menus open the one with the higher
    // index is returned.
    for (int i = GetPageCount() - 1; i >= 0; --i) {
        if (auto* menu = dynamic_cast<MainMenuPage*>(GetPageAt(i))) return menu;
    }
    return nullptr;
}

// Reports the menu as its widgets stand now, so positions, frames and states come from the grids
// and not from MenuPlaceOf or the stored entry. Without a grid for tab 0 the result is empty,
// since the header needs that grid.
std::vector<std::string> DescribeMainMenu(const MainMenuPage& menu) {
    std::vector<std::string> lines;
    const IconGrid* first = menu.grid(0);
    if (first == nullptr) return lines;
    int32_t originX = 0, originY = 0;
    menu_entries::ScreenOrigin(first, &originX, &originY);
    int32_t menuX = 0, menuY = 0;
    menu_entries::ScreenOrigin(&menu, &menuX, &menuY);
    // The grid's place as the header gives it is within the menu page.
    lines.push_back(FormatMenuHeader(menu.profile(), originX - menuX, originY - menuY,
                                     first->smallFont));
    const std::vector<MenuEntry>& entries = menu.entries();
    for (int32_t t = 0; t < 3; ++t) {
        const IconGrid* grid = menu.grid(t);
        if (grid == nullptr) continue;
        for (int32_t p = 0; p < grid->pageCount(); ++p) {
            for (int32_t slot = 0; slot < grid->itemCount(p); ++slot) {
                const IconGridItem& item = grid->item(p, slot);
                // The item's extra field is its index into entries(). An item whose value lies
                // outside that list has no entry to describe and is left out.
                if (item.extra < 0 || static_cast<size_t>(item.extra) >= entries.size()) continue;
                // Works on a copy, so putting in the frame the grid shows doesn't alter the menu's
                // own list. Text and target still come from the entry.
                MenuEntry shown = entries[static_cast<size_t>(item.extra)];
                shown.frame = item.frame;
                MenuEntryPlace place;
                place.page = p;
                place.slot = slot;
                place.gx = item.x;
                place.gy = item.y;
                lines.push_back(FormatMenuEntry(shown, place, item.state == 0));
            }
        }
    }
    if (const TopMenuTabBar* bar = menu.tabBar()) {
        int32_t bx = 0, by = 0;
        menu_entries::ScreenOrigin(bar, &bx, &by);
        for (int32_t t = 0; t < TopMenuTabBar::kTabs; ++t) {
            // The rectangle is relative to the bar, so the bar's screen origin is added, which
            // gives coordinates a script can tap directly. Entry lines differ: their gx and gy are
            // relative to the grid.
            const WndRect& r = bar->hitRect(t);
            lines.push_back("tab index=" + std::to_string(t) +
                            menu_entries::RectFields(bx + r.x, by + r.y, r.width, r.height));
        }
    }
    // Each grid's place, so a script can tap an entry from its gx and gy,
    // and the grid page and tab on show.
    for (int32_t t = 0; t < 3; ++t) {
        const IconGrid* grid = menu.grid(t);
        if (grid == nullptr) continue;
        int32_t gx = 0, gy = 0;
        menu_entries::ScreenOrigin(grid, &gx, &gy);
        lines.push_back("grid tab=" + std::to_string(t) + menu_entries::RectFields(gx, gy, grid->width(), grid->height()) +
                        " page=" + std::to_string(grid->currentPage) + " shown=" + (grid->IsShown() ? "1" : "0"));
    }
    for (int32_t t = 0; t < 3; ++t) {
        const IconGrid* grid = menu.grid(t);
        // Only a grid of more than one page turns its pages.
        if (grid == nullptr || grid->pageCount() < 2) continue;
        int32_t gx = 0, gy = 0;
        menu_entries::ScreenOrigin(grid, &gx, &gy);
        // Only arrow 0 is reported. Its position is relative to the grid, hence the added origin.
        const IconGridItem& arrow = grid->arrow(0);
        lines.push_back("arrow tab=" + std::to_string(t) +
                        menu_entries::RectFields(gx + arrow.x, gy + arrow.y, arrow.w, arrow.h));
    }
    return lines;
}

}  // namespace nav
