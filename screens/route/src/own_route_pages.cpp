/*
 * Lets the user choose a stored own route to drive, and tick stored own routes or route plans for
 * deletion. A chosen entry is copied into the shared own route, whose legs the worker then
 * calculates one at a time: an answer arrives as a message, is appended and leads to the next
 * request, until the engine takes the first leg and the summary opens. Both pages work on objects
 * reached through the route services, so a deletion must first make such an object let go of its
 * entry. A page that opens another hides itself, hooks the other's destruction and shows itself
 * again from there.
 */
#include "nav/screens/route/own_route_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_box.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {
namespace own_route_pages {

constexpr int32_t kOwnRoutesText = 57;
constexpr int32_t kRoutePlansText = 192;
constexpr int32_t kRecordText = 159;
constexpr int32_t kDeleteText = 49;
constexpr int32_t kNoLegsMessage = 6;
constexpr int32_t kDeleteQuestion = 37;
constexpr int32_t kDeleteBoxWidth = 212;
constexpr int32_t kTwoButtons = 2;
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kRouteKind = 1;
constexpr int32_t kRecorderMode = 4;
constexpr uint32_t kRecorderScale = 10000;
constexpr int32_t kRowsShown = 4;

// What a child page of the list page is, for its close.
constexpr int32_t kChildRecorder = 1;
constexpr int32_t kChildDelete = 2;
constexpr int32_t kChildBox = 3;
constexpr int32_t kChildSummary = 4;

const RoutePageServices& Services() { return GetRoutePageServices(); }

// At shut-down the registry deletes every widget without their destroy
// hooks, later ones first: only the registry knows which are gone.
bool PageAlive(const Widget* page, uint16_t window) { return WidgetStillOpen(page, window); }

// The text is copied out of the fixed 256-byte buffer into a string, so it outlives this call.
std::string TitleText(int32_t id) {
    char text[256];
    CopyText(id, text, sizeof text, false);
    return text;
}

// Title, list and the geometry both pages share.
struct ListLayout {
    int32_t width, height, top, fontSize, titleFontSize, rowHeight, buttonHeight, closeWidth;
};

// Width decides the top margin and the list font, height the title font and the row height. A page
// of 800 by 480 gets top 52, font 24 and rows of 90; one of 480 by 272 gets 30, 14 and 48. Other
// heights fall back to rows of 40.
ListLayout LayoutOf(Page* page) {
    ListLayout l{};
    l.width = page->width();
    l.height = page->height();
    const bool wide = l.width == 800;
    l.top = wide ? 52 : 30;
    l.fontSize = wide ? 24 : 14;
    l.titleFontSize = l.height == 480 ? 24 : 14;
    l.rowHeight = l.height == 480 ? 90 : l.height == 272 ? 48 : 40;
    l.buttonHeight = gUiRowHeight(l.height);
    int32_t h = 0;
    // Only the width is used later: the button rows leave that much free at the right edge. The
    // height is fetched because the call answers both.
    page->GetImageSize(gMenuImageSet, kCloseFrame, &l.closeWidth, &h);
    return l;
}

TextLabel* MakeTitle(Page* page, const ListLayout& l, int32_t textId) {
    const std::string text = TitleText(textId);
    auto* title = new TextLabel(page, 1, 1, l.width, l.width == 800 ? 50 : 29, text.c_str());
    title->SetFont("VERA_SANS_B", l.titleFontSize, l.titleFontSize);
    title->textColour = kBlack565;
    title->furtherColour = kGrey565;
    title->backgroundColour = kWhite565;
    title->Show();
    return title;
}

RichList* MakeList(Page* page, const ListLayout& l, bool ticks) {
    // The list leaves l.top free above and below itself: on a page 480 high with top 52 this gives
    // 480 - 104 - 1 = 375. The lower bound of 1 keeps the height positive on a very low page.
    const int32_t height = std::max(l.height - 2 * l.top - 1, 1);
    auto* list = new RichList(page, 0, l.top, l.width, height, gMenuImageSet, kRowsShown, 0, false, true);
    list->rowHeight = l.rowHeight;
    list->SetFontSize(l.fontSize, l.fontSize);
    list->checkMode = ticks;
    list->Show();
    page->AddChild(list);
    return list;
}

// Places the button on the bottom edge of the page, so only its x and width vary. The caller still
// has to attach the click handler.
ImageButton* MakeButton(Page* page, int32_t x, int32_t w, const ListLayout& l, int32_t textId) {
    ImageButton* b = MakeStandardButton(page, x, l.height - l.buttonHeight, w, l.buttonHeight, 2, l.fontSize);
    b->SetText(GetText(textId), nullptr);
    b->Show();
    page->AddChild(b);
    return b;
}

// Handlers and hooks get their page as an untyped pointer. These casts hold only while a handler
// is registered with a page of the matching class as its user.
OwnRoutePage* OwnPage(void* user) { return static_cast<OwnRoutePage*>(user); }
RouteDeletePage* DeletePage(void* user) { return static_cast<RouteDeletePage*>(user); }

void OnOwnRowSelected(void* user, const char*, void*, intptr_t) { OwnPage(user)->OnRouteChosen(); }
void OnRecordClicked(void* user, const char*, void*, intptr_t) { OwnPage(user)->OpenRecorder(); }
void OnOpenDeleteClicked(void* user, const char*, void*, intptr_t) { OwnPage(user)->OpenDeletePage(); }
void OnDeleteRowSelected(void* user, const char*, void*, intptr_t) { DeletePage(user)->OnToggleRow(); }
void OnDeleteClicked(void* user, const char*, void*, intptr_t) { DeletePage(user)->OnDelete(); }

// A null object, or one that holds no entry, counts as inactive, so callers need no check of their
// own before asking.
bool PlanActive(const RoutePlan* plan) { return plan != nullptr && plan->entry() != nullptr && plan->entry()->active; }
bool OwnActive(const OwnRoute* own) { return own != nullptr && own->entry() != nullptr && own->entry()->active; }

// The name of the road nearest to a point, or empty when no road is near.
std::u16string RoadNameAt(MapPoint point) {
    MapDb* db = Services().db;
    if (db == nullptr) return {};
    search::MapReaders readers;
    readers.Open(db);
    if (!readers.roads.isOpen()) return {};
    LinkRef link;
    // SnapToRoad answers 0 when it has set the link; any other answer means there is no road to
    // name.
    if (SnapToRoad(readers.roads, point, &link) != 0) return {};
    RoadTextReaders texts;
    texts.roads = &readers.roads;
    texts.linkNames = &readers.linkNames;
    texts.roadNames = &readers.roadNames;
    texts.header = GetMapHeader(db);
    texts.mapLanguage = gMapLanguage;
    char16_t name[kRoadTextCapacity];
    const int n = GetLinkName(texts, link, name, nullptr, nullptr, false, true, UnnamedRoadText());
    // The count is clamped before it becomes a length: a negative answer gives an empty name, and
    // one above the capacity cannot read past the array.
    return {name, static_cast<size_t>(std::clamp(n, 0, kRoadTextCapacity))};
}

// The stored entry at index is about to go: the object holding it lets it
// go first. An active one ends as stopping the route ends it (the engine's
// route cleared, the entry stored back inactive); one merely loaded is
// unloaded, so that nothing later writes to the entry that takes its place.
template <typename Held>
void ReleaseHeldEntry(Held* held, bool active, int index) {
    // A negative loaded index means that nothing from the list is held, so a removal cannot
    // concern this object.
    if (held == nullptr || held->loadedIndex() < 0) return;
    if (held->loadedIndex() == index) {
        if (active) {
            if (NaviEngine* engine = Services().engine) engine->ClearRoute();
            held->Finish();
        } else {
            held->Reset();
        }
    } else if (held->loadedIndex() > index) {
        // Entries behind the removed one move up by a place, and the held index follows them: with
        // 5 loaded, removing 2 makes it 4. A held index before the removed one stays as it is.
        held->SetLoadedIndex(held->loadedIndex() - 1);
    }
}

}  // namespace own_route_pages
}  // namespace

namespace orp = own_route_pages;

// ---- OwnRoutePage -----------------------------------------------------------------------

OwnRoutePage::OwnRoutePage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    FillList();
    ShowBusyIcon(false, -1, -1);
}

OwnRoutePage::~OwnRoutePage() {
    if (legHooked_) {
        // Nobody is left to take the legs: the worker stops (its late
        // answer reaches a window that is gone and is freed there), and the
        // own route goes back to its list as it was, inactive.
        RouteCalculator* worker = orp::Services().worker;
        // Only a pending route calculation is cancelled. The worker is shared, so work of another
        // kind is left to run.
        if (worker != nullptr && worker->GetPendingKind() == orp::kRouteKind) worker->Cancel();
        Unhook();
        ShowBusyIcon(false, -1, -1);
        DropCurrentLegRoute();
        if (OwnRoute* own = orp::Services().ownRoute) own->SaveToList();
    }
    // The window id is kept beside the pointer because the child may already be deleted; PageAlive
    // has to answer before the pointer is followed.
    if (child_ != nullptr && orp::PageAlive(child_, childWindow_))
        child_->RemoveMessageHook(MSG_DESTROY, this, &OwnRoutePage::OnChildClosedHook, childKind_);
    child_ = nullptr;
}

void OwnRoutePage::BuildLayout() {
    const orp::ListLayout l = orp::LayoutOf(this);
    title_ = orp::MakeTitle(this, l, orp::kOwnRoutesText);
    list_ = orp::MakeList(this, l, false);
    list_->AddEventHandler("item_selected", this, &orp::OnOwnRowSelected, 0);
    // Two equal buttons share what the close image leaves, with one pixel before the first and one
    // between them. Width 480 and a close width of 40 give (480 - 40 - 3) / 2 = 218, so the
    // buttons start at 1 and 220.
    const int32_t each = (l.width - l.closeWidth - 3) / 2;
    recordButton_ = orp::MakeButton(this, 1, each, l, orp::kRecordText);
    recordButton_->AddEventHandler("clicked", this, &orp::OnRecordClicked, 0);
    deleteButton_ = orp::MakeButton(this, each + 2, each, l, orp::kDeleteText);
    deleteButton_->AddEventHandler("clicked", this, &orp::OnOpenDeleteClicked, 0);
}

// Rows are added in the order of the stored list, so a row number is also the index of its entry;
// OnRouteChosen relies on that. Without an own route or a list the page shows no rows and deletion
// is disabled.
void OwnRoutePage::FillList() {
    OwnRoute* own = orp::Services().ownRoute;
    OwnRouteList* stored = own != nullptr ? own->list() : nullptr;
    const int n = stored != nullptr ? stored->count() : 0;
    // Repainting is off while the rows are replaced, so a half-filled list is not painted.
    list_->SetAutoRepaint(false);
    list_->Clear();
    for (int i = 0; i < n; ++i) {
        const OwnRouteEntry* e = stored->GetRoute(i);
        list_->AddItem(new ColourListItem(0, -1, -1, e->name.units.data(), static_cast<int32_t>(e->name.Length()),
                                          kBlack565, kBlue565, kBlue565));
    }
    list_->SetAutoRepaint(true);
    // Recording is offered only while the list has room for another route, deletion only while
    // there is something to delete.
    recordButton_->SetEnabled(n < kMaxOwnRoutes);
    deleteButton_->SetEnabled(n > 0);
}

// Keeps one child at a time, with the window id for the destructor and the kind for OnChildClosed.
// This page is already hidden when a child opens, and OnChildClosed shows it again.
void OwnRoutePage::OpenChild(Page* child, int32_t kind) {
    child_ = child;
    childWindow_ = child->windowId();
    childKind_ = kind;
    child->Show();
    child->AddMessageHook(MSG_DESTROY, this, &OwnRoutePage::OnChildClosedHook, kind);
}

int32_t OwnRoutePage::OnChildClosedHook(void* self, const WndMsg&, intptr_t kind) {
    orp::OwnPage(self)->OnChildClosed(static_cast<int32_t>(kind));
    return 0;
}

void OwnRoutePage::OnChildClosed(int32_t kind) {
    // The delete page is asked whether it changed anything before child_ is cleared. A box or a
    // summary that closes leaves the rows as they are, since neither edits the list.
    const auto* deleted = kind == orp::kChildDelete ? dynamic_cast<const RouteDeletePage*>(child_) : nullptr;
    const bool refill = kind == orp::kChildRecorder || (deleted != nullptr && deleted->changed());
    child_ = nullptr;
    // A recorded own route is listed at once.
    if (refill) FillList();
    Show();
}

void OwnRoutePage::OpenRecorder() {
    Hide();
    MapBrowseArgs args;
    args.mode = orp::kRecorderMode;
    args.pickKind = orp::kRecorderMode;
    // The recorder opens centred on the position in the shared state; without that state the
    // arguments keep their own default centre.
    if (const SharedState* state = orp::Services().state)
        args.centre = MapPoint{state->mapEast.load(), state->mapNorth.load()};
    args.scale = orp::kRecorderScale;
    OpenChild(new CtrlHostPage(nullptr, args), orp::kChildRecorder);
}

void OwnRoutePage::OpenDeletePage() {
    Hide();
    OpenChild(new RouteDeletePage(nullptr, RouteDeletePage::kOwnRoutes), orp::kChildDelete);
}

void OwnRoutePage::OnRouteChosen() {
    OwnRoute* own = orp::Services().ownRoute;
    OwnRouteList* stored = own != nullptr ? own->list() : nullptr;
    const int index = list_->selected;
    const OwnRouteEntry* entry = stored != nullptr ? stored->GetRoute(index) : nullptr;
    // A set legHooked_ means that legs are still being calculated. A second choice now would load
    // another entry while answers for the first are on their way.
    if (entry == nullptr || legHooked_) return;
    Hide();
    // The list's entry is copied: the own route keeps its own.
    const OwnRouteEntry chosen = *entry;
    // A negative answer means that there is nothing to calculate. The entry goes back to the list
    // and a message box opens as the child, so closing the box brings this page back.
    if (own->LoadAndPlan(index, chosen) < 0) {
        own->SaveToList();
        OpenChild(MessageBoxPage::ById(orp::kNoLegsMessage, 1, 0, gMessageBoxWidth), orp::kChildBox);
        return;
    }
    // From here the page stays hidden behind the busy icon until FailCalculation shows it or the
    // summary opened by OnCalculate closes.
    ShowBusyIcon(true, -1, -1);
    if (!AskNextLeg()) FailCalculation();
}

// Sends the first leg still without a route to the worker. OnRouteChosen starts the chain and
// OnCalculate calls again after a good leg, so legs are calculated strictly in order and one at a
// time. On false the caller has to run FailCalculation, which also removes the hook.
bool OwnRoutePage::AskNextLeg() {
    OwnRoute* own = orp::Services().ownRoute;
    RouteCalculator* worker = orp::Services().worker;
    // Without a leg (an own route of no points) nothing is calculated and
    // nothing installed.
    RouteRequest* request = own != nullptr && own->HasUnplannedLeg() ? own->ReleaseLegRequest(own->legsPlanned())
                                                                     : nullptr;
    if (request == nullptr || worker == nullptr) {
        // The leg request was released to this function, so it is freed here when there is no
        // worker to take it.
        RouteRequest::Free(request);
        return false;
    }
    // The hook goes in before the first request is sent, so that a quick answer finds its handler.
    // It then stays for the following legs.
    if (!legHooked_) {
        AddMessageHook(kMsgRouteCalculated, this, &OwnRoutePage::OnLegHook, 0);
        legHooked_ = true;
    }
    return worker->Request(orp::kRouteKind, request, windowId(), kMsgRouteCalculated, 0) == 1;
}

// The route in the message passes to OnCalculate, which either appends it to the own route or
// frees it.
int32_t OwnRoutePage::OnLegHook(void* self, const WndMsg& msg, intptr_t) {
    orp::OwnPage(self)->OnCalculate(msg.PayloadAs<Route>());
    return 1;
}

// May be called when no hook is set, as FailCalculation does when the very first request could not
// be made.
void OwnRoutePage::Unhook() {
    if (!legHooked_) return;
    RemoveMessageHook(kMsgRouteCalculated, this, &OwnRoutePage::OnLegHook, 0);
    legHooked_ = false;
}

// TakeLegRoute hands the route over to the caller, so it must be freed here. A negative current
// leg means there is none to take.
void OwnRoutePage::DropCurrentLegRoute() {
    OwnRoute* own = orp::Services().ownRoute;
    if (own != nullptr && own->currentLeg() >= 0) FreeRoute(own->TakeLegRoute(own->currentLeg()));
}

// The common end of a calculation that fails, at whichever leg. It drops the leg's route, stores
// the entry back, clears the active marks in the list and shows the page again. Unhook also resets
// legHooked_, without which OnRouteChosen would refuse the next choice.
void OwnRoutePage::FailCalculation() {
    ShowBusyIcon(false, -1, -1);
    Unhook();
    DropCurrentLegRoute();
    if (OwnRoute* own = orp::Services().ownRoute) {
        own->SaveToList();
        if (own->list() != nullptr) own->list()->ClearActive(1);
    }
    Show();
}

void OwnRoutePage::OnCalculate(Route* route) {
    OwnRoute* own = orp::Services().ownRoute;
    const int leg = own != nullptr ? own->legsPlanned() : -1;
    // A message without a route is reported with the status for lack of memory.
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    if (status != 0 || route == nullptr || own == nullptr || own->entry() == nullptr) {
        PageReport("own leg=" + std::to_string(leg) + " status=" + std::to_string(status) + " length_m=0");
        // One failed leg ends the whole calculation. The own route has not taken this leg yet, so
        // it is freed here.
        FreeRoute(route);
        FailCalculation();
        return;
    }
    // An own route being calculated ends the plan being driven.
    EndActivePlanAndOwnRoute();
    own->AppendLegRoute(route, RouteVehicleMode() ? 1 : 0);
    // leg was read before the append, so it is the index of the leg just added.
    PageReport("own leg=" + std::to_string(leg) + " status=0 length_m=" + std::to_string(own->legDistance(leg)));
    if (own->HasUnplannedLeg()) {
        if (!AskNextLeg()) FailCalculation();
        return;
    }

    ShowBusyIcon(false, -1, -1);
    const OwnRouteEntry* entry = own->entry();
    // The stored count is limited to the slots of the array before the last point is read at
    // points - 1. That point takes the name of the nearest road; an empty name leaves it
    // unchanged.
    const int points = std::min<int>(entry->pointCount, kOwnRoutePointSlots);
    if (points > 0) {
        const std::u16string name = orp::RoadNameAt(entry->points[static_cast<size_t>(points - 1)].point);
        if (!name.empty()) own->SetPointName(points - 1, name.data(), name.size());
    }
    Unhook();

    // The engine takes the first leg only when it answers 1; a refused leg
    // is a failed calculation, and guidance stays as it was.
    const int current = own->currentLeg();
    Route* first = own->TakeLegRoute(current);
    NaviEngine* engine = orp::Services().engine;
    const uint8_t side = own->entry()->points[0].extra;
    if (first == nullptr || engine == nullptr ||
        engine->SetRoute(first, false, RouteVehicleMode() ? 1 : 0, side, 1, true, true) != 1) {
        // After TakeLegRoute the route belongs to this function, so it has to free it when the
        // engine does not take it.
        FreeRoute(first);
        FailCalculation();
        return;
    }
    PageReport("own accepted legs=" + std::to_string(own->legsPlanned()) +
               " length_m=" + std::to_string(own->totalDistance()));
    // The active flag is set in a copy, which is loaded again under the same index.
    // ReleaseHeldEntry depends on it: when this route is deleted later, the flag in the held entry
    // decides whether the engine's route is cleared.
    OwnRouteEntry active = *own->entry();
    active.active = 1;
    own->LoadEntry(own->loadedIndex(), active);
    if (OwnRouteList* stored = own->list(); stored != nullptr && own->loadedIndex() >= 0) {
        // One own route is driven at a time.
        stored->ClearActive(0);
        // The mark is set after ClearActive, which would otherwise wipe it again.
        stored->SetActive(own->loadedIndex(), 1, 1);
    }
    OpenChild(new RouteSummaryPage(nullptr, 1), orp::kChildSummary);
}

// ---- RouteDeletePage ----------------------------------------------------------------------

RouteDeletePage::RouteDeletePage(Widget* parent, int32_t mode) : Page(parent, true, true), mode_(mode) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    FillList();
    ShowBusyIcon(false, -1, -1);
}

RouteDeletePage::~RouteDeletePage() {
    // The question box may have been deleted already at shut-down, so its window is checked before
    // the hook is taken off.
    if (box_ != nullptr && orp::PageAlive(box_, boxWindow_))
        box_->RemoveMessageHook(MSG_DESTROY, this, &RouteDeletePage::OnBoxClosedHook, 0);
    box_ = nullptr;
}

void RouteDeletePage::BuildLayout() {
    const orp::ListLayout l = orp::LayoutOf(this);
    title_ = orp::MakeTitle(this, l, mode_ == kOwnRoutes ? orp::kOwnRoutesText : orp::kRoutePlansText);
    list_ = orp::MakeList(this, l, true);
    list_->AddEventHandler("item_selected", this, &orp::OnDeleteRowSelected, 0);
    deleteButton_ = orp::MakeButton(this, 1, l.width - l.closeWidth - 2, l, orp::kDeleteText);
    deleteButton_->AddEventHandler("clicked", this, &orp::OnDeleteClicked, 0);
}

// Fills the rows from the list that mode_ selects, in stored order, so that RemoveTicked can use
// row numbers as indexes. The delete button stays disabled until OnToggleRow ticks a row.
void RouteDeletePage::FillList() {
    const RoutePageServices& s = orp::Services();
    list_->SetAutoRepaint(false);
    list_->Clear();
    auto add = [this](const ShortName& name) {
        list_->AddItem(new ColourListItem(0, -1, -1, name.units.data(), static_cast<int32_t>(name.Length()),
                                          kBlack565, kBlue565, kBlue565));
    };
    if (mode_ == kOwnRoutes) {
        if (OwnRouteList* stored = s.ownRoute != nullptr ? s.ownRoute->list() : nullptr)
            for (int i = 0; i < stored->count(); ++i) add(stored->GetRoute(i)->name);
    } else {
        if (RecentPlanList* stored = s.plan != nullptr ? s.plan->list() : nullptr)
            for (int i = 0; i < stored->count(); ++i) add(stored->GetPlan(i)->name);
    }
    list_->SetAutoRepaint(true);
    deleteButton_->SetEnabled(false);
}

// A row that does not exist or is of another item type counts as not ticked.
int32_t RouteDeletePage::ticked(int32_t row) const {
    const auto* item = dynamic_cast<const ColourListItem*>(list_->GetItem(row));
    return item != nullptr ? item->ticked : 0;
}

int32_t RouteDeletePage::TickedCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < list_->GetCount(); ++i) n += ticked(i) != 0 ? 1 : 0;
    return n;
}

// Flips the tick of the selected row. The button follows the number of ticks, and the list is
// repainted explicitly because the item is changed behind its back.
void RouteDeletePage::OnToggleRow() {
    auto* item = dynamic_cast<ColourListItem*>(list_->GetSelectedItem());
    if (item == nullptr) return;
    item->ticked = item->ticked != 0 ? 0 : 1;
    deleteButton_->SetEnabled(TickedCount() > 0);
    list_->Invalidate();
}

void RouteDeletePage::OnDelete() {
    // A set box_ means that the question is already open; a second click must not open another.
    if (TickedCount() == 0 || box_ != nullptr) return;
    Hide();
    MessageBoxPage* box = MessageBoxPage::ById(orp::kDeleteQuestion, orp::kTwoButtons, 0, orp::kDeleteBoxWidth);
    box_ = box;
    boxWindow_ = box->windowId();
    box->Show();
    // The box travels as the hook's value, so that OnBoxClosedHook can read its result while it is
    // being destroyed.
    box->AddMessageHook(MSG_DESTROY, this, &RouteDeletePage::OnBoxClosedHook, reinterpret_cast<intptr_t>(box));
}

int32_t RouteDeletePage::OnBoxClosedHook(void* self, const WndMsg&, intptr_t box) {
    RouteDeletePage* page = orp::DeletePage(self);
    // Cleared before the answer is handled, because the box is going and OnDelete refuses to work
    // while box_ is set.
    page->box_ = nullptr;
    page->OnDeleteAnswer(reinterpret_cast<MessageBoxPage*>(box)->result);
    return 0;
}

void RouteDeletePage::OnDeleteAnswer(int32_t answer) {
    // Only the answer 1 deletes. After another answer the ticks are kept and the page returns as
    // it was.
    if (answer == 1) RemoveTicked();
    Show();
}

void RouteDeletePage::RemoveTicked() {
    const RoutePageServices& s = orp::Services();
    RoutePlan* plan = s.plan;
    OwnRoute* own = s.ownRoute;
    std::vector<int32_t> removed;
    // From the last row to the first, so that the indexes still to come
    // stay those of the rows.
    for (int32_t i = list_->GetCount() - 1; i >= 0; --i) {
        if (ticked(i) == 0) continue;
        bool gone = false;
        if (mode_ == kOwnRoutes) {
            if (own != nullptr && own->list() != nullptr) {
                // The release comes before the removal, while i still names the entry in the
                // unshifted list. Activity is read afresh for each row because an earlier release
                // may have ended it. With 4 loaded and rows 1 and 3 ticked, removing 3 makes the
                // held index 3 and removing 1 makes it 2, where the entry now stands.
                orp::ReleaseHeldEntry(own, orp::OwnActive(own), i);
                gone = own->list()->Remove(i);
            }
        } else if (plan != nullptr && plan->list() != nullptr) {
            orp::ReleaseHeldEntry(plan, orp::PlanActive(plan), i);
            gone = plan->list()->Remove(i);
        }
        if (gone) removed.push_back(i);
    }
    // When no removal succeeded, nothing is saved and changed_ stays as it was.
    if (removed.empty()) return;
    if (mode_ == kOwnRoutes) {
        // The pointers need no further check: an index gets into removed only after the list was
        // reached through them.
        own->list()->Save();
    } else {
        plan->list()->Save();
    }
    // OwnRoutePage reads this through changed() when the page closes, to decide whether to fill
    // its own rows again.
    changed_ = 1;
    std::string line = "delete mode=" + std::to_string(mode_) + " removed=";
    // The indexes were gathered from the last row to the first, so they are walked backwards to be
    // reported in rising order: 3 and 1 become "1,3".
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        line += (it == removed.rbegin() ? "" : ",") + std::to_string(*it);
    PageReport(line);
    FillList();
}

void RegisterOwnRoutePages() {
    SetPageMakerFor(OwnRoutePage::kPageClass, [](const PageRequest&) -> Page* { return new OwnRoutePage(nullptr); });
    SetPageMakerFor(RouteDeletePage::kPageClass, [](const PageRequest& r) -> Page* {
        // A request without arguments opens the page for route plans.
        return new RouteDeletePage(nullptr, r.argCount > 0 ? r.args[0] : RouteDeletePage::kPlans);
    });
}

}  // namespace nav
