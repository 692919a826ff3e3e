/*
 * Lets the user pick one of two route kinds, switch two further options and set a via point and a
 * start point, and hands the choice back as a RouteOptionsResult. The constructor takes the
 * opening values into members and marks the widgets to match; after that each click changes member
 * and widget together. Points come from a separate chain of pages that answers through
 * PointChosenEvent, after which OnPointChosen closes that chain. OnConfirm alone releases a
 * result: until it has set confirmed_, GetResult refuses and the opener's shared result stays
 * unwritten.
 */
#include "nav/screens/route/route_options_page.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace route_options {

constexpr const char* kBold = "VERA_SANS_B";
constexpr const char* kRouteMenuTarget = "RouteMenuPage";
constexpr const char* kPointMenuTarget = "SelectPointMenu";
constexpr const char* kPosSelected = "pos_selected";

constexpr int32_t kTitleText = 46;
constexpr int32_t kFirstCaptionText = 80;  // 80 to 83: kind 0, kind 1, option B, option C
constexpr int32_t kRouteMenuText = 84;     // 84 to 86: route menu, via point, start point
constexpr int32_t kConfirmText = 87;

constexpr int32_t kToggleFrame = 51;
constexpr int32_t kToggleMarkFrame = 52;
constexpr int32_t kBottomMarkFrame = 53;
constexpr int32_t kButtonFrame = 196;
constexpr int32_t kButtonPressedFrame = 204;
// Packed as 5, 6 and 5 bits: 204 becomes 25, 51 and 25, and 25 << 11 | 51 << 5 | 25 is 0xCE79.
constexpr uint16_t kLightGrey565 = 0xCE79;  // 204, 204, 204

// The select-a-point menu's selection kind: the chain answers with a link list.
constexpr int32_t kLinkListSelection = 0;

RouteOptionsPage* Self(void* user) { return static_cast<RouteOptionsPage*>(user); }

// A toggle and its caption are registered with the same index, so a click on either has the same
// effect.
void OnToggleClicked(void* user, const char*, void*, intptr_t index) {
    Self(user)->OnToggle(static_cast<int32_t>(index));
}
void OnConfirmClicked(void* user, const char*, void*, intptr_t) { Self(user)->OnConfirm(); }
void OnMenuClicked(void* user, const char*, void*, intptr_t index) { Self(user)->OnMenu(static_cast<int32_t>(index)); }

// Brings the page back when a page opened from it closes, also when that page closes without an
// answer.
int32_t ShowAgainHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->Show();
    return 0;
}

void StyleMenuButton(ImageButton* b) {
    b->SetImages(kButtonFrame, kButtonPressedFrame, kButtonFrame, kButtonFrame);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
}

// A missing text becomes an empty one, because BuildLayout takes the length of the result and a
// null pointer has none.
const char* TextOr(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

}  // namespace route_options
}  // namespace

namespace rop = route_options;

RouteOptionsPage::RouteOptionsPage(Widget* parent, bool routeMenuEnabled, uint8_t optionA, int8_t optionB,
                                   int8_t optionC, uint8_t optionD, uint8_t viaFlag, int32_t viaCount,
                                   const LinkRef* viaArray, uint8_t startFlag, LinkRef startLink,
                                   search::AreaTable* areaTable, search::PostcodeTable* postcodeTable)
    : KeyboardPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Comes before the option values, since marking them below needs the toggles, captions and
    // bottom buttons to exist.
    BuildLayout();

    areaTable_ = areaTable;
    postcodeTable_ = postcodeTable;
    confirmed_ = 0;
    optionA_ = optionA;
    optionB_ = optionB;
    optionC_ = optionC;
    optionD_ = optionD;
    viaFlag_ = viaFlag;
    startFlag_ = startFlag;
    // A copy: the opener's list stays the opener's while the page is open.
    if (viaArray != nullptr && viaCount > 0) viaLinks_.assign(viaArray, viaArray + viaCount);
    startLink_ = startLink;

    ShowRouteKind();
    toggles_[2]->SetSelected(optionB_ != 0);
    captions_[2]->SetSelected(optionB_ != 0);
    toggles_[3]->SetSelected(optionC_ != 0);
    captions_[3]->SetSelected(optionC_ != 0);
    // Of the three bottom buttons only the route menu can be disabled by the opener. Option D just
    // marks it and goes back in the result as it came.
    bottom_[0]->SetEnabled(routeMenuEnabled);
    bottom_[0]->SetSelected(optionD_ != 0);
    bottom_[1]->SetSelected(viaFlag_ != 0);
    bottom_[2]->SetSelected(startFlag_ != 0);
    ShowBusyIcon(false, -1, -1);
}

// Sizes follow the page: a wide layout from 800 up, and below that smaller values picked by a
// width of 480 and a height of 272. The order matters, as the fitted cell width is needed for the
// toggles' captions and the buttons.
void RouteOptionsPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W >= 800;
    const int32_t b = wide ? 24 : 14;

    if (wide) {
        title_ = new TextLabel(this, 6, 6, 788, 50, rop::TextOr(rop::kTitleText));
    } else {
        title_ = new TextLabel(this, 5, 6, W - 10, 33, rop::TextOr(rop::kTitleText));
    }
    title_->SetFont(rop::kBold, b, b);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = rop::kLightGrey565;
    title_->Show();

    // One cell width for every caption: the smallest at which each of the
    // four captions fits its box.
    SetFitBox(wide ? 170 : 100, wide ? 60 : 35);
    SelectFitFont(rop::kBold, b, b);
    // Starts at the full cell and can only shrink: fitted widths of 24, 22, 24 and 20 give 20 for
    // all captions. The fitted height is dropped, so the toggles' captions keep the full height.
    int32_t e = b;
    for (int32_t i = 0; i < 4; ++i) {
        const char* text = rop::TextOr(rop::kFirstCaptionText + i);
        int32_t w = b, h = b;
        FitFontToText(text, static_cast<int32_t>(std::char_traits<char>::length(text)), &w, &h);
        e = std::min(e, w);
    }
    ReleaseFitFont();
    captionCell_ = e;

    // On a page 800 by 480 the columns start at 170 and 410 and the rows at 100 and 170.
    OptionToggleGrid grid;
    grid.col1 = wide ? 170 : (W >= 480 ? 100 : 29);
    grid.row1 = wide ? 100 : (H == 272 ? 55 : 45);
    grid.rowStep = wide ? 70 : 41;
    grid.colStep = wide ? 240 : 141;
    grid.captionW = wide ? 170 : 100;
    grid.captionH = wide ? 70 : 35;
    grid.captionUp = wide ? 9 : 3;
    MakeOptionToggles(this, grid, e, b, this, &rop::OnToggleClicked, &toggles_, &captions_);
    for (ImageButton* toggle : toggles_) AddChild(toggle);

    int32_t confirmX = 265, confirmY = 250, confirmW = 270, confirmH = 57;
    if (!wide) {
        confirmW = 160;
        // Centred as in the wide layout, where 265 is (800 - 270) / 2; on a page 480 wide this
        // gives 160.
        confirmX = (W - confirmW) / 2;
        confirmY = H == 272 ? 135 : 125;
        confirmH = H == 272 ? 34 : 30;
    }
    confirm_ = new ImageButton(this, confirmX, confirmY, confirmW, confirmH, gMenuImageSet, 3, true);
    rop::StyleMenuButton(confirm_);
    confirm_->SetFont(rop::kBold, e, b);
    confirm_->SetText(rop::TextOr(rop::kConfirmText), nullptr);
    confirm_->Show();
    confirm_->AddEventHandler("clicked", this, &rop::OnConfirmClicked, 0);
    AddChild(confirm_);

    const int32_t bottomW = wide ? 130 : 76;
    const int32_t bottomH = wide ? 107 : (H == 272 ? 63 : 60);
    // Hangs below the confirm button: 250 + 57 + 30 = 337 when wide, 135 + 34 + 10 = 179 at height
    // 272. The gap left between them holds the broken line that OnPaint draws, so the two have to
    // be changed together.
    const int32_t bottomY = confirmY + confirmH + (wide ? 30 : 10);
    const int32_t bottomX = wide ? 187 : (W >= 480 ? 110 : 11);
    const int32_t bottomStep = wide ? 136 : 82;
    // The loop index serves as text offset, as slot in bottom_ and as the number OnMenu switches
    // on, so the order of the buttons is fixed by all three.
    for (int32_t i = 0; i < 3; ++i) {
        auto* button = new ImageButton(this, bottomX + i * bottomStep, bottomY, bottomW, bottomH, gMenuImageSet, 3,
                                       true);
        rop::StyleMenuButton(button);
        button->SetFont(rop::kBold, e, e);
        button->hAlign = 1;
        // Left-aligned captions keep clear of the button's frame.
        button->SetTextIndent(wide ? 10 : 6);
        button->SetText(rop::TextOr(rop::kRouteMenuText + i), nullptr);
        if (i < 2) button->SetSelectedMark(rop::kBottomMarkFrame, 51, 18);
        button->Show();
        button->AddEventHandler("clicked", this, &rop::OnMenuClicked, i);
        AddChild(button);
        bottom_[static_cast<size_t>(i)] = button;
    }
}

// Fills the whole page itself before the frame is drawn, so the base class's painting is not
// called.
int32_t RouteOptionsPage::OnPaint(const WndMsg&) {
    const int32_t W = width(), H = height();
    SetColour(kWhite565);
    FillRect(0, 0, W, H);
    DrawSkinFrame(this, 1);
    // Lies between the confirm button and the bottom row: 314 between 307 and 337, 173 between 169
    // and 179, otherwise 159 between 155 and 165.
    const int32_t y = H == 480 ? 314 : (H == 272 ? 173 : 159);
    SetColour(kBlack565);
    for (int32_t x = 11; x < W - 11; x += 5) DrawHLine(x, x + 2, y);
    return 0;
}

// The two kinds exclude each other, so both pairs are set on every change. Any value other than 0
// shows as the second kind, as GetResult also reports it.
void RouteOptionsPage::ShowRouteKind() {
    const bool first = optionA_ == 0;
    toggles_[0]->SetSelected(first);
    captions_[0]->SetSelected(first);
    toggles_[1]->SetSelected(!first);
    captions_[1]->SetSelected(!first);
}

void RouteOptionsPage::OnToggle(int32_t index) {
    switch (index) {
    case 0:
    case 1:
        // The index is itself the kind. Clicking the kind already chosen changes nothing, so one
        // of the two stays selected.
        optionA_ = static_cast<uint8_t>(index);
        ShowRouteKind();
        break;
    case 2:
        // Any value other than 0 switches to 0 and from there to 1: an opening value of 3 is
        // handed back unchanged if untouched, but after two clicks it is 1.
        optionB_ = optionB_ != 0 ? 0 : 1;
        toggles_[2]->SetSelected(optionB_ != 0);
        captions_[2]->SetSelected(optionB_ != 0);
        break;
    case 3:
        optionC_ = optionC_ != 0 ? 0 : 1;
        toggles_[3]->SetSelected(optionC_ != 0);
        captions_[3]->SetSelected(optionC_ != 0);
        break;
    default: break;
    }
}

void RouteOptionsPage::OnConfirm() {
    // Must be set before GetResult, which otherwise returns -1 and writes nothing.
    confirmed_ = 1;
    // Written before the destroy: the opener may read the shared result in
    // its destroy hook or any time after.
    if (sink_) GetResult(sink_.get());
    Destroy();
}

// Returns -1 and leaves the target untouched before the confirmation or for a null target, so an
// opener can tell a page closed without confirming from one with an answer.
int RouteOptionsPage::GetResult(RouteOptionsResult* out) const {
    if (confirmed_ == 0 || out == nullptr) return -1;
    out->status = 0;
    // Brought down to 0 or 1, while options B, C and D go out as they are held.
    out->optionA = optionA_ != 0 ? 1 : 0;
    out->optionB = optionB_;
    out->optionC = optionC_;
    out->optionD = optionD_;
    out->viaFlag = viaFlag_;
    // A copy: the opener's previous list is released by the assignment and
    // the page's own goes with the page, so no array has two owners.
    out->viaLinks = viaLinks_;
    out->startFlag = startFlag_;
    out->start = startLink_;
    return 0;
}

void RouteOptionsPage::OnMenu(int32_t index) {
    switch (index) {
    case 0: {
        Hide();
        PageRequest request;
        request.target = rop::kRouteMenuTarget;
        request.owner = this;
        request.opener = kPageClass;
        Page* page = MakePage(request);
        // No page means no destroy message, so the hook below could not bring this page back and
        // it is shown here.
        if (page == nullptr) {
            Show();
            return;
        }
        page->Show();
        page->AddMessageHook(MSG_DESTROY, this, &rop::ShowAgainHook, 0);
        return;
    }
    case 1:
        if (viaFlag_ != 0) {
            // A set via point is removed; nothing opens.
            viaFlag_ = 0;
            // Cleared together with the flag, because GetResult copies the list without looking at
            // the flag.
            viaLinks_.clear();
            bottom_[1]->SetSelected(false);
            return;
        }
        OpenPointMenu(kViaPoint);
        return;
    // Unlike the via point, a start point is not removed by a second click: the menu opens again
    // and a new choice replaces the old one.
    case 2: OpenPointMenu(kStartPoint); return;
    default: return;
    }
}

// The kind travels with the callback and comes back in PointChosenEvent, so one handler serves
// both buttons.
void RouteOptionsPage::OpenPointMenu(intptr_t kind) {
    Hide();
    // Taken before the menu opens, so it counts the pages that must survive. At a depth of 3, a
    // menu with two pages above it makes 6, and OnPointChosen pops back to 3.
    pageDepth_ = GetPageCount();
    Page* menu = OpenSelectPointMenu(
        this, kPageClass, rop::kLinkListSelection,
        SelectPointMenuRequest{areaTable_, postcodeTable_, this, &RouteOptionsPage::PointChosenEvent, kind});
    if (menu == nullptr) {
        Show();
        return;
    }
    // Covers a menu that is left without choosing: no answer arrives then, and only this hook
    // shows the page again.
    menu->AddMessageHook(MSG_DESTROY, this, &rop::ShowAgainHook, 0);
    // For a via point the menu's own event is handled too, beside the callback in the request;
    // both lead to the same function. A start point arrives through the callback alone.
    if (kind == kViaPoint) menu->AddEventHandler(rop::kPosSelected, this, &RouteOptionsPage::PointChosenEvent, kind);
}

// Both ways in have to pass a LinkRefList or null as payload, since the cast cannot check the
// type.
void RouteOptionsPage::PointChosenEvent(void* page, const char*, void* payload, intptr_t kind) {
    rop::Self(page)->OnPointChosen(kind, static_cast<const LinkRefList*>(payload));
}

void RouteOptionsPage::OnPointChosen(intptr_t kind, const LinkRefList* links) {
    // The menu and every page opened from it close.
    while (GetPageCount() > pageDepth_) {
        if (PopPage() <= pageDepth_) break;
    }
    // A chain that answers without a link chooses nothing: a start or via
    // without a link could not be routed.
    const bool any = links != nullptr && links->count() > 0 && links->items() != nullptr;
    if (any && kind == kViaPoint) {
        viaFlag_ = 1;
        // A via point keeps every link of the answer, whereas a start point takes the first: of
        // three links the via list holds three and the start one. The old via list is replaced,
        // not extended.
        viaLinks_.assign(links->items(), links->items() + links->count());
        bottom_[1]->SetSelected(true);
    } else if (any && kind == kStartPoint) {
        startFlag_ = 1;
        startLink_ = links->items()[0];
        bottom_[2]->SetSelected(true);
    }
    // Reached without a usable link as well; flags, links and marks then stay as they were.
    Show();
}

// ---- Report line and page maker ----------------------------------------------------------

Page* OpenSelectPointMenu(Page* opener, const char* openerClass, int32_t selectionKind,
                          const SelectPointMenuRequest& data) {
    PageRequest request;
    request.target = rop::kPointMenuTarget;
    request.args[0] = selectionKind;
    request.argCount = 1;
    request.owner = opener;
    request.opener = openerClass;
    // The data member is a std::any and stores its own copy of the request, so the caller may pass
    // a temporary, as OpenPointMenu does.
    request.data = data;
    Page* menu = MakePage(request);
    if (menu != nullptr) menu->Show();
    // Null when no page could be made. A caller that has hidden itself must then show itself
    // again, and otherwise hook the menu's destruction.
    return menu;
}

// Works on the caller's parent, handler and arrays and on no page state, so it can fill any page.
// Both arrays are written in full, indexed by option.
void MakeOptionToggles(Widget* parent, const OptionToggleGrid& grid, int32_t captionCell, int32_t captionHeight,
                       void* user, EventHandlerFn handler, std::array<ImageButton*, 4>* toggles,
                       std::array<TextButton*, 4>* captions) {
    int32_t frameW = 0, frameH = 0;
    parent->GetImageSize(gMenuImageSet, rop::kToggleFrame, &frameW, &frameH);
    for (int32_t i = 0; i < 4; ++i) {
        // Fills column by column: 0 and 1 stand above each other in the first column, 2 and 3 in
        // the second. This keeps the two route kinds together.
        const int32_t x = grid.col1 + (i / 2) * grid.colStep;
        const int32_t y = grid.row1 + (i % 2) * grid.rowStep;
        auto* toggle = new ImageButton(parent, x, y, frameW, frameH, gMenuImageSet, 0, true);
        // All four states use one frame, so the selection shows through the mark alone.
        toggle->SetImages(rop::kToggleFrame, rop::kToggleFrame, rop::kToggleFrame, rop::kToggleFrame);
        toggle->SetSelectedMark(rop::kToggleMarkFrame, -1, -1);
        toggle->Show();
        toggle->AddEventHandler("clicked", user, handler, i);
        (*toggles)[static_cast<size_t>(i)] = toggle;

        // Starts 7 to the right of the toggle's frame, whose width comes from the image, and a
        // little higher so that text and frame line up.
        auto* caption = new TextButton(parent, x + frameW + 7, y - grid.captionUp, grid.captionW, grid.captionH,
                                       rop::TextOr(rop::kFirstCaptionText + i), true);
        caption->SetFont(rop::kBold, captionCell, captionHeight);
        caption->hAlign = 1;
        caption->captionColours[0] = kBlack565;
        caption->selectedCaptionColour = kBlue565;
        caption->Show();
        caption->AddEventHandler("clicked", user, handler, i);
        (*captions)[static_cast<size_t>(i)] = caption;
    }
}

std::string RouteOptionsResultLine(const RouteOptionsResult& result) {
    // The dash stands for no start point. Two full 32-bit numbers and an eight-digit hex word need
    // 34 characters, so the buffer holds any start.
    char start[48] = "-";
    if (result.startFlag != 0) {
        std::snprintf(start, sizeof start, "%d,%d,0x%04X", result.start.column, result.start.row,
                      static_cast<unsigned>(result.start.word));
    }
    // Links held without the flag are not counted, so the line shows via=0 for them.
    const size_t via = result.viaFlag != 0 ? result.viaLinks.size() : 0;
    char line[160];
    // Any status other than 0 prints as -1. A confirmed second kind with two via links gives, for
    // example, "options result=0 a=1 b=0 c=0 d=0 via=2 start=-".
    std::snprintf(line, sizeof line, "options result=%d a=%u b=%d c=%d d=%u via=%zu start=%s",
                  result.status == 0 ? 0 : -1, static_cast<unsigned>(result.optionA), result.optionB,
                  result.optionC, static_cast<unsigned>(result.optionD), via, start);
    return line;
}

void ReportRouteOptionsResult(const RouteOptionsResult& result) { PageReport(RouteOptionsResultLine(result)); }

void RegisterRouteOptionsPage() {
    SetPageMakerFor(RouteOptionsPage::kPageClass, [](const PageRequest& r) -> Page* {
        // Tells the two forms of request apart: a full RouteOptionsRequest in the data, or plain
        // numbers, for which the cast gives null.
        if (const auto* q = std::any_cast<RouteOptionsRequest>(&r.data)) {
            auto* page = new RouteOptionsPage(nullptr, q->routeMenu != 0, q->optionA, q->optionB, q->optionC,
                                              q->optionD, q->viaFlag, static_cast<int32_t>(q->viaLinks.size()),
                                              q->viaLinks.data(), q->startFlag, q->start, q->areaTable,
                                              q->postcodeTable);
            // The sink has to be in place before the user can confirm. A page opened by numbers
            // gets none, and its opener has to ask GetResult.
            page->SetResultSink(q->result);
            return page;
        }
        // Number arguments only: route-menu flag, options A to D, via flag
        // (no via list and no start travel this way).
        auto arg = [&r](int32_t i) { return i < r.argCount ? r.args[static_cast<size_t>(i)] : 0; };
        return new RouteOptionsPage(nullptr, arg(0) != 0, static_cast<uint8_t>(arg(1)), static_cast<int8_t>(arg(2)),
                                    static_cast<int8_t>(arg(3)), static_cast<uint8_t>(arg(4)),
                                    static_cast<uint8_t>(arg(5)), 0, nullptr, 0, LinkRef{}, nullptr, nullptr);
    });
}

}  // namespace nav
