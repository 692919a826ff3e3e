// The vehicle-profile editor through taps on the real pages and the message
// loop: the unit keyboard's results as value texts and stored fields, the
// option lists' rows and stored codes, the name keyboard, entry pages left
// with their close buttons, saving into the real settings, the caravan
// edition, the layout at three screen sizes, and how the value button
// paints (by pixel probes on frames of distinct colours).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/screens/menu/option_list_page.h"
#include "nav/screens/menu/value_button.h"
#include "nav/screens/menu/vehicle_dims_page.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "vehicle_page_fixture.h"

namespace nav::test {
namespace {

using VeSlot = VehicleDimsPage::Slot;

std::string VeU8(const std::u16string& s) { return Utf16ToUtf8String(s); }

// Keys of the unit keyboard.
constexpr int32_t kVeKeyFeetMark = 12;
// Indexes into the keyboard's keys array. They hold for the length pad, where 13 and 14 end the
// entry in inches or metres, 15 clears the value and 16 accepts what was typed with its feet mark.
constexpr int32_t kVeKeyInches = 13;
constexpr int32_t kVeKeyMetres = 14;
constexpr int32_t kVeKeyLengthNone = 15;
constexpr int32_t kVeKeyLengthOk = 16;
// The weight pad uses the same indexes for other keys: 12 is the feet mark on the length pad but
// tonnes here, and 13 is inches there but the clearing key here. A constant is therefore valid
// only for the pad its slot opens.
constexpr int32_t kVeKeyTonnes = 12;
constexpr int32_t kVeKeyWeightNone = 13;

// Helpers that work the editor through taps. What a tap led to can be read in three places: the
// button's value text, the page's working copy of the profile, and, after the save button, the
// settings.
class VehicleEditorTest : public VehiclePageFixture {
protected:
    // Mode kNewMode goes with index -1, kEditMode with the index of a stored profile. The caller
    // keeps a plain pointer and must not use it after the save button, the close button or
    // PopAllPages has taken the page away.
    VehicleDimsPage* OpenEditor(int32_t mode, int32_t index) {
        auto* page = new VehicleDimsPage(nullptr, mode, index);
        page->Show();
        Pump();
        return page;
    }

    static std::string Value(const VehicleDimsPage* page, VeSlot slot) {
        const ValueButton* b = page->button(slot);
        return b != nullptr ? VeU8(b->valueText()) : "<none>";
    }

    // The fatal checks leave only this helper, not the test that called it. A test that goes on to
    // use the result of a press must check that result itself. The IsShown check catches a tap
    // aimed at a button of a page that is covered by another.
    void Press(const Widget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsShown());
        TapCentre(w);
    }

    // Types on the unit keyboard: digits, '.' and the feet mark '\''.
    void Type(UnitKeyboardPage* keyboard, const std::string& typed) {
        // Example: "12'6" presses the keys 0, 1, 12 and 5. The feet mark may be typed only on the
        // length pad, since key 12 of the weight pad is the tonnes key and would end the entry.
        for (char c : typed) {
            int32_t key = -1;
            if (c >= '1' && c <= '9') key = c - '1';
            if (c == '0') key = 9;
            if (c == '.') key = 10;
            if (c == '\'') key = kVeKeyFeetMark;
            // A character without a key leaves -1, which must stop here before it is used as an
            // index into the keys.
            ASSERT_GE(key, 0) << c;
            Press(keyboard->keys[key]);
        }
    }

    // Taps the button and answers the unit keyboard it opened.
    UnitKeyboardPage* OpenKeyboard(VehicleDimsPage* page, VeSlot slot) {
        // The checks below are non-fatal because a fatal one needs a function returning void. The
        // result can therefore be null, and callers test it before typing.
        Press(page->button(slot));
        EXPECT_FALSE(page->IsShown());
        auto* keyboard = dynamic_cast<UnitKeyboardPage*>(GetTopPage());
        EXPECT_NE(keyboard, nullptr);
        // The editor remembers the entry page it opened. The keyboard tests expect this pointer to
        // be null again once the entry has ended, whether by a unit key or by the close button.
        EXPECT_EQ(page->entryPage(), keyboard);
        return keyboard;
    }

    // Like OpenKeyboard, this can return null when another page came up, so the caller has to
    // check the result.
    OptionListPage* OpenList(VehicleDimsPage* page, VeSlot slot) {
        Press(page->button(slot));
        EXPECT_FALSE(page->IsShown());
        auto* list = dynamic_cast<OptionListPage*>(GetTopPage());
        EXPECT_NE(list, nullptr);
        return list;
    }

    // Picks a row of an option list and confirms it.
    void Choose(VehicleDimsPage* page, VeSlot slot, int32_t row) {
        OptionListPage* list = OpenList(page, slot);
        ASSERT_NE(list, nullptr);
        TapRow(list->list(), row);
        // Read before OK is pressed, because that press leaves the list page. The tap alone only
        // marks the row; the editor takes the choice over on OK.
        EXPECT_EQ(list->chosenIndex(), row);
        Press(list->okButton());
        EXPECT_TRUE(page->IsShown());
    }
};

// ---- Keyboard results ------------------------------------------------------------------

struct VeEntryRow {
    // Decides which pad opens and so how unitKey below is to be read.
    VeSlot slot;
    const char* typed;
    int32_t unitKey;
    const char* text;
    // Hundredths of the unit typed: 4.05 m is 405, 12 feet are 1200 and 7.5 t are 750. Inches are
    // not folded in, so 12'6 gives 1200 here and 6 in the next field.
    int32_t stored;
    int32_t inches;  // lengths only
    // 1 for a length given in feet or inches, 0 for metres. A cleared length goes back to 0 as
    // well.
    uint8_t unit;    // lengths only
};

// Checks text and field separately because they can differ: 4.05 typed in metres is shown as "4m"
// while 405 is stored. In the same way 6 inches alone show as 6" with a stored length of 0, the 6
// being kept in the inches field.
TEST_F(VehicleEditorTest, KeyboardResultsBecomeValueTextsAndFields) {
    const VeEntryRow rows[] = {
        {VehicleDimsPage::kLength1, "12'6", kVeKeyLengthOk, "12ft 6\"", 1200, 6, 1},
        {VehicleDimsPage::kLength2, "6", kVeKeyInches, "6\"", 0, 6, 1},
        {VehicleDimsPage::kLength3, "4.05", kVeKeyMetres, "4m", 405, 0, 0},
        {VehicleDimsPage::kLength1, "3.7", kVeKeyMetres, "3.7m", 370, 0, 0},
        {VehicleDimsPage::kLength2, "4.1", kVeKeyMetres, "4.1m", 410, 0, 0},
        {VehicleDimsPage::kLength3, "12'", kVeKeyLengthOk, "12ft", 1200, 0, 1},
        {VehicleDimsPage::kLength3, "12.5'", kVeKeyLengthOk, "12.5ft", 1250, 0, 1},
        // Feet and inches typed, then metres chosen: no inches beside metres.
        {VehicleDimsPage::kLength2, "12'6", kVeKeyMetres, "12m", 1200, 0, 0},
        // Clearing a length that held a value.
        {VehicleDimsPage::kLength1, "5", kVeKeyLengthNone, "0", 0, 0, 0},
        // More digits than the field holds in hundredths: the largest value.
        {VehicleDimsPage::kLength3, "99999999999", kVeKeyMetres, "2147483647m", 2147483647, 0, 0},
        {VehicleDimsPage::kWeight1, "7.5", kVeKeyTonnes, "7.5 t", 750, 0, 0},
        {VehicleDimsPage::kWeight2, "2.3", kVeKeyTonnes, "2.3 t", 230, 0, 0},
        {VehicleDimsPage::kWeight1, "12", kVeKeyTonnes, "12 t", 1200, 0, 0},
        {VehicleDimsPage::kWeight2, "3", kVeKeyWeightNone, "0", 0, 0, 0},
    };
    // One editor serves all rows, so their order matters. The first length goes from 12'6 to 3.7
    // m, which must drop the 6 inches and the feet unit, and the clearing rows work on slots that
    // an earlier row has filled.
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
    const uint32_t saves = Saves();
    for (const VeEntryRow& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " key " + std::to_string(r.unitKey));
        const bool weight = r.slot == VehicleDimsPage::kWeight1 || r.slot == VehicleDimsPage::kWeight2;
        UnitKeyboardPage* keyboard = OpenKeyboard(page, r.slot);
        ASSERT_NE(keyboard, nullptr);
        // The pad is chosen by the slot: kind 1 is the length pad, kind 2 the weight pad.
        EXPECT_EQ(keyboard->unitKind, weight ? 2 : 1);
        // The keyboard's prompt uses the same text numbers that the caravan test expects as
        // captions on the buttons. They do not follow the lengths and weights in order: 211 is the
        // first weight and 212 the second length.
        const int32_t title = r.slot == VehicleDimsPage::kLength1   ? 209
                              : r.slot == VehicleDimsPage::kLength2 ? 212
                              : r.slot == VehicleDimsPage::kLength3 ? 214
                              : r.slot == VehicleDimsPage::kWeight1 ? 211
                                                                    : 216;
        EXPECT_EQ(VeU8(keyboard->entryField->prefix()), VehText('T', title));
        Type(keyboard, r.typed);
        Press(keyboard->keys[r.unitKey]);
        // Fatal, because the next row would otherwise tap on whatever page was left on top.
        ASSERT_EQ(GetTopPage(), page);
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(page->entryPage(), nullptr);
        EXPECT_EQ(Value(page, r.slot), r.text);
        const VehicleProfile& w = page->working();
        if (weight) {
            EXPECT_EQ(ProfileWeight(w, r.slot == VehicleDimsPage::kWeight1 ? 0 : 1), r.stored);
        } else {
            // The profile numbers its lengths 0 to 2 and its weights 0 to 1, apart from the slot
            // values. Length 0 is the height field and length 1 the width field.
            const int32_t k = r.slot == VehicleDimsPage::kLength1 ? 0 : r.slot == VehicleDimsPage::kLength2 ? 1 : 2;
            EXPECT_EQ(ProfileLength(w, k), r.stored);
            EXPECT_EQ(ProfileLengthInches(w, k), r.inches);
            EXPECT_EQ(w.imperial[static_cast<size_t>(k)], r.unit);
        }
    }
    // Nothing reaches the settings before the save button.
    EXPECT_EQ(Saves(), saves);
    EXPECT_EQ(settings_->ProfileCount(), 0);
}

// Values in hundredths are rounded: cut, a 4.1 that is 4.0999... in binary
// would be stored as 409 and come back as 4 m.
TEST(VehicleEntryValues, HundredthsAreRounded) {
    // The multiplication by 100 falls just short for some of these values: 0.29 gives 28.999...
    // and must be stored as 29. The last row shows the other direction, 0.004 giving 0.4 and so 0.
    const struct {
        double value;
        int32_t hundredths;
    } rows[] = {{4.1, 410}, {2.3, 230}, {0.29, 29}, {4.05, 405}, {7.5, 750}, {0.004, 0}};
    for (const auto& r : rows) {
        VehicleProfile p;
        // Index 1 is the width. The braces hold the number typed, the second number after a feet
        // mark, whether a point was typed, and a last value that is 0 throughout these cases.
        StoreLengthEntry(p, 1, {r.value, 0, true, 0});
        EXPECT_EQ(p.width, r.hundredths) << r.value;
        EXPECT_EQ(WeightEntryValue({r.value, 0, true, 0}), r.hundredths) << r.value;
    }
}

// What the keyboard cannot hand over but the rules still answer.
TEST(VehicleEntryValues, ResultsOutsideTheKeyboard) {
    // A second number without a first one gives no text in this case, although 6 inches typed with
    // the inches key do show.
    EXPECT_EQ(LengthEntryText({0, 7, false, 0}), "");
    // Text and value are judged separately: a second number makes the weight's text empty, while
    // the value on the next line ignores it and still gives 4 * 100 = 400.
    EXPECT_EQ(WeightEntryText({4, 1, false, 0}), "");
    EXPECT_EQ(WeightEntryValue({4, 1, false, 0}), 400);
    EXPECT_EQ(LengthEntryText({4.5, 0, false, 0}), "4m");  // no point typed: the whole number
    VehicleProfile p;
    // Inches and unit are set beforehand so that the zeros expected below prove a reset and not
    // merely the profile's initial state. The entry's own second number, 2, must not be stored
    // either.
    p.heightInches = 9;
    p.imperial[0] = 1;
    StoreLengthEntry(p, 0, {0, 2, false, 0});
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.heightInches, 0);
    EXPECT_EQ(p.imperial[0], 0);
}

// ---- Entry pages left with their close buttons ----------------------------------------

TEST_F(VehicleEditorTest, EntryPagesLeftWithTheCloseButtonChangeNothing) {
    // The first length is given a value and the first weight is left empty. The abandoned entries
    // then show both halves of the rule: a value already there is not replaced, and an empty one
    // is not filled.
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
    UnitKeyboardPage* keyboard = OpenKeyboard(page, VehicleDimsPage::kLength1);
    ASSERT_NE(keyboard, nullptr);
    Type(keyboard, "4.1");
    Press(keyboard->keys[kVeKeyMetres]);
    // A copy, not a reference, so that it keeps the state before the abandoned entries while the
    // page's working profile could change.
    const VehicleProfile before = page->working();

    for (VeSlot slot : {VehicleDimsPage::kLength1, VehicleDimsPage::kWeight1}) {
        keyboard = OpenKeyboard(page, slot);
        ASSERT_NE(keyboard, nullptr);
        // The 9 is typed but no unit key follows, so at the moment of closing the keyboard holds a
        // number that has not been handed over.
        Type(keyboard, "9");
        Press(keyboard->closeButton());
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(page->entryPage(), nullptr);
    }
    Press(page->button(VehicleDimsPage::kName));
    auto* names = dynamic_cast<TextKeyboardPage*>(GetTopPage());
    ASSERT_NE(names, nullptr);
    // Puts the text straight into the field instead of tapping letters; what matters is that the
    // field differs from "TRUCK 1" when the page is closed.
    names->entryField->SetTextW(u"OTHER", 5);
    Press(names->closeButton());

    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Value(page, VehicleDimsPage::kLength1), "4.1m");
    EXPECT_EQ(Value(page, VehicleDimsPage::kWeight1), "");
    EXPECT_EQ(Value(page, VehicleDimsPage::kName), "TRUCK 1");
    const VehicleProfile& after = page->working();
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.weight, 0);
    EXPECT_EQ(after.name.View(), before.name.View());
}

// The keyboard must open with the current name already in its field, so that a driver can correct
// it instead of typing it anew. Confirming then passes through a limit of thirty UTF-16 units.
TEST_F(VehicleEditorTest, NameKeyboardStartsOnTheNameAndKeepsThirtyUnits) {
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
    Press(page->button(VehicleDimsPage::kName));
    auto* names = dynamic_cast<TextKeyboardPage*>(GetTopPage());
    ASSERT_NE(names, nullptr);
    EXPECT_FALSE(page->IsShown());
    EXPECT_EQ(VeU8(names->entryField->prefix()), VehText('B', 1));
    EXPECT_EQ(VeU8(std::u16string(names->entryField->GetText(), static_cast<size_t>(names->entryField->GetLength()))),
              "TRUCK 1");

    const std::u16string longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Lifts the field's own limit so that all 36 characters reach the editor. The cut to 30, which
    // ends the name in "0123", is then shown to be made when the name is taken over and not by the
    // field.
    names->entryField->SetMaxLength(64);
    names->entryField->SetTextW(longName.data(), static_cast<int32_t>(longName.size()));
    Press(names->okButton);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->button(VehicleDimsPage::kName)->valueText(), longName.substr(0, 30));
    EXPECT_EQ(page->working().name.View(), longName.substr(0, 30));
}

// ---- Option lists ------------------------------------------------------------------------

TEST(VehicleOptionCodes, CodeToListPositionForEveryCode) {
    struct Row {
        int32_t code, position;
    };
    const Row rows[] = {{20, 11}, {21, 10}, {22, 13}, {23, 12}, {24, 14}, {25, 15}, {26, 16}, {27, 17},
                        {28, 18}, {29, 19}, {30, 20}, {31, 21}, {32, 22}, {33, 23}, {34, 24}};
    // Covers the whole range of a signed byte, so that a code moved by mistake outside the table
    // above is noticed too.
    for (int32_t code = -128; code <= 127; ++code) {
        const auto* mapped =
            std::find_if(std::begin(rows), std::end(rows), [code](const Row& r) { return r.code == code; });
        EXPECT_EQ(OptionCodeToIndex(code), mapped != std::end(rows) ? mapped->position : code) << code;
    }
}

struct VeOptionRow {
    const char* region;
    VeSlot slot;
    int32_t rows;  // rows the list shows
    int32_t row;
    // The value stored in the profile, which need not equal the row: in the "eu" region, rows 1, 2
    // and 3 of the second option store 20, 23 and 22.
    int32_t code;
    // For the second and third option the text number is the code's list position plus 4: code 23
    // has position 12 and text 16, code 34 has position 24 and text 28. The first option uses the
    // code itself, as 3 does here.
    int32_t textId;  // GetTextE
};

// Follows a choice all the way: the text in the list, the code in the working profile, the text on
// the button and the code in the saved profile. A row number stored in place of its code would
// fail as soon as the two differ.
TEST_F(VehicleEditorTest, OptionRowsStoreTheirCodes) {
    const std::vector<VeOptionRow> table = {
        {"na", VehicleDimsPage::kOption2, 11, 10, 21, 14},
        {"na", VehicleDimsPage::kOption2, 11, 3, 3, 7},
        {"na", VehicleDimsPage::kOption2, 11, 0, 0, 4},
        {"eu", VehicleDimsPage::kOption2, 4, 1, 20, 15},
        {"eu", VehicleDimsPage::kOption2, 4, 2, 23, 16},
        {"eu", VehicleDimsPage::kOption2, 4, 3, 22, 17},
        {"eu", VehicleDimsPage::kOption1, 4, 3, 3, 3},
        {"eu", VehicleDimsPage::kOption3, 12, 0, 0, 4},
        {"eu", VehicleDimsPage::kOption3, 12, 1, 24, 18},
        {"eu", VehicleDimsPage::kOption3, 12, 2, 25, 19},
        {"eu", VehicleDimsPage::kOption3, 12, 3, 26, 20},
        {"eu", VehicleDimsPage::kOption3, 12, 4, 27, 21},
        {"eu", VehicleDimsPage::kOption3, 12, 5, 28, 22},
        {"eu", VehicleDimsPage::kOption3, 12, 6, 29, 23},
        {"eu", VehicleDimsPage::kOption3, 12, 7, 30, 24},
        {"eu", VehicleDimsPage::kOption3, 12, 8, 31, 25},
        {"eu", VehicleDimsPage::kOption3, 12, 9, 32, 26},
        {"eu", VehicleDimsPage::kOption3, 12, 10, 33, 27},
        {"eu", VehicleDimsPage::kOption3, 12, 11, 34, 28},
    };
    for (const VeOptionRow& r : table) {
        SCOPED_TRACE(std::string(r.region) + " slot " + std::to_string(r.slot) + " row " + std::to_string(r.row));
        // Set before the editor opens, since the rows offered depend on it: the second option has
        // eleven rows in "na" and four in "eu".
        SetRegion(r.region);
        VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
        OptionListPage* list = OpenList(page, r.slot);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->list()->GetCount(), r.rows);
        const auto* item = dynamic_cast<const ColourListItem*>(list->list()->GetItem(r.row));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(VeU8(item->textString()), VehText('E', r.textId));
        TapRow(list->list(), r.row);
        Press(list->okButton());

        const int32_t k = r.slot == VehicleDimsPage::kOption1 ? 0 : r.slot == VehicleDimsPage::kOption2 ? 1 : 2;
        EXPECT_EQ(ProfileOption(page->working(), k), r.code);
        EXPECT_EQ(Value(page, r.slot), VehText('E', r.textId));
        Press(page->saveButton());
        // The profile just saved is the last one. As the round ends by deleting profile 0, the
        // list is empty again when the next row starts.
        const VehicleProfile* saved = settings_->GetProfile(settings_->ProfileCount() - 1);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(ProfileOption(*saved, k), r.code);
        // Room for the next row's profile.
        ASSERT_TRUE(settings_->DeleteProfile(0));
    }
}

// The list has to turn the stored code back into a row: 23 is row 2 in "eu" and 21 is row 10 in
// "na". With the five or six rows a page that OptionListLayout expects, row 10 lies beyond the
// first page, so the list must also open scrolled.
TEST_F(VehicleEditorTest, OptionListOpensOnTheChoiceAndItsCloseButtonKeepsIt) {
    struct Case {
        const char* region;
        int32_t hazardA;
        int32_t row;
    };
    for (const Case& c : {Case{"eu", 23, 2}, Case{"na", 21, 10}}) {
        SCOPED_TRACE(c.region);
        SetRegion(c.region);
        VehicleProfile p = NamedProfile("BOX");
        p.hazardA = static_cast<uint8_t>(c.hazardA);
        ASSERT_TRUE(settings_->AddProfile(p));
        // Profiles from earlier rounds stay stored here, so the one just added is found from the
        // count.
        VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kEditMode, settings_->ProfileCount() - 1);
        const std::string shown = Value(page, VehicleDimsPage::kOption2);

        OptionListPage* list = OpenList(page, VehicleDimsPage::kOption2);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->list()->selected, c.row);
        for (int32_t i = 0; i < list->list()->GetCount(); ++i) EXPECT_EQ(list->RowMarked(i), i == c.row) << i;
        // The selected row lies on the page shown.
        EXPECT_LE(list->list()->firstVisible, c.row);
        EXPECT_LT(c.row, list->list()->firstVisible + list->list()->rowsPerPage);

        // Row 1 is the starting row in neither case, so the tap really moves the mark. Marks
        // exclude each other, and closing must discard the new one.
        TapRow(list->list(), 1);
        EXPECT_TRUE(list->RowMarked(1));
        EXPECT_FALSE(list->RowMarked(c.row));
        Press(list->closeButton());
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(ProfileOption(page->working(), 1), c.hazardA);
        EXPECT_EQ(Value(page, VehicleDimsPage::kOption2), shown);
        // The editor is still open at this point and has to go before the next round opens its own
        // over another region.
        PopAllPages();
        Pump();
    }
}

// ---- Saving -------------------------------------------------------------------------------

TEST_F(VehicleEditorTest, NewModeNamesTheProfileAndSavesItUntouched) {
    AddProfiles(3);
    const uint32_t saves = Saves();
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
    EXPECT_EQ(Value(page, VehicleDimsPage::kName), "TRUCK 4");
    for (VeSlot s : {VehicleDimsPage::kLength1, VehicleDimsPage::kLength2, VehicleDimsPage::kWeight1,
                   VehicleDimsPage::kLength3, VehicleDimsPage::kWeight2, VehicleDimsPage::kOption1,
                   VehicleDimsPage::kOption2, VehicleDimsPage::kOption3}) {
        // A new profile's values show as empty although 0 is stored. In edit mode the same stored
        // 0 shows as "0", or as the text of option 0.
        EXPECT_EQ(Value(page, s), "") << s;
    }
    Press(page->saveButton());
    EXPECT_EQ(GetPageCount(), 0);
    // One press of the save button is one write of the settings; the page closes with it.
    EXPECT_EQ(Saves(), saves + 1);
    ASSERT_EQ(settings_->ProfileCount(), 4);
    const VehicleProfile* p = settings_->GetProfile(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ProfileNameUtf8(*p), "TRUCK 4");
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(ProfileLength(*p, k), 0);
        EXPECT_EQ(ProfileLengthInches(*p, k), 0);
        EXPECT_EQ(p->imperial[static_cast<size_t>(k)], 0);
        EXPECT_EQ(ProfileOption(*p, k), 0);
    }
    EXPECT_EQ(p->weight, 0);
    EXPECT_EQ(p->weight2, 0);
    EXPECT_EQ(ProfileNameUtf8(*settings_->GetProfile(2)), "P3");
}

// The middle one of three profiles is edited, so that a wrong index in either direction would show
// up in a neighbour.
TEST_F(VehicleEditorTest, EditModeReplacesOnlyItsProfile) {
    AddProfiles(3);
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kEditMode, 1);
    EXPECT_EQ(Value(page, VehicleDimsPage::kName), "P2");
    UnitKeyboardPage* keyboard = OpenKeyboard(page, VehicleDimsPage::kLength1);
    ASSERT_NE(keyboard, nullptr);
    Type(keyboard, "12'6");
    Press(keyboard->keys[kVeKeyLengthOk]);
    keyboard = OpenKeyboard(page, VehicleDimsPage::kWeight2);
    ASSERT_NE(keyboard, nullptr);
    Type(keyboard, "2.3");
    Press(keyboard->keys[kVeKeyTonnes]);
    Choose(page, VehicleDimsPage::kOption1, 2);
    // Taken after the three entries and just before the press, so the difference counts what the
    // save button writes.
    const uint32_t saves = Saves();
    Press(page->saveButton());

    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(Saves(), saves + 1);
    ASSERT_EQ(settings_->ProfileCount(), 3);
    const VehicleProfile* p = settings_->GetProfile(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ProfileNameUtf8(*p), "P2");
    EXPECT_EQ(p->height, 1200);
    EXPECT_EQ(p->heightInches, 6);
    EXPECT_EQ(p->imperial[0], 1);
    EXPECT_EQ(p->weight2, 230);
    EXPECT_EQ(p->vehicleClass, 2);
    for (int32_t i : {0, 2}) {
        const VehicleProfile* other = settings_->GetProfile(i);
        EXPECT_EQ(other->height, 0) << i;
        EXPECT_EQ(other->weight2, 0) << i;
    }
}

// The 40 tonnes reach the working copy through a finished entry, and still the close button must
// leave both the stored profile and the count of writes as they were.
TEST_F(VehicleEditorTest, PageClosedWithItsCloseButtonStoresNothing) {
    AddProfiles(1);
    const uint32_t saves = Saves();
    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kEditMode, 0);
    UnitKeyboardPage* keyboard = OpenKeyboard(page, VehicleDimsPage::kWeight1);
    ASSERT_NE(keyboard, nullptr);
    Type(keyboard, "40");
    Press(keyboard->keys[kVeKeyTonnes]);
    Press(page->closeButton());
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(Saves(), saves);
    EXPECT_EQ(settings_->GetProfile(0)->weight, 0);
}

// ---- Edit mode's value texts ---------------------------------------------------------------

TEST_F(VehicleEditorTest, EditModeShowsTheStoredValues) {
    struct Row {
        // Indexed like the profile's lengths. The first row's first length has 0 hundredths but 6
        // inches, which shows as 6" and not as "0".
        std::array<int32_t, 3> lengths, inches;
        std::array<uint8_t, 3> units;
        // Weights are shown with at most one decimal: 750 gives "7.5 t", 99 is 0.99 and rounds to
        // "1.0 t", and 1 is 0.01, too small a fraction to show, which leaves "0 t".
        std::array<int32_t, 2> weights;
        // Option code 0 is a choice with a text of its own, while -1 stands for no choice and
        // shows nothing. Codes go through the list position: 21 is position 10 and gives "E14".
        std::array<int32_t, 3> options;
        std::array<const char*, 8> texts;  // lengths 1-3, weights 1-2, options 1-3
    };
    const Row rows[] = {
        {{0, 0, 405}, {6, 0, 0}, {1, 0, 0}, {0, 750}, {0, 0, 0},
         {"6\"", "0", "4 m", "0", "7.5 t", "E0", "E4", "E4"}},
        {{405, 410, 850}, {0, 0, 6}, {0, 0, 1}, {1200, 0}, {3, 21, 34},
         {"4m", "4.1 m", "8.5 ft 6\"", "12 t", "0", "E3", "E14", "E28"}},
        // A unit other than metres and feet adds none; a fraction below
        // 0.09 shows the whole number; no option shows nothing.
        {{1200, 370, 1000}, {6, 0, 0}, {1, 0, 2}, {1, 99}, {-1, -1, -1},
         {"12ft 6\"", "3.7 m", "10", "0 t", "1.0 t", "", "", ""}},
    };
    for (const Row& r : rows) {
        VehicleProfile p = NamedProfile("EDIT");
        for (int32_t k = 0; k < 3; ++k) {
            ProfileLength(p, k) = r.lengths[static_cast<size_t>(k)];
            ProfileLengthInches(p, k) = r.inches[static_cast<size_t>(k)];
            p.imperial[static_cast<size_t>(k)] = r.units[static_cast<size_t>(k)];
            SetProfileOption(p, k, r.options[static_cast<size_t>(k)]);
        }
        p.weight = r.weights[0];
        p.weight2 = r.weights[1];
        ASSERT_TRUE(settings_->AddProfile(p));
        VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kEditMode, settings_->ProfileCount() - 1);
        const VeSlot slots[8] = {VehicleDimsPage::kLength1, VehicleDimsPage::kLength2, VehicleDimsPage::kLength3,
                               VehicleDimsPage::kWeight1, VehicleDimsPage::kWeight2, VehicleDimsPage::kOption1,
                               VehicleDimsPage::kOption2, VehicleDimsPage::kOption3};
        EXPECT_EQ(Value(page, VehicleDimsPage::kName), "EDIT");
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Value(page, slots[i]), r.texts[i]) << i;
        PopAllPages();
        Pump();
    }
}

// ---- Caravan edition ----------------------------------------------------------------------

TEST_F(VehicleEditorTest, CaravanEditionHasSevenButtonsAndItsOwnOptionTexts) {
    SetCaravan(true);
    VehicleProfile p = NamedProfile("VAN");
    p.vehicleClass = 1;
    p.hazardA = 20;
    ASSERT_TRUE(settings_->AddProfile(p));
    // Starting from 0 lets the later counts be read as open pages: 1 with the editor, 2 with the
    // option list over it, then 1 and 0 as they go. A page that failed to give its use back would
    // leave the count too high.
    ASSERT_EQ(pgTextTable->UseCount(4), 0);

    VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kEditMode, 0);
    EXPECT_EQ(pgTextTable->UseCount(4), 1);
    EXPECT_EQ(page->button(VehicleDimsPage::kOption2), nullptr);
    EXPECT_EQ(page->button(VehicleDimsPage::kOption3), nullptr);
    const std::pair<VeSlot, int32_t> captions[] = {
        {VehicleDimsPage::kName, 47},    {VehicleDimsPage::kLength1, 209}, {VehicleDimsPage::kLength2, 212},
        {VehicleDimsPage::kWeight1, 211}, {VehicleDimsPage::kLength3, 214}, {VehicleDimsPage::kWeight2, 216},
        {VehicleDimsPage::kOption1, 239},
    };
    for (const auto& [slot, text] : captions) {
        ASSERT_NE(page->button(slot), nullptr) << slot;
        EXPECT_EQ(VeU8(page->button(slot)->text()), VehText('T', text)) << slot;
    }
    EXPECT_EQ(Value(page, VehicleDimsPage::kOption1), VehText('D', 154));

    OptionListPage* list = OpenList(page, VehicleDimsPage::kOption1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pgTextTable->UseCount(4), 2);
    EXPECT_EQ(VeU8(list->title()->text()), VehText('T', 239));
    ASSERT_EQ(list->list()->GetCount(), 2);
    EXPECT_EQ(VeU8(list->list()->GetItem(0)->textString()), VehText('D', 153));
    // Row 1 is marked at once because the stored class is 1; the tap on row 0 below is therefore a
    // real change.
    EXPECT_TRUE(list->RowMarked(1));
    TapRow(list->list(), 0);
    Press(list->okButton());
    EXPECT_EQ(pgTextTable->UseCount(4), 1);
    EXPECT_EQ(Value(page, VehicleDimsPage::kOption1), VehText('D', 153));

    Press(page->saveButton());
    Pump();
    EXPECT_EQ(pgTextTable->UseCount(4), 0);
    const VehicleProfile* saved = settings_->GetProfile(0);
    EXPECT_EQ(saved->vehicleClass, 0);
    // The options the edition does not show stay as they were.
    EXPECT_EQ(saved->hazardA, 20);

    VehicleDimsPage* fresh = OpenEditor(VehicleDimsPage::kNewMode, -1);
    // One profile is stored, so the new one gets number 2, with the edition's own word in front.
    EXPECT_EQ(Value(fresh, VehicleDimsPage::kName), "CARAVAN 2");
}

// ---- Layout -----------------------------------------------------------------------------------

struct VeRect {
    // The caption field is the width of a button's caption area. It is 0 for a button without one
    // and for widgets that have no such area.
    int32_t x, y, w, h, caption;
    bool operator==(const VeRect&) const = default;
};

// Google Test finds this operator by argument lookup and prints both rectangles readably when a
// comparison fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& os, const VeRect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ", caption " << r.caption << ")";
}

// On the 800-pixel truck screen the columns start at 56 and 391, and the right one ends at 391 +
// 330 = 721, the same edge as a full-width row, 56 + 665. At 320 pixels the captions are three
// quarters of those at 480, rounded down: 110 becomes 82 and 175 becomes 131.
TEST_F(VehicleEditorTest, ButtonsLieWhereTheLayoutPutsThem) {
    struct Layout {
        int32_t w, h;
        bool caravan;
        std::vector<VeRect> buttons;  // in slot order; caravan: seven
        VeRect save;
    };
    // The same height holds at all three screen sizes; the layouts differ in position, width and
    // caption.
    const int32_t H = kVehButtonHeight;
    const std::vector<Layout> layouts = {
        {800, 480, false,
         {{56, 30, 330, H, 0}, {391, 30, 330, H, 160}, {56, 70, 330, H, 160}, {391, 70, 330, H, 160},
          {56, 110, 330, H, 160}, {391, 110, 330, H, 180}, {56, 150, 665, H, 264}, {56, 190, 665, H, 264},
          {56, 230, 665, H, 264}},
         {1, 429, 768, 51, 0}},
        {480, 272, false,
         {{36, 11, 202, H, 0}, {240, 11, 202, H, 110}, {36, 50, 202, H, 110}, {240, 50, 202, H, 110},
          {36, 89, 202, H, 110}, {240, 89, 202, H, 140}, {36, 128, 376, H, 175}, {36, 167, 376, H, 175},
          {36, 206, 376, H, 175}},
         {1, 242, 448, 30, 0}},
        // Below 480 pixels both columns share the screen between 8-pixel
        // margins, the captions three quarters as wide.
        {320, 240, false,
         {{8, 11, 151, H, 0}, {161, 11, 151, H, 82}, {8, 43, 151, H, 82}, {161, 43, 151, H, 82},
          {8, 75, 151, H, 82}, {161, 75, 151, H, 105}, {8, 107, 304, H, 131}, {8, 139, 304, H, 131},
          {8, 171, 304, H, 131}},
         {1, 210, 288, 30, 0}},
        {800, 480, true,
         {{86, 30, 605, H, 140}, {86, 70, 300, H, 140}, {391, 70, 300, H, 140}, {86, 110, 300, H, 140},
          {391, 110, 300, H, 140}, {86, 150, 605, H, 264}, {86, 190, 605, H, 264}},
         {1, 429, 768, 51, 0}},
        {480, 272, true,
         {{66, 11, 346, H, 90}, {66, 50, 172, H, 90}, {240, 50, 172, H, 90}, {66, 89, 172, H, 90},
          {240, 89, 172, H, 90}, {66, 128, 346, H, 175}, {66, 167, 346, H, 175}},
         {1, 242, 448, 30, 0}},
        {320, 240, true,
         {{8, 11, 304, H, 67}, {8, 43, 151, H, 67}, {161, 43, 151, H, 67}, {8, 75, 151, H, 67},
          {161, 75, 151, H, 67}, {8, 107, 304, H, 131}, {8, 139, 304, H, 131}},
         {1, 210, 288, 30, 0}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::to_string(l.w) + "x" + std::to_string(l.h) + (l.caravan ? " caravan" : " truck"));
        Screen(l.w, l.h);
        SetCaravan(l.caravan);
        VehicleDimsPage* page = OpenEditor(VehicleDimsPage::kNewMode, -1);
        for (int32_t s = 0; s < VehicleDimsPage::kSlotCount; ++s) {
            const ValueButton* b = page->button(static_cast<VeSlot>(s));
            // The caravan tables list seven buttons. For the slots after them the page must answer
            // null, which the tests above rely on, and not a hidden button.
            if (static_cast<size_t>(s) >= l.buttons.size()) {
                EXPECT_EQ(b, nullptr) << s;
                continue;
            }
            ASSERT_NE(b, nullptr) << s;
            // The braces follow the field order of VeRect, so the caption width has to stay last.
            const VeRect got{b->x(), b->y(), b->width(), b->height(), b->captionWidth()};
            EXPECT_EQ(got, l.buttons[static_cast<size_t>(s)]) << s;
            EXPECT_LE(b->x() + b->width(), l.w) << s;
        }
        const ImageButton* save = page->saveButton();
        EXPECT_EQ((VeRect{save->x(), save->y(), save->width(), save->height(), 0}), l.save);
        EXPECT_EQ(VeU8(save->text()), VehText('T', 60));
        // The truck's name button starts with its own cap instead of a caption.
        const ValueButton* name = page->button(VehicleDimsPage::kName);
        EXPECT_EQ(name->capFrames[0], l.caravan ? 0 : 288);
        EXPECT_EQ(name->text().empty(), !l.caravan);
        // The page is removed before the next round changes the screen size and the edition, so
        // that each table is compared with a page built under its own settings.
        PopAllPages();
        Pump();
    }
}

TEST_F(VehicleEditorTest, OptionListLayout) {
    struct Case {
        int32_t w, h;
        VeRect title, list, ok;
        int32_t rowHeight;
        // The list height divided by the row height, rounded down: 365 / 59 gives 6, 205 / 38
        // gives 5 and 173 / 31 gives 5.
        int32_t rowsPerPage;  // no more than fit: a page longer would scroll rows out of reach
    };
    const Case cases[] = {
        {800, 480, {5, 6, 790, 50, 0}, {6, 56, 794, 365, 0}, {1, 429, 768, 51, 0}, 59, 6},
        {480, 272, {5, 6, 470, 25, 0}, {6, 31, 474, 205, 0}, {1, 242, 448, 30, 0}, 38, 5},
        {320, 240, {5, 6, 310, 25, 0}, {6, 31, 314, 173, 0}, {1, 210, 288, 30, 0}, 31, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen(c.w, c.h);
        // Opened without an editor below it, on the third option's list with code 0, since only
        // the geometry and the title matter here.
        auto* page = new OptionListPage(nullptr, kOptionList3, 0);
        page->Show();
        Pump();
        auto rect = [](const Widget* w) { return VeRect{w->x(), w->y(), w->width(), w->height(), 0}; };
        EXPECT_EQ(rect(page->title()), c.title);
        EXPECT_EQ(rect(page->list()), c.list);
        EXPECT_EQ(rect(page->okButton()), c.ok);
        EXPECT_EQ(page->list()->rowHeight, c.rowHeight);
        EXPECT_EQ(page->list()->rowsPerPage, c.rowsPerPage);
        EXPECT_EQ(VeU8(page->title()->text()), VehText('T', 287));
        PopAllPages();
        Pump();
    }
}

// ---- The value button's painting ----------------------------------------------------------

class ValueButtonPaintTest : public VehiclePageFixture {
protected:
    // Caption and value are painted in different colours so that Extent can find one text without
    // picking up pixels of the other.
    static constexpr uint16_t kValueColour = 0x001F;
    static constexpr uint16_t kCaptionColour = 0xF800;
    static constexpr int32_t kX = 100, kY = 200, kW = 200;

    // Builds the button and pumps the messages, so it has been painted when the caller starts
    // probing pixels. A null text or value is left unset.
    ValueButton* Make(int32_t caption, const char* captionText, const char* value) {
        auto* b = new ValueButton(nullptr, kX, kY, kW, kVehButtonHeight, caption, gMenuImageSet, true);
        // Each look names the first of a run of frames: 151 is the left end, 152 the caption body,
        // 153 the value body and 154 the right end. The pressed and disabled looks start at 161,
        // so their value body is 163.
        b->SetFrames(151, 161, 151, 161);
        // The cap frame is the same in all four looks. It is drawn only when the caption area is 0
        // wide.
        b->SetCapFrames(288, 288, 288, 288);
        b->SetFont("VERA_SANS_B", 24, 24);
        for (uint16_t& c : b->captionColours) c = kCaptionColour;
        b->SetValueColours(kValueColour, kValueColour, kValueColour, kValueColour);
        b->backgroundColour = 0x0001;
        b->hAlign = 1;
        b->SetCaptionInset(5);
        if (captionText != nullptr) b->SetText(captionText, nullptr);
        if (value != nullptr) b->SetValueText(value);
        b->Show();
        Pump();
        return b;
    }
    // The columns (from the button's left) where the strip shows a frame,
    // probed along the button's top row where no text reaches.
    std::vector<int32_t> Columns(int32_t frame) const {
        std::vector<int32_t> cols;
        // Relies on the fixture painting each frame in a colour of its own, so a column's colour
        // tells which frame covers it.
        for (int32_t x = 0; x < kW; ++x) {
            if (At(kX + x, kY) == FrameColour(frame)) cols.push_back(x);
        }
        return cols;
    }
    // The first and last column holding a pixel of the colour in the
    // button's rows.
    std::pair<int32_t, int32_t> Extent(uint16_t colour, int32_t x0, int32_t y0, int32_t w, int32_t h) const {
        // Stays at -1, -1 when no pixel has the colour, which is how a test sees that a text was
        // not painted. Columns run from left to right and one matching pixel is enough, so first
        // is set once and last moves along.
        int32_t first = -1, last = -1;
        for (int32_t x = x0; x < x0 + w; ++x) {
            for (int32_t y = y0; y < y0 + h; ++y) {
                if (At(x, y) != colour) continue;
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
        return {first, last};
    }
    // The end is not included: Span(0, 8) holds the columns 0 to 7.
    static std::vector<int32_t> Span(int32_t from, int32_t to) {
        std::vector<int32_t> v;
        for (int32_t x = from; x < to; ++x) v.push_back(x);
        return v;
    }
};

TEST_F(ValueButtonPaintTest, WithoutCaptionAreaTheCapAndValueBody) {
    // A caption text is given on purpose, to show that the width of 0 is what keeps it from being
    // painted.
    Make(0, "HIDDEN", "V");
    // Cap 0..7, value body from 8 in steps of 10 while below 200 - 8, the
    // right end where that stopped.
    EXPECT_EQ(Columns(288), Span(0, 8));
    // The body frames start at 8, 18 and so on up to 188. The next start, 198, is no longer below
    // 192, so the bodies cover 8 to 197 and the right end gets the two columns left.
    EXPECT_EQ(Columns(153), Span(8, 198));
    EXPECT_EQ(Columns(154), Span(198, 200));
    EXPECT_TRUE(Columns(151).empty());
    EXPECT_TRUE(Columns(152).empty());
    // No caption without a caption area.
    EXPECT_EQ(Extent(kCaptionColour, kX, kY, kW, kVehButtonHeight).first, -1);

    // The value 5 pixels in: where the same text starts when drawn at a
    // known place by the same font.
    auto* probe = new Widget(nullptr, 0, 300, 200, 40, true);
    probe->Show();
    Pump();
    // The font fetched here is given back after drawing; in between it is set to the same 24 by 24
    // size as the button's, otherwise the measured offset would not be comparable.
    const int32_t font = probe->GetFont("VERA_SANS_B");
    probe->SetFontSize(font, 24, 24);
    probe->SetColour(kValueColour);
    probe->DrawTextW(50, 5, u"V", 1, font);
    probe->ReleaseFont(font);
    // The blank columns before the letter's first painted pixel. If the V drawn at 50 first shows
    // at 53, the bearing is 3 and the button's V must start at 100 + 5 + 3 = 108.
    const int32_t bearing = Extent(kValueColour, 0, 300, 200, 40).first - 50;
    EXPECT_EQ(Extent(kValueColour, kX, kY, kW, kVehButtonHeight).first, kX + 5 + bearing);
}

TEST_F(ValueButtonPaintTest, CaptionAreaStripAndLooks) {
    ValueButton* b = Make(60, "C", "V");
    // Left end 0..5, caption body from 6 while at most 60 - 6 (6..57), the
    // value body from 58 while below 194, the right end at 198.
    EXPECT_EQ(Columns(151), Span(0, 6));
    EXPECT_EQ(Columns(152), Span(6, 58));
    EXPECT_EQ(Columns(153), Span(58, 198));
    EXPECT_EQ(Columns(154), Span(198, 200));
    EXPECT_TRUE(Columns(288).empty());
    // The caption in its area, the value after it.
    const auto caption = Extent(kCaptionColour, kX, kY, kW, kVehButtonHeight);
    // Text positions are checked as bounds: the caption begins at 105 or later and ends before
    // 160, and the value begins at 165 or later, which is the caption area plus the inset of 5.
    EXPECT_GE(caption.first, kX + 5);
    EXPECT_LT(caption.second, kX + 60);
    EXPECT_GE(Extent(kValueColour, kX, kY, kW, kVehButtonHeight).first, kX + 65);

    // Pressed: the pressed strip; disabled: the disabled one.
    PenDown(kX + 100, kY + 10);
    // Probed while the pen is still down, because lifting it changes the look to focused and
    // brings the 151 strip back.
    EXPECT_EQ(b->CurrentLook(), ValueButton::kPressed);
    EXPECT_EQ(Columns(161), Span(0, 6));
    EXPECT_EQ(Columns(163), Span(58, 198));
    PenUp(kX + 100, kY + 10);
    EXPECT_EQ(b->CurrentLook(), ValueButton::kFocused);
    EXPECT_EQ(Columns(151), Span(0, 6));
    b->SetEnabled(false);
    // Asks for a new paint, which Pump then carries out, so that the columns below are read from
    // the disabled look.
    b->Invalidate();
    Pump();
    EXPECT_EQ(b->CurrentLook(), ValueButton::kDisabled);
    EXPECT_EQ(Columns(161), Span(0, 6));
}

// Caption and value shrink independently of each other, so one case has neither too wide and two
// have one each. The frames are not looked at here, only the extent of the painted texts.
TEST_F(ValueButtonPaintTest, TooWideTextsShrinkAndTheFontComesBack) {
    struct Case {
        const char* caption;
        const char* value;
        bool captionShrinks;
        bool valueShrinks;
    };
    const int32_t c = 60;
    for (const Case& k : {Case{"AB", "12", false, false}, Case{"ABCDEFGH", "12", true, false},
                          Case{"AB", "1234567890123", false, true}}) {
        SCOPED_TRACE(std::string(k.caption) + " " + k.value);
        ValueButton* b = Make(c, k.caption, k.value);
        int32_t cw = 0, ch = 0;
        // Read after Make has painted. A text made narrower for its area must not leave the
        // button's own font at the smaller size, or later paints would start from it.
        b->GetFontSize(b->ownFont, &cw, &ch);
        EXPECT_EQ(cw, 24);
        EXPECT_EQ(ch, 24);
        const int32_t full = CharWidth(24);

        const auto caption = Extent(kCaptionColour, kX, kY, kW, kVehButtonHeight);
        const int32_t captionWidth = caption.second - caption.first + 1;
        const auto captionChars = static_cast<int32_t>(std::string(k.caption).size());
        if (k.captionShrinks) {
            // The upper bound is the room for the caption, 60 - 8 = 52 pixels. The second check,
            // half a character below the full width, makes sure that the text was really painted
            // smaller.
            EXPECT_LE(captionWidth, c - 8);
            EXPECT_LT(captionWidth, captionChars * full - full / 2);
        } else {
            // A text at full size may lose blank columns at its outer edges, so it has to be wider
            // than one character less than its length.
            EXPECT_GT(captionWidth, (captionChars - 1) * full);
        }
        const auto value = Extent(kValueColour, kX, kY, kW, kVehButtonHeight);
        const int32_t valueWidth = value.second - value.first + 1;
        const auto valueChars = static_cast<int32_t>(std::string(k.value).size());
        if (k.valueShrinks) {
            // The value's room is 200 - 60 - 6 = 134 pixels.
            EXPECT_LE(valueWidth, kW - c - 6);
            EXPECT_LT(valueWidth, valueChars * full - full / 2);
        } else {
            EXPECT_GT(valueWidth, (valueChars - 1) * full);
        }
        // All buttons of this test stand at the same place, so the old one has to be gone before
        // the next is measured.
        b->Destroy();
        Pump();
    }
}

}  // namespace
}  // namespace nav::test
