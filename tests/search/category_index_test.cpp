// The category index: keys, parents, sub-key and item ranges, the
// sub-tree walk (also over a list that names a key below itself), the
// item values of each feature type and map type, and damaged indexes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/category_index.h"
#include "nav/test/text_card.h"

namespace nav::search::category_test {
namespace {

using cardbuilder::CategoryIndexSpec;
using cardbuilder::CategoryKeySpec;

// Slot 142 (type 0) and 152 (type 2: the first optional group, present
// while feature flag bit 31 is clear) in the text cards' numbering.
constexpr uint32_t kSecType0Categories = 27;
constexpr uint32_t kSecType2Categories = 35;

constexpr uint16_t kNone = 0xFFFF;

// Two groups over three levels:
//   0 (code 1)  -> 2 (88) -> 5 (1005) -> 7 (10006)
//               -> 3 (89) -> 6 (10005)
//   1 (code 2)  -> 4 (250)
// Items: key 2 item 0, key 3 item 1, key 4 items 2-3, key 5 item 4,
// key 6 item 5, key 7 item 6.
CategoryIndexSpec Tree() {
    CategoryIndexSpec s;
    s.keys = {
        {1, kNone, {2, 3}, 0},   {2, kNone, {4}, 0},     {88, 0, {5}, 1}, {89, 0, {6}, 1},
        {250, 1, {}, 2},         {1005, 2, {7}, 1},      {10005, 3, {}, 1}, {10006, 5, {}, 1},
    };
    return s;
}

// Tables whose values name their index: t1[k] = 100 + k, t1b[k - 88] =
// 500 + k - 88, t2[k - 1001] = 2000 + k - 1001, t3[k - 10001] = 3000 +
// k - 10001.
struct Tables {
    std::vector<uint16_t> t1, t1b, t2, t3;
    Tables() {
        for (uint16_t k = 0; k < 300; ++k) t1.push_back(static_cast<uint16_t>(100 + k));
        for (uint16_t k = 0; k < 200; ++k) t1b.push_back(static_cast<uint16_t>(500 + k));
        for (uint16_t k = 0; k < 10; ++k) t2.push_back(static_cast<uint16_t>(2000 + k));
        for (uint16_t k = 0; k < 5; ++k) t3.push_back(static_cast<uint16_t>(3000 + k));
    }
    CategoryValueTables Get(uint32_t upper = 201) const {
        CategoryValueTables v;
        v.upper = upper;
        v.t1 = t1;
        v.t1b = t1b;
        v.t2 = t2;
        v.t3 = t3;
        return v;
    }
};

struct Card {
    test::TextCard card;
    CategoryIndex index;
    Tables tables;

    explicit Card(std::vector<uint8_t> section, uint32_t at = kSecType0Categories, uint8_t mapType = 4) {
        card.header.mapType = mapType;
        // Only the first optional group (type 2): bit 31 clear, bit 30 set.
        if (at == kSecType2Categories) card.header.featureFlags = 0x40000000u;
        card.AddTile(0, 0, 1);
        card.SetSection(at, std::move(section));
    }
    int Load(int type = 0, uint32_t upper = 201) {
        const int err = card.Open();
        return err != 0 ? err : index.Load(&card.db(), type, tables.Get(upper));
    }
};

std::vector<uint16_t> Subtree(CategoryIndex& index, uint32_t key) {
    std::vector<uint16_t> list;
    const int n = index.CollectSubtree(key, 0, &list);
    list.resize(static_cast<size_t>(n));
    return list;
}

TEST(CategoryIndex, KeysParentsAndRanges) {
    Card c(cardbuilder::BuildCategoryIndexSection(Tree()));
    ASSERT_EQ(c.Load(), 0);
    EXPECT_EQ(c.index.keyCount(), 8);
    EXPECT_EQ(c.index.subKeyListLength(), 6);
    EXPECT_EQ(c.index.itemCount(), 7);
    EXPECT_EQ(c.index.FindKey(250), 4);
    EXPECT_EQ(c.index.FindKey(1), 0);
    EXPECT_EQ(c.index.FindKey(10006), 7);
    EXPECT_EQ(c.index.FindKey(3), kNone);
    EXPECT_EQ(c.index.GetParentIndex(5), 2);
    EXPECT_EQ(c.index.GetParentIndex(1), kNone);
    EXPECT_EQ(c.index.GetParentIndex(8), kNone);

    uint16_t count = 9, first = 9;
    ASSERT_EQ(c.index.GetItemRange(4, &count, &first), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(c.index.GetItemRange(7, &count, &first), 0);  // the last key's items end at I
    EXPECT_EQ(first, 6);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(c.index.GetSubKeyRange(7, &first, &count), 0);  // the last key's sub-keys end at S
    EXPECT_EQ(first, 6);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c.index.GetItemRange(8, &count, &first), -1);
    EXPECT_EQ(c.index.GetSubKeyRange(kNone, &first, &count), -1);
    EXPECT_EQ(c.index.GetItem(7), kNone);
}

TEST(CategoryIndex, CollectChildren) {
    Card c(cardbuilder::BuildCategoryIndexSection(Tree()));
    ASSERT_EQ(c.Load(), 0);
    std::vector<uint16_t> list = {40, 41, 42};
    EXPECT_EQ(c.index.CollectChildren(0, 3, &list), 5);
    EXPECT_EQ(list, (std::vector<uint16_t>{40, 41, 42, 2, 3}));
    // An empty sub-key range, a key not below K and an absent code add
    // nothing and keep what the list holds.
    EXPECT_EQ(c.index.CollectChildren(4, 5, &list), 5);
    EXPECT_EQ(c.index.CollectChildren(8, 5, &list), 5);
    EXPECT_EQ(c.index.CollectChildren(c.index.FindKey(3), 5, &list), 5);
    EXPECT_EQ(c.index.CollectSubtree(c.index.FindKey(3), 5, &list), 5);
    EXPECT_EQ(list, (std::vector<uint16_t>{40, 41, 42, 2, 3}));
}

TEST(CategoryIndex, SubtreeIsChildrenThenEachChildsSubtreeInTurn) {
    Card c(cardbuilder::BuildCategoryIndexSection(Tree()));
    ASSERT_EQ(c.Load(), 0);
    EXPECT_EQ(Subtree(c.index, 0), (std::vector<uint16_t>{2, 3, 5, 7, 6}));
    EXPECT_EQ(Subtree(c.index, 1), (std::vector<uint16_t>{4}));
    EXPECT_EQ(Subtree(c.index, 4), (std::vector<uint16_t>{}));
    std::vector<uint16_t> list = {9};
    EXPECT_EQ(c.index.CollectSubtree(2, 1, &list), 3);
    EXPECT_EQ(list, (std::vector<uint16_t>{9, 5, 7}));
}

TEST(CategoryIndex, SubtreeOfAKeyListedBelowItselfEnds) {
    CategoryIndexSpec s = Tree();
    s.keys[7].subKeys = {0};     // 0 -> 2 -> 5 -> 7 -> 0
    s.keys[4].subKeys = {4, 4};  // 4 -> 4
    s.keys[3].subKeys = {6, 2};  // 2 reached twice
    Card c(cardbuilder::BuildCategoryIndexSection(s));
    ASSERT_EQ(c.Load(), 0);
    EXPECT_EQ(Subtree(c.index, 0), (std::vector<uint16_t>{2, 3, 5, 7, 6}));
    EXPECT_EQ(Subtree(c.index, 4), (std::vector<uint16_t>{}));
    EXPECT_EQ(Subtree(c.index, 2), (std::vector<uint16_t>{5, 7, 0, 3, 6}));
}

// Item values by code, for type 0 in maps of type 1, 4 and 3.
TEST(CategoryIndex, TypeZeroValues) {
    struct Case {
        uint8_t mapType;
        uint32_t upper;
        uint16_t code;
        uint16_t value;
    };
    const Case cases[] = {
        {1, 201, 88, 500},    // from the split on: t1b
        {1, 201, 89, 501},
        {1, 201, 250, 0},     // at or above the bound U
        {1, 0, 250, 662},     // no bound
        {4, 201, 250, 0},
        {1, 201, 1005, 2004},   // L1 + 4: t2[4]
        {1, 201, 10005, 3004},  // L2 + 4: t3[4]
        {1, 201, 10006, 0},     // beyond the caller's t3
        {3, 201, 88, 188},      // other maps: t1 throughout
        {3, 201, 250, 350},
        {3, 201, 10005, 3004},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "map type " << int{k.mapType} << " U " << k.upper << " code " << k.code);
        Card c(cardbuilder::BuildCategoryIndexSection(Tree()), kSecType0Categories, k.mapType);
        ASSERT_EQ(c.Load(0, k.upper), 0);
        uint16_t count = 0, first = 0;
        ASSERT_EQ(c.index.GetItemRange(c.index.FindKey(k.code), &count, &first), 0);
        ASSERT_GT(count, 0);
        for (uint16_t j = 0; j < count; ++j) EXPECT_EQ(c.index.GetItem(first + j), k.value);
        // A feature stores the code, not an item: its symbol is read
        // through the code's key.
        EXPECT_EQ(c.index.GetCodeValue(k.code), k.value);
        EXPECT_EQ(c.index.GetCodeValue(k.code + 1000), kNone);
        EXPECT_EQ(c.index.GetCodeValue(1), kNone);  // a group without items of its own
    }
}

TEST(CategoryIndex, TypeTwoGivesOnlyTheFirstItemOfTheFirstKey) {
    CategoryIndexSpec s;
    s.keys = {{5, kNone, {}, 2}, {7, kNone, {}, 1}};
    Card c(cardbuilder::BuildCategoryIndexSection(s), kSecType2Categories);
    ASSERT_EQ(c.Load(2), 0);
    EXPECT_EQ(c.index.GetItem(0), 105);
    EXPECT_EQ(c.index.GetItem(1), 0);
    EXPECT_EQ(c.index.GetItem(2), 0);
    EXPECT_EQ(c.index.GetItem(3), kNone);
}

TEST(CategoryIndex, TypesWithoutASection) {
    for (int type : {1, 3, 4, 8, 128, -1}) {
        SCOPED_TRACE(type);
        Card c(cardbuilder::BuildCategoryIndexSection(Tree()));
        EXPECT_EQ(c.Load(type), kMapErrMissing);
        EXPECT_FALSE(c.index.isOpen());
        EXPECT_EQ(c.index.FindKey(1), kNone);
    }
}

TEST(CategoryIndex, PoiSetIndexIsSectionFourOfExtraFileZero) {
    CategoryIndexSpec s;
    s.keys = {{100, kNone, {}, 1}, {400, kNone, {}, 2}};
    cardbuilder::ContainerWriter w;
    for (int k = 0; k < 4; ++k) w.AddSection(std::vector<uint8_t>(16, 0));
    w.AddSection(cardbuilder::BuildCategoryIndexSection(s));
    ContainerFile extra(1);
    ASSERT_EQ(extra.OpenMemory(w.Build()), 0);
    Card c(cardbuilder::BuildCategoryIndexSection(Tree()));
    ASSERT_EQ(c.card.Open(), 0);
    EXPECT_EQ(c.index.Load(&c.card.db(), 128, c.tables.Get()), kMapErrMissing);
    ASSERT_EQ(c.card.db().SetExtraFile(&extra, 1 << 20), 0);
    // t1b from the split (88) up to the bound, the default from it on.
    CategoryValueTables v = c.tables.Get();
    const uint16_t fallback = 77;
    v.bound = 400;
    v.defaultValue = &fallback;
    ASSERT_EQ(c.index.Load(&c.card.db(), 128, v), 0);
    EXPECT_EQ(c.index.keyCount(), 2);
    EXPECT_EQ(c.index.GetItem(0), 500 + 100 - 88);
    EXPECT_EQ(c.index.GetItem(1), 77);
    EXPECT_EQ(c.index.GetItem(2), 77);
    v.t1b = {};
    ASSERT_EQ(c.index.Load(&c.card.db(), 128, v), 0);
    EXPECT_EQ(c.index.GetItem(0), 0);
    EXPECT_EQ(c.index.GetItem(1), 0);
    c.card.db().SetExtraFile(nullptr, 0);
}

// Every operation over every key, one past the last and none.
void Exercise(CategoryIndex& index) {
    std::vector<uint16_t> list;
    for (uint32_t key = 0; key <= index.keyCount() + 1u && key < 64; ++key) {
        uint16_t a = 0, b = 0;
        (void)index.GetItemRange(key, &a, &b);
        (void)index.GetSubKeyRange(key, &a, &b);
        (void)index.GetParentIndex(key);
        (void)index.KeyCode(key);
        (void)index.CollectChildren(key, 0, &list);
        (void)index.CollectSubtree(key, 0, &list);
        (void)index.GetItem(key);
    }
    (void)index.CollectSubtree(kNone, 0, &list);
}

TEST(CategoryIndex, DamagedIndexes) {
    const std::vector<uint8_t> good = cardbuilder::BuildCategoryIndexSection(Tree());
    constexpr size_t kSubStarts = 518 + 4 * 8, kSubList = kSubStarts + 2 * 8, kItemStarts = kSubList + 2 * 6;
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
        int load;
    };
    const Case cases[] = {
        {"magic", 16, 0x2001, kMapErrFormat},
        {"key count past the section", 512, 0xFFFF, kMapErrFormat},
        {"sub-key list past the section", 514, 0xFFFF, kMapErrFormat},
        {"item count beyond the starts", 516, 0xFFFF, 0},
        {"sub-key start past S", kSubStarts + 2 * 3, 0xFFF0, 0},
        {"sub-key starts backwards", kSubStarts + 2 * 5, 1, 0},
        {"sub-key beyond K", kSubList + 2 * 1, 0xFFFE, 0},
        {"item start past I", kItemStarts + 2 * 4, 0xFFF0, 0},
        {"item starts backwards", kItemStarts + 2 * 7, 0, 0},
        {"parent beyond K", 518 + 2 * 8 + 2 * 5, 0x7777, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = good;
        PutU16le(bytes.data() + k.at, k.value);
        Card c(bytes);
        ASSERT_EQ(c.Load(), k.load);
        Exercise(c.index);
        uint16_t first = 0, count = 0;
        for (uint32_t key = 0; key < c.index.keyCount(); ++key) {
            if (c.index.GetSubKeyRange(key, &first, &count) == 0) {
                EXPECT_LE(first + count, c.index.subKeyListLength());
            }
            if (c.index.GetItemRange(key, &count, &first) == 0) {
                EXPECT_LE(first + count, c.index.itemCount());
            }
        }
    }
}

}  // namespace
}  // namespace nav::search::category_test
