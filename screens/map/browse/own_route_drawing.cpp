// Mode 4 of the browse map: drawing an own route point by point. Each
// added point after the first asks the route worker for the leg from the
// point before; the leg joins the own route and the route goes to the
// navigation engine at once, so it is drawn and can be driven. Also the
// traffic markers every browse map shows.
//
// Points and legs stay in step: a point whose leg cannot be computed is
// taken off again (the driver is told), so the next leg never starts from
// a point without a leg. While a leg is with the worker the route buttons
// wait for it. A control that goes while a leg computes cancels it, and the
// answer that still arrives is freed.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"
#include "screen_images.h"

namespace nav {

namespace {

constexpr int kLegFailedText = 8;
constexpr int kSummaryCaption = 87;
constexpr int32_t kFirstPointFrame = 94;
constexpr int32_t kRouteButtonFaces[kRouteButtonCount] = {268, 273, 270, -1};
constexpr int32_t kLegKind = 1;
constexpr int32_t kSearchFormMode = 7;
constexpr int32_t kPinKeypadMode = 3;

// A route button: its face picture centred on the bar, grey while the
// button is disabled.
class RouteButton final : public TextButton {
public:
    RouteButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* caption,
                int32_t face)
        : TextButton(parent, x, y, w, h, caption, true), face_(face) {}

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override {
        TextButton::DrawContent(x, y, w, h);
        if (face_ < 0) return;
        int32_t fw = 0, fh = 0;
        if (GetImageSize(gMenuImageSet, face_, &fw, &fh) < 0) return;
        const int32_t fx = x + (w - fw) / 2, fy = y + (h - fh) / 2;
        if (enabled())
            DrawImage(fx, fy, gMenuImageSet, face_);
        else
            DrawImageGray(fx, fy, gMenuImageSet, face_);
    }

private:
    int32_t face_;
};

// Where the route worker answers a leg (210): a hidden widget of its own,
// not the control, so that an answer for a control that went while its leg
// was computed still finds a window, and is freed instead of lost. The
// control waiting is handed only the answer to the request it sent (the
// request travels back inside the route). The registry deletes the desk
// with the other widgets.
class LegDesk final : public Widget {
public:
    LegDesk() : Widget(nullptr, 0, 0, 1, 1, false) {
        AddMessageHook(kMsgRouteCalculated, this, &LegDesk::OnAnswer, 0);
    }
    ~LegDesk() override;

    static LegDesk* Get();
    void Wait(MapBrowseCtrl* control, const RouteRequest* request) {
        waiting_ = control;
        request_ = request;
    }
    void Forget(const MapBrowseCtrl* control) {
        if (waiting_ == control) waiting_ = nullptr;
    }

private:
    static int32_t OnAnswer(void* self, const WndMsg& msg, intptr_t) {
        auto* desk = static_cast<LegDesk*>(self);
        Route* route = msg.PayloadAs<Route>();
        MapBrowseCtrl* control = desk->waiting_;
        if (control == nullptr || route == nullptr || route->request.get() != desk->request_) {
            FreeRoute(route);
            return 0;
        }
        desk->waiting_ = nullptr;
        control->OnLegRouted(route);
        return 0;
    }

    MapBrowseCtrl* waiting_ = nullptr;
    const RouteRequest* request_ = nullptr;
};

LegDesk* gLegDesk = nullptr;

LegDesk::~LegDesk() {
    if (gLegDesk == this) gLegDesk = nullptr;
}

LegDesk* LegDesk::Get() {
    if (gLegDesk == nullptr) gLegDesk = new LegDesk();
    return gLegDesk;
}

// "ownroute leg n=<legs> status=<code> length_m=<m> time_s=<s> links=<n>"
// of the route that came back (none on failure).
std::string LegLine(int legs, int32_t status, const Route* route) {
    uint32_t length = 0, seconds = 0, links = 0;
    if (status == 0 && route != nullptr) {
        for (const RouteInstruction& in : route->instructions) length += in.length;
        seconds = route->travelTime;
        links = static_cast<uint32_t>(route->links.size());
    }
    char s[160];
    std::snprintf(s, sizeof s, "ownroute leg n=%d status=%d length_m=%u time_s=%u links=%u", std::max(legs, 0),
                  status, length, seconds, links);
    return s;
}

}  // namespace

int32_t TrafficMarkerFrame(int32_t kind) {
    switch (kind) {
        case 1: return 142;
        case 2: return 143;
        case 3: return 144;
        case 4: return 145;
        case 6:
        case 7:
        case 8: return 147;
        default: return 150;
    }
}

ShortName OwnRoutePointName(std::u16string_view name) {
    size_t n = std::min(name.size(), ShortName::kMaxUnits);
    // Never half a surrogate pair.
    if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;
    ShortName out;
    SetShortName(&out, name.data(), static_cast<uint32_t>(n), 0);
    return out;
}

OwnRoutePoint MakeOwnRoutePoint(MapPoint point, int32_t nameId, std::u16string_view name) {
    OwnRoutePoint p;
    p.point = point;
    p.value = nameId;
    p.name = OwnRoutePointName(name);
    return p;
}

// ---- Construction and destruction -------------------------------------------

void MapBrowseCtrl::MakeRouteButtons() {
    const bool wide = gScreenWidth == 800;
    const int32_t q = (width() - closeWidth() - 5) / kRouteButtonCount;
    for (int i = 0; i < kRouteButtonCount; ++i) {
        const char* caption = i == kRouteButtonSummary ? GetText(kSummaryCaption) : "";
        auto* b = new RouteButton(this, 1 + i * (q + 1), mapHeight(), q, barHeight(), caption,
                                  kRouteButtonFaces[i]);
        b->captionColours[0] = PackRgb565(255, 255, 255);
        b->captionColours[1] = PackRgb565(0, 136, 255);
        b->captionColours[2] = PackRgb565(0, 136, 255);
        b->captionColours[3] = PackRgb565(128, 128, 128);
        b->backgroundColour = 0x0000;
        b->SetFont("VERA_SANS_B", wide ? 24 : 14, wide ? 24 : 14);
        b->AddEventHandler("clicked", this, &MapBrowseCtrl::OnRouteClicked, i);
        b->SetEnabled(i == kRouteButtonSearch);
        b->Show();
        routeButtons_[static_cast<size_t>(i)] = b;
    }
}

void MapBrowseCtrl::MakeTrafficMarkers() {
    if (context_.traffic == nullptr) return;
    const std::vector<TrafficMessageItem> messages = context_.traffic->GetActiveMessages();
    if (messages.empty()) return;
    std::vector<MapMarker> items;
    items.reserve(messages.size());
    for (const TrafficMessageItem& m : messages)
        items.push_back(MapMarker{m.point.x, m.point.y, TrafficMarkerFrame(m.kind)});
    traffic_ = std::make_unique<MarkerPainter>();
    traffic_->SetImageSet(gMenuImageSet);
    traffic_->SetMarkers(static_cast<int32_t>(items.size()), items.data());
    if (renderer() != nullptr) renderer()->AddPainter(traffic_.get(), kTrafficMarkerPass);
}

void MapBrowseCtrl::RemoveTrafficMarkers() {
    if (!traffic_) return;
    if (renderer() != nullptr) renderer()->RemovePainter(traffic_.get(), kTrafficMarkerPass);
    traffic_.reset();
}

void MapBrowseCtrl::HoldRenderer() {
    // The render thread draws the own route's legs from the route itself;
    // frames are asked for only from this thread, so once the renderer is
    // idle it stays so while the route changes.
    if (MapRenderer* r = renderer())
        while (r->IsBusy()) std::this_thread::yield();
}

bool MapBrowseCtrl::OwnRouteReady() const {
    const OwnRouteServices& s = context_.own;
    return s.route != nullptr && s.worker != nullptr && s.engine != nullptr;
}

void MapBrowseCtrl::StoreActiveOwnRouteAway() {
    OwnRoute* own = context_.own.route;
    if (own == nullptr || own->entry() == nullptr || own->entry()->active == 0) return;
    HoldRenderer();
    // The drawing starts from an empty own route.
    if (context_.own.engine != nullptr) context_.own.engine->ClearRoute();
    own->SaveToList();
}

void MapBrowseCtrl::CloseOwnRoute() {
    ForgetPendingLeg();
    if (context_.own.engine != nullptr) context_.own.engine->ClearRoute();
    OwnRoute* own = context_.own.route;
    if (own == nullptr) return;
    HoldRenderer();
    // A route this control put in the list and undid to nothing leaves no
    // empty entry behind.
    OwnRouteList* list = own->list();
    if (addedToList_ && list != nullptr && own->entry() != nullptr && own->entry()->pointCount == 0 &&
        own->loadedIndex() >= 0) {
        list->Remove(own->loadedIndex());
        list->Save();
        own->Reset();
    } else {
        own->SaveToList();
    }
    addedToList_ = false;
}

void MapBrowseCtrl::ForgetPendingLeg() {
    if (!legPending_) return;
    legPending_ = false;
    if (gLegDesk != nullptr) gLegDesk->Forget(this);
    ShowBusy(false);
    if (context_.own.worker != nullptr) context_.own.worker->Cancel();
    // The point waits for a leg that will not come.
    if (context_.own.route != nullptr && context_.own.route->entry() != nullptr) {
        HoldRenderer();
        context_.own.route->RemoveLastPoint();
    }
}

// ---- Painting -----------------------------------------------------------------

void MapBrowseCtrl::DrawOwnRouteExtras() {
    const int32_t q = (width() - closeWidth() - 5) / kRouteButtonCount;
    SetColour(PackRgb565(129, 129, 129));
    for (int k = 1; k < kRouteButtonCount; ++k) DrawVLine(k * (q + 1), mapHeight() + 2, height() - 3);
    if (firstPointMarked_) DrawMarkerAt(firstPoint_, gMenuImageSet, kFirstPointFrame);
}

void MapBrowseCtrl::DrawRoadNameBox() {
    if (roadName_.empty()) return;
    const bool wide = gScreenWidth == 800;
    const int32_t boxX = width() - (wide ? 220 : 130);
    const int32_t size = wide ? 24 : 16;
    const int32_t font = BoldFont(size);
    if (font < 0) return;
    const auto n = static_cast<int32_t>(roadName_.size());
    int32_t w = 0, h = 0;
    int32_t cell = size;
    MeasureTextW(roadName_.data(), n, font, &w, &h);
    while (w > boxX - 45 && cell > 1) {
        SetFontSize(font, --cell, size);
        MeasureTextW(roadName_.data(), n, font, &w, &h);
    }
    SetColour(0x0000);
    FillRectAlpha(11, 7, w + 28, h + 11, 70, 100);
    SetColour(PackRgb565(255, 255, 255));
    DrawTextInRectW(25, 11, w + 1, h + 1, roadName_.data(), n, font);
    SetFontSize(font, size, size);
}

// ---- The route buttons ------------------------------------------------------------

void MapBrowseCtrl::EnableRouteButton(int index, bool on) {
    TextButton* b = routeButtons_[static_cast<size_t>(index)];
    if (b == nullptr || b->enabled() == on) return;
    b->SetEnabled(on);
    b->Invalidate();
}

void MapBrowseCtrl::OnRouteClicked(void* self, const char*, void*, intptr_t which) {
    static_cast<MapBrowseCtrl*>(self)->OnRouteButton(static_cast<int>(which));
}

void MapBrowseCtrl::OnShowAgain(void* self, bool) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    c->Show();
    c->Redraw();
}

void MapBrowseCtrl::OnRouteButton(int index) {
    // The leg in hand decides what the route is next.
    if (legPending_ || index < 0 || index >= kRouteButtonCount) return;
    Hide();
    BrowsePageRequest req;
    req.point = pickedPoint_;
    req.link = pickedLink_;
    req.nameId = pickedNameId_;
    switch (index) {
        case kRouteButtonSearch:
            req.kind = BrowsePageKind::kSearchForm;
            req.pageMode = kSearchFormMode;
            req.resultUser = this;
            req.resultCallback = &MapBrowseCtrl::OnSearchPosition;
            searchMark_ = GetPageCount();
            if (context_.opener != nullptr)
                context_.opener->Open(req, &MapBrowseCtrl::OnShowAgain, this);
            else
                OnShowAgain(this, true);
            return;
        case kRouteButtonUndo:
            SetFocus();
            UndoRoutePoint();
            return;
        case kRouteButtonAdd: break;
        default:
            req.kind = BrowsePageKind::kRouteSummary;
            if (context_.opener != nullptr)
                context_.opener->Open(req, &MapBrowseCtrl::OnShowAgain, this);
            else
                OnShowAgain(this, true);
            return;
    }
    SetFocus();
    ownRouteStarted_ = true;
    OwnRoute* own = context_.own.route;
    if (!OwnRouteReady()) {
        Show();
        return;
    }
    if (own->entry() == nullptr) {
        // The first point: no route yet.
        const OwnRoutePoint p = MakeOwnRoutePoint(pickedPoint_, pickedNameId_, roadName_);
        HoldRenderer();
        own->BeginNew(p.point, p.value, p.name, p.text.View());
        firstPoint_ = pickedPoint_;
        firstPointMarked_ = true;
        EnableRouteButton(kRouteButtonUndo, true);
        BrowseLine("ownroute first " + BrowseDegrees(firstPoint_));
        Show();
        Redraw();
        return;
    }
    const bool profileActive = context_.own.state != nullptr && context_.own.state->vehicleProfileSwitch.load() != 0;
    if (context_.own.truckFeature && profileActive && !vehicleConfirmed_) {
        ConfirmVehicle();
        return;
    }
    AddRoutePoint();
}

void MapBrowseCtrl::OnSearchPosition(void* self, const char*, void* payload, intptr_t) {
    if (payload == nullptr) return;
    const auto* xy = static_cast<const int32_t*>(payload);
    auto* ctrl = static_cast<MapBrowseCtrl*>(self);
    ctrl->OnPositionFound(MapPoint{xy[0], xy[1]});
    // The search form stays hidden once it has answered: the answer closes
    // it, so that the page stack holds no page the driver cannot see.
    while (GetPageCount() > ctrl->searchMark_) {
        if (PopPage() <= ctrl->searchMark_) break;
    }
}

void MapBrowseCtrl::OnPositionFound(MapPoint point) {
    centre_ = point;
    Show();
    MoveTo(scale_, centre_, heading_, true);
    pickedPoint_ = point;
    SetPickedPoint(false);
}

// ---- The vehicle ----------------------------------------------------------------------

void MapBrowseCtrl::OpenVehiclePage(BrowsePageKind kind, BrowsePageClosedFn closed) {
    BrowsePageRequest req;
    req.kind = kind;
    req.pageMode = kind == BrowsePageKind::kPinKeypad ? kPinKeypadMode : -1;
    if (context_.opener != nullptr)
        context_.opener->Open(req, closed, this);
    else
        closed(this, true);
}

void MapBrowseCtrl::ConfirmVehicle() {
    const Settings* settings = context_.own.settings;
    if (settings != nullptr && settings->ProfileCount() != 0) {
        OpenVehiclePage(BrowsePageKind::kVehicleSummary, &MapBrowseCtrl::OnVehicleSummaryClosed);
        return;
    }
    const bool pinLocked = settings != nullptr && settings->Main(Settings::kProfileLock) != 0;
    const bool pinEntered = context_.own.pinEntered != nullptr && *context_.own.pinEntered;
    if (pinLocked && !pinEntered) {
        OpenVehiclePage(BrowsePageKind::kPinKeypad, &MapBrowseCtrl::OnPinClosed);
        return;
    }
    OpenVehiclePage(BrowsePageKind::kVehicleDims, &MapBrowseCtrl::OnVehicleDimsClosed);
}

void MapBrowseCtrl::OnPinClosed(void* self, bool cancelled) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    if (cancelled) {
        OnShowAgain(self, true);
        return;
    }
    if (c->context_.own.pinEntered != nullptr) *c->context_.own.pinEntered = false;
    c->OpenVehiclePage(BrowsePageKind::kVehicleDims, &MapBrowseCtrl::OnVehicleDimsClosed);
}

void MapBrowseCtrl::OnVehicleDimsClosed(void* self, bool cancelled) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    if (cancelled) {
        OnShowAgain(self, true);
        return;
    }
    c->OpenVehiclePage(BrowsePageKind::kVehicleSummary, &MapBrowseCtrl::OnVehicleSummaryClosed);
}

void MapBrowseCtrl::OnVehicleSummaryClosed(void* self, bool cancelled) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    const Settings* settings = c->context_.own.settings;
    if (cancelled || settings == nullptr || settings->ProfileCount() == 0) {
        OnShowAgain(self, true);
        return;
    }
    c->vehicleConfirmed_ = true;
    c->AddRoutePoint();
}

// ---- Legs -----------------------------------------------------------------------------

bool MapBrowseCtrl::AddRoutePoint() {
    OwnRoute* own = context_.own.route;
    if (legPending_ || !OwnRouteReady() || own->entry() == nullptr) {
        Show();
        return false;
    }
    ShowBusy(true);
    HoldRenderer();
    const int before = own->entry()->pointCount;
    RouteRequest* rq = nullptr;
    // A full route refuses the point before it touches the arrays.
    if (before < kOwnRoutePointSlots &&
        own->AppendPoint(MakeOwnRoutePoint(pickedPoint_, pickedNameId_, roadName_)) == 1)
        rq = own->ReleaseLegRequest(own->entry()->pointCount - 1);
    if (rq == nullptr) {
        if (own->entry()->pointCount > before) own->RemoveLastPoint();
        FailLeg(nullptr);
        return false;
    }
    SendLeg(rq);
    Show();
    return true;
}

void MapBrowseCtrl::SendLeg(RouteRequest* request) {
    LegDesk* desk = LegDesk::Get();
    desk->Wait(this, request);
    legPending_ = true;
    context_.own.worker->Request(kLegKind, request, desk->windowId(), kMsgRouteCalculated, 0);
}

void MapBrowseCtrl::OnLegRouted(Route* route) {
    OwnRoute* own = context_.own.route;
    if (!legPending_ || own == nullptr || own->entry() == nullptr) {
        FreeRoute(route);
        return;
    }
    legPending_ = false;
    HoldRenderer();
    const int leg = own->entry()->pointCount - 1;
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    if (status != 0) {
        // Between the nearest links there may be no way while other links
        // in reach of both points have one: asked once more over those.
        if (status != kRouteCancelled && own->RetryLegWide(leg)) {
            if (RouteRequest* rq = own->ReleaseLegRequest(leg)) {
                FreeRoute(route);
                SendLeg(rq);
                return;
            }
        }
        BrowseLine(LegLine(own->legsPlanned(), status, nullptr));
        FreeRoute(route);
        own->RemoveLastPoint();
        FailLeg(nullptr);
        return;
    }
    ShowBusy(false);
    const bool profileActive = context_.own.state != nullptr && context_.own.state->vehicleProfileSwitch.load() != 0;
    const std::string line = LegLine(own->legsPlanned() + 1, 0, route);
    own->AppendLegRoute(route, profileActive ? 1 : 0);
    BrowseLine(line);
    ActivateOwnRoute();
}

void MapBrowseCtrl::FailLeg(Route* route) {
    FreeRoute(route);
    ShowBusy(false);
    Hide();
    ShowMessageBox(kLegFailedText, MSG_DESTROY, this, &MapBrowseCtrl::OnLegBoxClosed);
}

int32_t MapBrowseCtrl::OnLegBoxClosed(void* self, const WndMsg&, intptr_t) {
    OnShowAgain(self, true);
    return 0;
}

void MapBrowseCtrl::SyncOwnRouteList(uint8_t active) {
    OwnRoute* own = context_.own.route;
    if (own == nullptr || own->entry() == nullptr) return;
    OwnRouteEntry e = *own->entry();
    e.active = active;
    OwnRouteList* list = own->list();
    int index = own->loadedIndex();
    if (list != nullptr) {
        if (index < 0 || !list->ReplaceRoute(index, e)) {
            index = list->Add(e, false);
            addedToList_ = true;
        }
        // Point states are cleared with the active byte; one save for both.
        list->SetActive(index, active, 0);
        list->Save();
        if (const OwnRouteEntry* stored = list->GetRoute(index)) e = *stored;
    }
    // The copy the route works on follows the stored entry; its legs stay.
    own->LoadEntry(index, e);
}

void MapBrowseCtrl::ActivateOwnRoute() {
    OwnRoute* own = context_.own.route;
    NaviEngine* engine = context_.own.engine;
    if (own == nullptr || engine == nullptr || own->entry() == nullptr) return;
    RoutePlan* plan = context_.own.plan;
    if (plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0) {
        RecentPlanList* plans = plan->list();
        const int index = plan->loadedIndex();
        if (plans != nullptr && index >= 0) {
            plans->SetActive(index, 0, 1);
            if (const PlanEntry* stored = plans->GetPlan(index)) plan->LoadEntry(index, *stored);
        } else {
            PlanEntry e = *plan->entry();
            e.active = 0;
            plan->LoadEntry(index, e);
        }
    }
    const bool profileActive = context_.own.state != nullptr && context_.own.state->vehicleProfileSwitch.load() != 0;
    if (own->legsPlanned() == 1) {
        // The first leg's route goes to the engine, which owns it from then.
        Route* first = own->TakeLegRoute(0);
        const uint8_t side = own->entry()->points[0].extra;
        if (first != nullptr && engine->SetRoute(first, false, profileActive ? 1 : 0, side, 1, true, true) != 1)
            FreeRoute(first);
    } else {
        engine->SetArrivalPrompt(false);
    }
    SyncOwnRouteList(1);
    if (created_) Refresh();
    EnableRouteButton(kRouteButtonUndo, true);
    EnableRouteButton(kRouteButtonSummary, true);
}

void MapBrowseCtrl::UndoRoutePoint() {
    OwnRoute* own = context_.own.route;
    NaviEngine* engine = context_.own.engine;
    ShowBusy(true);
    HoldRenderer();
    if (own == nullptr || own->entry() == nullptr || own->legsPlanned() <= 0) {
        EnableRouteButton(kRouteButtonUndo, false);
        firstPointMarked_ = false;
        if (own != nullptr) {
            const bool emptyOwnEntry = addedToList_ && own->list() != nullptr && own->entry() != nullptr &&
                                       own->entry()->pointCount == 0 && own->loadedIndex() >= 0;
            if (emptyOwnEntry) {
                own->list()->Remove(own->loadedIndex());
                own->list()->Save();
                own->Reset();
            } else {
                own->SaveToList();
            }
            addedToList_ = false;
        }
    } else {
        own->RemoveLastPoint();
        const int legs = own->legsPlanned();
        if (legs <= 0) {
            EnableRouteButton(kRouteButtonSummary, false);
            if (engine != nullptr) engine->ClearRoute();
            SyncOwnRouteList(0);
            if (own->list() != nullptr) own->list()->ClearActive(1);
        } else {
            if (legs == 1 && engine != nullptr) engine->SetArrivalPrompt(true);
            SyncOwnRouteList(1);
        }
    }
    const int points = own != nullptr && own->entry() != nullptr ? own->entry()->pointCount + 1 : 0;
    const int legs = own != nullptr && own->entry() != nullptr ? std::max(own->legsPlanned(), 0) : 0;
    BrowseLine("ownroute undo points=" + std::to_string(points) + " legs=" + std::to_string(legs));
    ShowBusy(false);
    Show();
    if (created_) Refresh();
    Redraw();
}

}  // namespace nav
