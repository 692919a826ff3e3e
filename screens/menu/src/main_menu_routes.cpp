// The main menu's route flows: stopping guidance, resuming the last route
// or the active own route, the vehicle-profile detour before a resumption
// in vehicle mode, and the route information entry.
//
// The route worker answers on the menu's window: 210 with the last route
// (asked for by the progress page the menu opens), 214 with each leg of an
// own route. Both carry the Route as the message's payload; the menu owns
// it from then and either hands it to the engine or frees it.
#include <algorithm>
#include <string>
#include <utility>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_state.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/ui/message_box.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace menu_routes {

// The names ending in Text or Question are text table ids shown in message boxes. The failure text
// has a vehicle variant, chosen in OnRouteResult.
constexpr int32_t kLinkOffMapText = 6;
constexpr int32_t kCancelledText = 7;
constexpr int32_t kStopRouteQuestion = 9;
constexpr int32_t kVehicleRouteFailedText = 40;
// The weight given to the candidates of the start link. The destination takes the stored destCode
// in the same place instead.
constexpr int32_t kEndWeight = 50;
constexpr int32_t kViaWeight = 100;
constexpr int32_t kRouteKind = 1;
constexpr int32_t kTwoButtons = 2;

// False also when there is no plan or none is loaded, so callers may go on to use plan and its
// entry without testing them again. OwnActive gives the same promise for the own route.
bool PlanActive(const RoutePlan* plan) { return plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0; }
bool OwnActive(const OwnRoute* own) { return own != nullptr && own->entry() != nullptr && own->entry()->active != 0; }

// Reads the switch at the moment of the call. Parts of this code ask profile_.vehicleMode()
// instead, which works from the menu's profile, so the two are not interchangeable.
bool VehicleFlag(const MainMenuServices& s) { return s.state != nullptr && s.state->vehicleProfileSwitch.load() != 0; }

// Whether a stored link is one of the map's: its tile loads and holds
// that many links. Leaves the tile loaded.
bool LinkOnMap(RoadView& view, const LinkRef& link) {
    // The tile has to load first, because linksLoaded() counts the links of the loaded tile.
    // Indexes start at 0: with 10 links loaded, 9 passes and 10 does not.
    return view.LoadTile(link.column, link.row) == 0 && link.index() < view.linksLoaded();
}

// The candidates of one end of the last route: a one-way link in its
// direction, any other both ways. False when the link is not on the map.
template <typename Add>
bool AddEndCandidates(RoadView& view, const LinkRef& link, Add add) {
    // Besides rejecting a bad link, this loads the tile that GetLinkOneWay reads below, so the
    // check must come first.
    if (!LinkOnMap(view, link)) return false;
    const uint16_t index = link.index();
    const uint16_t ways = view.GetLinkOneWay(index) & kDirMask;
    // Exactly one of the two direction values means a one-way link, and add is called once with
    // that direction put into the index. With any other value add is called twice, once for each
    // direction, so the callback must accept repeated calls.
    if (ways == kDirStartToEnd || ways == kDirEndToStart) {
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | ways)});
    } else {
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirStartToEnd)});
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirEndToStart)});
    }
    return true;
}

// The hooks below are registered with the menu itself as user data, so the cast holds only as long
// as registrations pass a MainMenuPage.
MainMenuPage* Menu(void* user) { return static_cast<MainMenuPage*>(user); }
// The number is a page pointer carried as hook data. It is followed while the page's MSG_DESTROY
// is being handled, so it must not be kept for later. Zero counts as not closed by the user, and
// the handlers take the result as their cancelled flag.
bool ClosedByUser(intptr_t page) { return page != 0 && reinterpret_cast<Page*>(page)->closedByUser; }

int32_t OnStopBoxHook(void* user, const WndMsg&, intptr_t box) {
    Menu(user)->OnStopRouteAnswer(reinterpret_cast<MessageBoxPage*>(box)->result);
    return 0;
}

int32_t OnBoxClosedHook(void* user, const WndMsg&, intptr_t) {
    Menu(user)->OnChildClosed();
    return 0;
}

// A message without a route is reported as kRouteNoMemory, so OnRouteResult always has a status to
// act on and a null route never looks like success. OnOwnLegHook does the same for the legs.
int32_t OnRouteResultHook(void* user, const WndMsg& msg, intptr_t progress) {
    Route* route = msg.PayloadAs<Route>();
    Menu(user)->OnRouteResult(route, route != nullptr ? route->status : kRouteNoMemory,
                              reinterpret_cast<RouteProgressPage*>(progress));
    return 1;
}

int32_t OnOwnLegHook(void* user, const WndMsg& msg, intptr_t) {
    Route* route = msg.PayloadAs<Route>();
    Menu(user)->OnOwnRouteLeg(route, route != nullptr ? route->status : kRouteNoMemory);
    return 1;
}

int32_t OnResumePinHook(void* user, const WndMsg&, intptr_t page) {
    Menu(user)->OnResumePinClosed(ClosedByUser(page));
    return 0;
}

int32_t OnProfileEditHook(void* user, const WndMsg&, intptr_t page) {
    Menu(user)->OnProfileEditClosed(ClosedByUser(page));
    return 0;
}

int32_t OnProfileSummaryHook(void* user, const WndMsg&, intptr_t page) {
    Menu(user)->OnProfileSummaryClosed(ClosedByUser(page));
    return 0;
}

}  // namespace menu_routes
}  // namespace

using namespace menu_routes;

// ---- Helpers ----------------------------------------------------------------------------

void MainMenuPage::RouteReadersFree::operator()(search::MapReaders* readers) const { delete readers; }

// Opens the map readers on first use and keeps them for later calls. The result is null without a
// map or when the roads did not open, so callers have to test it. Once created, the readers are
// not opened again here, so a failed opening stays failed as long as they are kept.
search::MapReaders* MainMenuPage::RouteReaders() {
    if (services_.db == nullptr) return nullptr;
    if (!routeReaders_) {
        routeReaders_.reset(new search::MapReaders);
        routeReaders_->Open(services_.db);
    }
    return routeReaders_->roads.isOpen() ? routeReaders_.get() : nullptr;
}

// Snaps the point to a road and takes the first part of that link's address text. Any step that
// fails gives an empty string, on which the callers keep the name they already have.
std::u16string MainMenuPage::AddressNear(const MapPoint& point) {
    search::MapReaders* r = RouteReaders();
    LinkRef link;
    if (r == nullptr || SnapToRoad(r->roads, point, &link) != 0) return {};
    search::AddressText text;
    if (search::GetLinkAddressText(*r, link, search::AddressRequest{}, &text) != 0) return {};
    return text.first;
}

// Closing the box leads to OnChildClosed through the hook. RouteToLastDestination hides the menu
// before using it, so the way back to the menu runs through that handler.
void MainMenuPage::ShowRouteBox(int32_t textId) { ShowMessageBox(textId, MSG_DESTROY, this, &OnBoxClosedHook); }

// Replaces the menu by another page for a step of the resume flow. The menu is hidden until
// onClose runs, so that handler must either show it again or open the next step. Arguments are
// copied without a bounds check; the calls here pass one or two.
void MainMenuPage::OpenRoutePage(const char* target, std::initializer_list<int32_t> args, MessageHookFn onClose) {
    Hide();
    MenuPageRequest request;
    request.target = target;
    for (const int32_t a : args) request.args[static_cast<size_t>(request.argCount++)] = a;
    request.owner = this;
    Page* page = MakeMenuPage(request);
    // No page means that onClose will never be called, so the menu has to come back here or
    // nothing would show it.
    if (page == nullptr) {
        Show();
        UpdateEntries();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, onClose, reinterpret_cast<intptr_t>(page));
}

// Clears the active mark of the plan and, if asked, of the own route, both in the loaded entry and
// in the stored list, so that the two agree. OnOwnRouteLeg passes false because the own route is
// the one being started; OnRouteResult passes true because the last route replaces both.
void MainMenuPage::DeactivatePlanAndOwnRoute(bool ownRouteToo) {
    RoutePlan* plan = services_.plan;
    if (PlanActive(plan)) {
        // The entry is changed on a copy and loaded back. A negative index means there is no list
        // position to update, so the list is skipped while the loaded entry still changes.
        PlanEntry e = *plan->entry();
        e.active = 0;
        const int index = plan->loadedIndex();
        if (plan->list() != nullptr && index >= 0) plan->list()->SetActive(index, 0, 1);
        plan->LoadEntry(index, e);
    }
    OwnRoute* own = services_.ownRoute;
    if (ownRouteToo && OwnActive(own)) {
        OwnRouteEntry e = *own->entry();
        e.active = 0;
        own->LoadEntry(own->loadedIndex(), e);
        if (own->list() != nullptr) own->list()->ClearActive(1);
    }
}

// Gives up the own route after a failure. The current leg's route must be taken out and freed
// before SaveToList unloads the own route, since its leg number can't be asked for afterwards.
void MainMenuPage::DropOwnRoute() {
    OwnRoute* own = services_.ownRoute;
    if (own == nullptr) return;
    // A leg calculated for the engine but never handed to it is nobody
    // else's to free.
    if (own->currentLeg() >= 0) FreeRoute(own->TakeLegRoute(own->currentLeg()));
    // Stored back (inactive) and unloaded; the list keeps no active one.
    own->SaveToList();
    if (own->list() != nullptr) own->list()->ClearActive(1);
}

// Takes over the request whatever the outcome: without a worker it is freed here, otherwise it
// goes to the worker. Callers must not touch it after the call. True only means that the question
// was sent; the answer arrives later in OnOwnRouteLeg.
bool MainMenuPage::AskOwnRouteLeg(RouteRequest* request) {
    if (request == nullptr || services_.worker == nullptr) {
        RouteRequest::Free(request);
        return false;
    }
    // One hook serves the whole series of legs. The flag keeps a second leg from adding it again,
    // which would deliver each answer twice. It is added before the request goes out, so the
    // answer finds it in place.
    if (!legHooked_) {
        AddMessageHook(kMsgOwnRouteLeg, this, &OnOwnLegHook, 0);
        legHooked_ = true;
    }
    services_.worker->Request(kRouteKind, request, windowId(), kMsgOwnRouteLeg, 0);
    return true;
}

// ---- Stop or resume --------------------------------------------------------------------

void MainMenuPage::StopOrResumeRoute() {
    Hide();
    NaviEngine* engine = services_.engine;
    if (engine != nullptr && engine->HasRoute()) {
        auto* box = MessageBoxPage::ById(kStopRouteQuestion, kTwoButtons, 0, gMessageBoxWidth);
        box->Show();
        box->AddMessageHook(MSG_DESTROY, this, &OnStopBoxHook, reinterpret_cast<intptr_t>(box));
        return;
    }
    OwnRoute* own = services_.ownRoute;
    if (own != nullptr && own->LoadFirstActive()) {
        // A negative result means the remaining legs could not be planned. The engine and the own
        // route are then both cleared, so no half started route remains and the menu returns.
        if (own->PlanLegsFrom(GetNextUnvisitedPoint(*own)) < 0) {
            if (engine != nullptr) engine->ClearRoute();
            DropOwnRoute();
            Show();
            UpdateEntries();
            return;
        }
        // The stored start name is replaced only when an address was found, so a failed lookup
        // keeps the old one.
        const std::u16string name = AddressNear(own->entry()->start);
        if (!name.empty()) own->SetName(name.data(), name.size());
        // legsPlanned() serves as the number of the next leg to ask for. OnOwnRouteLeg makes the
        // same call after each answer, so the legs are calculated one after another.
        if (!AskOwnRouteLeg(own->ReleaseLegRequest(own->legsPlanned()))) {
            DropOwnRoute();
            Show();
            UpdateEntries();
        }
        return;
    }
    if (!profile_.vehicleMode()) {
        RouteToLastDestination();
        return;
    }
    // With a stored profile the summary comes first. Without one the user must enter the
    // dimensions, behind the PIN keypad if the profile lock is set. The lock is read from the
    // settings when there are any, and from the menu's profile otherwise.
    if (services_.settings != nullptr && services_.settings->ProfileCount() > 0) {
        OpenRoutePage("VehicleSummaryPage", {0}, &OnProfileSummaryHook);
    } else if ((services_.settings != nullptr ? services_.settings->Main(Settings::kProfileLock)
                                              : profile_.profilePinLock) != 0) {
        ShowPinKeypad(nullptr, 3, MSG_DESTROY, this, &OnResumePinHook);
    } else {
        OpenRoutePage("VehicleDimsPage", {1, -1}, &OnProfileEditHook);
    }
}

void MainMenuPage::OnStopRouteAnswer(int32_t answer) {
    Show();
    // Only the answer 1 stops the route. Any other result, such as the box being closed in another
    // way, leaves guidance running and the menu back on screen.
    if (answer != 1) return;
    ShowBusyIcon(true, -1, -1);
    if (services_.engine != nullptr) services_.engine->ClearRoute();
    // The stored route stays available but is marked as no longer running, the counterpart of the
    // 1 set in OnRouteResult. The mark is saved only where the resumeRoute feature is on.
    if (gAppRecord.features.resumeRoute != 0 && services_.lastRoute != nullptr) {
        services_.lastRoute->record().routeActive = 0;
        services_.lastRoute->Save();
    }
    if (PlanActive(services_.plan)) services_.plan->SaveToRecent();
    UpdateEntries();
    ShowBusyIcon(false, -1, -1);
}

// An accepted PIN leads to the same page that opens directly when no lock is set. Nothing has
// changed on a cancel, so showing the menu is enough.
void MainMenuPage::OnResumePinClosed(bool cancelled) {
    if (cancelled) {
        Show();
        return;
    }
    OpenRoutePage("VehicleDimsPage", {1, -1}, &OnProfileEditHook);
}

// Finished dimensions lead on to the summary, whose own handler then decides whether the route
// starts.
void MainMenuPage::OnProfileEditClosed(bool cancelled) {
    if (cancelled) {
        Show();
        UpdateEntries();
        return;
    }
    OpenRoutePage("VehicleSummaryPage", {0}, &OnProfileSummaryHook);
}

void MainMenuPage::OnProfileSummaryClosed(bool cancelled) {
    // The number of profiles is checked again because the dimensions page may have closed without
    // storing one. No route is started in this flow until a profile exists.
    if (!cancelled && services_.settings != nullptr && services_.settings->ProfileCount() > 0) {
        RouteToLastDestination();
        return;
    }
    Show();
    UpdateEntries();
}

// ---- The last route ------------------------------------------------------------------

void MainMenuPage::RouteToLastDestination() {
    Hide();
    RouteRequest* request = BuildLastRouteRequest();
    // A null request can have several causes, such as no last route or no open map, and they share
    // this one message.
    if (request == nullptr) {
        ShowRouteBox(kLinkOffMapText);
        return;
    }
    // Without a worker the progress page would wait for an answer that
    // never comes.
    if (GetRoutePageServices().worker == nullptr) {
        RouteRequest::Free(request);
        ShowRouteBox(kRouteFailedText);
        return;
    }
    // No test for a missing last route is needed here, because BuildLastRouteRequest returns null
    // without one and the method has already left.
    const LastRouteRec& last = services_.lastRoute->record();
    // The page gets the request and the window id to answer to. From here on the request is the
    // page's and is not freed in this method.
    auto* progress = new RouteProgressPage(nullptr, windowId(), request, 0);
    progress->SetNameText(last.startName.units.data(), static_cast<int32_t>(last.startName.Length()));
    progress->SetStreetText(last.destName.units.data(), static_cast<int32_t>(last.destName.Length()));
    if (search::MapReaders* r = RouteReaders()) {
        search::AddressRequest address;
        address.house = last.HouseNumber();
        // A destination link without a name of its own (a service road
        // beside the house) reads as the street the destination was.
        const std::string street = Utf16ToUtf8String(last.destName.View());
        // The fallback is used within the call below, so the converted string is kept in a local
        // that lives that long.
        address.fallback = street;
        search::AddressText text;
        // If no text is found, the page keeps the stored destination name set above, so this step
        // can only add to what is shown.
        if (search::GetLinkAddressText(*r, last.destLink, address, &text) == 0 && !text.first.empty())
            progress->SetAddressText(text.first.data(), static_cast<int32_t>(text.first.size()));
    }
    progress->Show();
    // The progress page's pointer is the hook data. OnRouteResult must remove the hook with the
    // same value, and uses it to close the page.
    AddMessageHook(kMsgRouteResult, this, &OnRouteResultHook, reinterpret_cast<intptr_t>(progress));
    resultHooked_ = true;
}

// Rebuilds the request from the stored record. It returns null without a record or an open map, or
// when a start, destination or via link does not exist in the map, as can happen after a map
// change. The caller owns the result.
RouteRequest* MainMenuPage::BuildLastRouteRequest() {
    const LastRouteRec* last = services_.lastRoute != nullptr ? &services_.lastRoute->record() : nullptr;
    search::MapReaders* readers = RouteReaders();
    if (last == nullptr || readers == nullptr) return nullptr;
    RoadView& view = readers->roads;
    // A via link from a damaged or foreign block would reach the worker
    // unchecked: every stored link must be one of the map's.
    for (const LinkRef& v : last->viaLinks) {
        if (!LinkOnMap(view, v)) return nullptr;
    }
    // The smart pointer frees the request on the early returns below. Only release() at the end
    // gives it away.
    RouteRequestPtr rq(RouteRequest::Create());
    if (!rq) return nullptr;
    // A two-way start link calls the lambda twice, so the request gets both directions as origins.
    // The destination works the same way.
    if (!AddEndCandidates(view, last->startLink, [&](LinkRef l) { rq->SetOrigin(l, kEndWeight); })) return nullptr;
    if (!AddEndCandidates(view, last->destLink, [&](LinkRef l) { rq->SetDestination(l, last->destCode); }))
        return nullptr;
    for (const LinkRef& v : last->viaLinks) rq->InsertVia(v, kViaWeight, 0);
    for (const LinkRef& x : last->excludedLinks) rq->AddExcludedLink(x);
    if (!last->extraLinks.empty())
        rq->AddDetourLinks(static_cast<int>(last->extraLinks.size()), last->extraLinks.data());

    // The vehicle: the current profile while the profile switch is on,
    // else none; its format is the open map's.
    MetricVehicleProfile form;
    // Set before the profile is looked up, so a missing settings object or a failed lookup still
    // leaves a form that says no vehicle.
    form.classCode = kNoVehicleClass;
    if (VehicleFlag(services_) && services_.settings != nullptr) {
        MetricVehicleProfile current;
        if (services_.settings->GetCurrentProfileMetric(&current)) form = current;
    }
    const MapHeader* header = GetMapHeader(services_.db);
    // Must come after the profile has been copied into form, or the copy would overwrite the map's
    // format, and before GetVehicleCostMode, which is given that format.
    form.format = header != nullptr ? static_cast<uint8_t>(header->mapType()) : 0;
    rq->SetVehicleProfile(form);
    const uint8_t costMode = GetVehicleCostMode(form.format, form);

    // Zero stands for no departure time. The clock is used only once it has been set from GPS, and
    // a failed reading also falls back to 0, so the error value never goes out as a time.
    uint32_t departure = 0;
    if (services_.state != nullptr && services_.state->clockSetFromGps.load() != 0) {
        departure = GetUnixTime(nullptr);
        if (departure == kUnixTimeFailed) departure = 0;
    }
    // In vehicle mode the flag is 1 whatever was stored, except in the Qumar edition, which uses
    // the stored avoidFlag as it does outside vehicle mode.
    const uint8_t junctionFlag =
        profile_.vehicleMode() && profile_.features.editionQumar == 0 ? uint8_t{1} : last->avoidFlag;
    rq->SetOptions(last->routeOptions[0], last->routeOptions[1], last->routeOptions[2], costMode, 1, departure,
                   last->avoidMask, 0, 0, junctionFlag, last->timeRestricted);
    return rq.release();
}

// Owns the route from the moment it is called: either the engine accepts it or it is freed near
// the end. Status and route are both checked, since a route can arrive together with an error.
void MainMenuPage::OnRouteResult(Route* route, int32_t status, RouteProgressPage* progress) {
    // Removed first, so that a later attempt, which adds the hook with a new progress page, does
    // not find the old one still registered.
    if (resultHooked_) {
        RemoveMessageHook(kMsgRouteResult, this, &OnRouteResultHook, reinterpret_cast<intptr_t>(progress));
        resultHooked_ = false;
    }
    LastRoute* store = services_.lastRoute;
    const uint8_t side = store != nullptr ? store->record().roadSide : kSideUnknown;
    ReportRouteResult("MainMenuPage", route, side);
    if (progress != nullptr) progress->Destroy();
    NaviEngine* engine = services_.engine;
    if (status == 0 && route != nullptr && engine != nullptr) {
        DeactivatePlanAndOwnRoute(true);
        // The engine takes the route only when it answers 1; a refusal is a
        // failed calculation, not guidance.
        if (engine->SetRoute(route, false, VehicleFlag(services_) ? 1 : 0, side, 0, true, true) == 1) {
            // Recorded only after the engine has accepted the route, so a refused route is never
            // saved as running.
            if (gAppRecord.features.resumeRoute != 0 && store != nullptr) {
                store->record().routeActive = 1;
                store->Save();
            }
            engine->StartGuidance();
            // The menu closes itself once guidance runs. The return must follow at once: nothing
            // below applies to a menu on its way out, and the route now belongs to the engine.
            Destroy();
            return;
        }
        // Gives the refusal an error status so that the code below treats it like a failed
        // calculation: the route is freed and a failure text appears.
        status = kRouteNoMemory;
    }
    FreeRoute(route);
    // Cancelling is tested first, so it gets text 7 in vehicle mode too. A refusal by the engine
    // in vehicle mode gives text 40.
    ShowRouteBox(status == kRouteCancelled ? kCancelledText
                 : profile_.vehicleMode()  ? kVehicleRouteFailedText
                                           : kRouteFailedText);
}

// ---- Own route legs ------------------------------------------------------------------

void MainMenuPage::OnOwnRouteLeg(Route* route, int32_t status) {
    OwnRoute* own = services_.ownRoute;
    // Ends the series and is called on each way out except the one that waits for another leg.
    // There the hook must stay in place for the next answer.
    auto finish = [this] {
        if (legHooked_) {
            RemoveMessageHook(kMsgOwnRouteLeg, this, &OnOwnLegHook, 0);
            legHooked_ = false;
        }
        Show();
        UpdateEntries();
    };
    // One failed leg ends the whole own route: DropOwnRoute gives up the current leg and stores
    // the route as inactive.
    if (status != 0 || route == nullptr || own == nullptr || own->entry() == nullptr) {
        FreeRoute(route);
        DropOwnRoute();
        finish();
        return;
    }
    DeactivatePlanAndOwnRoute(false);
    const bool vehicle = VehicleFlag(services_);
    // The own route holds the leg from here, so the later branches don't free it. The leg to be
    // driven is taken out again below.
    own->AppendLegRoute(route, vehicle ? 1 : 0);
    if (own->HasUnplannedLeg()) {
        if (AskOwnRouteLeg(own->ReleaseLegRequest(own->legsPlanned()))) return;
        if (services_.engine != nullptr) services_.engine->ClearRoute();
        DropOwnRoute();
        finish();
        return;
    }
    const int points = own->entry()->pointCount;
    if (points > 0) {
        const int lastPoint = points - 1;
        // The last point is named from its position, as the start was in StopOrResumeRoute. With
        // three points that is index 2. The name changes only if an address was found.
        const std::u16string name = AddressNear(own->entry()->points[static_cast<size_t>(lastPoint)].point);
        if (!name.empty()) own->SetPointName(lastPoint, name.data(), name.size());
    }
    // The engine takes the current leg; the own route keeps the legs after
    // it for the points ahead.
    const int leg = own->currentLeg();
    // Taking the leg out passes its ownership to this method, so it has to reach the engine or be
    // freed. Without points or a current leg the pointer is null.
    Route* current = points > 0 && leg >= 0 ? own->TakeLegRoute(leg) : nullptr;
    // The road side is read from the point with the same index as the leg, so leg 0 uses
    // points[0]. The extra test against points keeps a leg beyond the last point from reading past
    // the stored ones.
    const uint8_t side =
        points > 0 && leg >= 0 && leg < points ? own->entry()->points[static_cast<size_t>(leg)].extra : kSideUnknown;
    if (services_.engine != nullptr && current != nullptr) {
        // As with the last route, only the answer 1 means that the engine took the route.
        // Otherwise it is still ours and is freed.
        if (services_.engine->SetRoute(current, false, vehicle ? 1 : 0, side, 1, true, true) != 1) FreeRoute(current);
    } else {
        FreeRoute(current);
    }
    // The active mark goes into both the loaded entry and the list, the reverse of
    // DeactivatePlanAndOwnRoute. That mark is what LoadFirstActive and OwnActive go by later. A
    // negative index means the route is in no list.
    OwnRouteEntry e = *own->entry();
    e.active = 1;
    own->LoadEntry(own->loadedIndex(), e);
    if (own->list() != nullptr && own->loadedIndex() >= 0) own->list()->SetActive(own->loadedIndex(), 1, 1);
    finish();
}

// ---- Vehicle profile and route information ---------------------------------------------

void MainMenuPage::OpenVehicleProfile() {
    MenuPageRequest request;
    request.owner = this;
    if (services_.settings != nullptr && services_.settings->ProfileCount() > 0) {
        request.target = "VehicleSummaryPage";
        request.args[0] = 1;
        request.argCount = 1;
    } else {
        request.target = "VehicleDimsPage";
        request.args[0] = 1;
        request.args[1] = -1;
        request.argCount = 2;
    }
    OpenChild(request);
}

// Picks the page by what is active: the plan first, then the own route, else the last destination.
// A plan and an own route that are both active would therefore show the plan.
void MainMenuPage::OpenRouteInfo() {
    MenuPageRequest request;
    request.owner = this;
    if (PlanActive(services_.plan)) {
        request.target = "ItineraryPage";
    } else if (OwnActive(services_.ownRoute)) {
        request.target = "RouteSummaryPage";
        request.args[0] = -1;
        request.argCount = 1;
    } else {
        // The destination of the last route, shown again: nothing is
        // remembered a second time.
        request.target = "DestConfirmPage";
        DestConfirmArgs args;
        args.remember = 0;
        // Without a last route the page still opens, with the defaults of DestConfirmArgs. The
        // position is looked up only if the map readers are open.
        if (const LastRoute* store = services_.lastRoute) {
            const LastRouteRec& last = store->record();
            args.startName = std::u16string(last.startName.View());
            args.destName = std::u16string(last.destName.View());
            args.destFlag = last.destName.Flag() ? 1 : 0;
            args.houseNumber = std::string(last.HouseNumber());
            args.roadNameId = last.roadNameId;
            args.roadSide = last.roadSide;
            if (search::MapReaders* r = RouteReaders())
                args.destPosition = GetLinkDisplayPoint(r->roads, last.destLink, last.destCode);
        }
        // The numbers are copied out of args before it is moved into data on the way out, so these
        // lines must keep their order. Six values are stored, but argCount says that five are in
        // use.
        request.args = {args.roadNameId, args.destPosition.x, args.destPosition.y, args.roadSide, 0, 0};
        request.argCount = 5;
        request.data = std::move(args);
    }
    OpenChild(request);
}

}  // namespace nav
