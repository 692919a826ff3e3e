/*
 * Shows traffic events in two lists, all of them and those on the route, and lets the driver
 * re-plan the route from here. The entry vectors are the shared state: list rows follow their
 * order, captions show their sizes, and the detail page borrows one of them. A re-plan runs from
 * building the request, through a progress page and the calculated-route message, to installing
 * the route and opening a confirmation page or a failure box. The page hides while such a child is
 * open, and destroy hooks on the children clear its pointers and bring it back.
 */
#include "nav/screens/menu/tmc_event_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/menu/tmc_event_detail_page.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_recalc_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace tmc_event_page {

constexpr int32_t kTepAllCaptionText = 39;
constexpr int32_t kTepRouteCaptionText = 203;
constexpr int32_t kTepReplanText = 142;
constexpr int32_t kTepCancelledMessage = 7;
constexpr int32_t kTepFailedMessage = 8;
constexpr int32_t kTepMessageStyle = 2;
constexpr int32_t kTepTabFrame = 32;
constexpr int32_t kTepTabPressedFrame = 35;
constexpr int32_t kTepCloseFrame = 13;
constexpr int32_t kTepRefreshIcon = 91;
constexpr int32_t kTepRefreshPressedIcon = 92;
// Destination side passed to the confirmation page when there is no last-route record to take it
// from.
constexpr uint8_t kTepUnknownSide = 3;

const RoutePageServices& TepServices() { return GetRoutePageServices(); }

TmcEventPage* TepSelf(void* user) { return static_cast<TmcEventPage*>(user); }

// The page services take precedence and the global is the fallback. The choice is made on every
// call, so callers need not cache the pointer, and they must still cope with null.
SharedState* TepState() { return TepServices().state != nullptr ? TepServices().state : pgSharedState; }

const Settings* TepSettings() { return TepServices().settings != nullptr ? TepServices().settings : pgSettings; }

// The vehicle as the rows see it: the shared position, the matched
// heading and the settings' unit.
TmcEventViewpoint TepViewpoint() {
    // Each source is optional; a missing one leaves that field at its default, or the unit at 0.
    // PeekMatchedPosition reports success with a non-zero value, and the heading is taken only
    // then.
    TmcEventViewpoint v;
    if (const SharedState* state = TepState()) v.position = MapPoint{state->mapEast.load(), state->mapNorth.load()};
    if (pgPositionTracker != nullptr) {
        MatchedPosition m;
        if (pgPositionTracker->PeekMatchedPosition(&m) != 0) v.heading = m.heading;
    }
    const Settings* settings = TepSettings();
    v.unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    v.language = gMapLanguage;
    return v;
}

// "%s [%d]" of a caption text and a count.
std::u16string TepCaption(int32_t textId, size_t count) {
    // A missing table text counts as empty, so the count still shows: "Events" with 3 entries
    // becomes "Events [3]", and no text becomes " [3]".
    const char* text = GetText(textId);
    std::string caption = text != nullptr ? text : "";
    caption += " [" + std::to_string(count) + "]";
    return Utf8ToUtf16String(caption);
}

void TepStyleCaptions(ImageButton* b) {
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
}

void TepOnTabClicked(void* user, const char*, void*, intptr_t tab) {
    TmcEventPage* page = TepSelf(user);
    page->SelectTab(static_cast<int32_t>(tab));
    // Repaints even when SelectTab returned early because the tab was already chosen.
    page->Invalidate();
}

void TepOnRefreshClicked(void* user, const char*, void*, intptr_t) { TepSelf(user)->Refresh(); }

void TepOnReplanClicked(void* user, const char*, void*, intptr_t) { TepSelf(user)->Replan(); }

void TepOnItemSelected(void* user, const char*, void*, intptr_t tab) {
    TmcEventPage* page = TepSelf(user);
    // The tab number was bound when the handler was added, so it tells which list sent the event.
    // An event from the list not currently chosen is dropped, since OpenDetail would apply its row
    // to the other tab's entries.
    if (page->currentTab() != static_cast<int32_t>(tab)) return;
    if (ListCtrl* list = page->list(static_cast<int32_t>(tab))) page->OpenDetail(list->selected);
}

}  // namespace tmc_event_page
}  // namespace

using namespace tmc_event_page;

TmcEventPage::TmcEventPage(Page* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The order matters: the fill writes into widgets that BuildLayout creates, and the first tab
    // is chosen by whether the fill found route events. With none on the route the page opens on
    // the full list.
    BuildLayout();
    UpdateReplanState();
    FillLists();
    SelectTab(entries_[kRouteTab].empty() ? kAllTab : kRouteTab);
    ShowBusyIcon(false, -1, -1);
}

TmcEventPage::~TmcEventPage() {
    // These pointers may outlive their windows. Each is checked together with the window id noted
    // at opening, and a stale one is dropped before anything below dereferences it.
    if (detail_ != nullptr && !WidgetStillOpen(detail_, detailWindow_)) detail_ = nullptr;
    if (box_ != nullptr && !WidgetStillOpen(box_, boxWindow_)) box_ = nullptr;
    if (progress_ != nullptr && !WidgetStillOpen(progress_, progressWindow_)) progress_ = nullptr;
    // A detail page still open borrows the entries: it goes first.
    if (detail_ != nullptr) {
        // The hook goes first, so that destroying the detail page does not call back into a page
        // that is itself being destroyed.
        detail_->RemoveMessageHook(MSG_DESTROY, this, &TmcEventPage::OnDetailClosedHook, 0);
        detail_->Destroy();
        detail_ = nullptr;
    }
    // The box is left open; only its hook back to this page is removed.
    if (box_ != nullptr) box_->RemoveMessageHook(MSG_DESTROY, this, &TmcEventPage::OnBoxClosedHook, 0);
    if (resultHooked_) {
        // A request already handed to the worker is stopped, so that no late
        // result is calculated for a window that is gone.
        const bool handed = progress_ == nullptr || !progress_->requestPending();
        RouteCalculator* worker = TepServices().worker;
        if (handed && worker != nullptr && worker->GetPendingKind() == 1) worker->Cancel();
        UnhookResult();
    }
    DestroyProgress();
}

void TmcEventPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    // Default geometry, three rows of 50 with font size 14. A height of 480 gets four rows of 90
    // and a larger font, 272 gets four rows of 47.
    int32_t rows = 3, rowHeight = 50, f = 14;
    if (H == 480) {
        rows = 4;
        rowHeight = 90;
        f = 24;
    } else if (H == 272) {
        rows = 4;
        rowHeight = 47;
    }
    int32_t w32 = 0, h32 = 0, w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kTepTabFrame, &w32, &h32);
    GetImageSize(gMenuImageSet, kTepCloseFrame, &w13, &h13);

    // The two tabs share what the refresh button leaves free. For a width of 800, t is 696 / 2 - 4
    // = 344: the tabs start at 1 and 347, the second ends at 691, and the refresh button begins at
    // 697.
    const int32_t t = (W - 104) / 2 - 4;
    for (int32_t tab = 0; tab < 2; ++tab) {
        auto* b = new ImageButton(this, tab == 0 ? 1 : t + 3, 0, t, h32, gMenuImageSet, 1, true);
        b->SetImages(kTepTabFrame, kTepTabPressedFrame, kTepTabFrame, kTepTabFrame);
        b->SetFont("VERA_SANS_B", f, f);
        TepStyleCaptions(b);
        // The loop index travels as handler data and comes back as the tab argument, so one
        // handler serves both buttons. The lists below do the same.
        b->AddEventHandler("clicked", this, &TepOnTabClicked, tab);
        b->Show();
        AddChild(b);
        tabs_[static_cast<size_t>(tab)] = b;
    }

    refresh_ = new ImageButton(this, W - 103, 0, 102, wide ? 50 : 30, gMenuImageSet, 3, true);
    refresh_->SetImages(196, 204, 196, 196);
    refresh_->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    refresh_->SetIconSet(gMenuImageSet);
    refresh_->SetIcon(kTepRefreshIcon, kTepRefreshPressedIcon);
    TepStyleCaptions(refresh_);
    refresh_->AddEventHandler("clicked", this, &TepOnRefreshClicked, 0);
    refresh_->Show();
    AddChild(refresh_);

    // The list begins under the tabs, at h32, and stops short of the bottom to leave room for the
    // re-plan button.
    const int32_t listHeight = H - h32 - 31 - (wide ? 24 : 0);
    for (int32_t tab = 0; tab < 2; ++tab) {
        auto* list = new ListCtrl(this, 0, h32, W, listHeight, gMenuImageSet, rows, 0, false, true);
        list->rowHeight = rowHeight;
        list->rowPainter = 1;
        // A font the list already holds is released before its handle is overwritten; otherwise
        // the handle would be lost. -1 means it holds none.
        if (list->font != -1) list->ReleaseFont(list->font);
        list->font = list->GetFont("VERA_SANS_IB");
        list->SetFontSize(f, f);
        list->partColourA = kGrey565;
        list->SetHighlightMode(0, "VERA_SANS_B", f - 2, f - 2, kGrey565);
        list->AddEventHandler("item_selected", this, &TepOnItemSelected, tab);
        AddChild(list);
        lists_[static_cast<size_t>(tab)] = list;
    }

    // The row height comes from an optional function pointer; 34 is used when none is set.
    const int32_t rowH = gUiRowHeight != nullptr ? gUiRowHeight(H) : 34;
    // The width stops short by w13, the width of the close frame, which keeps the bottom right
    // corner free.
    replan_ = new ImageButton(this, 1, H - h13, W - w13 - 2, rowH, gMenuImageSet, 2, true);
    replan_->SetImages(196, 204, 196, 196);
    replan_->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    replan_->SetFont("VERA_SANS_B", f, f);
    TepStyleCaptions(replan_);
    const char* caption = GetText(kTepReplanText);
    replan_->SetText(caption != nullptr ? caption : "", nullptr);
    replan_->AddEventHandler("clicked", this, &TepOnReplanClicked, 0);
    replan_->Show();
    AddChild(replan_);
}

void TmcEventPage::SelectTab(int32_t tab) {
    // Accepting just these two values keeps tab_ usable as an index into entries_ and lists_ once
    // a tab has been chosen.
    if (tab != kAllTab && tab != kRouteTab) return;
    if (tab == tab_) return;
    tab_ = tab;
    for (int32_t k = 0; k < 2; ++k) {
        ListCtrl* list = lists_[static_cast<size_t>(k)];
        ImageButton* button = tabs_[static_cast<size_t>(k)];
        if (list != nullptr) {
            if (k == tab) {
                list->Show();
            } else {
                list->Hide();
            }
        }
        // Both buttons are updated, so that the one left behind loses its selected look.
        if (button != nullptr) button->SetSelected(k == tab);
    }
}

void TmcEventPage::FillLists() {
    // Both vectors are emptied first: without a traffic manager both lists end up empty, and
    // without an engine the route list does. The captions then show 0 instead of an old count.
    for (TmcEventEntries& e : entries_) e.clear();
    if (TmcMgr* manager = pgTmcMgr) {
        entries_[kAllTab] = FillAllTmcEvents(*manager, TepViewpoint().position);
        if (NaviEngine* engine = TepServices().engine)
            entries_[kRouteTab] = FillRouteTmcEvents(*manager, *engine, manager->roads());
    }
    // Captions and rows are derived from entries_, so they follow the fill. Code that changes
    // entries_ elsewhere has to run these three calls too, or row numbers no longer match the
    // entries.
    UpdateCaptions();
    FillRows(kAllTab);
    FillRows(kRouteTab);
}

void TmcEventPage::UpdateCaptions() {
    const int32_t texts[2] = {kTepAllCaptionText, kTepRouteCaptionText};
    for (int32_t tab = 0; tab < 2; ++tab) {
        ImageButton* b = tabs_[static_cast<size_t>(tab)];
        if (b == nullptr) continue;
        const std::u16string caption = TepCaption(texts[tab], entries_[static_cast<size_t>(tab)].size());
        b->SetTextW(caption.data(), static_cast<int32_t>(caption.size()), nullptr);
    }
}

void TmcEventPage::FillRows(int32_t tab) {
    ListCtrl* list = lists_[static_cast<size_t>(tab)];
    if (list == nullptr) return;
    list->Clear();
    // Repainting is off while rows are added and must come back on at the end. The early return
    // for a missing list sits above this line, so no path leaves it off.
    list->SetAutoRepaint(false);
    TmcMgr* manager = pgTmcMgr;
    const TmcEventEntries& entries = entries_[static_cast<size_t>(tab)];
    if (manager != nullptr && !entries.empty()) {
        // One item is added per entry, in the same order, which is what lets OpenDetail use the
        // selected row as an index. The distance text comes from the entry as measured at the
        // fill, while the arrow uses the viewpoint read here.
        for (const TmcEventRow& r : MakeTmcEventRows(*manager, entries, TepViewpoint())) {
            auto* item = new TextListItem(r.heading.data(), static_cast<int32_t>(r.heading.size()));
            item->SetText(r.second.data(), static_cast<int32_t>(r.second.size()));
            item->SetSubTextW(r.text.data(), static_cast<int32_t>(r.text.size()));
            item->colour = TmcSeverityColour(r.severity);
            item->further[0] = gMenuImageSet;
            item->further[1] = r.categoryFrame;
            item->extra[0] = gMenuImageSet;
            item->extra[1] = r.arrowFrame;
            item->extra[2] = r.extentFrame;
            item->SetData(r.distance.c_str(), 0);
            item->painterWords[1] = kBlack565;
            item->painterWords[2] = kBlue565;
            item->painterWords[3] = kBlack565;
            item->painterWords[4] = kGrey565;
            item->painterWords[5] = kWhite565;
            list->AddItem(item);
        }
    }
    list->SetAutoRepaint(true);
}

void TmcEventPage::Refresh() {
    ShowBusyIcon(true, -1, -1);
    FillLists();
    ShowBusyIcon(false, -1, -1);
}

void TmcEventPage::UpdateReplanState() {
    bool enabled = false;
    if (NaviEngine* engine = TepServices().engine) {
        // The hold lasts only for this block, so the route is free again before the button is
        // touched. A route without links leaves the button disabled, in line with Replan, which
        // would return without doing anything.
        RouteHold hold(*engine);
        enabled = hold.route() != nullptr && hold.route()->linkCount() > 0;
    }
    if (replan_ != nullptr) replan_->SetEnabled(enabled);
}

void TmcEventPage::OpenDetail(int32_t row) {
    // One detail page at a time, and none before a tab has been chosen, because tab_ is used as an
    // index right below.
    if (detail_ != nullptr || tab_ < 0) return;
    TmcEventEntries& entries = entries_[static_cast<size_t>(tab_)];
    const int32_t count = static_cast<int32_t>(entries.size());
    if (row < 0 || row >= count) return;
    Hide();
    // The detail page receives a pointer to the entries, not a copy, so the vector must stay alive
    // and unchanged in size while it is open. Hiding this page keeps its refresh button out of
    // reach meanwhile.
    TmcEventDetailPage* page = tab_ == kRouteTab ? TmcEventDetailPage::CreateForRoute(nullptr, row, count, &entries)
                                                 : new TmcEventDetailPage(nullptr, row, count, &entries);
    // The route variant may yield no page; this page was hidden already, so it has to be shown
    // again.
    if (page == nullptr) {
        Show();
        return;
    }
    detail_ = page;
    detailWindow_ = page->windowId();
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &TmcEventPage::OnDetailClosedHook, 0);
}

int32_t TmcEventPage::OnDetailClosedHook(void* self, const WndMsg& msg, intptr_t) {
    TmcEventPage* page = TepSelf(self);
    TmcEventDetailPage* detail = page->detail_;
    // A destroy message for some other window is ignored.
    if (detail == nullptr || detail->windowId() != msg.windowId) return 0;
    // The index is read before the pointer is cleared; it carries the event last viewed back to
    // the list selection.
    const int32_t index = detail->currentIndex();
    page->detail_ = nullptr;
    page->OnChildClosed(index);
    return 0;
}

// Common way back from a detail page or a box. Callers without a row to restore pass -1, which
// leaves the selection alone. The re-plan button is refreshed because the route may have changed
// in the meantime.
void TmcEventPage::OnChildClosed(int32_t index) {
    Show();
    if (tab_ >= 0) {
        ListCtrl* list = lists_[static_cast<size_t>(tab_)];
        if (list != nullptr && index >= 0 && index < list->GetCount()) list->SetSelection(index);
    }
    UpdateReplanState();
}

void TmcEventPage::Replan() {
    NaviEngine* engine = TepServices().engine;
    // A hooked result or an open progress page means a re-plan is still under way, so a second one
    // is not started.
    if (engine == nullptr || resultHooked_ || progress_ != nullptr) return;
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr || route->links.empty()) return;

    const RecalcParams p = ReplanFromVehicle(*engine, *route);
    RouteRequest* request = BuildRecalcRequest(*route, p);
    // This return comes before Hide, so when no request can be built the page simply stays
    // visible.
    if (request == nullptr) return;

    const std::unique_ptr<search::MapReaders> readers = OpenRecalcReaders();
    // The start name is taken from the route's current link, which is why it is read while the
    // route is still held.
    const std::u16string startName = RecalcStartName(readers.get(), route->links[static_cast<size_t>(p.current)]);
    // The request is built: the route is not read again.
    hold.Release();

    PageReport(RecalcRequestLine(p, *request));
    Hide();
    // The progress page takes the request; requestPending tells whether it still has it. Its
    // window id is noted for the check in the destructor.
    progress_ = new RouteProgressPage(nullptr, windowId(), request, 0);
    progressWindow_ = progress_->windowId();
    progress_->AddMessageHook(MSG_DESTROY, this, &TmcEventPage::OnProgressDestroyedHook, 0);
    progress_->SetNameText(startName.data(), static_cast<int32_t>(startName.size()));
    // Destination name and address are shown only when a last-route store exists; an empty address
    // leaves that line unset.
    if (const LastRoute* last = TepServices().lastRoute) {
        const LastRouteRec& rec = last->record();
        const std::u16string_view dest = rec.destName.View();
        progress_->SetStreetText(dest.data(), static_cast<int32_t>(dest.size()));
        const std::u16string address = RecalcDestinationAddress(readers.get(), rec);
        if (!address.empty()) progress_->SetAddressText(address.data(), static_cast<int32_t>(address.size()));
    }
    progress_->Show();
    AddMessageHook(kMsgRouteCalculated, this, &TmcEventPage::OnResultHook, 0);
    resultHooked_ = true;
}

int32_t TmcEventPage::OnResultHook(void* self, const WndMsg& msg, intptr_t) {
    TepSelf(self)->OnReplanResult(msg.PayloadAs<Route>());
    return 1;
}

int32_t TmcEventPage::OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t) {
    TmcEventPage* page = TepSelf(self);
    RouteProgressPage* progress = page->progress_;
    if (progress == nullptr || progress->windowId() != msg.windowId) return 0;
    // Closed by someone else (every page popped): a request it never
    // handed over goes with it, and no result will come.
    if (progress->requestPending()) page->UnhookResult();
    page->progress_ = nullptr;
    return 0;
}

void TmcEventPage::OnReplanResult(Route* route) {
    // Unhooking comes first on every path: one request brings one result, and Replan refuses to
    // start while the hook is set.
    UnhookResult();
    // A message without a route is treated as out of memory and ends in the general failure box;
    // only a cancelled calculation gets its own message.
    const int32_t code = route != nullptr ? route->status : kRouteNoMemory;
    NaviEngine* engine = TepServices().engine;
    if (code != 0 || engine == nullptr) {
        // The result belongs to this method until it is installed, so each failing path frees it.
        // After a successful install it must not be freed here.
        FreeRoute(route);
        DestroyProgress();
        ShowFailure(code == kRouteCancelled ? kTepCancelledMessage : kTepFailedMessage);
        return;
    }

    if (!InstallReplannedRoute(*engine, route, RecalcVehicleMode() ? 1 : 0)) {
        FreeRoute(route);
        DestroyProgress();
        ShowFailure(kTepFailedMessage);
        return;
    }
    const LastRoute* lastStore = TepServices().lastRoute;
    // Guidance starts only once the new route is installed.
    engine->StartGuidance();
    DestroyProgress();

    // The confirmation of the last route's destination, as the route
    // options page opens it after its re-plan.
    PageRequest request;
    request.target = "DestConfirmPage";
    int32_t nameId = -1;
    MapPoint point;
    uint8_t destSide = kTepUnknownSide;
    if (lastStore != nullptr) {
        const LastRouteRec& last = lastStore->record();
        nameId = last.roadNameId;
        destSide = last.roadSide;
        if (MapDb* db = TepServices().db) {
            RoadView view;
            // Open returns 0 on success, and the view is closed only in that case. Without a
            // database or an opened view, the point keeps its default value.
            if (view.Open(db) == 0) {
                point = GetLinkDisplayPoint(view, last.destLink, last.destCode);
                view.Close();
            }
        }
    }
    request.args = {nameId, point.x, point.y, destSide, 0, 0};
    request.argCount = 5;
    request.owner = this;
    request.opener = kPageClass;
    Page* page = MakePage(request);
    if (page == nullptr) {
        // Replan hid this page, so without a confirmation page it must be brought back here, or
        // nothing would be left on screen from this flow.
        OnChildClosed(-1);
        return;
    }
    box_ = page;
    boxWindow_ = page->windowId();
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &TmcEventPage::OnBoxClosedHook, 0);
}

// Reports the failure and replaces this page with a message box. The box shares box_ and its close
// hook with the confirmation page, so closing either one brings this page back.
void TmcEventPage::ShowFailure(int32_t messageId) {
    char line[64];
    std::snprintf(line, sizeof line, "route page=%s message=%d", kPageClass, messageId);
    PageReport(line);
    Hide();
    MessageBoxPage* box = MessageBoxPage::ById(messageId, kTepMessageStyle, 0, gMessageBoxWidth);
    box_ = box;
    boxWindow_ = box->windowId();
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &TmcEventPage::OnBoxClosedHook, 0);
}

int32_t TmcEventPage::OnBoxClosedHook(void* self, const WndMsg& msg, intptr_t) {
    TmcEventPage* page = TepSelf(self);
    // Reacts only to the window held in box_; after the pointer is cleared, further destroy
    // messages have no effect.
    if (page->box_ == nullptr || page->box_->windowId() != msg.windowId) return 0;
    page->box_ = nullptr;
    page->OnChildClosed(-1);
    return 0;
}

// May be called at any time: the flag makes a second call harmless and also tells Replan that no
// result is awaited.
void TmcEventPage::UnhookResult() {
    if (resultHooked_) RemoveMessageHook(kMsgRouteCalculated, this, &TmcEventPage::OnResultHook, 0);
    resultHooked_ = false;
}

void TmcEventPage::DestroyProgress() {
    RouteProgressPage* page = progress_;
    if (page == nullptr) return;
    // The pointer is cleared and the hook removed before Destroy, so OnProgressDestroyedHook does
    // not run for a close that this page makes itself. That hook is meant for closes from
    // elsewhere.
    progress_ = nullptr;
    page->RemoveMessageHook(MSG_DESTROY, this, &TmcEventPage::OnProgressDestroyedHook, 0);
    page->Destroy();
}

}  // namespace nav
