/*
 * Covers the screen with a dimmed layer and a box that asks which stop to drive to next. The
 * constructor places the title, the prompt and up to two stop buttons with a cancel button
 * beneath, and stores their number. Painting reads that number to choose the box height. A click
 * stores the button's result code and then destroys the control.
 */
#include <algorithm>
#include <string>

#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

namespace next_stop {

constexpr int kNsTitleText = 59;        // GetText
constexpr int kNsPromptText = 35;       // GetTextB
constexpr int kNsStopButtonText = 195;  // GetText
constexpr int kNsCancelText = 61;       // GetText

// The box's edge: top left, top middle (repeated), top right, and the same
// three along the bottom.
constexpr int32_t kTopLeft = 114, kTopMid = 115, kTopRight = 116;
constexpr int32_t kBottomLeft = 117, kBottomMid = 118, kBottomRight = 119;

// Number 2 of 5 is appended to the button text as 2/5.
std::string StopCaption(int32_t number, int32_t count) {
    return std::string(GetText(kNsStopButtonText)) + " " + std::to_string(number) + "/" + std::to_string(count);
}

}  // namespace next_stop

}  // namespace

using namespace next_stop;

NextStopCtrl::NextStopCtrl(Widget* parent) : Widget(parent, 0, 0, gScreenWidth, gScreenHeight, true) {
    const int32_t W = width();
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;

    int32_t boxW = 0, x0 = 0, buttonX = 0, buttonY = 0, buttonW = 0, buttonH = 0;
    TextLabel* title = nullptr;
    TextLabel* prompt = nullptr;
    if (wide) {
        title = new TextLabel(this, 123, 100, 566, 40, GetText(kNsTitleText));
        prompt = new TextLabel(this, 137, 150, 546, 60, GetTextB(kNsPromptText));
        buttonX = 262;
        buttonY = 220;
        buttonW = 272;
        buttonH = 51;
    } else {
        // The margins are fixed, so x0 is 69 at any width. At width 480 the box is 342 wide, the
        // same two numbers that OnPaint draws with.
        boxW = W - 138;
        x0 = (W - boxW) / 2;
        title = new TextLabel(this, x0 + 6, 46, boxW, 24, GetText(kNsTitleText));
        prompt = new TextLabel(this, x0 + 16, 75, boxW - 20, 40, GetTextB(kNsPromptText));
        buttonX = x0 + 16 + 75;
        buttonY = 110;
        buttonW = 160;
        buttonH = 30;
    }
    // The title sits on the box's top edge: white letters, the edge left
    // showing through.
    title->SetFont("VERA_SANS_B", font, font);
    title->textColour = kWhite565;
    title->noBackground = true;
    title->Show();
    prompt->SetFont("VERA_SANS_N", font, font);
    prompt->textColour = kBlack565;
    prompt->backgroundColour = kWhite565;
    prompt->Show();

    // Each call places one button and moves buttonY down for the next, so the order of calls is
    // the order on screen. The wide layout gives tops at 220, 273 and 326. The result code travels
    // as the handler's argument.
    auto add = [&](const std::string& caption, int32_t result) {
        auto* b = new ImageButton(this, buttonX, buttonY, buttonW, buttonH, gMenuImageSet, 3, true);
        b->SetImages(196, 204, 196, 196);
        b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        b->SetFont("VERA_SANS_B", font, font);
        b->captionColours[ImageButton::kNormal] = kWhite565;
        b->captionColours[ImageButton::kPressed] = kBlue565;
        b->captionColours[ImageButton::kFocused] = kWhite565;
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        b->SetText(caption.c_str(), nullptr);
        b->Show();
        b->AddEventHandler("clicked", this, &NextStopCtrl::OnClicked, result);
        buttonY += buttonH + 2;
    };

    const RoutePlan* plan = GetRoutePageServices().plan;
    // Without a plan or an entry the count is zero, and cancel is then the sole button.
    const int32_t n = plan != nullptr && plan->entry() != nullptr ? plan->entry()->stopCount : 0;
    int32_t stopButtons = 0;
    if (n != 0) {
        // f counts from zero and captions from one. With three stops and f = 1 the buttons read
        // 2/3 and 3/3; with f = 2 there is no stop after it, so the second button is left out.
        const int32_t f = MapScreen::FirstOpenViaPoint(plan);
        add(StopCaption(f + 1, n), kNextStop);
        ++stopButtons;
        if (f + 2 <= n) {
            add(StopCaption(f + 2, n), kStopAfter);
            ++stopButtons;
        }
    }
    add(GetText(kNsCancelText), kCancel);
    buttonCount_ = stopButtons + 1;
}

int32_t NextStopCtrl::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    SetColour(kBlack565);
    // Dimming comes first; the box painted afterwards keeps its plain white.
    FillRectAlpha(r.x, r.y, r.width, r.height, 50, 100);

    const bool wide = width() == 800;
    // Two buttons mean one stop and cancel, which takes the lower box.
    const bool lower = buttonCount_ == 2;
    const int32_t bx = r.x + (wide ? 110 : 69);
    const int32_t by = r.y + (wide ? 100 : 46);
    const int32_t bw = wide ? 580 : 342;
    const int32_t bh = wide ? (lower ? 205 : 240) : (lower ? 120 : 140);
    SetColour(kWhite565);
    FillRect(bx, by, bw, bh);

    // The edges: corner pieces with the middle piece repeated between them.
    auto edge = [&](int32_t y, int32_t left, int32_t mid, int32_t right, int32_t* edgeH) {
        int32_t lw = 0, lh = 0, mw = 0, mh = 0, rw = 0, rh = 0;
        GetImageSize(gMenuImageSet, left, &lw, &lh);
        GetImageSize(gMenuImageSet, mid, &mw, &mh);
        GetImageSize(gMenuImageSet, right, &rw, &rh);
        DrawImage(bx, y, gMenuImageSet, left);
        // A missing middle image has width 0 and would make this loop endless. The last middle
        // piece may run into the right corner: with bw 580, corners 20 and a middle of 50, it
        // covers 520 to 570 while the corner starts at 560. The corner is therefore drawn last.
        if (mw > 0)
            for (int32_t x = bx + lw; x < bx + bw - rw; x += mw) DrawImage(x, y, gMenuImageSet, mid);
        DrawImage(bx + bw - rw, y, gMenuImageSet, right);
        *edgeH = std::max({lh, mh, rh});
    };
    int32_t topH = 0, bottomH = 0, probeW = 0;
    // The bottom height is needed before the bottom edge is drawn, since its position is measured
    // up from the box's end.
    GetImageSize(gMenuImageSet, kBottomMid, &probeW, &bottomH);
    edge(by, kTopLeft, kTopMid, kTopRight, &topH);
    edge(by + bh - bottomH, kBottomLeft, kBottomMid, kBottomRight, &bottomH);
    SetColour(kBlack565);
    // Three lines side by side form each border, inset from the outer edge by k and running
    // between the top and bottom pieces.
    for (int32_t k = 0; k < 3; ++k) {
        DrawVLine(bx + k, by + topH, by + bh - bottomH);
        DrawVLine(bx + bw - 1 - k, by + topH, by + bh - bottomH);
    }
    return 0;
}

void NextStopCtrl::OnClicked(void* self, const char*, void*, intptr_t result) {
    auto* ctrl = static_cast<NextStopCtrl*>(self);
    // The result is stored before Destroy, so that it is already set when the destruction is
    // noticed, and the control isn't touched afterwards.
    ctrl->result_ = static_cast<int32_t>(result);
    ctrl->Destroy();
}

}  // namespace nav
