// The feature tile set: tiles with and without items, a tile without a
// block and one outside the index, item points up to the last one, tile
// loads answered without reading again, and damaged blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/feature_tile_set.h"
#include "nav/test/text_card.h"

namespace nav::search::tile_set_test {
namespace {

using cardbuilder::FeatureTileSpec;

// Slot 139 (type 0) in the text cards' numbering.
constexpr uint32_t kSecType0Tiles = 24;

// Tile 0 (column 0, row 0): features 0 to 4, item key 3 with points 0-1
// and key 7 with points 2-4. Tile 1 (1, 0): features 5 and 6, no items.
// Tile 2 (0, 1): no block.
std::map<uint32_t, FeatureTileSpec> Tiles() {
    // The second number of an item is the index of its first point. The item runs to the next
    // item's start, or to the tile's point count for the last one, so key 3 gets 2 - 0 = 2 points
    // and key 7 gets 5 - 2 = 3.
    FeatureTileSpec a;
    a.firstFeature = 0;
    a.items = {{3, 0}, {7, 2}};
    a.points = {{10, 20}, {-5, 7}, {100, -100}, {0, 0}, {32767, -32768}};
    FeatureTileSpec b;
    b.firstFeature = 5;
    b.points = {{1, 2}, {3, 4}};
    // Tile 2 is left out of the map on purpose. Several tests need a tile that the card knows but
    // that has no block.
    return {{0, a}, {1, b}};
}

// The set is opened on pointers into the card, so the card is declared first and is destroyed
// last.
struct Card {
    test::TextCard card;
    FeatureTileSet set;

    // The order of these calls gives the tile numbers the tests use: (0, 0) is 0, (1, 0) is 1 and
    // (0, 1) is 2.
    explicit Card(std::vector<uint8_t> section) {
        card.AddTile(0, 0, 1);
        card.AddTile(1, 0, 1);
        card.AddTile(0, 1, 1);
        card.SetSection(kSecType0Tiles, std::move(section));
    }
    // The set is opened only once the card itself is open, and a card error is returned in place
    // of the set's.
    int Open(int type = 0) {
        const int err = card.Open();
        return err != 0 ? err : set.Open(&card.db(), &card.tiles(), type);
    }
};

struct Point {
    int16_t x, y;
    bool operator==(const Point&) const = default;
};

// A function that returns a value can't use ASSERT, so a failed read is recorded here and the test
// carries on with whatever p holds.
Point At(const FeatureTileSet& s, uint32_t i) {
    Point p{-1, -1};
    EXPECT_EQ(s.GetPoint(i, &p.x, &p.y), 0) << "point " << i;
    return p;
}

TEST(FeatureTileSet, TileWithItems) {
    Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.set.LoadTileNo(0), 0);
    EXPECT_EQ(c.set.pointCount(), 5u);
    EXPECT_EQ(c.set.firstFeature(), 0u);
    EXPECT_EQ(c.set.itemCount(), 2);
    EXPECT_EQ(At(c.set, 4), (Point{32767, -32768}));
    int16_t x = 0, y = 0;
    // With five points the valid indexes are 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(c.set.GetPoint(5, &x, &y), -1);
    EXPECT_EQ(c.set.FindItem(3), 0);
    EXPECT_EQ(c.set.FindItem(7), 1);
    // Key 5 lies between the two stored keys, so a search that settles for the nearest key would
    // fail here.
    EXPECT_EQ(c.set.FindItem(5), FeatureTileSet::kNoItem);
    EXPECT_EQ(c.set.ItemPointCount(0), 2u);
    EXPECT_EQ(c.set.ItemPointCount(1), 3u);
    // The last item's points run to P: j = 2 is its last, j = 3 is none.
    ASSERT_EQ(c.set.GetItemPoint(1, 2, &x, &y), 0);
    EXPECT_EQ((Point{x, y}), (Point{32767, -32768}));
    EXPECT_EQ(c.set.GetItemPoint(1, 3, &x, &y), -1);
    // Item 0 starts at point 0, so j = 1 is point 1 of the tile.
    ASSERT_EQ(c.set.GetItemPoint(0, 1, &x, &y), 0);
    EXPECT_EQ((Point{x, y}), (Point{-5, 7}));
    EXPECT_EQ(c.set.GetItemPoint(2, 0, &x, &y), -1);
}

TEST(FeatureTileSet, TileWithoutItemsHasPoints) {
    Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.set.LoadTileAt(1, 0), 0);
    EXPECT_EQ(c.set.currentTile(), 1);
    EXPECT_EQ(c.set.itemCount(), 0);
    EXPECT_EQ(c.set.firstFeature(), 5u);
    // Point indexes count from the tile's own start: index 1 here is feature 5 + 1 = 6.
    EXPECT_EQ(At(c.set, 1), (Point{3, 4}));
    EXPECT_EQ(c.set.FindItem(0), FeatureTileSet::kNoItem);
    EXPECT_EQ(c.set.FindItem(3), FeatureTileSet::kNoItem);
    int16_t x = 0, y = 0;
    EXPECT_EQ(c.set.GetItemPoint(0, 0, &x, &y), -1);
}

TEST(FeatureTileSet, TilesWithoutABlock) {
    Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
    ASSERT_EQ(c.Open(), 0);
    int16_t x = 0, y = 0;
    // Tile 2 is on the map without a block, 3 is the first number past the three tiles, and 1000
    // and -1 are far outside on either side.
    for (int32_t tile : {2, 3, 1000, -1}) {
        SCOPED_TRACE(tile);
        // Tile 0 is loaded anew each round, so points or items left over from it would show in the
        // checks below.
        ASSERT_EQ(c.set.LoadTileNo(0), 0);
        EXPECT_EQ(c.set.LoadTileNo(tile), -1);
        // The second call must fail as well: a tile number remembered from a failed load must not
        // be answered as already loaded.
        EXPECT_EQ(c.set.LoadTileNo(tile), -1);
        EXPECT_FALSE(c.set.hasBlock());
        EXPECT_EQ(c.set.pointCount(), 0u);
        EXPECT_EQ(c.set.GetPoint(0, &x, &y), -1);
        EXPECT_EQ(c.set.GetItemPoint(0, 0, &x, &y), -1);
        EXPECT_EQ(c.set.FindItem(3), FeatureTileSet::kNoItem);
    }
    EXPECT_EQ(c.set.LoadTileAt(0, 1), -1);  // tile 2
    EXPECT_EQ(c.set.LoadTileAt(5, 5), -1);  // outside the map
    // A failed load must not stop a good tile from loading afterwards.
    EXPECT_EQ(c.set.LoadTileAt(0, 0), 0);
}

TEST(FeatureTileSet, TheLoadedTileIsNotReadAgain) {
    Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.set.LoadTileNo(0), 0);
    // Without its tile index the set could read no tile record at all.
    c.card.tiles().Close();
    EXPECT_EQ(c.set.LoadTileNo(0), 0);
    EXPECT_EQ(c.set.LoadTileAt(0, 0), 0);
    EXPECT_EQ(At(c.set, 2), (Point{100, -100}));
    // Tile 1 does have a block, so this failure proves that the closed index matters and that the
    // loads above were answered from memory.
    EXPECT_EQ(c.set.LoadTileNo(1), -1);
}

TEST(FeatureTileSet, OpenByType) {
    {
        Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
        EXPECT_EQ(c.Open(0), 0);
    }
    // The card carries only the type 0 section, so each of these types finds nothing to open. The
    // set must then stay closed and refuse loads.
    for (int type : {1, 2, 3, 4, 8, 128, -1}) {
        SCOPED_TRACE(type);
        Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
        EXPECT_EQ(c.Open(type), kMapErrMissing);
        EXPECT_FALSE(c.set.isOpen());
        EXPECT_EQ(c.set.LoadTileNo(0), -1);
    }
    // Layer name and block are the ones a good section would have; only the number differs from
    // the 0x2000 that opens in the damaged block test, and that alone must give a format error.
    cardbuilder::BlockLayerWriter other("featuretiles", 0x2001);
    other.SetBlock(0, cardbuilder::BuildFeatureTileBlock(Tiles()[0]));
    Card c(other.Build());
    EXPECT_EQ(c.Open(), kMapErrFormat);
    EXPECT_FALSE(c.set.isOpen());
}

TEST(FeatureTileSet, PoiSetTilesAreSectionOneOfExtraFileZero) {
    cardbuilder::ContainerWriter w;
    // This filler takes section 0, so that the tile set lands in section 1.
    w.AddSection(std::vector<uint8_t>(16, 0));
    // Only tile 1 has a block here, and it has five points. The card's own section has a block for
    // tile 0 and two points in tile 1, so the checks below tell which section was read.
    w.AddSection(cardbuilder::BuildFeatureTileSetSection({{1, Tiles()[0]}}));
    ContainerFile extra(1);
    ASSERT_EQ(extra.OpenMemory(w.Build()), 0);
    Card c(cardbuilder::BuildFeatureTileSetSection(Tiles()));
    // The card is opened without the set, because the extra file has to be attached before type
    // 128 can be opened.
    ASSERT_EQ(c.card.Open(), 0);
    ASSERT_EQ(c.card.db().SetExtraFile(&extra, 1 << 20), 0);
    ASSERT_EQ(c.set.Open(&c.card.db(), &c.card.tiles(), 128), 0);
    EXPECT_EQ(c.set.LoadTileNo(0), -1);
    ASSERT_EQ(c.set.LoadTileNo(1), 0);
    EXPECT_EQ(c.set.pointCount(), 5u);
    EXPECT_EQ(At(c.set, 1), (Point{-5, 7}));
    // The set is closed before the extra file it reads from is detached.
    c.set.Close();
    c.card.db().SetExtraFile(nullptr, 0);
}

TEST(FeatureTileSet, BlocksTooSmallForTheirArraysAreNone) {
    const std::vector<uint8_t> good = cardbuilder::BuildFeatureTileBlock(Tiles()[0]);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    // Overwrites one little-endian field in a copy of the good block, so each case differs from it
    // in a single value.
    auto patched = [&](size_t at, uint32_t v, int width) {
        std::vector<uint8_t> b = good;
        if (width == 4) {
            PutU32le(b.data() + at, v);
        } else {
            PutU16le(b.data() + at, static_cast<uint16_t>(v));
        }
        return b;
    };
    cases.push_back({"points past the block", patched(0, 7, 4)});
    // Multiplied by the size of a point, this count no longer fits in 32 bits, so a size check
    // that wraps could let it through.
    cases.push_back({"huge point count", patched(0, 0xFFFFFFFFu, 4)});
    cases.push_back({"huge item count", patched(8, 0xFFFF, 2)});
    // Eight bytes end just before the item count, which the case above patches at offset 8.
    cases.push_back({"shorter than its head", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cardbuilder::BlockLayerWriter layer("featuretiles", 0x2000);
        layer.SetBlock(0, k.block);
        Card c(layer.Build());
        // Opening succeeds in spite of the damaged block; the damage shows only when the tile is
        // loaded.
        ASSERT_EQ(c.Open(), 0);
        EXPECT_EQ(c.set.LoadTileNo(0), -1);
        int16_t x = 0, y = 0;
        EXPECT_EQ(c.set.GetPoint(0, &x, &y), -1);
        EXPECT_EQ(c.set.FindItem(7), FeatureTileSet::kNoItem);
    }
}

TEST(FeatureTileSet, ItemStartsPastTheirTileStayInside) {
    FeatureTileSpec t = Tiles()[0];
    // Item 0 starts at the last point, 4, and its end, taken from the next item's start, lies far
    // past the five points.
    t.items = {{3, 4}, {7, 0xFFFFFFF0u}};
    std::map<uint32_t, FeatureTileSpec> tiles = {{0, t}};
    Card c(cardbuilder::BuildFeatureTileSetSection(tiles));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.set.LoadTileNo(0), 0);
    int16_t x = 0, y = 0;
    EXPECT_EQ(c.set.GetItemPoint(0, 0, &x, &y), 0);
    EXPECT_EQ(c.set.GetItemPoint(0, 1, &x, &y), -1);
    // 0xFFFFFFF0 + 0x10 wraps to 0 in 32 bits, which would pass for the tile's first point.
    EXPECT_EQ(c.set.GetItemPoint(1, 0x10, &x, &y), -1);
    // The count is 0 although j = 0 still yields point 4: a range that ends past the tile is not
    // cut down to fit.
    EXPECT_EQ(c.set.ItemPointCount(0), 0u);
    EXPECT_EQ(c.set.ItemPointCount(1), 0u);
}

}  // namespace
}  // namespace nav::search::tile_set_test
