// The guide card reads back, through the readers the engine uses, as its
// header describes it: names, entries, attribute words, detail texts (the
// long type-5 variant across a page edge), categories, tiles and area
// rows of every guide type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nav/test/guide_card.h"
#include "nav/text/text.h"

namespace nav::test {
namespace {

// gtest makes a new fixture object for each test, so each one writes and opens its own card. The
// fatal assertion in SetUp keeps a test body from running on readers that failed to open.
class GuideCardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }
    GuideCard card_;
};

// The detail readers answer UTF-16, while GuideText builds UTF-8 bytes.
std::u16string GuideU16(const std::string& s) { return Utf8ToUtf16String(s); }

TEST_F(GuideCardTest, EveryTypeHoldsTheFivePointsWithTheirWords) {
    const char16_t* names[kGuideEntries] = {u"Alpenblick", u"Bergsee", u"Berghof",
                                            u"Seeblick",   u"Lakeview", u"Waldrand"};
    // Six entries name five features: entries 3 and 4 both lead to feature 3, and only the class
    // (0 or 1) tells its main name from the alternative one.
    const uint32_t features[kGuideEntries] = {0, 1, 2, 3, 3, 4};
    const int classes[kGuideEntries] = {0, 0, 0, 0, 1, 3};
    for (int type : kGuideTypes) {
        // Adds the guide type to every failure message. A failed ASSERT still ends the whole test,
        // so later types then go unchecked.
        SCOPED_TRACE(type);
        search::FeatureTable& t = card_.Readers(type).table;
        ASSERT_EQ(t.featureCount(), static_cast<uint32_t>(kGuideFeatures));
        ASSERT_EQ(t.placementCount(), static_cast<uint32_t>(kGuideEntries));
        for (uint32_t e = 0; e < kGuideEntries; ++e) {
            uint32_t feature = 0;
            int n = 0, cls = 0;
            // Entry reads answer 1 on success, unlike the detail reads and Select, which answer 0.
            ASSERT_EQ(t.GetEntry(e, &feature, &n, &cls), 1);
            EXPECT_EQ(feature, features[e]);
            EXPECT_EQ(cls, classes[e]);
            char16_t name[256];
            int length = 0, language = 0;
            // Overwrites cls, so the class from GetEntry has to be compared before this call.
            ASSERT_EQ(t.GetEntryName(e, &length, name, &language, &cls), 1);
            EXPECT_EQ(std::u16string(name, static_cast<size_t>(length)), names[e]);
        }
        uint8_t fields[12] = {};
        ASSERT_EQ(t.ReadCode(3), 30u);
        switch (type) {
            case 2: ASSERT_EQ(t.GetType2Fields(2, fields), 0); break;
            case 3: ASSERT_EQ(t.GetType3Fields(2, fields), 0); break;
            case 5: ASSERT_EQ(t.GetType5Fields(2, fields), 0); break;
            case 6: ASSERT_EQ(t.GetType6Fields(2, fields), 0); break;
            default: ASSERT_EQ(t.GetType7Fields(2, fields), 0); break;
        }
        // Only the lowest byte of the first word is compared. This works for every type because
        // feature 2's word is 5, which fits in one byte.
        EXPECT_EQ(fields[0], kGuideWords[2][0]);
        int16_t tx = 0, ty = 0, px = 0, py = 0;
        ASSERT_EQ(t.GetTilePosition(3, &tx, &ty, &px, &py), 0);
        EXPECT_EQ(tx, 5);
        EXPECT_EQ(ty, 6);
        EXPECT_EQ(px, 50);
        EXPECT_EQ(py, 60);
        // Categories: 21 and 22 below 20.
        search::CategoryIndex& c = card_.Readers(type).categories;
        EXPECT_EQ(c.GetParentIndex(c.FindKey(22)), c.FindKey(20));
        EXPECT_EQ(c.GetParentIndex(c.FindKey(30)), search::CategoryIndex::kNone);
        // Area row 1 (Paris) under category 20 holds no entry; under 30 three.
        search::NameIndex& ni = card_.Readers(type).names;
        ASSERT_EQ(ni.Select(c, 0, 1, 30), 0);
        std::vector<uint32_t> marked;
        uint32_t at = 0;
        // at is both the start and the result of the search: at++ stores the entry found and moves
        // on to the next, while k counts the hits so far.
        for (int k = 0; ni.NextEntry(at, k, &at) == 0; ++k) marked.push_back(at++);
        EXPECT_EQ(marked, (std::vector<uint32_t>{3, 4, 5}));
        // Area -1 takes the region's own row. Category 20 has no items itself, so entries 0 and 2
        // come from its child 21 and entry 1 from 22.
        ASSERT_EQ(ni.Select(c, 0, -1, 20), 0);
        marked.clear();
        at = 0;
        for (int k = 0; ni.NextEntry(at, k, &at) == 0; ++k) marked.push_back(at++);
        EXPECT_EQ(marked, (std::vector<uint32_t>{0, 1, 2}));
    }
    // The area entries the rows stand for.
    EXPECT_EQ(card_.region.Entry(u"Houston"), 0);
    EXPECT_EQ(card_.region.Entry(u"Paris"), 1);
}

TEST_F(GuideCardTest, DetailTextsReadBackInEveryType) {
    search::Type2Detail d2;
    ASSERT_EQ(card_.Readers(2).table.GetType2Detail(1, &d2), 0);
    EXPECT_EQ(d2.first, 11);
    EXPECT_EQ(d2.word14, 2001);
    EXPECT_EQ(d2.texts[0].view(), GuideU16(GuideText(2, 1, 1)));
    // Text numbers start at 1 and array indexes at 0; more[8] holds text 15.
    EXPECT_EQ(d2.more[8].view(), GuideU16(GuideText(2, 1, 15)));
    search::Type3Detail d3;
    ASSERT_EQ(card_.Readers(3).table.GetType3Detail(3, &d3), 0);
    EXPECT_EQ(d3.texts[11].view(), GuideU16(GuideText(3, 3, 12)));
    search::Type6Detail d6;
    ASSERT_EQ(card_.Readers(6).table.GetType6Detail(0, &d6), 0);
    EXPECT_EQ(d6.texts[10].view(), GuideU16(GuideText(6, 0, 11)));
    auto d7 = std::make_unique<search::Type7Detail>();
    ASSERT_EQ(card_.Readers(7).table.GetType7Detail(0, d7.get()), 0);
    EXPECT_EQ(d7->text19.view(), GuideU16(GuideText(7, 0, 19)));
    EXPECT_EQ(d7->text20.view(), GuideU16(GuideText(7, 0, 20)));
    // Feature 4 has no texts.
    ASSERT_EQ(card_.Readers(7).table.GetType7Detail(4, d7.get()), 0);
    EXPECT_EQ(d7->texts[0].length, 0);

    // The long variant of type 5 crosses a page edge and reads whole in
    // each language.
    for (int v = 0; v < 5; ++v) {
        search::Type5Detail d5;
        // The language comes before the feature here. Text 2 differs by language, while text 21
        // must read the same in all five.
        ASSERT_EQ(card_.Readers(5).table.GetType5Detail(v, 2, &d5), 0);
        EXPECT_EQ(d5.texts[1], GuideU16(GuideText(5, 2, 2, v)));
        EXPECT_EQ(d5.texts[20], GuideU16(GuideText(5, 2, 21)));
    }
    // Both sides of the loop's comparison come from GuideText, so a shortened text would still
    // match; this pins the length that makes the page crossing possible.
    EXPECT_EQ(GuideText(5, 2, 2, 2).size(), 200u);
}

}  // namespace
}  // namespace nav::test
