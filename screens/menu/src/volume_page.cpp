/*
 * Lets the user change the sound volume between 0 and 100, hear each change at once and keep it
 * only by applying it. The static click handlers forward to the page's methods; a step or the
 * default changes volume_ and goes through Preview, which moves the bar and sets both the sound
 * level and the music player. Apply is the one place here that saves the settings. The destructor
 * undoes whatever was previewed but not applied, with stored_ as the value to return to.
 */
#include "nav/screens/menu/volume_page.h"

#include <algorithm>
#include <cstring>

#include "nav/media/media_player.h"
#include "nav/media/player_slot.h"
#include "nav/screens/map/map_widget.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "level_page_layout.h"

namespace nav {

namespace {

constexpr const char* kVolFontKey = "VERA_SANS_B";
constexpr int32_t kVolTitleText = 14;  // third section
constexpr int32_t kVolApplyText = 60;
constexpr int32_t kVolDefaultText = 103;
constexpr int32_t kVolTestText = 104;
constexpr int32_t kVolBarFrame = 278;
constexpr int32_t kVolCloseFrame = 13;
constexpr int32_t kVolMinusFrame = 11;
constexpr int32_t kVolPlusFrame = 9;

int32_t VolTextTop(LevelLayout l, int32_t screenHeight) {
    if (l == LevelLayout::kWide) return 33;
    return screenHeight == 272 ? 37 : 7;
}

VolumeSampleVoice gVolProgramVoice;
// PlaySample speaks through this pointer, so a test can swap the voice. It owns nothing: a
// replacement must stay alive until it is swapped out again, which passing null does.
VolumeSampleVoice* gVolVoice = &gVolProgramVoice;

// False when the program has no music player.
bool VolSetPlayerVolume(int32_t volume) {
    return WithMediaPlayer([volume](MediaPlayer& player) { player.SetVolume(volume); });
}

}  // namespace

int VolumeSampleVoice::PlayPrompts(int type, int count, const char* const* keys) {
    return pgVoicePlayer != nullptr ? pgVoicePlayer->PlayPrompts(type, count, keys) : 1;
}

void VolumePage::SetSampleVoiceForTest(VolumeSampleVoice* voice) {
    gVolVoice = voice != nullptr ? voice : &gVolProgramVoice;
}

const char* VolumePage::SampleKey(int32_t voice) {
    return voice == 4 || voice == 13 || voice == 14 ? "destination" : "go_straight";
}

VolumePage::VolumePage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    stored_ = pgSettings != nullptr ? pgSettings->Main(Settings::kVolume) : 0;
    volume_ = stored_;
    const LevelLayout l = LevelLayoutOf(gScreenWidth);
    const bool wide = l == LevelLayout::kWide;
    const int32_t cell = wide ? 24 : 14;
    font_ = GetFont(kVolFontKey);
    // A negative id means no font: painting then leaves out the scale and title, and the
    // destructor has nothing to release.
    if (font_ >= 0) SetFontSize(font_, cell, cell);

    const int32_t W = gScreenWidth, H = gScreenHeight;
    int32_t w11 = 0, h11 = 0, w278 = 0, h278 = 0;
    GetImageSize(gMapDecoImageSet, kVolMinusFrame, &w11, &h11);
    GetImageSize(gMenuImageSet, kVolBarFrame, &w278, &h278);
    const int32_t X = wide ? 166 : l == LevelLayout::kMiddle ? 98 : 18;
    const int32_t Y = wide ? 95 : H == 272 ? 79 : 49;

    // Everything in this row hangs off X and Y. In the wide layout minus sits at 166, plus at 166
    // + 430 = 596, and the bar runs from 234 to 570 between them.
    minus_ = MakeLevelStepButton(this, X, Y, w11, h11, kVolMinusFrame, &VolumePage::StepClicked, -1);
    plus_ = MakeLevelStepButton(this, X + (wide ? 430 : 253), Y, w11, h11, kVolPlusFrame, &VolumePage::StepClicked, +1);
    const int32_t barY = Y - (wide ? 10 : 5);
    levelBar_ = new LevelBar(this, X + (wide ? 68 : 40), barY, wide ? 336 : 203, h278, gMenuImageSet, false);
    levelBar_->style = 1;
    levelBar_->Show();

    const int32_t rowY = barY + (wide ? 146 : 86);
    const int32_t minW = wide ? 122 : 72;
    const int32_t buttonH = wide ? 57 : 34;
    default_ = MakeLevelCaptionButton(this, wide ? 238 : l == LevelLayout::kMiddle ? 140 : 60, rowY, minW, buttonH,
                                      LevelText(GetText(kVolDefaultText)), font_, &VolumePage::DefaultClicked);
    const int32_t r = default_->x() + default_->width();
    const int32_t testMin = wide ? 452 : l == LevelLayout::kMiddle ? 266 : 186;
    // The default button must exist first, as its real right edge decides this position. Wide
    // layout: an edge at 360 leaves the test button at 452, while an edge at 460 moves it to 465.
    test_ = MakeLevelCaptionButton(this, r >= testMin ? r + 5 : testMin, rowY, minW, buttonH,
                                   LevelText(GetText(kVolTestText)), font_, &VolumePage::TestClicked);

    const int32_t R = gUiRowHeight(H);
    int32_t w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kVolCloseFrame, &w13, &h13);
    apply_ = MakeStandardButton(this, 1, H - R, W - w13 - 2, R, 2, cell);
    apply_->SetText(LevelText(GetText(kVolApplyText)), nullptr);
    apply_->AddEventHandler("clicked", this, &VolumePage::ApplyClicked, 0);
    apply_->Show();
    AddChild(apply_);

    // Only the bar is set here, not a full Preview, so merely opening the page leaves the player
    // alone and playerPreviewed_ false.
    levelBar_->SetPos(volume_);
    ShowBusyIcon(false, -1, -1);
}

VolumePage::~VolumePage() {
    if (font_ >= 0) ReleaseFont(font_);
    // The music player stores every volume it is given in byte 16 and saves
    // it later; a preview the user did not apply must not outlive the page.
    if (!applied_ && playerPreviewed_) VolSetPlayerVolume(stored_);
    // Must follow the player's restore above, since that puts the old value back into the byte
    // read here.
    if (pgSettings != nullptr) SetVolumeLevel(pgSettings->Main(Settings::kVolume));
}

int32_t VolumePage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    if (font_ < 0) return 0;

    const LevelLayout l = LevelLayoutOf(gScreenWidth);
    PaintLevelScaleAndTitle(this, l, VolTextTop(l, gScreenHeight), LevelText(GetTextB(kVolTitleText)), font_);
    return 0;
}

// ---- Handlers --------------------------------------------------------------------------

void VolumePage::Preview() {
    levelBar_->SetPos(volume_);
    SetVolumeLevel(volume_);
    if (VolSetPlayerVolume(volume_)) playerPreviewed_ = true;
}

void VolumePage::StepVolume(int32_t direction) {
    // Only the sign of direction counts, and zero steps up. At either end the value stays put but
    // is previewed again.
    volume_ = std::clamp(volume_ + (direction < 0 ? -kStep : kStep), 0, 100);
    Preview();
}

void VolumePage::SetDefaultVolume() {
    volume_ = std::clamp<int32_t>(gDefaultVolume, 0, 100);
    Preview();
}

int VolumePage::PlaySample() {
    // Sets the level first so that the sample is heard at the volume on show, even if nothing was
    // stepped yet.
    SetVolumeLevel(volume_);
    const char* keys[1] = {SampleKey(pgSettings != nullptr ? pgSettings->Main(Settings::kVoice) : 0)};
    return gVolVoice->PlayPrompts(kSampleType, 1, keys);
}

void VolumePage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        // With a music player byte 16 already follows the preview; the
        // page's own change is judged by the value it started from.
        if (volume_ != stored_ || volume_ != pgSettings->Main(Settings::kVolume)) {
            // Example: opened at 40 and stepped to 60 with a player, the byte already reads 60, so
            // only the comparison with stored_ leads to the save.
            pgSettings->SetVolume(static_cast<uint8_t>(volume_));
            pgSettings->Save();
        }
    }
    // Set before the pages close, because the destructor reads it to decide whether the old volume
    // returns. The loop then empties the whole page stack, not just this page.
    applied_ = true;
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// The direction is the -1 or +1 given when the buttons were made.
void VolumePage::StepClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<VolumePage*>(page)->StepVolume(static_cast<int32_t>(direction));
}

void VolumePage::DefaultClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VolumePage*>(page)->SetDefaultVolume();
}

void VolumePage::TestClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VolumePage*>(page)->PlaySample();
}

void VolumePage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VolumePage*>(page)->Apply();
}

}  // namespace nav
