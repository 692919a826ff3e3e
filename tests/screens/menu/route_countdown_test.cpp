// The route settings page and the countdown page through taps on the real
// pages and the message loop, over a real settings store: the bytes each
// stores after apply or close, the saves, the touch beep the voice player
// is left with, what the navigation engine is told, the weight rows with
// and without the truck choice, the margin and the countdown arithmetic,
// and the countdown controls following on / off.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/menu/countdown_page.h"
#include "nav/screens/menu/route_settings_page.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {
// Named: the folder's tests share one unity build.
namespace routecountdowntest {

// What apply tells the engine of the prompt option.
class PromptEngine final : public NaviEngine {
public:
    // Each call is logged as a word and a digit, so a table row can compare names, values, order
    // and count at once. The rows that change the prompts expect "prefix" before "start", both
    // with the same digit.
    void SetPromptPrefix(bool on) override { calls.push_back(std::string("prefix ") + (on ? "1" : "0")); }
    void SetStartPrompt(bool on) override { calls.push_back(std::string("start ") + (on ? "1" : "0")); }
    // Grows over the whole test, so a table loop clears it before each row.
    std::vector<std::string> calls;
};

// The text ids that get a numbered text in the English table. A label whose text is compared
// through RcText, or as T208, T238 or T277, needs its id in this list.
constexpr int32_t kRcTextIds[] = {58,  60,  114, 115, 118, 119, 129, 130, 208, 221, 238,
                                  239, 241, 274, 275, 276, 277, 278, 283};

// Widens byte by byte, which is right for ASCII only. A caption with other characters needs a u""
// literal instead.
std::u16string RcU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string RcText(int32_t id) { return NumberedText(id); }

// A device root with save files, the card's texts, the program's settings
// over a real store, shared state, a voice player without archive, an
// engine that records, and a screen of the size chosen.
class RouteCountdownTest : public SettingsPageFixture {
protected:
    // The settings are opened first, then the globals are pointed at the fixture's own objects,
    // and the texts and screen come last. A page opened by a test therefore finds all of them in
    // place.
    void SetUp() override {
        OpenSettings();
        // The old globals are kept before they are overwritten below, because TearDown puts back
        // exactly these values.
        previous_.state = pgSharedState;
        previous_.voice = pgVoicePlayer;
        previous_.engine = pgNaviEngine;
        previous_.features = gAppRecord.features;
        pgSharedState = &state_;
        pgVoicePlayer = &voice_;
        pgNaviEngine = &engine_;

        cardbuilder::StringArcLanguage en = NumberedEnglish(300, kRcTextIds);
        // The section must be long enough for index 46 before it is written. "N46" is the text
        // that the route page's note is expected to show.
        en.resident[2].resize(50);
        en.resident[2][46] = "N46";
        UseTexts({en});
        Screen(800, 480);
    }
    // Undoes SetUp in an order that matters. The pages go first, while the globals still point at
    // this fixture's state, voice player and engine. The globals are restored before the members
    // are destroyed, so no pointer to a dead object is left for the next test.
    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        DropTexts();
        gAppRecord.features = previous_.features;
        pgNaviEngine = previous_.engine;
        pgVoicePlayer = previous_.voice;
        pgSharedState = previous_.state;
        CloseSettings();
    }

    // The edition and the start-up choice that decide the weight rows.
    void Truck(bool truckEdition, bool caravanEdition, bool truckChosen) {
        // These bytes live in the global application record. A call changes them for the rest of
        // the test, until TearDown restores the copy taken in SetUp.
        gAppRecord.features.truck = truckEdition ? 1 : 0;
        gAppRecord.features.editionQumar = caravanEdition ? 1 : 0;
        state_.vehicleProfileSwitch.store(truckChosen ? 1 : 0);
    }

    // A null widget counts as hidden. The pages return null for controls they did not build, such
    // as weight rows beyond the row count, so callers need no check of their own.
    static bool Shown(const Widget* w) { return w != nullptr && w->IsShown() != 0; }

    // The globals point at these three members from SetUp to TearDown, so they have to outlive
    // every page a test opens.
    SharedState state_;
    VoicePlayer voice_;
    PromptEngine engine_;
    // What the globals held before SetUp. The feature bytes are copied whole, so a change to one
    // of them by Truck is undone as well.
    struct {
        SharedState* state = nullptr;
        VoicePlayer* voice = nullptr;
        NaviEngine* engine = nullptr;
        FeatureBytes features;
    } previous_;
};

// ---- Route settings ----------------------------------------------------------------------

// One tap on the route page: a category button, an option row, a weight
// row or a margin button.
struct RsTap {
    // The index is read for the first three kinds only: category 0 to 2, option row 0 (on) or 1
    // (off), weight row from 0. The margin buttons ignore it.
    enum Kind { kCategory, kOption, kWeight, kUp, kDown } kind;
    int32_t index = 0;
};

// Finds the widget to tap at the moment of the tap, after the earlier taps have taken effect.
// Options are tapped on their captions and weights on their radio buttons. A weight row that the
// page did not build gives null, so a case may only name rows that exist for its edition.
const Widget* RsTarget(const RouteSettingsPage* page, const RsTap& t) {
    switch (t.kind) {
        case RsTap::kCategory: return page->buttons[t.index];
        case RsTap::kOption: return page->optionRows().captions[t.index];
        case RsTap::kWeight: return page->weightRadio(t.index);
        case RsTap::kUp: return page->marginUp();
        case RsTap::kDown: return page->marginDown();
    }
    return nullptr;
}

// Same order as RsByteRow: touch beep, guide prompts, weight class, margin. The first two are
// stored inverted, so 0 means on and 1 means off.
constexpr size_t kRsBytes[] = {29, 30, 83, 84};
using RsByteRow = std::array<uint8_t, 4>;

// Bytes 29, 30, 83, 84 before, taps, apply or close, and what is left:
// the bytes, the saves, the voice player's touch beep and the engine's
// calls; apply closes every page, close only the route page.
TEST_F(RouteCountdownTest, RouteSettingsApplyAndCloseTable) {
    const RsTap cat0{RsTap::kCategory, 0}, cat1{RsTap::kCategory, 1}, cat2{RsTap::kCategory, 2};
    const RsTap on{RsTap::kOption, 0}, off{RsTap::kOption, 1};
    const RsTap up{RsTap::kUp, 0}, down{RsTap::kDown, 0};
    // One row is a full round through the page. The beep is listed apart from byte 29 because the
    // player changes at the tap while the byte waits for apply. In "beep off tried, closed" the
    // tap silences the player, and closing has to turn it on again, with byte 29 still 0.
    const struct {
        const char* name;
        bool truckEdition, truckChosen;
        RsByteRow before;
        std::vector<RsTap> taps;
        bool apply;
        RsByteRow after;
        uint32_t saves;
        bool beepAfter;
        std::vector<std::string> engineCalls;
    } cases[] = {
        {"nothing changed", true, true, {0, 0, 1, 10}, {}, true, {0, 0, 1, 10}, 0, true, {}},
        {"stored rows chosen again", true, true, {1, 0, 2, 10}, {cat0, off, cat1, on, cat2, {RsTap::kWeight, 2}},
         true, {1, 0, 2, 10}, 0, false, {}},
        {"beep off applied", false, false, {0, 0, 0, 0}, {off}, true, {1, 0, 0, 0}, 1, false, {}},
        {"beep on applied", false, false, {1, 0, 0, 0}, {on}, true, {0, 0, 0, 0}, 1, true, {}},
        {"beep off tried, closed", false, false, {0, 0, 0, 0}, {off}, false, {0, 0, 0, 0}, 0, true, {}},
        {"beep on tried, closed", false, false, {1, 0, 0, 0}, {on}, false, {1, 0, 0, 0}, 0, false, {}},
        {"prompts off", false, false, {0, 0, 0, 0}, {cat1, off}, true, {0, 1, 0, 0}, 1, true,
         {"prefix 0", "start 0"}},
        {"prompts on", false, false, {0, 1, 0, 0}, {cat1, on}, true, {0, 0, 0, 0}, 1, true,
         {"prefix 1", "start 1"}},
        {"prompts off and back", false, false, {0, 0, 0, 0}, {cat1, off, on}, true, {0, 0, 0, 0}, 0, true, {}},
        {"prompts off, closed", false, false, {0, 0, 0, 0}, {cat1, off}, false, {0, 0, 0, 0}, 0, true, {}},
        {"truck class 3", true, true, {0, 0, 0, 0}, {cat2, {RsTap::kWeight, 3}}, true, {0, 0, 3, 0}, 1, true, {}},
        {"truck class 0 from 2", true, true, {0, 0, 2, 0}, {cat2, {RsTap::kWeight, 0}}, true, {0, 0, 0, 0}, 1,
         true, {}},
        {"without the truck choice byte 83 stays", true, false, {0, 0, 3, 0}, {cat2, {RsTap::kWeight, 0}}, true,
         {0, 0, 3, 0}, 0, true, {}},
        {"without the truck edition byte 83 stays", false, true, {0, 0, 2, 0}, {cat2, {RsTap::kWeight, 0}}, true,
         {0, 0, 2, 0}, 0, true, {}},
        {"margin without the truck choice", true, false, {0, 0, 3, 20}, {cat2, up, up}, true, {0, 0, 3, 22}, 1,
         true, {}},
        {"margin changed, closed", false, false, {0, 0, 0, 20}, {cat2, down}, false, {0, 0, 0, 20}, 0, true, {}},
        {"every value", true, true, {0, 0, 0, 5}, {off, cat1, off, cat2, {RsTap::kWeight, 1}, down}, true,
         {1, 1, 1, 4}, 1, false, {"prefix 0", "start 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Truck(c.truckEdition, false, c.truckChosen);
        // The setter takes "on" while the byte holds the opposite. For before[0] = 1 this passes
        // 0, and the byte becomes 1, which the ASSERT below confirms.
        settings_->SetTouchBeepOn(static_cast<uint8_t>(1 - c.before[0]));
        settings_->SetGuidePromptsOn(static_cast<uint8_t>(1 - c.before[1]));
        settings_->SetTruckWeightClass(c.before[2]);
        settings_->SetRouteOptionB(c.before[3]);
        for (size_t i = 0; i < 4; ++i) ASSERT_EQ(Byte(kRsBytes[i]), c.before[i]);
        // The player is set by hand to match byte 29, since it keeps its own state from the row
        // before. Byte 0 means the beep is on.
        voice_.SetTouchBeepOn(c.before[0] == 0);
        engine_.calls.clear();
        // The save counter runs on through the test, so only the difference counts. It is read
        // after the setters above, which keeps the preparation out of the result.
        const uint32_t savesBefore = Saves();

        auto* page = Open<RouteSettingsPage>();
        for (const RsTap& t : c.taps) TapCentre(RsTarget(page, t));
        // The taps change only the page's own copy. All four stored bytes must still hold their
        // old values until apply.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Byte(kRsBytes[i]), c.before[i]) << "before apply, byte " << kRsBytes[i];
        }
        EXPECT_TRUE(engine_.calls.empty());
        // The two buttons are brought to one pointer type, which the conditional operator needs.
        TapCentre(c.apply ? static_cast<Widget*>(page->mainButton) : page->closeButton());
        Pump();

        // One page is left under the route page after close, and none after apply.
        EXPECT_EQ(GetPageCount(), c.apply ? 0 : 1);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Byte(kRsBytes[i]), c.after[i]) << "byte " << kRsBytes[i];
        // Apply saves once however many values changed: "every value" alters all four bytes and
        // still expects 1. Choosing the stored rows again, or going off and back on, expects 0.
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(voice_.touchBeepOn(), c.beepAfter);
        // Compares the whole list, so an extra call fails as well. The engine is told only when
        // the prompt choice differs from the stored one; "prompts off and back" expects an empty
        // list.
        EXPECT_EQ(engine_.calls, c.engineCalls);
        EXPECT_FALSE(busyOn_);
        while (GetPageCount() > 0) PopPage();
        // Lets the messages of the closed pages run out, so that none of them reaches the page
        // opened by the next row.
        Pump();
    }
}

// The beep is heard at once when chosen, before any apply.
TEST_F(RouteCountdownTest, RouteTouchBeepPreviewIsImmediate) {
    auto* page = Open<RouteSettingsPage>();
    // Nothing in this test sets the beep beforehand, so this confirms the starting state that the
    // next two taps depend on.
    ASSERT_TRUE(voice_.touchBeepOn());
    TapCentre(page->optionRows().radios[1]);
    EXPECT_FALSE(voice_.touchBeepOn());
    TapCentre(page->optionRows().radios[0]);
    EXPECT_TRUE(voice_.touchBeepOn());
    // The prompt rows do not touch the beep.
    TapCentre(page->buttons[1]);
    // The same two option buttons now stand for the prompts, because category 1 is chosen. Row 1
    // therefore turns promptsOn to 0 and leaves beepOn at 1.
    TapCentre(page->optionRows().radios[1]);
    EXPECT_TRUE(voice_.touchBeepOn());
    EXPECT_EQ(page->beepOn(), 1);
    EXPECT_EQ(page->promptsOn(), 0);
}

// The edition and the truck choice decide the rows; their captions, and
// the row marked from byte 83.
TEST_F(RouteCountdownTest, RouteWeightRowsByEditionAndChoice) {
    // Without both the truck edition and the truck choice there is a single row. In the other two
    // lists the same text 221 is row 0, followed by three classes.
    const std::vector<std::u16string> car = {RcText(221)};
    const std::vector<std::u16string> trucks = {RcText(221), RcU16("T208 3.5t-7.5t"), RcU16("T208 7.5t-12t"),
                                                RcU16("T208 > 12t")};
    const std::vector<std::u16string> caravans = {RcText(221), RcText(241), RcU16("T238 < 3.5t"),
                                                  RcU16("T238 > 3.5t")};
    const struct {
        const char* name;
        bool truck, caravan, chosen;
        std::vector<std::u16string> captions;
        uint8_t weight;  // with byte 83 = 2
    } cases[] = {
        {"truck chosen", true, false, true, trucks, 2},
        {"caravan edition, truck chosen", true, true, true, caravans, 2},
        {"truck edition, car chosen", true, false, false, car, 0},
        {"caravan edition, car chosen", true, true, false, car, 0},
        {"no truck edition", false, false, false, car, 0},
    };
    // Set once for all rows: the pages below are closed without apply, so byte 83 stays 2
    // throughout.
    settings_->SetTruckWeightClass(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edition and the choice are in place before the page opens, and each case opens a new
        // page.
        Truck(c.truck, c.caravan, c.chosen);
        auto* page = Open<RouteSettingsPage>();
        const auto rows = static_cast<int32_t>(c.captions.size());
        EXPECT_EQ(page->weightRowCount(), rows);
        // With the car's single row the page works with weight 0 although byte 83 holds 2, so the
        // marked row lies within the rows that exist.
        EXPECT_EQ(page->weight(), c.weight);
        // The page opens on its first category, where the weight rows are hidden. They have to be
        // brought up before Shown can be checked.
        TapCentre(page->buttons[2]);
        for (int32_t row = 0; row < RouteSettingsPage::kMaxWeightRows; ++row) {
            SCOPED_TRACE(row);
            // Rows past the count must not exist at all, neither button nor caption. The continue
            // keeps the checks below from using a null pointer.
            if (row >= rows) {
                EXPECT_EQ(page->weightRadio(row), nullptr);
                EXPECT_EQ(page->weightCaption(row), nullptr);
                continue;
            }
            EXPECT_EQ(page->weightCaption(row)->text(), c.captions[static_cast<size_t>(row)]);
            EXPECT_TRUE(Shown(page->weightRadio(row)));
            EXPECT_EQ(page->weightRadio(row)->selected, row == c.weight);
            EXPECT_EQ(page->weightCaption(row)->selected, row == c.weight);
        }
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// The margin's steps from a start value, the shown "%02d" and the byte
// stored by apply.
TEST_F(RouteCountdownTest, RouteMarginStaysWithin0To99) {
    // Each press moves the margin by one and stops at the limits. From 98, "uuu" gives 99, 99, 99;
    // from 1, "ddd" gives 0, 0, 0; from 50, "uddd" gives 51, 50, 49, 48.
    const struct {
        uint8_t start;
        const char* presses;  // u up, d down
        uint8_t after;
        const char16_t* shown;
    } cases[] = {
        {0, "d", 0, u"00"},   {0, "u", 1, u"01"},    {8, "uu", 10, u"10"}, {98, "uuu", 99, u"99"},
        {99, "u", 99, u"99"}, {99, "d", 98, u"98"},  {1, "ddd", 0, u"00"}, {50, "uddd", 48, u"48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.start) << " " << c.presses);
        settings_->SetRouteOptionB(c.start);
        const uint32_t savesBefore = Saves();
        auto* page = Open<RouteSettingsPage>();
        TapCentre(page->buttons[2]);
        for (const char* p = c.presses; *p != '\0'; ++p) TapCentre(*p == 'u' ? page->marginUp() : page->marginDown());
        EXPECT_EQ(page->margin(), c.after);
        EXPECT_EQ(page->marginValue()->text(), c.shown);
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(Byte(Settings::kRouteOptionB), c.after);
        // A press that the limit swallows is no change. Starting at 0 with "d", or at 99 with "u",
        // apply finds the stored value and saves nothing.
        EXPECT_EQ(Saves() - savesBefore, c.after == c.start ? 0u : 1u);
    }
}

// The margin's unit label depends on the stored distance unit: 0 and 3 share text 114, 1 and 2
// share text 115. A new page is opened for each value, after the unit is stored.
TEST_F(RouteCountdownTest, RouteMarginUnitFollowsDistanceUnit) {
    const struct {
        uint8_t unit;
        int32_t text;
    } cases[] = {{0, 114}, {1, 115}, {2, 115}, {3, 114}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.unit));
        settings_->SetDistanceUnit(c.unit);
        ASSERT_EQ(Byte(Settings::kDistanceUnit), c.unit);
        auto* page = Open<RouteSettingsPage>();
        EXPECT_EQ(page->marginUnit()->text(), RcText(c.text));
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// Each category shows its own controls; the option rows show the beep or
// the prompt choice, and a hidden row's handler changes nothing.
TEST_F(RouteCountdownTest, RouteCategoriesShowTheirControls) {
    // Truck edition and truck choice together give four weight rows, so the loop below can ask for
    // rows 0 to 3.
    Truck(true, false, true);
    // Beep on and prompts off mark opposite rows. If the option rows kept showing the beep under
    // the prompts category, the marks would be wrong and the test would notice.
    settings_->SetTouchBeepOn(1);
    settings_->SetGuidePromptsOn(0);
    auto* page = Open<RouteSettingsPage>();
    EXPECT_EQ(page->buttons[0]->text(), RcText(129));
    EXPECT_EQ(page->buttons[1]->text(), RcText(130));
    EXPECT_EQ(page->buttons[2]->text(), RcText(58));
    EXPECT_EQ(page->note()->text(), RcU16("N46"));
    // The order enters the third category from the first and leaves it to the second, so controls
    // have to be both hidden and shown again. It ends on 2, which leaves the option rows hidden
    // for the handler call after the loop.
    for (int32_t category : {0, 2, 1, 0, 2}) {
        SCOPED_TRACE(category);
        TapCentre(page->buttons[category]);
        EXPECT_EQ(page->category(), category);
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(page->buttons[c]->selected, c == category);
        const bool third = category == 2;
        for (int32_t row = 0; row < 2; ++row) {
            EXPECT_EQ(Shown(page->optionRows().radios[row]), !third);
            EXPECT_EQ(Shown(page->optionRows().captions[row]), !third);
        }
        // All four weight rows come and go together with the note, the titles and the margin
        // controls listed below.
        for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(Shown(page->weightRadio(row)), third);
        const std::vector<const Widget*> thirdControls = {page->note(),        page->weightTitle(), page->marginTitle(),
                                                          page->marginUnit(),  page->marginValue(), page->marginUp(),
                                                          page->marginDown()};
        for (const Widget* w : thirdControls) {
            EXPECT_EQ(Shown(w), third);
        }
        if (!third) {
            // Beep on (byte 29 = 0), prompts off (byte 30 = 1).
            const bool firstRow = category == 0;
            EXPECT_EQ(page->optionRows().radios[0]->selected, firstRow);
            EXPECT_EQ(page->optionRows().radios[1]->selected, !firstRow);
        }
    }
    // The handler is called directly, because the option rows are hidden in the third category and
    // a tap would not land on them. Row 1 would mean beep off, yet the beep must stay on in the
    // page and in the player.
    page->OnOption(1);
    EXPECT_EQ(page->beepOn(), 1);
    EXPECT_EQ(page->promptsOn(), 0);
    EXPECT_TRUE(voice_.touchBeepOn());
    // The reverse case: with the first category chosen, the weight rows are hidden and OnWeight(3)
    // must leave the weight at 0.
    page->OnCategory(0);
    page->OnWeight(3);
    EXPECT_EQ(page->weight(), 0);
}

// The third category's column on each screen: the title (none with 234
// lines), the rows, the note 10 pixels apart from a single row, the
// margin controls under the note.
TEST_F(RouteCountdownTest, RouteThirdCategoryLayoutPerScreen) {
    // The sums show how the column is stacked. With four rows at 800x480 the note starts at 38 + 4
    // * 42 = 206 and the margin at 206 + 130 + 28 = 364. With one row, 10 pixels are added above
    // and below the note: it starts at 90, and the margin at 90 + 130 + 10 + 28 = 258.
    const struct {
        int32_t w, h;
        bool fourRows;
        int32_t x, firstRowY, rowH, noteY, noteH, marginY, unitH;
    } cases[] = {
        {800, 480, true, 301, 38, 42, 38 + 4 * 42, 130, 38 + 4 * 42 + 130 + 28, 50},
        {800, 480, false, 301, 38, 42, 38 + 42 + 10, 130, 38 + 42 + 20 + 130 + 28, 50},
        {480, 272, true, 185, 24, 24, 24 + 4 * 24, 70, 24 + 4 * 24 + 70 + 16, 28},
        {320, 234, false, 115, 6, 24, 6 + 24 + 10, 49, 6 + 24 + 20 + 49 + 16, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.fourRows ? " four rows" : " one row"));
        // The screen size and the truck choice are set before the page is opened, so each case
        // gets a layout made for its own values.
        Screen(c.w, c.h);
        Truck(true, false, c.fourRows);
        auto* page = Open<RouteSettingsPage>();
        // The title is missing exactly on the screen with 234 lines. The other sizes must have it.
        EXPECT_EQ(page->weightTitle() == nullptr, c.h == 234);
        EXPECT_EQ(page->weightRadio(0)->x(), c.x);
        EXPECT_EQ(page->weightRadio(0)->y(), c.firstRowY);
        EXPECT_EQ(page->weightRadio(0)->height(), c.rowH);
        EXPECT_EQ(page->note()->x(), c.x);
        EXPECT_EQ(page->note()->y(), c.noteY);
        EXPECT_EQ(page->note()->height(), c.noteH);
        EXPECT_EQ(page->marginUnit()->y(), c.marginY);
        EXPECT_EQ(page->marginUnit()->height(), c.unitH);
        // The margin controls form one line: unit, value, up, down. The up button starts two unit
        // widths from the column's left edge, and the down button follows directly after it.
        EXPECT_EQ(page->marginValue()->x(), c.x + page->marginUnit()->width());
        EXPECT_EQ(page->marginUp()->x(), c.x + 2 * page->marginUnit()->width());
        EXPECT_EQ(page->marginDown()->x(), page->marginUp()->x() + page->marginUp()->width());
    }
}

// ---- Countdown --------------------------------------------------------------------------

// Steps from a duration: whole hours and single minutes within 00:00 and
// 24:00; a step below 00:00 stops there rather than wrapping to 24:00.
TEST_F(RouteCountdownTest, CountdownArithmeticTable) {
    using S = CountdownPage::Step;
    // Durations are in minutes, 1440 being 24:00. An hour up from 1381 would be 1441 and stops at
    // 1440; an hour down from 30 would be -30 and stops at 0; a minute down from 240 crosses the
    // hour and shows 03 and 59.
    const struct {
        uint16_t start;
        S step;
        uint16_t after;
        const char16_t* hours;
        const char16_t* minutes;
    } cases[] = {
        {30, S::kHoursDown, 0, u"00", u"00"},        {1410, S::kHoursUp, 1440, u"24", u"00"},
        {1440, S::kMinutesUp, 1440, u"24", u"00"},   {0, S::kMinutesDown, 0, u"00", u"00"},
        {0, S::kHoursDown, 0, u"00", u"00"},         {60, S::kHoursDown, 0, u"00", u"00"},
        {61, S::kHoursDown, 1, u"00", u"01"},        {1439, S::kMinutesUp, 1440, u"24", u"00"},
        {1380, S::kHoursUp, 1440, u"24", u"00"},     {1381, S::kHoursUp, 1440, u"24", u"00"},
        {240, S::kMinutesDown, 239, u"03", u"59"},   {239, S::kMinutesUp, 240, u"04", u"00"},
        {125, S::kHoursUp, 185, u"03", u"05"},       {1440, S::kHoursDown, 1380, u"23", u"00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " step " << int(c.step));
        // The rule is checked on its own first, then the same step through a tap on the page,
        // which also covers the button's wiring and the two shown numbers.
        EXPECT_EQ(CountdownPage::StepMinutes(c.start, c.step), c.after);

        // The step buttons are disabled while the timer is off, so it has to be on for the tap to
        // count.
        settings_->SetTimerOn(1);
        settings_->SetTimerMinutes(c.start);
        ASSERT_EQ(settings_->TimerMinutes(), c.start);
        auto* page = Open<CountdownPage>();
        TapCentre(page->stepButton(c.step));
        EXPECT_EQ(page->minutes(), c.after);
        EXPECT_EQ(page->hoursValue()->text(), c.hours);
        EXPECT_EQ(page->minutesValue()->text(), c.minutes);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
    // A stored duration beyond the ceiling comes back to it at the first step.
    EXPECT_EQ(CountdownPage::StepMinutes(2000, S::kMinutesUp), 1440);
    // An hour less than 2000 is 1940, still above the ceiling, so the result is 1440 and not 1380.
    EXPECT_EQ(CountdownPage::StepMinutes(2000, S::kHoursDown), 1440);
}

// Off disables the duration and lead controls at once (taps on them then
// change nothing), on enables them; the page opens in the stored state.
TEST_F(RouteCountdownTest, CountdownControlsFollowOnOff) {
    // Both starting states go through the same taps. With 0 stored, the tap on "off" confirms the
    // state the page already has.
    for (const uint8_t stored : {0, 1}) {
        SCOPED_TRACE(int(stored));
        settings_->SetTimerOn(stored);
        settings_->SetTimerChoice(1);
        settings_->SetTimerMinutes(90);
        auto* page = Open<CountdownPage>();
        // Collects every control that follows the switch: both values, the four step buttons, and
        // the button and caption of each lead row. The list is built anew at each check.
        auto controls = [page] {
            std::vector<const Widget*> w = {page->hoursValue(), page->minutesValue()};
            for (int32_t s = 0; s < 4; ++s) w.push_back(page->stepButton(static_cast<CountdownPage::Step>(s)));
            for (int32_t l = 0; l < CountdownPage::kLeadCount; ++l) {
                w.push_back(page->leadRadio(l));
                w.push_back(page->leadCaption(l));
            }
            return w;
        };
        // Disabled does not mean hidden: the controls stay on the screen in both states, and only
        // enabled() changes. The on / off rows themselves are not in the list, since they must
        // keep working to switch back.
        auto expectEnabled = [&](bool on) {
            for (const Widget* w : controls()) {
                EXPECT_EQ(w->enabled(), on);
                EXPECT_TRUE(Shown(w));
            }
            EXPECT_EQ(page->onOffRows().radios[0]->selected, on);
            EXPECT_EQ(page->onOffRows().radios[1]->selected, !on);
            EXPECT_EQ(page->onOffRows().captions[0]->selected, on);
        };
        expectEnabled(stored == 1);

        TapCentre(page->onOffRows().captions[1]);
        EXPECT_EQ(page->on(), 0);
        expectEnabled(false);
        // Taps on disabled controls must be lost. The duration stays at 90 and the lead at row 1,
        // as stored.
        TapCentre(page->stepButton(CountdownPage::kHoursUp));
        TapCentre(page->leadCaption(4));
        EXPECT_EQ(page->minutes(), 90);
        EXPECT_EQ(page->lead(), 1);

        TapCentre(page->onOffRows().radios[0]);
        EXPECT_EQ(page->on(), 1);
        expectEnabled(true);
        // The same two taps now take effect: 90 + 60 = 150 minutes, and lead row 4.
        TapCentre(page->stepButton(CountdownPage::kHoursUp));
        TapCentre(page->leadCaption(4));
        EXPECT_EQ(page->minutes(), 150);
        EXPECT_EQ(page->lead(), 4);
        // Exactly one lead row may be marked, on its button and its caption alike.
        for (int32_t l = 0; l < CountdownPage::kLeadCount; ++l) {
            EXPECT_EQ(page->leadRadio(l)->selected, l == 4);
            EXPECT_EQ(page->leadCaption(l)->selected, l == 4);
        }
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// One countdown tap: on / off row, a step, a lead row.
struct CdTap {
    enum Kind { kOnOff, kStep, kLead } kind;
    // A row number for kOnOff (0 on, 1 off) and kLead, or a CountdownPage::Step value for kStep.
    int32_t index = 0;
};

// Bytes 77, 78 and the duration before, taps, apply or close: the values
// stored, the saves, and the running countdown (shared state's minutes,
// 33 before), which only a new duration starts again.
TEST_F(RouteCountdownTest, CountdownApplyAndCloseTable) {
    const CdTap hoursUp{CdTap::kStep, CountdownPage::kHoursUp};
    const CdTap hoursDown{CdTap::kStep, CountdownPage::kHoursDown};
    const CdTap minutesDown{CdTap::kStep, CountdownPage::kMinutesDown};
    // Saving and restarting are decided by comparing with the stored values, not by the taps. An
    // hour up and down ends at 240 again: no save, and the countdown keeps 33. An hour up and a
    // minute down gives 240 + 60 - 1 = 299, which is saved and becomes the new countdown.
    const struct {
        const char* name;
        uint8_t on, lead;
        uint16_t minutes;
        std::vector<CdTap> taps;
        bool apply;
        uint8_t onAfter, leadAfter;
        uint16_t minutesAfter;
        uint32_t saves;
        uint16_t countdownAfter;
    } cases[] = {
        {"nothing changed", 1, 2, 240, {}, true, 1, 2, 240, 0, 33},
        {"stored rows chosen again", 1, 2, 240, {{CdTap::kOnOff, 0}, {CdTap::kLead, 2}}, true, 1, 2, 240, 0, 33},
        {"switched off", 1, 2, 240, {{CdTap::kOnOff, 1}}, true, 0, 2, 240, 1, 33},
        {"switched on", 0, 2, 240, {{CdTap::kOnOff, 0}}, true, 1, 2, 240, 1, 33},
        {"lead only: the countdown runs on", 1, 2, 240, {{CdTap::kLead, 0}}, true, 1, 0, 240, 1, 33},
        {"duration up and back", 1, 2, 240, {hoursUp, hoursDown}, true, 1, 2, 240, 0, 33},
        {"new duration restarts the countdown", 1, 2, 240, {hoursUp, minutesDown}, true, 1, 2, 299, 1, 299},
        {"down to 00:00", 1, 2, 30, {hoursDown}, true, 1, 2, 0, 1, 0},
        {"everything", 0, 4, 1440, {{CdTap::kOnOff, 0}, {CdTap::kLead, 3}, hoursDown}, true, 1, 3, 1380, 1, 1380},
        {"everything, closed", 0, 4, 1440, {{CdTap::kOnOff, 0}, {CdTap::kLead, 3}, hoursDown}, false, 0, 4, 1440,
         0, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings_->SetTimerOn(c.on);
        settings_->SetTimerChoice(c.lead);
        settings_->SetTimerMinutes(c.minutes);
        ASSERT_EQ(settings_->TimerMinutes(), c.minutes);
        // 33 differs from every duration in the table, so a countdown that was started again can
        // be told from one that ran on.
        state_.countdownMinutes.store(33);
        const uint32_t savesBefore = Saves();
        auto* page = Open<CountdownPage>();
        for (const CdTap& t : c.taps) {
            switch (t.kind) {
                case CdTap::kOnOff: TapCentre(page->onOffRows().radios[t.index]); break;
                case CdTap::kStep: TapCentre(page->stepButton(static_cast<CountdownPage::Step>(t.index))); break;
                case CdTap::kLead: TapCentre(page->leadRadio(t.index)); break;
            }
        }
        // Before the page is left, neither the stored switch nor the running countdown may have
        // moved, whatever was tapped.
        EXPECT_EQ(Byte(Settings::kTimerOn), c.on);
        EXPECT_EQ(state_.countdownMinutes.load(), 33);
        TapCentre(c.apply ? static_cast<Widget*>(page->applyButton()) : page->closeButton());
        Pump();

        EXPECT_EQ(GetPageCount(), c.apply ? 0 : 1);
        EXPECT_EQ(Byte(Settings::kTimerOn), c.onAfter);
        EXPECT_EQ(Byte(Settings::kTimerChoice), c.leadAfter);
        EXPECT_EQ(settings_->TimerMinutes(), c.minutesAfter);
        // One save covers all changes of an apply: "everything" alters the switch, the lead and
        // the duration and expects 1.
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        // Only the duration matters here. Switching the timer on or off, or choosing another lead,
        // leaves 33 in place, while a new duration of 0 is copied like any other.
        EXPECT_EQ(state_.countdownMinutes.load(), c.countdownAfter);
        EXPECT_FALSE(busyOn_);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// The rows on each screen: the second and third rows under the first with
// the screen's gap, the lead rows in two columns, and the apply button.
TEST_F(RouteCountdownTest, CountdownLayoutPerScreen) {
    // s1 is the top of the on / off row, gap the space between the three groups, rowH the height
    // counted for the duration row, leadGap the space between lead rows, and captionDy how far a
    // lead caption sits below the top of its button.
    const struct {
        int32_t w, h;
        int32_t s1, gap, rowH, leadGap, captionDy;
    } cases[] = {
        {800, 480, 20, 25, 50, 20, 3},
        {480, 272, 10, 15, 33, 10, 5},
        {320, 234, 10, 10, 33, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Screen(c.w, c.h);
        auto* page = Open<CountdownPage>();
        const ImageButton* on = page->onOffRows().radios[0];
        // Taken from the button itself, so the sums below hold for whatever image height the
        // fixture supplies.
        const int32_t h51 = on->height();
        const int32_t L = c.w / 3;
        // The on / off row starts from a third of the width, or from a fixed 90 on the narrow
        // screen: 266 + 25 = 291 at 800, 160 + 25 = 185 at 480, 90 + 25 = 115 at 320.
        EXPECT_EQ(on->x(), (c.w < 480 ? 90 : L) + 25);
        EXPECT_EQ(on->y(), c.s1);
        const int32_t s2 = c.s1 + c.gap + h51;
        EXPECT_EQ(page->hoursValue()->y(), s2);
        EXPECT_EQ(page->minutesValue()->y(), s2);
        // The first group advances by the button's height, the second by the table's rowH, so the
        // two sums are not interchangeable.
        const int32_t s3 = s2 + c.gap + c.rowH;
        for (int32_t l = 0; l < CountdownPage::kLeadCount; ++l) {
            SCOPED_TRACE(l);
            // Two leads share a line, so l / 2 is the line and l % 2 the column. Lead 4 is on the
            // third line, at s3 + 2 * (leadGap + h51), in the left column.
            EXPECT_EQ(page->leadRadio(l)->y(), s3 + (l / 2) * (c.leadGap + h51));
            EXPECT_EQ(page->leadCaption(l)->y(), page->leadRadio(l)->y() + c.captionDy);
            EXPECT_EQ(page->leadRadio(l)->x(), page->leadRadio(l % 2)->x());
        }
        // Unlike the on / off row, the lead rows use the third of the width on the narrow screen
        // too: 106 + 25 = 131 at 320.
        EXPECT_EQ(page->leadRadio(0)->x(), L + 25);
        EXPECT_EQ(page->leadCaption(0)->text(), RcU16("10 T277"));
        EXPECT_EQ(page->leadCaption(4)->text(), RcU16("30 T277"));
        EXPECT_EQ(page->applyButton()->text(), RcText(60));
        // The apply button's lower edge meets the bottom of the screen on all three sizes.
        EXPECT_EQ(page->applyButton()->y() + page->applyButton()->height(), c.h);
        // Both values and their buttons lie on the screen, hours left of
        // minutes.
        EXPECT_LT(page->hoursValue()->x(), page->minutesValue()->x());
        for (const Widget* w : {static_cast<const Widget*>(page->hoursValue()),
                                static_cast<const Widget*>(page->minutesValue())}) {
            EXPECT_LE(w->x() + w->width(), c.w);
        }
        // The steps are numbered 0 to 3, so the cast reaches all four buttons. None may reach past
        // the right edge.
        for (int32_t k = 0; k < 4; ++k) {
            const ImageButton* b = page->stepButton(static_cast<CountdownPage::Step>(k));
            EXPECT_LE(b->x() + b->width(), c.w) << k;
        }
    }
}

}  // namespace routecountdowntest
}  // namespace
}  // namespace nav::test
