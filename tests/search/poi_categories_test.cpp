// The card builder's point categories: which tags give which category
// (and which wins when an object carries several), the table's codes and
// names, the category tree as the search reads it back, and the names as
// the text archive serves them.
#include "model/poi_categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/search/category_index.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"
#include "nav/text/text_table.h"

namespace nav::cardbuilder::poi_categories_test {
namespace {

// Slot of the type-0 category index in the text cards' numbering.
constexpr uint32_t kSecType0Categories = 27;
// Marks an absent key: FindKey must not return it for a code in the table, and GetParentIndex must
// return it for a group, which has no parent.
constexpr uint16_t kNone = 0xFFFF;

// Precedence has to come from the rules and not from where a tag stands in the list, so each case
// is looked up twice, as written and reversed, and must give the same code both times.
TEST(PoiCategories, TagsGiveTheirCategoryWhateverTheirOrder) {
    struct Case {
        TagList tags;
        uint16_t code;
    };
    // Code 0 stands for no category. Precedence goes by single rule, not by key or by lowest code:
    // historic=castle beats tourism=attraction (148) but loses to tourism=museum (137), and a
    // restaurant that is also a hotel gives 101, not 88. Moving a rule can therefore change the
    // results of pairs that look unrelated.
    const Case cases[] = {
        {{{"amenity", "restaurant"}}, 88},
        {{{"shop", "supermarket"}}, 95},
        {{{"shop", "florist"}}, 100},  // every other shop value
        {{{"shop", "car_repair"}}, 114},
        {{{"aeroway", "aerodrome"}}, 117},
        {{{"healthcare", "doctor"}}, 124},
        {{{"historic", "wayside_cross"}}, 148},
        {{{"leisure", "marina"}}, 154},
        // Nothing of the table, or a key that says "not one".
        {{}, 0},
        {{{"name", "Casa Vella"}}, 0},
        {{{"amenity", "bench"}, {"leisure", "park"}}, 0},
        {{{"shop", "no"}}, 0},
        {{{"shop", "vacant"}, {"name", "Former bakery"}}, 0},
        {{{"shop", ""}}, 0},
        {{{"historic", "no"}}, 0},
        {{{"disused:shop", "bakery"}}, 0},
        {{{"amenity", "restaurant "}}, 0},  // values are matched exactly
        // Several tags: the first rule that applies wins.
        {{{"amenity", "restaurant"}, {"tourism", "hotel"}}, 101},
        {{{"shop", "convenience"}, {"amenity", "fuel"}}, 109},
        {{{"amenity", "cafe"}, {"shop", "bakery"}}, 89},
        {{{"tourism", "attraction"}, {"historic", "castle"}}, 148},
        {{{"historic", "castle"}, {"tourism", "museum"}}, 137},
        {{{"historic", "church"}, {"amenity", "place_of_worship"}}, 136},
        {{{"tourism", "viewpoint"}, {"amenity", "parking"}}, 111},
        {{{"shop", "sports"}, {"leisure", "golf_course"}}, 153},
        {{{"tourism", "information"}, {"shop", "gift"}}, 100},
        {{{"tourism", "alpine_hut"}, {"amenity", "restaurant"}}, 108},
        {{{"aeroway", "aerodrome"}, {"tourism", "attraction"}}, 117},
        {{{"healthcare", "hospital"}, {"amenity", "clinic"}}, 123},
        {{{"shop", "no"}, {"historic", "memorial"}}, 148},
    };
    for (const Case& c : cases) {
        // The cases are const, so the reversal works on a copy. The trace below is built before it
        // and shows the tags in their written order even when the reversed lookup fails.
        TagList tags = c.tags;
        std::string trace;
        for (const auto& [k, v] : tags) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(PoiCategoryOfTags(tags), c.code);
        std::reverse(tags.begin(), tags.end());
        EXPECT_EQ(PoiCategoryOfTags(tags), c.code) << "reversed";
    }
}

// Looks up each tag alone, so that no other rule can hide a missing one, then goes from the code
// to its category and checks the group found there.
TEST(PoiCategories, CoversTheAskedTagsInTheirGroups) {
    struct GroupTags {
        uint16_t group;
        std::string key;
        std::vector<std::string> values;
    };
    // A group can draw on several keys, hence the repeated group numbers: shop=car_repair belongs
    // to group 4 with the fuel stations and not to group 2 with the other shops.
    const GroupTags asked[] = {
        {1, "amenity", {"restaurant", "cafe", "fast_food", "bar", "pub", "biergarten", "ice_cream"}},
        {2, "shop", {"supermarket", "convenience", "bakery", "butcher", "clothes", "books", "hairdresser"}},
        {3, "tourism",
         {"hotel", "motel", "guest_house", "hostel", "camp_site", "caravan_site", "chalet", "alpine_hut"}},
        {4, "amenity",
         {"fuel", "charging_station", "parking", "car_wash", "car_rental", "bus_station", "ferry_terminal"}},
        {4, "shop", {"car_repair"}},
        {4, "aeroway", {"aerodrome"}},
        {5, "amenity", {"bank", "atm", "bureau_de_change"}},
        {6, "amenity", {"pharmacy", "hospital", "clinic", "doctors", "dentist"}},
        {7, "amenity",
         {"police", "post_office", "townhall", "library", "school", "kindergarten", "university",
          "fire_station", "courthouse", "embassy", "place_of_worship"}},
        {8, "tourism",
         {"museum", "attraction", "viewpoint", "artwork", "zoo", "theme_park", "gallery", "information"}},
        {8, "amenity", {"theatre", "cinema", "arts_centre"}},
        {8, "historic", {"castle", "ruins", "monument", "yes"}},
        {9, "leisure", {"sports_centre", "stadium", "swimming_pool", "water_park", "golf_course", "marina"}},
    };
    // Each asked value of its own (but the further shops and historic
    // values) names a category of its own.
    std::set<uint16_t> own;
    // Counts every insertion, while the set drops repeated codes. If cafe and bar both gave 89,
    // the set would end one short of this count and the final comparison would fail.
    size_t ownCount = 0;
    for (const GroupTags& g : asked) {
        for (const std::string& v : g.values) {
            SCOPED_TRACE(g.key + "=" + v);
            const uint16_t code = PoiCategoryOfTags({{g.key, v}});
            const PoiCategory* c = FindPoiCategory(code);
            // Has to be an ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->group, g.group);
            // Codes 100 and 148 are shared by design, as with florist and gift or castle and
            // memorial in the cases above; counting them would make the sizes differ without any
            // error in the table.
            if (code != 100 && code != 148) {
                own.insert(code);
                ++ownCount;
            }
        }
    }
    EXPECT_EQ(own.size(), ownCount);
}

TEST(PoiCategories, CodesNamesAndRulesAreConsistent) {
    const auto groups = PoiGroups();
    const auto categories = PoiCategories();
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(categories.empty());
    for (size_t i = 0; i < groups.size(); ++i) {
        const PoiGroup& g = groups[i];
        SCOPED_TRACE(g.code);
        EXPECT_GE(g.code, kFirstPoiGroup);
        EXPECT_LE(g.code, kLastPoiGroup);
        if (i > 0) {
            EXPECT_LT(groups[i - 1].code, g.code);  // ascending, hence unique
        }
        for (std::string_view name : g.names.text) EXPECT_FALSE(name.empty());
        // Compares addresses, not contents: the lookup must return the very row that PoiGroups()
        // exposes. The same holds for FindPoiCategory below.
        EXPECT_EQ(FindPoiGroup(g.code), &g);
    }
    // Both sets gather what is really used, to find rows nothing refers to. The rules have to be
    // walked before the categories, whose loop already asks whether some rule gives each code.
    std::set<uint16_t> groupsUsed, categoriesWithRules;
    for (const PoiTagRule& r : PoiTagRules()) {
        EXPECT_NE(FindPoiCategory(r.category), nullptr) << r.key << "=" << r.value;
        categoriesWithRules.insert(r.category);
    }
    for (size_t i = 0; i < categories.size(); ++i) {
        const PoiCategory& c = categories[i];
        SCOPED_TRACE(c.code);
        EXPECT_GE(c.code, kFirstPoiCategory);
        EXPECT_LE(c.code, kLastPoiCategory);
        if (i > 0) {
            EXPECT_LT(categories[i - 1].code, c.code);
        }
        EXPECT_NE(FindPoiGroup(c.group), nullptr);
        groupsUsed.insert(c.group);
        for (std::string_view name : c.names.text) {
            EXPECT_FALSE(name.empty());
            // The text sources trim and unescape; a name must come through.
            EXPECT_EQ(name.find_first_of("\\\n\r\t"), std::string_view::npos);
            EXPECT_NE(name.front(), ' ');
            EXPECT_NE(name.back(), ' ');
        }
        EXPECT_EQ(FindPoiCategory(c.code), &c);
        // Items are numbered without gaps in table order, so row 0 has item kFirstPoiItem and row
        // 5 has kFirstPoiItem + 5. Inserting a category shifts the items of all rows after it.
        EXPECT_EQ(PoiCategoryItem(c.code), kFirstPoiItem + static_cast<int>(i));
        EXPECT_TRUE(categoriesWithRules.count(c.code)) << "no tag gives it";
    }
    // Each group inserted above was also looked up, so equal sizes mean that no group is left
    // without a category.
    EXPECT_EQ(groupsUsed.size(), groups.size()) << "a group without categories";
    // Groups and categories have separate lookups: 1 is a group and 88 a category, and neither is
    // found as the other. An unknown code gives a null pointer, or -1 where an item is asked for.
    EXPECT_EQ(FindPoiCategory(1), nullptr);
    EXPECT_EQ(FindPoiGroup(88), nullptr);
    EXPECT_EQ(PoiCategoryItem(1), -1);
    EXPECT_EQ(PoiCategoryItem(999), -1);
}

// Takes the table the whole way round: the spec is built into section bytes, put on a card, and
// loaded again through the opened card's database. The section must be in place before Open.
TEST(PoiCategories, TheIndexReadsBackAsTheTree) {
    test::TextCard card;
    card.header.mapType = 4;
    card.AddTile(0, 0, 1);
    card.SetSection(kSecType0Categories, BuildCategoryIndexSection(PoiCategoryIndexSpec()));
    ASSERT_EQ(card.Open(), 0);
    search::CategoryIndex index;
    ASSERT_EQ(index.Load(&card.db(), 0, search::CategoryValueTables{}), 0);

    const auto groups = PoiGroups();
    const auto categories = PoiCategories();
    // Groups and categories share one key list in ascending code order. Only categories have a
    // parent, so the list of sub-keys is exactly as long as the category table.
    ASSERT_EQ(index.keyCount(), groups.size() + categories.size());
    EXPECT_EQ(index.itemCount(), kFirstPoiItem + categories.size());
    EXPECT_EQ(index.subKeyListLength(), categories.size());
    // Starts at 1 because k is unsigned and k - 1 would wrap around at 0.
    for (uint32_t k = 1; k < index.keyCount(); ++k) EXPECT_LT(index.KeyCode(k - 1), index.KeyCode(k));

    for (const PoiGroup& g : groups) {
        SCOPED_TRACE(g.code);
        const uint16_t key = index.FindKey(g.code);
        ASSERT_NE(key, kNone);
        EXPECT_EQ(index.GetParentIndex(key), kNone);
        // Starts from 9, which is no expected result, so a call that returned 0 without filling
        // the outputs would still fail. The category loop starts from 0 for the same reason, as it
        // expects one item and a first item other than 0.
        uint16_t count = 9, first = 9;
        ASSERT_EQ(index.GetItemRange(key, &count, &first), 0);
        // Only the first group has an item: the unused item 0.
        EXPECT_EQ(count, key == 0 ? kFirstPoiItem : 0);
        // The start is checked only where the range holds something; for the other groups the
        // count of 0 is all that is required.
        if (key == 0) {
            EXPECT_EQ(first, 0);
        }

        // The table ascends by code, so this list does too, and the comparison checks the order of
        // the subtree as well as its members. The group's own key is not part of it.
        std::vector<uint16_t> expected;
        for (const PoiCategory& c : categories) {
            if (c.group == g.code) expected.push_back(index.FindKey(c.code));
        }
        std::vector<uint16_t> subtree;
        // The return value is the number of keys found; cutting the vector to it keeps any spare
        // elements out of the comparison.
        subtree.resize(static_cast<size_t>(index.CollectSubtree(key, 0, &subtree)));
        EXPECT_EQ(subtree, expected);
    }
    for (const PoiCategory& c : categories) {
        SCOPED_TRACE(c.code);
        const uint16_t key = index.FindKey(c.code);
        ASSERT_NE(key, kNone);
        // GetParentIndex gives a position in the key list, not a code, so it has to go through
        // KeyCode first. For restaurant, 88, the result is group 1.
        EXPECT_EQ(index.KeyCode(index.GetParentIndex(key)), c.group);
        uint16_t count = 0, first = 0;
        ASSERT_EQ(index.GetItemRange(key, &count, &first), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(first, PoiCategoryItem(c.code));
        // A nearby search without a category passes over item 0.
        EXPECT_NE(first, 0);
        std::vector<uint16_t> below;
        // A category is a leaf, so nothing may be collected below it.
        EXPECT_EQ(index.CollectSubtree(key, 0, &below), 0);
    }
}

class PoiCategoryTextsTest : public ::testing::Test {
protected:
    // The text table, the archive path and the device root are global and would carry over into
    // later tests. They are reset here, while root_ still exists, since members are destroyed only
    // after TearDown.
    void TearDown() override {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    test::TempDir root_;
};

TEST_F(PoiCategoryTextsTest, NamesComeBackByCodeInEachLanguage) {
    std::vector<StringArcLanguage> languages;
    // The order matters: the position in this list is later used both as the UI language and as
    // the index into names.text, so it must match the order of the names in the table.
    for (const char* code : {"en", "fr", "de"}) {
        StringArcLanguage l;
        std::string error;
        ASSERT_TRUE(ParseTextSource(std::string("language ") + code + "\n" + PoiCategoryTextSource(code), &l,
                                    &error))
            << error;
        // The source and the sections say the same.
        const PoiTextSections direct = PoiCategoryTexts(code);
        EXPECT_EQ(l.demand[1], direct.demand1);
        EXPECT_EQ(l.demand[2], direct.demand2);
        languages.push_back(std::move(l));
    }
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
    root_.WriteFile("card/tavrin/app/string.arc", BuildStringArc(languages));
    // Names the file just written, but as a device path: with the root set above, it resolves to
    // card/tavrin/app/string.arc inside the temporary folder.
    SetStringArchivePath("\\card\\tavrin\\app\\string.arc");

    for (size_t lang = 0; lang < kPoiLanguages; ++lang) {
        SCOPED_TRACE(lang);
        SetUiLanguage(static_cast<int>(lang));
        // Both sections stay acquired while the texts are compared and are released at the end of
        // the pass, so the next language acquires them afresh after SetUiLanguage.
        AcquireTextSection(1);
        AcquireTextSection(2);
        for (const PoiGroup& g : PoiGroups()) {
            const char* text = GetCategoryText(g.code);
            ASSERT_NE(text, nullptr) << g.code;
            EXPECT_EQ(std::string_view(text), g.names.text[lang]);
        }
        for (const PoiCategory& c : PoiCategories()) {
            const char* text = GetCategoryText(c.code);
            ASSERT_NE(text, nullptr) << c.code;
            EXPECT_EQ(std::string_view(text), c.names.text[lang]);
        }
        ReleaseTextSection(1);
        ReleaseTextSection(2);
    }
    // A language without names of its own, such as "it", gets the English ones.
    EXPECT_EQ(PoiCategoryTexts("it").demand2, PoiCategoryTexts("en").demand2);
    // The section is indexed by code less the first category code; with a first code of 88,
    // supermarket's 95 is at index 7.
    EXPECT_EQ(PoiCategoryTexts("de").demand2[95 - kFirstPoiCategory], "Supermarkt");
}

}  // namespace
}  // namespace nav::cardbuilder::poi_categories_test
