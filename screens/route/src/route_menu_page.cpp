/*
 * Builds a centred column of three or four buttons for changing the current route, each of which
 * opens a sub page or starts a fresh calculation. Whatever opens over the menu hides it, and a
 * hook on that window's MSG_DESTROY brings it back through OnChildClosed. A replan runs from
 * OnReplan, which builds the request and opens a progress page, to OnReplanResult, which installs
 * or frees the route and then shows the confirmation or a failure box. While resultHooked_ is set,
 * progress_ is also the argument of the result hook, so UnhookResult has to run before progress_
 * is cleared.
 */
#include "nav/screens/route/route_menu_page.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/core/app_messages.h"
#include "nav/core/bit_set.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/mapdb/road_view.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_recalc_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_totals_page.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {
namespace route_menu {

constexpr int32_t kDetourRoadsText = 140;
constexpr int32_t kAvoidDistanceText = 141;
constexpr int32_t kCancelDetourText = 142;
constexpr int32_t kTmcEventsText = 204;
constexpr int32_t kCancelledMessage = 7;
constexpr int32_t kFailedMessage = 8;
// The failure messages only inform: one button.
constexpr int32_t kMessageStyle = 1;
constexpr int32_t kButtonGap = 8;

// A function-local static exists from its first use on, whatever the start order of other files.
// It is returned by reference so that SetRouteMenuTmcProbe can assign through it.
std::function<bool()>& TmcProbe() {
    static std::function<bool()> probe;
    return probe;
}

// A probe that is set decides alone; the manager pointer counts only while the probe is empty.
bool TmcManagerExists() { return TmcProbe() ? TmcProbe()() : pgTmcMgr != nullptr; }

const RoutePageServices& Services() { return GetRoutePageServices(); }

bool VehicleMode() {
    const SharedState* state = Services().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0;
}

// Null when the services carry no last route, so callers test it before reading names or links.
const LastRouteRec* LastRecord() {
    const LastRoute* last = Services().lastRoute;
    return last != nullptr ? &last->record() : nullptr;
}

std::u16string TextBZero() {
    const char* t = GetTextB(0);
    return Utf8ToUtf16String(t != nullptr ? t : "");
}

// The hooks register a RouteMenuPage pointer as void*, so the cast back has to name the same
// class; a base class pointer could have another address.
RouteMenuPage* Self(void* user) { return static_cast<RouteMenuPage*>(user); }

int32_t OnChildClosedHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->OnChildClosed();
    return 0;
}

// The payload may be null; OnReplanResult turns that into an error status.
int32_t OnReplanResultHook(void* user, const WndMsg& msg, intptr_t) {
    Self(user)->OnReplanResult(msg.PayloadAs<Route>());
    return 1;
}

// The number comes from the handler tables in BuildLayout and is not the button's place. With
// three buttons the last one stands at index 2 but sends 3, which lands in the default case.
void OnButtonClicked(void* user, const char*, void*, intptr_t which) {
    RouteMenuPage* page = Self(user);
    switch (which) {
    case 0: page->OpenDetourRoads(); break;
    case 1: page->OpenAvoidDistance(); break;
    case 2: page->OpenTmcEvents(); break;
    default: page->OnReplan(); break;
    }
}

}  // namespace route_menu
}  // namespace

namespace rm = route_menu;

// The probe is asked while a page builds its layout, so a change does not reach a menu that is
// already open. An empty function restores the test of the manager pointer.
void SetRouteMenuTmcProbe(std::function<bool()> probe) { rm::TmcProbe() = std::move(probe); }

RouteMenuPage::RouteMenuPage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Has to come before UpdateCancelState, which finds its button through withTmc_ and buttons_,
    // both filled here.
    BuildLayout();
    // At open only a route without detour links disables the cancel.
    UpdateCancelState();
    ShowBusyIcon(false, -1, -1);
}

RouteMenuPage::~RouteMenuPage() {
    // Unhooked first, because the hook is removed with the value of progress_, which is cleared
    // below.
    UnhookResult();
    // A calculation still running goes with the page: its answer then finds
    // no window and is freed by the window manager.
    if (progress_ != nullptr && pgWidgetRegistry != nullptr &&
        pgWidgetRegistry->FindByWindow(progressWindow_) == progress_) {
        progress_->Destroy();
    }
    progress_ = nullptr;
}

// An index outside the buttons built gives null, so index 3 does so when the traffic button is
// left out.
ImageButton* RouteMenuPage::button(int32_t index) const {
    return index >= 0 && index < buttonCount_ ? buttons_[static_cast<size_t>(index)] : nullptr;
}

// The cancel button is the last one in both layouts.
ImageButton* RouteMenuPage::cancelDetourButton() const { return withTmc_ ? buttons_[3] : buttons_[2]; }

int32_t RouteMenuPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 1);
    return 0;
}

void RouteMenuPage::BuildLayout() {
    // Settled once per page: captions, handler numbers and button count all follow this flag and
    // have to stay in step with each other.
    withTmc_ = rm::TmcManagerExists();
    const int32_t captions4[4] = {rm::kDetourRoadsText, rm::kAvoidDistanceText, rm::kTmcEventsText,
                                  rm::kCancelDetourText};
    const int32_t captions3[3] = {rm::kDetourRoadsText, rm::kAvoidDistanceText, rm::kCancelDetourText};
    const int32_t* captions = withTmc_ ? captions4 : captions3;
    // The handler of each button by its place: the traffic button only with
    // the manager.
    const intptr_t handlers4[4] = {0, 1, 2, 3};
    const intptr_t handlers3[3] = {0, 1, 3};
    const intptr_t* handlers = withTmc_ ? handlers4 : handlers3;
    buttonCount_ = withTmc_ ? 4 : 3;

    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t cell = wide ? 24 : 14;
    const int32_t h = wide ? 57 : 34;
    int32_t buttonW = wide ? 400 : (W == 480 ? 240 : 180);
    int32_t left = wide ? (800 - 400) / 2 : (W == 480 ? 120 : 80);
    SetFitBox(0, h);
    SelectFitFont("VERA_SANS_B", cell, cell);
    for (int32_t i = 0; i < buttonCount_; ++i) {
        const char* text = GetText(captions[i]);
        const std::string caption = text != nullptr ? text : "";
        int32_t textW = 0, textH = 0;
        MeasureFitText(caption.c_str(), static_cast<int32_t>(caption.size()), &textW, &textH);
        // One wide caption widens the whole column, so the buttons stay equal. On a page 480 wide
        // a caption of 300 replaces the 240 default and moves the left edge from 120 to 90.
        if (textW > buttonW) {
            buttonW = textW;
            left = (W - textW) / 2;
        }
    }
    ReleaseFitFont();
    buttonWidth_ = buttonW;
    buttonLeft_ = left;

    // Centres the column, with one gap fewer than buttons. Four buttons of 57 take 4 * 57 + 3 * 8
    // = 252, so on a page 480 high the first starts at 114 and the next at 179.
    int32_t y = (H - (buttonCount_ * h + (buttonCount_ - 1) * rm::kButtonGap)) / 2;
    for (int32_t i = 0; i < buttonCount_; ++i) {
        auto* b = new ImageButton(this, left, y, buttonW, h, gMenuImageSet, 3, true);
        b->SetImages(196, 204, 196, 196);
        b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        b->SetFont("VERA_SANS_B", cell, cell);
        b->captionColours[ImageButton::kNormal] = kWhite565;
        b->captionColours[ImageButton::kPressed] = kBlue565;
        b->captionColours[ImageButton::kFocused] = kWhite565;
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        b->SetText(GetText(captions[i]), nullptr);
        b->Show();
        b->AddEventHandler("clicked", this, &rm::OnButtonClicked, handlers[i]);
        AddChild(b);
        buttons_[static_cast<size_t>(i)] = b;
        y += h + rm::kButtonGap;
    }
}

void RouteMenuPage::UpdateCancelState() {
    // Enabled without a route (the cancel then does nothing) and for a
    // route calculated with detour links.
    bool enabled = true;
    // Without an engine the button stays enabled as well. The hold lasts to the end of this block,
    // so the route is read only while it is held.
    if (NaviEngine* engine = rm::Services().engine) {
        RouteHold hold(*engine);
        // A route that carries no request counts as one without detour links and disables the
        // button.
        if (const Route* route = hold.route())
            enabled = route->request != nullptr && !route->request->penalisedLinks.empty();
    }
    if (ImageButton* b = cancelDetourButton()) b->SetEnabled(enabled);
}

void RouteMenuPage::OpenSubPage(const char* target) {
    Hide();
    PageRequest request;
    request.target = target;
    request.owner = this;
    request.opener = kPageClass;
    Page* page = MakePage(request);
    if (page == nullptr) {
        // Reported by the registry: as if it had opened and closed at once.
        OnChildClosed();
        return;
    }
    page->Show();
    // This hook is what shows the menu again; without it the menu would stay hidden once the sub
    // page closes.
    page->AddMessageHook(MSG_DESTROY, this, &rm::OnChildClosedHook, 0);
}

void RouteMenuPage::OpenDetourRoads() { OpenSubPage("DetourRoadsPage"); }

void RouteMenuPage::OpenAvoidDistance() { OpenSubPage("AvoidDistancePage"); }

void RouteMenuPage::OpenTmcEvents() { OpenSubPage("TmcEventPage"); }

// The common way back from sub pages, message boxes and the confirmation. The route may have
// changed meanwhile, so the cancel state is worked out anew.
void RouteMenuPage::OnChildClosed() {
    Show();
    UpdateCancelState();
}

void RouteMenuPage::OnReplan() {
    NaviEngine* engine = rm::Services().engine;
    // One calculation at a time: a second start would overwrite progress_ and leave the first hook
    // registered with a value no longer known.
    if (engine == nullptr || resultHooked_) return;
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr) return;

    // Its line and the start name take the link the request starts at.
    const RecalcParams p = ReplanFromVehicle(*engine, *route);
    RouteRequest* request = BuildRecalcRequest(*route, p);
    // Nothing has been hidden yet, so giving up here leaves the menu as it was.
    if (request == nullptr) return;

    const std::unique_ptr<search::MapReaders> readers = OpenRecalcReaders();
    // p.current indexes the route's links, so this needs a link list that is not empty and a route
    // still held; it must stay above the release.
    const std::u16string startName = route->links.empty()
                                         ? rm::TextBZero()
                                         : RecalcStartName(readers.get(), route->links[static_cast<size_t>(p.current)]);
    // The request is built: the route is not read again.
    hold.Release();

    PageReport(RecalcRequestLine(p, *request));
    Hide();
    progress_ = new RouteProgressPage(nullptr, windowId(), request, 0);
    // The window id is kept beside the pointer so that the registry can later tell whether the
    // page still exists without the pointer being followed.
    progressWindow_ = progress_->windowId();
    progress_->SetNameText(startName.data(), static_cast<int32_t>(startName.size()));
    if (const LastRouteRec* last = rm::LastRecord()) {
        const std::u16string_view dest = last->destName.View();
        progress_->SetStreetText(dest.data(), static_cast<int32_t>(dest.size()));
        const std::u16string address = RecalcDestinationAddress(readers.get(), *last);
        if (!address.empty()) progress_->SetAddressText(address.data(), static_cast<int32_t>(address.size()));
    }
    progress_->Show();
    // progress_ is part of the hook's registration and must keep its value until UnhookResult
    // passes the same one.
    AddMessageHook(kMsgRouteCalculated, this, &rm::OnReplanResultHook, reinterpret_cast<intptr_t>(progress_));
    resultHooked_ = true;
}

// May be called repeatedly: the flag makes a second call, such as the destructor's after an
// answer, do nothing.
void RouteMenuPage::UnhookResult() {
    if (resultHooked_)
        RemoveMessageHook(kMsgRouteCalculated, this, &rm::OnReplanResultHook, reinterpret_cast<intptr_t>(progress_));
    resultHooked_ = false;
}

// Call after UnhookResult. The member is cleared before Destroy, so anything that calls back
// meanwhile finds no page, and a progress window that is already gone is not destroyed twice.
void RouteMenuPage::DestroyProgress() {
    RouteProgressPage* page = progress_;
    progress_ = nullptr;
    if (page != nullptr && (pgWidgetRegistry == nullptr || pgWidgetRegistry->FindByWindow(progressWindow_) == page))
        page->Destroy();
}

void RouteMenuPage::ShowFailure(int32_t messageId) {
    char line[64];
    std::snprintf(line, sizeof line, "route page=%s message=%d", kPageClass, messageId);
    PageReport(line);
    Hide();
    // The menu stays hidden under the box and returns through the box's destroy hook.
    ShowMessageBoxEx(messageId, rm::kMessageStyle, 0, gMessageBoxWidth, MSG_DESTROY, this, &rm::OnChildClosedHook);
}

// Takes over the route: each path either installs it in the engine or frees it.
void RouteMenuPage::OnReplanResult(Route* route) {
    UnhookResult();
    // Read before FreeRoute, since the message is chosen from it afterwards. A null route is
    // treated as out of memory.
    const int32_t code = route != nullptr ? route->status : kRouteNoMemory;
    NaviEngine* engine = rm::Services().engine;
    // A good route without an engine to take it also ends here, with code 0 and so with the
    // general failure message.
    if (code != 0 || engine == nullptr) {
        FreeRoute(route);
        ShowFailure(code == kRouteCancelled ? rm::kCancelledMessage : rm::kFailedMessage);
        DestroyProgress();
        return;
    }

    // When the install is refused the route still belongs to this method and is freed; after a
    // success it must not be.
    if (!InstallReplannedRoute(*engine, route, rm::VehicleMode() ? 1 : 0)) {
        FreeRoute(route);
        ShowFailure(rm::kFailedMessage);
        DestroyProgress();
        return;
    }

    DestroyProgress();
    OpenConfirmation();
}

void RouteMenuPage::OpenConfirmation() {
    // Numbers only: the confirmation takes the last route's texts, as the
    // main menu's route information opens it.
    int32_t nameId = -1;
    MapPoint point;
    uint8_t side = 3;
    if (const LastRouteRec* last = rm::LastRecord()) {
        nameId = last->roadNameId;
        side = last->roadSide;
        if (MapDb* db = rm::Services().db) {
            RoadView view;
            // If the view does not open, the point keeps its default value and the confirmation
            // still opens. Close pairs with a successful Open only.
            if (view.Open(db) == 0) {
                point = GetLinkDisplayPoint(view, last->destLink, last->destCode);
                view.Close();
            }
        }
    }
    PageRequest request;
    request.target = "DestConfirmPage";
    // argCount makes five of these count: name id, x, y, side and a zero. Without a last route the
    // name id is -1 and the side 3.
    request.args = {nameId, point.x, point.y, side, 0, 0};
    request.argCount = 5;
    request.owner = this;
    request.opener = kPageClass;
    Hide();
    Page* page = MakePage(request);
    if (page == nullptr) {
        OnChildClosed();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &rm::OnChildClosedHook, 0);
}

void RegisterRouteMenuPages() {
    SetPageMakerFor(RouteMenuPage::kPageClass, [](const PageRequest&) -> Page* { return new RouteMenuPage(nullptr); });
    SetPageMakerFor(RouteTotalsPage::kPageClass, [](const PageRequest& request) -> Page* {
        // The pointer form of any_cast gives null for missing data or another type instead of
        // throwing, and the page then opens without a title.
        const auto* title = std::any_cast<std::u16string>(&request.data);
        if (title == nullptr) return new RouteTotalsPage(nullptr, nullptr, 0);
        return new RouteTotalsPage(nullptr, title->data(), static_cast<int32_t>(title->size()));
    });
}

}  // namespace nav
