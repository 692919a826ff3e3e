/*
 * Runs the main menu: three tabs of icons, all built from a single list of entries. An icon
 * carries its entry's place in that list, and a click goes through OnGridItem to RunEntry, which
 * opens a page, asks a question or calls the host program. The menu hides before a page or box
 * opens, and a hook on that window's MSG_DESTROY leads back to it. Entries that depend on the
 * route are refreshed by UpdateEntries when the menu returns from a child page. The free functions
 * at the top only turn toolkit callbacks into calls on the page.
 */
#include "nav/screens/menu/main_menu.h"

#include "nav/screens/destination/poi_results_page.h"

#include <utility>

#include "nav/core/shared_state.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/host_stand_in.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/top_menu.h"
#include "nav/userdata/settings.h"

namespace nav {

int32_t gZevrikImageSet = -1;

namespace {
// Named so that no other file of the library's unity build meets these.
namespace mainmenu {

constexpr int32_t kTabTextWide = 54;  // 54..56 on screens 480 or 800 wide
constexpr int32_t kTabTextNarrow = 1; // 1..3 otherwise
constexpr int32_t kExitQuestionText = 254;
constexpr int32_t kHomeQuestionText = 18;
constexpr int32_t kOfficeQuestionText = 19;
constexpr int32_t kTwoButtons = 2;
constexpr int32_t kBrowseRadius = 10000;
constexpr int32_t kBrowsePickKind = 4;

// Created on first use, so it can be reached at any point of start-up. The getter and setter below
// share this one object.
MainMenuServices& Services() {
    static MainMenuServices s;
    return s;
}

bool InDeviceGroup(int32_t platform) {
    return platform == 6 || platform == 7 || platform == 9 || platform == 11 || platform == 12;
}

// The platforms whose host has a touch calibration function to call.
bool HasHostCalibration(int32_t platform) {
    switch (platform) {
        case 3: case 5: case 6: case 7: case 9: case 11: case 12: case -5:
            return true;
        default:
            return false;
    }
}

// The first button of a two-button box; 0 for the second or none.
int32_t BoxAnswer(intptr_t box) {
    // Runs inside the box's MSG_DESTROY hook, while its fields can still be read. A null box and
    // an unanswered one both give 0, which the callers treat like a "no".
    const auto* b = reinterpret_cast<const MessageBoxPage*>(box);
    return b != nullptr && b->answered ? b->result : 0;
}

void OnGridItem(void* owner, int32_t extra, IconGridItem*) {
    auto* menu = static_cast<MainMenuPage*>(owner);
    const auto& entries = menu->entries();
    // The number was stored when the icon was added and indexes entries() directly, so it is
    // checked against the list's size first.
    if (extra < 0 || static_cast<size_t>(extra) >= entries.size()) return;
    const MenuEntry& e = entries[static_cast<size_t>(extra)];
    menu->RunEntry(e.tab, e.index);
}

void OnTabEvent(void* owner, const char*, void*, intptr_t) {
    static_cast<MainMenuPage*>(owner)->OnTabSelected();
}

int32_t OnChildClosedHook(void* owner, const WndMsg&, intptr_t) {
    static_cast<MainMenuPage*>(owner)->OnChildClosed();
    return 0;
}

int32_t OnExitBoxClosed(void* owner, const WndMsg&, intptr_t box) {
    static_cast<MainMenuPage*>(owner)->OnExitAnswer(BoxAnswer(box));
    return 0;
}

int32_t OnHomeOfficeBoxClosed(void* owner, const WndMsg&, intptr_t box) {
    static_cast<MainMenuPage*>(owner)->OpenLocationSource(BoxAnswer(box));
    return 0;
}

void OnFavouriteSelected(void* owner, const char*, void*, intptr_t) {
    static_cast<MainMenuPage*>(owner)->CloseToDepth();
}

// The settings tab's PIN: cancelled leaves for the map with every page;
// accepted brings the menu back.
int32_t OnSettingsPinClosed(void* owner, const WndMsg&, intptr_t page) {
    const auto* keypad = reinterpret_cast<const Page*>(page);
    // A missing keypad counts as cancelled. The loop closes every page, the menu possibly among
    // them, so the function returns without touching owner again.
    if (keypad == nullptr || keypad->closedByUser) {
        while (GetPageCount() > 0) PopPage();
        return 0;
    }
    auto* menu = static_cast<MainMenuPage*>(owner);
    menu->Show();
    menu->UpdateEntries();
    return 0;
}

// The stored home or office near a road: the page that shows it.
struct SnappedPlace {
    LinkRef link;
    int32_t nameId = -1;
};
// Fails without a database, when the view does not open or when no road is found near the point. A
// road without a name is no failure: nameId then stays -1.
bool SnapPlace(MapDb* db, MapPoint point, SnappedPlace* out) {
    if (db == nullptr) return false;
    RoadView view;
    if (view.Open(db) != 0) return false;
    if (SnapToRoad(view, point, &out->link) != 0) return false;
    LinkNameLayer names;
    // Close belongs to a successful Open only, hence inside this branch.
    if (names.Open(view.tileIndex(), db) == 0) {
        LinkRef named;
        const int count = FindNamedLink(names, view, out->link, &named);
        if (count > 0) out->nameId = static_cast<int32_t>(GetLinkNameId(names, named, count, false));
        names.Close();
    }
    return true;
}

}  // namespace mainmenu
}  // namespace

const MainMenuServices& GetMainMenuServices() { return mainmenu::Services(); }
void SetMainMenuServices(MainMenuServices services) { mainmenu::Services() = std::move(services); }

// ---- Construction ------------------------------------------------------------------

MainMenuPage::MainMenuPage(Widget* parent, const MainMenuServices& services)
    : Page(parent, false, true), services_(services) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    const int32_t W = width(), H = height();
    // The page's real size replaces the profile's before the entries are built, so the list
    // matches the screen it is shown on.
    profile_ = CurrentMenuProfile(services_.state, services_.settings);
    profile_.screenWidth = W;
    profile_.screenHeight = H;
    entries_ = BuildMenuEntries(profile_);

    iconSet_ = OpenImageSet("MENUICON");
    bool deviceIcons = mainmenu::InDeviceGroup(gPlatformCode);
    // A host program's entry carries a device icon on any platform that
    // has the program; its picture must not be missing there either.
    for (const MenuEntry& e : entries_) deviceIcons = deviceIcons || e.iconSet == MenuIconSet::kDevice;
    if (deviceIcons) deviceIconSet_ = OpenImageSet("DEVICEICON");
    if (profile_.features.editionZevrik != 0) gZevrikImageSet = OpenImageSet("Zevrik");
    // The contact guide's pages draw its header from the menu's set.
    SetPoiContactImageSet(gZevrikImageSet);

    int32_t tw = 0, th = 0;
    GetImageSize(gMenuImageSet, 0, &tw, &th);
    const int32_t tabFont = W == 800 ? 24 : 14;
    tabBar_ = new TopMenuTabBar(this, 0, 0, W, th, gMenuImageSet, tabFont, tabFont, true);
    // The three captions have consecutive ids, so the first is enough: 54, 55 and 56 on wide
    // screens.
    const int32_t firstTabText = W == 480 || W == 800 ? mainmenu::kTabTextWide : mainmenu::kTabTextNarrow;
    for (int32_t t = 0; t < TopMenuTabBar::kTabs; ++t) tabBar_->SetTabText(t, GetText(firstTabText + t));
    tabBar_->current = 0;
    currentTab_ = 0;
    tabBar_->Show();
    tabBar_->AddEventHandler("topmenu_selected", this, &mainmenu::OnTabEvent, 0);

    // One count of items a grid page for building and for UpdateEntries,
    // so an entry's place is the same for both on every screen.
    const int32_t perPage = MenuItemsPerPage(W);
    const int32_t gridFont = W == 800 ? 22 : 14;
    for (int32_t t = 0; t < 3; ++t) {
        grids_[t] = new IconGrid(this, 5, th, W - 10, H - th - 6, perPage, gridFont, gridFont, true);
        int32_t slot = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const MenuEntry& e = entries_[i];
            // Entries of all tabs share the list; each grid takes its own and passes over the
            // rest.
            if (e.tab != t) continue;
            int32_t set = iconSet_;
            if (e.iconSet == MenuIconSet::kDevice) set = deviceIconSet_;
            if (e.iconSet == MenuIconSet::kZevrik) set = gZevrikImageSet;
            // The last argument is the entry's place in entries_, which OnGridItem looks up again.
            // The list must therefore not be reordered or shortened once the grids exist.
            grids_[t]->AddItem(slot, set, e.frame, e.frame, e.frame, e.frame, GetText(e.textId), this,
                               &mainmenu::OnGridItem, static_cast<int32_t>(i));
            // Starts over at 0 on each grid page: with 8 items a page, the ninth entry of a tab
            // gets slot 0 again.
            slot = (slot + 1) % perPage;
            // These three places are remembered for UpdateEntries, which recognises the route
            // entries by them. They have to be known before it is called below.
            if (t == 0 && e.opens == "RouteMenuPage") routeMenuIndex_ = e.index;
            if (t == 0 && e.opens == "route_info") routeInfoIndex_ = e.index;
            if (t == 0 && e.opens == "RoutePlansPage") routePlansIndex_ = e.index;
        }
        grids_[t]->currentPage = 0;
        if (t == 0) {
            // Called while the other two grids do not exist yet; that works because UpdateEntries
            // touches only the first.
            UpdateEntries();
            grids_[t]->Show();
        }
    }

    // One caption size on all tabs.
    bool small = false;
    // If a single grid had to use the small font, all three do, so the text size does not jump
    // between tabs.
    for (IconGrid* g : grids_) small = small || g->smallFont;
    if (small) {
        for (IconGrid* g : grids_) g->smallFont = true;
    }

    ShowBusyIcon(false, -1, -1);
}

MainMenuPage::~MainMenuPage() {
    if (iconSet_ != -1) CloseImageSet(iconSet_);
    if (deviceIconSet_ != -1) CloseImageSet(deviceIconSet_);
    // The set is a global, so it is put back to -1 after closing; otherwise a later menu without
    // this edition would close a stale handle. The contact pages are told as well, since they were
    // given the same handle.
    if (gZevrikImageSet != -1) {
        CloseImageSet(gZevrikImageSet);
        gZevrikImageSet = -1;
    }
    SetPoiContactImageSet(-1);
}

int32_t MainMenuPage::OnShow(const WndMsg&) {
    // Only the current tab's grid follows the page; showing the others too would put three grids
    // in the same place.
    if (currentTab_ >= 0 && currentTab_ < 3 && grids_[currentTab_] != nullptr) grids_[currentTab_]->Show();
    return 0;
}

int32_t MainMenuPage::OnHide(const WndMsg&) {
    if (currentTab_ >= 0 && currentTab_ < 3 && grids_[currentTab_] != nullptr) grids_[currentTab_]->Hide();
    return 0;
}

int32_t MainMenuPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 2);
    return 0;
}

// ---- Route-dependent entries ---------------------------------------------------------

void MainMenuPage::UpdateEntries() {
    MenuRouteState s;
    // A service that is missing, or has no entry, counts as "no route" of its kind.
    s.route = services_.engine != nullptr && services_.engine->HasRoute();
    s.last = services_.lastRoute != nullptr && services_.lastRoute->record().kind != 0;
    s.own = services_.ownRoute != nullptr && services_.ownRoute->entry() != nullptr &&
            services_.ownRoute->entry()->active != 0;
    s.plan = services_.plan != nullptr && services_.plan->entry() != nullptr && services_.plan->entry()->active != 0;

    IconGrid* grid = grids_[0];
    if (grid == nullptr) return;
    const int32_t perPage = MenuItemsPerPage(width());
    for (MenuEntry& e : entries_) {
        if (e.tab != 0) continue;
        // The stop/resume entry is known by its action, the other three by the places the
        // constructor stored. All others keep the state they were built with.
        const bool routeDependent = e.action == MenuAction::kStopResume || e.index == routeMenuIndex_ ||
                                    e.index == routeInfoIndex_ || e.index == routePlansIndex_;
        if (!routeDependent) continue;
        ApplyMenuRouteState(s, &e);
        // Relies on index being the entry's running number within its tab, the order in which the
        // constructor filled the grid. With 8 items a page, index 10 is page 1, slot 2.
        const int32_t page = e.index / perPage, slot = e.index % perPage;
        if (e.action == MenuAction::kStopResume) {
            // Only this entry changes its picture and caption with the route; the others are
            // merely enabled or disabled.
            grid->SetItem(page, slot, iconSet_, e.frame, e.frame, e.frame, e.frame, GetText(e.textId));
        }
        grid->SetItemState(page, slot, e.enabled ? 0 : 1);
    }
}

// ---- Tabs --------------------------------------------------------------------------

void MainMenuPage::OnTabSelected() {
    const int32_t index = tabBar_->current;
    if (index == TopMenuTabBar::kClose) {
        // The page is on its way out after this, so nothing else may run here.
        Destroy();
        return;
    }
    if (index < 0 || index >= 3) return;
    // The other grids are hidden before the new one is shown, because all three cover the same
    // rectangle. Tapping the tab already shown changes nothing.
    if (!grids_[index]->IsShown()) {
        for (int32_t t = 0; t < 3; ++t) {
            if (t != index) grids_[t]->Hide();
        }
        grids_[index]->Show();
    }
    currentTab_ = index;
    // From here on only the settings tab in vehicle mode matters. Its lock is read from the live
    // settings, with the profile's value as a stand-by; 0 asks for no PIN. The tab is already
    // switched when the keypad comes up, so an accepted PIN just shows the menu again.
    if (index != 2 || !profile_.vehicleMode()) return;
    const uint8_t lock = services_.settings != nullptr ? services_.settings->Main(Settings::kProfileLock)
                                                       : profile_.profilePinLock;
    if (lock == 0) return;
    ShowPinKeypad(nullptr, 3, MSG_DESTROY, this, &mainmenu::OnSettingsPinClosed);
}

// ---- Entries -----------------------------------------------------------------------

void MainMenuPage::RunEntry(int32_t tab, int32_t index) {
    const MenuEntry* entry = nullptr;
    for (const MenuEntry& e : entries_) {
        if (e.tab == tab && e.index == index) entry = &e;
    }
    if (entry == nullptr) return;
    // A copy, so that the steps below do not hang on entries_, whose items UpdateEntries rewrites.
    // Cases that return look after the menu themselves; those that break go on to the refresh at
    // the end.
    const MenuEntry e = *entry;
    switch (e.action) {
        case MenuAction::kOpenPage: {
            MenuPageRequest r;
            r.target = e.opens;
            r.args = e.args;
            r.argCount = e.argCount;
            r.owner = this;
            OpenChild(r);
            return;
        }
        case MenuAction::kBrowse: {
            MapBrowseArgs args;
            args.mode = kBrowseModePick;
            args.pickKind = mainmenu::kBrowsePickKind;
            if (services_.state != nullptr) {
                // East and north are two separate atomic loads, so a pair read during a move may
                // mix two positions. Without a state the centre keeps its default.
                args.centre = MapPoint{services_.state->mapEast.load(), services_.state->mapNorth.load()};
            }
            args.scale = static_cast<uint32_t>(mainmenu::kBrowseRadius);
            args.heading = 0;
            args.searchEnabled = true;
            Hide();
            auto* page = new CtrlHostPage(nullptr, args);
            page->Show();
            page->AddMessageHook(MSG_DESTROY, this, &mainmenu::OnChildClosedHook, 0);
            return;
        }
        case MenuAction::kHome:
        case MenuAction::kOffice:
            OpenHomeOffice(e.mode, e.action == MenuAction::kHome);
            return;
        case MenuAction::kStopResume:
            StopOrResumeRoute();
            return;
        case MenuAction::kRouteInfo:
            OpenRouteInfo();
            return;
        case MenuAction::kVehicle:
            OpenVehicleProfile();
            return;
        case MenuAction::kMp3Player: {
            const uint8_t lock =
                services_.settings != nullptr ? services_.settings->Main(Settings::kMusicLock) : profile_.mp3Lock;
            // A locked player ignores the tap without a message; the menu is still showing because
            // nothing has been hidden yet.
            if (lock == 1) return;
            MenuPageRequest r;
            r.target = e.opens.empty() ? "Mp3PlayerPage" : e.opens;
            r.owner = this;
            OpenChild(r);
            return;
        }
        case MenuAction::kExit:
            AskExit();
            return;
        case MenuAction::kPhone:
            if (gAppRecord.callbacks.showPhoneLink) gAppRecord.callbacks.showPhoneLink(1);
            break;
        case MenuAction::kLauncher:
            // The number is checked before it picks a callback, and an empty callback is not
            // called. The menu is refreshed in either case.
            if (e.launcher >= 0 && e.launcher < 6 && gAppRecord.callbacks.companionPrograms[e.launcher]) {
                gAppRecord.callbacks.companionPrograms[e.launcher]();
            }
            break;
        case MenuAction::kServiceLauncher:
            if (gAppRecord.callbacks.launchService) gAppRecord.callbacks.launchService();
            break;
        case MenuAction::kCalibrate:
            RunTouchCalibration();
            return;
    }
    // After a host program or the phone link: the menu comes back fresh.
    Hide();
    Show();
    UpdateEntries();
}

Page* MainMenuPage::OpenChild(const MenuPageRequest& request) {
    // Hidden before the page is made, so a page that cannot be made has to bring the menu back
    // here. The caller then gets null and no hook is left behind.
    Hide();
    MenuPageRequest r = request;
    // Replaces whatever owner the caller set, so the new page belongs to this menu.
    r.owner = this;
    Page* page = MakeMenuPage(r);
    if (page == nullptr) {
        Show();
        UpdateEntries();
        return nullptr;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &mainmenu::OnChildClosedHook, 0);
    return page;
}

void MainMenuPage::OnChildClosed() {
    Show();
    UpdateEntries();
}

// ---- Home and office ---------------------------------------------------------------

void MainMenuPage::OpenHomeOffice(int32_t mode, bool home) {
    Hide();
    HomeOfficeEntry stored;
    mainmenu::SnappedPlace place;
    // The stored place gets its page only if it also lies near a road. Nothing stored, no database
    // or no road all end in the question whether to set it.
    if (services_.homeOffice && services_.homeOffice(home, &stored) &&
        mainmenu::SnapPlace(services_.db, stored.point, &place)) {
        // The page reads the entry's name and flags from the store itself;
        // it gets where the entry lies and what names its road.
        MenuPageRequest r;
        r.target = "HomeOfficePage";
        // The page reads these by position, so their order and the count of 6 belong together. The
        // second is 1 for home and 0 for office, and a road without a name passes -1.
        r.args = {mode, home ? 1 : 0, stored.point.x, stored.point.y, place.nameId, stored.regionCode};
        r.argCount = 6;
        OpenChild(r);
        return;
    }
    // Taken before the box opens, so CloseToDepth later closes everything opened from here on but
    // not the menu. The choice of home or office is kept too, because the answer arrives in a
    // later call.
    savedDepth_ = GetPageCount();
    homeOrOffice_ = home ? 1 : 0;
    ShowMessageBoxEx(home ? mainmenu::kHomeQuestionText : mainmenu::kOfficeQuestionText, mainmenu::kTwoButtons, 0,
                     gMessageBoxWidth, MSG_DESTROY, this, &mainmenu::OnHomeOfficeBoxClosed);
}

void MainMenuPage::OpenLocationSource(int32_t answer) {
    if (answer != 1) {
        Show();
        return;
    }
    MenuPageRequest r;
    r.target = "LocationSourcePage";
    // Home is 1 and office 2 for this page, unlike the 1 and 0 that HomeOfficePage gets.
    r.args = {homeOrOffice_ != 0 ? 1 : 2};
    r.argCount = 1;
    r.owner = this;
    Page* page = MakeMenuPage(r);
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &mainmenu::OnChildClosedHook, 0);
    // Choosing a favourite closes every page above the saved depth, and the hook on this page's
    // closing shows the menu again.
    page->AddEventHandler("fav_selected", this, &mainmenu::OnFavouriteSelected, 0);
}

void MainMenuPage::CloseToDepth() {
    while (GetPageCount() > savedDepth_) {
        // Checks the value PopPage returns as well as the loop's own count. With a saved depth of
        // 2 and 5 pages open, three are closed.
        if (PopPage() <= savedDepth_) break;
    }
}

// ---- Exit ----------------------------------------------------------------------------

void MainMenuPage::AskExit() {
    Hide();
    auto* box = new MessageBoxPage(GetText(mainmenu::kExitQuestionText), mainmenu::kTwoButtons, 0, gMessageBoxWidth);
    box->Show();
    // The box passes itself as the hook's argument, which is how OnExitBoxClosed gets at the
    // answer.
    box->AddMessageHook(MSG_DESTROY, this, &mainmenu::OnExitBoxClosed, reinterpret_cast<intptr_t>(box));
}

void MainMenuPage::OnExitAnswer(int32_t answer) {
    // Only the first button leaves the program; the second, or closing the box without an answer,
    // brings the menu back.
    if (answer != 1) {
        Show();
        return;
    }
    // Sent before quit, which starts the shutdown. The menu stays hidden on this path.
    SendLauncherExit();
    // The program's own quit, so that shutting down saves as it always does.
    if (services_.quit) services_.quit();
}

// ---- Touch calibration ---------------------------------------------------------------

void MainMenuPage::RunTouchCalibration() {
    // On platforms outside the list the tap has no effect and the menu stays as it is.
    if (!mainmenu::HasHostCalibration(gPlatformCode)) return;
    platform::HostLibraryTouchCalibrate();
}

}  // namespace nav
