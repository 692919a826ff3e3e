/*
 * Shows progress while a route is calculated, with one bar for a single route and two for a plan
 * with several stops. Each page owns a RouteRequest until a paint hands it to the RouteCalculator
 * worker through SendPending; a request that never gets that far is freed by the page. After the
 * handover, progress messages sent to the page move the bars, while the result message is
 * addressed to the owner window. Wherever a page takes or gives up a request it reports to
 * NoteHeld, which keeps the shared count behind AnyRouteRequestWaiting in step.
 */
#include "nav/screens/route/route_progress.h"

#include <atomic>

#include <algorithm>
#include <cstring>

#include "nav/core/app_messages.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

namespace progress_pages {

constexpr const char* kProgressFont = "VERA_SANS_B";
constexpr int kProgressTitleText = 2;            // GetTextB
constexpr int kCancelCaptionText = 61;   // GetText
constexpr int32_t kBarFrame = 266;
constexpr int32_t kDetailIconFrame = 89;
constexpr int32_t kStopMarkerFrame = 95;
constexpr uint16_t kLightGrey565 = 0xCE79;  // 204, 204, 204
constexpr int32_t kMaxConvertedUnits = 256;
constexpr int32_t kMaxStopAddressUnits = 255;

// The width of the bar frame; the frame may be missing from a reduced
// archive, and a bar of no width shows nothing at all.
int32_t BarWidth(Widget* page) {
    int32_t w = 0, h = 0;
    page->GetImageSize(gMenuImageSet, kBarFrame, &w, &h);
    // On a page 480 wide, a missing frame gives a bar of 440, which the constructors centre at x =
    // (480 - 440) / 2 = 20. A frame wider than the page is cut to the page's width, so that x
    // never turns negative.
    return w > 0 ? std::min(w, page->width()) : page->width() - 40;
}

TextLabel* MakeTitle(Widget* page, int32_t x, int32_t height, int32_t font) {
    // The label leaves x free on both sides: at x = 6 on a page 800 wide it is 788 wide.
    auto* title = new TextLabel(page, x, 6, page->width() - 2 * x, height, GetTextB(kProgressTitleText));
    title->SetFont(kProgressFont, font, font);
    title->textColour = kBlack565;
    title->furtherColour = kGrey565;
    title->backgroundColour = kLightGrey565;
    title->Show();
    return title;
}

ImageButton* MakeCancelButton(Page* page, int32_t font, EventHandlerFn onClicked) {
    const int32_t rowH = GetUiRowHeight(page->height());
    auto* b = new ImageButton(page, 1, page->height() - rowH, page->width() - 2, rowH, gMenuImageSet, 2, true);
    b->SetImages(196, 204, 196, 196);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kProgressFont, font, font);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kBlue565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    b->SetText(GetText(kCancelCaptionText), nullptr);
    b->Show();
    // The handler gets the page back as its self pointer and casts it to its own class, so
    // onClicked must belong to the class of the page passed in.
    b->AddEventHandler("clicked", page, onClicked, 0);
    return b;
}

// Requests the progress pages hold for their next paint: the worker is
// idle then, yet a calculation is under way.
std::atomic<int> gRequestsWaiting{0};

// Must accept the same modes as SendPending. A mode counted here but refused there would keep
// gRequestsWaiting above zero until the page is destroyed.
bool Sendable(int32_t mode) { return mode == 0 || mode == 1; }

// Counts a page's request as it comes and goes.
void NoteHeld(const RouteRequest* before, const RouteRequest* after, int32_t mode) {
    if (!Sendable(mode)) return;
    // Only the step between no request and some request counts. Replacing one held request with
    // another passes two non-null pointers and leaves the count at 1, and null to null changes
    // nothing. The mode has to be the same when a request comes and when it goes, or the count
    // drifts.
    if (before == nullptr && after != nullptr) gRequestsWaiting.fetch_add(1);
    if (before != nullptr && after == nullptr) gRequestsWaiting.fetch_sub(1);
}

// Hands a pending request to the worker: kind 1 with result 210 in mode 0,
// kind 2 with result 213 in mode 1. Any other mode sends nothing. The
// worker takes the request whether or not it accepts the job. False when
// nothing was sent (the request, if any, stays with the page).
bool SendPending(RouteRequest*& request, int32_t mode, uint16_t ownerWindow, uint16_t ownWindow) {
    RouteCalculator* worker = GetRoutePageServices().worker;
    // The caller keeps its requestPending_ flag set on false, so a later paint tries again, for
    // instance once a worker is present.
    if (worker == nullptr || request == nullptr || (mode != 0 && mode != 1)) return false;
    RouteRequest* rq = request;
    // The parameter is a reference to the page's own pointer. Clearing it ends the page's
    // ownership; otherwise the page's destructor would free a request the worker has taken.
    request = nullptr;
    NoteHeld(rq, nullptr, mode);
    if (mode == 1)
        worker->Request(2, rq, ownerWindow, kMsgNextLegCalculated, ownWindow);
    else
        worker->Request(1, rq, ownerWindow, kMsgRouteCalculated, ownWindow);
    return true;
}

// The payload is the progress number itself, unlike the result message, whose payload points to a
// route.
int32_t ProgressOf(const WndMsg& msg) { return static_cast<int32_t>(msg.payload); }

// The length counts UTF-16 units and the text needs no closing zero. A null text or a length of
// zero or less gives an empty string.
std::u16string CopyText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) return {};
    return std::u16string(text, static_cast<size_t>(length));
}

std::u16string ConvertText(const char* text) {
    char16_t units[kMaxConvertedUnits + 1] = {};
    const size_t n = Utf8ToUtf16(text, units);
    return std::u16string(units, n);
}

}  // namespace progress_pages

}  // namespace

using namespace progress_pages;

// A snapshot that may be out of date as soon as it is returned. It covers only requests still held
// by pages; one already handed to the worker no longer counts.
bool AnyRouteRequestWaiting() { return progress_pages::gRequestsWaiting.load() > 0; }

// ---- RouteProgressPage ----

RouteProgressPage::RouteProgressPage(Widget* parent, uint16_t ownerWindow, RouteRequest* request, int32_t mode)
    : Page(parent, false, true), ownerWindow_(ownerWindow), request_(request), mode_(mode) {
    // The page owns the request from here on, and it is counted at once, before anything is
    // painted.
    NoteHeld(nullptr, request_, mode_);
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;
    const int32_t titleH = wide ? 50 : 33;
    titleLabel_ = MakeTitle(this, wide ? 6 : 5, titleH, font);

    detailLabel_ = new InfoLabel(this, 20, titleH + 17, W - 40, wide ? 200 : 100, "");
    detailLabel_->SetFont(kProgressFont, font, font);
    detailLabel_->textColour = kBlack565;
    detailLabel_->furtherColour = kGrey565;
    detailLabel_->backgroundColour = kWhite565;
    detailLabel_->Show();

    const int32_t barW = BarWidth(this);
    // The bar's place follows the page height, while font and title follow the width: 800 by 480
    // gives y = 264 with font 24, 480 by 272 gives y = 164 with font 14.
    const int32_t barY = H == 480 ? 264 : H == 272 ? 164 : 154;
    levelBar_ = new LevelBar(this, (W - barW) / 2, barY, barW, H == 480 ? 70 : 32, gMenuImageSet, false);
    levelBar_->Show();

    MakeCancelButton(this, font, &RouteProgressPage::OnCancelClicked);
    // SendPending names this page's window as the last argument of the worker's request, and the
    // hook listens on that same window.
    AddMessageHook(kMsgRouteProgress, this, &RouteProgressPage::OnProgress, 0);
    ShowBusyIcon(false, -1, -1);
}

// A page destroyed before its first paint still holds its request.
RouteProgressPage::~RouteProgressPage() {
    // After a handover request_ is null, so the count stays as SendPending left it.
    NoteHeld(request_, nullptr, mode_);
    RouteRequest::Free(request_);
}

void RouteProgressPage::SetNameText(const char16_t* text, int32_t length) {
    // An empty or null text leaves the earlier one in place, here and in the other setters of this
    // page; none of them can be used to clear a text.
    if (length <= 0 || text == nullptr) return;
    nameText_ = CopyText(text, length);
}

void RouteProgressPage::SetNameTextA(const char* text) {
    if (text == nullptr || *text == '\0') return;
    const std::u16string t = ConvertText(text);
    SetNameText(t.c_str(), static_cast<int32_t>(t.size()));
}

void RouteProgressPage::SetStreetText(const char16_t* text, int32_t length) {
    if (length <= 0 || text == nullptr) return;
    secondText_ = CopyText(text, length);
}

void RouteProgressPage::SetStreetTextA(const char* text) {
    if (text == nullptr || *text == '\0') return;
    const std::u16string t = ConvertText(text);
    // The setter copies the text into secondText_, so the local string may end with this call.
    SetStreetText(t.c_str(), static_cast<int32_t>(t.size()));
}

void RouteProgressPage::SetAddressText(const char16_t* text, int32_t length) {
    if (length <= 0 || text == nullptr) return;
    detailLabel_->SetTextW(text, length, nullptr);
}

void RouteProgressPage::SetDetailText(const char16_t* text, int32_t length) {
    if (length <= 0 || text == nullptr) return;
    detailLabel_->SetThirdTextW(text, length, gMenuImageSet, kDetailIconFrame);
    detailLabel_->Invalidate();
}

void RouteProgressPage::SetTitleText(const char16_t* text, int32_t length) {
    if (length <= 0 || text == nullptr) return;
    titleText_ = CopyText(text, length);
    titleLabel_->SetTextW(text, length, nullptr);
    // The flag is never reset here: from now on GetStreetText and GetStreetLength report the title
    // in place of the street, even if SetStreetText is called later.
    titleSet_ = true;
}

const char16_t* RouteProgressPage::GetStreetText() const {
    // The pointer leads into a member string, so it is never null but is good only until that text
    // is set again or the page is destroyed. A caller that closes the page must copy the text
    // first.
    return titleSet_ ? titleText_.c_str() : secondText_.c_str();
}

int32_t RouteProgressPage::GetStreetLength() const {
    // Has to make the same choice as GetStreetText, or a caller would pair one text with the
    // length of the other.
    return static_cast<int32_t>(titleSet_ ? titleText_.size() : secondText_.size());
}

void RouteProgressPage::Cancel() {
    if (RouteCalculator* worker = GetRoutePageServices().worker) worker->Cancel();
    // The page is hidden, not destroyed. Its owner still holds the pointer and has to destroy it.
    Hide();
}

int32_t RouteProgressPage::OnPaint(const WndMsg& msg) {
    // The request leaves with a paint and not from the constructor, which gives the creator time
    // to set the texts and hooks. Clearing the flag after a successful send keeps later repaints
    // from sending again, and owners read it to learn whether a result can still come.
    if (requestPending_ && SendPending(request_, mode_, ownerWindow_, windowId())) requestPending_ = false;
    Page::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

int32_t RouteProgressPage::OnProgress(void* self, const WndMsg& msg, intptr_t) {
    static_cast<RouteProgressPage*>(self)->levelBar_->SetPos(ProgressOf(msg));
    return 1;
}

void RouteProgressPage::OnCancelClicked(void* self, const char*, void*, intptr_t) {
    static_cast<RouteProgressPage*>(self)->Cancel();
}

// ---- PlanProgressPage ----

PlanProgressPage::PlanProgressPage(Widget* parent, uint16_t ownerWindow, RouteRequest* firstLeg, int32_t mode)
    : Page(parent, false, true), ownerWindow_(ownerWindow), request_(firstLeg), mode_(mode) {
    NoteHeld(nullptr, request_, mode_);
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const bool tall = H == 480;
    const int32_t fontSize = tall ? 24 : 14;
    const int32_t titleH = tall ? 50 : 33;
    titleLabel_ = MakeTitle(this, tall ? 6 : 5, titleH, fontSize);

    stopLabel_ = new MultiLineLabel(this, wide ? 134 : 79, titleH + (wide ? 21 : 7), wide ? W - 150 : W - 90,
                                    wide ? 102 : 60, "");
    stopLabel_->SetFont(kProgressFont, fontSize, fontSize);
    stopLabel_->textColour = kBlack565;
    stopLabel_->furtherColour = kGrey565;
    stopLabel_->backgroundColour = kWhite565;
    stopLabel_->Show();

    const int32_t barW = BarWidth(this);
    const int32_t barH = tall ? 70 : 32;
    // The marker positions in OnPaint go with these bars and must move with them. At 480 by 272
    // the bars start at y = 114 and 114 + 55 = 169, exactly where the second and third markers are
    // drawn.
    const int32_t legY = tall ? 190 : H == 272 ? 114 : 104;
    legBar_ = new LevelBar(this, (W - barW) / 2, legY, barW, barH, gMenuImageSet, false);
    legBar_->Show();
    totalBar_ = new LevelBar(this, (W - barW) / 2, legY + (wide ? 100 : 55), barW, barH, gMenuImageSet, false);
    totalBar_->Show();

    MakeCancelButton(this, fontSize, &PlanProgressPage::OnCancelClicked);
    font_ = GetFont(kProgressFont);
    // A negative font_ means no font was obtained: it is then neither sized nor released, and
    // OnPaint leaves out the stop numbers.
    if (font_ >= 0) SetFontSize(font_, wide ? 24 : 14, wide ? 24 : 14);
    AddMessageHook(kMsgRouteProgress, this, &PlanProgressPage::OnProgress, 0);
    ShowBusyIcon(false, -1, -1);
}

PlanProgressPage::~PlanProgressPage() {
    NoteHeld(request_, nullptr, mode_);
    RouteRequest::Free(request_);
    if (font_ >= 0) ReleaseFont(font_);
}

int PlanProgressPage::SetPlan(RouteRequest* request) {
    // A leg still waiting for its paint gives way to the newer one.
    const RouteRequest* before = request_;
    // Passing the request already held must not free it, since the next line keeps it. Any other
    // held request is freed here, because it was never handed to the worker.
    if (request_ != request) RouteRequest::Free(request_);
    request_ = request;
    NoteHeld(before, request_, mode_);
    // The flag was cleared when the previous leg was sent, so it must be set again for each leg;
    // the Invalidate then asks for the paint that sends it.
    requestPending_ = true;
    Invalidate();
    return 1;
}

void PlanProgressPage::SetStopText(int32_t stopIndex, const char16_t* name, int32_t nameLength,
                                   const char16_t* address, int32_t addressLength) {
    stopIndex_ = stopIndex;
    // Unlike the setters of the single-route page, an empty or null name clears the line, so the
    // previous stop's name cannot remain beside a new number.
    stopLabel_->SetTextW(name != nullptr && nameLength > 0 ? name : u"", name != nullptr ? std::max(nameLength, 0) : 0,
                         nullptr);
    // An address of 300 units is cut to 255, and a negative length counts as 0.
    const int32_t n = address != nullptr ? std::clamp(addressLength, 0, kMaxStopAddressUnits) : 0;
    stopLabel_->SetSecondLineW(n > 0 ? address : u"", n);
    Invalidate();
}

void PlanProgressPage::Cancel() {
    if (RouteCalculator* worker = GetRoutePageServices().worker) worker->Cancel();
    Hide();
}

int32_t PlanProgressPage::OnPaint(const WndMsg& msg) {
    if (requestPending_ && SendPending(request_, mode_, ownerWindow_, windowId())) requestPending_ = false;
    Page::OnPaint(msg);
    DrawSkinFrame(this, 0);

    // The stop's number twice, each under a marker, and a third marker.
    const bool wide = width() == 800;
    const int32_t fx = wide ? 57 : 34;
    const int32_t fy[3] = {wide ? 102 : 60, wide ? 193 : 114, wide ? 287 : 169};
    const int32_t tx = wide ? 92 : 54;
    const int32_t ty[2] = {wide ? 117 : 68, wide ? 208 : 122};
    for (int32_t y : fy) DrawImage(fx, y, gMenuImageSet, kStopMarkerFrame);
    if (font_ >= 0) {
        // stopIndex_ counts from zero and the driver sees it from one: index 0 is drawn as "1".
        const std::string number = std::to_string(stopIndex_ + 1);
        SetColour(kBlack565);
        for (int32_t y : ty) DrawText(tx, y, number.c_str(), static_cast<int32_t>(number.size()), font_);
    }
    return 0;
}

int32_t PlanProgressPage::OnProgress(void* self, const WndMsg& msg, intptr_t) {
    auto* page = static_cast<PlanProgressPage*>(self);
    const int32_t percent = ProgressOf(msg);
    page->legBar_->SetPos(percent);
    const RoutePlan* plan = GetRoutePageServices().plan;
    const int32_t n = plan != nullptr && plan->entry() != nullptr ? plan->entry()->stopCount : 0;
    // Without a plan there is no whole to measure against: the leg's share
    // is the whole.
    if (n < 1) {
        page->totalBar_->SetPos(percent);
        return 1;
    }
    // The upper limit keeps the total within 100 when all legs are already planned: with 3 stops
    // and 3 legs planned, k = 3 would give 99 + 33 = 132 at the end of a leg, while k = 2 gives
    // 99.
    const int32_t k = std::clamp(plan->legsPlanned(), 0, n - 1);
    // Each finished leg adds a whole share and the running leg its part. With 3 stops, one leg
    // planned and the current one at 50, the bar stands at 1 * 33 + 16 = 49.
    page->totalBar_->SetPos(k * (100 / n) + percent / n);
    return 1;
}

void PlanProgressPage::OnCancelClicked(void* self, const char*, void*, intptr_t) {
    static_cast<PlanProgressPage*>(self)->Cancel();
}

}  // namespace nav
