/*
 * Builds two route overview pages, one for the user's own route and one for a leg of the plan, and
 * can install the held route in the engine again for a given leg. Both constructors lay out a bar,
 * a panel and bottom buttons, then Fill reads the shared services and adds a mini map. Taps and
 * clicks come back through free functions that cast their user pointer to the page. The own-route
 * page runs a single return timer that user actions stop; on destruction it installs the current
 * leg and starts guidance.
 */
#include "nav/screens/route/route_summary_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/core/local_time.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/route/itinerary_page.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_formats.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace route_summary {

constexpr int32_t kBarFrame = 63;
constexpr int32_t kWideBarHeight = 57;  // the panels start at 59 on 800-wide screens
constexpr int32_t kBarHeight = 34;      // and at 36 on the others
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kCloseAllText = 76;
constexpr int32_t kSaveText = 48;
constexpr int32_t kRenameText = 51;
constexpr int32_t kNewRouteNameText = 57;
constexpr int32_t kDemoText = 77;
constexpr int32_t kGuideText = 78;
constexpr int32_t kKeyboardTitleTextB = 1;

// The order matches the captions in BuildLayout: the button index is the place in this array, so 0
// opens the demo page and 1 the guide page.
constexpr const char* kInfoTargets[2] = {"RouteDemoPage", "RouteGuidePage"};

const RoutePageServices& Services() { return GetRoutePageServices(); }

// Without settings every byte reads as 0, so the 12-hour clock and the hidden suffix, both tested
// against 1, are off.
uint8_t SettingsByte(size_t byte) {
    const Settings* settings = Services().settings;
    return settings != nullptr ? settings->Main(byte) : 0;
}

int VehicleMode() {
    const SharedState* state = Services().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0 ? 1 : 0;
}

std::string TextOf(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

std::string Utf8Of(const ShortName& name) { return Utf16ToUtf8String(name.View()); }

void PopAllPages() {
    while (GetPageCount() != 0) PopPage();
}

// The bar's clock: local time where the route ends (read from the map's
// zone of that link, the device's zone left alone: it is the vehicle's),
// else the fix's UTC time, plus the travel time.
ArrivalClock ArrivalAt(const LinkRef* link, int64_t travelSeconds) {
    const RoutePageServices& s = Services();
    GpsFix fix;
    if (s.gps != nullptr) s.gps->GetFix(0, &fix);
    // The fix's own hour and minute stand until the map opens, the link has a zone and the
    // conversion works; a failure in any of these leaves UTC rather than no clock.
    int hour = fix.hour, minute = fix.minute;
    const MapHeader* header = GetMapHeader(s.db);
    if (link != nullptr && header != nullptr) {
        RoadView roads;
        TimeDomainRecord zone;
        int h = 0, m = 0, weekDay = 0;
        if (roads.Open(s.db) == 0 && GetLinkTimeZone(roads, *header, *link, &zone) &&
            LocalTimeFromRecord(zone, fix.year, fix.month, fix.day, fix.hour, fix.minute, &h, &m, &weekDay) !=
                kLocalTimeNone) {
            hour = h;
            minute = m;
        }
    }
    return ComputeArrivalClock(hour, minute, travelSeconds, SettingsByte(Settings::kClock12h) == 1,
                               SettingsByte(Settings::kHideAmPm) == 1);
}

void SetArrival(RouteInfoPanel* bar, const LinkRef* link, int64_t travelSeconds) {
    const ArrivalClock arrival = ArrivalAt(link, travelSeconds);
    bar->SetValueText(arrival.text.data(), Len(arrival.text));
    if (arrival.suffixText != 0) {
        const std::string suffix = TextOf(arrival.suffixText);
        bar->SetValueSuffix(suffix.data(), Len(suffix));
    }
}

void SetDistanceAndTime(RouteInfoPanel* panel, int64_t metres, int64_t seconds) {
    const RouteDistanceText distance = FormatRouteDistance(metres, SettingsByte(Settings::kDistanceUnit));
    panel->SetDistanceText(distance.number.data(), Len(distance.number));
    panel->SetDistanceUnitText(distance.unit.data(), Len(distance.unit));
    const std::string travel = FormatTravelTime(seconds);
    panel->SetValueText(travel.data(), Len(travel));
}

void SetName(RouteInfoPanel* panel, const std::string& utf8) {
    if (!utf8.empty()) panel->SetName(utf8.data(), Len(utf8), nullptr);
}

int32_t BarHeight(Widget* page) {
    int32_t w = 0, h = 0;
    page->GetImageSize(gMenuImageSet, kBarFrame, &w, &h);
    // Without the bar's picture the buttons would have no height: the bar
    // keeps the room the panels below leave it.
    return h > 0 ? h : (page->width() == 800 ? kWideBarHeight : kBarHeight);
}

// Two buttons (or one) along the bottom, as wide as the page less the
// close button, halved for two.
std::array<ImageButton*, 2> BottomButtons(Page* page, const int32_t* captions, int32_t count, int32_t fontSize) {
    const int32_t W = page->width(), H = page->height();
    const int32_t rowHeight = gUiRowHeight(H);
    int32_t closeWidth = 0, closeHeight = 0;
    page->GetImageSize(gMenuImageSet, kCloseFrame, &closeWidth, &closeHeight);
    // With a page 800 wide and a close button 60 wide, 737 remain: two buttons of 368 start at 1
    // and 370, while a single one takes the whole 737.
    const int32_t whole = W - closeWidth - 3;
    const int32_t each = count == 2 ? whole / 2 : whole;
    std::array<ImageButton*, 2> out{};
    int32_t x = 1;
    for (int32_t i = 0; i < count; ++i) {
        ImageButton* b = MakeStandardButton(page, x, H - rowHeight, each, rowHeight, 2, fontSize);
        b->SetText(GetText(captions[i]), nullptr);
        b->Show();
        page->AddChild(b);
        out[static_cast<size_t>(i)] = b;
        x += each + 1;
    }
    // With one button the second slot stays null, so a caller asking for one must use the first
    // alone.
    return out;
}

RouteSummaryPage* Summary(void* user) { return static_cast<RouteSummaryPage*>(user); }
DestInfoPage* Info(void* user) { return static_cast<DestInfoPage*>(user); }

int32_t OnSummaryTimerHook(void* user, const WndMsg&, intptr_t) {
    Summary(user)->OnReturnTimer();
    return 0;
}

int32_t OnSummaryMapTapHook(void* user, const WndMsg&, intptr_t) {
    Summary(user)->OnMapTapped();
    return 0;
}

int32_t OnSummaryKeyboardClosedHook(void* user, const WndMsg&, intptr_t keyboard) {
    Summary(user)->OnNameEntered(reinterpret_cast<TextKeyboardPage*>(keyboard));
    return 0;
}

int32_t ShowAgainHook(void* user, const WndMsg&, intptr_t) {
    static_cast<Widget*>(user)->Show();
    return 0;
}

void OnSummaryRenameClicked(void* user, const char*, void*, intptr_t) { Summary(user)->OnRename(); }
void OnSummaryCloseClicked(void* user, const char*, void*, intptr_t) { Summary(user)->OnClose(); }

int32_t OnInfoMapTapHook(void* user, const WndMsg&, intptr_t) {
    Info(user)->OnMapTapped();
    return 0;
}

void OnInfoButtonClicked(void* user, const char*, void*, intptr_t index) {
    Info(user)->OnButton(static_cast<int32_t>(index));
}

void OnCloseAllClicked(void*, const char*, void*, intptr_t) { PopAllPages(); }

// A full-screen map at the mini map's view; the page shows again when it
// closes.
void OpenPointView(Page* page, const MiniMapCtrl* miniMap, int32_t heading) {
    // Hidden here and shown again by the hook once the view is destroyed; the page must therefore
    // outlive the view.
    page->Hide();
    auto* view = new CtrlHostPage(nullptr, miniMap->target(), miniMap->scale(), heading);
    view->Show();
    view->AddMessageHook(MSG_DESTROY, page, &ShowAgainHook, 0);
}

}  // namespace route_summary
}  // namespace

namespace rsp = route_summary;

// ---- Leg installs ----------------------------------------------------------------------

void ReportLegInstall(int32_t leg, uint8_t side) {
    PageReport("itinerary install leg=" + std::to_string(leg) + " side=" + std::to_string(side));
}

void ReportGuidanceStart() { PageReport("guidance start"); }

bool ReinstallHeldRoute(int32_t leg, uint8_t side, bool lastLeg) {
    NaviEngine* engine = rsp::Services().engine;
    if (engine == nullptr) return false;
    // Held while it is installed again: the engine then only re-initialises
    // guidance for it, and no other thread can swap it for another between
    // the look and the install.
    RouteHold hold(*engine);
    // Without a held route there is nothing to install, and the summary page takes false as leave
    // guidance alone.
    if (hold.route() == nullptr) return false;
    // The leg goes in counted from 1 and has to fit in a byte: leg 0 becomes 1, leg -1 becomes 0
    // and leg 300 becomes 255. Only the answer 1 counts as installed and is reported.
    if (engine->InstallRoute(const_cast<Route*>(hold.route()), rsp::VehicleMode(), side,
                             static_cast<uint8_t>(std::clamp(leg + 1, 0, 255)), lastLeg) != 1)
        return false;
    ReportLegInstall(leg, side);
    return true;
}

// ---- RouteSummaryPage -------------------------------------------------------------------

RouteSummaryPage::RouteSummaryPage(Widget* parent, int32_t mode) : Page(parent, true, true), mode_(mode) {
    // The busy icon stands during layout and filling, which may open the map, and goes again
    // before the constructor ends, so both calls must stay paired.
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    Fill();
    ShowBusyIcon(false, -1, -1);
}

RouteSummaryPage::~RouteSummaryPage() {
    // However the page went, the own route's current leg is driven next.
    const OwnRoute* own = rsp::Services().ownRoute;
    const OwnRouteEntry* entry = own != nullptr ? own->entry() : nullptr;
    const int32_t leg = own != nullptr ? own->currentLeg() : -1;
    // An own route without legs has no route to install: guidance stays as
    // it was. Its current leg is the route the engine drives (the plan keeps
    // no pointer it could safely hand over).
    if (entry == nullptr || leg < 0 || leg >= entry->pointCount) return;
    // The side stored with the leg's point is handed on, and the last-leg flag is true when the
    // own route has no next leg. Guidance starts only if the install worked.
    const uint8_t side = entry->points[static_cast<size_t>(leg)].extra;
    if (!ReinstallHeldRoute(leg, side, !own->HasNextLeg())) return;
    if (NaviEngine* engine = rsp::Services().engine) engine->StartGuidance();
    ReportGuidanceStart();
}

void RouteSummaryPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    bar_ = new RouteInfoPanel(this, 1, 1, W - 2, rsp::BarHeight(this), gMenuImageSet, RouteInfoPanel::kBar);
    bar_->Show();
    // Map and panel share the width without overlap. At 800 the map covers 6 to 400 and the panel
    // starts at 400; at 480 the map ends and the panel starts at 240.
    if (wide) {
        panel_ = new RouteInfoPanel(this, 400, 59, 394, H - 118, gMenuImageSet, RouteInfoPanel::kPanel);
    } else {
        const int32_t panelWidth = W == 480 ? 235 : 97;
        panel_ = new RouteInfoPanel(this, W - panelWidth - 5, 36, panelWidth, H - 72, gMenuImageSet,
                                    RouteInfoPanel::kPanel);
    }
    panel_->SetStandardCaptions();
    panel_->Show();

    const int32_t fontSize = wide ? 24 : 14;
    // Modes 0 and 1 share one button slot, captioned for saving or renaming; in other modes there
    // is only the close button and renameButton_ is not set here.
    if (mode_ == 0 || mode_ == 1) {
        const int32_t captions[2] = {mode_ == 0 ? rsp::kSaveText : rsp::kRenameText, rsp::kCloseAllText};
        const auto buttons = rsp::BottomButtons(this, captions, 2, fontSize);
        renameButton_ = buttons[0];
        closeAllButton_ = buttons[1];
        renameButton_->AddEventHandler("clicked", this, &rsp::OnSummaryRenameClicked, 0);
    } else {
        const int32_t captions[1] = {rsp::kCloseAllText};
        closeAllButton_ = rsp::BottomButtons(this, captions, 1, fontSize)[0];
    }
    closeAllButton_->AddEventHandler("clicked", this, &rsp::OnSummaryCloseClicked, 0);
}

void RouteSummaryPage::Fill() {
    const RoutePageServices& s = rsp::Services();
    const OwnRoute* own = s.ownRoute;
    const OwnRouteEntry* entry = own != nullptr ? own->entry() : nullptr;
    // Without an own route the page keeps its empty texts and has no map.
    if (entry == nullptr) return;

    // The count is capped at the size of the point array, and with no points there is no last
    // point to name the bar after.
    const int n = std::min<int>(entry->pointCount, kOwnRoutePointSlots);
    if (n > 0) rsp::SetName(bar_, rsp::Utf8Of(entry->points[static_cast<size_t>(n - 1)].name));
    rsp::SetArrival(bar_, own->GetFinalLink(), own->totalTime());
    rsp::SetName(panel_, rsp::Utf8Of(entry->startName));
    rsp::SetDistanceAndTime(panel_, own->totalDistance(), own->totalTime());

    MapPoint least, greatest;
    own->GetBounds(&least, &greatest);
    const MapPoint centre = entry->start;
    // The scale is chosen from the route page levels for the bounds of the whole route, with the
    // start point as centre rather than the middle of the box.
    const uint32_t scale =
        ChooseBoxScale(RoutePageScaleLevels(), least.x, least.y, greatest.x, greatest.y, centre, width(),
                       height());
    // A later call moves the existing map instead of making a second one, so the hooks below are
    // added once.
    if (miniMap_ == nullptr) {
        const int32_t W = width(), H = height();
        // Not panned here: any tap opens the full map.
        if (W == 800) {
            miniMap_ = new MiniMapCtrl(this, 6, 59, 394, H - 118, centre, scale, 0, false, s.renderer);
        } else {
            miniMap_ = new MiniMapCtrl(this, 5, 36, W == 480 ? 235 : 212, H - 72, centre, scale, 0, false,
                                       s.renderer);
        }
        miniMap_->Show();
        miniMap_->AddMessageHook(MSG_PENUP, this, &rsp::OnSummaryMapTapHook, 0);
        // Its first drawing is done when its creation has been handled: the
        // return timer counts from there.
        miniMap_->AddMessageHook(MSG_CREATE, this, &RouteSummaryPage::OnMiniMapCreatedHook, 0);
    } else {
        miniMap_->SetTarget(centre, scale, 0);
    }
    AddChild(miniMap_);
    FocusChild(miniMap_);
}

int32_t RouteSummaryPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 5);
    // Painting is one of two ways to the timer; the other is the map's creation. Whichever comes
    // once the map is ready arms it, and later ones find it armed.
    MaybeArmTimer();
    return 0;
}

int32_t RouteSummaryPage::OnMiniMapCreatedHook(void* user, const WndMsg&, intptr_t) {
    rsp::Summary(user)->MaybeArmTimer();
    return 0;
}

// Arms the return timer once at most. The mark is set before SetTimer, so a failed timer, shown by
// a negative slot, is not tried again and the page then waits for the user.
void RouteSummaryPage::MaybeArmTimer() {
    if (timerArmed_ || miniMap_ == nullptr || !miniMap_->created()) return;
    timerArmed_ = true;
    timerSlot_ = SetTimer(kReturnTimerMessage, kReturnTimerMs);
    if (timerSlot_ >= 0) AddMessageHook(kReturnTimerMessage, this, &rsp::OnSummaryTimerHook, 0);
}

void RouteSummaryPage::StopTimer() {
    // Marked as armed even if no timer ever ran: otherwise a paint after a tap could arm one, and
    // the pages would close while the user works in them.
    timerArmed_ = true;
    if (timerSlot_ < 0) return;
    KillTimer(timerSlot_);
    RemoveMessageHook(kReturnTimerMessage, this, &rsp::OnSummaryTimerHook, 0);
    timerSlot_ = -1;
}

void RouteSummaryPage::OnReturnTimer() {
    // The timer is stopped first, so it acts once. If pagesOverMap is above 1, the page stays open
    // and no new timer is set.
    StopTimer();
    const SharedState* state = rsp::Services().state;
    if (state != nullptr && state->pagesOverMap.load() > 1) return;
    rsp::PopAllPages();
}

void RouteSummaryPage::OnMapTapped() {
    // A tap counts as use of the page, so the return timer must not fire behind the full map.
    StopTimer();
    if (miniMap_ == nullptr) return;
    rsp::OpenPointView(this, miniMap_, 0);
}

void RouteSummaryPage::OnRename() {
    Hide();
    // The timer has to stop before the keyboard opens, or it could pop all pages while a name is
    // typed.
    StopTimer();
    std::u16string current;
    if (mode_ == 1) {
        const OwnRoute* own = rsp::Services().ownRoute;
        if (own != nullptr && own->entry() != nullptr) current = std::u16string(own->entry()->name.View());
    } else {
        const std::string text = rsp::TextOf(rsp::kNewRouteNameText);
        // Only the first line of the text is offered: A followed by a line break and B gives A,
        // and a text without a break is used whole.
        current = Utf8ToUtf16String(std::string_view(text).substr(0, text.find('\n')));
    }
    if (current.size() > ShortName::kMaxUnits) current.resize(ShortName::kMaxUnits);
    const char* title = GetTextB(rsp::kKeyboardTitleTextB);
    auto* keyboard = new TextKeyboardPage(nullptr, title != nullptr ? title : "", current.data(),
                                          static_cast<int32_t>(current.size()));
    keyboard->Show();
    keyboard->AddMessageHook(MSG_DESTROY, this, &rsp::OnSummaryKeyboardClosedHook,
                             reinterpret_cast<intptr_t>(keyboard));
}

// Called from the keyboard's MSG_DESTROY hook. The page returns first, so each early exit below
// leaves it visible and saves nothing.
void RouteSummaryPage::OnNameEntered(TextKeyboardPage* keyboard) {
    Show();
    if (keyboard == nullptr || keyboard->closedByUser || keyboard->resultLength == 0) return;
    OwnRoute* own = rsp::Services().ownRoute;
    if (own == nullptr || own->entry() == nullptr || own->list() == nullptr) return;
    // Work goes on in a copy, so the loaded entry keeps its old name until the list has been given
    // the new one.
    OwnRouteEntry named = *own->entry();
    SetShortName(&named.name, keyboard->resultText, keyboard->resultLength, 0);
    OwnRouteList* list = own->list();
    int index = own->loadedIndex();
    if (mode_ == 1) {
        // Renaming needs an entry to replace; saving, below, may add one when there is no index or
        // the replacement fails.
        if (!list->ReplaceRoute(index, named)) return;
    } else if (index < 0 || !list->ReplaceRoute(index, named)) {
        // The map lists the route it records from its first leg on, so
        // naming it renames that entry; adding it as well would leave a
        // nameless copy behind, still marked as driven.
        index = list->Add(named, false);
    }
    // The loaded entry takes the name and the index it is stored under (an
    // entry added at the front moves every other one down); its legs stay.
    own->LoadEntry(index, named);
    list->Save();
    // Once saved, the route has its name and the button is switched off, so that a second click
    // does not save it again.
    if (mode_ == 0 && renameButton_ != nullptr) renameButton_->SetEnabled(false);
}

void RouteSummaryPage::OnClose() {
    StopTimer();
    rsp::PopAllPages();
}

// ---- DestInfoPage -----------------------------------------------------------------------

DestInfoPage::DestInfoPage(Widget* parent, int32_t leg) : KeyboardPage(parent, true, true), leg_(leg) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    Fill(leg);
    ShowBusyIcon(false, -1, -1);
}

DestInfoPage::~DestInfoPage() = default;

void DestInfoPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t barHeight = rsp::BarHeight(this);
    // The bar and the close button share the top row: at 800 the bar ends where the button starts,
    // at 653, and at 480 both meet at 393.
    bar_ = new RouteInfoPanel(this, 1, 1, wide ? 652 : W - 88, barHeight, gMenuImageSet, RouteInfoPanel::kBar);
    bar_->Show();

    closeAllButton_ = MakeStandardButton(this, wide ? 653 : W - 87, 1, wide ? 145 : 86, barHeight, 3, wide ? 28 : 18);
    closeAllButton_->SetText(GetText(rsp::kCloseAllText), nullptr);
    closeAllButton_->AddEventHandler("clicked", this, &rsp::OnCloseAllClicked, 0);
    closeAllButton_->Show();
    AddChild(closeAllButton_);

    if (wide) {
        panel_ = new RouteInfoPanel(this, 401, 60, 394, H - 120, gMenuImageSet, RouteInfoPanel::kPanel);
    } else {
        const int32_t panelWidth = W == 480 ? 235 : 97;
        // The panel leaves 7 below the bar and the same room at the bottom: a bar 34 high gives a
        // top of 41 and a height of H less 82.
        const int32_t top = barHeight + 7;
        panel_ = new RouteInfoPanel(this, W - panelWidth - 5, top, panelWidth, H - 2 * top, gMenuImageSet,
                                    RouteInfoPanel::kPanel);
    }
    panel_->SetStandardCaptions();
    panel_->Show();

    const int32_t captions[2] = {rsp::kDemoText, rsp::kGuideText};
    buttons_ = rsp::BottomButtons(this, captions, 2, wide ? 24 : 16);
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->AddEventHandler("clicked", this, &rsp::OnInfoButtonClicked, static_cast<intptr_t>(i));
}

void DestInfoPage::Fill(int32_t leg) {
    const RoutePageServices& s = rsp::Services();
    NaviEngine* engine = s.engine;
    // Without an engine the status keeps its initial values, and the panel still shows them as
    // distance and time.
    RouteStatus status;
    if (engine != nullptr) engine->GetRouteStatus(&status);
    std::vector<LinkRef> destLinks;
    if (engine != nullptr && engine->HasRoute()) destLinks = engine->GetDestinationLinks();

    const RoutePlan* plan = s.plan;
    const PlanEntry* entry = plan != nullptr ? plan->entry() : nullptr;
    // A leg outside the plan names nothing.
    if (entry != nullptr && leg >= 0 && leg < std::min<int>(entry->stopCount, kPlanStopSlots)) {
        // A leg runs from the stop before it to its own: leg 0 goes from the start name to stop 0,
        // leg 2 from stop 1 to stop 2.
        const ShortName& from = leg == 0 ? entry->startName : entry->stops[static_cast<size_t>(leg - 1)].name;
        rsp::SetName(panel_, rsp::Utf8Of(from));
        rsp::SetName(bar_, rsp::Utf8Of(entry->stops[static_cast<size_t>(leg)].name));
    }
    // Without a route there is nothing to arrive at: the clock stays empty.
    if (!destLinks.empty()) rsp::SetArrival(bar_, &destLinks.front(), status.remainingTime);
    rsp::SetDistanceAndTime(panel_, status.remainingDistance, status.remainingTime);

    // No engine or no held route means that no mini map is made or moved; the texts are already
    // set by then.
    if (engine == nullptr) return;
    MapPoint centre;
    RouteTileBox box;
    {
        // The hold lasts for this block only. The box and the centre are copied out, so the scale
        // and the map can be made after the route is released.
        RouteHold hold(*engine);
        const Route* route = hold.route();
        if (route == nullptr) return;
        box = hold.box();
        LinkRef first;
        bool haveFirst = false;
        const RouteRequest* request = route->request.get();
        // The requested origin is preferred as centre; the route's first link stands in when the
        // request has no waypoint or no candidate.
        if (request != nullptr && !request->waypoints.empty() && !request->waypoints.front().candidates.empty()) {
            first = request->waypoints.front().candidates.front();
            haveFirst = true;
        } else if (!route->links.empty()) {
            first = route->links.front();
            haveFirst = true;
        }
        RoadView roads;
        if (haveFirst && s.db != nullptr && roads.Open(s.db) == 0) centre = GetLinkMidpoint(roads, first);
    }
    const uint32_t scale =
        ChooseBoxScale(RoutePageScaleLevels(), box.minColumn, box.minRow, box.maxColumn, box.maxRow, centre, width(),
                       height());
    if (miniMap_ == nullptr) {
        const int32_t W = width(), H = height();
        if (W == 800) {
            miniMap_ = new MiniMapCtrl(this, 6, 60, 394, H - 120, centre, scale, 0, false, s.renderer);
        } else {
            // At a width of 320 this gives 212, and the map ends at 217, just left of the panel at
            // 218.
            miniMap_ = new MiniMapCtrl(this, 5, 36, W == 480 ? 235 : W - 108, H - 72, centre, scale, 0, false,
                                       s.renderer);
        }
        miniMap_->Show();
        miniMap_->AddMessageHook(MSG_PENUP, this, &rsp::OnInfoMapTapHook, 0);
    } else {
        miniMap_->SetTarget(centre, scale, 0);
    }
    AddChild(miniMap_);
    FocusChild(miniMap_);
}

int32_t DestInfoPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 5);
    return 0;
}

void DestInfoPage::OnButton(int32_t index) {
    if (index < 0 || index > 1) return;
    Hide();
    PageRequest request;
    request.target = rsp::kInfoTargets[index];
    request.owner = this;
    request.opener = kPageClass;
    Page* page = MakePage(request);
    // The page was hidden before the new one was made, so a failure has to show it again, or it
    // would stay hidden.
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &rsp::ShowAgainHook, 0);
}

void DestInfoPage::OnMapTapped() {
    if (miniMap_ == nullptr) return;
    // The full view keeps the mini map's heading here, while the summary page opens it with
    // heading 0.
    rsp::OpenPointView(this, miniMap_, miniMap_->heading());
}

// ---- Page makers ------------------------------------------------------------------------

void RegisterRouteSummaryPages() {
    // Without an argument the mode is -1, which gives the page with the close button alone.
    SetPageMakerFor(RouteSummaryPage::kPageClass, [](const PageRequest& r) -> Page* {
        return new RouteSummaryPage(nullptr, r.argCount > 0 ? r.args[0] : -1);
    });
    // Without an argument the leg is -1, which Fill treats as outside the plan, so no names are
    // set.
    SetPageMakerFor(DestInfoPage::kPageClass, [](const PageRequest& r) -> Page* {
        return new DestInfoPage(nullptr, r.argCount > 0 ? r.args[0] : -1);
    });
    SetPageMakerFor(ItineraryPage::kPageClass, [](const PageRequest&) -> Page* { return new ItineraryPage(nullptr); });
}

}  // namespace nav
