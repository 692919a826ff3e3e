/*
 * Lets the user leaf through the map colour schemes with a small live map as preview. Each step
 * sets the scheme on the map styles at once, while the stored setting changes only in Apply.
 * Leaving in another way must undo the trial, so both the close button and the destructor call
 * Restore. The flag settled_ makes sure this happens once, and not after Apply.
 */
#include "nav/screens/menu/colour_scheme_page.h"

#include <cstdio>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kCsTitleText = 17;  // third section
constexpr int32_t kCsApplyText = 60;
constexpr int32_t kCsPreviousFrame = 39;
constexpr int32_t kCsPreviousPressedFrame = 40;
constexpr int32_t kCsNextFrame = 11;
constexpr int32_t kCsNextPressedFrame = 12;
constexpr int32_t kCsCloseFrame = 13;
constexpr int32_t kCsButtonFrame = 196;
constexpr int32_t kCsButtonPressedFrame = 204;
constexpr const char* kCsFont = "VERA_SANS_B";
constexpr uint16_t kCsTitleGrey = Display::PackColour(204, 204, 204);

// A missing text becomes an empty string, because the results go to a %s format and to SetText.
const char* CsText(const char* text) { return text != nullptr ? text : ""; }

MapScreenStyles* CsStyles() {
    return MapScreenStylesOf();
}

// Does nothing while there are no map styles to set.
void CsSetScheme(int scheme) {
    if (MapScreenStyles* styles = CsStyles()) styles->SetColourScheme(scheme);
}

uint8_t CsStoredScheme() { return pgSettings != nullptr ? pgSettings->Main(Settings::kColourScheme) : 0; }

// Without shared state it counts as day. Restore and Apply use this to choose between a user
// scheme and the night value -1.
bool CsDay() { return pgSharedState == nullptr || pgSharedState->dayFlag.load() != 0; }

}  // namespace

// ---- ColourPreviewCtrl ------------------------------------------------------------

ColourPreviewCtrl::ColourPreviewCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, MapPoint centre,
                                     uint32_t scale, int32_t heading, MapRenderer* renderer)
    : MapView(parent, x, y, w, h, renderer),
      centre_(centre),
      scale_(scale),
      heading_(heading),
      frameWidth_(w),
      frameHeight_(h) {
    set_projection(kViewModeFlat);
}

ColourPreviewCtrl::~ColourPreviewCtrl() = default;

int32_t ColourPreviewCtrl::OnCreate(const WndMsg& msg) {
    // The base class goes first, then centre and viewport, and only then the move to the position.
    // On an 800-wide screen the view is 506 by 232, so its middle is at 253, 116.
    MapView::OnCreate(msg);
    const PixelPoint middle{frameWidth_ / 2, frameHeight_ / 2};
    SetCentre(0, 0, frameWidth_, frameHeight_, middle);
    SetViewport(0, 0, frameWidth_, frameHeight_, middle);
    MoveTo(scale_, centre_, heading_, true);
    return 0;
}

// ---- ColourSchemePage -------------------------------------------------------------

ColourSchemePage::ColourSchemePage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The close button may be absent; the destructor then still restores the scheme.
    if (closeButton() != nullptr) closeButton()->AddEventHandler("clicked", this, &ColourSchemePage::CloseClicked, 0);
    scheme_ = CsStoredScheme();
    const int32_t W = width();
    // Outer size including the painted frame. It must be set before Build, which places the arrows
    // by it.
    previewWidth_ = W == 800 ? 510 : W == 480 ? 300 : 184;
    previewHeight_ = W == 800 ? 236 : 139;
    Build();
    // The map screen keeps the start position as its own until the first
    // fix moves it.
    if (pgSharedState != nullptr) centre_ = {pgSharedState->mapEast.load(), pgSharedState->mapNorth.load()};
    const int32_t H = height();
    // The view is 2 pixels in and 4 smaller each way, which leaves the two-pixel frame drawn by
    // OnPaint uncovered.
    preview_ = new ColourPreviewCtrl(this, (W - previewWidth_) / 2 + 2, (H - previewHeight_) / 2 + 2,
                                     previewWidth_ - 4, previewHeight_ - 4, centre_, kPreviewScale, 0,
                                     pgMapRenderer);
    preview_->Show();
    // At night the map may be running on -1, so the stored scheme is set here for the preview to
    // match the number in the title.
    CsSetScheme(scheme_);
    ShowBusyIcon(false, -1, -1);
}

// However the page goes without apply, the map must not keep a scheme
// that was only looked at.
ColourSchemePage::~ColourSchemePage() { Restore(); }

void ColourSchemePage::Build() {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;

    title_ = new TextLabel(this, wide ? 6 : 5, 6, wide ? W - 12 : W - 10, wide ? 50 : 33, "");
    title_->SetFont(kCsFont, font, font);
    title_->textColour = kBlack565;
    title_->backgroundColour = kCsTitleGrey;
    title_->Show();
    // Needs title_ and scheme_, so the constructor reads the stored scheme before it calls Build.
    ShowTitle();

    int32_t w39 = 0, h39 = 0, w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kCsPreviousFrame, &w39, &h39);
    GetImageSize(gMenuImageSet, kCsCloseFrame, &w13, &h13);
    // Centres arrow, preview and arrow as one group with 20 pixels on either side of the preview.
    // With an arrow width of 44 on an 800-wide screen x0 is 81, and the next arrow starts at 675
    // and ends at 719, again 81 from the edge.
    const int32_t x0 = (W - 2 * w39 - previewWidth_ - 40) / 2;
    const int32_t arrowY = (H - h39) / 2;

    previous_ = new ImageButton(this, x0, arrowY, w39, h39, gMenuImageSet, 0, true);
    previous_->SetImages(kCsPreviousFrame, kCsPreviousPressedFrame, kCsPreviousFrame, kCsPreviousFrame);
    previous_->noBackground = true;
    previous_->Show();
    previous_->AddEventHandler("clicked", this, &ColourSchemePage::StepClicked, 0);
    AddChild(previous_);

    // Uses the size measured for the previous arrow's frame, so the two arrow images are expected
    // to be equally large.
    next_ = new ImageButton(this, x0 + w39 + previewWidth_ + 40, arrowY, w39, h39, gMenuImageSet, 0, true);
    next_->SetImages(kCsNextFrame, kCsNextPressedFrame, kCsNextFrame, kCsNextFrame);
    next_->noBackground = true;
    next_->Show();
    next_->AddEventHandler("clicked", this, &ColourSchemePage::StepClicked, 1);
    AddChild(next_);

    const int32_t rowHeight = GetUiRowHeight(H);
    // The width leaves the right end of the row free, by the width of frame 13.
    apply_ = new ImageButton(this, 1, H - rowHeight, W - w13 - 2, rowHeight, gMenuImageSet, 2, true);
    apply_->SetImages(kCsButtonFrame, kCsButtonPressedFrame, kCsButtonFrame, kCsButtonFrame);
    apply_->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    apply_->SetFont(kCsFont, font, font);
    apply_->captionColours[ImageButton::kNormal] = kWhite565;
    apply_->captionColours[ImageButton::kPressed] = kBlue565;
    apply_->captionColours[ImageButton::kFocused] = kWhite565;
    apply_->captionColours[ImageButton::kDisabled] = kGrey565;
    apply_->backgroundColour = kWhite565;
    apply_->SetText(CsText(GetText(kCsApplyText)), nullptr);
    apply_->Show();
    apply_->AddEventHandler("clicked", this, &ColourSchemePage::ApplyClicked, 0);
    AddChild(apply_);
}

void ColourSchemePage::ShowTitle() {
    char text[256];
    // scheme_ counts from 0 and the title from 1, so scheme 0 shows as 1. A text that is too long
    // is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%s [%d/%d]", CsText(GetTextB(kCsTitleText)), scheme_ + 1, kSchemeCount);
    title_->SetText(text, nullptr);
}

// Direction 1 goes forward and other values go back. Both ends wrap: forward from kSchemeCount - 1
// leads to 0, and back from 0 leads to kSchemeCount - 1.
void ColourSchemePage::Step(int32_t direction) {
    if (direction == 1) {
        scheme_ = scheme_ >= kSchemeCount - 1 ? 0 : scheme_ + 1;
    } else {
        scheme_ = scheme_ - 1 < 0 ? kSchemeCount - 1 : scheme_ - 1;
    }
    CsSetScheme(scheme_);
    // Scale, centre and heading stay the same; what differs is the scheme, so it has to be set
    // before this call.
    preview_->MoveTo(preview_->scale(), centre_, preview_->heading(), true);
    ShowTitle();
}

void ColourSchemePage::Restore() {
    // After the close button or Apply, the call from the destructor ends here.
    if (settled_) return;
    settled_ = true;
    // By day the stored scheme returns; at night the map goes back to -1, even though the preview
    // showed a user scheme.
    CsSetScheme(CsDay() ? CsStoredScheme() : -1);
}

void ColourSchemePage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Set before the pages are removed, so that the destructor leaves the result alone.
    settled_ = true;
    // By day the chosen scheme is already in place from the preview. At night it is only saved,
    // and the map returns to -1.
    if (!CsDay()) CsSetScheme(-1);
    // An unchanged choice is not written again.
    if (pgSettings != nullptr && scheme_ != CsStoredScheme()) {
        pgSettings->SetColourScheme(static_cast<uint8_t>(scheme_));
        pgSettings->Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

int32_t ColourSchemePage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    const int32_t pw = previewWidth_, ph = previewHeight_;
    const int32_t x = (width() - pw) / 2, y = (height() - ph) / 2;
    SetColour(kBlack565);
    // Two nested rectangles make a frame two pixels thick around the preview.
    DrawRect(x, y, pw, ph);
    DrawRect(x + 1, y + 1, pw - 2, ph - 2);
    // The two top corners cut round.
    SetColour(kWhite565);
    SetPixel(x, y);
    SetPixel(x + 1, y);
    SetPixel(x, y + 1);
    SetPixel(x + pw - 1, y);
    SetPixel(x + pw - 2, y);
    SetPixel(x + pw - 1, y + 1);
    return 0;
}

void ColourSchemePage::StepClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<ColourSchemePage*>(page)->Step(static_cast<int32_t>(direction));
}

void ColourSchemePage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<ColourSchemePage*>(page)->Apply();
}

// Only puts the scheme back; it does not remove the page itself.
void ColourSchemePage::CloseClicked(void* page, const char*, void*, intptr_t) {
    static_cast<ColourSchemePage*>(page)->Restore();
}

}  // namespace nav
