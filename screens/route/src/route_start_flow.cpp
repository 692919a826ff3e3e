/*
 * Takes a page through one route calculation, from building the request to giving the finished
 * route to the engine. Start builds a request from the question state and shows a progress page;
 * the result returns as a message to the owner page and may pass three questions: restricted
 * roads, flagged roads, then the ferry choice. An answer that changes the state calls Start again,
 * otherwise the route moves on to Accept. Until then the flow owns the waiting route. Hooks on
 * MSG_DESTROY bring the answers of closed boxes back to the flow.
 */
#include "nav/screens/route/route_start_flow.h"

#include <cstdio>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {

constexpr int32_t kFlowNoRequestText = 6;
constexpr int32_t kFlowCancelledText = 7;
constexpr int32_t kFlowRouteFailedText = 8;
constexpr int32_t kFlowVehicleRouteFailedText = 40;
constexpr int32_t kFlowAvoidedRouteFailedText = 46;
constexpr int32_t kFlowRetryUnrestrictedQuestion = 2;
constexpr int32_t kFlowFlaggedRoadsQuestion = 55;
constexpr int32_t kFlowRestrictedRoadsQuestion = 56;
constexpr int32_t kFlowTwoButtonStyle = 2;
constexpr int32_t kFlowCompactQuestionStyle = 5;
constexpr int32_t kFlowCompactWidth = -1;
constexpr int32_t kFlowRouteKind = 1;
// Minutes either side of the passing time in which a timed restriction
// counts, for the check of a finished route.
constexpr int kFlowRestrictionTimeWindow = 540;
constexpr uint32_t kFlowNoDistanceLimit = 0xFFFFFFFFu;
constexpr uint16_t kFlowAvoidBits = ChoiceBoxPage::kBoth;

const RoutePageServices& FlowServices() { return GetRoutePageServices(); }

bool FlowVehicleMode() {
    const SharedState* state = FlowServices().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0;
}

// Zero stands for an unknown time: it is returned when there is no state, when the clock was not
// set from GPS and when reading the clock fails.
uint32_t FlowDepartureTime() {
    const SharedState* state = FlowServices().state;
    if (state == nullptr || state->clockSetFromGps.load() == 0) return 0;
    const uint32_t now = GetUnixTime(nullptr);
    return now == kUnixTimeFailed ? 0 : now;
}

// The route passes a link closed to the request's vehicle at the time it
// gets there.
bool FlowRestrictedForVehicle(const Route& route) {
    // Only the answer 1 from the search counts as a restriction. A missing map, request or link
    // list, or a map view that does not open, gives false, so no question is asked and the route
    // goes on.
    const RoutePageServices& s = FlowServices();
    if (s.db == nullptr || !route.request || route.links.empty()) return false;
    RoadView view;
    if (view.Open(s.db) != 0) return false;
    RoadNetworkAccess net(&view);
    int index = -1;
    uint16_t code = 0;
    uint8_t value = 0;
    return FindRestrictedLinkOnRoute(net, route.request->vehicleProfile, route.request->costMode, route.linkCount(),
                                     route.links.data(), kFlowNoDistanceLimit, FlowDepartureTime(),
                                     kFlowRestrictionTimeWindow, &index, &code, &value, s.costTables) == 1;
}

// A new route ends whatever plan or own route was being driven.
void FlowEndActivePlanAndOwnRoute() {
    const RoutePageServices& s = FlowServices();
    if (RoutePlan* plan = s.plan; plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0) {
        PlanEntry e = *plan->entry();
        e.active = 0;
        const int index = plan->loadedIndex();
        if (plan->list() != nullptr && index >= 0) plan->list()->SetActive(index, 0, 1);
        plan->LoadEntry(index, e);
    }
    if (OwnRoute* own = s.ownRoute; own != nullptr && own->entry() != nullptr && own->entry()->active != 0) {
        OwnRouteEntry e = *own->entry();
        e.active = 0;
        own->LoadEntry(own->loadedIndex(), e);
        if (own->list() != nullptr) own->list()->ClearActive(1);
    }
}

// Degrees of the middle of the point's map unit, so that the printed
// figures lead back to the same point whichever way they are rounded.
void FlowMiddleDegrees(MapPoint p, double* lat, double* lon) {
    MapToDegrees(p, lon, lat);
    *lon += p.x >= 0 ? 0.5e-5 : -0.5e-5;
    *lat += p.y >= 0 ? 0.5e-5 : -0.5e-5;
}

std::string FlowPointText(RoadView* view, const LinkRef* link, int percent) {
    if (view == nullptr || link == nullptr) return "-";
    double lat = 0, lon = 0;
    FlowMiddleDegrees(GetLinkDisplayPoint(*view, *link, percent), &lat, &lon);
    char s[64];
    std::snprintf(s, sizeof s, "%.6f,%.6f", lat, lon);
    return s;
}

// A page of the flow still stands. At shut-down the registry deletes every
// widget without their destroy hooks, later ones (the flow's pages) before
// the owner: only the registry knows then which are gone.
bool FlowPageAlive(const Widget* page, uint16_t window) {
    // The window id is looked up rather than read from the page, because the page may already be
    // deleted. With no registry at all the page counts as standing.
    return pgWidgetRegistry == nullptr || pgWidgetRegistry->FindByWindow(window) == page;
}

RouteStartFlow* AsFlow(void* self) { return static_cast<RouteStartFlow*>(self); }

}  // namespace

bool RouteVehicleMode() { return FlowVehicleMode(); }
uint32_t RouteDepartureTime() { return FlowDepartureTime(); }
bool RouteRestrictedForVehicle(const Route& route) { return FlowRestrictedForVehicle(route); }
void EndActivePlanAndOwnRoute() { FlowEndActivePlanAndOwnRoute(); }

// Adds the answer to what is avoided already. Starting from 0, the answer kFirst gives kFirst; if
// the next route brings the answer kSecond, the mask kFirst becomes kBoth. An answer that is none
// of the three gives 0, which OnChoiceHook takes as no new calculation.
uint16_t NextAvoidMask(uint16_t mask, uint16_t answer) {
    switch (answer) {
    case ChoiceBoxPage::kFirst:
        return mask == ChoiceBoxPage::kSecond ? ChoiceBoxPage::kBoth : ChoiceBoxPage::kFirst;
    case ChoiceBoxPage::kSecond:
        return mask == ChoiceBoxPage::kFirst ? ChoiceBoxPage::kBoth : ChoiceBoxPage::kSecond;
    case ChoiceBoxPage::kBoth:
        return ChoiceBoxPage::kBoth;
    default:
        return 0;
    }
}

uint16_t AvoidChoiceStyle(uint16_t featureMask) {
    // Bits outside the two are dropped first, so a mask holding one of them and unrelated bits
    // gives that one, and a mask with neither gives 0, meaning no choice box.
    const uint16_t used = featureMask & kFlowAvoidBits;
    if (used == kFlowAvoidBits) return ChoiceBoxPage::kBoth;
    if ((used & ChoiceBoxPage::kFirst) != 0) return ChoiceBoxPage::kFirst;
    if ((used & ChoiceBoxPage::kSecond) != 0) return ChoiceBoxPage::kSecond;
    return 0;
}

void ReportRouteResult(const char* pageClass, const Route* route, uint8_t side) {
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    uint32_t length = 0;
    uint32_t time = 0;
    int32_t links = 0;
    if (route != nullptr) {
        for (const RouteInstruction& in : route->instructions) length += in.length;
        time = route->travelTime;
        links = route->linkCount();
    }
    // The ends: the route's own links when it has them, else what the
    // request asked for.
    const LinkRef* from = nullptr;
    const LinkRef* to = nullptr;
    // The percentage comes from the requested destination when it has one, and is kept even if the
    // link is then replaced by the route's own last link; without a value the middle of the link,
    // 50, is used.
    int toPercent = 50;
    if (route != nullptr && route->request && !route->request->waypoints.empty()) {
        const Waypoint& dest = route->request->waypoints.back();
        if (!dest.values.empty()) toPercent = dest.values.front();
        const Waypoint& origin = route->request->waypoints.front();
        if (!origin.candidates.empty()) from = &origin.candidates.front();
        if (!dest.candidates.empty()) to = &dest.candidates.front();
    }
    if (route != nullptr && !route->links.empty()) {
        from = &route->links.front();
        to = &route->links.back();
    }
    RoadView view;
    RoadView* open = nullptr;
    MapDb* db = FlowServices().db;
    if ((from != nullptr || to != nullptr) && db != nullptr && view.Open(db) == 0) open = &view;
    char line[160];
    std::snprintf(line, sizeof line, "route page=%s status=%d length_m=%u time_s=%u links=%d",
                  pageClass != nullptr && pageClass[0] != 0 ? pageClass : "-", status, length, time, links);
    PageReport(std::string(line) + " from=" + FlowPointText(open, from, 50) +
               " to=" + FlowPointText(open, to, toPercent) + " side=" + std::to_string(side));
}

RouteStartFlow::RouteStartFlow(Page* owner, RouteStartHooks hooks, RouteStartOptions options)
    : owner_(owner), hooks_(std::move(hooks)), options_(options) {}

RouteStartFlow::~RouteStartFlow() {
    if (progress_ != nullptr && !FlowPageAlive(progress_, progressWindow_)) progress_ = nullptr;
    if (openBox_ != nullptr && !FlowPageAlive(openBox_, openBoxWindow_)) openBox_ = nullptr;
    if (resultHooked_) {
        // Handed to the worker (the page has painted, or it went away after
        // painting): stop it, so that no late result is calculated for a
        // window that is gone. One never handed is freed with its page.
        const bool handed = progress_ == nullptr || !progress_->requestPending();
        RouteCalculator* worker = FlowServices().worker;
        if (handed && worker != nullptr && worker->GetPendingKind() == kFlowRouteKind) worker->Cancel();
        UnhookResult();
    }
    if (openBox_ != nullptr) {
        Page* box = openBox_;
        openBox_ = nullptr;
        // The hook is removed with the same values it was added with, since Destroy would
        // otherwise call it on a flow that is being torn down.
        box->RemoveMessageHook(MSG_DESTROY, this, openBoxHook_, reinterpret_cast<intptr_t>(box));
        box->Destroy();
    }
    DestroyProgress();
    FreeRoute(route_);
    route_ = nullptr;
}

// The flow is busy while it waits for a result or an answer, or holds a route not yet accepted. A
// progress page alone does not count.
bool RouteStartFlow::busy() const { return resultHooked_ || openBox_ != nullptr || route_ != nullptr; }

void RouteStartFlow::Start() {
    DestroyProgress();
    // A result still waiting for an answer belongs to the calculation this
    // one replaces.
    FreeRoute(route_);
    route_ = nullptr;
    owner_->Hide();
    // The builder is given the whole question state, which is how an answer reaches the next
    // calculation: the hooks set a field and call Start again.
    RouteRequest* request = hooks_.buildRequest ? hooks_.buildRequest(state_) : nullptr;
    if (request == nullptr) {
        Widget::ShowBusyIcon(false, -1, -1);
        ShowBox(kFlowNoRequestText);
        return;
    }
    progress_ = new RouteProgressPage(nullptr, owner_->windowId(), request, 0);
    // The id is kept apart from the page so that the destructor can ask the registry about the
    // page without touching it.
    progressWindow_ = progress_->windowId();
    progress_->AddMessageHook(MSG_DESTROY, this, &RouteStartFlow::OnProgressDestroyedHook, 0);
    if (hooks_.describe) hooks_.describe(*progress_);
    progress_->Show();
    // OnRouteResult compares this by address and does not read through it, as the request passes
    // on to the worker.
    expectedRequest_ = request;
    // A restart may come while the hook for the replaced calculation is still in place. It is
    // added once, to match the single removal in UnhookResult.
    if (!resultHooked_) {
        owner_->AddMessageHook(kMsgRouteCalculated, this, &RouteStartFlow::OnResultHook, 0);
        resultHooked_ = true;
    }
}

void RouteStartFlow::ResetQuestions() {
    state_.avoidAsked = 0;
    state_.restrictionAsked = 0;
}

void RouteStartFlow::OnChildClosed() {
    if ((options_.keepOnClose & kKeepAvoidMask) == 0) state_.avoidMask = 0;
    if ((options_.keepOnClose & kKeepAvoidFlag) == 0) state_.avoidFlag = 0;
    if ((options_.keepOnClose & kKeepTimeRestricted) == 0) state_.timeRestricted = 0;
    if ((options_.keepOnClose & kKeepRestrictionAsked) == 0) state_.restrictionAsked = 0;
    if (hooks_.showAgain) {
        hooks_.showAgain();
    } else {
        owner_->Show();
    }
}

// ---- The result ----------------------------------------------------------------------

int32_t RouteStartFlow::OnResultHook(void* self, const WndMsg& msg, intptr_t) {
    AsFlow(self)->OnRouteResult(msg.PayloadAs<Route>());
    return 1;
}

void RouteStartFlow::OnRouteResult(Route* route) {
    // The cancelled answer of a calculation this flow replaced: not ours
    // to act on, only to free.
    if (route != nullptr && route->request && expectedRequest_ != nullptr &&
        route->request.get() != expectedRequest_) {
        FreeRoute(route);
        return;
    }
    // The hook goes before the result is acted on, because a Start from a later question adds it
    // again and busy must no longer count this calculation.
    UnhookResult();
    ReportRouteResult(options_.pageClass, route, options_.roadSide);
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    if (status != 0) {
        FreeRoute(route);
        if (status == kRouteCancelled) {
            ShowBox(kFlowCancelledText);
            DestroyProgress();
            return;
        }
        if (state_.timeRestricted != 0) {
            // The page stays under the question; its answer decides.
            state_.timeRestricted = 0;
            // The restriction is cleared before asking, so a yes calculates without it. A no ends
            // in the hook, which resets the other choices too.
            ShowQuestion(kFlowRetryUnrestrictedQuestion, kFlowTwoButtonStyle, 0,
                         &RouteStartFlow::OnRestrictionQuestionHook);
            return;
        }
        // Avoidances explain a failure before the vehicle does: with avoidFlag set in vehicle mode
        // the text is 46, not 40. With neither, it is 8.
        const int32_t text = state_.avoidFlag != 0 || state_.avoidMask != 0 ? kFlowAvoidedRouteFailedText
                             : FlowVehicleMode()                                ? kFlowVehicleRouteFailedText
                                                                            : kFlowRouteFailedText;
        ShowBox(text);
        DestroyProgress();
        return;
    }
    FreeRoute(route_);
    route_ = route;
    // The restriction question comes first and is asked once until its mark is cleared. The walk
    // along the route is tested last, after the cheap flags, since it opens the map.
    if (FlowVehicleMode() && state_.restrictionAsked == 0 && route->restrictionFlag != 0 &&
        FlowRestrictedForVehicle(*route)) {
        ShowQuestion(kFlowRestrictedRoadsQuestion, kFlowCompactQuestionStyle, kFlowCompactWidth,
                     &RouteStartFlow::OnRestrictionQuestionHook);
        return;
    }
    ContinueFromAvoidQuestion();
}

void RouteStartFlow::ContinueFromAvoidQuestion() {
    if (route_ == nullptr) return;
    if (route_->featureFlag != 0 && state_.avoidAsked == 0) {
        ShowQuestion(kFlowFlaggedRoadsQuestion, kFlowCompactQuestionStyle, kFlowCompactWidth,
                     &RouteStartFlow::OnAvoidQuestionHook);
        return;
    }
    ContinueFromChoice();
}

void RouteStartFlow::ContinueFromChoice() {
    if (route_ == nullptr) return;
    // No asked mark guards this step: a route that still has one of the two bits brings the box up
    // again, even after an earlier answer was taken into account.
    const uint16_t style = AvoidChoiceStyle(route_->ferryMask);
    if (style != 0) {
        state_.choiceStyle = style;
        ShowChoice(style);
        return;
    }
    Accept();
}

void RouteStartFlow::Accept() {
    // The route leaves the flow before anything else, so that from here it has one owner: the
    // engine when it answers 1, otherwise this method, which frees it.
    Route* route = route_;
    route_ = nullptr;
    if (route == nullptr) return;
    FlowEndActivePlanAndOwnRoute();
    NaviEngine* engine = FlowServices().engine;
    // The engine takes the route only when it answers 1.
    if (engine == nullptr ||
        engine->SetRoute(route, false, FlowVehicleMode() ? 1 : 0, options_.roadSide, 0, true, true) != 1) {
        FreeRoute(route);
        ShowBox(kFlowRouteFailedText);
        DestroyProgress();
        return;
    }
    // The hook may start again; only the page it was given goes.
    RouteProgressPage* page = progress_;
    if (hooks_.accepted) hooks_.accepted(page);
    if (progress_ == page) DestroyProgress();
}

// ---- Answers -------------------------------------------------------------------------

Page* RouteStartFlow::TakeBox(intptr_t box) {
    // The hook's argument is the box itself, so its result can be read while it is being
    // destroyed. The flow's own pointer is cleared only if it still names this box, not one opened
    // since.
    Page* page = reinterpret_cast<Page*>(box);
    if (page == openBox_) {
        openBox_ = nullptr;
        openBoxHook_ = nullptr;
    }
    return page;
}

int32_t RouteStartFlow::OnBoxClosedHook(void* self, const WndMsg&, intptr_t box) {
    RouteStartFlow* flow = AsFlow(self);
    flow->TakeBox(box);
    flow->openQuestion_ = 0;
    flow->OnChildClosed();
    return 0;
}

int32_t RouteStartFlow::OnRestrictionQuestionHook(void* self, const WndMsg&, intptr_t box) {
    RouteStartFlow* flow = AsFlow(self);
    const bool yes = static_cast<MessageBoxPage*>(flow->TakeBox(box))->result != 0;
    // Copied before it is cleared, as Start or the next question may set a new one below.
    const int32_t question = flow->openQuestion_;
    flow->openQuestion_ = 0;
    RouteQuestionState& st = flow->state_;
    // Told apart by the question asked: after a failed time-restricted
    // calculation there is no route to go on with, whatever the flags say.
    if (question == kFlowRetryUnrestrictedQuestion) {
        flow->DestroyProgress();
        if (yes) {
            flow->Start();
        } else {
            // With no route and no retry, the choices are dropped so that the next attempt from
            // the page begins afresh. timeRestricted was already cleared when the question was
            // put.
            st.avoidMask = 0;
            st.restrictionAsked = 0;
            st.avoidFlag = 0;
            if (flow->hooks_.showAgain) {
                flow->hooks_.showAgain();
            } else {
                flow->owner_->Show();
            }
        }
    } else {
        // Marked before Start, since the new route meets the same test in OnRouteResult and could
        // bring the same question again.
        st.restrictionAsked = 1;
        if (yes) {
            st.timeRestricted = 1;
            flow->Start();
        } else {
            flow->ContinueFromAvoidQuestion();
        }
    }
    Widget::ShowBusyIcon(false, -1, -1);
    return 0;
}

int32_t RouteStartFlow::OnAvoidQuestionHook(void* self, const WndMsg&, intptr_t box) {
    RouteStartFlow* flow = AsFlow(self);
    const bool yes = static_cast<MessageBoxPage*>(flow->TakeBox(box))->result != 0;
    flow->openQuestion_ = 0;
    flow->state_.avoidAsked = 1;
    if (yes) {
        flow->state_.avoidFlag = 1;
        flow->Start();
    } else {
        flow->ContinueFromChoice();
    }
    Widget::ShowBusyIcon(false, -1, -1);
    return 0;
}

int32_t RouteStartFlow::OnChoiceHook(void* self, const WndMsg&, intptr_t box) {
    RouteStartFlow* flow = AsFlow(self);
    const uint16_t answer = static_cast<ChoiceBoxPage*>(flow->TakeBox(box))->answer;
    // Answer 0 takes the route as it is, and NextAvoidMask then gives 0, so no new calculation
    // follows. With the mask kSecond and the answer kFirst, both are avoided in the next one.
    if (answer == 0) flow->Accept();
    const uint16_t next = NextAvoidMask(flow->state_.avoidMask, answer);
    if (next != 0) {
        flow->state_.avoidMask = next;
        flow->Start();
    }
    Widget::ShowBusyIcon(false, -1, -1);
    return 0;
}

int32_t RouteStartFlow::OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t) {
    RouteStartFlow* flow = AsFlow(self);
    RouteProgressPage* page = flow->progress_;
    // A message for another window, or one arriving after the flow let the page go, is ignored. If
    // the request was handed over, the result hook stays, because a result can still come.
    if (page == nullptr || page->windowId() != msg.windowId) return 0;
    // Closed by someone else (every page popped). A request it never
    // handed over goes with it, and no result will come.
    if (page->requestPending()) flow->UnhookResult();
    flow->progress_ = nullptr;
    return 0;
}

// ---- Pages and boxes -----------------------------------------------------------------

void RouteStartFlow::DestroyProgress() {
    RouteProgressPage* page = progress_;
    if (page == nullptr) return;
    // Cleared and unhooked before Destroy, so the flow's own closing is not taken for a page
    // closed by someone else, which could drop the result hook.
    progress_ = nullptr;
    page->RemoveMessageHook(MSG_DESTROY, this, &RouteStartFlow::OnProgressDestroyedHook, 0);
    page->Destroy();
}

void RouteStartFlow::UnhookResult() {
    if (resultHooked_) owner_->RemoveMessageHook(kMsgRouteCalculated, this, &RouteStartFlow::OnResultHook, 0);
    resultHooked_ = false;
    expectedRequest_ = nullptr;
}

void RouteStartFlow::OpenBox(Page* box, MessageHookFn hook) {
    // One box at a time: an earlier one is closed unanswered.
    if (openBox_ != nullptr) {
        // The old box goes without its hook, because an unanswered box must not run an answer
        // handler, which might start a calculation.
        Page* old = openBox_;
        openBox_ = nullptr;
        old->RemoveMessageHook(MSG_DESTROY, this, openBoxHook_, reinterpret_cast<intptr_t>(old));
        old->Destroy();
    }
    owner_->Hide();
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, hook, reinterpret_cast<intptr_t>(box));
    // The hook is stored because removal needs the same function again, and the window id because
    // the destructor looks the box up by it.
    openBox_ = box;
    openBoxWindow_ = box->windowId();
    openBoxHook_ = hook;
}

void RouteStartFlow::ShowBox(int32_t textId) {
    Report("message", textId);
    openQuestion_ = 0;
    OpenBox(MessageBoxPage::ById(textId, 1, 0, gMessageBoxWidth), &RouteStartFlow::OnBoxClosedHook);
}

void RouteStartFlow::ShowQuestion(int32_t textId, int32_t style, int32_t width, MessageHookFn hook) {
    Report("question", textId);
    OpenBox(MessageBoxPage::ById(textId, style, 0, width), hook);
    // Set so that the shared restriction hook can tell its two questions apart, 2 after a failed
    // calculation and 56 for a finished route.
    openQuestion_ = textId;
}

void RouteStartFlow::ShowChoice(uint16_t style) {
    Report("choice", style, true);
    openQuestion_ = 0;
    OpenBox(new ChoiceBoxPage(style), &RouteStartFlow::OnChoiceHook);
}

// For a message with text 7 and no page class the line reads route page=- message=7. Choices go
// out in hex because their value is a set of bits.
void RouteStartFlow::Report(const char* what, int32_t value, bool hex) {
    const char* page = options_.pageClass != nullptr && options_.pageClass[0] != 0 ? options_.pageClass : "-";
    char line[128];
    if (hex) {
        std::snprintf(line, sizeof line, "route page=%s %s=0x%X", page, what, static_cast<unsigned>(value));
    } else {
        std::snprintf(line, sizeof line, "route page=%s %s=%d", page, what, value);
    }
    PageReport(line);
}

}  // namespace nav
