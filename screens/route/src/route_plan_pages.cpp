/*
 * Builds the screens for editing stored route plans: the plan list, the editor for one plan, the
 * button strip that pops up over a selected stop, and the box with a stop's leg options. The
 * editor works on its own copy, plan_, and the stored list takes over edits when OnSave runs.
 * Child pages hide their opener and report back through a MSG_DESTROY hook, which shows the opener
 * again and reads the answer from the closing page. plan_->stops, stopTexts_ and the rows of
 * stopList_ run in parallel by stop index, so a change to one has to be made to all three. An edit
 * disables Calculate until the plan is saved.
 */
#include "nav/screens/route/route_plan_pages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "nav/core/bit_set.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/plan/stop_order.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/own_route_pages.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_box.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {
namespace route_plan_pages {

constexpr const char* kBold = "VERA_SANS_B";
// Room a caption leaves to its button's frame.
constexpr int32_t kCaptionMargin = 8;
constexpr const char* kItalicBold = "VERA_SANS_IB";
constexpr const char* kNormal = "VERA_SANS_N";

// Texts of the main section.
constexpr int32_t kAddText = 53;
constexpr int32_t kSaveText = 48;
constexpr int32_t kCalculateText = 44;
constexpr int32_t kCalculateVehicleText = 60;
constexpr int32_t kPlansText = 192;  // the list's title and a new plan's name
constexpr int32_t kNewPlanText = 196;
constexpr int32_t kDeleteText = 197;
constexpr int32_t kRenameText = 200;
constexpr int32_t kStartText = 201;
constexpr int32_t kBoxTitleText = 46;
constexpr int32_t kFirstCaptionText = 80;  // 80 to 83: kind 0, kind 1, option B, option C
constexpr int32_t kConfirmText = 87;
// Texts of section B (0 is search::kUnnamedRoadTextB).
constexpr int32_t kKeyboardTitleTextB = 1;

// "MENU" frames.
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kStartIconFrame = 94;
constexpr int32_t kOrderFrame = 91;
constexpr int32_t kOrderPressedFrame = 92;
constexpr int32_t kDestinationFrame = 38;
constexpr int32_t kFixedDestinationFrame = 95;
constexpr int32_t kPopupButtonFrame = 98;
constexpr int32_t kPopupButtonPressedFrame = 101;
// Indexed like the popup's buttons: entry i is the icon of button i, and i is also the value
// OnPopupButton receives. Entry 1 is the plain destination icon, which UpdateToggleIcon later
// exchanges for the fixed one and back.
constexpr int32_t kPopupIcons[6] = {104, kDestinationFrame, 106, 108, 110, 112};
constexpr int32_t kToggleFrame = 51;
constexpr int32_t kToggleMarkFrame = 52;
constexpr int32_t kBoxTopLeftFrame = 114;
constexpr int32_t kBoxTopFrame = 115;
constexpr int32_t kBoxTopRightFrame = 116;
constexpr int32_t kBoxBottomLeftFrame = 117;
constexpr int32_t kBoxBottomFrame = 118;
constexpr int32_t kBoxBottomRightFrame = 119;

// The select-a-point menu answers with a PositionRecord.
constexpr int32_t kRecordSelection = 1;
// The leg-options box's captions are fitted narrower than this.
constexpr int32_t kCaptionFitWidth = 100;

const RoutePageServices& Services() { return GetRoutePageServices(); }

// Null when there is no plan object. Each caller has to test for that: the pages then show an
// empty list or open a new plan, and saving does nothing.
RecentPlanList* PlanList() {
    RoutePlan* plan = Services().plan;
    return plan != nullptr ? plan->list() : nullptr;
}

// Turns a missing text into an empty string, because the result goes straight into string_view and
// char_traits::length, and neither accepts a null pointer.
const char* TextOr(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

// Text longer than ShortName::kMaxUnits is cut to that length before the copy, so callers may pass
// texts of any length.
void SetName(ShortName* name, std::u16string_view text, int flag) {
    SetShortName(name, text.data(), static_cast<uint32_t>(std::min(text.size(), ShortName::kMaxUnits)), flag);
}

// Everything of a stop but its reached state, which stays with the slot.
void MoveStopKeepingState(const PlanStop& from, PlanStop* to) {
    const uint8_t state = to->state;
    *to = from;
    to->state = state;
}

// A point's texts from the map: its street (with the house number) as a
// name, and the postcode and places as the address line.
struct PointTexts {
    // Stays false without map readers or when the lookup fails. True does not promise a name, so
    // callers that want to use the name also test that it is not empty.
    bool found = false;
    std::u16string name;
    std::u16string address;
    // The name id the lookup settled on, -1 if there was no lookup or it failed. A new plan stores
    // it as its startValue, which is handed back as nameId when the stored plan is opened.
    int64_t chosenId = -1;
};

// The road is link, or without one the road nearest the point; a point
// without a road gives empty texts.
PointTexts PointTextsAt(search::MapReaders* r, MapPoint point, int32_t nameId, std::string_view house,
                        const LinkRef* link = nullptr) {
    PointTexts out;
    if (r == nullptr) return out;
    const char* unnamed = GetTextB(search::kUnnamedRoadTextB);
    search::AddressText address;
    if (search::GetPointAddressText(*r, point, link, nameId, house, unnamed != nullptr ? unnamed : "", &address) != 0)
        return out;
    out.found = true;
    out.name = std::move(address.first);
    out.address = std::move(address.second);
    out.chosenId = address.chosenId;
    return out;
}

// Holds the replaceable ordering function in a function-local static, so it exists from the first
// call on, whichever of the setter and OrderStops comes first. It is returned by reference because
// SetPlanStopOrderer assigns through it.
PlanStopOrderFn& Orderer() {
    static PlanStopOrderFn orderer;
    return orderer;
}

// The answer goes into order as stop indexes in visiting sequence. OnOptimize takes a negative
// return value as a failure. An installed function may return anything, which is why its answer
// still goes through SettleOrder.
int OrderStops(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast) {
    if (Orderer()) return Orderer()(origin, n, stops, order, fixedLast);
    return OptimizeStopOrder(origin, n, stops, order, fixedLast);
}

// The order as a permutation of 0..n-1 with a fixed destination last, or
// false when the answer is not a permutation (then nothing is moved: a
// repeated index would drop a stop).
bool SettleOrder(int n, const int* order, bool fixedLast, int* out) {
    // The array is sized by the slot count, so n must not exceed kPlanStopSlots; OnOptimize clamps
    // it. The range test has to come before seen[i] is read, since order comes from outside.
    bool seen[kPlanStopSlots] = {};
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        if (i < 0 || i >= n || seen[i]) return false;
        seen[i] = true;
    }
    // Takes the fixed destination out of wherever the answer put it and appends it. With n = 4, a
    // fixed last stop and the order 3, 0, 2, 1, the loop keeps 0, 2, 1 and the line after it adds
    // 3, giving 0, 2, 1, 3. Without a fixed destination the order is copied unchanged.
    int m = 0;
    for (int k = 0; k < n; ++k)
        if (!fixedLast || order[k] != n - 1) out[m++] = order[k];
    if (fixedLast) out[m++] = n - 1;
    return m == n;
}

// The user pointer comes back as void*, so these casts hold only while the handlers and hooks are
// registered with a pointer of exactly this page type.
RoutePlansPage* Plans(void* user) { return static_cast<RoutePlansPage*>(user); }
RoutePlanPage* Editor(void* user) { return static_cast<RoutePlanPage*>(user); }

void OnPlanRowSelected(void* user, const char*, void*, intptr_t) { Plans(user)->OpenPlan(); }
void OnNewPlanClicked(void* user, const char*, void*, intptr_t) { Plans(user)->OpenNewPlan(); }
void OnDeleteClicked(void* user, const char*, void*, intptr_t) { Plans(user)->OpenDeletePage(); }

// The numbers are set in RoutePlanPage::BuildLayout: 0 and 1 are the two side buttons, and 2 to 5
// are the bottom row, registered there as 2 + i. Moving a button in that row means changing the
// cases here as well.
void OnEditorButton(void* user, const char*, void*, intptr_t which) {
    RoutePlanPage* editor = Editor(user);
    switch (which) {
    case 0: editor->OnRename(); break;
    case 1: editor->OnChooseStart(); break;
    case 2: editor->OnAddStop(); break;
    case 3: editor->OnSave(); break;
    case 4: editor->OnOptimize(); break;
    case 5: editor->OnCalculateClicked(); break;
    default: break;
    }
}

void OnStopRowSelected(void* user, const char*, void*, intptr_t) { Editor(user)->OnStopSelected(); }

// Runs with the editor as user, not the popup, because the popup registers its buttons on editor_.
// Close merely hides the popup; the editor's MSG_HIDE hook then does the rest.
void OnPopupButton(void* user, const char*, void*, intptr_t which) {
    RoutePlanPage* editor = Editor(user);
    switch (which) {
    case PlanStopPopup::kDelete: editor->OnDeleteStop(); break;
    case PlanStopPopup::kToggle: editor->OnToggleDestination(); break;
    case PlanStopPopup::kMoveUp: editor->OnMoveUp(); break;
    case PlanStopPopup::kMoveDown: editor->OnMoveDown(); break;
    case PlanStopPopup::kOptions: editor->OnStopOptions(); break;
    case PlanStopPopup::kClose:
        if (editor->popup() != nullptr) editor->popup()->Hide();
        break;
    default: break;
    }
}

void OnBoxToggle(void* user, const char*, void*, intptr_t index) {
    static_cast<RoutePlanCtrl*>(user)->OnToggle(static_cast<int32_t>(index));
}
void OnBoxConfirm(void* user, const char*, void*, intptr_t) { static_cast<RoutePlanCtrl*>(user)->OnConfirm(); }

}  // namespace route_plan_pages
}  // namespace

namespace rpp = route_plan_pages;

// Replaces the ordering for every editor from the next OnOptimize on. An empty function brings
// back OptimizeStopOrder, since OrderStops tests it at each call.
void SetPlanStopOrderer(PlanStopOrderFn orderer) { rpp::Orderer() = std::move(orderer); }

// ---- Plan list ------------------------------------------------------------------------------

RoutePlansPage::RoutePlansPage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The layout has to come first: FillList writes to list_ and switches both buttons, which
    // BuildLayout creates.
    BuildLayout();
    FillList();
    ShowBusyIcon(false, -1, -1);
}

void RoutePlansPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W >= 800;
    const int32_t font = H == 480 ? 24 : 14;

    char title[256];
    CopyText(rpp::kPlansText, title, sizeof title, false);
    const std::u16string titleText = Utf8ToUtf16String(title);
    title_ = new TextLabel(this, 1, 1, W, wide ? 50 : 29, titleText.data(), static_cast<int32_t>(titleText.size()));
    title_->SetFont(rpp::kBold, font, font);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->Show();

    // The list leaves y pixels above and y + 1 below. At 800 by 480 y is 52, so the list is 480 -
    // 104 - 1 = 375 pixels high. The lower bound of 1 keeps the height positive on a very low
    // screen.
    const int32_t y = wide ? 52 : 30;
    list_ = new RichList(this, 0, y, W, std::max(H - 2 * y - 1, 1), gMenuImageSet, 4, 0, false, true);
    list_->rowHeight = H == 480 ? 90 : (H == 272 ? 48 : 40);
    list_->SetFontSize(font, font);
    list_->SetDurationFontSize(font, font);
    list_->AddEventHandler("item_selected", this, &rpp::OnPlanRowSelected, 0);
    list_->Show();
    AddChild(list_);

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, rpp::kCloseFrame, &closeW, &closeH);
    // Two equal buttons share what the close frame leaves of the bottom row. With W = 800 and a
    // close frame 60 wide each is 368: the first starts at 1, the second at 370 and ends at 738,
    // short of the frame at 740.
    const int32_t each = (W - closeW - 3) / 2;
    const int32_t buttonH = gUiRowHeight(H);
    newButton_ = MakeStandardButton(this, 1, H - buttonH, each, buttonH, 2, font);
    newButton_->SetText(rpp::TextOr(rpp::kNewPlanText), nullptr);
    newButton_->AddEventHandler("clicked", this, &rpp::OnNewPlanClicked, 0);
    newButton_->Show();
    AddChild(newButton_);
    deleteButton_ = MakeStandardButton(this, each + 2, H - buttonH, each, buttonH, 2, font);
    deleteButton_->SetText(rpp::TextOr(rpp::kDeleteText), nullptr);
    deleteButton_->AddEventHandler("clicked", this, &rpp::OnDeleteClicked, 0);
    deleteButton_->Show();
    AddChild(deleteButton_);
}

int32_t RoutePlansPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    return 0;
}

void RoutePlansPage::FillList() {
    const RecentPlanList* plans = rpp::PlanList();
    const int count = plans != nullptr ? plans->count() : 0;
    // Repainting is held back while the rows are replaced, so the list is drawn once at the end
    // and not after each row.
    list_->SetAutoRepaint(false);
    list_->Clear();
    for (int i = 0; i < count; ++i) {
        const PlanEntry* entry = plans->GetPlan(i);
        if (entry == nullptr) continue;
        list_->AddItem(new ColourListItem(0, -1, -1, entry->name.units.data(),
                                          static_cast<int32_t>(entry->name.Length()), kBlack565, kBlue565, kBlue565));
    }
    list_->SetAutoRepaint(true);
    list_->Invalidate();
    // New is off when the stored list is full, and Delete is off when there is nothing to delete.
    // Both follow the count in the stored list, so this has to run again after plans were added or
    // removed.
    newButton_->SetEnabled(count < kMaxRecentPlans);
    deleteButton_->SetEnabled(count > 0);
}

// The row number is handed to the editor as the plan's index in the stored list. It is checked
// against the current count first, which also covers the case of no selected row.
void RoutePlansPage::OpenPlan() {
    const RecentPlanList* plans = rpp::PlanList();
    const int32_t row = list_->selected;
    if (plans == nullptr || row < 0 || row >= plans->count()) return;
    Hide();
    auto* editor = new RoutePlanPage(nullptr, 1, row);
    editor->Show();
    editor->AddMessageHook(MSG_DESTROY, this, &RoutePlansPage::OnEditorClosed, reinterpret_cast<intptr_t>(editor));
}

// Stored 0 and index -1 ask for a new plan; the editor's Fill picks the index itself. The page
// under the editor stays hidden until OnEditorClosed.
void RoutePlansPage::OpenNewPlan() {
    Hide();
    auto* editor = new RoutePlanPage(nullptr, 0, -1);
    editor->Show();
    editor->AddMessageHook(MSG_DESTROY, this, &RoutePlansPage::OnEditorClosed, reinterpret_cast<intptr_t>(editor));
}

// Runs on the editor's MSG_DESTROY and still reads its changed flag through extra, so it relies on
// the hook being called before the object is gone. The list is refilled only if the editor reports
// a change, which keeps the rows as they are after mere viewing.
int32_t RoutePlansPage::OnEditorClosed(void* self, const WndMsg&, intptr_t extra) {
    RoutePlansPage* page = rpp::Plans(self);
    const auto* editor = reinterpret_cast<const RoutePlanPage*>(extra);
    page->Show();
    if (editor != nullptr && editor->changed()) page->FillList();
    return 0;
}

void RoutePlansPage::OpenDeletePage() {
    Hide();
    PageRequest request;
    request.target = RouteDeletePage::kPageClass;
    request.args[0] = RouteDeletePage::kPlans;
    request.argCount = 1;
    request.owner = this;
    request.opener = kPageClass;
    // The page comes from the registered makers, so it can be missing. This page is already hidden
    // by then and must be shown again, or no page of this pair would be visible.
    Page* page = MakePage(request);
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &RoutePlansPage::OnDeletePageClosed, reinterpret_cast<intptr_t>(page));
}

// extra was stored from a Page pointer and must be cast back to exactly that type before the
// dynamic_cast. Casting it directly to RouteDeletePage would skip the check that the maker really
// built one.
int32_t RoutePlansPage::OnDeletePageClosed(void* self, const WndMsg&, intptr_t extra) {
    RoutePlansPage* page = rpp::Plans(self);
    page->Show();
    // A page that cannot say whether it deleted anything gets a fresh list.
    const auto* deleter = dynamic_cast<const RouteDeletePage*>(reinterpret_cast<const Page*>(extra));
    if (deleter == nullptr || deleter->changed()) page->FillList();
    return 0;
}

// ---- Stop popup -------------------------------------------------------------------------------

PlanStopPopup::PlanStopPopup(RoutePlanPage* editor)
    : Widget(editor, 0, 0, editor->width(), editor->height(), true), editor_(editor) {
    BuildLayout();
}

void PlanStopPopup::BuildLayout() {
    int32_t frameW = 0, frameH = 0;
    GetImageSize(gMenuImageSet, rpp::kPopupButtonFrame, &frameW, &frameH);
    // Six buttons side by side with a gap of 2. At 480 pixels w is 78 and the step 80, so the last
    // one starts at 401 and ends at 479. At 800 w is 131, and the last one ends at 797.
    const int32_t w = gScreenWidth / 6 - 2;
    const int32_t y = height() - frameH - 1;
    for (int32_t i = 0; i < 6; ++i) {
        auto* b = new ImageButton(this, 1 + i * (w + 2), y, w, frameH, gMenuImageSet, 1, true);
        b->SetImages(rpp::kPopupButtonFrame, rpp::kPopupButtonPressedFrame, rpp::kPopupButtonFrame,
                     rpp::kPopupButtonFrame);
        b->captionColours[ImageButton::kNormal] = kWhite565;
        b->captionColours[ImageButton::kPressed] = kBlue565;
        b->captionColours[ImageButton::kFocused] = kWhite565;
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        b->SetIconSet(gMenuImageSet);
        b->SetIcon(rpp::kPopupIcons[i], -1);
        b->AddEventHandler("clicked", editor_, &rpp::OnPopupButton, i);
        b->Show();
        buttons_[static_cast<size_t>(i)] = b;
    }
    // Kept apart from the array because its icon depends on the selected stop; the editor fetches
    // it through toggleButton() in UpdateToggleIcon.
    toggle_ = buttons_[kToggle];
}

// ---- Leg options box -------------------------------------------------------------------------

RoutePlanCtrl::RoutePlanCtrl(Widget* parent, uint8_t optionA, uint8_t optionB, uint8_t optionC)
    : Widget(parent, 0, 0, gScreenWidth, gScreenHeight, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    // The options are stored after the layout and before ShowOptions, which reads them and needs
    // the toggles and captions that BuildLayout made.
    optionA_ = optionA;
    optionB_ = optionB;
    optionC_ = optionC;
    confirmed_ = 0;
    ShowOptions();
    ShowBusyIcon(false, -1, -1);
}

// The box is drawn for the 800- and 480-wide screens; a narrower screen
// gets a box almost its width so that both columns fit.
int32_t RoutePlanCtrl::boxWidth() const {
    // An 800-pixel screen gets 548, a 480-pixel one 480 - 138 = 342, and a 320-pixel one 320 - 16
    // = 304. boxLeft centres these, giving left edges of 126, 69 and 8.
    const int32_t W = width();
    if (W >= 800) return 548;
    return W >= 480 ? W - 138 : W - 16;
}
int32_t RoutePlanCtrl::boxLeft() const { return (width() - boxWidth()) / 2; }
int32_t RoutePlanCtrl::boxTop() const { return width() >= 800 ? 78 : 46; }
int32_t RoutePlanCtrl::boxHeight() const { return width() >= 800 ? 240 : 140; }

void RoutePlanCtrl::BuildLayout() {
    const int32_t W = width();
    const bool wide = W >= 800;
    const int32_t b = wide ? 24 : 14;
    const int32_t B = boxWidth(), L = boxLeft();

    title_ = new TextLabel(this, L + 8 + (wide ? 4 : 0), boxTop(), B, wide ? 40 : 24, rpp::TextOr(rpp::kBoxTitleText));
    title_->SetFont(rpp::kBold, b, b);
    title_->textColour = kWhite565;
    title_->align = 1;
    title_->noBackground = true;
    title_->Show();

    int32_t frameW = 0, frameH = 0;
    GetImageSize(gMenuImageSet, rpp::kToggleFrame, &frameW, &frameH);
    const bool narrow = W < 480;
    // The first two cases are fixed positions inside the box; a narrow screen derives its columns
    // from the box. At 320 pixels L is 8 and B is 304, so the toggles of the two columns start at
    // 16 and 168.
    const int32_t col1 = wide ? 168 : (narrow ? L + 8 : 105);
    const int32_t row1 = wide ? 134 : 81;
    const int32_t rowStep = wide ? 70 : 40;
    const int32_t colStep = wide ? 240 : (narrow ? B / 2 : 140);
    // A narrow screen's captions end inside the box's right edge.
    const int32_t captionW =
        wide ? 170 : (narrow ? std::max(L + B - 4 - (col1 + colStep + frameW + 7), 1) : 100);
    const int32_t captionH = wide ? 70 : 35;
    const int32_t captionUp = wide ? 9 : 3;
    // Usually the limit is 100, but a narrow screen can offer less. At 320 pixels captionW is 133
    // minus the toggle's width, so a toggle 40 wide gives 93, and the captions are fitted to that.
    const int32_t fitWidth = std::min(rpp::kCaptionFitWidth, captionW);

    // One cell width for every caption: each line of each text is narrowed
    // until it fits, but never below the toolkit's smallest cell.
    const int32_t font = GetFont(rpp::kBold);
    int32_t cell = b;
    for (int32_t i = 0; i < 4; ++i) {
        const std::string_view text = rpp::TextOr(rpp::kFirstCaptionText + i);
        size_t start = 0;
        // Goes line by line, since a caption may hold line breaks. The test is <= so that an empty
        // text, or an empty line after a final break, still makes one pass; the break on npos ends
        // the loop after the last line.
        while (start <= text.size()) {
            const size_t nl = text.find('\n', start);
            const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
            int32_t c = b, tw = 0, th = 0;
            SetFontSize(font, c, b);
            MeasureText(line.data(), static_cast<int32_t>(line.size()), font, &tw, &th);
            // Only the cell width shrinks while the height stays b, so the captions get narrower
            // but not lower. A line exactly as wide as fitWidth is narrowed too. The loop gives up
            // at kSmallestCellWidth even if the text is still too wide.
            while (tw >= fitWidth && c - 1 >= kSmallestCellWidth) {
                --c;
                SetFontSize(font, c, b);
                MeasureText(line.data(), static_cast<int32_t>(line.size()), font, &tw, &th);
            }
            // The smallest width of all lines wins. If three lines fit at 14 and one needs 11, all
            // four captions are drawn with 11.
            cell = std::min(cell, c);
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }
    // The fitting leaves the font at the last size tried, so it is set back to the full size
    // before it is released.
    SetFontSize(font, b, b);
    ReleaseFont(font);
    captionCell_ = cell;

    OptionToggleGrid grid;
    grid.col1 = col1;
    grid.row1 = row1;
    grid.rowStep = rowStep;
    grid.colStep = colStep;
    grid.captionW = captionW;
    grid.captionH = captionH;
    grid.captionUp = captionUp;
    MakeOptionToggles(this, grid, cell, b, this, &rpp::OnBoxToggle, &toggles_, &captions_);

    // Both branches centre the button. On an 800-pixel screen (800 - 96 - 160) / 2 is 272, and a
    // button 256 wide then spans 272 to 528 around the middle at 400.
    if (wide) {
        confirm_ = MakeStandardButton(this, (800 - 96 - 160) / 2, row1 + 150, 256, 58, 3, b);
    } else {
        confirm_ = MakeStandardButton(this, (W - 160) / 2, row1 + 85, 160, 34, 3, b);
    }
    confirm_->SetText(rpp::TextOr(rpp::kConfirmText), nullptr);
    confirm_->AddEventHandler("clicked", this, &rpp::OnBoxConfirm, 0);
    confirm_->Show();
}

int32_t RoutePlanCtrl::OnPaint(const WndMsg&) {
    const int32_t W = width(), H = height();
    SetColour(kBlack565);
    // Covers the whole screen with translucent black before the box is drawn, so the page behind
    // looks dimmed. It has to come first, or it would darken the box as well.
    FillRectAlpha(0, 0, W, H, 50, 100);

    const int32_t L = boxLeft(), B = boxWidth(), top = boxTop();
    int32_t cornerW = 0, cornerH = 0;
    GetImageSize(gMenuImageSet, rpp::kBoxTopLeftFrame, &cornerW, &cornerH);
    // The body lies between the two edges: it starts below the top corner and is boxHeight() high,
    // and the bottom edge is drawn from this line on, outside that height.
    const int32_t bottom = top + cornerH + boxHeight();
    SetColour(kWhite565);
    FillRect(L + 3, top + cornerH, B - 6, boxHeight());

    // An edge: its left corner, the middle frame repeated, its right corner.
    auto edge = [&](int32_t y, int32_t left, int32_t middle, int32_t right) {
        int32_t lw = 0, lh = 0, mw = 0, mh = 0, rw = 0, rh = 0;
        GetImageSize(gMenuImageSet, left, &lw, &lh);
        GetImageSize(gMenuImageSet, middle, &mw, &mh);
        GetImageSize(gMenuImageSet, right, &rw, &rh);
        DrawImage(L, y, gMenuImageSet, left);
        const int32_t rightX = L + B - rw;
        // A missing middle image can measure 0 wide, and the loop below would then never advance.
        // The last repeat may run past rightX, which is why the right corner is drawn after it.
        if (mw > 0) {
            for (int32_t x = L + lw; x < rightX; x += mw) DrawImage(x, y, gMenuImageSet, middle);
        }
        DrawImage(rightX, y, gMenuImageSet, right);
    };
    edge(top, rpp::kBoxTopLeftFrame, rpp::kBoxTopFrame, rpp::kBoxTopRightFrame);
    SetColour(kBlack565);
    // Three adjacent lines on each side make the border. They fill exactly the 3 pixels that the
    // white body leaves free at the left and at the right.
    for (int32_t k = 0; k < 3; ++k) {
        DrawVLine(L + k, top + cornerH, bottom);
        DrawVLine(L + B - 3 + k, top + cornerH, bottom);
    }
    edge(bottom, rpp::kBoxBottomLeftFrame, rpp::kBoxBottomFrame, rpp::kBoxBottomRightFrame);
    return 0;
}

// Option A is one choice shown on two toggles: 0 lights the first, any other value the second. B
// and C each have a toggle of their own. A = 1, B = 0, C = 1 gives off, on, off, on.
void RoutePlanCtrl::ShowOptions() {
    const bool first = optionA_ == 0;
    const bool on[4] = {first, !first, optionB_ != 0, optionC_ != 0};
    for (size_t i = 0; i < 4; ++i) {
        toggles_[i]->SetSelected(on[i]);
        captions_[i]->SetSelected(on[i]);
    }
}

// Pressing toggle 0 or 1 selects that choice, and pressing it again changes nothing. Toggles 2 and
// 3 flip, and any nonzero stored value becomes 0 and not some other number. Nothing reaches the
// plan until the box is confirmed.
void RoutePlanCtrl::OnToggle(int32_t index) {
    switch (index) {
    case 0:
    case 1: optionA_ = static_cast<uint8_t>(index); break;
    case 2: optionB_ = optionB_ != 0 ? 0 : 1; break;
    case 3: optionC_ = optionC_ != 0 ? 0 : 1; break;
    default: return;
    }
    ShowOptions();
}

void RoutePlanCtrl::OnConfirm() {
    // Must be set before Destroy: the editor's destroy hook calls GetResult at that point and
    // would otherwise take the box as cancelled.
    confirmed_ = 1;
    Destroy();
}

// Returns -1 and leaves the outputs untouched if the box was closed without confirming. An output
// that is not wanted may be null.
int RoutePlanCtrl::GetResult(uint8_t* optionA, uint8_t* optionB, uint8_t* optionC) const {
    if (confirmed_ == 0) return -1;
    if (optionA != nullptr) *optionA = optionA_;
    if (optionB != nullptr) *optionB = optionB_;
    if (optionC != nullptr) *optionC = optionC_;
    return 0;
}

// ---- Plan editor -------------------------------------------------------------------------------

RoutePlanPage::RoutePlanPage(Widget* parent, uint8_t stored, int32_t planIndex) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    stored_ = stored != 0 ? 1 : 0;
    planIndex_ = planIndex;
    // Fill puts texts into the widgets and switches the buttons, so the layout has to exist first.
    // Fill may also reset stored_ and choose another planIndex_ than the one given.
    BuildLayout();
    Fill();
    ShowBusyIcon(false, -1, -1);
}

RoutePlanPage::~RoutePlanPage() {
    // The options box lives under the root window, not under the editor:
    // one still open must not call back into an editor that is gone. At
    // shut-down the registry deletes it first, without its destroy hook.
    if (optionsBox_ != nullptr && WidgetStillOpen(optionsBox_, optionsBoxWindow_)) {
        optionsBox_->RemoveMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnOptionsClosedHook,
                                       reinterpret_cast<intptr_t>(optionsBox_));
        optionsBox_->Destroy();
        optionsBox_ = nullptr;
    }
}

// The readers are opened at the first lookup and kept for the life of the editor. Without a map
// database the result is null, which PointTextsAt answers with empty texts, so the editor still
// works without addresses.
search::MapReaders* RoutePlanPage::Readers() {
    MapDb* db = rpp::Services().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_ = std::make_unique<search::MapReaders>();
        readers_->Open(db);
    }
    return readers_.get();
}

void RoutePlanPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W >= 800;
    int32_t rows = 2, rowHeight = 56, sideW = 100, sideH = 30, font = 14;
    if (H == 480) {
        rows = 3;
        rowHeight = 95;
        sideW = 170;
        sideH = 50;
        font = 24;
    } else if (H == 272) {
        rows = 3;
        rowHeight = 50;
    }
    const int32_t T = wide ? 50 : 29;
    const int32_t U = wide ? 70 : 40;

    title_ = new TextLabel(this, 1, 1, W - sideW - 2, T, u"", 0);
    title_->SetFont(rpp::kBold, font, font);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->Show();

    auto sideButton = [&](int32_t y, int32_t text, intptr_t which) {
        ImageButton* b = MakeStandardButton(this, W - sideW - 1, y, sideW, sideH, 3, font);
        b->SetText(rpp::TextOr(text), nullptr);
        b->AddEventHandler("clicked", this, &rpp::OnEditorButton, which);
        b->Show();
        AddChild(b);
        return b;
    };
    rename_ = sideButton(1, rpp::kRenameText, 0);

    startBox_ = new MultiLineLabel(this, 1, T + 1, W - sideW - 2, U, u"", 0);
    startBox_->SetFont(rpp::kBold, font, font);
    startBox_->textColour = kBlack565;
    startBox_->furtherColour = kGrey565;
    startBox_->backgroundColour = kWhite565;
    startBox_->iconSet = gMenuImageSet;
    startBox_->iconFrame = rpp::kStartIconFrame;
    startBox_->Show();
    startButton_ = sideButton(T + 6, rpp::kStartText, 1);

    // The list fills the space between the start box and the bottom row. At 800 by 480 it begins
    // at 122 and is 480 - 122 - 54 = 304 high, enough for 3 rows of 95. At 480 by 272 it is 170
    // high, enough for 3 rows of 50.
    const int32_t listTop = U + T + 2;
    const int32_t listHeight = std::max(H - listTop - (wide ? 54 : 31), 1);
    stopList_ = new RichList(this, 0, listTop, W, listHeight, gMenuImageSet, rows, 0, false, true);
    stopList_->rowHeight = rowHeight;
    stopList_->SetFontSize(font, font);
    stopList_->numbered = true;
    stopList_->SetFonts(rpp::kItalicBold, font, font, kGrey565, kGrey565);
    const int32_t detail = font - (wide ? 4 : 2);
    stopList_->SetDetailFont(rpp::kNormal, detail, detail, kBlack565);
    stopList_->AddEventHandler("item_selected", this, &rpp::OnStopRowSelected, 0);
    stopList_->Show();
    AddChild(stopList_);

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, rpp::kCloseFrame, &closeW, &closeH);
    const int32_t w = (W - closeW - 5) / 4;
    const int32_t h = gUiRowHeight(H);
    const int32_t calcText = RouteVehicleMode() ? rpp::kCalculateVehicleText : rpp::kCalculateText;
    // The order of the slots is also the order on screen and sets the event number 2 + i that
    // OnEditorButton switches on. The text -1 marks the one button that shows an icon instead of a
    // caption, and the fitting loop skips it.
    ImageButton** slots[4] = {&add_, &save_, &order_, &calculate_};
    const int32_t texts[4] = {rpp::kAddText, rpp::kSaveText, -1, calcText};
    // One caption size for the row, small enough for the longest caption
    // on the narrowest screens.
    int32_t captionSize = font;
    for (int32_t i = 0; i < 4; ++i) {
        if (texts[i] < 0) continue;
        const char* caption = rpp::TextOr(texts[i]);
        SetFitBox(w - rpp::kCaptionMargin, h);
        SelectFitFont(rpp::kBold, font, font);
        int32_t fw = font, fh = font;
        FitFontToText(caption, static_cast<int32_t>(std::char_traits<char>::length(caption)), &fw, &fh);
        ReleaseFitFont();
        captionSize = std::min(captionSize, fw);
    }
    for (int32_t i = 0; i < 4; ++i) {
        ImageButton* b = MakeStandardButton(this, 1 + i * (w + 1), H - h, w, h, 2, captionSize);
        if (texts[i] >= 0) {
            b->SetText(rpp::TextOr(texts[i]), nullptr);
        } else {
            b->SetIconSet(gMenuImageSet);
            b->SetIcon(rpp::kOrderFrame, rpp::kOrderPressedFrame);
        }
        b->AddEventHandler("clicked", this, &rpp::OnEditorButton, 2 + i);
        b->Show();
        AddChild(b);
        *slots[i] = b;
    }
}

int32_t RoutePlanPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    return 0;
}

// Guards HandTextsToPlanObject: the shared plan object may hold a different plan, and without this
// test the editor would write its texts over that one's. An unsaved plan is excluded by stored_,
// because its planIndex_ does not name an entry of the list.
bool RoutePlanPage::PlanObjectHoldsThis() const {
    const RoutePlan* object = rpp::Services().plan;
    return object != nullptr && stored_ != 0 && planIndex_ >= 0 && object->entry() != nullptr &&
           object->loadedIndex() == planIndex_;
}

void RoutePlanPage::HandTextsToPlanObject() {
    RoutePlan* object = rpp::Services().plan;
    if (object == nullptr) return;
    // What goes over as the name is the start's address line, not the plan's title. The stop texts
    // are address lines too, numbered as in plan_.
    object->SetName(startText_.data(), startText_.size());
    const int n = std::min<int>(plan_->stopCount, kPlanStopSlots);
    for (int i = 0; i < n; ++i) {
        const std::u16string& text = stopTexts_[static_cast<size_t>(i)];
        object->SetStopName(i, text.data(), text.size());
    }
}

const std::u16string& RoutePlanPage::startText() const { return startText_; }

const std::u16string& RoutePlanPage::stopText(int stop) const {
    // The function returns a reference, so an index out of range needs a string that outlives the
    // call. A valid slot behind the last stop gives an empty text, because FillStops and
    // OnDeleteStop clear it.
    static const std::u16string none;
    if (stop < 0 || stop >= kPlanStopSlots) return none;
    return stopTexts_[static_cast<size_t>(stop)];
}

// Gives -1 for no selection, and also if the row is missing in either the plan or the list. The
// popup actions rely on this check and index plan_->stops with the result directly.
int32_t RoutePlanPage::selectedStop() const {
    if (stopList_ == nullptr || !plan_) return -1;
    const int32_t s = stopList_->selected;
    return s >= 0 && s < std::min<int32_t>(plan_->stopCount, stopList_->GetCount()) ? s : -1;
}

void RoutePlanPage::ShowPlanName() {
    title_->SetTextW(plan_->name.units.data(), static_cast<int32_t>(plan_->name.Length()), nullptr);
    title_->Invalidate();
}

void RoutePlanPage::ShowStart() {
    startBox_->SetTextW(plan_->startName.units.data(), static_cast<int32_t>(plan_->startName.Length()), nullptr);
    startBox_->SetSecondLineW(startText_.data(), static_cast<int32_t>(startText_.size()));
    startBox_->Invalidate();
}

// Calculation is shut off after an edit and comes back with OnSave, which also turns Save off
// again. The changed flag stays set and makes the plan list refill when the editor closes.
void RoutePlanPage::MarkEdited() {
    changed_ = 1;
    save_->SetEnabled(true);
    calculate_->SetEnabled(false);
}

void RoutePlanPage::UpdateToggleIcon() {
    if (popup_ == nullptr || popup_->toggleButton() == nullptr) return;
    const int32_t s = selectedStop();
    // The fixed icon appears only for the last stop, and only while the plan's flag is set. With 3
    // stops and the flag set, stop 2 shows it while stops 0 and 1 show the plain one.
    const bool fixedHere = plan_->flag != 0 && s >= 0 && s == plan_->stopCount - 1;
    popup_->toggleButton()->SetIcon(fixedHere ? rpp::kFixedDestinationFrame : rpp::kDestinationFrame, -1);
    popup_->toggleButton()->Invalidate();
}

std::string RoutePlanPage::EditorLine() const {
    char line[160];
    std::snprintf(line, sizeof line, "plan editor index=%d stored=%d stops=%d fixed=%d add=%d save=%d order=%d calc=%d",
                  planIndex_, stored_ != 0 ? 1 : 0, plan_ ? plan_->stopCount : 0, plan_ && plan_->flag != 0 ? 1 : 0,
                  add_->enabled() ? 1 : 0, save_->enabled() ? 1 : 0, order_->enabled() ? 1 : 0,
                  calculate_->enabled() ? 1 : 0);
    return line;
}

void RoutePlanPage::ReportEditor() const { PageReport(EditorLine()); }

ListItem* RoutePlanPage::MakeStopRow(const PlanStop& stop, const std::u16string& address) const {
    auto* row = new ColourListItem(0, -1, -1, stop.name.units.data(), static_cast<int32_t>(stop.name.Length()),
                                   kBlack565, kBlue565, kBlue565);
    row->SetSubTextW(address.data(), static_cast<int32_t>(address.size()));
    return row;
}

void RoutePlanPage::Fill() {
    plan_ = std::make_unique<PlanEntry>();
    startText_.clear();
    for (std::u16string& t : stopTexts_) t.clear();

    RecentPlanList* list = rpp::PlanList();
    const PlanEntry* entry = stored_ != 0 && list != nullptr ? list->GetPlan(planIndex_) : nullptr;
    // An index the list does not hold opens a new plan rather than an
    // entry that is not there.
    if (entry == nullptr) stored_ = 0;

    if (stored_ != 0) {
        *plan_ = *entry;
        // The loops over stops and stopTexts_ index by this count, so a stored value above the
        // slot count is cut here, before anything uses it.
        plan_->stopCount = std::min<uint8_t>(plan_->stopCount, kPlanStopSlots);
        ShowPlanName();
        bool filled = false;
        const rpp::PointTexts start =
            rpp::PointTextsAt(Readers(), plan_->start, plan_->startValue, plan_->startText.View());
        // Only an empty name is filled from the map; a name already stored is kept even where the
        // map says something else.
        if (plan_->startName.Length() == 0 && start.found && !start.name.empty()) {
            rpp::SetName(&plan_->startName, start.name, 0);
            filled = true;
        }
        startText_ = start.address;
        ShowStart();
        if (FillStops()) filled = true;
        // Comes after FillStops because it passes on the address lines that FillStops has just
        // looked up.
        if (PlanObjectHoldsThis()) HandTextsToPlanObject();
        // The list is written back only when a missing name was found, so merely opening a
        // complete plan does not save anything. list is not null here, since entry came from it.
        if (filled && list->ReplacePlan(planIndex_, *plan_)) list->Save();
        add_->SetEnabled(plan_->stopCount < kPlanStopSlots);
        order_->SetEnabled(plan_->stopCount > 1);
        save_->SetEnabled(false);
        calculate_->SetEnabled(true);
    } else {
        char name[256];
        CopyText(rpp::kPlansText, name, sizeof name, false);
        rpp::SetName(&plan_->name, Utf8ToUtf16String(name), 0);
        const SharedState* state = rpp::Services().state;
        if (state != nullptr) {
            // A new plan starts at the current map position. The current link is passed along so
            // that the start is named after that road and not after whichever road lies nearest
            // the point.
            plan_->start = MapPoint{state->mapEast.load(), state->mapNorth.load()};
            const StateLinkRef l = state->currentLink.Load();
            const LinkRef here{l.column, l.row, l.word};
            const rpp::PointTexts start = rpp::PointTextsAt(Readers(), plan_->start, -1, {}, &here);
            plan_->startValue = static_cast<int32_t>(start.chosenId);
            rpp::SetName(&plan_->startName, start.name, 0);
            startText_ = start.address;
        }
        // One past the last entry, so it names no stored plan yet. OnSave sets it to 0 when the
        // plan is put at the front of the list.
        planIndex_ = list != nullptr ? list->count() : 0;
        ShowPlanName();
        ShowStart();
        FillStops();
        add_->SetEnabled(true);
        save_->SetEnabled(false);
        order_->SetEnabled(false);
        calculate_->SetEnabled(false);
    }
    ReportEditor();
}

// Rebuilds all rows and address lines from plan_, so whoever changes several stops at once can
// call this instead of moving rows. True means that at least one empty stop name was filled in
// plan_; Fill uses that to decide on saving.
bool RoutePlanPage::FillStops() {
    search::MapReaders* r = Readers();
    stopList_->SetAutoRepaint(false);
    stopList_->Clear();
    stopList_->lastRowMarker = plan_->flag != 0;
    bool filled = false;
    const int n = std::min<int>(plan_->stopCount, kPlanStopSlots);
    for (int i = 0; i < kPlanStopSlots; ++i) {
        std::u16string& text = stopTexts_[static_cast<size_t>(i)];
        // Clearing happens before the skip, so slots behind the last stop lose any address left
        // over from an earlier, longer plan.
        text.clear();
        if (i >= n) continue;
        PlanStop& stop = plan_->stops[static_cast<size_t>(i)];
        const rpp::PointTexts t = rpp::PointTextsAt(r, stop.point, stop.value, stop.text.View());
        if (stop.name.Length() == 0 && t.found && !t.name.empty()) {
            rpp::SetName(&stop.name, t.name, 0);
            filled = true;
        }
        text = t.address;
        stopList_->AddItem(MakeStopRow(stop, text));
    }
    stopList_->SetAutoRepaint(true);
    stopList_->Invalidate();
    return filled;
}

// ---- Rename ----

int32_t RoutePlanPage::OnKeyboardClosedHook(void* self, const WndMsg&, intptr_t keyboard) {
    rpp::Editor(self)->OnNameEntered(reinterpret_cast<TextKeyboardPage*>(keyboard));
    return 0;
}

// The keyboard starts with the current title and is read when it closes. OnNameEntered gets the
// page through the destroy hook.
void RoutePlanPage::OnRename() {
    Hide();
    const char* title = GetTextB(rpp::kKeyboardTitleTextB);
    auto* keyboard = new TextKeyboardPage(nullptr, title != nullptr ? title : "", title_->text().data(),
                                          static_cast<int32_t>(title_->text().size()));
    keyboard->Show();
    keyboard->AddMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnKeyboardClosedHook,
                             reinterpret_cast<intptr_t>(keyboard));
}

// The editor is shown again in every case. The old name stays when the keyboard was closed by the
// user or the entered text is empty; in those cases the plan does not count as edited.
void RoutePlanPage::OnNameEntered(TextKeyboardPage* keyboard) {
    Show();
    if (keyboard == nullptr || keyboard->closedByUser || keyboard->resultLength == 0) return;
    rpp::SetName(&plan_->name, std::u16string_view(keyboard->resultText, keyboard->resultLength), 0);
    ShowPlanName();
    MarkEdited();
    ReportEditor();
}

// ---- Start and stops from the select-a-point menu ----

void RoutePlanPage::OnChooseStart() { OpenPointMenu(0); }

void RoutePlanPage::OnAddStop() {
    if (plan_->stopCount >= kPlanStopSlots) return;
    // Adding 1 keeps the number away from 0, which stands for the start. With 2 rows it is 3.
    // OnPointChosen only distinguishes zero from nonzero and works out the slot itself.
    OpenPointMenu(stopList_->GetCount() + 1);
}

int32_t RoutePlanPage::OnPointMenuClosedHook(void* self, const WndMsg&, intptr_t) {
    rpp::Editor(self)->OnPointMenuClosed();
    return 0;
}

void RoutePlanPage::OpenPointMenu(intptr_t which) {
    Hide();
    // Taken before the menu opens, so it marks the depth to which the menu and all pages opened
    // from it are popped once a point is chosen.
    pageDepth_ = GetPageCount();
    Page* menu = OpenSelectPointMenu(this, kPageClass, rpp::kRecordSelection,
                                     SelectPointMenuRequest{nullptr, nullptr, this, &RoutePlanPage::PointChosenEvent, which});
    // If no menu opened, no destroy hook will ever run, so its work is done directly; otherwise
    // the editor would stay hidden.
    if (menu == nullptr) {
        OnPointMenuClosed();
        return;
    }
    menu->AddMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnPointMenuClosedHook, 0);
    menu->AddEventHandler(kPosSelectedEvent, this, &RoutePlanPage::PointChosenEvent, which);
}

void RoutePlanPage::OnPointMenuClosed() {
    // A new point may change which roads the legs meet: the avoidance
    // answers of an earlier attempt are asked again.
    avoidFlaggedChosen_ = 0;
    avoidRestrictedChosen_ = 0;
    avoidMask_ = 0;
    restrictionQuestionAsked_ = 0;
    Show();
}

void RoutePlanPage::PointChosenEvent(void* page, const char*, void* payload, intptr_t which) {
    RoutePlanPage* self = rpp::Editor(page);
    // An event without a payload brings no point: the pages above the editor are closed and the
    // plan stays unchanged.
    if (payload == nullptr) {
        while (GetPageCount() > self->pageDepth_) {
            if (PopPage() <= self->pageDepth_) break;
        }
        return;
    }
    self->OnPointChosen(which, *static_cast<const PositionRecord*>(payload));
}

void RoutePlanPage::OnPointChosen(intptr_t which, const PositionRecord& record) {
    while (GetPageCount() > pageDepth_) {
        if (PopPage() <= pageDepth_) break;
    }
    // The length is limited to the size of the record's field, so a larger length cannot make the
    // view read past it. The view need not end in a null character.
    const std::string_view house(record.houseNumber.data(),
                                 std::min<size_t>(record.houseNumberLength, PositionRecord::kHouseNumberBytes));
    const MapPoint point{record.x, record.y};
    search::MapReaders* r = Readers();
    // A record without a road link is named from the road nearest its point.
    const LinkRef none{};
    rpp::PointTexts t;
    if (LinkRefEqual(record.link, none)) {
        t = rpp::PointTextsAt(r, point, record.nameId, house);
    } else {
        t = rpp::PointTextsAt(r, point, record.nameId, house, &record.link);
    }
    // With a house number the street text from the map, which includes the number, becomes the
    // name. Without one, or if the map gives no name, the record's own name is used.
    const bool byAddress = !house.empty() && t.found && !t.name.empty();

    if (which == 0) {
        plan_->start = point;
        plan_->startValue = record.nameId;
        SetPlanText(&plan_->startText, house);
        if (byAddress) {
            rpp::SetName(&plan_->startName, t.name, 0);
        } else {
            plan_->startName = record.name;
        }
        startText_ = t.address;
        ShowStart();
    } else {
        // The new stop always goes after the stops there are (before a
        // fixed destination), whatever count the menu was opened with.
        const int p = plan_->stopCount + 1;
        // A full plan leaves here before anything has changed, so neither the count nor the edited
        // state is touched.
        if (p > kPlanStopSlots) return;
        PlanStop added;
        added.point = point;
        added.value = record.nameId;
        added.name = record.name;
        SetPlanText(&added.text, house);
        added.state = kStopOpen;
        added.extra = 0;
        added.options = {0, 0, 0};
        if (byAddress) rpp::SetName(&added.name, t.name, 0);
        plan_->stopCount = static_cast<uint8_t>(p);
        auto& stops = plan_->stops;
        ListItem* row = MakeStopRow(added, t.address);
        // Inserts before a fixed destination. With 3 stops p is 4 and dest is 2: the destination
        // moves to slot 3 and the new stop takes slot 2. The p >= 2 test keeps p - 2 from going
        // below zero when the flag is set on a plan without stops.
        if (plan_->flag != 0 && p >= 2) {
            const size_t dest = static_cast<size_t>(p - 2);
            rpp::MoveStopKeepingState(stops[dest], &stops[dest + 1]);
            stops[dest] = added;
            const auto* destRow = dynamic_cast<const ListItem*>(stopList_->GetItem(static_cast<int32_t>(dest)));
            // The destination's row is cloned to the end before SetItem puts the new row in its
            // place. The same order applies to the texts: the destination's text is moved on
            // first, then overwritten.
            if (destRow != nullptr) stopList_->AddItem(destRow->Clone().release());
            stopList_->SetItem(static_cast<int32_t>(dest), row);
            stopTexts_[dest + 1] = std::move(stopTexts_[dest]);
            stopTexts_[dest] = t.address;
        } else {
            stops[static_cast<size_t>(p - 1)] = added;
            stopList_->AddItem(row);
            stopTexts_[static_cast<size_t>(p - 1)] = t.address;
        }
        add_->SetEnabled(p < kPlanStopSlots);
        // With a single stop there is nothing to reorder.
        if (p > 1) order_->SetEnabled(true);
        stopList_->Invalidate();
    }
    MarkEdited();
    ReportEditor();
}

// ---- Stop popup actions ----

int32_t RoutePlanPage::OnPopupHiddenHook(void* self, const WndMsg&, intptr_t) {
    rpp::Editor(self)->OnPopupHidden();
    return 0;
}

void RoutePlanPage::OnStopSelected() {
    if (selectedStop() < 0) return;
    // The popup is made at the first selection and then reused, so its hide hook is added once.
    // The list is disabled while the popup is up, and OnPopupHidden enables it again.
    if (popup_ == nullptr) {
        popup_ = new PlanStopPopup(this);
        popup_->AddMessageHook(MSG_HIDE, this, &RoutePlanPage::OnPopupHiddenHook, 0);
    }
    stopList_->SetEnabled(false);
    UpdateToggleIcon();
    popup_->Show();
}

// Every way of hiding the popup ends here through the MSG_HIDE hook, so code that closes it need
// not enable the list itself.
void RoutePlanPage::OnPopupHidden() {
    stopList_->SetEnabled(true);
    Show();
}

void RoutePlanPage::SwapStops(int32_t a, int32_t b) {
    const int32_t n = plan_->stopCount;
    if (a == b || a < 0 || b < 0 || a >= n || b >= n) return;
    PlanStop& x = plan_->stops[static_cast<size_t>(a)];
    PlanStop& y = plan_->stops[static_cast<size_t>(b)];
    // The first swap exchanges the whole stops including their states, the second gives the states
    // back. If slot a was open and slot b reached, they still are afterwards, although the stops
    // in them have changed places.
    std::swap(x, y);
    std::swap(x.state, y.state);  // the states stay with their slots
    std::swap(stopTexts_[static_cast<size_t>(a)], stopTexts_[static_cast<size_t>(b)]);
    stopList_->SwapItems(a, b);
    // Callers pass the selected stop as a, and it now sits at b. Moving the selection along lets
    // repeated presses of up or down carry the same stop further.
    stopList_->SetSelection(b);
    MarkEdited();
    if (popup_ != nullptr) popup_->Invalidate();
}

void RoutePlanPage::OnMoveUp() {
    const int32_t s = selectedStop();
    const int32_t n = plan_->stopCount;
    // The first stop cannot go up, and a fixed destination has to stay last.
    if (s <= 0 || (plan_->flag != 0 && s == n - 1)) return;
    SwapStops(s, s - 1);
    UpdateToggleIcon();
    ReportEditor();
}

void RoutePlanPage::OnMoveDown() {
    const int32_t s = selectedStop();
    const int32_t n = plan_->stopCount;
    // Besides the last stop, the one before a fixed destination is refused, since the swap would
    // push the destination up. With 3 stops and the flag set, only stop 0 can move down.
    if (s < 0 || s >= n - 1 || (plan_->flag != 0 && s == n - 2)) return;
    SwapStops(s, s + 1);
    UpdateToggleIcon();
    ReportEditor();
}

void RoutePlanPage::OnToggleDestination() {
    const int32_t s = selectedStop();
    const int32_t n = plan_->stopCount;
    if (s < 0) return;
    const bool wasLast = s == n - 1;
    if (n > 1 && !wasLast) SwapStops(s, n - 1);
    // A stop that is not last is swapped to the end and fixed. The last stop merely switches
    // between fixed and free. With 4 stops, pressing it on stop 1 exchanges stops 1 and 3 and sets
    // the flag; a destination fixed before ends up in slot 1 as an ordinary stop.
    plan_->flag = wasLast ? (plan_->flag != 0 ? 0 : 1) : 1;
    stopList_->lastRowMarker = plan_->flag != 0;
    stopList_->Invalidate();
    MarkEdited();
    UpdateToggleIcon();
    if (popup_ != nullptr) popup_->Invalidate();
    ReportEditor();
}

void RoutePlanPage::OnDeleteStop() {
    const int32_t s = selectedStop();
    const int32_t n = plan_->stopCount;
    if (s < 0) return;
    // The flag belongs to the last position, not to a stop. Without clearing it, the stop before
    // the deleted destination would silently become the fixed one.
    if (s == n - 1 && plan_->flag != 0) {
        plan_->flag = 0;
        stopList_->lastRowMarker = false;
    }
    auto& stops = plan_->stops;
    // Closes the gap from the front, each slot keeping its own state. Deleting stop 1 of 4 moves
    // stop 2 to slot 1 and stop 3 to slot 2; slot 3 is then reset completely.
    for (int32_t i = s; i < n - 1; ++i) {
        rpp::MoveStopKeepingState(stops[static_cast<size_t>(i + 1)], &stops[static_cast<size_t>(i)]);
        stopTexts_[static_cast<size_t>(i)] = std::move(stopTexts_[static_cast<size_t>(i + 1)]);
    }
    stops[static_cast<size_t>(n - 1)] = PlanStop{};
    stopTexts_[static_cast<size_t>(n - 1)].clear();
    plan_->stopCount = static_cast<uint8_t>(n - 1);
    // The row is fetched before the removal because its index is gone afterwards. RemoveItem only
    // takes it out of the list, so it is deleted here, provided the removal succeeded.
    TextItem* row = stopList_->GetItem(s);
    if (stopList_->RemoveItem(s) >= 0) delete row;
    stopList_->Invalidate();
    if (popup_ != nullptr) popup_->Hide();
    add_->SetEnabled(true);
    // MarkEdited is not used because it would enable Save for a plan without stops. When the last
    // stop goes, the Save button is left as it was.
    changed_ = 1;
    if (n - 1 > 0) save_->SetEnabled(true);
    order_->SetEnabled(n - 1 > 1);
    calculate_->SetEnabled(false);
    ReportEditor();
}

int32_t RoutePlanPage::OnOptionsClosedHook(void* self, const WndMsg&, intptr_t box) {
    rpp::Editor(self)->OnStopOptionsClosed(reinterpret_cast<RoutePlanCtrl*>(box));
    return 0;
}

void RoutePlanPage::OnStopOptions() {
    const int32_t s = selectedStop();
    if (s < 0) return;
    Hide();
    // Remembered because the box reports back only when it closes, and the list's selection need
    // not be consulted then. The pointer and window id let the destructor find out whether the box
    // is still open.
    optionsStop_ = s;
    const auto& o = plan_->stops[static_cast<size_t>(s)].options;
    auto* box = new RoutePlanCtrl(nullptr, o[0], o[1], o[2]);
    optionsBox_ = box;
    optionsBoxWindow_ = box->windowId();
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnOptionsClosedHook, reinterpret_cast<intptr_t>(box));
}

void RoutePlanPage::OnStopOptionsClosed(RoutePlanCtrl* box) {
    Show();
    const int32_t s = optionsStop_;
    optionsStop_ = -1;
    // Cleared before any early return, so that the destructor does not touch a box that has
    // closed.
    optionsBox_ = nullptr;
    uint8_t a = 0, b = 0, c = 0;
    if (box == nullptr || box->GetResult(&a, &b, &c) != 0 || s < 0 || s >= plan_->stopCount) return;
    auto& o = plan_->stops[static_cast<size_t>(s)].options;
    const uint8_t chosen[3] = {a, b, c};
    bool any = false;
    for (size_t k = 0; k < 3; ++k) {
        // Only real differences count: confirming the box with unchanged options leaves the plan
        // saved and Calculate enabled.
        if (o[k] == chosen[k]) continue;
        o[k] = chosen[k];
        any = true;
    }
    if (any) {
        MarkEdited();
        ReportEditor();
    }
    if (popup_ != nullptr) popup_->Invalidate();
}

// ---- Order and save ----

void RoutePlanPage::OnOptimize() {
    ShowBusyIcon(true, -1, -1);
    const int n = std::min<int>(plan_->stopCount, kPlanStopSlots);
    if (n >= 2) {
        MapPoint points[kPlanStopSlots];
        int order[kPlanStopSlots];
        for (int i = 0; i < n; ++i) {
            points[i] = plan_->stops[static_cast<size_t>(i)].point;
            // The order starts as the identity, so an ordering function that writes nothing leaves
            // the stops in their present sequence.
            order[i] = i;
        }
        const bool fixed = plan_->flag != 0;
        int settled[kPlanStopSlots];
        if (rpp::OrderStops(plan_->start, n, points, order, fixed) >= 0 &&
            rpp::SettleOrder(n, order, fixed, settled)) {
            // The moves read from a copy, since they overwrite slots that are needed later. For
            // the settled order 2, 0, 1, slot 0 receives stop 2 first, and slot 1 then still needs
            // the old stop 0.
            const std::array<PlanStop, kPlanStopSlots> before = plan_->stops;
            for (int k = 0; k < n; ++k) {
                rpp::MoveStopKeepingState(before[static_cast<size_t>(settled[k])],
                                          &plan_->stops[static_cast<size_t>(k)]);
            }
            FillStops();
            MarkEdited();
            if (popup_ != nullptr && popup_->IsShown()) popup_->Hide();
            ReportEditor();
        }
    }
    ShowBusyIcon(false, -1, -1);
}

void RoutePlanPage::OnSave() {
    RoutePlan* object = rpp::Services().plan;
    RecentPlanList* list = object != nullptr ? object->list() : nullptr;
    if (list == nullptr) return;
    ShowBusyIcon(true, -1, -1);
    if (stored_ != 0) {
        // Saving a stored plan also refreshes the texts of the shared plan object, but only if
        // that object holds this very plan.
        if (PlanObjectHoldsThis()) HandTextsToPlanObject();
        list->ReplacePlan(planIndex_, *plan_);
    } else {
        // The new plan goes to the front: the plan being driven keeps
        // naming its own entry (one further down, or none when a full
        // list dropped it), so that ending it later ends the right plan.
        if (object->entry() != nullptr && object->loadedIndex() >= 0) {
            // Adding at the front shifts each stored plan down by one, so a held plan at index 3
            // becomes 4. In a full list the entry at kMaxRecentPlans - 1 would land on
            // kMaxRecentPlans and falls out, hence -1.
            int moved = object->loadedIndex() + 1;
            if (list->count() >= kMaxRecentPlans && moved >= kMaxRecentPlans) moved = -1;
            // Copied by value first, because entry() points into the object whose entry LoadEntry
            // is about to replace.
            const PlanEntry held = *object->entry();
            object->LoadEntry(moved, held);
        }
        list->Add(*plan_, false);
        // From here on the editor counts as holding a stored plan, so the next Save replaces entry
        // 0 instead of adding the plan a second time.
        planIndex_ = 0;
        stored_ = 1;
    }
    list->Save();
    changed_ = 1;
    save_->SetEnabled(false);
    calculate_->SetEnabled(true);
    ReportEditor();
    ShowBusyIcon(false, -1, -1);
}

// ---- Page makers -----------------------------------------------------------------------------

void RegisterRoutePlanPages() {
    SetPageMakerFor(RoutePlansPage::kPageClass,
                    [](const PageRequest&) -> Page* { return new RoutePlansPage(nullptr); });
    SetPageMakerFor(RoutePlanPage::kPageClass, [](const PageRequest& r) -> Page* {
        // The first argument tells whether a stored plan is meant, the second gives its index. The
        // index is ignored for a new plan and is -1 if it was left out.
        const bool stored = r.argCount > 0 && r.args[0] != 0;
        const int32_t index = stored && r.argCount > 1 ? r.args[1] : -1;
        return new RoutePlanPage(nullptr, stored ? 1 : 0, index);
    });
}

}  // namespace nav
