#include "nav/traffic/tmc_location_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_message.h"

namespace nav {
namespace {

using Words = std::vector<uint16_t>;

// The messages found on a link, in the order the index gives them.
std::vector<const TmcMessage*> Found(TmcLocationIndex& index, int32_t tile, uint16_t link, int dir) {
    std::vector<const TmcLocationIndex::LinkEntry*> entries;
    index.FindLocations(tile, link, dir, &entries);
    std::vector<const TmcMessage*> out;
    for (const auto* e : entries) out.push_back(e->message);
    return out;
}

TEST(TmcLocationIndexTest, RepeatedAddKeepsOneEntryPerLink) {
    TmcLocationIndex index;
    TmcMessage m;
    const Words words = {5, 6 | 0x4000, 7};
    EXPECT_EQ(index.AddLinks(0x12345, words, &m), 3);
    EXPECT_EQ(index.AddLinks(0x12345, words, &m), 0);
    EXPECT_EQ(index.AddLinks(0x12345, Words{7, 8}, &m), 1);
    EXPECT_EQ(index.linkCount(), 4);
    EXPECT_EQ(index.tileCount(), 1);
    EXPECT_EQ(Found(index, 0x12345, 5, 0), std::vector<const TmcMessage*>{&m});
    EXPECT_EQ(Found(index, 0x12345, 6, 1), std::vector<const TmcMessage*>{&m});
    EXPECT_TRUE(Found(index, 0x12345, 6, 0).empty());  // the other direction
    EXPECT_EQ(Found(index, 0x12345, 7, 0), std::vector<const TmcMessage*>{&m});
}

TEST(TmcLocationIndexTest, Bit15TakesNoPartInEquality) {
    TmcLocationIndex index;
    TmcMessage m;
    EXPECT_EQ(index.AddLinks(9, Words{0x8000 | 0x4000 | 12, 12 | 0x4000}, &m), 1);
    EXPECT_EQ(index.AddLinks(9, Words{12 | 0x4000}, &m), 0);
    std::vector<const TmcLocationIndex::LinkEntry*> entries;
    index.FindLocations(9, 12, 1, &entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->word, 0x8000 | 0x4000 | 12);  // kept as the map gave it
    EXPECT_EQ(index.RemoveLinks(9, Words{12 | 0x4000}, &m), 1);
    EXPECT_EQ(index.linkCount(), 0);
}

// The map's groups may come in any order, with repeats: every link lands
// once, and later merges keep the entries sorted.
TEST(TmcLocationIndexTest, WordsInAnyOrderMerge) {
    TmcLocationIndex index;
    TmcMessage a, b;
    const Words descending = {300 | 0x4000, 300, 200, 100 | 0x4000, 100, 100, 50};
    EXPECT_EQ(index.AddLinks(77, descending, &a), 6);
    const Words mixed = {250, 100 | 0x4000, 400, 50, 10 | 0x4000};
    EXPECT_EQ(index.AddLinks(77, mixed, &b), 5);
    EXPECT_EQ(index.linkCount(), 11);

    const auto both = [&](const TmcMessage* x, const TmcMessage* y) {
        return std::less<const TmcMessage*>()(x, y) ? std::vector<const TmcMessage*>{x, y}
                                                    : std::vector<const TmcMessage*>{y, x};
    };
    const std::vector<const TmcMessage*> onlyA{&a}, onlyB{&b};
    const struct {
        uint16_t link;
        int dir;
        std::vector<const TmcMessage*> messages;
    } rows[] = {
        {300, 1, onlyA}, {300, 0, onlyA}, {200, 0, onlyA}, {100, 1, both(&a, &b)}, {100, 0, onlyA},
        {50, 0, both(&a, &b)}, {250, 0, onlyB}, {400, 0, onlyB}, {10, 1, onlyB}, {10, 0, {}}, {200, 1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link * 2 + row.dir);
        EXPECT_EQ(Found(index, 77, row.link, row.dir), row.messages);
    }

    // Removal in any order finds its pairs too.
    EXPECT_EQ(index.RemoveLinks(77, Words{50, 300, 100 | 0x4000, 999}, &a), 3);
    EXPECT_EQ(Found(index, 77, 100, 1), onlyB);
    EXPECT_EQ(Found(index, 77, 50, 0), onlyB);
    EXPECT_TRUE(Found(index, 77, 300, 0).empty());
    EXPECT_EQ(Found(index, 77, 300, 1), onlyA);
    EXPECT_EQ(index.linkCount(), 8);
}

TEST(TmcLocationIndexTest, RemovingEveryMessageKeepsTheEmptyTile) {
    TmcLocationIndex index;
    TmcMessage a, b;
    ASSERT_EQ(index.AddLinks(4100, Words{1, 2}, &a), 2);
    ASSERT_EQ(index.AddLinks(4100, Words{2}, &b), 1);
    EXPECT_EQ(index.RemoveLinks(4100, Words{2}, &a), 1);
    EXPECT_EQ(Found(index, 4100, 2, 0), std::vector<const TmcMessage*>{&b});  // b's stays
    EXPECT_EQ(index.RemoveLinks(4100, Words{1, 2}, &a), 1);
    EXPECT_EQ(index.RemoveLinks(4100, Words{2}, &b), 1);
    EXPECT_EQ(index.RemoveLinks(4100, Words{2}, &b), 0);
    EXPECT_EQ(index.RemoveLinks(5000, Words{2}, &b), 0);  // a tile never held
    EXPECT_EQ(index.linkCount(), 0);
    EXPECT_EQ(index.tileCount(), 1);
    EXPECT_TRUE(Found(index, 4100, 1, 0).empty());
    EXPECT_TRUE(Found(index, 4100, 2, 0).empty());
    // The emptied tile takes links again without a new entry.
    EXPECT_EQ(index.AddLinks(4100, Words{2}, &a), 1);
    EXPECT_EQ(index.tileCount(), 1);
    EXPECT_EQ(Found(index, 4100, 2, 0), std::vector<const TmcMessage*>{&a});
}

// Tiles that share their low 12 bits share a bucket: inserting one moves
// the others (the cached one among them), in any order of arrival.
TEST(TmcLocationIndexTest, ManyTilesInOneBucket) {
    TmcLocationIndex index;
    TmcMessage m;
    std::vector<int32_t> keys(60);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int32_t>(i * 37 % 1024);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    const auto tileOf = [](int32_t key) { return key << 12 | 0x0ABC; };
    for (int32_t key : keys) {
        // Looking up a tile first caches it; adding the next moves it.
        if (key != keys.front()) {
            ASSERT_FALSE(Found(index, tileOf(keys.front()), static_cast<uint16_t>(keys.front()), 0).empty());
        }
        ASSERT_EQ(index.AddLinks(tileOf(key), Words{static_cast<uint16_t>(key)}, &m), 1);
        // The tile just made and a moved neighbour take more links.
        ASSERT_EQ(index.AddLinks(tileOf(keys.front()), Words{static_cast<uint16_t>(key | 0x4000)}, &m), 1);
    }
    // A tile of another bucket with the same key is another tile.
    EXPECT_TRUE(Found(index, keys[1] << 12 | 0x0ABD, static_cast<uint16_t>(keys[1]), 0).empty());
    EXPECT_EQ(index.tileCount(), 60);
    EXPECT_EQ(index.linkCount(), 120);
    for (int32_t key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Found(index, tileOf(key), static_cast<uint16_t>(key), 0), std::vector<const TmcMessage*>{&m});
        EXPECT_EQ(Found(index, tileOf(keys.front()), static_cast<uint16_t>(key), 1),
                  std::vector<const TmcMessage*>{&m});
    }
}

TEST(TmcLocationIndexTest, CostFactorTable) {
    TmcLocationIndex index;
    const struct {
        int delayClass, kind, factor;
    } rows[] = {
        {0, 0, 8},  {2, 0, 10}, {4, 0, 14}, {6, 0, 20}, {8, 0, 28}, {8, 1, 28}, {4, 1, 14},
        {0, 2, 8},  {2, 2, 10}, {4, 2, 13}, {6, 2, 18}, {8, 2, 25}, {0, 3, 8},  {2, 3, 10},
        {4, 3, 12}, {6, 3, 17}, {8, 3, 23}, {0, 4, 8},  {2, 4, 9},  {4, 4, 11}, {6, 4, 14},
        {8, 4, 18}, {0, 5, 0},  {8, -1, 0}, {0, -1, 0}, {1, 0, 0},  {3, 2, 0},  {10, 0, 0},
        {-2, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "class " << row.delayClass << " kind " << row.kind);
        EXPECT_EQ(index.CostFactorFor(row.delayClass, row.kind), row.factor);
    }
    // Nothing in the index: class 0.
    for (int kind = -1; kind <= 6; ++kind) {
        EXPECT_EQ(index.GetCostFactor(123, kind, 4, 0, 0), kind >= 0 && kind <= 4 ? 8 : 0) << kind;
    }
}

TEST(TmcLocationIndexTest, CostFactorCountsOnlyLiveMessages) {
    uint16_t heavy = 0, light = 0;
    ASSERT_TRUE(FindAlertCEvent(2, &heavy));   // delay class 8
    ASSERT_TRUE(FindAlertCEvent(74, &light));  // delay class 4
    TmcMessage a, b;
    a.event = heavy;
    a.expiryTime = 1000;
    b.event = light;
    b.expiryTime = 3000;
    ASSERT_EQ(a.GetDelayClass(), 8);
    ASSERT_EQ(b.GetDelayClass(), 4);

    TmcLocationIndex index;
    ASSERT_EQ(index.AddLinks(55, Words{20 | 0x4000}, &a), 1);
    ASSERT_EQ(index.AddLinks(55, Words{20 | 0x4000}, &b), 1);
    const struct {
        uint32_t time;
        int dir, kind, factor;
    } rows[] = {
        {999, 1, 0, 28},   // both live: the heavier counts
        {1000, 1, 0, 14},  // a expires at 1000: only b
        {1000, 1, 4, 11},
        {2999, 1, 2, 13},
        {3000, 1, 0, 8},   // both expired
        {0, 0, 0, 8},      // the other direction holds nothing
        {0, 1, 7, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        EXPECT_EQ(index.GetCostFactor(55, row.kind, 20, row.dir, row.time), row.factor);
    }
}

}  // namespace
}  // namespace nav
