/*
 * Turns a chosen address, postcode or city into a route start. Navigate first settles the vehicle
 * question, then collects the destination into a pending record, finds the start links and hands
 * over to the route start flow. The flow calls back through hooks to build the request, label the
 * progress page, open the confirmation and show the form again. The pending record outlives the
 * first calculation so that a repeated one can be built from the same data. The options page gives
 * its answer through a shared result that is read once it closes.
 */
#include "nav/screens/destination/place_search_page.h"

#include <algorithm>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/search/street_record.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "link_names.h"

namespace nav {

namespace {
namespace place_search {

// Names this form as the opener in page requests, in the start flow and in the vehicle check.
constexpr const char* kPageClass = "PlaceSearchPage";
constexpr uint8_t kStartWeight = 50;

PlaceSearchPage* Self(void* form) { return static_cast<PlaceSearchPage*>(form); }

const RoutePageServices& Services() { return GetRoutePageServices(); }

// The start links from where the vehicle is: none before the first fix.
int VehicleStartLinks(search::MapReaders* r, std::array<LinkRef, 2>* links, std::array<uint8_t, 2>* weights) {
    VehiclePosition pos;
    if (r == nullptr || !CurrentVehiclePosition(&pos)) return 0;
    return GetRouteStartLink(r->roads, pos, links->data(), weights->data());
}

void OnWholeRegionEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnWholeRegionClicked(); }
void OnNavigateEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnNavigateClicked(); }
void OnOptionsEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnOptionsClicked(); }

}  // namespace place_search
}  // namespace

// The unity build shares one scope between the files: no using-directive.
namespace psp = place_search;

// The start in hand: the street selection with its links, the destination
// link and its position code, and the texts the progress page and the
// confirmation show. Kept for the recalculations the questions ask for.
struct PlaceSearchPage::Pending {
    search::StreetRecord street;  // nameId -1: no street
    // Goes into the request as the links near the destination. It shrinks to a single link when no
    // street is chosen or when the destination moves to another link.
    std::vector<LinkRef> links;
    LinkRef dest;
    // The result kind taken from the engine, or a percentage along the link once the destination
    // has moved; 50 serves when there is no engine.
    uint8_t kind = 50;
    std::u16string destName;
    std::string houseNumber;
};

// ---- Construction -------------------------------------------------------------------------

PlaceSearchPage::PlaceSearchPage(Widget* parent) : PlaceSearchPage(parent, 0) {}

PlaceSearchPage* PlaceSearchPage::InitMode1(Widget* parent) { return new PlaceSearchPage(parent, 1); }

// The start flow is made before the buttons are bound, because the handlers behind them use it
// without a null check.
PlaceSearchPage::PlaceSearchPage(Widget* parent, int32_t mode) : SearchFormScreen(parent, mode, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    RouteStartHooks hooks;
    // The hooks capture this, so the flow must not outlive the page; the destructor frees it first
    // for that reason.
    hooks.buildRequest = [this](const RouteQuestionState& state) { return BuildRequest(state); };
    hooks.describe = [this](RouteProgressPage& progress) { DescribeProgress(progress); };
    hooks.accepted = [this](RouteProgressPage* progress) { OpenDestConfirm(progress); };
    hooks.showAgain = [this] { Show(); };
    RouteStartOptions options;
    options.pageClass = psp::kPageClass;
    // Only a first value: StartRoute passes the side again, since it can change while the form is
    // open.
    options.roadSide = destinationSide;
    // A closed box or confirmation drops the avoidances; only the flagged
    // question stays answered for the life of the page.
    options.keepOnClose = 0;
    flow_ = std::make_unique<RouteStartFlow>(this, std::move(hooks), options);

    Bind();
    crossingFlag = 0;
    hasHouseNumbers = 1;
    positionKnown = 0;
    startKnown = 0;
    startCount = 0;
    startLinks = {};
    // Both start links get the same weight until a vehicle position supplies its own.
    startWeights = {psp::kStartWeight, psp::kStartWeight};
    viaFlag = 0;
    optionD = 0;
    viaLinks.clear();
    UpdateFieldTexts(0);
    ReportForm("first");
    ShowBusyIcon(false, -1, -1);
}

PlaceSearchPage::~PlaceSearchPage() {
    // A calculation still running is cancelled and whatever the flow holds
    // is freed while the page's members still stand.
    flow_.reset();
    pending_.reset();
    viaLinks.clear();
}

void PlaceSearchPage::Bind() {
    BindRowTaps();
    // The whole-region button works in mode 0 only; the other buttons are bound in every mode when
    // they exist.
    if (mode() == 0 && wholeRegionButton() != nullptr)
        wholeRegionButton()->AddEventHandler("clicked", this, &psp::OnWholeRegionEvent, 0);
    if (navigateButton() != nullptr) navigateButton()->AddEventHandler("clicked", this, &psp::OnNavigateEvent, 0);
    if (bottomButton(1) != nullptr) bottomButton(1)->AddEventHandler("clicked", this, &psp::OnOptionsEvent, 0);
}

// ---- Step handlers ------------------------------------------------------------------------

void PlaceSearchPage::OpenPostcodeList() { OpenPostcodeStep(); }

int32_t PlaceSearchPage::OnPostcodeClosed(void* form, const WndMsg& msg, intptr_t page) {
    return OnPostcodeStepClosed(form, msg, page);
}

void PlaceSearchPage::OnWholeRegionClicked() { SelectWholeRegion(); }

void PlaceSearchPage::OpenStreetList() { OpenStreetStep(&PlaceSearchPage::OnChildClosed); }

int32_t PlaceSearchPage::OnStreetClosed(void* form, const WndMsg& msg, intptr_t page) {
    return OnStreetStepClosed(form, msg, page);
}

// ---- Navigate -----------------------------------------------------------------------------

void PlaceSearchPage::OnNavigateClicked() {
    Hide();
    if (!VehicleProfileCheck::Needed()) {
        PrepareRoute();
        return;
    }
    // The answer comes later, through the callback, with the form still hidden. A refusal must
    // therefore show it again, while a confirmation goes on as if no question had been needed.
    vehicleCheck_.Start(this, psp::kPageClass, [this](bool confirmed) {
        if (confirmed) {
            PrepareRoute();
        } else {
            Show();
        }
    });
}

// Gathers the selection into a fresh record and puts it in pending_ only when a position is found,
// so a failed attempt leaves the earlier record as it was.
void PlaceSearchPage::PrepareRoute() {
    ShowBusyIcon(true, -1, -1);
    search::SearchEngine* e = engine();
    auto pending = std::make_unique<Pending>();
    // Without a selected street the record goes back to its default, where nameId -1 means none. A
    // position already known then supplies the only link.
    if (e == nullptr || e->GetSelectedStreet(&pending->street, &pending->links) != 0) {
        pending->street = search::StreetRecord{};
        pending->links.clear();
        if (e != nullptr && positionKnown != 0) pending->links.assign(1, e->GetResultPosition(nullptr));
    }
    if (e != nullptr) e->GetResultPosition(&resultLink);
    // No position yet, so the chosen city itself is located. If that works, positionKnown becomes
    // 1, the result is read afresh, and its link replaces whatever links were collected.
    if (positionKnown == 0) {
        if (e == nullptr || e->LocateCity() == 0) {
            ShowBusyIcon(false, -1, -1);
            Hide();
            // Closing the box ends in OnChildClosed, which leaves it to the flow to bring the
            // hidden form back.
            ShowMessageBox(kNoPositionMessage, MSG_DESTROY, this, &PlaceSearchPage::OnChildClosed);
            return;
        }
        positionKnown = 1;
        e->GetResultPosition(&resultLink);
        pending->links.assign(1, resultLink);
    }
    pending_ = std::move(pending);
    StartRoute();
}

// Needs pending_ to be set, which PrepareRoute has just done. Completes the record with names,
// final link and house number, then starts the flow.
void PlaceSearchPage::StartRoute() {
    Pending& p = *pending_;
    search::MapReaders* r = readers();
    search::SearchEngine* e = engine();

    p.destName = RowValue(2);
    // With no street in row 2, as for a whole city, the road name of the destination link is shown
    // instead.
    if (p.destName.empty()) p.destName = RoadNameOfLink(r, resultLink);

    // A start picked in the options is kept. Otherwise the vehicle's position is read on each
    // press, because startKnown stays 0 here and the vehicle may have moved since the last one.
    if (startKnown == 0) {
        startCount = psp::VehicleStartLinks(r, &startLinks, &startWeights);
        if (startCount == 0) {
            ShowBusyIcon(false, -1, -1);
            Hide();
            ShowMessageBox(kNoStartMessage, MSG_DESTROY, this, &PlaceSearchPage::OnChildClosed);
            return;
        }
    }

    // The destination goes on the link its shown point lies on.
    p.kind = static_cast<uint8_t>(e != nullptr ? e->GetResultKind() : 50);
    if (r != nullptr) {
        LinkRef on = resultLink;
        // Goes in as the present kind and may come back changed. It is used only if the link
        // changes, and is then held to 0 to 100 so that it fits the byte: 130 would become 100.
        int percent = p.kind;
        GetLinkDisplayPoint(r->roads, resultLink, p.kind, &on, &percent);
        if (!LinkRefEqual(on, resultLink)) {
            // The links collected earlier belonged to the old destination link, so the new one
            // replaces them all.
            p.links.assign(1, on);
            resultLink = on;
            p.kind = static_cast<uint8_t>(std::clamp(percent, 0, 100));
        }
    }
    p.dest = resultLink;
    p.houseNumber = HouseNumberUtf8();

    // Only ever sets the flag: a 1 already in the flow's state is not cleared when the profile
    // does not ask for it.
    if (VehicleProfileCheck::AvoidsFlaggedRoads()) flow_->state().avoidFlag = 1;
    // Must come before Start, so that the flow works with the side chosen now and not the one from
    // construction.
    flow_->SetRoadSide(destinationSide);
    flow_->Start();
    // Only a start that reached the worker is handed back for the recent
    // searches.
    if (flow_->progressPage() != nullptr && e != nullptr) e->SetStreet(p.street, p.dest, p.kind);
    ShowBusyIcon(false, -1, -1);
}

// Called by the flow for the first calculation and again for each repeat, with the answers given
// so far in state. Everything else is read from the form at that moment. Null means that the map,
// the destination or the start is lacking.
RouteRequest* PlaceSearchPage::BuildRequest(const RouteQuestionState& state) {
    search::MapReaders* r = readers();
    const MapHeader* header = GetMapHeader(psp::Services().db);
    if (r == nullptr || header == nullptr || pending_ == nullptr || startCount <= 0) return nullptr;
    const Pending& p = *pending_;
    RouteRequestInput in;
    in.originCount = std::min<int>(startCount, 2);
    // The input only points into the form's own arrays and vectors, so these must not change
    // before BuildRouteRequest returns.
    in.origins = startLinks.data();
    in.originValues = startWeights.data();
    in.destination = p.dest;
    in.destinationValue = p.kind;
    in.nearCount = static_cast<int>(p.links.size());
    in.nearLinks = p.links.data();
    in.viaFlag = viaFlag != 0 ? 1 : 0;
    // The count is forced to 0 when viaFlag is off, so via links left over from an earlier choice
    // are not used even though the pointer is still passed.
    in.viaCount = viaFlag != 0 ? static_cast<int>(viaLinks.size()) : 0;
    in.vias = viaLinks.data();
    in.routeType = optionA;
    in.flaggedLinkPenalty = optionB;
    in.classBit0Penalty = optionC;
    in.junctionKind1Allowed = state.avoidFlag;
    in.useTimeRestrictions = state.timeRestricted;
    in.refusedFerryBits = state.avoidMask;
    in.scaleVehicleFactors = 0;
    return BuildRouteRequest(r->roads, header->mapType(), psp::Services().state, psp::Services().settings, in);
}

// Fills the progress page in steps and stops where data runs out: the start name is always set,
// the destination needs the pending record, and the address line needs an open map as well.
void PlaceSearchPage::DescribeProgress(RouteProgressPage& progress) {
    search::MapReaders* r = readers();
    const std::u16string start = RoadNameOfLink(r, startLinks[0]);
    progress.SetNameText(start.data(), static_cast<int32_t>(start.size()));
    if (pending_ == nullptr) return;
    const Pending& p = *pending_;
    progress.SetStreetText(p.destName.data(), static_cast<int32_t>(p.destName.size()));
    if (r == nullptr) return;

    // The chosen street picks the address line's street among the link's
    // names.
    std::u16string match;
    if (p.street.nameId >= 0) {
        char16_t text[kRoadTextCapacity];
        // Gives the length of the text, and nothing usable at 0 or below; match then stays empty
        // and no street is preferred.
        const int n = GetRoadNameText(r->roadNames, false, false, false, p.street.nameId, text, kRoadTextCapacity);
        if (n > 0) match.assign(text, static_cast<size_t>(n));
    }
    const char* unnamed = GetTextB(0);
    search::AddressRequest ask;
    ask.house = p.houseNumber;
    // Making a string from a null pointer is undefined, so a missing text is replaced by an empty
    // one.
    ask.fallback = unnamed != nullptr ? unnamed : "";
    ask.match = match;
    search::AddressText address;
    if (search::GetLinkAddressText(*r, p.dest, ask, &address) == 0 && !address.first.empty())
        progress.SetAddressText(address.first.data(), static_cast<int32_t>(address.first.size()));
}

std::string PlaceSearchPage::HouseNumberUtf8() const {
    // With crossingFlag set, row 3 names something other than a house number, so there is none to
    // give.
    if (crossingFlag != 0) return {};
    const std::string number = Utf16ToUtf8String(RowValue(3));
    // Returns a copy, as the cut is only a view into the local number.
    return std::string(CutUtf8(number, LocationDetailPage::kMaxHouseNumberBytes));
}

// ---- Destination confirmation -----------------------------------------------------------

void PlaceSearchPage::OpenDestConfirm(RouteProgressPage* progress) {
    // Called once a route is accepted. The street comes from the progress page when there is one,
    // so the confirmation shows the same text, and from the pending record otherwise.
    search::SearchEngine* e = engine();
    search::MapReaders* r = readers();
    DestConfirmArgs args;
    if (progress != nullptr) {
        args.startName = progress->nameText();
        const char16_t* street = progress->GetStreetText();
        if (street != nullptr && progress->GetStreetLength() > 0)
            args.destName.assign(street, static_cast<size_t>(progress->GetStreetLength()));
    } else if (pending_ != nullptr) {
        args.destName = pending_->destName;
    }
    args.destFlag = 0;
    if (pending_ != nullptr) args.houseNumber = pending_->houseNumber;
    // Stays -1, no road name, when there is no engine to fill it.
    int32_t nameId = -1;
    if (e != nullptr) e->GetStreetId(&nameId);
    args.roadNameId = nameId;
    if (r != nullptr) {
        const int kind = e != nullptr ? e->GetResultKind() : 50;
        // Uses resultLink, which StartRoute has already moved to the link carrying the shown
        // point, so the confirmation marks the place the route leads to.
        args.destPosition = GetLinkDisplayPoint(r->roads, resultLink, kind);
    }
    args.roadSide = destinationSide;
    args.remember = 1;

    PageRequest request;
    request.target = "DestConfirmPage";
    request.owner = this;
    request.opener = psp::kPageClass;
    request.data = std::move(args);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // Without a page there will be no closing message, so the flow is told at once, as if the
        // confirmation had been opened and closed.
        flow_->OnChildClosed();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &PlaceSearchPage::OnChildClosed, reinterpret_cast<intptr_t>(page));
}

// Shared by the street step, the message boxes and the confirmation. The flow decides what happens
// next and shows the form through its showAgain hook; without a flow the form shows itself.
int32_t PlaceSearchPage::OnChildClosed(void* form, const WndMsg&, intptr_t) {
    PlaceSearchPage* self = psp::Self(form);
    ShowBusyIcon(false, -1, -1);
    if (self->flow_ != nullptr) {
        self->flow_->OnChildClosed();
    } else {
        self->Show();
    }
    return 0;
}

// ---- Route options ------------------------------------------------------------------------

void PlaceSearchPage::OnOptionsClicked() {
    Hide();
    RouteOptionsRequest data;
    data.routeMenu = 0;
    data.optionA = optionA;
    data.optionB = optionB;
    data.optionC = optionC;
    data.optionD = static_cast<uint8_t>(optionD);
    data.viaFlag = static_cast<uint8_t>(viaFlag);
    // A copy, so changes made on the options page reach the form only through the result.
    data.viaLinks = viaLinks;
    data.startFlag = startKnown;
    data.start = startLinks[0];
    // The pick-position forms behind the options page work on the form's
    // open tables instead of opening their own.
    data.areaTable = areaTable();
    data.postcodeTable = MapPostcodeTable();
    // Taken before data is moved into the request. Both sides then share one result object, which
    // stays alive here after the options page is gone.
    optionsResult_ = data.result;
    PageRequest request;
    request.target = "RouteOptionsPage";
    // The same options again as six plain arguments, so their order and argCount have to change
    // together.
    request.args = {0, optionA, optionB, optionC, optionD, viaFlag};
    request.argCount = 6;
    request.owner = this;
    request.opener = psp::kPageClass;
    request.data = std::move(data);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // No page was made, so the result is handled at once in the state it was created with,
        // which also shows the hidden form again.
        const std::shared_ptr<RouteOptionsResult> result = std::move(optionsResult_);
        OnOptionsClosed(*result);
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &PlaceSearchPage::OnOptionsClosedHook, 0);
}

int32_t PlaceSearchPage::OnOptionsClosedHook(void* form, const WndMsg&, intptr_t) {
    PlaceSearchPage* self = psp::Self(form);
    // Taken off the form first: the answer belongs to this one opening.
    const std::shared_ptr<RouteOptionsResult> result = std::move(self->optionsResult_);
    if (result != nullptr) self->OnOptionsClosed(*result);
    return 0;
}

// Takes over the options only when status is 0; with any other status the form keeps what it had.
// The form is shown and the result reported either way.
void PlaceSearchPage::OnOptionsClosed(const RouteOptionsResult& result) {
    Show();
    if (result.status == 0) {
        optionA = result.optionA;
        optionB = result.optionB;
        optionC = result.optionC;
        optionD = static_cast<int8_t>(result.optionD);
        viaFlag = static_cast<int8_t>(result.viaFlag);
        viaLinks = result.viaLinks;
        if (result.startFlag != 0) {
            // A start whose tile does not load gives no candidate: the
            // vehicle's position is used again rather than a start that
            // cannot be built.
            startKnown = 0;
            startCount = 0;
            search::MapReaders* r = readers();
            const int n = r != nullptr ? ChosenStartCandidates(r->roads, result.start, &startLinks) : 0;
            if (n > 0) {
                startCount = n;
                // An earlier vehicle start may have left its own weights here, so they are put
                // back to 50. With n = 2 the route gets two equal start links; with n = 0
                // startKnown stays 0 and StartRoute reads the vehicle's position.
                startWeights = {psp::kStartWeight, psp::kStartWeight};
                startKnown = 1;
            }
        }
    }
    ReportRouteOptionsResult(result);
}

}  // namespace nav
