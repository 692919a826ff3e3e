// The one-question on/off page design with the warning filter page, and the
// speed-camera settings page: the bytes each stores after apply, what apply
// tells the warner and the beeper, and the layouts, through taps on the
// real pages and the message loop.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/menu/onoff_page.h"
#include "nav/screens/menu/speedcam_settings_page.h"
#include "nav/text/text_table.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/restriction_warner.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

// Records what apply tells the warner and the beeper.
class RecordingSoundTargets final : public CameraSoundTargets {
public:
    // Each call is kept as text, with its argument where it has one, in the order it arrives, so
    // comparing the vector with an expected list checks which calls came, their arguments and
    // their order together.
    void VoiceOn() override { calls.push_back("VoiceOn"); }
    void VoiceOff() override { calls.push_back("VoiceOff"); }
    void SetBeeperSoundOn(int on) override { calls.push_back("SetSoundOn " + std::to_string(on)); }
    void SelectBeep(int32_t sound) override { calls.push_back("SelectSound " + std::to_string(sound)); }
    std::vector<std::string> calls;
};

// The text ids the pages under test look up. An expectation that uses another id needs that id
// added here, since SetUp builds the English table from this list.
constexpr int32_t kCamTextIds[] = {60, 118, 119, 120, 121, 147, 156, 157, 158, 173, 174, 175, 176, 223};

// Also handed to ExpectOnOffRowsAt as the function that turns a caption's id into its expected
// text.
std::u16string CamText(int32_t id) { return NumberedText(id); }

// A device root with save files, the card's texts, the program's settings
// over a real store and a screen of the size chosen.
class CameraSettingsTest : public SettingsPageFixture {
protected:
    // The sound targets are set on the page class, not on one page, so they hold for every page
    // opened in the test until TearDown clears them.
    void SetUp() override {
        OpenSettings();
        UseTexts({NumberedEnglish(230, kCamTextIds)});
        Screen(800, 480);
        SpeedCamSettingsPage::SetSoundTargetsForTest(&targets_);
    }
    // The pages go first, while the texts, settings and sound targets they may use still exist.
    // The class-wide target pointer and both globals are then cleared, so that nothing in the next
    // test points into this fixture once it is destroyed.
    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        SpeedCamSettingsPage::SetSoundTargetsForTest(nullptr);
        pgCameraWarner = nullptr;
        pgCamBeeper = nullptr;
        DropTexts();
        CloseSettings();
    }

    // A warner whose warn.db switched low-bridge points on (or not), as
    // the program's.
    void ProgramWarner(bool lowBridges) {
        // Either file must parse, as ReadDatabase has to return 1 both times; only the "Low
        // Bridge,1" line makes HasLowBridgeData return 1. The second file holds nothing but a
        // comment line.
        root_.WriteFile("warn.db", lowBridges ? "Low Bridge,1\r\n" : "; no bridges\r\n");
        // Assigning here destroys the warner of an earlier call, so call this with no page open.
        // The global is pointed at the new warner at the end.
        warner_ = std::make_unique<CameraWarner>();
        ASSERT_EQ(warner_->ReadDatabase("\\warn.db"), 1);
        ASSERT_EQ(warner_->HasLowBridgeData(), lowBridges ? 1 : 0);
        pgCameraWarner = warner_.get();
    }

    // True when the given row is the chosen one. A row is a radio button plus a caption that must
    // be marked alike, so a mismatch fails the test here, whichever of the two was tapped.
    static bool Marked(const OnOffRows& pair, int32_t row) {
        EXPECT_EQ(pair.radios[row]->selected, pair.captions[row]->selected);
        return pair.radios[row]->selected;
    }

    RecordingSoundTargets targets_;
    // Owns the warner; pgCameraWarner only borrows it.
    std::unique_ptr<CameraWarner> warner_;
};

// ---- The on/off design and the warning filter --------------------------------------------

TEST_F(CameraSettingsTest, OnOffRowsPerScreen) {
    // The x of the rows, the y of the first, the step between them and the caption size differ per
    // screen; the two smaller screens share step and caption size but not the origin.
    const struct {
        int32_t w, h, x, y0, step, textW, textH, font;
    } cases[] = {
        {800, 480, 301, 93, 85, 300, 40, 24},
        {480, 272, 185, 55, 50, 200, 20, 14},
        {320, 240, 115, 40, 50, 200, 20, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Screen(c.w, c.h);
        auto* page = Open<WarningFilterPage>();
        ASSERT_NE(page->closeButton(), nullptr);
        EXPECT_EQ(page->buttons[0]->text(), CamText(223));
        // A page with one question has one tab button, so the next slot stays null.
        EXPECT_EQ(page->buttons[1], nullptr);
        EXPECT_EQ(page->mainButton->text(), CamText(60));
        ExpectOnOffRowsAt(page->rows(), {c.x, c.y0, c.step, c.textW, c.textH}, CamText);
    }
}

// The stored byte 46, the control tapped before apply (none, or row k's
// radio button or caption), and what apply leaves: the byte, a save, and
// every page closed in each case.
TEST_F(CameraSettingsTest, WarningFilterStoresByte46OnlyWhenChanged) {
    enum Tap { kNone, kRadio0, kCaption0, kRadio1, kCaption1 };
    // Tapping the row that is already stored, as in {1, kCaption1, 1, 0}, must not cost a save.
    // Radio button and caption are each tried on both rows, since a tap on either has to choose
    // the row.
    const struct {
        uint8_t stored;
        Tap tap;
        uint8_t after;
        uint32_t saves;
    } cases[] = {
        {0, kNone, 0, 0},    {1, kNone, 1, 0},     {0, kRadio0, 0, 0},   {1, kCaption1, 1, 0},
        {0, kRadio1, 1, 1},  {0, kCaption1, 1, 1}, {1, kRadio0, 0, 1},   {1, kCaption0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " tap " << c.tap);
        // The setter takes the on/off value and the store keeps its inverse: for a stored byte of
        // 0 it is given 1. The assertion below confirms this before the page is opened.
        settings_->SetCameraFilter(static_cast<uint8_t>(1 - c.stored));
        ASSERT_EQ(Byte(Settings::kCameraFilter), c.stored);
        // The save counter runs on through all the cases, so each case measures only its own
        // difference.
        const uint32_t savesBefore = Saves();
        auto* page = Open<WarningFilterPage>();
        // The page holds the value the setter took, not the byte: byte 0 reads as on() == 1 and
        // marks row 0, byte 1 reads as 0 and marks row 1.
        EXPECT_EQ(page->on(), 1 - c.stored);
        EXPECT_EQ(Marked(page->rows(), 0), c.stored == 0);
        EXPECT_EQ(Marked(page->rows(), 1), c.stored == 1);
        switch (c.tap) {
            case kNone: break;
            case kRadio0: TapCentre(page->rows().radios[0]); break;
            case kCaption0: TapCentre(page->rows().captions[0]); break;
            case kRadio1: TapCentre(page->rows().radios[1]); break;
            case kCaption1: TapCentre(page->rows().captions[1]); break;
        }
        // The marks follow the tap at once, so they already show the row that apply will store;
        // without a tap that is the stored row.
        const bool firstRow = c.after == 0;
        EXPECT_EQ(Marked(page->rows(), 0), firstRow);
        EXPECT_EQ(Marked(page->rows(), 1), !firstRow);
        EXPECT_EQ(Byte(Settings::kCameraFilter), c.stored);  // nothing before apply

        // The page count is read only after the message loop has run. All pages are closed by
        // then, so page must not be used from here on.
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(Byte(Settings::kCameraFilter), c.after);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_FALSE(busyOn_);
    }
}

// Choosing the second row filters the commoner signs out of the
// restriction warner's announcements; the warner reads byte 46.
TEST_F(CameraSettingsTest, WarningFilterLeavesOutType3SignsButNotType6) {
    auto* page = Open<WarningFilterPage>();
    // Byte 46 is still 0 in the fresh store, and type 3 is warned of. This is the baseline that
    // the check after apply is compared with.
    EXPECT_TRUE(RestrictionWarner::IsWarnedSign(3, Byte(Settings::kCameraFilter)));
    // Choose and Apply are called directly, as the taps that lead to them are covered by the test
    // above.
    page->Choose(1);
    page->Apply();
    Pump();
    ASSERT_EQ(Byte(Settings::kCameraFilter), 1);
    EXPECT_FALSE(RestrictionWarner::IsWarnedSign(3, Byte(Settings::kCameraFilter)));
    EXPECT_TRUE(RestrictionWarner::IsWarnedSign(6, Byte(Settings::kCameraFilter)));
}

TEST_F(CameraSettingsTest, WarningFilterCloseButtonStoresNothing) {
    auto* page = Open<WarningFilterPage>();
    // Applying this choice would store 1, so the 0 found below shows that closing dropped it.
    TapCentre(page->rows().captions[1]);
    TapCentre(page->closeButton());
    Pump();
    // The close button takes away only this page and leaves the base page beneath it, while apply
    // closes every page.
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(Byte(Settings::kCameraFilter), 0);
    EXPECT_EQ(Saves(), 0u);
}

// ---- The speed-camera page -----------------------------------------------------------

// Which pair a tap goes to.
enum class CamPair { kOnOff, kBeep, kSchool, kBridges, kUnit };

// The tab matters because tabs 0 and 1 share one on/off pair: {0, kOnOff, 1} turns the warnings
// off, {1, kOnOff, 1} the sound.
struct CamTap {
    int32_t tab;  // tapped first
    CamPair pair;
    int32_t row;
};

// For pairs other than the shared one the page has to be on the tab that shows them before the
// result is tapped.
const OnOffRows& CamPairOf(const SpeedCamSettingsPage* page, CamPair pair) {
    switch (pair) {
        case CamPair::kOnOff: return page->onOffPair();
        case CamPair::kBeep: return page->beepPair();
        case CamPair::kSchool: return page->schoolPair();
        case CamPair::kBridges: return page->bridgePair();
        case CamPair::kUnit: return page->unitPair();
    }
    // Reached only by a value outside the enum. The switch has no default, which lets the compiler
    // point out a pair added later without a case.
    return page->onOffPair();
}

// Fixes the order of every CamByteRow: warnings, sound switch, beep, school zones, low bridges,
// height unit. The setter calls and all before and after rows below rely on it.
constexpr size_t kCamBytes[] = {27, 28, 34, 35, 36, 37};
using CamByteRow = std::array<uint8_t, 6>;

// Start bytes 27, 28, 34, 35, 36, 37, taps on the low-bridge layout, and
// the bytes after apply.
TEST_F(CameraSettingsTest, SpeedCamTapsStoreTheSixBytesWithTheirInversions) {
    // The taps on the bridge and unit pairs need low-bridge data, as those pairs have null widgets
    // in the plain layout.
    ProgramWarner(true);
    // Row 0 stands for value 1 and is stored as byte 0, so turning the warnings off taps row 1 and
    // leaves byte 27 at 1. The beep is the exception: its row number is its byte.
    const struct {
        const char* name;
        CamByteRow before;
        std::vector<CamTap> taps;
        CamByteRow after;
    } cases[] = {
        {"warnings off", {0, 0, 0, 0, 0, 0}, {{0, CamPair::kOnOff, 1}}, {1, 0, 0, 0, 0, 0}},
        {"warnings on", {1, 0, 0, 0, 0, 0}, {{0, CamPair::kOnOff, 0}}, {0, 0, 0, 0, 0, 0}},
        {"sound off", {0, 0, 0, 0, 0, 0}, {{1, CamPair::kOnOff, 1}}, {0, 1, 0, 0, 0, 0}},
        {"soft beep is stored as it is", {0, 0, 0, 0, 0, 0}, {{1, CamPair::kBeep, 1}}, {0, 0, 1, 0, 0, 0}},
        {"hard beep", {0, 0, 1, 0, 0, 0}, {{1, CamPair::kBeep, 0}}, {0, 0, 0, 0, 0, 0}},
        {"school zones off", {0, 0, 0, 0, 0, 0}, {{2, CamPair::kSchool, 1}}, {0, 0, 0, 1, 0, 0}},
        {"low bridges off", {0, 0, 0, 0, 0, 0}, {{2, CamPair::kBridges, 1}}, {0, 0, 0, 0, 1, 0}},
        {"heights in metres", {0, 0, 0, 0, 0, 0}, {{2, CamPair::kUnit, 1}}, {0, 0, 0, 0, 0, 1}},
        {"heights in feet", {0, 0, 0, 0, 0, 1}, {{2, CamPair::kUnit, 0}}, {0, 0, 0, 0, 0, 0}},
        {"every value flipped",
         {1, 1, 1, 1, 1, 1},
         {{0, CamPair::kOnOff, 0},
          {1, CamPair::kOnOff, 0},
          {1, CamPair::kBeep, 0},
          {2, CamPair::kSchool, 0},
          {2, CamPair::kBridges, 0},
          {2, CamPair::kUnit, 0}},
         {0, 0, 0, 0, 0, 0}},
        {"the shared pair edits the tab's own value",
         {0, 0, 0, 0, 0, 0},
         {{1, CamPair::kOnOff, 1}, {0, CamPair::kOnOff, 1}, {1, CamPair::kOnOff, 0}},
         {1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Five setters get the inverse of the byte wanted and SetCameraSound gets the byte itself.
        // The loop below stops the test if a start byte is not as the case says.
        settings_->SetCameraWarningOn(static_cast<uint8_t>(1 - c.before[0]));
        settings_->SetCameraSoundSwitch(static_cast<uint8_t>(1 - c.before[1]));
        settings_->SetCameraSound(c.before[2]);
        settings_->SetCameraOptionA(static_cast<uint8_t>(1 - c.before[3]));
        settings_->SetCameraOptionB(static_cast<uint8_t>(1 - c.before[4]));
        settings_->SetCameraOptionC(static_cast<uint8_t>(1 - c.before[5]));
        for (size_t i = 0; i < 6; ++i) ASSERT_EQ(Byte(kCamBytes[i]), c.before[i]);
        const uint32_t savesBefore = Saves();

        auto* page = Open<SpeedCamSettingsPage>();
        for (const CamTap& t : c.taps) {
            TapCentre(page->buttons[t.tab]);
            // Asserted, not just expected: if the tab had not changed, a tap on the shared pair
            // would edit the other tab's value and the byte checks would mislead.
            ASSERT_EQ(page->tab(), t.tab);
            TapCentre(CamPairOf(page, t.pair).radios[t.row]);
        }
        // Edits live in the page until apply, so every stored byte still has its start value after
        // the last tap.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Byte(kCamBytes[i]), c.before[i]) << "before apply, byte " << kCamBytes[i];
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Byte(kCamBytes[i]), c.after[i]) << "byte " << kCamBytes[i];
        // One apply makes one save however many bytes changed: flipping all six still counts 1. In
        // the last case the sound goes off and on again, so only byte 27 differs, which is also
        // one save.
        EXPECT_EQ(Saves() - savesBefore, c.before == c.after ? 0u : 1u);
        EXPECT_FALSE(busyOn_);
    }
}

// What apply tells the warner and the beeper: only a changed sound switch
// reaches both, only a changed beep the beeper; with nothing changed no
// call, no save, and every page still closes.
TEST_F(CameraSettingsTest, SpeedCamApplyTellsWarnerAndBeeperOnlyOfChanges) {
    // soundByte is the stored, inverted form: 0 means on. Turning the sound off thus starts from 0
    // and expects "SetSoundOn 0". Where both values change, the sound calls come before the beep
    // call.
    const struct {
        const char* name;
        uint8_t soundByte, beepByte;
        std::vector<CamTap> taps;
        std::vector<std::string> calls;
        uint32_t saves;
    } cases[] = {
        {"nothing changed", 0, 0, {}, {}, 0},
        {"the stored rows chosen again", 0, 1, {{1, CamPair::kOnOff, 0}, {1, CamPair::kBeep, 1}}, {}, 0},
        {"sound off", 0, 0, {{1, CamPair::kOnOff, 1}}, {"VoiceOff", "SetSoundOn 0"}, 1},
        {"sound on", 1, 0, {{1, CamPair::kOnOff, 0}}, {"VoiceOn", "SetSoundOn 1"}, 1},
        {"sound off and back", 0, 0, {{1, CamPair::kOnOff, 1}, {1, CamPair::kOnOff, 0}}, {}, 0},
        {"soft beep", 0, 0, {{1, CamPair::kBeep, 1}}, {"SelectSound 1"}, 1},
        {"hard beep", 0, 1, {{1, CamPair::kBeep, 0}}, {"SelectSound 0"}, 1},
        {"warnings off alone", 0, 0, {{0, CamPair::kOnOff, 1}}, {}, 1},
        {"sound and beep", 1, 1, {{1, CamPair::kOnOff, 0}, {1, CamPair::kBeep, 0}},
         {"VoiceOn", "SetSoundOn 1", "SelectSound 0"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because "warnings off alone" leaves the warnings stored as off.
        settings_->SetCameraWarningOn(1);
        settings_->SetCameraSoundSwitch(static_cast<uint8_t>(1 - c.soundByte));
        settings_->SetCameraSound(c.beepByte);
        targets_.calls.clear();
        const uint32_t savesBefore = Saves();
        auto* page = Open<SpeedCamSettingsPage>();
        for (const CamTap& t : c.taps) {
            TapCentre(page->buttons[t.tab]);
            // Captions are tapped here, radio buttons in the test above, so both ways of choosing
            // are covered on this page.
            TapCentre(CamPairOf(page, t.pair).captions[t.row]);
        }
        // Choosing a row must not reach the warner or the beeper; only apply does.
        EXPECT_TRUE(targets_.calls.empty());
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(targets_.calls, c.calls);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(GetPageCount(), 0);
    }
}

// With the program's real warner and beeper (neither started) and with
// none, a sound change is applied and stored all the same.
TEST_F(CameraSettingsTest, SpeedCamApplyWithTheProgramsObjectsOrNone) {
    // Takes away the recorder that SetUp put in, so that apply works with the program's own
    // globals.
    SpeedCamSettingsPage::SetSoundTargetsForTest(nullptr);
    for (const bool objects : {true, false}) {
        SCOPED_TRACE(objects);
        // Lives for one pass only, so the global that borrows it is cleared before the pass ends.
        CamBeeper beeper;
        if (objects) {
            ProgramWarner(false);
            pgCamBeeper = &beeper;
        }
        settings_->SetCameraSoundSwitch(1);
        settings_->SetCameraSound(0);
        auto* page = Open<SpeedCamSettingsPage>();
        // The tab is set before OnOnOff, which edits the value of the current tab: on tab 1 that
        // is the sound, not the warnings.
        page->OnTab(1);
        page->OnOnOff(1);
        page->OnBeepSound(1);
        page->Apply();
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        // Both bytes end at 1 by different routes: row 1 of the sound switch is value 0, stored
        // inverted, while row 1 of the beep is stored as it is.
        EXPECT_EQ(Byte(Settings::kCameraSoundSwitch), 1);
        EXPECT_EQ(Byte(Settings::kCameraSound), 1);
        pgCamBeeper = nullptr;
        pgCameraWarner = nullptr;
    }
}

// The third tab's caption and what it shows, with and without low-bridge
// data; the first two tabs alike in both.
TEST_F(CameraSettingsTest, SpeedCamTabsOfThePlainAndLowBridgeLayouts) {
    for (const bool lowBridges : {false, true}) {
        SCOPED_TRACE(lowBridges);
        ProgramWarner(lowBridges);
        auto* page = Open<SpeedCamSettingsPage>();
        EXPECT_EQ(page->lowBridgeLayout(), lowBridges);
        EXPECT_EQ(page->buttons[0]->text(), CamText(120));
        EXPECT_EQ(page->buttons[1]->text(), CamText(121));
        // Text 175 names the third tab in the plain layout. With low-bridge data the tab takes
        // text 147 and 175 moves to the label above the school pair.
        EXPECT_EQ(page->buttons[2]->text(), CamText(lowBridges ? 147 : 175));
        EXPECT_EQ(page->buttons[3], nullptr);

        // A widget that the layout does not build is null and counts as not shown, so the same
        // checks serve both layouts.
        auto shown = [](const Widget* w) { return w != nullptr && w->IsShown() != 0; };
        // Expects the four widgets of a pair to be shown or hidden together, so a stray radio
        // button or caption fails the test.
        auto pairShown = [&](const OnOffRows& p) {
            const bool all = shown(p.radios[0]) && shown(p.radios[1]) && shown(p.captions[0]) && shown(p.captions[1]);
            const bool any = shown(p.radios[0]) || shown(p.radios[1]) || shown(p.captions[0]) || shown(p.captions[1]);
            EXPECT_EQ(all, any);
            return all;
        };
        // Walking up and back reaches tab 1 from both neighbours and makes each group disappear
        // again after it has been shown.
        for (int32_t tab : {0, 1, 2, 1, 0}) {
            SCOPED_TRACE(tab);
            TapCentre(page->buttons[tab]);
            EXPECT_EQ(page->tab(), tab);
            for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(page->buttons[t]->selected, t == tab);
            EXPECT_EQ(pairShown(page->onOffPair()), tab != 2);
            EXPECT_EQ(shown(page->beepLabel()), tab == 1);
            EXPECT_EQ(pairShown(page->beepPair()), tab == 1);
            EXPECT_EQ(pairShown(page->schoolPair()), tab == 2);
            EXPECT_EQ(shown(page->schoolLabel()), lowBridges && tab == 2);
            EXPECT_EQ(shown(page->bridgeLabel()), lowBridges && tab == 2);
            if (lowBridges) {
                EXPECT_EQ(pairShown(page->bridgePair()), tab == 2);
                EXPECT_EQ(pairShown(page->unitPair()), tab == 2);
            } else {
                // In the plain layout these pairs are not built at all, rather than built and
                // hidden.
                EXPECT_EQ(page->bridgePair().radios[0], nullptr);
                EXPECT_EQ(page->unitPair().radios[0], nullptr);
            }
        }
        // Without low-bridge data the school pair stands where the shared
        // pair does; with it, the pairs sit side by side under their labels.
        TapCentre(page->buttons[2]);
        const OnOffRows& school = page->schoolPair();
        if (lowBridges) {
            EXPECT_EQ(page->schoolLabel()->text(), CamText(175));
            EXPECT_EQ(page->bridgeLabel()->text(), CamText(176));
            EXPECT_EQ(school.radios[0]->y(), 85);
            EXPECT_EQ(school.radios[1]->x() - school.radios[0]->x(), 153);
            EXPECT_EQ(page->bridgePair().radios[0]->y(), 221);
            EXPECT_EQ(page->unitPair().radios[0]->y(), 280);
            EXPECT_EQ(page->unitPair().captions[0]->text(), CamText(173));
            EXPECT_EQ(page->unitPair().captions[1]->text(), CamText(174));
        } else {
            EXPECT_EQ(school.radios[0]->x(), page->onOffPair().radios[0]->x());
            EXPECT_EQ(school.radios[1]->y(), page->onOffPair().radios[1]->y());
        }
        // Closing leaves the base page; the loop then empties the stack, so no page is open when
        // the next pass replaces the warner.
        TapCentre(page->closeButton());
        Pump();
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// The beep group and the tab-2 pairs on the smaller screens.
TEST_F(CameraSettingsTest, SpeedCamSmallScreenLayout) {
    ProgramWarner(true);
    // Labels run from x to 10 short of the right edge: 480 - 185 - 10 = 285 on the wider screen
    // and 320 - 115 - 10 = 195 on the narrower one.
    const struct {
        int32_t w, h, x, beepLabelY, labelW;
    } cases[] = {{480, 272, 185, 145, 480 - 185 - 10}, {320, 240, 115, 130, 320 - 115 - 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Screen(c.w, c.h);
        auto* page = Open<SpeedCamSettingsPage>();
        EXPECT_EQ(page->beepLabel()->x(), c.x);
        EXPECT_EQ(page->beepLabel()->y(), c.beepLabelY);
        // The beep buttons stand 30 below their label, so at y 175 and 160 on the two screens.
        EXPECT_EQ(page->beepPair().radios[0]->y(), c.beepLabelY + 30);
        EXPECT_EQ(page->beepPair().radios[1]->x() - page->beepPair().radios[0]->x(), 95);
        EXPECT_EQ(page->beepPair().captions[0]->width(), 60);
        // From here the y positions are the same on both screens. They can be read without tapping
        // tab 2, since hidden widgets have their places too.
        EXPECT_EQ(page->schoolLabel()->y(), 20);
        EXPECT_EQ(page->schoolLabel()->width(), c.labelW);
        EXPECT_EQ(page->schoolPair().radios[0]->y(), 50);
        EXPECT_EQ(page->bridgeLabel()->y(), 100);
        EXPECT_EQ(page->bridgePair().radios[0]->y(), 130);
        EXPECT_EQ(page->unitPair().radios[0]->y(), 165);
        EXPECT_EQ(page->unitPair().radios[1]->x() - page->unitPair().radios[0]->x(), 90);
    }
}

// Stepping through the tabs changes no value and marks each pair from its
// own value; applying afterwards stores nothing.
TEST_F(CameraSettingsTest, SpeedCamChangingTabChangesNoValue) {
    ProgramWarner(true);
    // warnings off, sound on, soft beep, school zones on, bridges off, metres
    const CamByteRow bytes = {1, 0, 1, 0, 1, 1};
    // The sound switch and the school zones are not set: their bytes are 0 in the fresh store, as
    // the loop below asserts.
    settings_->SetCameraWarningOn(0);
    settings_->SetCameraSound(1);
    settings_->SetCameraOptionB(0);
    settings_->SetCameraOptionC(0);
    for (size_t i = 0; i < 6; ++i) ASSERT_EQ(Byte(kCamBytes[i]), bytes[i]);
    auto* page = Open<SpeedCamSettingsPage>();
    // The page's values are the bytes inverted, except the beep at index 2: bytes {1, 0, 1, 0, 1,
    // 1} become {0, 1, 1, 1, 0, 0}.
    const std::array<uint8_t, 6> values = {0, 1, 1, 1, 0, 0};
    // The order takes the shared pair from the sound to the warnings and back, with tab 2 in
    // between, where that pair is hidden.
    for (int32_t tab : {1, 2, 0, 2, 1}) {
        SCOPED_TRACE(tab);
        TapCentre(page->buttons[tab]);
        for (int32_t v = 0; v < SpeedCamSettingsPage::kValueCount; ++v) EXPECT_EQ(page->value(v), values[v]) << v;
        const uint8_t shared = tab == 0 ? values[0] : values[1];
        if (tab != 2) {
            // The shared pair marks row 0 for value 1. On tab 0 the warnings are 0, so row 1 is
            // marked; on tab 1 the sound is 1, so row 0 is.
            EXPECT_EQ(Marked(page->onOffPair(), 0), shared == 1);
        }
        // A beep value of 1 marks row 1, whereas in the on/off pairs 1 marks row 0. These four
        // pairs are checked on every tab, hidden or not.
        EXPECT_TRUE(Marked(page->beepPair(), 1));
        EXPECT_TRUE(Marked(page->schoolPair(), 0));
        EXPECT_TRUE(Marked(page->bridgePair(), 1));
        EXPECT_TRUE(Marked(page->unitPair(), 1));
    }
    TapCentre(page->mainButton);
    Pump();
    // Compared with zero and not with an earlier count, so the setters above must not count as
    // saves either.
    EXPECT_EQ(Saves(), 0u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Byte(kCamBytes[i]), bytes[i]);
    EXPECT_TRUE(targets_.calls.empty());
}

TEST_F(CameraSettingsTest, SpeedCamCloseButtonStoresNothing) {
    auto* page = Open<SpeedCamSettingsPage>();
    // Chooses the second row, which apply would have stored as byte 27 = 1.
    TapCentre(page->onOffPair().radios[1]);
    TapCentre(page->closeButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(Byte(Settings::kCameraWarning), 0);
    EXPECT_EQ(Saves(), 0u);
    EXPECT_TRUE(targets_.calls.empty());
}

}  // namespace
}  // namespace nav::test
