/*
 * Takes a page through one route recalculation, and holds the helpers that prepare a replan from
 * the vehicle's position and install its route. StartRecalc hides the page, opens a
 * RouteProgressPage that owns the request, and waits for kMsgRouteCalculated. OnRouteResult then
 * gives a good route to the engine as the alternative and opens the totals page, or frees a failed
 * one and shows a message box; closing either leads to OnRecalcEnded. The progress page, box and
 * totals page may close on their own, so each pointer is kept with its window id and a MSG_DESTROY
 * hook that clears it.
 */
#include "nav/screens/route/route_recalc_page.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_totals_page.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {
namespace route_recalc {

constexpr int32_t kRrCancelledText = 7;
constexpr int32_t kRrFailedText = 8;
// The kind the progress page sends in mode 0, the mode StartRecalc uses. The destructor compares
// against it so as not to cancel a job of another kind.
constexpr int32_t kRrRouteKind = 1;
constexpr int32_t kRrUnnamedTextB = 0;

const RoutePageServices& RrServices() { return GetRoutePageServices(); }

RouteRecalcPage* RrSelf(void* user) { return static_cast<RouteRecalcPage*>(user); }

// The route services' state, else the program's.
const SharedState* RrState() { return RrServices().state != nullptr ? RrServices().state : pgSharedState; }

std::u16string RrTextBZero() {
    const char* t = GetTextB(kRrUnnamedTextB);
    return Utf8ToUtf16String(t != nullptr ? t : "");
}

// The origin's name and the last route's destination, as the route
// screens' own recalculations show them.
void RrDescribeProgress(RouteProgressPage& progress, search::MapReaders* r, const LinkRef* origin) {
    const std::u16string unnamed = UnnamedRoadText();
    if (r != nullptr && origin != nullptr) {
        RoadTextReaders texts;
        texts.roads = &r->roads;
        texts.linkNames = &r->linkNames;
        texts.roadNames = &r->roadNames;
        texts.header = GetMapHeader(RrServices().db);
        texts.mapLanguage = gMapLanguage;
        char16_t name[kRoadTextCapacity];
        const int n = GetLinkName(texts, *origin, name, nullptr, nullptr, false, false, unnamed);
        // A negative count becomes 0, which SetNameText ignores, so a failed lookup leaves the
        // name unset and does not read the buffer.
        progress.SetNameText(name, std::clamp(n, 0, kRoadTextCapacity));
    } else {
        progress.SetNameText(unnamed.data(), static_cast<int32_t>(unnamed.size()));
    }

    const LastRoute* last = RrServices().lastRoute;
    if (last == nullptr) return;
    const LastRouteRec& rec = last->record();
    const std::u16string_view dest = rec.destName.View();
    // OnRouteResult later reads this text back from the progress page and passes it to the totals
    // page.
    progress.SetStreetText(dest.data(), static_cast<int32_t>(dest.size()));
    const std::u16string address = RecalcDestinationAddress(r, rec);
    if (!address.empty()) progress.SetAddressText(address.data(), static_cast<int32_t>(address.size()));
}

}  // namespace route_recalc
}  // namespace

using namespace route_recalc;

// ---- Request and progress texts --------------------------------------------------------

bool RecalcVehicleMode() {
    const SharedState* state = RrState();
    // Without any shared state the answer is false. The same switch decides forceAvoidFlagged in a
    // request and the selector given to SetAlternativeRoute.
    return state != nullptr && state->vehicleProfileSwitch.load() != 0;
}

void FillRecalcDeparture(RecalcParams* p) {
    const SharedState* state = RrState();
    // Only a clock set from GPS is used. Otherwise departureTime keeps the value the caller's
    // params already had; a failed time read stores 0, so the error value never enters the
    // request.
    if (state != nullptr && state->clockSetFromGps.load() != 0) {
        const uint32_t now = GetUnixTime(nullptr);
        p->departureTime = now == kUnixTimeFailed ? 0 : now;
    }
    p->forceAvoidFlagged = gAppRecord.features.editionQumar == 0 && RecalcVehicleMode();
}

RecalcParams ReplanFromVehicle(NaviEngine& engine, const Route& route) {
    RouteStatus status;
    engine.GetRouteStatus(&status);
    RecalcParams p;
    p.kind = RecalcKind::kCancel;
    // A status from before this route was installed may point past it: the
    // request then starts at the route's first link.
    p.current = CurrentRouteIndex(status);
    // On a route of 120 links, a status index of 300 or -1 becomes 0, while 119 is kept.
    if (p.current < 0 || p.current >= route.linkCount()) p.current = 0;
    p.stopsAhead = engine.CountStopsAhead(MapPoint{status.x, status.y});
    // Must follow the correction above, so that both fields name the same link of this route.
    p.passedThrough = p.current;
    FillRecalcDeparture(&p);
    return p;
}

bool InstallReplannedRoute(NaviEngine& engine, Route* route, int selector) {
    const RoutePageServices& s = RrServices();
    PlanLegs* legs = nullptr;
    // An active plan comes before an active own route. With neither, legs stays null, the route is
    // installed as leg 0 and no sums are recorded.
    if (RoutePlan* plan = s.plan; plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0)
        legs = plan;
    else if (OwnRoute* own = s.ownRoute; own != nullptr && own->entry() != nullptr && own->entry()->active != 0)
        legs = own;
    const int leg = legs != nullptr ? std::max(legs->currentLeg(), 0) : 0;
    const uint8_t side = s.lastRoute != nullptr ? s.lastRoute->record().roadSide : 3;
    // On refusal the plan is left as it was, since its sums must describe the route the engine is
    // really using.
    if (engine.SetRoute(route, false, selector, side, static_cast<uint8_t>(leg), true, true) != 1) return false;
    if (legs != nullptr) {
        // The engine owns the route now; the plan takes only the current
        // leg's sums from it (no pointer kept), read under a hold so that no
        // other thread frees it meanwhile.
        RouteHold hold(engine);
        // If another route has replaced this one in the meantime, the pointers differ and the sums
        // are skipped. The installation itself still counts as done, so the result is true.
        if (hold.route() == route) legs->SetLegRoute(leg, route, selector);
    }
    return true;
}

std::unique_ptr<search::MapReaders> OpenRecalcReaders() {
    std::unique_ptr<search::MapReaders> readers;
    if (MapDb* db = RrServices().db) {
        readers = std::make_unique<search::MapReaders>();
        // A partial failure is accepted as long as the roads are open, so a caller may receive
        // readers of which some did not open. Null means there is no map database or its roads
        // could not be opened.
        if (readers->Open(db) != 0 && !readers->roads.isOpen()) readers.reset();
    }
    return readers;
}

std::u16string RecalcStartName(search::MapReaders* r, const LinkRef& link) {
    // Each failed step ends in the same fallback text: no readers, no named link, no name id or an
    // empty name. RecalcDestinationAddress differs, returning an empty string without readers.
    if (r == nullptr) return RrTextBZero();
    LinkRef named;
    // The name is read from the link this call hands back in named, which need not be the one
    // passed in.
    if (FindNamedLink(r->linkNames, r->roads, link, &named) == 1) {
        const int64_t id = GetLinkNameId(r->linkNames, named, 1, true);
        if (id >= 0) {
            char16_t text[kRoadTextCapacity];
            const int n = GetRoadNameText(r->roadNames, true, false, false, id, text, kRoadTextCapacity);
            if (n > 0) return {text, static_cast<size_t>(n)};
        }
    }
    return RrTextBZero();
}

std::u16string RecalcDestinationAddress(search::MapReaders* r, const LastRouteRec& last) {
    if (r == nullptr) return {};
    const char* fallback = GetTextB(kRrUnnamedTextB);
    // The road name the destination was shown with picks the street among
    // the link's names.
    std::u16string match;
    // Zero is a usable id; only a negative one means no road name was stored. The match text then
    // stays empty and the lookup gets no preferred street.
    if (last.roadNameId >= 0) {
        char16_t text[kRoadTextCapacity];
        const int n = GetRoadNameText(r->roadNames, false, false, false, last.roadNameId, text, kRoadTextCapacity);
        if (n > 0) match.assign(text, static_cast<size_t>(n));
    }
    search::AddressRequest ask;
    ask.house = std::string(last.HouseNumber());
    ask.fallback = fallback != nullptr ? fallback : "";
    ask.match = match;
    search::AddressText address;
    // An empty result tells RrDescribeProgress to leave the address line alone.
    if (search::GetLinkAddressText(*r, last.destLink, ask, &address) != 0) return {};
    return address.first;
}

// ---- The page ---------------------------------------------------------------------------

RouteRecalcPage::RouteRecalcPage(Widget* parent, bool withCloseButton, const char* pageClass, bool boxOverProgress)
    : Page(parent, withCloseButton, true), pageClass_(pageClass), boxOverProgress_(boxOverProgress) {}

RouteRecalcPage::~RouteRecalcPage() {
    // These checks come before any use of the three pointers, as a window may be gone already. The
    // window id is compared along with the pointer because a new widget can be given the address
    // of a freed one.
    if (progress_ != nullptr && !WidgetStillOpen(progress_, progressWindow_)) progress_ = nullptr;
    if (box_ != nullptr && !WidgetStillOpen(box_, boxWindow_)) box_ = nullptr;
    if (totals_ != nullptr && !WidgetStillOpen(totals_, totalsWindow_)) totals_ = nullptr;
    if (resultHooked_) {
        // A request already handed to the worker is stopped, so that no late
        // result is calculated for a window that is gone; one never handed
        // goes with its page.
        const bool handed = progress_ == nullptr || !progress_->requestPending();
        RouteCalculator* worker = RrServices().worker;
        // With the result still hooked, a null progress_ means the request was handed over: had
        // the page closed while still holding it, OnProgressDestroyedHook would have removed the
        // result hook. The kind is checked because the worker may be busy with another job.
        if (handed && worker != nullptr && worker->GetPendingKind() == kRrRouteKind) worker->Cancel();
        UnhookResult();
    }
    // The box and the totals page can outlive this page, and their hooks carry its address. Left
    // in place, they would call into a destroyed object when those windows close.
    if (box_ != nullptr) box_->RemoveMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnBoxClosedHook, 0);
    if (totals_ != nullptr) totals_->RemoveMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnTotalsClosedHook, 0);
    // Comes after the requestPending check above, which still needs the progress page.
    DestroyProgress();
}

void RouteRecalcPage::StartRecalc(RouteRequest* request, search::MapReaders* readers, const LinkRef* origin) {
    Hide();
    // The request belongs to the progress page from here, and this page's window id is where the
    // worker's result will arrive.
    progress_ = new RouteProgressPage(nullptr, windowId(), request, 0);
    progressWindow_ = progress_->windowId();
    progress_->AddMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnProgressDestroyedHook, 0);
    RrDescribeProgress(*progress_, readers, origin);
    progress_->Show();
    // Kept only to be compared by address with the request of an arriving route; it is never
    // dereferenced, so it does no harm that the request may be freed elsewhere.
    expectedRequest_ = request;
    // A second start while a result is still awaited must not add the hook twice, or one result
    // would be handled, and its route freed, twice.
    if (!resultHooked_) {
        AddMessageHook(kMsgRouteCalculated, this, &RouteRecalcPage::OnResultHook, 0);
        resultHooked_ = true;
    }
}

void RouteRecalcPage::OnRouteResult(Route* route) {
    // The cancelled answer of an older calculation: only freed.
    if (route != nullptr && route->request && expectedRequest_ != nullptr &&
        route->request.get() != expectedRequest_) {
        FreeRoute(route);
        return;
    }
    UnhookResult();
    // A null route counts as a failure with kRouteNoMemory, so the user gets the failed text and
    // not the cancelled one.
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    NaviEngine* engine = RrServices().engine;
    if (status != 0 || engine == nullptr) {
        FreeRoute(route);
        // With boxOverProgress_ the progress page stays open until the box is up; otherwise it
        // goes first. The second call below then finds progress_ null and does nothing.
        if (!boxOverProgress_) DestroyProgress();
        ShowBox(status == kRouteCancelled ? kRrCancelledText : kRrFailedText);
        DestroyProgress();
        return;
    }
    // The engine takes the alternative whatever it answers.
    engine->SetAlternativeRoute(route, RecalcVehicleMode() ? 1 : 0);
    std::u16string street;
    if (progress_ != nullptr && progress_->GetStreetText() != nullptr)
        street.assign(progress_->GetStreetText(),
                      static_cast<size_t>(std::clamp(progress_->GetStreetLength(), 0, 255)));
    DestroyProgress();
    PageRequest request;
    request.target = RouteTotalsPage::kPageClass;
    request.owner = this;
    request.opener = pageClass_;
    request.data = street;
    Page* totals = MakePage(request);
    if (totals == nullptr) {
        // As if it had opened and closed at once.
        OnRecalcEnded();
        return;
    }
    totals_ = totals;
    totalsWindow_ = totals->windowId();
    totals->Show();
    totals->AddMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnTotalsClosedHook, 0);
}

int32_t RouteRecalcPage::OnResultHook(void* self, const WndMsg& msg, intptr_t) {
    // The route in the payload passes to OnRouteResult, which either frees it or gives it to the
    // engine on every path.
    RrSelf(self)->OnRouteResult(msg.PayloadAs<Route>());
    return 1;
}

int32_t RouteRecalcPage::OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t) {
    RouteRecalcPage* page = RrSelf(self);
    RouteProgressPage* progress = page->progress_;
    // A destroy message for any other window, or one arriving after progress_ was cleared, is
    // ignored.
    if (progress == nullptr || progress->windowId() != msg.windowId) return 0;
    // Closed by someone else (every page popped): a request it never
    // handed over goes with it, and no result will come.
    if (progress->requestPending()) page->UnhookResult();
    // When the request had already been handed over, the result hook stays and OnRouteResult
    // carries on without a progress page.
    page->progress_ = nullptr;
    return 0;
}

int32_t RouteRecalcPage::OnBoxClosedHook(void* self, const WndMsg&, intptr_t) {
    RouteRecalcPage* page = RrSelf(self);
    // Cleared before OnRecalcEnded, so that whatever it does, even destroying this page, finds no
    // pointer to the closing box.
    page->box_ = nullptr;
    page->OnRecalcEnded();
    return 0;
}

int32_t RouteRecalcPage::OnTotalsClosedHook(void* self, const WndMsg&, intptr_t) {
    RouteRecalcPage* page = RrSelf(self);
    page->totals_ = nullptr;
    page->OnRecalcEnded();
    return 0;
}

void RouteRecalcPage::DestroyProgress() {
    RouteProgressPage* page = progress_;
    if (page == nullptr) return;
    // The pointer is cleared and the hook removed before Destroy, so the page's own closing is not
    // taken for one caused by someone else. This also makes a repeated call harmless.
    progress_ = nullptr;
    page->RemoveMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnProgressDestroyedHook, 0);
    page->Destroy();
}

void RouteRecalcPage::UnhookResult() {
    if (resultHooked_) RemoveMessageHook(kMsgRouteCalculated, this, &RouteRecalcPage::OnResultHook, 0);
    // Clearing the flag makes repeated calls do nothing, and lets the next StartRecalc hook the
    // result again.
    resultHooked_ = false;
    expectedRequest_ = nullptr;
}

void RouteRecalcPage::ShowBox(int32_t textId) {
    char line[96];
    // pageClass_ is the caller's pointer, not a copy, so the text must live as long as the page. A
    // long class name is cut to fit the 96 bytes.
    std::snprintf(line, sizeof line, "route page=%s message=%d", pageClass_, textId);
    PageReport(line);
    MessageBoxPage* box = MessageBoxPage::ById(textId, 1, 0, gMessageBoxWidth);
    box_ = box;
    // Stored with the pointer for the WidgetStillOpen check in the destructor.
    boxWindow_ = box->windowId();
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &RouteRecalcPage::OnBoxClosedHook, 0);
}

}  // namespace nav
