// The map screen's route handlers: a new route when the vehicle leaves the
// guided one, the watch for time-restricted roads ahead, resuming a route
// plan or the interrupted last route at start-up, and the next stop of a
// plan. They run on the user-interface thread as hooks and timers of the
// screen; the route worker answers with messages carrying the Route, which
// a handler either installs in the engine or frees.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_state.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/reroute.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/route_calc_pages.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

// The timer is started with this number, and its hook is added and removed under the same number,
// so the three uses must stay in step.
constexpr uint32_t kRestrictionTimerMessage = 316;
constexpr int32_t kRestrictionCheckMs = 30000;
constexpr uint32_t kRestrictionLookAheadM = 3000;
constexpr int kRestrictionTimeWindow = 420;
constexpr int kRestrictionQuestionText = 59;
constexpr int kResumeLastRouteText = 48;
// Any other answer of the next-stop choice is added as an offset to the first open stop in
// OnResumePlanAnswer, so this value must never be used as an offset by the choice page.
constexpr int32_t kResultNoResume = 2;

// The entry is checked before its flag because a plan object can exist with no entry loaded.
// Callers rely on this test to dereference entry() without a check of their own.
bool PlanActive(const RoutePlan* plan) { return plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0; }
bool OwnRouteActive(const OwnRoute* own) { return own != nullptr && own->entry() != nullptr && own->entry()->active != 0; }

// The sums of the driven leg from the route just installed in the engine.
// The engine owns it now and the client channel's thread may clear it at
// any time: it is read under a hold, and only while it is still the one
// installed.
void NoteDrivenLeg(RoutePlan* plan, OwnRoute* own, NaviEngine* engine, const Route* installed) {
    // The route plan comes first; the own route is used only when no plan is active. With neither,
    // there is no leg to take sums for and nothing happens.
    PlanLegs* legs = PlanActive(plan) ? static_cast<PlanLegs*>(plan) : OwnRouteActive(own) ? own : nullptr;
    if (legs == nullptr || engine == nullptr) return;
    RouteHold hold(*engine);
    // The installed pointer is only compared, never dereferenced, because the route behind it may
    // already be gone. The sums are read through the held pointer, which stays valid until the
    // hold goes out of scope.
    if (hold.route() != nullptr && hold.route() == installed) legs->SetLegSums(legs->currentLeg(), *hold.route(), 0);
}

// The last route's stored links come from the save file: each must be a
// link of the open map before a request may name it.
bool LinkOnMap(RoadView& view, const LinkRef& link) {
    // The tile has to be loaded first, since linksLoaded() counts the links of the tile just
    // loaded. With 50 links the indexes 0 to 49 pass and 50 fails. On success the tile stays
    // loaded in the view, which lets DirectedLinks read the link's one-way bits right after.
    return view.LoadTile(link.column, link.row) == 0 && link.index() < view.linksLoaded();
}

// A one-way link in its direction, any other both ways (start to end
// first).
std::vector<LinkRef> DirectedLinks(RoadView& view, LinkRef link) {
    const uint16_t index = link.index();
    // A link that is not on the map gets 0 here and so comes back in both directions.
    // LastRouteRequest therefore checks the stored links itself before it calls this.
    const uint16_t ways = LinkOnMap(view, link) ? (view.GetLinkOneWay(index) & kDirMask) : 0;
    // Only exactly one direction bit makes a link one-way. The direction is or-ed into the index
    // word, so the result names both the link and the way it is driven.
    if (ways == kDirStartToEnd || ways == kDirEndToStart)
        return {LinkRef{link.column, link.row, static_cast<uint16_t>(index | ways)}};
    return {LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirStartToEnd)},
            LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirEndToStart)}};
}

// A plan taken up again at start-up holds no texts of its own: the plan
// and each stop take the address lines the editor would have given them,
// for the progress pages and the itinerary. The line is the postcode and
// places of the point's road (the street itself is the point's name), empty
// when the point is off every road.
void ResumeNamePlan(MapDb* db, RoutePlan& plan) {
    const PlanEntry* e = plan.entry();
    if (db == nullptr || e == nullptr) return;
    search::MapReaders readers;
    readers.Open(db);
    const char* unnamed = GetTextB(search::kUnnamedRoadTextB);
    // A string_view must not be built from a null pointer, so a missing text becomes an empty
    // fallback name.
    const std::string_view fallback = unnamed != nullptr ? unnamed : "";
    // One set of readers serves every point of the plan: it is opened once above and captured by
    // reference. The second line of the address is moved out of the local object, so each call
    // returns its own string.
    auto addressLine = [&](MapPoint point, int32_t nameId, std::string_view house) {
        search::AddressText address;
        search::GetPointAddressText(readers, point, nullptr, nameId, house, fallback, &address);
        return std::move(address.second);
    };
    const std::u16string start = addressLine(e->start, e->startValue, e->startText.View());
    plan.SetName(start.data(), start.size());
    // The stop count comes with the stored plan while the stop array has a fixed number of slots;
    // the smaller of the two keeps the loop inside the array.
    const int n = std::min<int>(e->stopCount, kPlanStopSlots);
    for (int k = 0; k < n; ++k) {
        const PlanStop& stop = e->stops[static_cast<size_t>(k)];
        const std::u16string line = addressLine(stop.point, stop.value, stop.text.View());
        plan.SetStopName(k, line.data(), line.size());
    }
}

// A stop's own name: the progress page shows it over the stop's address
// line.
std::u16string_view ResumeStopName(const RoutePlan& plan, int stop) {
    // The view points into the plan's entry, so it is good only while that entry is unchanged.
    // Without an entry, or with a stop outside the slots, the name is empty.
    const PlanEntry* e = plan.entry();
    if (e == nullptr || stop < 0 || stop >= kPlanStopSlots) return {};
    return e->stops[static_cast<size_t>(stop)].name.View();
}

// The pointer lives in a function-level static and is returned by reference, so the setter and the
// getter below share one variable. It is null until a caller installs pages, and the handlers here
// test for that before they open one.
RouteCalcPages*& InstalledCalcPages() {
    static RouteCalcPages* pages = nullptr;
    return pages;
}

}  // namespace

void SetRouteCalcPages(RouteCalcPages* pages) { InstalledCalcPages() = pages; }

RouteCalcPages* GetRouteCalcPages() { return InstalledCalcPages(); }

// The result 0 has two meanings: the first stop is open, or no stop is open at all (also when
// there is no plan). A caller that must tell them apart has to look at the stop's state. With
// stops 0 and 1 no longer open and stop 2 open, the result is 2.
int MapScreen::FirstOpenViaPoint(const RoutePlan* plan) {
    if (plan == nullptr || plan->entry() == nullptr) return 0;
    const PlanEntry& e = *plan->entry();
    const int n = std::min<int>(e.stopCount, kPlanStopSlots);
    for (int k = 0; k < n; ++k)
        if (e.stops[static_cast<size_t>(k)].state == kStopOpen) return k;
    return 0;
}

// The reroute object receives the voice when it is constructed, so new services mean a new object;
// changing routeServices_ alone would leave it with the old voice.
void MapScreen::SetRouteHandlerServices(RouteHandlerServices s) {
    routeServices_ = std::move(s);
    MakeReroute();
}

// The old object goes first, so when the engine, the worker or the road view is missing, reroute_
// ends up null. CheckOffRoute then does nothing and OnRerouteResult frees whatever route still
// arrives.
void MapScreen::MakeReroute() {
    reroute_.reset();
    if (services_.engine != nullptr && services_.worker != nullptr && ownRoads) {
        reroute_ = std::make_unique<OffRouteRecalc>(*services_.engine, *services_.worker, *ownRoads,
                                                    routeServices_.voice, windowId());
    }
}

void MapScreen::InstallRouteHooks() {
    MakeReroute();
    AddMessageHook(kMsgOffRouteCalculated, this, &MapScreen::OnRerouteHook, 0);
    AddMessageHook(kMsgRestrictionRerouteCalculated, this, &MapScreen::OnRestrictionRouteHook, 0);
    routeHooks_ = true;
}

// The flag makes a second call harmless. Each hook is removed with the same message, object,
// function and extra value it was added with; the page's destroy hook was added with the page
// pointer as its extra, so the same pointer is passed again.
void MapScreen::RemoveRouteHooks() {
    if (!routeHooks_) return;
    StopRestrictionTimer();
    RemoveMessageHook(kMsgOffRouteCalculated, this, &MapScreen::OnRerouteHook, 0);
    RemoveMessageHook(kMsgRestrictionRerouteCalculated, this, &MapScreen::OnRestrictionRouteHook, 0);
    if (routePageHook_ != nullptr) {
        RemoveMessageHook(routePageResult_, this, routePageHook_, 0);
        routePageHook_ = nullptr;
    }
    // A page still open outlives the screen: it must not call back.
    if (routePage_ != nullptr && routePageDestroy_ != nullptr)
        routePage_->RemoveMessageHook(MSG_DESTROY, this, routePageDestroy_, reinterpret_cast<intptr_t>(routePage_));
    routePage_ = nullptr;
    routeHooks_ = false;
}

// ---- Off the route ----

bool MapScreen::ReroutePrerequisites() const {
    // Both the off-route check and the restriction check pass through here. A true result also
    // proves that the engine exists, which is why ArmRestrictionCheck and OnRestrictionCheckTimer
    // use engine() afterwards without a test.
    NaviEngine* e = engine();
    if (services_.routeWorkHeld && services_.routeWorkHeld()) return false;
    return !Recalculating() && e != nullptr && e->IsGuiding() && routeStatus.phase != 2;
}

bool MapScreen::CheckOffRoute(const MatchedPosition& position) {
    // A routeMatch of 0 is the case handled here; the restriction check demands the opposite, so
    // one status never starts both.
    if (!reroute_ || !ReroutePrerequisites() || routeStatus.routeMatch != 0) return false;
    // The setting is read again before each check, so a change made by the user applies from the
    // next position on.
    reroute_->SetSilent(Setting(Settings::kGuidePrompts) == 1);
    // The reroute object marks a recalculation only once the worker took
    // the request; a refused one leaves every flag as it was.
    if (!reroute_->CheckOffRoute(position)) return false;
    recalculating = true;
    UpdateFollowFlag();
    return true;
}

int MapScreen::VehicleSelector() const {
    return services_.state != nullptr && services_.state->vehicleProfileSwitch.load() != 0 ? 1 : 0;
}

// Takes over the route from the message. The flag is cleared before anything can return early, so
// a failed recalculation does not leave the screen marked as recalculating. Without a reroute
// object the route is freed here; otherwise it is handed on and not touched again, apart from the
// pointer comparison in NoteDrivenLeg.
void MapScreen::OnRerouteResult(Route* route) {
    recalculating = false;
    UpdateFollowFlag();
    if (!reroute_) {
        FreeRoute(route);
        return;
    }
    // Whether the own route still has a leg to come is passed on negated, so the flag is true when
    // the new route leads to the final leg or when no own route is active.
    const bool ownLegAhead = OwnRouteActive(services_.ownRoute) && services_.ownRoute->HasNextLeg();
    const uint8_t side =
        routeServices_.lastRoute != nullptr ? routeServices_.lastRoute->record().roadSide : kSideUnknown;
    if (reroute_->OnRerouteResult(route, VehicleSelector(), side, !ownLegAhead) != 1) return;
    NoteDrivenLeg(services_.plan, services_.ownRoute, engine(), route);
    if (!PageOpen()) Refresh();
}

// ---- Time-restricted roads ahead ----

void MapScreen::StopRestrictionTimer() {
    // A negative id means that no timer runs. Timer and hook are created and removed as a pair, so
    // this one test covers both, and the function may be called at any time.
    if (restrictionTimer_ < 0) return;
    KillTimer(restrictionTimer_);
    restrictionTimer_ = -1;
    RemoveMessageHook(kRestrictionTimerMessage, this, &MapScreen::OnRestrictionTimerHook, 0);
}

// Starts the timer only for a guided route that asked for time restrictions and only while the
// question may still be put. It can be called repeatedly: a timer that is already running is left
// alone, so the hook is not added twice.
void MapScreen::ArmRestrictionCheck() {
    if (!ReroutePrerequisites() || routeStatus.routeMatch == 0 || !recalculationAllowed_) return;
    if (services_.worker != nullptr) {
        // Request kind 1 is the one OnRestrictionAnswer sends. While such a request is pending,
        // the route under the vehicle may soon be replaced, so no watch is started on it.
        const int32_t pending = services_.worker->GetPendingKind();
        if (pending == 1 || pending == 2) return;
    }
    RouteHold hold(*engine());
    const Route* r = hold.route();
    if (r == nullptr || !r->request || r->request->useTimeRestrictions == 0 || restrictionTimer_ >= 0) return;
    AddMessageHook(kRestrictionTimerMessage, this, &MapScreen::OnRestrictionTimerHook, 0);
    restrictionTimer_ = SetTimer(kRestrictionTimerMessage, kRestrictionCheckMs);
}

// Looks from the vehicle's link along the rest of the route for a road closed by time, and asks
// the user when it finds one. There are two ways to end early: a lost precondition stops the
// timer, while a check that merely finds nothing returns with the timer still in place.
void MapScreen::OnRestrictionCheckTimer() {
    // Restrictions are compared with the current time, so without a clock set from GPS the check
    // cannot mean anything and the timer is stopped.
    const bool timeDependent = services_.state != nullptr && services_.state->clockSetFromGps.load() != 0;
    const int32_t pending = services_.worker != nullptr ? services_.worker->GetPendingKind() : 0;
    if (!ReroutePrerequisites() || routeStatus.routeMatch == 0 || !timeDependent || !recalculationAllowed_ ||
        pending == 1 || pending == 2) {
        StopRestrictionTimer();
        return;
    }
    // This status is a copy taken before the route is held, so the route may change in between.
    // The link index is therefore checked against the held route's own length below.
    RouteStatus s;
    engine()->GetRouteStatus(&s);
    // Without a candidate the vehicle was never placed on this route: its
    // link index is no place to look ahead from.
    if (s.routeMatch == -1 || s.onRoute == 0 || !ownRoads) return;
    int index = -1;
    std::string detail;
    {
        // The hold is confined to this block. The detail text is copied into a string outside it,
        // so the route is released before the prompt is played and the question is opened.
        RouteHold hold(*engine());
        const Route* r = hold.route();
        if (r == nullptr || !r->request || r->request->useTimeRestrictions == 0) return;
        // A negative index is raised to 0 and one past the last link returns below, so the pointer
        // and count passed to the search stay inside the list. With 40 links and the vehicle on
        // link 12, the search gets 28 links beginning at link 12.
        const int32_t from = std::max<int32_t>(0, s.currentLinkIndex);
        if (static_cast<size_t>(from) >= r->links.size()) return;
        RoadNetworkAccess net(ownRoads.get());
        uint16_t code = 0;
        uint8_t value = 0;
        const uint32_t now = GetUnixTime(nullptr);
        // The found index counts from the first link passed in, not from the start of the route.
        // If the vehicle is on link 12 and the search returns 3, the restricted road is link 15,
        // which is why from is added back below.
        if (FindRestrictedLinkOnRoute(net, r->request->vehicleProfile, r->request->costMode,
                                      static_cast<int>(r->links.size() - static_cast<size_t>(from)),
                                      r->links.data() + from, kRestrictionLookAheadM,
                                      now == kUnixTimeFailed ? 0 : now, kRestrictionTimeWindow, &index, &code,
                                      &value, services_.costTables) != 1) {
            return;
        }
        // The restriction in words: its zone is the link's value, its
        // expression the code found.
        const LinkRef& hit = r->links[static_cast<size_t>(from + index)];
        int32_t tile = -1;
        // A tile or level that cannot be read only costs the explanation: detail stays empty and
        // the question is still asked without its second line.
        if (net.LoadTile(hit.column, hit.row, 4, &tile) == 0) {
            if (const RoadNetLevel* level = net.LevelReader(hit.index())) {
                char text[129] = {};
                if (level->FormatTimeRestrictionEx(value, code, now == kUnixTimeFailed ? 0 : now,
                                                   kRestrictionTimeWindow, text, 128) > 0)
                    detail = text;
            }
        }
    }
    // One question per restricted road: no further checks until answered.
    recalculationAllowed_ = false;
    StopRestrictionTimer();
    if (routeServices_.voice != nullptr) {
        static const char* const kAlert[] = {"tmc_alert"};
        routeServices_.voice->PlayPrompts(3, 1, kAlert);
    }
    // The count goes up before the map is hidden and comes down again in OnRestrictionAnswer.
    // Every path that opens a page this way needs exactly one matching decrement.
    if (services_.state != nullptr) services_.state->pagesOverMap.fetch_add(1);
    Hide();
    std::string message = GetTextC(kRestrictionQuestionText);
    if (!detail.empty()) message += "\n- " + detail;
    auto* box = new MessageBoxPage(message.c_str(), 2, 0, gMessageBoxWidth);
    box->Show();
    WatchRoutePage(box, &MapScreen::OnRestrictionBoxHook);
}

// Builds the request for a way round the restriction, starting on the link the vehicle is on. The
// engine must exist, which the caller checks. Null means no usable route, no reroute object or no
// request built.
RouteRequest* MapScreen::RestrictionRequest() {
    RouteStatus s;
    engine()->GetRouteStatus(&s);
    RouteHold hold(*engine());
    const Route* r = hold.route();
    if (r == nullptr || !r->request || r->links.empty() || r->request->waypoints.empty()) return nullptr;
    // The status and the held route are fetched one after the other, so the index must fit this
    // route. If it does not, or the vehicle was not placed on the route, the first link of the
    // route serves as origin.
    const bool located = s.routeMatch != -1 && s.onRoute != 0 && s.currentLinkIndex >= 0 &&
                         static_cast<size_t>(s.currentLinkIndex) < r->links.size();
    MatchedPosition from;
    const LinkRef o = located ? r->links[static_cast<size_t>(s.currentLinkIndex)] : r->links.front();
    from.candidateCount = 1;
    from.candidateWords[0] = o.word;
    from.candidateColumns[0] = o.column;
    from.candidateRows[0] = o.row;
    from.x = s.x;
    from.y = s.y;
    // The link was copied by value and the position comes from the status, so nothing below reads
    // the route and the hold can end before the request is built.
    hold.Release();
    RouteRequest* rq = reroute_ ? reroute_->BuildRequest(from) : nullptr;
    // The new route avoids the restricted road: time restrictions apply.
    if (rq != nullptr) rq->useTimeRestrictions = 1;
    return rq;
}

// Runs while the message box is being destroyed, so the pointer to it is dropped first. Showing
// the map and lowering the page count happen for either answer; only 1 goes on to ask for a new
// route.
void MapScreen::OnRestrictionAnswer(int32_t result) {
    routePage_ = nullptr;
    Show();
    if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0) services_.state->pagesOverMap.fetch_sub(1);
    // No: this route asks no more.
    if (result != 1) return;
    RouteRequest* rq = engine() != nullptr ? RestrictionRequest() : nullptr;
    if (rq == nullptr || services_.worker == nullptr) {
        RouteRequest::Free(rq);
        recalculationAllowed_ = true;
        return;
    }
    // The worker answers later with the message hooked in InstallRouteHooks. Until then
    // recalculationAllowed_ stays false, so no second question can come up; a refused request
    // allows it again at once.
    if (services_.worker->Request(1, rq, windowId(), kMsgRestrictionRerouteCalculated, 0) == 1) {
        restrictionRecalculating = true;
        UpdateFollowFlag();
    } else {
        recalculationAllowed_ = true;
    }
}

void MapScreen::OnRestrictionRouteResult(Route* route) {
    restrictionRecalculating = false;
    UpdateFollowFlag();
    NaviEngine* e = engine();
    const bool ownLegAhead = OwnRouteActive(services_.ownRoute) && services_.ownRoute->HasNextLeg();
    const uint8_t side =
        routeServices_.lastRoute != nullptr ? routeServices_.lastRoute->record().roadSide : kSideUnknown;
    // The order matters: the route's status is read only after the null test, and ReplaceRoute is
    // tried last. Only its result 1 means the engine has taken the route; in all other cases the
    // route still belongs to this function and is freed.
    if (route == nullptr || route->status != 0 || e == nullptr || !e->IsGuiding() ||
        e->ReplaceRoute(route, VehicleSelector(), side, !ownLegAhead) != 1) {
        FreeRoute(route);
        return;
    }
    NoteDrivenLeg(services_.plan, services_.ownRoute, e, route);
    if (!PageOpen()) Refresh();
    // The new route is a fresh start for the watch, so its own restricted roads may raise a
    // question again.
    recalculationAllowed_ = true;
}

// ---- Resuming at start-up ----

void MapScreen::WatchRoutePage(Widget* page, MessageHookFn onDestroy) {
    // The page and its hook function are remembered so that RemoveRouteHooks can take the hook off
    // again. The page pointer also travels as the hook's extra value, which is how the static
    // hooks find the page that is closing.
    routePage_ = page;
    routePageDestroy_ = onDestroy;
    page->AddMessageHook(MSG_DESTROY, this, onDestroy, reinterpret_cast<intptr_t>(page));
}

// Two hooks belong to a progress page: one on the page for its destruction, one on this screen for
// the worker's result. The result type and function are stored because removing the hook needs
// both.
void MapScreen::ShowRoutePage(Widget* page, uint32_t resultType, MessageHookFn onResult) {
    WatchRoutePage(page, &MapScreen::OnProgressPageHook);
    routePageResult_ = resultType;
    routePageHook_ = onResult;
    AddMessageHook(resultType, this, onResult, 0);
}

// The common end of every calculation started from here. The result hook is removed before the
// page is destroyed, and a null page is accepted, since it may have closed by itself or never have
// opened. It also takes back the one page count its caller's question added.
void MapScreen::CloseRoutePage() {
    if (routePageHook_ != nullptr) RemoveMessageHook(routePageResult_, this, routePageHook_, 0);
    routePageHook_ = nullptr;
    if (routePage_ != nullptr) routePage_->Destroy();
    routePage_ = nullptr;
    planPageOpen_ = false;
    if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0) services_.state->pagesOverMap.fetch_sub(1);
    Show();
    Refresh();
}

// The request belongs to this function from the call on: it goes to the page or is freed. On false
// no page is open and no hook was added, but the map is still hidden and counted as covered, so
// the caller must call CloseRoutePage. The plan must exist.
bool MapScreen::OpenPlanProgress(RouteRequest* request, int stop, MessageHookFn onResult) {
    RouteCalcPages* pages = GetRouteCalcPages();
    if (pages == nullptr) PageReport("missing page=PlanProgressPage from=MapScreen");
    if (pages == nullptr || request == nullptr) {
        RouteRequest::Free(request);
        return false;
    }
    Page* page = pages->OpenPlanProgress(windowId(), request, stop, ResumeStopName(*services_.plan, stop),
                                         services_.plan->stopName(stop));
    ShowRoutePage(page, kMsgNextLegCalculated, onResult);
    planPageOpen_ = true;
    return true;
}

// An active plan takes precedence: once one is loaded, the last route is not offered, even if the
// choice page is missing. The last route is offered only if the feature is on and its record is
// marked active.
void MapScreen::OfferRouteResume() {
    RoutePlan* plan = services_.plan;
    if (plan != nullptr && plan->LoadFirstActive()) {
        RouteCalcPages* pages = GetRouteCalcPages();
        // Without the choice the plan stays as stored: nothing was chosen.
        if (pages == nullptr) {
            PageReport("missing page=NextStopCtrl from=MapScreen");
            return;
        }
        if (services_.state != nullptr) services_.state->pagesOverMap.fetch_add(1);
        Hide();
        WatchRoutePage(pages->OpenNextStopChoice(nullptr), &MapScreen::OnResumePlanHook);
        return;
    }
    const LastRoute* store = routeServices_.lastRoute;
    if (gAppRecord.features.resumeRoute == 0 || store == nullptr || store->record().kind != 1 ||
        store->record().routeActive != 1)
        return;
    if (services_.state != nullptr) services_.state->pagesOverMap.fetch_add(1);
    Hide();
    auto* box = MessageBoxPage::ById(kResumeLastRouteText, 2, 0, 212);
    box->Show();
    WatchRoutePage(box, &MapScreen::OnResumeLastRouteHook);
}

void MapScreen::OnResumePlanAnswer(int32_t answer) {
    routePage_ = nullptr;
    planStartStop_ = 0;
    RoutePlan* plan = services_.plan;
    // Used by the paths that end without a progress page. The test for a count above zero keeps
    // the counter from dropping below it.
    auto back = [this] {
        Show();
        if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0)
            services_.state->pagesOverMap.fetch_sub(1);
    };
    if (plan == nullptr || plan->entry() == nullptr) {
        back();
        return;
    }
    const int n = plan->entry()->stopCount;
    // The answer counts from the first open stop. If that is stop 2, answer 0 starts at stop 2 and
    // answer 1 at stop 3; in a plan of three stops the latter is out of range and is treated below
    // like a refusal.
    const int start = answer == kResultNoResume ? -1 : FirstOpenViaPoint(plan) + answer;
    if (start < 0 || start >= n || plan->PlanLegsFrom(start) != 1) {
        if (engine() != nullptr) engine()->ClearRoute();
        plan->SaveToRecent();
        back();
        return;
    }
    // InstallPlanLeg reads this when the results are in, so it must hold the first leg to drive
    // before the calculation starts. The names are filled in next because the progress page is
    // opened with the stop's address line.
    planStartStop_ = start;
    ResumeNamePlan(services_.db, *plan);
    plan->SetLegDepartureTime(start);
    if (!OpenPlanProgress(plan->ReleaseLegRequest(start), start, &MapScreen::OnResumeRouteHook)) {
        plan->SaveToRecent();
        CloseRoutePage();
    }
}

// The caller must have checked the last-route store and the road view. All stored links are tested
// before the request is created, so a single link missing from the map gives null with nothing to
// free.
RouteRequest* MapScreen::LastRouteRequest() {
    const LastRouteRec& last = routeServices_.lastRoute->record();
    RoadView& view = *ownRoads;
    if (!LinkOnMap(view, last.startLink) || !LinkOnMap(view, last.destLink)) return nullptr;
    for (const LinkRef& v : last.viaLinks)
        if (!LinkOnMap(view, v)) return nullptr;
    // From the vehicle to the remembered destination, over its via links.
    const MapPoint here = SharedPosition();
    LinkRef origin;
    if (SnapToRoad(view, here, &origin) != 0) return nullptr;
    RouteRequest* rq = RouteRequest::Create();
    if (rq == nullptr) return nullptr;
    const int32_t percent = LinkPercentOfPoint(view, origin, here);
    // The origin and the destination are entered once for each permitted direction, so a two-way
    // road adds two candidates and leaves the choice of direction to the calculation.
    for (const LinkRef& l : DirectedLinks(view, origin)) rq->SetOrigin(l, percent);
    for (const LinkRef& l : DirectedLinks(view, last.destLink)) rq->SetDestination(l, last.destCode);
    // Every via link is a candidate of the one via point.
    for (const LinkRef& v : last.viaLinks) rq->InsertVia(v, 100, 0);
    for (const LinkRef& x : last.excludedLinks) rq->AddExcludedLink(x);
    if (!last.extraLinks.empty())
        rq->AddDetourLinks(static_cast<int>(last.extraLinks.size()), last.extraLinks.data());
    MetricVehicleProfile form;
    // Without the vehicle switch, or if the profile cannot be read, the request goes out with no
    // vehicle class.
    form.classCode = kNoVehicleClass;
    if (services_.state != nullptr && services_.settings != nullptr &&
        services_.state->vehicleProfileSwitch.load() != 0) {
        MetricVehicleProfile current;
        if (services_.settings->GetCurrentProfileMetric(&current)) form = current;
    }
    const MapHeader* header = services_.db != nullptr ? GetMapHeader(services_.db) : nullptr;
    // This must follow the profile copy above, which overwrites the whole structure. The cost mode
    // below is derived from this format too.
    form.format = header != nullptr ? static_cast<uint8_t>(header->mapType()) : 0;
    rq->SetVehicleProfile(form);
    // A clock not set from GPS is passed as time 0, just like a failed reading.
    const uint32_t now =
        services_.state != nullptr && services_.state->clockSetFromGps.load() != 0 ? GetUnixTime(nullptr) : 0;
    rq->SetOptions(last.routeOptions[0], last.routeOptions[1], last.routeOptions[2],
                   GetVehicleCostMode(form.format, form), 1, now == kUnixTimeFailed ? 0 : now, last.avoidMask, 0, 0,
                   last.avoidFlag, last.timeRestricted);
    return rq;
}

void MapScreen::OnResumeLastRouteAnswer(int32_t result) {
    routePage_ = nullptr;
    LastRoute* store = routeServices_.lastRoute;
    // A refusal clears the active mark and saves it, so OfferRouteResume will not ask about this
    // route again. A missing road view ends the same way, even after a yes.
    if (result != 1 || store == nullptr || !ownRoads) {
        if (engine() != nullptr) engine()->ClearRoute();
        if (store != nullptr) {
            store->record().routeActive = 0;
            store->Save();
        }
        Show();
        if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0)
            services_.state->pagesOverMap.fetch_sub(1);
        return;
    }
    // A link that is not on the map, or a vehicle off every road: nothing
    // to calculate.
    RouteRequest* rq = LastRouteRequest();
    RouteCalcPages* pages = GetRouteCalcPages();
    if (pages == nullptr) PageReport("missing page=RouteProgressPage from=MapScreen");
    // Unlike a refusal, this exit leaves the stored record marked active.
    if (rq == nullptr || pages == nullptr) {
        RouteRequest::Free(rq);
        CloseRoutePage();
        return;
    }
    const LastRouteRec& last = store->record();
    // The map keeps no address texts: the destination's name stands as its
    // address line.
    Page* page = pages->OpenRouteProgress(windowId(), rq, last.startName.View(), last.destName.View(),
                                          last.destName.View());
    ShowRoutePage(page, kMsgNextLegCalculated, &MapScreen::OnResumeRouteHook);
}

// Hands the first planned leg to the engine. The plan and its entry must exist. The plan gives up
// the leg's route here, so it has to be freed when there is no engine or the engine does not take
// it.
void MapScreen::InstallPlanLeg() {
    RoutePlan* plan = services_.plan;
    const int start = planStartStop_;
    Route* leg = plan->TakeLegRoute(start);
    if (leg == nullptr || engine() == nullptr) {
        FreeRoute(leg);
        return;
    }
    const uint8_t option = plan->entry()->stops[static_cast<size_t>(start)].extra;
    // The stop number is passed counted from 1, because 0 is what OnResumeRouteResult passes for a
    // route outside any plan. Stop 0 therefore goes in as 1.
    if (engine()->SetRoute(leg, true, VehicleSelector(), option, static_cast<uint8_t>(start + 1), true, true) != 1)
        FreeRoute(leg);
}

void MapScreen::OnResumeRouteResult(Route* route) {
    RoutePlan* plan = services_.plan;
    // Plan legs and the resumed last route report through the same message and hook; planPageOpen_
    // tells them apart. A failed leg is freed and ends the calculation without installing any leg.
    if (planPageOpen_ && PlanActive(plan)) {
        if (route == nullptr || route->status != 0) {
            FreeRoute(route);
        } else {
            plan->AppendLegRoute(route, 0);
            // The number of planned legs is also the index of the next one. In a plan of three
            // stops, 1 and 2 go on to another leg, while 3 means all are done. If the user has
            // closed the page, no further leg is requested and the first one is installed.
            const int next = plan->legsPlanned();
            RouteCalcPages* pages = GetRouteCalcPages();
            if (next < plan->entry()->stopCount && routePage_ != nullptr && pages != nullptr) {
                // The plan goes on with its next leg on the same page.
                plan->SetLegDepartureTime(next);
                if (RouteRequest* rq = plan->ReleaseLegRequest(next)) {
                    pages->NextPlanLeg(static_cast<Page*>(routePage_), rq, next, ResumeStopName(*plan, next),
                                       plan->stopName(next));
                    // The page and the result hook stay in place here, since the next leg's result
                    // comes back to this same function.
                    return;
                }
            }
            // Installs the leg at planStartStop_, the first to be driven, not the one that has
            // just arrived.
            InstallPlanLeg();
        }
    } else if (route == nullptr || route->status != 0 || engine() == nullptr ||
               engine()->SetRoute(route, true, VehicleSelector(),
                                  routeServices_.lastRoute != nullptr ? routeServices_.lastRoute->record().roadSide
                                                                      : kSideUnknown,
                                  0, true, true) != 1) {
        FreeRoute(route);
    }
    CloseRoutePage();
}

// ---- The next stop ----

void MapScreen::OnNextStopAnswer(int32_t result) {
    // Answer 1 drops the current route and goes on to the following stop. On leg 0 of three stops
    // the next is 1; on leg 2 there is none, so the plan is finished. Any other answer leaves
    // route and plan alone and just closes the page.
    RoutePlan* plan = services_.plan;
    if (result == 1 && engine() != nullptr) {
        engine()->ClearRoute();
        if (PlanActive(plan) && plan->currentLeg() + 1 < plan->entry()->stopCount) {
            const int next = plan->currentLeg() + 1;
            if (plan->ReplanFromNextStop(plan->entry()->stops[static_cast<size_t>(next)].options) == 1) {
                // The question's page count stays for the calculation page.
                planStartStop_ = plan->currentLeg();
                Hide();
                if (!OpenPlanProgress(plan->ReleaseLegRequest(planStartStop_), planStartStop_,
                                      &MapScreen::OnNextLegHook))
                    CloseRoutePage();
                return;
            }
        }
        if (PlanActive(plan)) plan->Finish();
    }
    OnPageClosed();
}

// Only one leg is calculated here, so it is appended and installed at once, without the loop over
// further legs that OnResumeRouteResult runs. Once appended, the route belongs to the plan.
void MapScreen::OnNextLegResult(Route* route) {
    RoutePlan* plan = services_.plan;
    if (route == nullptr || route->status != 0 || !PlanActive(plan)) {
        FreeRoute(route);
    } else {
        plan->AppendLegRoute(route, 0);
        InstallPlanLeg();
    }
    CloseRoutePage();
}

// ---- Hooks ----

int32_t MapScreen::OnProgressPageHook(void* user, const WndMsg&, intptr_t extra) {
    auto* self = static_cast<MapScreen*>(user);
    // The pointer is cleared only if the page being destroyed is still the current one, so a late
    // notice from an earlier page cannot wipe out its successor. The result hook is left on the
    // screen and goes when the result arrives.
    if (self->routePage_ == reinterpret_cast<Widget*>(extra)) self->routePage_ = nullptr;
    return 0;
}

int32_t MapScreen::OnRerouteHook(void* user, const WndMsg& msg, intptr_t) {
    static_cast<MapScreen*>(user)->OnRerouteResult(msg.PayloadAs<Route>());
    return 1;
}

int32_t MapScreen::OnRestrictionTimerHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnRestrictionCheckTimer();
    return 1;
}

int32_t MapScreen::OnRestrictionBoxHook(void* user, const WndMsg&, intptr_t extra) {
    // The answer is read out of the box during its destruction, the last moment the pointer can be
    // used; it must not be kept for later.
    static_cast<MapScreen*>(user)->OnRestrictionAnswer(reinterpret_cast<MessageBoxPage*>(extra)->result);
    return 0;
}

int32_t MapScreen::OnRestrictionRouteHook(void* user, const WndMsg& msg, intptr_t) {
    static_cast<MapScreen*>(user)->OnRestrictionRouteResult(msg.PayloadAs<Route>());
    return 1;
}

int32_t MapScreen::OnResumePlanHook(void* user, const WndMsg&, intptr_t extra) {
    // A choice open means the pages are installed.
    RouteCalcPages* pages = GetRouteCalcPages();
    const auto* choice = reinterpret_cast<const Widget*>(extra);
    // Without installed pages nobody can interpret the choice, so it counts as a refusal to
    // resume.
    static_cast<MapScreen*>(user)->OnResumePlanAnswer(pages != nullptr ? pages->NextStopResult(choice)
                                                                       : kResultNoResume);
    return 0;
}

int32_t MapScreen::OnResumeLastRouteHook(void* user, const WndMsg&, intptr_t extra) {
    static_cast<MapScreen*>(user)->OnResumeLastRouteAnswer(reinterpret_cast<MessageBoxPage*>(extra)->result);
    return 0;
}

int32_t MapScreen::OnResumeRouteHook(void* user, const WndMsg& msg, intptr_t) {
    static_cast<MapScreen*>(user)->OnResumeRouteResult(msg.PayloadAs<Route>());
    return 1;
}

int32_t MapScreen::OnNextLegHook(void* user, const WndMsg& msg, intptr_t) {
    static_cast<MapScreen*>(user)->OnNextLegResult(msg.PayloadAs<Route>());
    return 1;
}

}  // namespace nav
