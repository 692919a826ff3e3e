#include "nav/screens/menu/speedcam_settings_page.h"

#include "nav/shell/display.h"
#include "nav/text/text_table.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/traffic/camera_warner.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kScWarningsTabText = 120;
constexpr int32_t kScSoundTabText = 121;
constexpr int32_t kScSchoolTabText = 175;
constexpr int32_t kScLowBridgeTabText = 147;
constexpr int32_t kScOnText = 118;
constexpr int32_t kScBeepLabelText = 156;
constexpr int32_t kScHardBeepText = 157;
constexpr int32_t kScSchoolLabelText = 175;
constexpr int32_t kScBridgeLabelText = 176;
constexpr int32_t kScFeetText = 173;
constexpr int32_t kScRadioFrame = 51;
constexpr int32_t kScMarkFrame = 52;
constexpr uint16_t kScSilver = Display::PackColour(192, 192, 192);

// Where each page value lives in the main record; the on/off values are
// kept inverted so that a zeroed record means "on".
struct ScStoredValue {
    uint8_t byte;
    bool inverted;
    void (Settings::*set)(uint8_t);
};
constexpr ScStoredValue kScStored[SpeedCamSettingsPage::kValueCount] = {
    {Settings::kCameraWarning, true, &Settings::SetCameraWarningOn},
    {Settings::kCameraSoundSwitch, true, &Settings::SetCameraSoundSwitch},
    {Settings::kCameraSound, false, &Settings::SetCameraSound},
    {Settings::kCameraOptionA, true, &Settings::SetCameraOptionA},
    {Settings::kCameraOptionB, true, &Settings::SetCameraOptionB},
    {Settings::kCameraOptionC, true, &Settings::SetCameraOptionC},
};

// The page value the stored byte stands for.
uint8_t ScValueOf(const Settings& settings, int32_t which) {
    const ScStoredValue& v = kScStored[which];
    const uint8_t stored = settings.Main(v.byte);
    return v.inverted ? static_cast<uint8_t>(1 - stored) : stored;
}

// The value the first pair of each tab edits.
constexpr int32_t kScTabValue[SpeedCamSettingsPage::kTabCount] = {
    SpeedCamSettingsPage::kWarnings, SpeedCamSettingsPage::kSound, SpeedCamSettingsPage::kSchoolZones};

const char* ScText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

CameraSoundTargets gScProgramTargets;
CameraSoundTargets* gScTargets = &gScProgramTargets;

bool ScIsRow(int32_t row) { return row == 0 || row == 1; }

void ScShowPair(const OnOffRows& pair, bool show) {
    for (int32_t row = 0; row < 2; ++row) {
        if (show) {
            pair.radios[row]->Show();
            pair.captions[row]->Show();
        } else {
            pair.radios[row]->Hide();
            pair.captions[row]->Hide();
        }
    }
}

void ScShowLabel(TextLabel* label, bool show) {
    if (show) {
        label->Show();
    } else {
        label->Hide();
    }
}

}  // namespace

void CameraSoundTargets::VoiceOn() {
    if (pgCameraWarner != nullptr) pgCameraWarner->VoiceOn();
}

void CameraSoundTargets::VoiceOff() {
    if (pgCameraWarner != nullptr) pgCameraWarner->VoiceOff();
}

void CameraSoundTargets::SetBeeperSoundOn(int on) {
    if (pgCamBeeper != nullptr) pgCamBeeper->SetSoundOn(on);
}

void CameraSoundTargets::SelectBeep(int32_t sound) {
    if (pgCamBeeper != nullptr) pgCamBeeper->SelectSound(sound);
}

void SpeedCamSettingsPage::SetSoundTargetsForTest(CameraSoundTargets* targets) {
    gScTargets = targets != nullptr ? targets : &gScProgramTargets;
}

SpeedCamSettingsPage::SpeedCamSettingsPage(Widget* parent) : ListPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Without the program's settings the page shows a zeroed record.
    for (int32_t which = 0; which < kValueCount; ++which) {
        values_[which] = pgSettings != nullptr ? ScValueOf(*pgSettings, which) : kScStored[which].inverted ? 1 : 0;
    }
    tab_ = 0;
    lowBridges_ = pgCameraWarner != nullptr ? pgCameraWarner->HasLowBridgeData() : 0;
    Build();
    Refresh();
    ShowBusyIcon(false, -1, -1);
}

SpeedCamSettingsPage::~SpeedCamSettingsPage() = default;

int32_t SpeedCamSettingsPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

// ---- Layout --------------------------------------------------------------------------

void SpeedCamSettingsPage::Build() {
    const int32_t tabIds[kTabCount] = {kScWarningsTabText, kScSoundTabText,
                                       lowBridges_ != 0 ? kScLowBridgeTabText : kScSchoolTabText};
    BuildOptionList(this, kTabCount, tabIds, 1);
    for (int32_t tab = 0; tab < kTabCount; ++tab) {
        buttons[tab]->AddEventHandler("clicked", this, &SpeedCamSettingsPage::TabClicked, tab);
    }
    mainButton->AddEventHandler("clicked", this, &SpeedCamSettingsPage::ConfirmClicked, 0);

    onOff_ = BuildOnOffRows(this, kWhite565, this, &SpeedCamSettingsPage::OnOffClicked);
    BuildBeepGroup();
    BuildZoneGroup();
}

void SpeedCamSettingsPage::BuildBeepGroup() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t x = wide ? 301 : W == 480 ? 185 : 115;
    const int32_t y = H == 480 ? 246 : H == 272 ? 145 : 130;
    beepLabel_ = BuildLabel(x, y, H == 480 ? 300 : 200, H == 480 ? 40 : 20, kScBeepLabelText);
    beep_ = BuildPair(x, y + (wide ? 51 : 30), wide ? 161 : 95, wide ? 102 : 60, wide ? 40 : 20, kScHardBeepText,
                      kBlack565, &SpeedCamSettingsPage::BeepClicked);
}

void SpeedCamSettingsPage::BuildZoneGroup() {
    if (lowBridges_ == 0) {
        school_ = BuildOnOffRows(this, kBlack565, this, &SpeedCamSettingsPage::SchoolClicked);
        return;
    }
    const int32_t W = gScreenWidth;
    const bool wide = W == 800;
    const int32_t x = wide ? 301 : W == 480 ? 185 : 115;
    const int32_t labelW = wide ? W - 311 : W - x - 10;
    const int32_t labelH = wide ? 40 : 20;
    const int32_t step = wide ? 153 : 90;
    const int32_t captionW = wide ? 85 : 50;
    const int32_t captionH = wide ? 40 : 20;

    schoolLabel_ = BuildLabel(x, wide ? 34 : 20, labelW, labelH, kScSchoolLabelText);
    school_ = BuildPair(x, wide ? 34 + 51 : 20 + 30, step, captionW, captionH, kScOnText, kBlack565,
                        &SpeedCamSettingsPage::SchoolClicked);
    bridgeLabel_ = BuildLabel(x, wide ? 170 : 100, labelW, labelH, kScBridgeLabelText);
    bridges_ = BuildPair(x, wide ? 221 : 130, step, captionW, captionH, kScOnText, kBlack565,
                         &SpeedCamSettingsPage::BridgesClicked);
    unit_ = BuildPair(x, wide ? 280 : 165, step, captionW, captionH, kScFeetText, kBlack565,
                      &SpeedCamSettingsPage::UnitClicked);
}

// Two rows side by side: the second radio button captionStep to the right
// of the first, each caption beside its button.
SpeedCamSettingsPage::Pair SpeedCamSettingsPage::BuildPair(int32_t x, int32_t y, int32_t captionStep,
                                                           int32_t captionW, int32_t captionH, int32_t firstText,
                                                           uint16_t focusedColour, EventHandlerFn handler) {
    const int32_t font = gScreenWidth == 800 ? 24 : 14;
    int32_t radioW = 0, radioH = 0;
    GetImageSize(gMenuImageSet, kScRadioFrame, &radioW, &radioH);
    Pair pair;
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t rx = x + row * captionStep;
        auto* radio = new ImageButton(this, rx, y, radioW, radioH, gMenuImageSet, 0, true);
        radio->SetImages(kScRadioFrame, kScRadioFrame, kScRadioFrame, kScRadioFrame);
        radio->SetSelectedMark(kScMarkFrame, -1, -1);
        radio->Show();
        radio->AddEventHandler("clicked", this, handler, row);
        pair.radios[row] = radio;

        auto* caption = new TextButton(this, rx + radioW + 5, y + 5, captionW, captionH, ScText(firstText + row), true);
        caption->hAlign = 1;
        caption->SetFont("VERA_SANS_B", font, font);
        caption->captionColours[ImageButton::kNormal] = kBlack565;
        caption->captionColours[ImageButton::kPressed] = kBlue565;
        caption->captionColours[ImageButton::kFocused] = focusedColour;
        caption->captionColours[ImageButton::kDisabled] = kGrey565;
        caption->backgroundColour = kScSilver;
        caption->selectedCaptionColour = kWhite565;
        caption->selectedBackgroundColour = -1;
        caption->Show();
        caption->AddEventHandler("clicked", this, handler, row);
        pair.captions[row] = caption;
    }
    return pair;
}

TextLabel* SpeedCamSettingsPage::BuildLabel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t text) {
    const int32_t font = gScreenWidth == 800 ? 26 : 16;
    auto* label = new TextLabel(this, x, y, w, h, ScText(text));
    label->SetFont("VERA_SANS_B", font, font);
    label->textColour = kBlack565;
    label->furtherColour = kGrey565;
    label->backgroundColour = kScSilver;
    label->align = 1;
    label->Show();
    return label;
}

// A group changes only when its first widget shows the other state, so a
// refresh that keeps the tab repaints nothing.
void SpeedCamSettingsPage::ShowOnOffGroup(bool show) {
    if (show == (onOff_.radios[0]->IsShown() != 0)) return;
    ScShowPair(onOff_, show);
}

void SpeedCamSettingsPage::ShowBeepGroup(bool show) {
    if (show == (beepLabel_->IsShown() != 0)) return;
    ScShowLabel(beepLabel_, show);
    ScShowPair(beep_, show);
}

void SpeedCamSettingsPage::ShowZoneGroup(bool show) {
    if (lowBridges_ == 0) {
        if (show == (school_.radios[0]->IsShown() != 0)) return;
        ScShowPair(school_, show);
        return;
    }
    if (show == (schoolLabel_->IsShown() != 0)) return;
    ScShowLabel(schoolLabel_, show);
    ScShowPair(school_, show);
    ScShowLabel(bridgeLabel_, show);
    ScShowPair(bridges_, show);
    ScShowPair(unit_, show);
}

void SpeedCamSettingsPage::Refresh() {
    for (int32_t tab = 0; tab < kTabCount; ++tab) buttons[tab]->SetSelected(tab == tab_);
    ShowOnOffGroup(tab_ != 2);
    ShowBeepGroup(tab_ == 1);
    ShowZoneGroup(tab_ == 2);
    onOff_.ShowChoice(values_[kScTabValue[tab_]]);
    beep_.ShowChoice(static_cast<uint8_t>(1 - values_[kBeep]));
    school_.ShowChoice(values_[kSchoolZones]);
    if (lowBridges_ != 0) {
        bridges_.ShowChoice(values_[kLowBridges]);
        unit_.ShowChoice(values_[kFeet]);
    }
}

// ---- Handlers --------------------------------------------------------------------------

void SpeedCamSettingsPage::OnTab(int32_t tab) {
    if (tab < 0 || tab >= kTabCount) return;
    tab_ = tab;
    Refresh();
}

void SpeedCamSettingsPage::OnOnOff(int32_t row) {
    if (!ScIsRow(row)) return;
    values_[kScTabValue[tab_]] = static_cast<uint8_t>(1 - row);
    Refresh();
}

void SpeedCamSettingsPage::OnBeepSound(int32_t row) {
    if (!ScIsRow(row)) return;
    values_[kBeep] = static_cast<uint8_t>(row);
    Refresh();
}

void SpeedCamSettingsPage::OnSchoolZones(int32_t row) {
    if (!ScIsRow(row)) return;
    values_[kSchoolZones] = static_cast<uint8_t>(1 - row);
    Refresh();
}

void SpeedCamSettingsPage::OnLowBridges(int32_t row) {
    if (!ScIsRow(row)) return;
    values_[kLowBridges] = static_cast<uint8_t>(1 - row);
    Refresh();
}

void SpeedCamSettingsPage::OnHeightUnit(int32_t row) {
    if (!ScIsRow(row)) return;
    values_[kFeet] = static_cast<uint8_t>(1 - row);
    Refresh();
}

void SpeedCamSettingsPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        bool changed = false;
        for (int32_t which = 0; which < kValueCount; ++which) {
            if (values_[which] == ScValueOf(*pgSettings, which)) continue;
            (pgSettings->*kScStored[which].set)(values_[which]);
            changed = true;
            if (which == kSound) {
                if (values_[kSound] == 1) {
                    gScTargets->VoiceOn();
                } else {
                    gScTargets->VoiceOff();
                }
                gScTargets->SetBeeperSoundOn(values_[kSound]);
            } else if (which == kBeep) {
                gScTargets->SelectBeep(values_[kBeep]);
            }
        }
        if (changed) pgSettings->Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

void SpeedCamSettingsPage::TabClicked(void* page, const char*, void*, intptr_t tab) {
    static_cast<SpeedCamSettingsPage*>(page)->OnTab(static_cast<int32_t>(tab));
}

void SpeedCamSettingsPage::OnOffClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<SpeedCamSettingsPage*>(page)->OnOnOff(static_cast<int32_t>(row));
}

void SpeedCamSettingsPage::BeepClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<SpeedCamSettingsPage*>(page)->OnBeepSound(static_cast<int32_t>(row));
}

void SpeedCamSettingsPage::SchoolClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<SpeedCamSettingsPage*>(page)->OnSchoolZones(static_cast<int32_t>(row));
}

void SpeedCamSettingsPage::BridgesClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<SpeedCamSettingsPage*>(page)->OnLowBridges(static_cast<int32_t>(row));
}

void SpeedCamSettingsPage::UnitClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<SpeedCamSettingsPage*>(page)->OnHeightUnit(static_cast<int32_t>(row));
}

void SpeedCamSettingsPage::ConfirmClicked(void* page, const char*, void*, intptr_t) {
    static_cast<SpeedCamSettingsPage*>(page)->Apply();
}

}  // namespace nav
