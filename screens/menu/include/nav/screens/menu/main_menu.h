// The main menu: three tabs of paged icon grids. Which entries exist
// follows the device's platform code, its feature and edition bytes, the
// screen size, the vehicle mode and two settings; a few entries follow the
// route state each time the menu comes back. Every entry opens a page
// (through the menu page makers), starts, stops or resumes guidance,
// launches a program of the host, or ends the program.
//
// The entry lists are computed apart from the widgets (BuildMenuEntries),
// so the program can print them without showing the menu.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/page.h"

namespace nav {

namespace search {
struct MapReaders;
}  // namespace search

class IconGrid;
class LastRoute;
class MapDb;
class NaviEngine;
class OwnRoute;
class RoutePlan;
class RouteProgressPage;
class RouteRequest;
class RouteWorker;
class Settings;
class TopMenuTabBar;
struct Route;
struct SharedState;

// ---------------------------------------------------------------------
// What decides the entry lists.
struct MenuProfile {
    int32_t platformCode = 0;
    int32_t screenWidth = 800;
    int32_t screenHeight = 480;
    FeatureBytes features;
    // The vehicle-mode flag of the shared state (the start-up choice).
    bool vehicleModeFlag = false;
    uint8_t profilePinLock = 0;  // settings main byte 48
    uint8_t mp3Lock = 0;         // settings main byte 49: 1 = locked
    int32_t uiLanguage = 0;
    bool phoneHook = false;                 // record word 75
    std::array<bool, 6> launchers{};        // words 79..84
    bool serviceLauncher = false;           // word 92

    // The truck feature and the vehicle-mode flag together.
    bool vehicleMode() const { return features.truck != 0 && vehicleModeFlag; }
};

// From gAppRecord, gPlatformCode, the shared state and the settings (a
// null one reads as zeros).
MenuProfile CurrentMenuProfile(const SharedState* state, const Settings* settings);

enum class MenuIconSet : uint8_t { kMenuIcon, kDevice, kZevrik };

enum class MenuAction : uint8_t {
    kOpenPage,        // the target page through the menu page makers
    kBrowse,          // the map browse page at the current position
    kHome,
    kOffice,
    kStopResume,
    kRouteInfo,
    kVehicle,
    kMp3Player,
    kExit,
    kPhone,
    kLauncher,        // words 79..84 (launcher 0..5)
    kServiceLauncher, // word 92
    kCalibrate,
};

struct MenuEntry {
    int32_t tab = 0;
    int32_t index = 0;  // within its tab
    MenuIconSet iconSet = MenuIconSet::kMenuIcon;
    int32_t frame = 0;
    int32_t textId = 0;
    MenuAction action = MenuAction::kOpenPage;
    // What it opens as --menu-entries prints it: the target's class name,
    // or home, office, stop_resume, route_info, vehicle, exit, phone,
    // launcher79 .. launcher84, launcher92, calibrate, browse.
    std::string opens;
    std::array<int32_t, 8> args{};  // the target's arguments
    int32_t argCount = 0;
    int32_t mode = 0;       // home and office: 0 from tab 0, 1 from tab 1
    int32_t launcher = -1;  // 0..5 for words 79..84
    bool enabled = true;    // as ApplyMenuRouteState left it
};

// 7 entries a grid page on screens 480 or 800 wide, else 5.
int32_t MenuItemsPerPage(int32_t screenWidth);
// The three tabs' entries, tab 0 first, each tab in its order, with the
// frames already substituted for the UI language.
std::vector<MenuEntry> BuildMenuEntries(const MenuProfile& profile);

// Where an entry sits: grid page index / per-page, slot index % per-page,
// and the item's place inside the grid for this screen.
struct MenuEntryPlace {
    int32_t page = 0;
    int32_t slot = 0;
    int32_t gx = 0;
    int32_t gy = 0;
};
MenuEntryPlace MenuPlaceOf(int32_t index, int32_t screenWidth, int32_t screenHeight);

// The route state the route-dependent entries follow.
struct MenuRouteState {
    bool route = false;  // the engine has a route
    bool last = false;   // the last-route record is valid
    bool own = false;    // the own route is active
    bool plan = false;   // a route plan is active
};
// Whether an entry is enabled, and the stop/resume entry's frame and text,
// for this route state (entries of tab 0 only change).
void ApplyMenuRouteState(const MenuRouteState& state, MenuEntry* entry);

// The lines `--menu-entries` and the `menu` script step print.
std::string FormatMenuHeader(const MenuProfile& profile, int32_t gridX, int32_t gridY,
                             bool smallFont);
std::string FormatMenuEntry(const MenuEntry& entry, const MenuEntryPlace& place, bool enabled);

// ---------------------------------------------------------------------
// Home or office as the favourites keep it.
struct HomeOfficeEntry {
    std::u16string name;
    uint8_t nameLength = 0;
    MapPoint point;
    uint8_t regionCode = 0;
    std::array<uint8_t, 2> flags{};
};

// What the menu uses and does not own; any may be null (tests). The
// program fills it from its long-lived objects.
struct MainMenuServices {
    NaviEngine* engine = nullptr;
    RouteWorker* worker = nullptr;
    RoutePlan* plan = nullptr;
    OwnRoute* ownRoute = nullptr;
    SharedState* state = nullptr;
    Settings* settings = nullptr;
    MapDb* db = nullptr;
    // The last route's store; its guiding flag changes here and is saved
    // at once.
    LastRoute* lastRoute = nullptr;
    // Copies the stored home (true) or office entry; false when not stored.
    std::function<bool(bool home, HomeOfficeEntry* out)> homeOffice;
    // Ends the program as a quit does (the exit entry's first answer).
    std::function<void()> quit;
};
// The services the program set (SetMainMenuServices); empty ones before.
const MainMenuServices& GetMainMenuServices();
void SetMainMenuServices(MainMenuServices services);

class MainMenuPage final : public Page {
public:
    static constexpr uint32_t kMsgRouteResult = 210;
    static constexpr uint32_t kMsgOwnRouteLeg = 214;

    // Callers pass no parent.
    explicit MainMenuPage(Widget* parent, const MainMenuServices& services = GetMainMenuServices());
    ~MainMenuPage() override;

    // ---- Entries and tabs (main_menu.cpp) ----
    void UpdateEntries();
    void OnTabSelected();
    // Runs the entry of a tab by its index in that tab.
    void RunEntry(int32_t tab, int32_t index);
    // Common form: hide, make the target page, show it, hook its close.
    Page* OpenChild(const MenuPageRequest& request);
    void OnChildClosed();
    void OpenHomeOffice(int32_t mode, bool home);
    void OpenLocationSource(int32_t answer);
    void CloseToDepth();
    void AskExit();
    void OnExitAnswer(int32_t answer);
    void RunTouchCalibration();

    TopMenuTabBar* tabBar() const { return tabBar_; }
    IconGrid* grid(int32_t tab) const { return grids_[tab]; }
    const std::vector<MenuEntry>& entries() const { return entries_; }
    const MenuProfile& profile() const { return profile_; }
    const MainMenuServices& services() const { return services_; }
    int32_t currentTab() const { return currentTab_; }

    // ---- Route flows (main_menu_routes.cpp) ----
    void StopOrResumeRoute();
    void OnStopRouteAnswer(int32_t answer);
    void RouteToLastDestination();
    // The request for the last route; null when a link is off the map.
    RouteRequest* BuildLastRouteRequest();
    void OnRouteResult(Route* route, int32_t status, RouteProgressPage* progress);
    void OnOwnRouteLeg(Route* route, int32_t status);
    void OpenVehicleProfile();
    void OnResumePinClosed(bool cancelled);
    void OnProfileEditClosed(bool cancelled);
    void OnProfileSummaryClosed(bool cancelled);
    void OpenRouteInfo();

protected:
    int32_t OnShow(const WndMsg& msg) override;
    int32_t OnHide(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    MainMenuServices services_;
    MenuProfile profile_;
    std::vector<MenuEntry> entries_;
    TopMenuTabBar* tabBar_ = nullptr;
    std::array<IconGrid*, 3> grids_{};
    int32_t currentTab_ = 0;
    int32_t savedDepth_ = 0;
    int32_t homeOrOffice_ = 0;
    int32_t iconSet_ = -1;
    int32_t deviceIconSet_ = -1;
    int32_t routeMenuIndex_ = -1;
    int32_t routeInfoIndex_ = -1;
    int32_t routePlansIndex_ = -1;

    // ---- Route flows' state (main_menu_routes.cpp) ----
    struct RouteReadersFree {
        void operator()(search::MapReaders* readers) const;
    };
    // The menu's own readers on the map (opened on first use): the last
    // route's links and the addresses that name an own route.
    search::MapReaders* RouteReaders();
    std::u16string AddressNear(const MapPoint& point);
    // Hands an own route's leg request to the worker (answer 214); false,
    // the request freed, when it cannot go.
    bool AskOwnRouteLeg(RouteRequest* request);
    // The own route stored back to its list, inactive.
    void DropOwnRoute();
    void DeactivatePlanAndOwnRoute(bool ownRouteToo);
    // Hides the menu and opens a page hooked (MSG_DESTROY, page as extra).
    void OpenRoutePage(const char* target, std::initializer_list<int32_t> args, MessageHookFn onClose);
    void ShowRouteBox(int32_t textId);

    bool legHooked_ = false;
    bool resultHooked_ = false;
    std::unique_ptr<search::MapReaders, RouteReadersFree> routeReaders_;
};

// The open menu nearest the top of the page stack; null when none.
MainMenuPage* FindOpenMainMenu();
// What the menu shows, read from its grids: the header and entry lines as
// FormatMenuHeader/FormatMenuEntry give them, then one line per tab and one
// per tab whose grid pages, in screen coordinates, so a script can tap them.
std::vector<std::string> DescribeMainMenu(const MainMenuPage& menu);

// The slot of the "Zevrik" image set while a menu holds it, else -1.
extern int32_t gZevrikImageSet;

}  // namespace nav
