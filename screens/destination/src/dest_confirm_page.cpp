/*
 * Shows a summary of the route the engine holds, with names, arrival time, distance, travel time
 * and a small map, and lets the driver accept it or change it. Each summary copies the route's
 * ends, via links and options into members, and a later calculation builds its request from those
 * members, not from the old route. RouteStartFlow runs that calculation and calls back into the
 * page to build the request, label the progress page and take over the result, which leads to a
 * new summary. A timer closes the page after ten seconds unless the driver acts first. Guidance is
 * started when the page is destroyed.
 */
#include "nav/screens/destination/dest_confirm_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "nav/core/bit_set.h"
#include "nav/core/local_time.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_formats.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/client_queue.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "link_names.h"

namespace nav {

namespace {
namespace dest_confirm {

constexpr const char* kPageClass = "DestConfirmPage";
constexpr uint32_t kAutoCloseMessage = 252;
constexpr int32_t kAutoCloseMs = 10000;
// A place along a link in percent, used where no exact point is known.
constexpr int32_t kMiddleOfLink = 50;
constexpr uint8_t kEitherSide = 3;
constexpr int32_t kBarFrame = 63;
constexpr int32_t kWideBarHeight = 57;  // the panels start at 59 on 800-wide screens
constexpr int32_t kBarHeight = 34;      // and at 36 on the others
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kMapBrowseReturn = kBrowseModeReturn;
// Longer house numbers are cut to this many characters.
constexpr size_t kMaxHouseNumber = 20;

constexpr int32_t kGoText = 76;
constexpr int32_t kDemoText = 77;
constexpr int32_t kOptionsText = 46;
constexpr int32_t kGuideText = 78;

// In the order of the bottom buttons: the button's index picks the target, and index 1, the
// options page, is treated specially in OnMenu.
constexpr const char* kMenuTargets[3] = {"RouteDemoPage", "RouteOptionsPage", "RouteGuidePage"};

DestConfirmPage* Self(void* user) { return static_cast<DestConfirmPage*>(user); }

const RoutePageServices& Services() { return GetRoutePageServices(); }

// A missing plan service or an absent entry counts as not active, so callers need no checks of
// their own.
bool PlanActive() {
    const RoutePlan* plan = Services().plan;
    return plan != nullptr && plan->entry() != nullptr && plan->entry()->active == 1;
}

bool OwnRouteActive() {
    const OwnRoute* own = Services().ownRoute;
    return own != nullptr && own->entry() != nullptr && own->entry()->active == 1;
}

// Without settings this gives 0, so the options compared with 1 read as off.
uint8_t SettingsByte(size_t byte) {
    const Settings* settings = Services().settings;
    return settings != nullptr ? settings->Main(byte) : 0;
}

std::string TextOf(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

// The local time at the destination link from the map's zone of that link;
// false when the link or its zone is not on the map. Only read: the device's
// own zone is the vehicle's, not the destination's.
bool LocalTimeAtLink(RoadView& roads, const MapHeader& header, const LinkRef& link, const GpsFix& fix,
                     int* hour, int* minute) {
    // The date goes in along with the time, since the offset of a zone can depend on the season.
    // The weekday is a required output that is not used here.
    TimeDomainRecord zone;
    if (!GetLinkTimeZone(roads, header, link, &zone)) return false;
    int weekDay = 0;
    return LocalTimeFromRecord(zone, fix.year, fix.month, fix.day, fix.hour, fix.minute, hour, minute, &weekDay) !=
           kLocalTimeNone;
}

int32_t OnAutoCloseHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->OnAutoCloseTimer();
    return 0;
}

int32_t OnMiniMapPenUpHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->OnShowMap();
    return 0;
}

// The argument is the closed child's address. It is only compared with mapHost_ and not followed,
// as the child is being destroyed.
int32_t OnChildClosedHook(void* user, const WndMsg&, intptr_t child) {
    Self(user)->OnChildClosed(reinterpret_cast<Page*>(child));
    return 0;
}

void OnMenuClicked(void* user, const char*, void*, intptr_t index) {
    Self(user)->OnMenu(static_cast<int32_t>(index));
}

void OnGoClicked(void* user, const char*, void*, intptr_t) { Self(user)->OnAccept(); }

// Unpacks the map's selection event; an event without a payload is ignored. The choice decides in
// OnPositionPicked what the point is used for.
void OnPosSelected(void* user, const char*, void* payload, intptr_t) {
    const auto* picked = static_cast<const BrowsePosSelected*>(payload);
    if (picked == nullptr) return;
    Self(user)->OnPositionPicked(static_cast<int32_t>(picked->choice), MapPoint{picked->x, picked->y},
                                 picked->link);
}

}  // namespace dest_confirm
}  // namespace

using namespace dest_confirm;

// Deleting needs the complete type, which this source includes.
void DestConfirmPage::ReadersFree::operator()(search::MapReaders* readers) const { delete readers; }

// ---- Construction ---------------------------------------------------------------------

DestConfirmPage::DestConfirmPage(Widget* parent, const char16_t* startName, int32_t startLen,
                                 const char16_t* destName, int32_t destLen, int8_t destFlag, const char* houseNumber,
                                 int32_t houseNumberLen, int32_t roadNameId, const MapPoint* destPosition,
                                 uint8_t roadSide, int8_t remember)
    : KeyboardPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The panels must exist before ShowSummary, which writes to them without checking.
    BuildLayout();

    // A null pointer or a length of zero or less gives no house number; 25 characters would be cut
    // to 20. The copy is not terminated, so readers must use the stored length.
    const size_t houseLength =
        houseNumber != nullptr && houseNumberLen > 0 ? std::min<size_t>(houseNumberLen, kMaxHouseNumber) : 0;
    houseNumberLen_ = static_cast<uint8_t>(houseLength);
    if (houseLength != 0) std::memcpy(houseNumber_.data(), houseNumber, houseLength);
    roadNameId_ = roadNameId;
    if (destPosition != nullptr) destPosition_ = *destPosition;
    roadSide_ = roadSide;

    // The callbacks hold this page's pointer. That works because the page owns the flow and the
    // destructor releases it before anything else.
    RouteStartHooks hooks;
    hooks.buildRequest = [this](const RouteQuestionState& state) { return BuildRequest(state); };
    hooks.describe = [this](RouteProgressPage& progress) { DescribeProgress(progress); };
    hooks.accepted = [this](RouteProgressPage* progress) { AcceptRoute(progress); };
    hooks.showAgain = [this] { Show(); };
    RouteStartOptions options;
    options.pageClass = kPageClass;
    options.roadSide = roadSide_;
    // A closed child drops every avoidance the driver answered for.
    options.keepOnClose = 0;
    flow_ = std::make_unique<RouteStartFlow>(this, std::move(hooks), options);

    // Comes after the flow is created, because the summary writes the route's restrictions into
    // the flow's state.
    ShowSummary(startName, startLen, destName, destLen, destFlag, remember);
    // Minus one means that no timer is running.
    autoCloseTimer_ = -1;
    ShowBusyIcon(false, -1, -1);
}

// Opens the page without a parent from a bundle of arguments and leaves the work to the main
// constructor.
DestConfirmPage::DestConfirmPage(const DestConfirmArgs& args)
    : DestConfirmPage(nullptr, args.startName.data(), static_cast<int32_t>(args.startName.size()),
                      args.destName.data(), static_cast<int32_t>(args.destName.size()), args.destFlag,
                      args.houseNumber.data(), static_cast<int32_t>(args.houseNumber.size()), args.roadNameId,
                      &args.destPosition, args.roadSide, args.remember) {}

DestConfirmPage::~DestConfirmPage() {
    // A calculation still running is cancelled and its route freed before
    // guidance starts on the route the engine holds.
    flow_.reset();
    viaLinks_.clear();
    // Placed in the destructor so that accepting, the timer and any other way of closing the page
    // all start guidance.
    if (NaviEngine* engine = Services().engine) engine->StartGuidance();
}

void DestConfirmPage::BuildLayout() {
    const int32_t W = width();
    const int32_t H = height();
    // Only a width of exactly 800 gets the wide layout; the other sizes derive their measures from
    // W.
    const bool wide = W == 800;
    int32_t w = 0, barHeight = 0;
    GetImageSize(gMenuImageSet, kBarFrame, &w, &barHeight);
    // Without the bar's picture the go button would have no height: the
    // bar keeps the room the panels below leave it.
    if (barHeight <= 0) barHeight = wide ? kWideBarHeight : kBarHeight;

    titleBar_ = new RouteInfoPanel(this, 1, 1, wide ? 652 : W - 88, barHeight, gMenuImageSet, RouteInfoPanel::kBar);
    titleBar_->Show();

    ImageButton* go =
        MakeStandardButton(this, wide ? 653 : W - 87, 1, wide ? 145 : 86, barHeight, 3, wide ? 28 : 18);
    go->SetText(GetText(kGoText), nullptr);
    go->AddEventHandler("clicked", this, &OnGoClicked, 0);
    go->Show();
    AddChild(go);

    if (wide) {
        routeBox_ = new RouteInfoPanel(this, 400, 59, 394, H - 118, gMenuImageSet, RouteInfoPanel::kPanel);
    } else {
        // The box sits to the right of the small map made in ShowSummary. At 480 it starts at 480
        // - 235 - 5 = 240, where the map of 5 + 235 ends; at 320 it starts at 218, one pixel after
        // the map's 5 + 212 = 217. Change both places together.
        const int32_t boxWidth = W == 480 ? 235 : 97;
        routeBox_ = new RouteInfoPanel(this, W - boxWidth - 5, 36, boxWidth, H - 72, gMenuImageSet,
                                       RouteInfoPanel::kPanel);
    }
    routeBox_->SetStandardCaptions();
    routeBox_->Show();

    const int32_t rowHeight = gUiRowHeight(H);
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, kCloseFrame, &closeWidth, &closeHeight);
    const int32_t each = (W - closeWidth - 3) / 3;
    // Fixed widths for 320 pixels, where three equal buttons are not used: 1 + 100 + 1 + 116 + 1 +
    // 54 = 273, which leaves the right end of the row free.
    const int32_t small[3] = {100, 116, 54};
    const int32_t captions[3] = {kDemoText, kOptionsText, kGuideText};
    int32_t x = 1;
    for (int i = 0; i < 3; ++i) {
        const int32_t bw = W == 320 ? small[i] : each;
        ImageButton* b = MakeStandardButton(this, x, H - rowHeight, bw, rowHeight, 2, wide ? 24 : 14);
        b->SetText(GetText(captions[i]), nullptr);
        // The loop index is handed to OnMenu and must match the order of kMenuTargets.
        b->AddEventHandler("clicked", this, &OnMenuClicked, i);
        b->Show();
        AddChild(b);
        menuButtons_[static_cast<size_t>(i)] = b;
        x += bw + 1;
    }
    // The small map is created by the first summary that finds a route; until then the automatic
    // close cannot start.
    miniMap_ = nullptr;
}

// ---- Readers ----------------------------------------------------------------------------

search::MapReaders* DestConfirmPage::Readers() {
    // Opens the map readers on first use and keeps them for later calls. The result is null
    // without a database or when the roads could not be opened, so callers must be ready to do
    // without.
    MapDb* db = Services().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_.reset(new search::MapReaders);
        readers_->Open(db);
    }
    return readers_->roads.isOpen() ? readers_.get() : nullptr;
}

std::u16string DestConfirmPage::LinkName(const LinkRef& link, int32_t nameId) {
    return RoadNameOfLink(Readers(), link, nameId);
}

// ---- Summary ----------------------------------------------------------------------------

void DestConfirmPage::ShowSummary(const char16_t* startName, int32_t startLen, const char16_t* destName,
                                  int32_t destLen, int8_t destFlag, int8_t remember) {
    const RoutePageServices& s = Services();
    NaviEngine* engine = s.engine;

    // Without an engine or a receiver these keep their default values, and the texts below are
    // still filled in.
    RouteStatus status;
    GpsFix fix;
    if (s.gps != nullptr) s.gps->GetFix(0, &fix);
    if (engine != nullptr) engine->GetRouteStatus(&status);
    std::vector<LinkRef> destLinks;
    if (engine != nullptr && engine->HasRoute()) destLinks = engine->GetDestinationLinks();

    std::string destUtf8;
    // A missing name leaves the bar's present text alone. AcceptRoute relies on this when it has
    // no progress page to take names from.
    if (destName != nullptr && destLen > 0) {
        destUtf8 = Utf16ToUtf8String(std::u16string_view(destName, static_cast<size_t>(destLen)));
        titleBar_->SetName(destUtf8.data(), Len(destUtf8), nullptr);
    }

    // The arrival clock: local time where the route ends, else the fix's UTC.
    int localHour = fix.hour, localMinute = fix.minute;
    // Both hour and minute are replaced together, and only when the zone lookup succeeds; a route
    // ending on several links is judged by the first.
    if (!destLinks.empty()) {
        search::MapReaders* r = Readers();
        const MapHeader* header = GetMapHeader(s.db);
        int h = 0, m = 0;
        if (r != nullptr && header != nullptr && LocalTimeAtLink(r->roads, *header, destLinks.front(), fix, &h, &m)) {
            localHour = h;
            localMinute = m;
        }
    }
    // The remaining time is added to the clock chosen above, so a destination in another zone
    // shows its own local arrival time.
    const ArrivalClock arrival = ComputeArrivalClock(localHour, localMinute, status.remainingTime,
                                                     SettingsByte(Settings::kClock12h) == 1,
                                                     SettingsByte(Settings::kHideAmPm) == 1);
    titleBar_->SetValueText(arrival.text.data(), Len(arrival.text));
    // A suffix number of 0 means that there is none, as with a 24-hour clock.
    const std::string suffix = arrival.suffixText != 0 ? TextOf(arrival.suffixText) : std::string();
    if (arrival.suffixText != 0) titleBar_->SetValueSuffix(suffix.data(), Len(suffix));

    std::string startUtf8;
    if (startName != nullptr && startLen > 0) {
        startUtf8 = Utf16ToUtf8String(std::u16string_view(startName, static_cast<size_t>(startLen)));
        routeBox_->SetName(startUtf8.data(), Len(startUtf8), nullptr);
    }
    const RouteDistanceText distance = FormatRouteDistance(status.remainingDistance,
                                                           SettingsByte(Settings::kDistanceUnit));
    routeBox_->SetDistanceText(distance.number.data(), Len(distance.number));
    routeBox_->SetDistanceUnitText(distance.unit.data(), Len(distance.unit));
    const std::string travel = FormatTravelTime(status.remainingTime);
    routeBox_->SetValueText(travel.data(), Len(travel));

    PageReport(std::string("confirm dest=\"") + std::string(titleBar_->name()) + "\" start=\"" +
               std::string(routeBox_->name()) + "\" arrival=" + arrival.text + " suffix=\"" + suffix +
               "\" distance=\"" + distance.number + "\" unit=\"" + distance.unit + "\" travel=" + travel +
               " remember=" + (remember == 1 ? "1" : "0"));

    // The texts are complete at this point; what follows needs the route itself.
    if (engine == nullptr) return;
    RouteTileBox box;
    // Each path after this call must end in ReleaseRoute. The route and its request are read only
    // in between, and what is needed later is copied into members.
    const Route* route = engine->GetCurrentRoute(&box);
    if (route == nullptr) {
        engine->ReleaseRoute();
        return;
    }
    const RouteRequest* request = route->request.get();
    // The destination is the last link actually driven, while the start below is the first
    // candidate of the first waypoint. Lists are checked before front or back is taken, and an
    // empty one leaves the earlier value in place.
    if (!route->links.empty()) destLink_ = route->links.back();
    if (request != nullptr && !request->waypoints.empty()) {
        const Waypoint& first = request->waypoints.front();
        if (!first.candidates.empty()) startLink_ = first.candidates.front();
        const Waypoint& last = request->waypoints.back();
        if (!last.values.empty()) destCode_ = static_cast<uint8_t>(last.values.front());
    }

    // Has to follow the block above, as the stored record takes destCode_ from it, and has to
    // precede ReleaseRoute, as it reads the route.
    if (remember == 1) RememberDestination(*route, startName, startLen, destName, destLen, destFlag);

    // The map is centred on the start link. The destination's position serves only when the map
    // cannot be read.
    MapPoint centre = destPosition_;
    if (search::MapReaders* r = Readers()) centre = GetLinkMidpoint(r->roads, startLink_);
    const int level = ChooseBoxScaleLevel(RoutePageScaleLevels(), box.minColumn, box.minRow, box.maxColumn,
                                          box.maxRow, centre, width(), height());

    startChosen_ = 1;
    RouteQuestionState& q = flow_->state();
    // Carries the choices of the shown route over, so that changing one thing later, such as a via
    // point, keeps the rest.
    if (request != nullptr) {
        // Two waypoints are the start and the destination, so a third means a via point. Only the
        // one at index 1 is kept, with all its candidate links.
        hasVia_ = request->waypointCount() > 2;
        viaLinks_ = hasVia_ ? request->waypoints[1].candidates : std::vector<LinkRef>{};
        hadDetour_ = !request->penalisedLinks.empty();
        routeOptions_ = {request->routeType, request->flaggedLinkPenalty, request->classBit0Penalty};
        optionE_ = request->scaleVehicleFactors;
        q.avoidMask = request->refusedFerryBits;
        q.avoidFlag = request->junctionKind1Allowed;
        q.timeRestricted = request->useTimeRestrictions != 0 ? 1 : 0;
    }
    flow_->ResetQuestions();
    // The request pointer must not be used after this line.
    engine->ReleaseRoute();

    const uint32_t scale = RoutePageScaleLevels().GetScale(level);
    // The control and its hooks are created once; later summaries only move it to the new centre
    // and scale. Adding the hooks again would make one tap call OnShowMap several times.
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
        miniMap_->AddMessageHook(MSG_PENUP, this, &OnMiniMapPenUpHook, 0);
        // Its first drawing is done when its creation has been handled: the
        // automatic close counts from there.
        miniMap_->AddMessageHook(MSG_CREATE, this, &DestConfirmPage::OnMiniMapCreatedHook, 0);
    } else {
        miniMap_->SetTarget(centre, scale, 0);
    }
    AddChild(miniMap_);
    FocusChild(miniMap_);
}

// Stores the destination in the recent list and the whole route as the last one. The route must
// still be held by the caller, because its links and request are read here.
void DestConfirmPage::RememberDestination(const Route& route, const char16_t* startName, int32_t startLen,
                                          const char16_t* destName, int32_t destLen, int8_t destFlag) {
    // A planned tour or the user's own route is not a single chosen destination, so it leaves both
    // lists unchanged.
    if (PlanActive() || OwnRouteActive()) return;
    const RoutePageServices& s = Services();
    const RouteRequest* request = route.request.get();

    RecentDestEntry entry;
    entry.position = destPosition_;
    // A null name is stored with length 0, whatever length came with it.
    SetShortName(&entry.name, destName, destName != nullptr && destLen > 0 ? static_cast<uint32_t>(destLen) : 0,
                 destFlag);
    entry.roadNameId = roadNameId_;
    entry.houseNumberLen = std::min<uint8_t>(houseNumberLen_, kMaxHouseNumber);
    std::memcpy(entry.houseNumber.data(), houseNumber_.data(), entry.houseNumberLen);
    entry.roadSide = roadSide_;
    if (s.recentDest != nullptr) s.recentDest->Add(entry, false);

    LastRouteRec last;
    last.Clear();
    last.kind = 1;
    SetShortName(&last.destName, destName, destName != nullptr && destLen > 0 ? static_cast<uint32_t>(destLen) : 0,
                 destFlag);
    SetShortName(&last.startName, startName,
                 startName != nullptr && startLen > 0 ? static_cast<uint32_t>(startLen) : 0, 0);
    if (!route.links.empty()) last.destLink = route.links.back();
    // Without a request the record keeps the cleared values for options, via and excluded links,
    // while names and destination are still stored.
    if (request != nullptr) {
        if (!request->waypoints.empty() && !request->waypoints.front().candidates.empty())
            last.startLink = request->waypoints.front().candidates.front();
        last.routeOptions = {request->routeType, request->flaggedLinkPenalty, request->classBit0Penalty};
        last.optionE = request->scaleVehicleFactors;
        last.avoidMask = request->refusedFerryBits;
        last.avoidFlag = request->junctionKind1Allowed;
        last.timeRestricted = request->useTimeRestrictions;
        if (request->waypointCount() > 2) {
            const std::vector<LinkRef>& via = request->waypoints[1].candidates;
            // At most kMaxLinks links are copied. The shorter of the two counts is used, so the
            // end iterator cannot run past the list.
            last.viaLinks.assign(via.begin(),
                                 via.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(via.size(), LastRouteRec::kMaxLinks)));
        }
        // The excluded links are limited in the same way; those beyond the limit are dropped from
        // the record, not from the running route.
        const size_t excluded = std::min(request->excludedLinks.size(), LastRouteRec::kMaxExcluded);
        last.excludedLinks.assign(request->excludedLinks.begin(),
                                  request->excludedLinks.begin() + static_cast<std::ptrdiff_t>(excluded));
    }
    last.houseNumberLen = entry.houseNumberLen;
    last.houseNumber = entry.houseNumber;
    last.destCode = destCode_;
    last.routeActive = 1;
    last.roadNameId = roadNameId_;
    last.roadSide = roadSide_;
    if (s.lastRoute != nullptr) s.lastRoute->Set(last);

    // One write for the three stores; a failed save is not the driver's
    // concern here.
    RecentLists lists(s.store, s.recentDest, s.lastRoute, s.recentSearches);
    lists.SaveAll();
}

// ---- Painting and the automatic close -----------------------------------------------------

int32_t DestConfirmPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 5);
    // The timer needs both a painted page and a created map. This call and OnMiniMapCreatedHook
    // each try, and whichever comes later succeeds.
    MaybeStartAutoClose();
    return 0;
}

int32_t DestConfirmPage::OnMiniMapCreatedHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->MaybeStartAutoClose();
    return 0;
}

// Starts the closing timer once. The flag is set before the timer is requested, so repeated
// painting does not start a second one, and a negative timer number, meaning none was given, is
// not retried.
void DestConfirmPage::MaybeStartAutoClose() {
    if (autoCloseStarted_ || miniMap_ == nullptr || !miniMap_->created()) return;
    autoCloseStarted_ = true;
    autoCloseTimer_ = SetTimer(kAutoCloseMessage, kAutoCloseMs);
    if (autoCloseTimer_ >= 0) AddMessageHook(kAutoCloseMessage, this, &OnAutoCloseHook, 0);
}

void DestConfirmPage::StopAutoClose() {
    // Also before the timer ever ran: once the driver acts, the page never
    // closes by itself.
    autoCloseStarted_ = true;
    if (autoCloseTimer_ < 0) return;
    KillTimer(autoCloseTimer_);
    // The same message, user and function as when the hook was added are needed to find it again.
    RemoveMessageHook(kAutoCloseMessage, this, &OnAutoCloseHook, 0);
    autoCloseTimer_ = -1;
}

void DestConfirmPage::ReportToClient() {
    ClientQueue* queue = Services().clientQueue;
    // Only a destination the client sent and that was taken up waits for
    // this report; any other pending one has not been shown yet.
    if (gAppRecord.features.clientQueues != 0 && queue != nullptr && queue->pending() && queue->takenUp())
        queue->ResetAndReport();
}

// The report goes out and the timer stops before the pages are removed; the loop empties the whole
// page stack, not just this page, and no member is used after it.
void DestConfirmPage::OnAccept() {
    ReportToClient();
    StopAutoClose();
    while (GetPageCount() != 0) PopPage();
}

void DestConfirmPage::OnAutoCloseTimer() {
    ReportToClient();
    // Stopped first, so the timer fires once: if the page stays open because of the test below, it
    // does not try again.
    StopAutoClose();
    const SharedState* state = Services().state;
    // More than one page over the map means that something else is open as well, and closing
    // everything would take it away from the driver.
    if (state != nullptr && state->pagesOverMap.load() > 1) return;
    while (GetPageCount() != 0) PopPage();
}

// ---- Bottom row and map ---------------------------------------------------------------

void DestConfirmPage::OnMenu(int32_t index) {
    if (index < 0 || index > 2) return;
    // Opening another page counts as an action, so the page will not close by itself after coming
    // back.
    StopAutoClose();
    Hide();
    PageRequest request;
    request.target = kMenuTargets[index];
    request.owner = this;
    request.opener = kPageClass;
    if (index == 1) {
        // Only this page offers the route menu from the options page.
        RouteOptionsRequest data;
        data.routeMenu = 1;
        data.optionA = routeOptions_[0];
        data.optionB = static_cast<int8_t>(routeOptions_[1]);
        data.optionC = static_cast<int8_t>(routeOptions_[2]);
        data.optionD = hadDetour_ ? 1 : 0;
        data.viaFlag = hasVia_ ? 1 : 0;
        data.viaLinks = viaLinks_;
        data.startFlag = startChosen_;
        data.start = startLink_;
        // The result object is shared: the options page fills it in and this page reads it after
        // that page has closed. The pointer must be kept before data is moved into the request
        // below.
        optionsResult_ = data.result;
        // The same choices once more as plain numbers, with the leading 1 matching routeMenu;
        // argCount must agree with how many are listed.
        request.args = {1, routeOptions_[0], routeOptions_[1], routeOptions_[2], hadDetour_ ? 1 : 0, hasVia_ ? 1 : 0};
        request.argCount = 6;
        request.data = std::move(data);
    }
    Page* page = MakePage(request);
    // No page could be made, so there will be no closing message. The page acts as if the child
    // had closed at once: the options case handles its untouched result, and the others go through
    // OnChildClosed.
    if (page == nullptr) {
        if (index == 1) {
            const std::shared_ptr<RouteOptionsResult> result = std::move(optionsResult_);
            OnOptionsResult(*result);
        } else {
            OnChildClosed(nullptr);
        }
        return;
    }
    page->Show();
    // The options page gets its own hook because it brings back an answer; the other two only need
    // this page to return.
    page->AddMessageHook(MSG_DESTROY, this,
                         index == 1 ? &DestConfirmPage::OnOptionsClosedHook : &OnChildClosedHook,
                         reinterpret_cast<intptr_t>(page));
}

int32_t DestConfirmPage::OnOptionsClosedHook(void* user, const WndMsg&, intptr_t) {
    DestConfirmPage* self = Self(user);
    // Taken off the page first: the answer belongs to this one opening.
    const std::shared_ptr<RouteOptionsResult> result = std::move(self->optionsResult_);
    if (result != nullptr) self->OnOptionsResult(*result);
    return 0;
}

// Takes over the driver's choices and recalculates. The members are set first because BuildRequest
// reads them when the flow asks for a request.
void DestConfirmPage::OnOptionsResult(const RouteOptionsResult& result) {
    ReportRouteOptionsResult(result);
    // Any status other than 0 means that there is nothing to apply: the page comes back with the
    // old route and no calculation starts.
    if (result.status != 0) {
        Show();
        return;
    }
    routeOptions_ = {result.optionA, static_cast<uint8_t>(result.optionB), static_cast<uint8_t>(result.optionC)};
    hadDetour_ = result.optionD != 0;
    // A via flag without links counts as no via point, which keeps hasVia_ and viaLinks_
    // consistent for BuildRequest.
    hasVia_ = result.viaFlag != 0 && !result.viaLinks.empty();
    viaLinks_ = hasVia_ ? result.viaLinks : std::vector<LinkRef>{};
    // The start stays where the shown route began unless the driver chose
    // another: a cleared link could not be routed from.
    if (result.startFlag != 0) {
        startChosen_ = 1;
        startLink_ = result.start;
    }
    // The first argument affects only the label: the start is named after its link and not with
    // the text in the panel.
    StartRoute(startChosen_ != 0, false);
}

void DestConfirmPage::OnShowMap() {
    StopAutoClose();
    Hide();
    // If no summary found a route there is no small map, and the destination's position with a
    // fixed scale takes its place.
    const MapPoint centre = miniMap_ != nullptr ? miniMap_->target() : destPosition_;
    const uint32_t scale = miniMap_ != nullptr ? miniMap_->scale() : 10000;
    const int32_t heading = miniMap_ != nullptr ? miniMap_->heading() : 0;
    // During a planned tour the map is for viewing only: no selection handler is attached, and the
    // hook passes 0, so its closing is not mistaken for that of a picking map.
    if (PlanActive()) {
        auto* view = new CtrlHostPage(nullptr, centre, scale, heading);
        view->Show();
        view->AddMessageHook(MSG_DESTROY, this, &OnChildClosedHook, 0);
        return;
    }
    MapBrowseArgs args;
    args.mode = kMapBrowseReturn;
    args.pickKind = 0;
    args.centre = centre;
    args.scale = scale;
    args.heading = heading;
    auto* host = new CtrlHostPage(nullptr, args);
    // Remembered so that OnChildClosed can tell this map from other children, with the taken flag
    // cleared for the new opening.
    mapHost_ = host;
    positionTaken_ = false;
    if (HostedMapBrowse* browse = host->browse()) {
        if (Widget* control = browse->widget()) control->AddEventHandler("pos_selected", this, &OnPosSelected, 0);
    }
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &OnChildClosedHook, reinterpret_cast<intptr_t>(host));
}

// Uses a point chosen on the map: choice 0 makes it the only via point, choice 1 the new
// destination, and any other choice recalculates with what is already set. The flag is set first,
// so that the closing of the map does not disturb the calculation started here.
void DestConfirmPage::OnPositionPicked(int32_t kind, MapPoint point, LinkRef link) {
    positionTaken_ = true;
    if (kind == 0) {
        hasVia_ = true;
        viaLinks_.assign(1, link);
        StartRoute(false, false);
        return;
    }
    if (kind == 1) {
        // The house number belongs to the old destination and would otherwise be shown and stored
        // with the new one.
        houseNumberLen_ = 0;
        houseNumber_.fill(0);
        destLink_ = link;
        destPosition_ = point;
        roadSide_ = kEitherSide;
        search::MapReaders* r = Readers();
        // Turns the point into a percentage along its link; without readable map data the middle
        // of the link, 50, is used.
        destCode_ = r != nullptr ? static_cast<uint8_t>(LinkPercentOfPoint(r->roads, destLink_, destPosition_))
                                 : static_cast<uint8_t>(kMiddleOfLink);
        // The second argument has the progress page name the destination after the new link, since
        // the bar still shows the old name.
        StartRoute(false, true);
        return;
    }
    StartRoute(false, false);
}

void DestConfirmPage::OnChildClosed(Page* child) {
    if (child != nullptr && child == mapHost_) {
        // Copied before both members are reset, so that the next opening of the map starts clean
        // whichever way this one ends.
        const bool taken = positionTaken_;
        mapHost_ = nullptr;
        positionTaken_ = false;
        // The pick already started a calculation with the avoidances in
        // force; its answers decide what shows next.
        if (taken) return;
    }
    // Drops the avoidances and shows the page again.
    flow_->OnChildClosed();
}

// ---- Route start ------------------------------------------------------------------------

void DestConfirmPage::StartRoute(bool startFromLink, bool destFromLink) {
    // The vehicle profile can force this flag on for a calculation; it is set again at each start,
    // so an earlier answer cannot leave it off.
    if (VehicleProfileCheck::AvoidsFlaggedRoads()) flow_->state().avoidFlag = 1;
    startFromLink_ = startFromLink;
    destFromLink_ = destFromLink;
    // The flow got the road side when it was created, but a picked destination may have changed it
    // since.
    flow_->SetRoadSide(roadSide_);
    // The members set above are read by the callbacks that the flow makes, so this must stay last.
    flow_->Start();
}

// Called back by the flow to turn the page's members and the driver's answers into a request. Null
// means that the map cannot be read, and no request is built.
RouteRequest* DestConfirmPage::BuildRequest(const RouteQuestionState& state) {
    search::MapReaders* r = Readers();
    const MapHeader* header = GetMapHeader(Services().db);
    if (r == nullptr || header == nullptr) return nullptr;
    // The input below holds pointers to this local and to members; they stay valid because the
    // request is built before the function returns.
    const uint8_t startValue = kMiddleOfLink;
    RouteRequestInput in;
    in.originCount = 1;
    in.origins = &startLink_;
    in.originValues = &startValue;
    in.destination = destLink_;
    in.destinationValue = destCode_;
    in.nearCount = 1;
    in.nearLinks = &destLink_;
    in.viaFlag = hasVia_ ? 1 : 0;
    // The count is 0 without a via point, so the pointer, which may be null for an empty list, is
    // not read.
    in.viaCount = hasVia_ ? static_cast<int>(viaLinks_.size()) : 0;
    in.vias = viaLinks_.data();
    in.routeType = routeOptions_[0];
    in.flaggedLinkPenalty = routeOptions_[1];
    in.classBit0Penalty = routeOptions_[2];
    in.junctionKind1Allowed = state.avoidFlag;
    in.useTimeRestrictions = state.timeRestricted;
    in.refusedFerryBits = state.avoidMask;
    in.scaleVehicleFactors = 0;
    return BuildRouteRequest(r->roads, header->mapType(), Services().state, Services().settings, in);
}

// Labels the progress page. These labels are more than display: AcceptRoute reads them back as the
// names for the next summary.
void DestConfirmPage::DescribeProgress(RouteProgressPage& progress) {
    const std::u16string start =
        startFromLink_ ? LinkName(startLink_, -1) : Utf8ToUtf16String(routeBox_->name());
    progress.SetNameText(start.data(), static_cast<int32_t>(start.size()));
    const std::u16string dest =
        destFromLink_ ? LinkName(destLink_, roadNameId_) : Utf8ToUtf16String(titleBar_->name());
    progress.SetStreetText(dest.data(), static_cast<int32_t>(dest.size()));

    search::MapReaders* r = Readers();
    if (r == nullptr) return;
    // Built with an explicit length because a house number of the full 20 characters has no
    // terminator.
    const std::string house(houseNumber_.data(), houseNumberLen_);
    const char* fallback = GetTextB(0);
    // The road name the address line was shown with picks the street among
    // the link's names.
    std::u16string match;
    // A negative number means that no road name was given; the match then stays empty.
    if (roadNameId_ >= 0) {
        char16_t text[kRoadTextCapacity];
        const int n = GetRoadNameText(r->roadNames, false, false, false, roadNameId_, text, kRoadTextCapacity);
        if (n > 0) match.assign(text, static_cast<size_t>(n));
    }
    search::AddressRequest ask;
    ask.house = house;
    ask.fallback = fallback != nullptr ? fallback : "";
    ask.match = match;
    search::AddressText address;
    // The address line is set only when the lookup returns 0 and gives a text; otherwise the
    // progress page keeps what it had.
    if (search::GetLinkAddressText(*r, destLink_, ask, &address) == 0 && !address.first.empty())
        progress.SetAddressText(address.first.data(), static_cast<int32_t>(address.first.size()));
}

// Called back by the flow with a finished route. Both names come from the progress page, where
// DescribeProgress put them, so a picked destination reaches the summary under its new name.
void DestConfirmPage::AcceptRoute(RouteProgressPage* progress) {
    Show();
    // Without a progress page the names are passed as missing, and the panels keep those they
    // show.
    if (progress == nullptr) {
        ShowSummary(nullptr, 0, nullptr, 0, 0, 1);
        return;
    }
    const std::u16string start = progress->nameText();
    const std::u16string dest(progress->GetStreetText() != nullptr ? progress->GetStreetText() : u"",
                              static_cast<size_t>(std::max(progress->GetStreetLength(), 0)));
    // The final 1 has the new route remembered, so a changed destination or via point also reaches
    // the stored lists.
    ShowSummary(start.data(), static_cast<int32_t>(start.size()), dest.data(), static_cast<int32_t>(dest.size()), 0,
                1);
}

}  // namespace nav
