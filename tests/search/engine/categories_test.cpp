// The category choice: the sorted categories of feature set A with their
// parents, the any-category row first, numbers of the second category
// numbering left out, recent choices first, the type-ahead page stack
// (also for texts longer than any fixed stack), and what a choice records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/search/category_index.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"
#include "nav/text/text_table.h"

namespace nav::search::engine_test::categories_test {
namespace {

// The type-0 category index in the text cards' numbering.
constexpr uint32_t kSecCategoriesA = 27;
constexpr uint16_t kNone = 0xFFFF;

// Codes and texts: 10 Food is the parent of 11 Restaurant and 12 Cafe;
// 40 and 1001 have long and section-3 texts; 30 has no text and no
// parent; 0, 10001 (below Food), 10002 and 0xFFFF (below Food) are never
// listed.
struct CategoryDef {
    uint16_t code;
    uint16_t parentKey;  // key index, kNone for none
    const char* text;    // null: no text
};
const CategoryDef kDefs[] = {
    {0, kNone, "Zero"},          // key 0
    {5, kNone, "Zoo"},           // key 1
    {10, kNone, "Food"},         // key 2
    {11, 2, "Restaurant"},       // key 3
    {12, 2, "Cafe"},             // key 4
    {20, kNone, "Fuel"},         // key 5
    {30, kNone, nullptr},        // key 6
    {40, kNone, "Campsites and caravan parks"},  // key 7
    {1001, kNone, "Museum"},     // key 8
    {10001, 2, nullptr},         // key 9
    {10002, kNone, nullptr},     // key 10
    {0xFFFF, 2, nullptr},        // key 11
};
constexpr const char* kAnyText = "Every category";

cardbuilder::StringArcLanguage FixtureTexts() {
    cardbuilder::StringArcLanguage l;
    l.code = "en";
    l.region = "gb";
    auto& a = l.resident[static_cast<size_t>(cardbuilder::ResidentSectionIndex("A"))];
    a.resize(183);
    a[182] = kAnyText;
    for (const CategoryDef& d : kDefs) {
        if (!d.text) continue;
        int section = 1, index = d.code;
        if (d.code >= 1001) {
            section = 3;
            index = d.code - 1001;
        } else if (d.code >= 88) {
            section = 2;
            index = d.code - 88;
        }
        auto& s = l.demand[static_cast<size_t>(section)];
        if (s.size() <= static_cast<size_t>(index)) s.resize(static_cast<size_t>(index) + 1);
        s[static_cast<size_t>(index)] = d.text;
    }
    return l;
}

cardbuilder::CategoryIndexSpec FixtureCategories() {
    cardbuilder::CategoryIndexSpec s;
    for (const CategoryDef& d : kDefs) {
        cardbuilder::CategoryKeySpec k;
        k.code = d.code;
        k.parent = d.parentKey;
        k.items = 1;
        s.keys.push_back(k);
    }
    s.keys[2].subKeys = {3, 4, 9, 11};
    return s;
}

class PlaceCategoriesTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        test::ToolkitFixture::SetUp();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        root_.WriteFile("card/tavrin/app/string.arc", cardbuilder::BuildStringArc({FixtureTexts()}));
        SetStringArchivePath("\\card\\tavrin\\app\\string.arc");
        SetUiLanguage(0);
        card_.SetSection(kSecCategoriesA, cardbuilder::BuildCategoryIndexSection(FixtureCategories()));
        card_.AddTile(0, 0, 1);
        ASSERT_EQ(card_.Open(), 0);
        ASSERT_EQ(index_.Load(&card_.db(), 0, CategoryValueTables{}), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        AddressReaders readers;
        readers.db = &card_.db();
        readers.setA.categories = &index_;
        MakeTestEngine(&engine_, store_.get(), readers);
        view_ = AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
    }
    void TearDown() override {
        engine_.reset();
        index_.Close();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
        test::ToolkitFixture::TearDown();
    }

    std::vector<std::string> Texts(int child) {
        std::vector<std::string> out;
        for (const std::string& r : LitRows(*view_, child)) out.push_back(r.substr(0, r.find('|')));
        return out;
    }
    void Type(const std::u16string& text) {
        engine_->MatchPlaceInput(false, text.data(), static_cast<int>(text.size()));
    }
    void Delete(const std::u16string& text) {
        engine_->MatchPlaceInput(true, text.data(), static_cast<int>(text.size()));
    }
    void Full(const std::u16string& text) {
        engine_->ListPlacesMatching(text.data(), static_cast<int>(text.size()));
    }

    test::TempDir root_;
    test::TextCard card_;
    CategoryIndex index_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<SearchEngine> engine_;
    ResultView* view_ = nullptr;
};

const std::vector<std::string> kSorted = {
    "Cafe(Food)", "Campsites and caravan parks", "Food", "Fuel", "Museum", "Restaurant(Food)", "Zoo",
};

TEST_F(PlaceCategoriesTest, AnyRowFirstThenSortedWithParentsAndNothingOfTheSecondNumbering) {
    engine_->ListPlaces(true, true);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{kAnyText, "Cafe(Food)"}));
    Full(u"");
    std::vector<std::string> all = {kAnyText};
    all.insert(all.end(), kSorted.begin(), kSorted.end());
    EXPECT_EQ(Texts(1), all);
    // Without the any row the sorted categories alone.
    engine_->ListPlaces(true, false);
    Full(u"");
    EXPECT_EQ(Texts(1), kSorted);
}

TEST_F(PlaceCategoriesTest, MismatchKeepsThePageStartAndDeletionReturnsToIt) {
    engine_->ListPlaces(true, true);
    Type(u"F");
    EXPECT_EQ(LitRows(*view_, 0), (std::vector<std::string>{"Food|F", "Fuel|F"}));
    Type(u"Fu");
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Fuel", "Museum"}));
    Type(u"Fux");
    EXPECT_TRUE(Texts(0).empty());
    EXPECT_EQ(engine_->SelectPlace(0), -1);
    // The full list still starts where "Fu" matched.
    Full(u"Fux");
    EXPECT_EQ(Texts(1), (std::vector<std::string>{"Fuel", "Museum", "Restaurant(Food)", "Zoo"}));
    Delete(u"Fu");
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Fuel", "Museum"}));
    Delete(u"F");
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Food", "Fuel"}));
    // The last letter deleted: the short list as first shown.
    Delete(u"");
    EXPECT_EQ(Texts(0), (std::vector<std::string>{kAnyText, "Cafe(Food)"}));
}

TEST_F(PlaceCategoriesTest, TextsLongerThanTwentyLettersKeepEveryPageStart) {
    engine_->ListPlaces(true, false);
    ASSERT_TRUE(store_->TouchCountry(20));
    const std::u16string name = u"Campsites and caravan parks";
    const std::u16string typed = name + u" nearby";  // 34 letters, the last 7 match nothing
    for (size_t n = 1; n <= typed.size(); ++n) Type(typed.substr(0, n));
    EXPECT_TRUE(Texts(0).empty());
    for (size_t n = typed.size() - 1; n >= 3; --n) Delete(typed.substr(0, n));
    // "Cam": the page starts at the campsites, below the first page (no
    // recent rows).
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Campsites and caravan parks", "Food"}));
    Full(u"Cam");
    EXPECT_EQ(Texts(1).front(), "Campsites and caravan parks");
    EXPECT_EQ(Texts(1).size(), 6u);
    Delete(u"Ca");
    Delete(u"C");
    Full(u"C");
    EXPECT_EQ(Texts(1), kSorted);
    // Only the empty text comes back to the first page, with the recent
    // category in front.
    Delete(u"");
    Full(u"");
    EXPECT_EQ(Texts(1).front(), "Fuel");
    EXPECT_EQ(Texts(1).size(), 1u + kSorted.size());
}

TEST_F(PlaceCategoriesTest, RecentCategoriesComeFirstAndTheTypedLettersMarkTheRowsAfterThem) {
    ASSERT_TRUE(store_->TouchCountry(1001));
    ASSERT_TRUE(store_->TouchCountry(11));
    engine_->ListPlaces(true, true);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Restaurant(Food)", "Museum"}));
    Full(u"Zo");
    const std::vector<std::string> rows = LitRows(*view_, 1);
    ASSERT_EQ(rows.size(), 2u + 1u + kSorted.size());
    EXPECT_EQ(rows[0], "Restaurant(Food)|");
    EXPECT_EQ(rows[1], "Museum|");
    EXPECT_EQ(rows[2], std::string(kAnyText) + "|");
    EXPECT_EQ(rows.back(), "Zoo|Zo");
    // Each row selects its own category: a recent one ...
    ASSERT_EQ(engine_->SelectPlace(1), 0);
    EXPECT_EQ(engine_->categoryKey(), 1001);
    // ... and one of the list.
    ASSERT_EQ(engine_->SelectPlace(static_cast<int>(rows.size()) - 1), 0);
    EXPECT_EQ(engine_->categoryKey(), 5);
    uint16_t key = 0;
    int length = 0;
    std::u16string text;
    ASSERT_EQ(engine_->GetSelectedPlace(&key, &length, &text), 0);
    EXPECT_EQ(key, 5);
    EXPECT_EQ(text, u"Zoo");
    EXPECT_EQ(length, 3);
    uint16_t code = 0;
    ASSERT_TRUE(store_->GetCountry(0, &code));
    EXPECT_EQ(code, 5);
}

TEST_F(PlaceCategoriesTest, ChoosingTheAnyRowLeavesNoCategoryAndRecordsIt) {
    ASSERT_TRUE(store_->TouchCountry(12));
    engine_->ListPlaces(true, true);
    ASSERT_EQ(Texts(0), (std::vector<std::string>{"Cafe(Food)", kAnyText}));
    ASSERT_EQ(engine_->SelectPlace(0), 0);
    EXPECT_EQ(engine_->categoryKey(), 12);
    ASSERT_EQ(engine_->SelectPlace(1), 0);
    EXPECT_EQ(engine_->categoryKey(), kNone);
    EXPECT_EQ(engine_->placeText(), u"Every category");
    EXPECT_FALSE(engine_->setBFlag());
    // The store keeps 0xFFFF in front, which reads as no code there.
    uint16_t code = 0;
    EXPECT_FALSE(store_->GetCountry(0, &code));
    ASSERT_TRUE(store_->GetCountry(1, &code));
    EXPECT_EQ(code, 12);
    engine_->ResetPlace();
    EXPECT_EQ(engine_->categoryKey(), kNone);
    EXPECT_TRUE(engine_->placeText().empty());
}

// Rows outside the list written last select nothing, even where an
// earlier, longer list had a category.
TEST_F(PlaceCategoriesTest, RowsOutsideTheListWrittenSelectNothing) {
    engine_->ListPlaces(true, true);
    Full(u"");
    ASSERT_EQ(Texts(1).size(), 8u);
    Type(u"Z");
    ASSERT_EQ(Texts(0), (std::vector<std::string>{"Zoo"}));
    for (int row : {1, 5, 7, 8, 100, -1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(engine_->SelectPlace(row), -1);
    }
    EXPECT_EQ(engine_->SelectPlace(0), 0);
    EXPECT_EQ(engine_->categoryKey(), 5);
    // After FreePlaces nothing is selectable.
    engine_->FreePlaces();
    EXPECT_EQ(engine_->SelectPlace(0), -1);
}

}  // namespace
}  // namespace nav::search::engine_test::categories_test
