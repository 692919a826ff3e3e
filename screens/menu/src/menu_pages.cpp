/*
 * Connects page names to the code that builds the menu's pages. RegisterMenuPages fills a registry
 * with one small maker function per name, and MakeMenuPage later looks up the name in a request
 * and runs the matching maker, or falls back to a placeholder page. RegisterMenuPages therefore
 * has to run before a request can reach one of the real pages set up here. The registry sits
 * behind shared page maker functions, so these entries are not private to the menu. A page is
 * allocated when a request asks for it, not at registration.
 */
#include "nav/screens/menu/menu_pages.h"

#include <utility>

#include "nav/media/media_player.h"
#include "nav/screens/map/placeholder_page.h"
#include "nav/screens/menu/about_page.h"
#include "nav/screens/menu/brightness_page.h"
#include "nav/screens/menu/colour_scheme_page.h"
#include "nav/screens/menu/countdown_page.h"
#include "nav/screens/menu/file_check.h"
#include "nav/screens/menu/games_page.h"
#include "nav/screens/menu/general_settings_page.h"
#include "nav/screens/menu/golf_pages.h"
#include "nav/screens/menu/gps_status.h"
#include "nav/screens/menu/mp3_player_page.h"
#include "nav/screens/menu/onoff_page.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/menu/pin_lock_pages.h"
#include "nav/screens/menu/poi_option_page.h"
#include "nav/screens/menu/route_settings_page.h"
#include "nav/screens/menu/speedcam_settings_page.h"
#include "nav/screens/menu/tmc_event_page.h"
#include "nav/screens/menu/tmc_filter_page.h"
#include "nav/screens/menu/usb_mode_page.h"
#include "nav/screens/menu/vehicle_dims_page.h"
#include "nav/screens/menu/vehicle_profile_pages.h"
#include "nav/screens/menu/voice_page.h"
#include "nav/screens/menu/volume_page.h"

namespace nav {

// Passes the maker on by move; no second table is kept at this level.
void SetMenuPageMaker(std::string_view target, MenuPageMaker maker) { SetPageMakerFor(target, std::move(maker)); }

void ResetMenuPageMakers() { ResetPageMakers(); }

// Returns a raw pointer that nothing here keeps, so the caller has to see to the page's lifetime.
// The whole request goes to the maker, which is how args and argCount reach the pages that read
// them.
Page* MakeMenuPage(const MenuPageRequest& request) {
    if (HasPageMaker(request.target)) return MakePage(request);
    // A name without a maker still yields a page and not null; the target serves as both arguments
    // of the placeholder.
    return new PlaceholderPage(request.target, request.target);
}

// The lambdas capture nothing and work from the request they are given later, so no page or player
// has to exist yet when this runs.
void RegisterMenuPages() {
    // ---- the menu's own pages ----
    SetMenuPageMaker("AboutPage", [](const MenuPageRequest&) -> Page* { return new AboutPage(nullptr); });
    SetMenuPageMaker("FileCheckPage", [](const MenuPageRequest&) -> Page* { return new FileCheckPage(nullptr); });
    SetMenuPageMaker("GpsStatusPage", [](const MenuPageRequest&) -> Page* { return new GpsStatusPage(nullptr); });
    SetMenuPageMaker("GamesPage", [](const MenuPageRequest&) -> Page* { return new GamesPage(nullptr); });
    SetMenuPageMaker("UsbModePage", [](const MenuPageRequest&) -> Page* { return new UsbModePage(nullptr); });
    SetMenuPageMaker("TmcEventPage", [](const MenuPageRequest&) -> Page* { return new TmcEventPage(nullptr); });
    SetMenuPageMaker("TmcFilterPage", [](const MenuPageRequest&) -> Page* { return new TmcFilterPage(nullptr); });
    SetMenuPageMaker("SpeedCamSettingsPage",
                     [](const MenuPageRequest&) -> Page* { return new SpeedCamSettingsPage(nullptr); });
    SetMenuPageMaker("WarningFilterPage",
                     [](const MenuPageRequest&) -> Page* { return new WarningFilterPage(nullptr); });
    // The settings pages.
    SetMenuPageMaker("BrightnessPage", [](const MenuPageRequest&) -> Page* { return new BrightnessPage(nullptr); });
    SetMenuPageMaker("VolumePage", [](const MenuPageRequest&) -> Page* { return new VolumePage(nullptr); });
    SetMenuPageMaker("VoicePage", [](const MenuPageRequest&) -> Page* { return new VoicePage(nullptr); });
    SetMenuPageMaker("GeneralSettingsPage",
                     [](const MenuPageRequest&) -> Page* { return new GeneralSettingsPage(nullptr); });
    SetMenuPageMaker("AutoZoomPage", [](const MenuPageRequest&) -> Page* { return new AutoZoomPage(nullptr); });
    SetMenuPageMaker("KeyboardLayoutPage",
                     [](const MenuPageRequest&) -> Page* { return new KeyboardLayoutPage(nullptr); });
    SetMenuPageMaker("RouteSettingsPage",
                     [](const MenuPageRequest&) -> Page* { return new RouteSettingsPage(nullptr); });
    SetMenuPageMaker("ColourSchemePage",
                     [](const MenuPageRequest&) -> Page* { return new ColourSchemePage(nullptr); });
    SetMenuPageMaker("CountdownPage", [](const MenuPageRequest&) -> Page* { return new CountdownPage(nullptr); });
    // The POI display menu opens it and shows itself again when it closes.
    SetMenuPageMaker("PoiDisplayOptionPage",
                     [](const MenuPageRequest&) -> Page* { return new PoiDisplayOptionPage(nullptr); });
    // The later golf stages need the course of the first: the menu opens
    // the club list.
    SetMenuPageMaker("GolfPage", [](const MenuPageRequest&) -> Page* {
        return new GolfPage(nullptr, GolfPage::kClubs, nullptr);
    });
    // The music page exists only beside the player; without one the entry
    // keeps its placeholder.
    SetMenuPageMaker("Mp3PlayerPage", [](const MenuPageRequest& r) -> Page* {
        // The player is tested at each request and not at registration, so it may be created after
        // RegisterMenuPages has run. The placeholder has to be built here, because the fallback in
        // MakeMenuPage is passed over once a maker is set for the name.
        if (pgMediaPlayer == nullptr) return new PlaceholderPage(r.target, r.target);
        return new Mp3PlayerPage(nullptr);
    });
    // The vehicle profile: the summary (args[0] 1 from the main menu, 0
    // before a route starts) and the editor (mode, index).
    SetMenuPageMaker("VehicleSummaryPage", [](const MenuPageRequest& r) -> Page* {
        // The count is checked before args[0] is read; a request without arguments counts as
        // coming from the main menu.
        return new VehicleSummaryPage(nullptr, r.argCount > 0 ? r.args[0] : 1);
    });
    SetMenuPageMaker("VehicleDimsPage", [](const MenuPageRequest& r) -> Page* {
        // Each argument has its own default, so a caller may give both, the mode alone or neither.
        // With argCount 1 the mode is args[0] and the index is -1; with argCount 0 the page gets
        // kNewMode and again index -1.
        return new VehicleDimsPage(nullptr, r.argCount > 0 ? r.args[0] : VehicleDimsPage::kNewMode,
                                   r.argCount > 1 ? r.args[1] : -1);
    });
    SetMenuPageMaker("StartupPinPage", [](const MenuPageRequest&) -> Page* { return new StartupPinPage(nullptr); });
    SetMenuPageMaker("ProfilePinPage", [](const MenuPageRequest&) -> Page* { return new ProfilePinPage(nullptr); });
    // Lower screens ask for the PIN through the registry (mode in args[0]);
    // the page is not cancelled when the PIN was right.
    SetMenuPageMaker("PinKeypadPage", [](const MenuPageRequest& r) -> Page* {
        // The count decides and not the value: an explicit args[0] of 0 is passed on as 0, while a
        // request without arguments gets mode 3.
        return new PinKeypadPage(nullptr, r.argCount > 0 ? r.args[0] : 3);
    });
}

}  // namespace nav
