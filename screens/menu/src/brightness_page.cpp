/*
 * Lets the user pick automatic, day or night display and set a backlight level for day and for
 * night. The constructor copies the stored values into mode_, dayLevel_ and nightLevel_; the
 * handlers change these copies and try levels out on the real backlight. Only Apply writes them to
 * the settings. The destructor sets the backlight from the settings again, which undoes a trial
 * that was not applied. Without the backlight feature just the mode row and the apply button are
 * built, so code that uses levelBar_ has to allow for null.
 */
#include "nav/screens/menu/brightness_page.h"

#include <algorithm>
#include <cstring>

#include "nav/core/shared_state.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/map_widget.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "level_page_layout.h"

namespace nav {

namespace {

constexpr const char* kBrightFontKey = "VERA_SANS_B";
constexpr int32_t kBrightTitleText = 13;  // third section
constexpr int32_t kBrightApplyText = 60;
constexpr int32_t kBrightDayText = 101;
constexpr int32_t kBrightNightText = 102;
constexpr int32_t kBrightDefaultText = 103;
constexpr int32_t kBrightRadioFrame = 51;
constexpr int32_t kBrightMarkFrame = 52;
constexpr int32_t kBrightBarFrame = 278;
constexpr int32_t kBrightCloseFrame = 13;
constexpr int32_t kBrightMinusFrame = 11;
constexpr int32_t kBrightPlusFrame = 9;

// The nominal width of the layout class, not the real screen width. BuildModeRow centres its row
// within this value.
int32_t BrightLayoutWidth(LevelLayout l) { return l == LevelLayout::kWide ? 800 : l == LevelLayout::kMiddle ? 480 : 320; }

// Top of the scale texts and the title.
int32_t BrightTextTop(LevelLayout l, int32_t screenHeight) {
    if (l == LevelLayout::kWide) return 33;
    return screenHeight == 272 ? 14 : 0;
}

// The level the display should show by the stored mode: the stored day
// level by day (or by a day flag in automatic mode), else the night one.
int32_t BrightStoredLevel(const Settings& settings) {
    // The mode sits in the low seven bits, so the top bit is masked off before comparing: 0x82
    // reads as 2. The constructor and Apply use the same mask.
    const int32_t mode = settings.Main(Settings::kDisplayMode) & 0x7F;
    bool day = true;
    if (mode == BrightnessPage::kNight) {
        day = false;
    } else if (mode != BrightnessPage::kDay) {
        // Modes other than day and night follow the shared day flag. Without shared state it
        // counts as day.
        day = pgSharedState == nullptr || pgSharedState->dayFlag.load() != 0;
    }
    return settings.Main(day ? Settings::kDayBrightness : Settings::kNightBrightness);
}

MapScreenStyles* BrightMapStyles() {
    return MapScreenStylesOf();
}

}  // namespace

BrightnessPage::BrightnessPage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        mode_ = pgSettings->Main(Settings::kDisplayMode) & 0x7F;
        dayLevel_ = pgSettings->Main(Settings::kDayBrightness);
        nightLevel_ = pgSettings->Main(Settings::kNightBrightness);
    }
    // The font is shared by the default button and the painted scale and title. A negative handle
    // means there is none, and the destructor then releases nothing.
    const int32_t cell = gScreenWidth == 800 ? 24 : 14;
    font_ = GetFont(kBrightFontKey);
    if (font_ >= 0) SetFontSize(font_, cell, cell);

    if (gAppRecord.features.backlight != 0) {
        BuildFull();
    } else {
        int32_t w51 = 0, h51 = 0;
        GetImageSize(gMenuImageSet, kBrightRadioFrame, &w51, &h51);
        // Centres the mode row in the space above the apply button: with height 272, a button row
        // of 40 and a frame height of 32 it starts at 100.
        BuildModeRow((gScreenHeight - gUiRowHeight(gScreenHeight) - h51) / 2);
        BuildApply();
    }
    // Needs the mode buttons and labels to exist, so it comes after either way of building.
    Refresh();
    ShowBusyIcon(false, -1, -1);
}

BrightnessPage::~BrightnessPage() {
    if (font_ >= 0) ReleaseFont(font_);
    // In automatic mode the level depends on the day flag as well as the settings. Apply therefore
    // has to store both before it removes the pages, or this line would bring back the old level.
    if (pgSettings != nullptr) SetBacklightLevel(BrightStoredLevel(*pgSettings));
}

// ---- Layout --------------------------------------------------------------------------

void BrightnessPage::BuildFull() {
    const LevelLayout l = LevelLayoutOf(gScreenWidth);
    const bool wide = l == LevelLayout::kWide;
    const int32_t H = gScreenHeight;
    int32_t w11 = 0, h11 = 0, w51 = 0, h51 = 0, w278 = 0, h278 = 0;
    GetImageSize(gMapDecoImageSet, kBrightMinusFrame, &w11, &h11);
    GetImageSize(gMenuImageSet, kBrightRadioFrame, &w51, &h51);
    GetImageSize(gMenuImageSet, kBrightBarFrame, &w278, &h278);

    const int32_t X = wide ? 166 : l == LevelLayout::kMiddle ? 98 : 18;
    const int32_t Y = wide ? 95 : H == 272 ? 56 : 42;
    const int32_t gap = wide ? 22 : 10;
    // Minus button, bar and plus button are chained from left to right, so a change to X, gap or
    // barW moves what follows. On a wide screen with a frame width of 44 the bar starts at 232 and
    // the plus button at 590, which leaves 166 free on both sides.
    const int32_t barX = X + w11 + gap;
    const int32_t barW = wide ? 336 : 203;

    minus_ = MakeLevelStepButton(this, X, Y, w11, h11, kBrightMinusFrame, &BrightnessPage::StepClicked, -1);
    levelBar_ = new LevelBar(this, barX, Y - (wide ? 10 : 5), barW, h278, gMenuImageSet, false);
    levelBar_->style = 1;
    levelBar_->Show();
    plus_ =
        MakeLevelStepButton(this, barX + barW + gap, Y, w11, h11, kBrightPlusFrame, &BrightnessPage::StepClicked, +1);

    // The mode row hangs below the level controls and the default button below the mode row, so Y
    // shifts them all. A 272-high screen that is not wide has Y = 56 and the row at 137.
    const int32_t rowY = Y + (wide ? 136 : 81);
    BuildModeRow(rowY);

    const int32_t defaultX = wide ? 238 : l == LevelLayout::kMiddle ? 140 : 60;
    const int32_t defaultY = rowY + h51 + (wide ? 20 : 6);
    default_ = MakeLevelCaptionButton(this, defaultX, defaultY, wide ? 122 : 72, wide ? 57 : 34,
                                      LevelText(GetText(kBrightDefaultText)), font_, &BrightnessPage::DefaultClicked);

    BuildApply();
}

void BrightnessPage::BuildModeRow(int32_t y) {
    const LevelLayout l = LevelLayoutOf(gScreenWidth);
    const bool wide = l == LevelLayout::kWide;
    const int32_t cell = wide ? 24 : 14;
    const int32_t labelW = wide ? 120 : 70;
    const int32_t labelH = wide ? 40 : 20;
    int32_t w51 = 0, h51 = 0;
    GetImageSize(gMenuImageSet, kBrightRadioFrame, &w51, &h51);
    // The order is a rule: index i stands for mode kAutomatic + i in ChooseMode and Refresh, so
    // the captions must follow the mode values.
    const char* captions[kModeCount] = {"Auto", LevelText(GetText(kBrightDayText)), LevelText(GetText(kBrightNightText))};

    // Centres three entries of radio button plus label. The 130 or 80 is labelW + 10, the same
    // advance as at the end of the loop, so both must change together. With a wide layout and a
    // frame width of 40 the row takes 510 pixels and starts at 145.
    int32_t x = (BrightLayoutWidth(l) - 3 * (w51 + (wide ? 130 : 80))) / 2;
    for (int32_t i = 0; i < kModeCount; ++i) {
        auto* radio = new ImageButton(this, x, y, w51, h51, gMenuImageSet, 0, true);
        radio->SetImages(kBrightRadioFrame, kBrightRadioFrame, kBrightRadioFrame, kBrightRadioFrame);
        radio->SetSelectedMark(kBrightMarkFrame, -1, -1);
        radio->AddEventHandler("clicked", this, &BrightnessPage::ModeClicked, i);
        radio->Show();
        AddChild(radio);
        modeButtons_[i] = radio;

        auto* label = new TextButton(this, x + w51 + 5, y + 4, labelW, labelH, captions[i], true);
        label->hAlign = 1;
        label->SetFont(kBrightFontKey, cell, cell);
        label->captionColours[ImageButton::kNormal] = kBlack565;
        label->captionColours[ImageButton::kPressed] = kBlue565;
        label->captionColours[ImageButton::kFocused] = kBlack565;
        label->captionColours[ImageButton::kDisabled] = kGrey565;
        label->backgroundColour = kWhite565;
        label->selectedCaptionColour = kBlue565;
        label->selectedBackgroundColour = -1;
        // The label carries the same index as its radio button, so tapping the text chooses the
        // mode too.
        label->AddEventHandler("clicked", this, &BrightnessPage::ModeClicked, i);
        label->Show();
        AddChild(label);
        modeLabels_[i] = label;

        x += w51 + labelW + 10;
    }
}

void BrightnessPage::BuildApply() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t R = gUiRowHeight(H);
    int32_t w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kBrightCloseFrame, &w13, &h13);
    // The width leaves the right end of the bottom row free, by the width of frame 13.
    apply_ = MakeStandardButton(this, 1, H - R, W - w13 - 2, R, 2, W == 800 ? 24 : 14);
    apply_->SetText(LevelText(GetText(kBrightApplyText)), nullptr);
    apply_->AddEventHandler("clicked", this, &BrightnessPage::ApplyClicked, 0);
    apply_->Show();
    AddChild(apply_);
}

void BrightnessPage::Refresh() {
    for (int32_t i = 0; i < kModeCount; ++i) {
        // At most one entry matches, so selecting a mode also clears the other two.
        const bool on = mode_ == kAutomatic + i;
        modeButtons_[i]->SetSelected(on);
        modeLabels_[i]->SetSelected(on);
    }
    if (levelBar_ != nullptr) {
        // The bar shows the level being edited. Automatic mode has none, so it shows 0; the
        // backlight is not changed here.
        levelBar_->SetPos(mode_ == kDay ? dayLevel_ : mode_ == kNight ? nightLevel_ : 0);
    }
}

int32_t BrightnessPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    // Without the bar there is no scale to label, and the title is left out with it.
    if (levelBar_ == nullptr || font_ < 0) return 0;

    const LevelLayout l = LevelLayoutOf(gScreenWidth);
    PaintLevelScaleAndTitle(this, l, BrightTextTop(l, gScreenHeight), LevelText(GetTextB(kBrightTitleText)), font_);
    return 0;
}

// ---- Handlers --------------------------------------------------------------------------

void BrightnessPage::ChooseMode(int32_t index) {
    if (index < 0 || index >= kModeCount) return;
    mode_ = kAutomatic + index;
    Refresh();
    if (mode_ == kDay) {
        SetBacklightLevel(dayLevel_);
    } else if (mode_ == kNight) {
        SetBacklightLevel(nightLevel_);
    }
}

void BrightnessPage::StepLevel(int32_t direction) {
    // Automatic mode has no level of its own to step.
    if (mode_ != kDay && mode_ != kNight) return;
    // A profile without a step count has no steps to take.
    const int32_t steps = gAppRecord.backlightSteps;
    if (steps <= 0) return;
    // Whole-number division: 10 steps give 10 percent each, 8 steps give 12, so from 0 the eighth
    // step reaches 96 and the ninth is clamped to 100.
    const int32_t step = 100 / steps;
    // Clamping can shift the series: with a step of 10, going up from 95 gives 100, and going down
    // again gives 90.
    const int32_t level = std::clamp(EditedLevel() + (direction < 0 ? -step : step), 0, 100);
    if (levelBar_ != nullptr) levelBar_->SetPos(level);
    SetBacklightLevel(level);
    // EditedLevel() returns something assignable, so this changes the page's copy for the current
    // mode; the settings stay as they are.
    EditedLevel() = level;
}

void BrightnessPage::SetDefaultLevel() {
    const int32_t steps = gAppRecord.backlightSteps;
    int32_t level = 0;
    if (mode_ == kNight) {
        // With ten steps the defaults 20 and 80 are multiples of the step of 10, so later steps
        // stay on round tens. Other step counts use 25 and 75, and brightDay raises the day
        // default to 100.
        nightLevel_ = steps == 10 ? 20 : 25;
        level = nightLevel_;
    } else {
        dayLevel_ = gAppRecord.features.brightDay != 0 ? 100 : steps == 10 ? 80 : 75;
        level = dayLevel_;
    }
    if (levelBar_ != nullptr) levelBar_->SetPos(level);
    SetBacklightLevel(level);
}

void BrightnessPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        // Compares all three copies with the stored values, so opening the page and applying it
        // untouched does not write the settings.
        const bool changed = mode_ != (pgSettings->Main(Settings::kDisplayMode) & 0x7F) ||
                             dayLevel_ != pgSettings->Main(Settings::kDayBrightness) ||
                             nightLevel_ != pgSettings->Main(Settings::kNightBrightness);
        // Automatic mode hands day and night back to the sun: a choice made
        // by hand on the map screen ends here.
        const bool byHand = pgMapScreen != nullptr && pgMapScreen->dayNightByHand;
        const bool effect = changed || (mode_ == kAutomatic && byHand);
        if (effect) {
            // Day and night modes decide directly; automatic takes the state of the sun instead
            // and gives up the choice made by hand.
            bool day = mode_ != kNight;
            if (mode_ == kAutomatic) {
                if (pgMapScreen != nullptr) pgMapScreen->dayNightByHand = false;
                day = gSunState.load() != 0;
            }
            // Stored before the pages go, because the destructor reads this flag in automatic mode
            // to pick the level.
            if (pgSharedState != nullptr) pgSharedState->dayFlag.store(day ? 1 : 0);
            // When only the choice by hand was ended, the settings are already right and need no
            // saving, but the light and colours below still have to follow.
            if (changed) {
                pgSettings->SetDisplayMode(static_cast<uint8_t>(mode_), day);
                pgSettings->SetDayBrightness(static_cast<uint8_t>(dayLevel_));
                pgSettings->SetNightBrightness(static_cast<uint8_t>(nightLevel_));
                pgSettings->Save();
            }
            MapScreenStyles* styles = BrightMapStyles();
            if (day) {
                SetBacklightLevel(dayLevel_);
                // By day the map takes the user's stored scheme; at night it is given -1 in its
                // place.
                if (styles != nullptr) styles->SetColourScheme(pgSettings->Main(Settings::kColourScheme));
            } else {
                SetBacklightLevel(nightLevel_);
                if (styles != nullptr) styles->SetColourScheme(-1);
            }
        }
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// Static entry points for the toolkit. The number given at registration is the mode index for
// ModeClicked and -1 or +1 for StepClicked; the other two ignore it.
void BrightnessPage::ModeClicked(void* page, const char*, void*, intptr_t index) {
    static_cast<BrightnessPage*>(page)->ChooseMode(static_cast<int32_t>(index));
}

void BrightnessPage::StepClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<BrightnessPage*>(page)->StepLevel(static_cast<int32_t>(direction));
}

void BrightnessPage::DefaultClicked(void* page, const char*, void*, intptr_t) {
    static_cast<BrightnessPage*>(page)->SetDefaultLevel();
}

void BrightnessPage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<BrightnessPage*>(page)->Apply();
}

}  // namespace nav
