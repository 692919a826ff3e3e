/*
 * Lets the user switch a countdown on or off and pick its duration and lead time, working on the
 * page's own copies in on_, lead_ and minutes_. The constructor loads those copies from the
 * settings before it builds the widgets, because building already displays the duration. A click
 * reaches a static handler, which passes its extra value to a member that changes one copy and
 * redraws the controls showing it. The settings stay untouched until Apply compares each copy with
 * the stored value, writes the ones that differ, saves once and pops pages until none is left.
 */
#include "nav/screens/menu/countdown_page.h"

#include <cstdio>

#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kCdApplyText = 60;
constexpr int32_t kCdOnText = 118;
constexpr int32_t kCdTitleText = 274;
constexpr int32_t kCdDurationText = 275;
constexpr int32_t kCdHoursText = 276;
constexpr int32_t kCdMinutesText = 277;
constexpr int32_t kCdLeadTitleText = 278;
// The settings hold the index into this table, not the minutes: a stored choice of 2 stands for 20
// minutes. Reordering or inserting entries would change the meaning of choices already saved.
constexpr int32_t kCdLeadMinutes[CountdownPage::kLeadCount] = {10, 15, 20, 25, 30};
constexpr int32_t kCdRadioFrame = 51;
constexpr int32_t kCdMarkFrame = 52;
constexpr int32_t kCdUpIconFrame = 54;
constexpr int32_t kCdDownIconFrame = 265;
constexpr int32_t kCdStepFrame = 180;
constexpr int32_t kCdStepPressedFrame = 188;
constexpr int32_t kCdCloseFrame = 13;
constexpr uint16_t kCdSilver = Display::PackColour(192, 192, 192);

// Turns a missing text into an empty one, so that the result can go straight to a label or to a %s
// in snprintf, where a null pointer is undefined behaviour.
const char* CdText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

bool CdWide() { return gScreenWidth == 800; }
int32_t CdFontSize() { return CdWide() ? 24 : 14; }

void CdSetEnabled(Widget* w, bool on) {
    if (w != nullptr) w->SetEnabled(on);
}

}  // namespace

CountdownPage::CountdownPage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Without the program's settings the page shows a zeroed record.
    if (pgSettings != nullptr) {
        on_ = pgSettings->Main(Settings::kTimerOn);
        lead_ = pgSettings->Main(Settings::kTimerChoice);
        minutes_ = pgSettings->TimerMinutes();
    }
    // Build creates the widgets that the three calls below work on, so it has to come first. It
    // leaves their selected and enabled states to those calls, but fills in the duration itself.
    Build();
    onOff_.ShowChoice(on_);
    ShowLead();
    ShowEnabled();
    ShowBusyIcon(false, -1, -1);
}

CountdownPage::~CountdownPage() = default;

// The grey panel behind the row titles.
int32_t CountdownPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    const int32_t W = gScreenWidth, H = gScreenHeight;
    SetColour(kCdSilver);
    // The arguments are x, y, width and height. On an 800 by 480 screen the panel is 281 wide and
    // 415 high: 800 / 3 + 15, and 480 - 53 - 12.
    FillRect(5, 6, W < 480 ? 105 : W / 3 + 15, (CdWide() ? H - 53 : H - 30) - 12);
    return 0;
}

// ---- Layout --------------------------------------------------------------------------

void CountdownPage::Build() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = CdWide();
    const int32_t f = CdFontSize();
    int32_t w51 = 0, h51 = 0;
    GetImageSize(gMenuImageSet, kCdRadioFrame, &w51, &h51);
    const int32_t L1 = W < 480 ? 90 : W / 3;
    const int32_t L = W / 3;
    // C is the caption width left in a third of the screen after two radio widths and 5 pixels.
    // Rows 1 and 3 both step by w51 + C + 10, so their two columns have the same spacing.
    const int32_t C = L - 2 * w51 - 5;
    const int32_t Q = wide ? 50 : 30;
    const int32_t g = H == 480 ? 25 : H == 234 ? 10 : 15;
    const int32_t rowH = wide ? 50 : 33;
    const int32_t captionH = wide ? 40 : 20;

    // Row 1: on / off.
    const int32_t S1 = wide ? 20 : 10;
    BuildTitle(10, S1, L1, rowH, kCdTitleText);
    int32_t x = L1 + 25;
    // Row 0 is on and row 1 is off: the texts are consecutive ids from kCdOnText, and OnOnOff
    // relies on the same order. Radio and caption send the same row, so a click on either has the
    // same effect.
    for (int32_t row = 0; row < 2; ++row) {
        onOff_.radios[row] = BuildRadio(x, S1, w51, h51);
        onOff_.radios[row]->AddEventHandler("clicked", this, &CountdownPage::OnOffClicked, row);
        onOff_.captions[row] = BuildCaption(x + w51 + 5, wide ? 25 : 15, C, captionH, CdText(kCdOnText + row));
        onOff_.captions[row]->AddEventHandler("clicked", this, &CountdownPage::OnOffClicked, row);
        x += w51 + C + 10;
    }

    // Row 2: hours and minutes, each a label, its value and up / down.
    const int32_t S2 = S1 + g + h51;
    BuildTitle(10, S2, L, rowH, kCdDurationText);
    // At a width of 800 this gives X = 291, the first group ends at 535, X2 is 540 and the last
    // button ends at 784. At 480 the last button ends at 473.
    const int32_t X = L + 20 + (wide ? 5 : 0);
    if (W >= 480) {
        BuildValueBox(X, S2, 3 * f, rowH, CdText(kCdHoursText), false);
        hoursValue_ = BuildValueBox(X + 3 * f, S2, 3 * f, rowH, "", true);
        steps_[kHoursUp] = BuildStep(X + 6 * f, S2, Q, true);
        steps_[kHoursDown] = BuildStep(X + 6 * f + Q, S2, Q, false);
        const int32_t X2 = X + 6 * f + 2 * Q + 5;
        BuildValueBox(X2, S2, 3 * f, rowH, CdText(kCdMinutesText), false);
        minutesValue_ = BuildValueBox(X2 + 3 * f, S2, 3 * f, rowH, "", true);
        steps_[kMinutesUp] = BuildStep(X2 + 6 * f, S2, Q, true);
        steps_[kMinutesDown] = BuildStep(X2 + 6 * f + Q, S2, Q, false);
    } else {
        // Two labelled groups need 12 f + 4 Q + 5 pixels, which would put
        // the minutes' buttons beyond a 320-pixel screen: here the hours
        // and the minutes are two unlabelled boxes, hours first, each with
        // its buttons, within the screen.
        const int32_t vw = (W - X - 4 * Q - 6) / 2;
        // For a width of 320, X is 126 and vw is (320 - 126 - 120 - 6) / 2 = 34. The hours then
        // span 126 to 220 and the minutes 224 to 318.
        hoursValue_ = BuildValueBox(X, S2, vw, rowH, "", true);
        steps_[kHoursUp] = BuildStep(X + vw, S2, Q, true);
        steps_[kHoursDown] = BuildStep(X + vw + Q, S2, Q, false);
        const int32_t X2 = X + vw + 2 * Q + 4;
        minutesValue_ = BuildValueBox(X2, S2, vw, rowH, "", true);
        steps_[kMinutesUp] = BuildStep(X2 + vw, S2, Q, true);
        steps_[kMinutesDown] = BuildStep(X2 + vw + Q, S2, Q, false);
    }
    // The up step of each pair must sit directly before its down step in the Step enum. The extra
    // i is the direction the handlers read: 0 is up, 1 is down.
    for (int32_t i = 0; i < 2; ++i) {
        steps_[kHoursUp + i]->AddEventHandler("clicked", this, &CountdownPage::HoursClicked, i);
        steps_[kMinutesUp + i]->AddEventHandler("clicked", this, &CountdownPage::MinutesClicked, i);
    }
    ShowDuration();

    // Row 3: the lead times in two columns.
    const int32_t S3 = S2 + g + rowH;
    BuildTitle(10, S3, L, rowH, kCdLeadTitleText);
    const int32_t r = H == 480 ? 20 : H == 234 ? 5 : 10;
    const int32_t e = H == 480 || H == 234 ? 3 : 5;
    // Even rows go to the left column and odd ones to the right, two to a line: row 3 is on the
    // right of the second line, row 4 on the left of the third.
    for (int32_t row = 0; row < kLeadCount; ++row) {
        const int32_t rx = L + 25 + (row % 2) * (w51 + C + 10);
        const int32_t ry = S3 + (row / 2) * (r + h51);
        leadRadios_[row] = BuildRadio(rx, ry, w51, h51);
        leadRadios_[row]->AddEventHandler("clicked", this, &CountdownPage::LeadClicked, row);
        char text[64];
        std::snprintf(text, sizeof text, "%d %s", kCdLeadMinutes[row], CdText(kCdMinutesText));
        leadCaptions_[row] = BuildCaption(rx + w51 + 5, ry + e, C, captionH, text);
        leadCaptions_[row]->AddEventHandler("clicked", this, &CountdownPage::LeadClicked, row);
    }

    int32_t w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kCdCloseFrame, &w13, &h13);
    const int32_t R = gUiRowHeight(H);
    apply_ = MakeStandardButton(this, 1, H - R, W - w13 - 2, R, 2, f);
    apply_->SetText(CdText(kCdApplyText), nullptr);
    apply_->AddEventHandler("clicked", this, &CountdownPage::ApplyClicked, 0);
    apply_->Show();
}

// Row titles stand on the grey panel the page paints.
TextLabel* CountdownPage::BuildTitle(int32_t x, int32_t y, int32_t w, int32_t h, int32_t text) {
    const int32_t f = CdFontSize();
    auto* label = new TextLabel(this, x, y, w, h, CdText(text));
    label->SetFont("VERA_SANS_B", f, f);
    label->textColour = kBlack565;
    label->noBackground = true;
    label->align = 1;
    label->Show();
    return label;
}

// Used for the changing numbers and for the fixed hours and minutes labels beside them; baseline
// is true for the numbers alone. The font is two units larger than that of titles and captions.
TextLabel* CountdownPage::BuildValueBox(int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                                        bool baseline) {
    const int32_t f = CdFontSize() + 2;
    auto* label = new TextLabel(this, x, y, w, h, text);
    label->SetFont("VERA_SANS_B", f, f);
    label->textColour = kBlack565;
    label->backgroundColour = kWhite565;
    label->darkBaseline = baseline;
    label->Show();
    return label;
}

ImageButton* CountdownPage::BuildRadio(int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* radio = new ImageButton(this, x, y, w, h, gMenuImageSet, 0, true);
    radio->SetImages(kCdRadioFrame, kCdRadioFrame, kCdRadioFrame, kCdRadioFrame);
    radio->SetSelectedMark(kCdMarkFrame, -1, -1);
    radio->Show();
    return radio;
}

TextButton* CountdownPage::BuildCaption(int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
    const int32_t f = CdFontSize();
    auto* caption = new TextButton(this, x, y, w, h, text, true);
    caption->hAlign = 1;
    caption->SetFont("VERA_SANS_B", f, f);
    caption->captionColours[ImageButton::kNormal] = kBlack565;
    caption->captionColours[ImageButton::kPressed] = kBlue565;
    caption->captionColours[ImageButton::kFocused] = kBlack565;
    caption->captionColours[ImageButton::kDisabled] = kGrey565;
    caption->backgroundColour = kWhite565;
    caption->selectedCaptionColour = kBlue565;
    caption->selectedBackgroundColour = -1;
    caption->Show();
    return caption;
}

ImageButton* CountdownPage::BuildStep(int32_t x, int32_t y, int32_t size, bool up) {
    auto* b = new ImageButton(this, x, y, size, size, gMenuImageSet, 3, true);
    b->SetImages(kCdStepFrame, kCdStepPressedFrame, kCdStepFrame, kCdStepFrame);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetIconSet(gMenuImageSet);
    const int32_t icon = up ? kCdUpIconFrame : kCdDownIconFrame;
    b->SetIcon(icon, icon);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    b->Show();
    return b;
}

// The duration and lead controls take input only while the countdown is on.
void CountdownPage::ShowEnabled() {
    // The on and off radios are left out, since they are the way back to an enabled page.
    // Disabling keeps lead_ and minutes_, and Apply writes them even while the countdown is off.
    const bool on = on_ == 1;
    CdSetEnabled(hoursValue_, on);
    CdSetEnabled(minutesValue_, on);
    for (ImageButton* b : steps_) CdSetEnabled(b, on);
    for (int32_t row = 0; row < kLeadCount; ++row) {
        CdSetEnabled(leadRadios_[row], on);
        CdSetEnabled(leadCaptions_[row], on);
    }
}

void CountdownPage::ShowLead() {
    for (int32_t row = 0; row < kLeadCount; ++row) {
        leadRadios_[row]->SetSelected(row == lead_);
        leadCaptions_[row]->SetSelected(row == lead_);
    }
}

void CountdownPage::ShowDuration() {
    char text[8];
    // A duration of 90 shows as 01 and 30. Both boxes come from the one total, so stepping 59 up
    // by a minute gives 60 and shows 01 and 00 with no separate carry.
    std::snprintf(text, sizeof text, "%02d", minutes_ / 60);
    hoursValue_->SetText(text, nullptr);
    std::snprintf(text, sizeof text, "%02d", minutes_ % 60);
    minutesValue_->SetText(text, nullptr);
}

// ---- Handlers --------------------------------------------------------------------------

// A step below 00:00 stops at 00:00: wrapping it round to 24:00 would turn
// a shortened countdown into the longest one.
uint16_t CountdownPage::StepMinutes(uint16_t minutes, Step step) {
    // Indexed by Step, so the order has to follow the enum: hours up, hours down, minutes up,
    // minutes down.
    static constexpr int32_t kDelta[4] = {60, -60, 1, -1};
    if (step < kHoursUp || step > kMinutesDown) return minutes;
    // The sum is signed and wider than the result: 30 minutes less an hour is -30 and becomes 0,
    // where a cast straight to uint16_t would give 65506.
    int32_t next = static_cast<int32_t>(minutes) + kDelta[step];
    if (next < 0) next = 0;
    if (next > kMaxMinutes) next = kMaxMinutes;
    return static_cast<uint16_t>(next);
}

void CountdownPage::OnOnOff(int32_t row) {
    if (row != 0 && row != 1) return;
    on_ = static_cast<uint8_t>(1 - row);
    ShowEnabled();
    onOff_.ShowChoice(on_);
}

void CountdownPage::OnLead(int32_t row) {
    if (row < 0 || row >= kLeadCount) return;
    lead_ = static_cast<uint8_t>(row);
    ShowLead();
}

void CountdownPage::OnStep(Step step) {
    minutes_ = StepMinutes(minutes_, step);
    ShowDuration();
}

void CountdownPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        Settings& s = *pgSettings;
        bool changed = false;
        // Comparing first means that an Apply with nothing altered neither writes nor saves. The
        // setters run before the single Save at the end.
        if (on_ != s.Main(Settings::kTimerOn)) {
            s.SetTimerOn(on_);
            changed = true;
        }
        if (lead_ != s.Main(Settings::kTimerChoice)) {
            s.SetTimerChoice(lead_);
            changed = true;
        }
        // Only a new duration restarts the running countdown.
        if (minutes_ != s.TimerMinutes()) {
            s.SetTimerMinutes(minutes_);
            // The shared copy changes here only together with the stored duration; a change of the
            // on flag or the lead alone does not touch it.
            if (pgSharedState != nullptr) pgSharedState->countdownMinutes.store(minutes_);
            changed = true;
        }
        if (changed) s.Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

void CountdownPage::OnOffClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<CountdownPage*>(page)->OnOnOff(static_cast<int32_t>(row));
}

void CountdownPage::HoursClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<CountdownPage*>(page)->OnStep(direction == 0 ? kHoursUp : kHoursDown);
}

void CountdownPage::MinutesClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<CountdownPage*>(page)->OnStep(direction == 0 ? kMinutesUp : kMinutesDown);
}

void CountdownPage::LeadClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<CountdownPage*>(page)->OnLead(static_cast<int32_t>(row));
}

void CountdownPage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<CountdownPage*>(page)->Apply();
}

}  // namespace nav
