// The general settings page through taps on the real page and the message
// loop: the bytes apply stores (only the changed ones, inverted where the
// record keeps them so) and the saves, the text-size exchange of byte 82,
// the unit rows by the voice's feet flag, the AM/PM check, the group
// arrows, and what apply tells the map: its vehicle icon set, its styles'
// text size and its frame's option flag.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/voice_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/menu/general_settings_page.h"
#include "nav/shell/app_globals.h"
#include "nav/sound/voice_player.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

constexpr int32_t kGenTextIds[] = {42,  60,  105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                                   116, 117, 118, 119, 222, 279, 280, 281, 282, 285, 288};

std::u16string GenText(int32_t id) { return NumberedText(id); }

// Records what the page tells the guidance engine.
class GenUnitsEngine final : public NaviEngine {
public:
    void SetLanguageAndUnits(int32_t language, int32_t units, bool flag) override {
        calls.emplace_back(language, units, flag);
    }
    std::vector<std::tuple<int32_t, int32_t, bool>> calls;
};

// Frame 0 of each vehicle icon set has its own width, so the set in
// gVehicleIconSet tells itself apart.
constexpr const char* kGenIconSets[] = {"CAR_GREEN", "CAR_CAR", "CAR_TRUCK", "CAR_RV"};
int32_t GenIconWidth(int32_t icon) { return 21 + icon; }

std::vector<ArchiveSet> GenSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet carMenu{"CAR_MENU", {}};
    for (int f = 0; f < 12; ++f) carMenu.frames.push_back(SolidFrame(40, 30, FrameColour(f + 400)));
    sets.push_back(carMenu);
    for (int32_t i = 0; i < 4; ++i) sets.push_back({kGenIconSets[i], {SolidFrame(GenIconWidth(i), 20, 0xF800)}});
    return sets;
}

int32_t GenOpenSlots() {
    int32_t open = 0;
    for (int32_t slot = 0; slot < 64; ++slot) {
        if (pgBitmapArchive->LockSet(slot) != nullptr) {
            ++open;
            pgBitmapArchive->ReleaseSet(slot);
        }
    }
    return open;
}

// Voice 0 speaks metric only; voice 1 also miles and feet.
std::vector<uint8_t> GenVoiceArc() {
    cardbuilder::VoiceArcContent c;
    c.segments = {std::vector<int16_t>(640, 0)};
    c.voices.push_back({"en", "gb", 1, {{"touch_beep", {0}}}});
    c.voices.push_back({"en", "us", 7, {{"touch_beep", {0}}}});
    c.growthStep = 4000;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(cardbuilder::BuildVoiceArc(c, &bytes, &error)) << error;
    return bytes;
}

// The ten bytes the page edits, in this order.
constexpr size_t kGenBytes[] = {20, 21, 23, 24, 39, 40, 82, 85, 86, 87};
using GenByteRow = std::array<uint8_t, 10>;
// Layout 0, clock in the info field, metric, remaining time, 24-hour
// clock with AM/PM, normal text, green icon, both options on.
constexpr GenByteRow kGenBase = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0};

enum class GenAct { kCategory, kArrowUp, kArrowDown, kChoice, kInfo, kClock, kAmPm, kIcon };

struct GenTap {
    GenAct act;
    int32_t index = 0;
    bool caption = false;  // the row's caption (or icon image) rather than its radio button
};

// A device root with save files, the card's texts and images, the
// program's settings over a real store, a voice player, a recording
// engine and a screen of the size chosen.
class GeneralSettingsTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        UseTexts({NumberedEnglish(300, kGenTextIds)});
        root_.WriteFile("voice.arc", GenVoiceArc());
        UseVoice(0);
        pgNaviEngine = &engine_;
        Screen(800, 480);
    }
    void TearDown() override {
        PopAllPages();
        DropScreen();
        pgMapRenderer = nullptr;
        pgNaviEngine = nullptr;
        pgVoicePlayer = nullptr;
        voice_.reset();
        DropTexts();
        CloseSettings();
    }

    // The vehicle icon set goes with the screen, once the pages' last
    // messages are handled.
    void DropScreen() override {
        Pump();
        if (gVehicleIconSet >= 0) CloseImageSet(gVehicleIconSet);
        gVehicleIconSet = -1;
        ToolkitFixture::TearDown();
    }
    void LoadScreenImages() override {
        UseImageSets(GenSets());
        // As the map screen opens it from byte 85.
        gVehicleIconSet = OpenImageSet(kGenIconSets[Byte(Settings::kVehicleIcon) % 4]);
    }

    void UseVoice(int voice) {
        pgVoicePlayer = nullptr;
        voice_ = std::make_unique<VoicePlayer>();
        ASSERT_TRUE(voice_->OpenArchive("\\voice.arc", voice));
        ASSERT_EQ(voice_->voiceIndex(), voice);
        pgVoicePlayer = voice_.get();
    }

    GeneralSettingsPage* Open() { return SettingsPageFixture::Open<GeneralSettingsPage>(); }

    // Only what is shown can be tapped.
    void TapCentre(const Widget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsShown());
        SettingsPageFixture::TapCentre(w);
    }

    void Do(GeneralSettingsPage* page, const GenTap& a) {
        auto row = [&](const GeneralSettingsPage::Row& r) {
            TapCentre(a.caption ? static_cast<const Widget*>(r.caption) : static_cast<const Widget*>(r.radio));
        };
        switch (a.act) {
            case GenAct::kCategory: TapCentre(page->buttons[a.index]); break;
            case GenAct::kArrowUp: TapCentre(page->upButton); break;
            case GenAct::kArrowDown: TapCentre(page->downButton); break;
            case GenAct::kChoice: row(page->choiceRow(a.index)); break;
            case GenAct::kInfo: row(page->infoRow(a.index)); break;
            case GenAct::kClock: row(page->clockRow(a.index)); break;
            case GenAct::kAmPm: row(page->amPmRow()); break;
            case GenAct::kIcon: row(page->iconRow(a.index)); break;
        }
    }

    void SetBytes(const GenByteRow& b) {
        Settings& s = *settings_;
        s.SetMapLayout(b[0]);
        s.SetStatusBoxMode(static_cast<uint8_t>(1 - b[1]));
        s.SetDistanceUnit(b[2]);
        s.SetTimeDisplayMode(static_cast<uint8_t>(1 - b[3]));
        s.SetClock24h(static_cast<uint8_t>(1 - b[4]));
        s.SetAmPm(static_cast<uint8_t>(1 - b[5]));
        s.SetMapViewMode(b[6]);
        s.SetVehicleIcon(b[7]);
        s.SetGeneralOptionA(static_cast<uint8_t>(1 - b[8]));
        s.SetGeneralOptionB(static_cast<uint8_t>(1 - b[9]));
        for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(Byte(kGenBytes[i]), b[i]) << kGenBytes[i];
    }

    std::array<uint8_t, Settings::kMainSize> MainRecord() const {
        std::array<uint8_t, Settings::kMainSize> m{};
        for (size_t i = 0; i < m.size(); ++i) m[i] = settings_->Main(i);
        return m;
    }

    static bool Marked(const GeneralSettingsPage::Row& row) {
        EXPECT_EQ(row.radio->selected, row.caption->selected);
        return row.radio->selected;
    }
    static bool Shown(const GeneralSettingsPage::Row& row) {
        EXPECT_EQ(row.radio->IsShown(), row.caption->IsShown());
        return row.radio->IsShown() != 0;
    }

    std::unique_ptr<VoicePlayer> voice_;
    GenUnitsEngine engine_;
};

// ---- What apply stores -----------------------------------------------------------------

// Start bytes, taps, and the bytes after apply: every other byte of the
// main record stays (byte 22 notes a unit chosen), one save when anything
// changed, and every page closes.
TEST_F(GeneralSettingsTest, ApplyStoresOnlyTheChangedBytesAndSavesOnce) {
    using A = GenAct;
    const struct {
        const char* name;
        GenByteRow before;
        std::vector<GenTap> taps;
        GenByteRow after;
    } cases[] = {
        {"nothing tapped", kGenBase, {}, kGenBase},
        {"layout 2 by its caption", kGenBase, {{A::kChoice, 2, true}}, {2, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"the stored layout chosen again", {1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, {{A::kChoice, 1}},
         {1, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"speed in the info field", kGenBase, {{A::kCategory, 1}, {A::kInfo, 1}}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"clock in the info field", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {{A::kCategory, 1}, {A::kInfo, 0, true}},
         kGenBase},
        {"12-hour clock", kGenBase, {{A::kCategory, 1}, {A::kClock, 1}}, {0, 1, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"24-hour clock", {0, 1, 0, 1, 1, 0, 0, 0, 0, 0}, {{A::kCategory, 1}, {A::kClock, 0, true}}, kGenBase},
        {"AM/PM hidden", kGenBase, {{A::kCategory, 1}, {A::kAmPm}}, {0, 1, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"miles and yards", kGenBase, {{A::kCategory, 2}, {A::kChoice, 0}}, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"metric", {0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {{A::kCategory, 2}, {A::kChoice, 1}}, kGenBase},
        {"arrival time", kGenBase, {{A::kCategory, 3}, {A::kChoice, 0}}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"remaining time", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {{A::kCategory, 3}, {A::kChoice, 1, true}}, kGenBase},
        {"large text", kGenBase, {{A::kArrowDown}, {A::kChoice, 2}}, {0, 1, 0, 1, 0, 0, 2, 0, 0, 0}},
        {"truck icon by its image", kGenBase, {{A::kArrowUp}, {A::kCategory, 1}, {A::kIcon, 2, true}},
         {0, 1, 0, 1, 0, 0, 0, 2, 0, 0}},
        {"green icon", {0, 1, 0, 1, 0, 0, 0, 3, 0, 0}, {{A::kArrowDown}, {A::kCategory, 1}, {A::kIcon, 0}},
         kGenBase},
        {"option A off", kGenBase, {{A::kArrowDown}, {A::kCategory, 2}, {A::kChoice, 1}},
         {0, 1, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"option B off", kGenBase, {{A::kArrowDown}, {A::kCategory, 3}, {A::kChoice, 1}},
         {0, 1, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"option B on", {0, 1, 0, 1, 0, 0, 0, 0, 0, 1}, {{A::kArrowDown}, {A::kCategory, 3}, {A::kChoice, 0}},
         kGenBase},
        {"changed and changed back", kGenBase, {{A::kChoice, 2}, {A::kChoice, 0}}, kGenBase},
        {"every byte at once",
         kGenBase,
         {{A::kChoice, 1},
          {A::kCategory, 1},
          {A::kInfo, 1},
          {A::kClock, 1},
          {A::kAmPm},
          {A::kCategory, 2},
          {A::kChoice, 0},
          {A::kCategory, 3},
          {A::kChoice, 0},
          {A::kArrowDown},
          {A::kChoice, 0},
          {A::kCategory, 1},
          {A::kIcon, 3},
          {A::kCategory, 2},
          {A::kChoice, 1},
          {A::kCategory, 3},
          {A::kChoice, 1}},
         {1, 0, 1, 0, 1, 1, 1, 3, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetBytes(c.before);
        auto expected = MainRecord();
        for (size_t i = 0; i < c.after.size(); ++i) expected[kGenBytes[i]] = c.after[i];
        if (c.before[2] != c.after[2]) expected[Settings::kUnitChosen] = 1;
        const uint32_t savesBefore = Saves();
        const auto untouched = MainRecord();

        auto* page = Open();
        for (const GenTap& t : c.taps) Do(page, t);
        EXPECT_EQ(MainRecord(), untouched) << "before apply";
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(MainRecord(), expected);
        EXPECT_EQ(Saves() - savesBefore, c.before == c.after ? 0u : 1u);
        EXPECT_FALSE(busyOn_);
    }
}

// Byte 82 keeps 0 for normal text and 1 for small; the page's rows read
// small, normal, large. Every stored size against every row chosen.
TEST_F(GeneralSettingsTest, TextSizeRowsExchangeByte82sZeroAndOne) {
    constexpr int32_t kRowOfStored[3] = {1, 0, 2};
    constexpr uint8_t kStoredOfRow[3] = {1, 0, 2};
    for (uint8_t stored = 0; stored < 3; ++stored) {
        for (int32_t row = 0; row < 3; ++row) {
            SCOPED_TRACE(testing::Message() << "byte 82 " << int(stored) << ", row " << row);
            settings_->SetMapViewMode(stored);
            const uint32_t savesBefore = Saves();
            auto* page = Open();
            TapCentre(page->downButton);
            ASSERT_EQ(page->category(), 4);
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_TRUE(Shown(page->choiceRow(k)));
                EXPECT_EQ(page->choiceRow(k).caption->text(), GenText(280 + k));
                EXPECT_EQ(Marked(page->choiceRow(k)), k == kRowOfStored[stored]) << k;
            }
            TapCentre(page->choiceRow(row).radio);
            for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(Marked(page->choiceRow(k)), k == row) << k;
            TapCentre(page->mainButton);
            Pump();
            EXPECT_EQ(Byte(Settings::kMapViewMode), kStoredOfRow[row]);
            EXPECT_EQ(Saves() - savesBefore, kStoredOfRow[row] == stored ? 0u : 1u);
        }
    }
}

// ---- Units by the voice ------------------------------------------------------------------

// A voice without feet offers two unit rows: a stored unit 2 then marks
// neither and stays unless a row is chosen. A voice with feet offers the
// third row. A new unit reaches the engine with the voice's language.
TEST_F(GeneralSettingsTest, UnitRowsFollowTheVoicesFeetFlag) {
    const struct {
        const char* name;
        int voice;
        uint8_t stored;
        int32_t tapRow;  // -1 none
        int32_t rows;
        int32_t marked;  // -1 none
        uint8_t after;
    } cases[] = {
        {"no feet, metric stored", 0, 0, -1, 2, 1, 0},
        {"no feet, miles and feet stored, nothing chosen", 0, 2, -1, 2, -1, 2},
        {"no feet, miles and feet stored, metric chosen", 0, 2, 1, 2, -1, 0},
        {"no feet, miles and yards chosen", 0, 0, 0, 2, 1, 1},
        {"feet, miles and feet stored", 1, 2, -1, 3, 2, 2},
        {"feet, miles and feet chosen", 1, 0, 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseVoice(c.voice);
        settings_->SetDistanceUnit(c.stored);
        engine_.calls.clear();
        const uint32_t savesBefore = Saves();
        auto* page = Open();
        EXPECT_EQ(page->feetAllowed(), c.voice == 1);
        TapCentre(page->buttons[2]);
        ASSERT_EQ(page->category(), 2);
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(Shown(page->choiceRow(k)), k < c.rows) << k;
            if (k < c.rows) {
                EXPECT_EQ(page->choiceRow(k).caption->text(), GenText(k == 0 ? 115 : k == 1 ? 114 : 42));
                EXPECT_EQ(Marked(page->choiceRow(k)), k == c.marked) << k;
            }
        }
        EXPECT_FALSE(page->choiceRow(2).caption->trailingIcon.IsSet());
        if (c.tapRow >= 0) TapCentre(page->choiceRow(c.tapRow).caption);
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(Byte(Settings::kDistanceUnit), c.after);
        const bool changed = c.after != c.stored;
        EXPECT_EQ(Saves() - savesBefore, changed ? 1u : 0u);
        if (changed) {
            ASSERT_EQ(engine_.calls.size(), 1u);
            EXPECT_EQ(std::get<0>(engine_.calls[0]), voice_->GetLanguageIndex());
            EXPECT_EQ(std::get<1>(engine_.calls[0]), c.after);
        } else {
            EXPECT_TRUE(engine_.calls.empty());
        }
    }
}

// ---- Clock category ------------------------------------------------------------------------

// Every tap on the AM/PM button or its caption toggles the check; apply
// stores the state it ends in (byte 40 kept inverted).
TEST_F(GeneralSettingsTest, AmPmCheckTogglesOnEveryTap) {
    for (const int stored : {0, 1}) {
        for (const int taps : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "byte 40 " << stored << ", taps " << taps);
            settings_->SetAmPm(static_cast<uint8_t>(1 - stored));
            const uint32_t savesBefore = Saves();
            auto* page = Open();
            TapCentre(page->buttons[1]);
            EXPECT_TRUE(Shown(page->amPmRow()));
            EXPECT_EQ(page->amPmRow().caption->text(), std::u16string(u"AM/PM"));
            bool shown = stored == 0;
            EXPECT_EQ(Marked(page->amPmRow()), shown);
            for (int i = 0; i < taps; ++i) {
                TapCentre(i % 2 == 0 ? static_cast<const Widget*>(page->amPmRow().radio) : page->amPmRow().caption);
                shown = !shown;
                EXPECT_EQ(Marked(page->amPmRow()), shown);
                EXPECT_EQ(page->values().amPmShown, shown ? 1 : 0);
            }
            TapCentre(page->mainButton);
            Pump();
            EXPECT_EQ(Byte(Settings::kHideAmPm), shown ? 0 : 1);
            EXPECT_EQ(Saves() - savesBefore, taps % 2 == 1 ? 1u : 0u);
        }
    }
}

// ---- Groups and categories ---------------------------------------------------------------

// Either arrow switches group and lands on the group's first category,
// from whichever category was shown; the buttons take the group's
// captions and the panel the category's controls.
TEST_F(GeneralSettingsTest, GroupArrowsLandOnTheGroupsFirstCategory) {
    auto* page = Open();
    const auto check = [&](int32_t group, int32_t category) {
        SCOPED_TRACE(testing::Message() << "group " << group << " category " << category);
        EXPECT_EQ(page->group(), group);
        EXPECT_EQ(page->category(), category);
        for (int32_t i = 0; i < 4; ++i) {
            static constexpr int32_t kCaptions[8] = {105, 107, 106, 108, 279, 222, 285, 288};
            EXPECT_EQ(page->buttons[i]->text(), GenText(kCaptions[group * 4 + i]));
            EXPECT_EQ(page->buttons[i]->selected, group * 4 + i == category) << i;
        }
        static constexpr int32_t kRows[8] = {3, 0, 2, 2, 3, 0, 2, 2};
        static constexpr int32_t kFirstText[8] = {109, 0, 115, 116, 280, 0, 118, 118};
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(Shown(page->choiceRow(k)), k < kRows[category]) << k;
        }
        if (kRows[category] > 0) {
            EXPECT_EQ(page->choiceRow(0).caption->text(), GenText(kFirstText[category]));
        }
        // Only the layout's third row carries the icon after its caption.
        EXPECT_EQ(page->choiceRow(2).caption->trailingIcon.IsSet(), category == 0);
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(Shown(page->infoRow(j)), category == 1);
            EXPECT_EQ(Shown(page->clockRow(j)), category == 1);
        }
        EXPECT_EQ(Shown(page->amPmRow()), category == 1);
        for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(Shown(page->iconRow(l)), category == 5);
    };
    check(0, 0);
    enum Press { kButton, kUp, kDown };
    const struct {
        Press what;
        int32_t button;
        int32_t group, category;
    } steps[] = {
        {kButton, 2, 0, 2}, {kDown, 0, 1, 4},
        {kButton, 3, 1, 7}, {kUp, 0, 0, 0},
        {kButton, 1, 0, 1}, {kUp, 0, 1, 4},
        {kButton, 1, 1, 5}, {kDown, 0, 0, 0},
        {kButton, 3, 0, 3}, {kButton, 0, 0, 0},
    };
    for (const auto& s : steps) {
        switch (s.what) {
            case kButton: TapCentre(page->buttons[s.button]); break;
            case kUp: TapCentre(page->upButton); break;
            case kDown: TapCentre(page->downButton); break;
        }
        check(s.group, s.category);
    }
}

// Categories 3, 6 and 7 share the choice rows: each marks them from its own
// value and captions them with its own texts.
TEST_F(GeneralSettingsTest, SharedChoiceRowsShowEachCategorysOwnValue) {
    SetBytes({2, 1, 0, 0, 0, 0, 0, 0, 1, 0});  // layout 2, arrival time, option A off, option B on
    auto* page = Open();
    EXPECT_TRUE(Marked(page->choiceRow(2)));
    const struct {
        bool arrow;
        int32_t button;
        int32_t category;
        int32_t marked;
        int32_t texts[2];
    } steps[] = {{false, 3, 3, 0, {116, 117}}, {true, 2, 6, 1, {118, 119}}, {false, 3, 7, 0, {118, 119}}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.category);
        if (s.arrow) TapCentre(page->downButton);
        TapCentre(page->buttons[s.button]);
        ASSERT_EQ(page->category(), s.category);
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(page->choiceRow(k).caption->text(), GenText(s.texts[k]));
            EXPECT_EQ(Marked(page->choiceRow(k)), k == s.marked) << k;
        }
        EXPECT_FALSE(Shown(page->choiceRow(2)));
    }
}

// ---- What the map takes ----------------------------------------------------------------------

// A new vehicle icon replaces the set the map draws the vehicle from on
// apply; the old set and the page's own "CAR_MENU" are closed.
TEST_F(GeneralSettingsTest, VehicleIconChangeReplacesTheMapsIconSetAtOnce) {
    for (uint8_t icon = 0; icon < 4; ++icon) {
        SCOPED_TRACE(int(icon));
        const uint8_t stored = static_cast<uint8_t>((icon + 1) % 4);
        settings_->SetVehicleIcon(stored);
        if (gVehicleIconSet >= 0) CloseImageSet(gVehicleIconSet);
        gVehicleIconSet = OpenImageSet(kGenIconSets[stored]);
        const int32_t openBefore = GenOpenSlots();

        auto* page = Open();
        EXPECT_EQ(GenOpenSlots(), openBefore + 1);
        TapCentre(page->downButton);
        TapCentre(page->buttons[1]);
        for (int32_t l = 0; l < 4; ++l) {
            const TextButton* image = page->iconRow(l).caption;
            EXPECT_EQ(image->image.set, page->iconImageSet());
            EXPECT_EQ(image->image.frame, 3 * l);
            EXPECT_TRUE(image->text().empty());
            EXPECT_EQ(page->iconRow(l).radio->selected, l == stored);
        }
        TapCentre(page->iconRow(icon).caption);
        for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(page->iconRow(l).radio->selected, l == icon);
        int32_t w = 0, h = 0;
        GetImageSize(gVehicleIconSet, 0, w, h);
        EXPECT_EQ(w, GenIconWidth(stored));  // nothing before apply

        TapCentre(page->mainButton);
        EXPECT_EQ(Byte(Settings::kVehicleIcon), icon);
        GetImageSize(gVehicleIconSet, 0, w, h);
        EXPECT_EQ(w, GenIconWidth(icon));
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(GenOpenSlots(), openBefore);
    }
}

// Text size and option B reach the map renderer's styles and frame; the
// values left alone are not touched.
TEST_F(GeneralSettingsTest, ApplyTellsTheMapRendererItsTextSizeAndOptionFlag) {
    const RoadSketch sketch = SketchRoads("A-----B");
    RouteCard card;
    // The card has no character table: a reader of one that an earlier
    // test of the process registered would refuse it.
    SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    ASSERT_TRUE(card.Open(sketch.g));
    MapRenderer renderer;
    MapRenderer::Options o;
    o.width = 100;
    o.height = 80;
    o.ppmX = o.ppmY = 4429.1339;
    ASSERT_EQ(renderer.Init(o, std::make_unique<MapScreenStyles>(nullptr, 800, 480), &card.db(), nullptr), 0);
    auto* styles = dynamic_cast<MapScreenStyles*>(renderer.styles());
    ASSERT_NE(styles, nullptr);
    pgMapRenderer = &renderer;

    const struct {
        const char* name;
        int32_t textRow;  // -1 none
        int32_t optionBRow;
        int textSize;
        int8_t flag;
    } cases[] = {
        {"nothing chosen", -1, -1, -1, 7},
        {"small text", 0, -1, 1, 7},
        {"option B off", -1, 1, -1, 0},
        {"large text and option B on", 2, 0, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetBytes({0, 1, 0, 1, 0, 0, 0, 0, 0, c.optionBRow == 0 ? uint8_t{1} : uint8_t{0}});
        // Marks that apply leaves alone.
        renderer.frame()->SetShieldOption(7);
        styles->SetTextSize(-1);
        auto* page = Open();
        TapCentre(page->downButton);
        if (c.textRow >= 0) TapCentre(page->choiceRow(c.textRow).radio);
        TapCentre(page->buttons[3]);
        if (c.optionBRow >= 0) TapCentre(page->choiceRow(c.optionBRow).radio);
        const int sizeBefore = styles->textSize();
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(styles->textSize(), c.textRow >= 0 ? c.textSize : sizeBefore);
        EXPECT_EQ(renderer.frame()->shieldOption(), c.flag);
    }
    pgMapRenderer = nullptr;
}

// The close button stores nothing and tells nobody.
TEST_F(GeneralSettingsTest, CloseButtonStoresNothing) {
    SetBytes(kGenBase);
    const auto before = MainRecord();
    const int32_t iconSet = gVehicleIconSet;
    auto* page = Open();
    TapCentre(page->choiceRow(1).radio);
    TapCentre(page->buttons[2]);
    TapCentre(page->choiceRow(0).radio);
    TapCentre(page->downButton);
    TapCentre(page->buttons[1]);
    TapCentre(page->iconRow(2).radio);
    TapCentre(page->closeButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(MainRecord(), before);
    EXPECT_EQ(Saves(), 0u);
    EXPECT_TRUE(engine_.calls.empty());
    EXPECT_EQ(gVehicleIconSet, iconSet);
}

// ---- Layout ----------------------------------------------------------------------------------

TEST_F(GeneralSettingsTest, ControlsPerScreen) {
    const struct {
        int32_t w, h, d, yc, p, yi, q, kGap, ampmGap, iconStep, captionW, captionH, clockW, imageDy;
    } cases[] = {
        {800, 480, 301, 93, 85, 76, 68, 17, 68, 100, 300, 40, 68, 0},
        {480, 272, 185, 55, 50, 45, 40, 10, 40, 60, 200, 20, 40, -5},
        {320, 240, 115, 40, 50, 25, 40, 10, 40, 60, 200, 20, 40, -5},
    };
    constexpr int32_t w51 = 20;  // the fixture's frame 51
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Screen(c.w, c.h);
        auto* page = Open();
        ASSERT_NE(page->closeButton(), nullptr);
        ASSERT_NE(page->upButton, nullptr);
        ASSERT_NE(page->downButton, nullptr);
        EXPECT_EQ(page->mainButton->text(), GenText(60));
        for (int32_t k = 0; k < 3; ++k) {
            const auto& r = page->choiceRow(k);
            EXPECT_EQ(r.radio->x(), c.d);
            EXPECT_EQ(r.radio->y(), c.yc + k * c.p);
            EXPECT_EQ(r.radio->frames[0], 51);
            EXPECT_EQ(r.radio->selectedMarkFrame, 52);
            EXPECT_EQ(r.caption->x(), c.d + w51 + 5);
            EXPECT_EQ(r.caption->y(), c.yc + k * c.p + 5);
            EXPECT_EQ(r.caption->width(), c.captionW);
            EXPECT_EQ(r.caption->height(), c.captionH);
            EXPECT_EQ(r.caption->selectedCaptionColour, kWhite565);
        }
        const int32_t yk = c.yi + 2 * c.q + c.kGap;
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(page->infoRow(j).radio->y(), c.yi + j * c.q);
            EXPECT_EQ(page->infoRow(j).caption->text(), GenText(112 + j));
            const auto& clock = page->clockRow(j);
            EXPECT_EQ(clock.radio->x(), c.d + j * (w51 + (c.w == 800 ? 90 : 60)));
            EXPECT_EQ(clock.radio->y(), yk);
            EXPECT_EQ(clock.caption->x(), clock.radio->x() + w51 + 5);
            EXPECT_EQ(clock.caption->width(), c.clockW);
            EXPECT_EQ(clock.caption->text(), std::u16string(j == 0 ? u"24H" : u"12H"));
        }
        EXPECT_EQ(page->amPmRow().radio->y(), yk + c.ampmGap);
        for (int32_t l = 0; l < 4; ++l) {
            const auto& icon = page->iconRow(l);
            EXPECT_EQ(icon.radio->x(), l < 2 ? c.d : c.d + 2 * w51 + 90);
            EXPECT_EQ(icon.radio->y(), l % 2 == 0 ? c.yc : c.yc + c.iconStep);
            EXPECT_EQ(icon.caption->x(), icon.radio->x() + w51 + 5);
            EXPECT_EQ(icon.caption->y(), icon.radio->y() + c.imageDy);
            EXPECT_EQ(icon.caption->width(), 90);
            EXPECT_EQ(icon.caption->height(), 51);
        }
    }
}

}  // namespace
}  // namespace nav::test
