// The display (brightness) and volume pages through taps on the real pages
// and the message loop, over a settings store whose bytes and saves are
// read back: what apply stores, what close leaves, and what the backlight,
// the output volume and the music player show meanwhile and afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/core/shared_state.h"
#include "nav/media/media_player.h"
#include "nav/media/player_slot.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/map_widget.h"
#include "nav/screens/menu/brightness_page.h"
#include "nav/screens/menu/volume_page.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/sound/voice_player.h"
#include "nav/ui/image_button.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/text_button.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "../map/road_card_fixture.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

// "MAPDECO" 9..12 (plus, minus) 24 x 24 besides the fixture's sets.
std::vector<ArchiveSet> BvSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int32_t f = 0; f <= 12; ++f) deco.frames.push_back(SolidFrame(24, 24, FrameColour(f + 300)));
    sets.push_back(deco);
    return sets;
}

// The output volume SetVolumeLevel leaves on platform 10 for a level.
uint32_t BvOutput(int level) {
    const uint32_t v = static_cast<uint32_t>(level) * 65535u / 100u;
    return v | (v << 16);
}
constexpr uint32_t kBvUntouched = 0xFFFFFFFFu;

class BrightVolumeTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        previousState_ = pgSharedState;
        pgSharedState = &state_;
        previousPlatform_ = gPlatformCode;
        previousFeatures_ = gAppRecord.features;
        previousSteps_ = gAppRecord.backlightSteps;
        previousDefaultVolume_ = gDefaultVolume;
        gPlatformCode = 10;  // backlight control; the output volume is the program's own
        gAppRecord.features.backlight = 1;
        gAppRecord.features.brightDay = 0;
        gAppRecord.backlightSteps = 20;
        gAppRecord.outputMuted = 0;
        gSunState.store(1);
        ResetHostServices();
        Screen(800, 480);
    }
    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        gMapDecoImageSet = -1;
        VolumePage::SetSampleVoiceForTest(nullptr);
        ResetHostServices();
        gSunState.store(1);
        gPlatformCode = previousPlatform_;
        gAppRecord.features = previousFeatures_;
        gAppRecord.backlightSteps = previousSteps_;
        gDefaultVolume = previousDefaultVolume_;
        pgSharedState = previousState_;
        CloseSettings();
    }

    void LoadScreenImages() override {
        UseImageSets(BvSets());
        gMapDecoImageSet = OpenImageSet("MAPDECO");
    }

    // Every page closed first, and the busy icon gone once the page shows.
    template <typename P>
    P* Open() {
        PopAllPages();
        Pump();
        auto* page = SettingsPageFixture::Open<P>();
        EXPECT_FALSE(busyOn_);
        return page;
    }

    void TapCentre(const Widget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_GT(w->width(), 0);
        SettingsPageFixture::TapCentre(w);
    }

    // Apply, the close button or the back key; apply closes every page,
    // the others only the page.
    enum class End { kApply, kClose, kBack };
    void Finish(Page* page, ImageButton* apply, End end) {
        switch (end) {
            case End::kApply: TapCentre(apply); break;
            case End::kClose: TapCentre(page->closeButton()); break;
            case End::kBack:
                Key(kKeyBack, true);
                Key(kKeyBack, false);
                break;
        }
        Pump();
        EXPECT_EQ(GetPageCount(), end == End::kApply ? 0 : 1);
        EXPECT_FALSE(busyOn_);
    }

    // Whether a black pixel lies in the rectangle [x0, x1) x [y0, y1).
    bool AnyBlack(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (At(x, y) == kBlack565) return true;
            }
        }
        return false;
    }

    SharedState state_;
    SharedState* previousState_ = nullptr;
    int32_t previousPlatform_ = 0;
    FeatureBytes previousFeatures_;
    int previousSteps_ = 0;
    uint8_t previousDefaultVolume_ = 50;
    // A map screen's card; freed after the screen (TearDown).
    std::unique_ptr<RoadCardFixture> card_;
};

// ---- The display page --------------------------------------------------------------------

enum class Bp { kAuto, kDay, kNight, kDayLabel, kMinus, kPlus, kDefault };

class BrightnessTest : public BrightVolumeTest {
protected:
    void Press(BrightnessPage* page, Bp b) {
        switch (b) {
            case Bp::kAuto: TapCentre(page->modeButton(0)); break;
            case Bp::kDay: TapCentre(page->modeButton(1)); break;
            case Bp::kNight: TapCentre(page->modeButton(2)); break;
            case Bp::kDayLabel: TapCentre(page->modeLabel(1)); break;
            case Bp::kMinus: TapCentre(page->minusButton()); break;
            case Bp::kPlus: TapCentre(page->plusButton()); break;
            case Bp::kDefault: TapCentre(page->defaultButton()); break;
        }
    }
};

// Stored bytes 13 to 15, the profile's step count and full-brightness
// flag, the sun, presses and the way out; then the bar before leaving,
// the backlight last previewed (-1: none), the bytes, the saves, the
// shared day flag and the backlight the page leaves behind.
TEST_F(BrightnessTest, PressesApplyAndClose) {
    using E = End;
    const struct {
        const char* name;
        uint8_t mode;  // 2, 3, 4; stored with bit 7 at night
        uint8_t day, night;
        int steps;
        uint8_t fullBright;
        int sun;
        std::vector<Bp> presses;
        E end;
        int32_t bar;
        int previewed;
        uint8_t b13, b14, b15;
        uint32_t saves;
        uint8_t dayFlag;
        int after;
    } cases[] = {
        {"nothing", 3, 80, 30, 20, 0, 1, {}, E::kApply, 80, -1, 3, 80, 30, 0, 1, 80},
        {"N 20 steps by 5", 3, 80, 30, 20, 0, 1, {Bp::kPlus, Bp::kPlus}, E::kApply, 90, 90, 3, 90, 30, 1, 1, 90},
        {"N 4 steps by 25", 3, 80, 30, 4, 0, 1, {Bp::kMinus}, E::kApply, 55, 55, 3, 55, 30, 1, 1, 55},
        {"no level above 100", 3, 90, 30, 4, 0, 1, {Bp::kPlus, Bp::kPlus}, E::kApply, 100, 100, 3, 100, 30, 1, 1, 100},
        {"no level below 0 at night", 4, 80, 30, 4, 0, 0, {Bp::kMinus, Bp::kMinus}, E::kApply, 0, 0, 0x84, 80, 0, 1, 0, 0},
        {"a previewed level closed", 3, 80, 30, 20, 0, 1, {Bp::kPlus}, E::kClose, 85, 85, 3, 80, 30, 0, 1, 80},
        {"a previewed level backed out", 4, 80, 30, 20, 0, 0, {Bp::kPlus}, E::kBack, 35, 35, 0x84, 80, 30, 0, 0, 30},
        {"automatic: minus and plus do nothing", 2, 80, 30, 20, 0, 1, {Bp::kPlus, Bp::kMinus}, E::kApply, 0, -1, 2, 80, 30, 0, 1, 80},
        {"automatic: default sets the day level", 2, 80, 30, 20, 0, 1, {Bp::kDefault}, E::kApply, 75, 75, 2, 75, 30, 1, 1, 75},
        {"day default with ten steps", 3, 50, 30, 10, 0, 1, {Bp::kDefault}, E::kApply, 80, 80, 3, 80, 30, 1, 1, 80},
        {"day default at full brightness", 3, 50, 30, 10, 1, 1, {Bp::kDefault}, E::kApply, 100, 100, 3, 100, 30, 1, 1, 100},
        {"night default with ten steps", 4, 80, 50, 10, 0, 0, {Bp::kDefault}, E::kApply, 20, 20, 0x84, 80, 20, 1, 0, 20},
        {"night default otherwise", 4, 80, 50, 4, 0, 0, {Bp::kDefault}, E::kApply, 25, 25, 0x84, 80, 25, 1, 0, 25},
        {"night chosen shows at once", 3, 80, 30, 20, 0, 1, {Bp::kNight}, E::kApply, 30, 30, 0x84, 80, 30, 1, 0, 30},
        {"night chosen and closed", 3, 80, 30, 20, 0, 1, {Bp::kNight}, E::kClose, 30, 30, 3, 80, 30, 0, 1, 80},
        {"day by its label", 4, 80, 30, 20, 0, 0, {Bp::kDayLabel}, E::kApply, 80, 80, 3, 80, 30, 1, 1, 80},
        {"automatic at night by the sun", 3, 80, 30, 20, 0, 0, {Bp::kAuto}, E::kApply, 0, -1, 0x82, 80, 30, 1, 0, 30},
        {"automatic by day", 4, 80, 30, 20, 0, 1, {Bp::kAuto}, E::kApply, 0, -1, 2, 80, 30, 1, 1, 80},
        {"there and back", 3, 80, 30, 20, 0, 1, {Bp::kNight, Bp::kDay}, E::kApply, 80, 80, 3, 80, 30, 0, 1, 80},
        {"night level edited, day chosen", 4, 80, 30, 20, 0, 0, {Bp::kPlus, Bp::kDay}, E::kApply, 80, 80, 3, 80, 35, 1, 1, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings_->SetDisplayMode(c.mode, c.mode == 3 || (c.mode == 2 && c.sun != 0));
        settings_->SetDayBrightness(c.day);
        settings_->SetNightBrightness(c.night);
        gAppRecord.backlightSteps = c.steps;
        gAppRecord.features.brightDay = c.fullBright;
        gSunState.store(c.sun);
        state_.dayFlag.store(Byte(Settings::kDisplayMode) & 0x80 ? 0 : 1);
        ResetHostServices();
        const uint32_t savesBefore = Saves();

        auto* page = Open<BrightnessPage>();
        for (Bp b : c.presses) Press(page, b);
        EXPECT_EQ(page->levelBar()->position, c.bar);
        EXPECT_EQ(LastBacklightLevel(), c.previewed);
        Finish(page, page->applyButton(), c.end);
        EXPECT_EQ(Byte(Settings::kDisplayMode), c.b13);
        EXPECT_EQ(Byte(Settings::kDayBrightness), c.b14);
        EXPECT_EQ(Byte(Settings::kNightBrightness), c.b15);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(state_.dayFlag.load(), c.dayFlag);
        EXPECT_EQ(LastBacklightLevel(), c.after);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// The mode buttons and their labels mark the current mode together; the
// bar shows 0 in automatic mode and the edited level otherwise.
TEST_F(BrightnessTest, ModeMarksAndBar) {
    settings_->SetDisplayMode(2, true);
    settings_->SetDayBrightness(70);
    settings_->SetNightBrightness(20);
    auto* page = Open<BrightnessPage>();
    const struct {
        Bp press;
        int32_t marked, bar;
    } steps[] = {{Bp::kAuto, 0, 0}, {Bp::kNight, 2, 20}, {Bp::kDayLabel, 1, 70}, {Bp::kAuto, 0, 0}};
    for (const auto& s : steps) {
        Press(page, s.press);
        for (int32_t i = 0; i < BrightnessPage::kModeCount; ++i) {
            EXPECT_EQ(page->modeButton(i)->selected, i == s.marked) << i;
            EXPECT_EQ(page->modeLabel(i)->selected, i == s.marked) << i;
        }
        EXPECT_EQ(page->levelBar()->position, s.bar);
    }
}

// Layouts by screen: the minus button, the bar, the plus button, the mode
// row and the default button.
TEST_F(BrightnessTest, FullLayoutPerScreen) {
    const struct {
        int32_t w, h;
        int32_t X, Y, barX, barY, barW, plusX, rowY, firstX, labelW, defaultX, defaultY;
    } cases[] = {
        // w11 = 24, w51 = h51 = 20, h278 = 20 in the fixture's sets.
        {800, 480, 166, 95, 166 + 24 + 22, 85, 336, 166 + 24 + 22 + 336 + 22, 231, (800 - 3 * 150) / 2, 120, 238, 271},
        {480, 272, 98, 56, 98 + 24 + 10, 51, 203, 98 + 24 + 10 + 203 + 10, 137, (480 - 3 * 100) / 2, 70, 140, 163},
        {480, 234, 98, 42, 98 + 24 + 10, 37, 203, 98 + 24 + 10 + 203 + 10, 123, (480 - 3 * 100) / 2, 70, 140, 149},
        {320, 240, 18, 42, 18 + 24 + 10, 37, 203, 18 + 24 + 10 + 203 + 10, 123, (320 - 3 * 100) / 2, 70, 60, 149},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        auto* page = Open<BrightnessPage>();
        EXPECT_EQ(page->minusButton()->x(), c.X);
        EXPECT_EQ(page->minusButton()->y(), c.Y);
        EXPECT_EQ(page->minusButton()->frames[0], 11);
        EXPECT_EQ(page->minusButton()->frames[1], 12);
        EXPECT_EQ(page->levelBar()->x(), c.barX);
        EXPECT_EQ(page->levelBar()->y(), c.barY);
        EXPECT_EQ(page->levelBar()->width(), c.barW);
        EXPECT_EQ(page->levelBar()->style, 1);
        EXPECT_FALSE(page->levelBar()->enabled());
        EXPECT_EQ(page->plusButton()->x(), c.plusX);
        EXPECT_EQ(page->plusButton()->frames[0], 9);
        int32_t x = c.firstX;
        for (int32_t i = 0; i < BrightnessPage::kModeCount; ++i) {
            EXPECT_EQ(page->modeButton(i)->x(), x);
            EXPECT_EQ(page->modeButton(i)->y(), c.rowY);
            EXPECT_EQ(page->modeButton(i)->selectedMarkFrame, 52);
            EXPECT_EQ(page->modeLabel(i)->x(), x + 25);
            EXPECT_EQ(page->modeLabel(i)->width(), c.labelW);
            x += 20 + c.labelW + 10;
        }
        EXPECT_EQ(page->defaultButton()->x(), c.defaultX);
        EXPECT_EQ(page->defaultButton()->y(), c.defaultY);
        EXPECT_EQ(page->applyButton()->x(), 1);
        EXPECT_EQ(page->applyButton()->y(), c.h - (c.h == 480 ? 51 : 30));
        EXPECT_EQ(page->applyButton()->width(), c.w - 30 - 2);
    }
}

// Without backlight control only the mode row, centred above the apply
// button, and the apply button; no scale and no title are painted, and
// choosing a mode and applying still works.
TEST_F(BrightnessTest, ReducedLayoutWithoutBacklightControl) {
    for (const bool backlight : {true, false}) {
        SCOPED_TRACE(backlight);
        gAppRecord.features.backlight = backlight ? 1 : 0;
        settings_->SetDisplayMode(3, true);
        auto* page = Open<BrightnessPage>();
        // The scale texts sit in the band y 51..75 at x 237..570.
        EXPECT_EQ(AnyBlack(230, 51, 600, 76), backlight);
        if (backlight) {
            Finish(page, page->applyButton(), End::kClose);
            continue;
        }
        EXPECT_EQ(page->levelBar(), nullptr);
        EXPECT_EQ(page->minusButton(), nullptr);
        EXPECT_EQ(page->plusButton(), nullptr);
        EXPECT_EQ(page->defaultButton(), nullptr);
        EXPECT_EQ(page->modeButton(0)->y(), (480 - 51 - 20) / 2);
        EXPECT_EQ(page->modeButton(0)->x(), (800 - 3 * 150) / 2);
        TapCentre(page->modeButton(2));
        Finish(page, page->applyButton(), End::kApply);
        EXPECT_EQ(Byte(Settings::kDisplayMode), 0x84);
        EXPECT_EQ(Saves(), 1u);
    }
}

// Day or night chosen by hand on the map screen stops the sun from
// deciding; apply in unchanged automatic mode hands it back to the sun
// without saving, and puts the sun's look into effect.
TEST_F(BrightnessTest, ApplyInAutomaticEndsTheMapScreensChoiceByHand) {
    settings_->SetDisplayMode(2, true);
    settings_->SetDayBrightness(90);
    settings_->SetNightBrightness(10);
    settings_->SetColourScheme(4);
    state_.dayFlag.store(1);
    card_ = std::make_unique<RoadCardFixture>();
    ASSERT_TRUE(card_->Build({{0, 300, {{"highway", "residential"}}}}, "DE"));
    MapScreenServices s;
    s.db = &card_->db();
    s.state = &state_;
    s.settings = settings_.get();
    s.clock = [] { return int64_t{1000}; };
    auto* screen = new MapScreen(nullptr, 800, 480, RoadCardFixture::At(0, 300), std::move(s), NaviScreenOptions{});
    screen->Show();
    Pump();
    ASSERT_EQ(pgMapScreen, screen);
    auto* styles = dynamic_cast<MapScreenStyles*>(pgMapRenderer->styles());
    ASSERT_NE(styles, nullptr);

    screen->OnButtonBar(3);  // to night by hand
    ASSERT_TRUE(screen->dayNightByHand);
    ASSERT_EQ(state_.dayFlag.load(), 0);
    const int nightScheme = styles->colourScheme();
    ASSERT_NE(nightScheme, 4);
    const uint32_t savesBefore = Saves();

    // The sun says day: apply brings the day back.
    gSunState.store(1);
    auto* page = Open<BrightnessPage>();
    Finish(page, page->applyButton(), End::kApply);
    EXPECT_FALSE(screen->dayNightByHand);
    EXPECT_EQ(state_.dayFlag.load(), 1);
    EXPECT_EQ(styles->colourScheme(), 4);
    EXPECT_EQ(LastBacklightLevel(), 90);
    EXPECT_EQ(Saves(), savesBefore);
    EXPECT_EQ(Byte(Settings::kDisplayMode), 2);

    // Closed without apply, the choice by hand stays.
    screen->OnButtonBar(3);
    ASSERT_TRUE(screen->dayNightByHand);
    page = Open<BrightnessPage>();
    Finish(page, page->applyButton(), End::kClose);
    EXPECT_TRUE(screen->dayNightByHand);
    EXPECT_EQ(state_.dayFlag.load(), 0);

    // A fixed mode leaves the map screen's flag alone; night mode applies
    // the night scheme.
    page = Open<BrightnessPage>();
    TapCentre(page->modeButton(2));
    Finish(page, page->applyButton(), End::kApply);
    EXPECT_EQ(Byte(Settings::kDisplayMode), 0x84);
    EXPECT_EQ(styles->colourScheme(), nightScheme);
    EXPECT_EQ(LastBacklightLevel(), 10);
    EXPECT_EQ(Saves(), savesBefore + 1);

    while (screen->mapRenderer()->IsBusy()) std::this_thread::yield();
}

// ---- The volume page ---------------------------------------------------------------------

enum class Vp { kMinus, kPlus, kDefault };

class VolumeTest : public BrightVolumeTest {
protected:
    void Press(VolumePage* page, Vp v) {
        switch (v) {
            case Vp::kMinus: TapCentre(page->minusButton()); break;
            case Vp::kPlus: TapCentre(page->plusButton()); break;
            case Vp::kDefault: TapCentre(page->defaultButton()); break;
        }
    }
};

// Stored byte 16, the profile's default volume, whether a music player
// exists, presses and the way out; then the bar and the output volume
// before leaving, byte 16, the saves, the output volume and the player's
// volume the page leaves behind.
TEST_F(VolumeTest, PressesApplyAndClose) {
    using E = End;
    const struct {
        const char* name;
        uint8_t stored, profileDefault;
        bool player;
        std::vector<Vp> presses;
        E end;
        int32_t bar;
        uint32_t previewed;
        uint8_t b16;
        uint32_t saves;
        int after;
    } cases[] = {
        {"nothing", 50, 50, false, {}, E::kApply, 50, kBvUntouched, 50, 0, 50},
        {"plus twice", 50, 50, false, {Vp::kPlus, Vp::kPlus}, E::kApply, 60, BvOutput(60), 60, 1, 60},
        {"minus at 0 keeps 0", 0, 50, false, {Vp::kMinus}, E::kApply, 0, BvOutput(0), 0, 0, 0},
        {"minus stops at 0", 3, 50, false, {Vp::kMinus}, E::kApply, 0, BvOutput(0), 0, 1, 0},
        {"plus stops at 100", 98, 50, false, {Vp::kPlus, Vp::kPlus}, E::kApply, 100, BvOutput(100), 100, 1, 100},
        {"default of the profile", 50, 75, false, {Vp::kDefault}, E::kApply, 75, BvOutput(75), 75, 1, 75},
        {"default equal to the stored", 100, 100, false, {Vp::kDefault}, E::kApply, 100, BvOutput(100), 100, 0, 100},
        {"there and back", 50, 50, false, {Vp::kPlus, Vp::kMinus}, E::kApply, 50, BvOutput(50), 50, 0, 50},
        {"previewed and closed", 50, 50, false, {Vp::kPlus}, E::kClose, 55, BvOutput(55), 50, 0, 50},
        {"previewed and backed out", 50, 50, false, {Vp::kMinus}, E::kBack, 45, BvOutput(45), 50, 0, 50},
        {"player: applied", 50, 50, true, {Vp::kPlus, Vp::kPlus}, E::kApply, 60, BvOutput(60), 60, 1, 60},
        {"player: closed", 50, 50, true, {Vp::kPlus}, E::kClose, 55, BvOutput(55), 50, 0, 50},
        {"player: backed out after default", 50, 100, true, {Vp::kDefault}, E::kBack, 100, BvOutput(100), 50, 0, 50},
        {"player: there and back", 50, 50, true, {Vp::kPlus, Vp::kMinus}, E::kApply, 50, BvOutput(50), 50, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings_->SetVolume(c.stored);
        gDefaultVolume = c.profileDefault;
        std::unique_ptr<MediaPlayer> player;
        if (c.player) {
            MediaPlayer::Config config;
            config.settings = settings_.get();
            player = std::make_unique<MediaPlayer>(config);
            player->SetVolume(c.stored);
            InstallMediaPlayer(player.get());
        }
        ResetHostServices();
        const uint32_t savesBefore = Saves();

        auto* page = Open<VolumePage>();
        EXPECT_EQ(page->levelBar()->position, c.stored);
        for (Vp v : c.presses) Press(page, v);
        EXPECT_EQ(page->levelBar()->position, c.bar);
        EXPECT_EQ(gOutputVolume.load(), c.previewed);
        if (player) {
            EXPECT_EQ(player->GetVolume(), c.bar);
        }
        Finish(page, page->applyButton(), c.end);
        EXPECT_EQ(Byte(Settings::kVolume), c.b16);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(gOutputVolume.load(), BvOutput(c.after));
        if (player) {
            EXPECT_EQ(player->GetVolume(), c.b16);
            InstallMediaPlayer(nullptr);
        }
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// Records the sample's type and keys and hands them to a real voice
// player, which keeps its refusal rule.
class BvSampleVoice final : public VolumeSampleVoice {
public:
    explicit BvSampleVoice(VoicePlayer* player) : player_(player) {}
    int PlayPrompts(int type, int count, const char* const* keys) override {
        types.push_back(type);
        for (int i = 0; i < count; ++i) said.emplace_back(keys[i]);
        return player_->PlayPrompts(type, count, keys);
    }
    std::vector<int> types;
    std::vector<std::string> said;

private:
    VoicePlayer* player_;
};

// The test button plays "destination" for voices 4, 13 and 14 and
// "go_straight" for every other one, with type 5, at the edited volume.
TEST_F(VolumeTest, SampleKeyByVoice) {
    const struct {
        uint8_t voice;
        const char* key;
    } cases[] = {{0, "go_straight"}, {3, "go_straight"}, {4, "destination"}, {5, "go_straight"},
                 {12, "go_straight"}, {13, "destination"}, {14, "destination"}, {15, "go_straight"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.voice));
        VoicePlayer player;
        BvSampleVoice voice(&player);
        VolumePage::SetSampleVoiceForTest(&voice);
        settings_->SetVoice(c.voice);
        settings_->SetVolume(40);
        auto* page = Open<VolumePage>();
        TapCentre(page->plusButton());
        ResetHostServices();
        TapCentre(page->testButton());
        EXPECT_EQ(voice.types, std::vector<int>{5});
        EXPECT_EQ(voice.said, std::vector<std::string>{c.key});
        EXPECT_EQ(player.GetPlayingId(), 5);
        EXPECT_EQ(gOutputVolume.load(), BvOutput(45));
        Finish(page, page->applyButton(), End::kClose);
        VolumePage::SetSampleVoiceForTest(nullptr);
    }
}

// On the program's voice player the sample gives way to a guidance or
// traffic announcement in progress, and takes the place of another sample
// or a weaker sequence.
TEST_F(VolumeTest, SampleRefusedWhileAStrongerSequencePlays) {
    const struct {
        int playing;  // -1 idle
        int after;
    } cases[] = {{-1, 5}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 5}, {6, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playing);
        VoicePlayer player;
        VoicePlayer* previous = pgVoicePlayer;
        pgVoicePlayer = &player;
        const char* key[] = {"tmc_alert"};
        if (c.playing >= 0) {
            ASSERT_EQ(player.PlayPrompts(c.playing, 1, key), 0);
        }
        auto* page = Open<VolumePage>();
        TapCentre(page->testButton());
        EXPECT_EQ(player.GetPlayingId(), c.after);
        EXPECT_EQ(page->PlaySample(), c.after == 5 ? 0 : 1);
        Finish(page, page->applyButton(), End::kClose);
        pgVoicePlayer = previous;
    }
    // Without a voice player nothing plays and nothing breaks.
    auto* page = Open<VolumePage>();
    EXPECT_EQ(page->PlaySample(), 1);
}

// The controls by screen.
TEST_F(VolumeTest, LayoutPerScreen) {
    const struct {
        int32_t w, h;
        int32_t X, Y, plusX, barX, barY, barW, rowY, defaultX, defaultW, testX, testW, buttonH;
    } cases[] = {
        // w11 = 24, h278 = 20; the captions are empty: minimum widths.
        {800, 480, 166, 95, 596, 234, 85, 336, 231, 238, 122, 452, 122, 57},
        {480, 272, 98, 79, 351, 138, 74, 203, 160, 140, 72, 266, 72, 34},
        {480, 234, 98, 49, 351, 138, 44, 203, 130, 140, 72, 266, 72, 34},
        {320, 240, 18, 49, 271, 58, 44, 203, 130, 60, 72, 186, 72, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        auto* page = Open<VolumePage>();
        EXPECT_EQ(page->minusButton()->x(), c.X);
        EXPECT_EQ(page->minusButton()->y(), c.Y);
        EXPECT_EQ(page->minusButton()->width(), 24);
        EXPECT_EQ(page->plusButton()->x(), c.plusX);
        EXPECT_EQ(page->plusButton()->frames[1], 10);
        EXPECT_EQ(page->levelBar()->x(), c.barX);
        EXPECT_EQ(page->levelBar()->y(), c.barY);
        EXPECT_EQ(page->levelBar()->width(), c.barW);
        EXPECT_EQ(page->levelBar()->height(), 20);
        EXPECT_EQ(page->defaultButton()->x(), c.defaultX);
        EXPECT_EQ(page->defaultButton()->y(), c.rowY);
        EXPECT_EQ(page->defaultButton()->width(), c.defaultW);
        EXPECT_EQ(page->defaultButton()->height(), c.buttonH);
        EXPECT_EQ(page->testButton()->x(), c.testX);
        EXPECT_EQ(page->testButton()->width(), c.testW);
        EXPECT_EQ(page->applyButton()->y(), c.h - (c.h == 480 ? 51 : 30));
    }
}

}  // namespace
}  // namespace nav::test
