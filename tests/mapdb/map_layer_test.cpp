/*
 * Checks how MapLayer and TileIndex read block layers and tile indexes, and how their writers
 * refuse output that offsets cannot address. SampleLayer and SampleTiles make the bytes, a test
 * may damage them, and the fixture's Build wraps them in a container and opens it as file, then
 * database, then layer numbering. Readers are opened on that database afterwards, by section
 * number or through the numbering. Many expected values follow from the sample's exact byte
 * layout, so a changed block size or tile moves offsets that later tests rely on.
 */
#include "nav/mapdb/map_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/test/container_bytes.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using cardbuilder::BlockLayerWriter;
using cardbuilder::ContainerOptions;
using cardbuilder::ContainerWriter;
using cardbuilder::TileIndexWriter;
using cardbuilder::TileRecord;

// Must equal 1 << pageShift in the fixture's Build; the cache there is sized as 16 of these.
constexpr uint32_t kLayerPage = 1024;

// Adding 100 keeps the pattern numbers of blocks apart from 1 and 2, which the filler sections
// use, so a read from the wrong section does not match.
std::vector<uint8_t> BlockOf(uint32_t tile, size_t size) { return test::PatternBytes(tile + 100, size); }

// Tiles 0 (24 bytes), 1 (688), 2 (40 bytes, across the page edge at
// 5120), 300 and 800; tile 3 has no block, group 2 (tiles 512-767) none at
// all.
BlockLayerWriter SampleLayer(uint8_t width = 0) {
    BlockLayerWriter w("roads0", 0x2000, 0xABCD);
    w.SetSpecificHeader({1, 2, 3});
    // Directory 4096..4127, group 0's table of 257 bytes, base 4392: tile 0
    // at 4392, tile 1 at 4416, tile 2 at 5104.
    w.SetBlock(0, BlockOf(0, 24));
    // At 688 bytes this is the largest block, which the header tests expect. It also pushes tile 2
    // to 5104, so that 16 of its 40 bytes lie before the page edge at 5120 and 24 behind it.
    w.SetBlock(1, BlockOf(1, 688));
    w.SetBlock(2, BlockOf(2, 40));
    // A group covers 256 tiles: 300 is entry 44 of group 1, and 800 is entry 32 of group 3.
    w.SetBlock(300, BlockOf(300, 64));
    w.SetBlock(800, BlockOf(800, 16));
    // With width 0 group 0 still gets one-byte entries, as its table of 257 bytes shows: its
    // blocks take 752 bytes, which is 94 units of 8.
    w.SetOffsetWidth(width);
    return w;
}

// Tiles are numbered in the order added, by row and then by column, and those numbers select the
// layer's blocks. Column 12 and row 21 are left out so that lookups can miss inside the bounds.
// The two lists of a tile are its link counts and node counts for the five road levels.
TileIndexWriter SampleTiles() {
    TileIndexWriter t("tiles");
    t.AddTile({10, 20, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    t.AddTile({11, 20, {}, {}});
    t.AddTile({13, 20, {11, 0, 0, 0, 12}, {13, 0, 0, 0, 14}});
    t.AddTile({10, 22, {}, {}});
    return t;
}

class MapLayerTest : public ::testing::Test {
protected:
    // Sections 0 and 1 filler, 2 the tile index (the numbering's slot 117),
    // 3 the block layer.
    void Build(const std::vector<uint8_t>& layer, const std::vector<uint8_t>& tiles) {
        ContainerOptions o;
        o.pageShift = 10;
        ContainerWriter w(o);
        w.AddSection(test::PatternBytes(1, 100));
        w.AddSection(test::PatternBytes(2, 100));
        w.AddSection(tiles);
        w.AddSection(layer);
        ASSERT_EQ(file_.OpenHostFile(test::WriteContainer(dir_, "map.zfs", w)), 0);
        ASSERT_EQ(db_.Open(&file_, 16 * kLayerPage), 0);
        // TileIndex::Open gets no section number and depends on the slots filled here, so a test
        // that uses it needs this call first.
        NumberMapLayers(db_.layers(), 1, false, false, false, false, false, false);
    }

    // Members are destroyed in reverse order: the database goes before the file it points to, and
    // the file before the directory that holds it.
    test::TempDir dir_;
    ContainerFile file_{1};
    MapDb db_;
};

TEST_F(MapLayerTest, HeaderIsRead) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    MapLayer layer;
    ASSERT_EQ(layer.Open(&db_, 3, false), 0);
    EXPECT_STREQ(layer.name(), "roads0");
    EXPECT_EQ(layer.magic(), 0x1500);
    EXPECT_EQ(layer.version(), 0x2000);
    EXPECT_EQ(layer.largestBlockSize(), 688u);
    EXPECT_EQ(layer.layerWord(), 0xABCDu);
}

TEST_F(MapLayerTest, LargestBlockSizeIsRaisedToAMultipleOf8) {
    BlockLayerWriter w = SampleLayer();
    // 689 is one more than 86 units of 8, so the reader has to report 87 units, 696 bytes.
    w.SetLargestBlockSize(689);
    Build(w.Build(), SampleTiles().Build());
    MapLayer layer;
    ASSERT_EQ(layer.Open(&db_, 3, false), 0);
    EXPECT_EQ(layer.largestBlockSize(), 696u);
}

TEST_F(MapLayerTest, OpenErrors) {
    std::vector<uint8_t> bad = SampleLayer().Build();
    bad[16] = 0x00;  // magic 0x1500 -> 0x1400
    bad[17] = 0x14;
    Build(bad, SampleTiles().Build());
    MapLayer layer;
    EXPECT_EQ(layer.Open(&db_, 3, false), -101);
    // The container has sections 0 to 3, so 4 is the first number that does not exist. A missing
    // section gives -105, a header that does not match gives -101.
    EXPECT_EQ(layer.Open(&db_, 4, false), -105);
    EXPECT_EQ(layer.Open(&db_, 0, true), -105);  // no extra file
}

// WithParamInterface adds the parameter without a second ::testing::Test base, since MapLayerTest
// already brings one.
class MapLayerWidths : public MapLayerTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(MapLayerWidths, BlocksReadBackAtEveryOffsetWidth) {
    Build(SampleLayer(GetParam()).Build(), SampleTiles().Build());
    MapLayer layer;
    ASSERT_EQ(layer.Open(&db_, 3, false), 0);
    struct Row {
        int32_t tile;
        size_t size;  // 0: no block
    };
    // The misses differ in kind: 3 and 299 have a group table but no block, 600 lies in the empty
    // group 2, and 5000 would be in group 19, behind the directory's four entries.
    for (const Row r : {Row{0, 24}, Row{1, 688}, Row{2, 40}, Row{3, 0}, Row{300, 64}, Row{299, 0},
                        Row{600, 0}, Row{800, 16}, Row{5000, 0}}) {
        SCOPED_TRACE(r.tile);
        if (r.size == 0) {
            EXPECT_EQ(layer.LoadBlock(r.tile, 1, 2), -1);
            // Tile 3 comes right after a successful load of tile 2, so this also shows that a miss
            // drops the earlier block.
            EXPECT_EQ(layer.block(), nullptr);
            continue;
        }
        ASSERT_EQ(layer.LoadBlock(r.tile, 1, 2), 0);
        EXPECT_EQ(layer.blockSize(), r.size);
        EXPECT_EQ(std::vector<uint8_t>(layer.block(), layer.block() + r.size), BlockOf(r.tile, r.size));
        EXPECT_EQ(layer.currentTile(), r.tile);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, MapLayerWidths, ::testing::Values(0, 1, 2, 3, 4));

TEST_F(MapLayerTest, BlockAcrossAPageEdgeIsCopiedAndTheCopyReused) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    MapLayer layer;
    ASSERT_EQ(layer.Open(&db_, 3, false), 0);
    ASSERT_EQ(layer.LoadBlock(2, 0, 0), 0);
    EXPECT_TRUE(layer.blockIsCopy());
    ASSERT_EQ(layer.LoadBlock(0, 0, 0), 0);
    EXPECT_FALSE(layer.blockIsCopy());
    // Kept as an address by which to ask for the page's use count; its bytes are not read through
    // this pointer, so it may outlive the layer's hold on the page.
    const uint8_t* tile0 = layer.block();
    EXPECT_EQ(db_.MainUseCount(tile0), 1);  // the layer holds its page
    // Back to tile 2: served from the copy without a read, so the mapped
    // page of tile 0 is still held.
    ASSERT_EQ(layer.LoadBlock(2, 0, 0), 0);
    EXPECT_TRUE(layer.blockIsCopy());
    EXPECT_EQ(db_.MainUseCount(tile0), 1);
    EXPECT_EQ(std::vector<uint8_t>(layer.block(), layer.block() + 40), BlockOf(2, 40));
    // A tile in another page lets tile 0's page go.
    ASSERT_EQ(layer.LoadBlock(300, 0, 0), 0);
    EXPECT_EQ(db_.MainUseCount(tile0), 0);
    layer.Close();
    EXPECT_EQ(db_.MainUseCount(tile0), 0);
}

TEST_F(MapLayerTest, TileWithoutBlockStaysCurrent) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    MapLayer layer;
    ASSERT_EQ(layer.Open(&db_, 3, false), 0);
    EXPECT_EQ(layer.LoadBlock(3, 4, 5), -1);
    EXPECT_EQ(layer.currentTile(), 3);
    EXPECT_EQ(layer.tileColumn(), 4);
    // Asking again for the current tile must still report the missing block, not take the
    // unchanged tile number for success.
    EXPECT_EQ(layer.LoadBlock(3, 4, 5), -1);
}

TEST_F(MapLayerTest, DamagedDirectoriesGiveNoBlock) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        // The tile whose load runs into the damage.
        int32_t tile;
    };
    const std::vector<Case> cases = {
        {"end before start",
         [](auto& b) {
             // A directory entry is two words: the table's offset in the low 28 bits of the first,
             // the group's base in the second. Setting the first table entry to 0xF0 makes tile 0
             // start at unit 240 while it ends at unit 3.
             const uint32_t table = GetU32le(b.data() + 4096) & 0x0FFFFFFF;
             b[table] = 0xF0;
         },
         0},
        {"group base past 32 bits", [](auto& b) { PutU32le(b.data() + 4096 + 4, 0xFFFFFFF0); }, 0},
        {"group base past the section", [](auto& b) { PutU32le(b.data() + 4096 + 4, 0x00FFFFF0); }, 0},
        {"table past the section", [](auto& b) { PutU32le(b.data() + 4096, 0x0FFFFFF0); }, 0},
        {"crossing block larger than the largest", [](auto& b) { PutU32le(b.data() + 20, 8); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = SampleLayer().Build();
        c.damage(bytes);
        file_.Close();
        db_.Close();
        Build(bytes, SampleTiles().Build());
        MapLayer layer;
        // Opening still succeeds, as these faults come to light when a block is looked up. For
        // example, base 0xFFFFFFF0 plus tile 0's 24 bytes would wrap to 8 in 32 bits, and tile 2
        // needs a 40-byte copy although the header allows 8.
        ASSERT_EQ(layer.Open(&db_, 3, false), 0);
        EXPECT_EQ(layer.LoadBlock(c.tile, 0, 0), -1);
    }
}

TEST_F(MapLayerTest, TileIndexFindsAndReadsTiles) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    TileIndex index;
    ASSERT_EQ(index.Open(&db_), 0);
    EXPECT_EQ(index.tileCount(), 4u);
    const TileBounds b = index.GetBounds();
    EXPECT_EQ(b.minColumn, 10);
    EXPECT_EQ(b.minRow, 20);
    EXPECT_EQ(b.maxColumn, 13);
    EXPECT_EQ(b.maxRow, 22);
    struct Row {
        int32_t column, row, tile;
    };
    // Besides hits, this tries the gap at column 12, the empty row 21, a column missing from an
    // existing row, and places one step outside the bounds on each side.
    for (const Row r : {Row{10, 20, 0}, Row{11, 20, 1}, Row{12, 20, -1}, Row{13, 20, 2},
                        Row{14, 20, -1}, Row{9, 20, -1}, Row{10, 21, -1}, Row{10, 22, 3},
                        Row{11, 22, -1}, Row{10, 19, -1}, Row{10, 23, -1}}) {
        SCOPED_TRACE(::testing::Message() << r.column << "," << r.row);
        EXPECT_EQ(index.FindTile(r.column, r.row), r.tile);
    }
    int16_t col = 0, row = 0;
    std::array<uint16_t, kRoadLevels> links{}, nodes{};
    ASSERT_EQ(index.ReadTile(2, &col, &row, &links, &nodes), 1);
    EXPECT_EQ(col, 13);
    EXPECT_EQ(row, 20);
    EXPECT_EQ(links, (std::array<uint16_t, 5>{11, 0, 0, 0, 12}));
    EXPECT_EQ(nodes, (std::array<uint16_t, 5>{13, 0, 0, 0, 14}));
    // Either count array may be null when the caller does not need it.
    EXPECT_EQ(index.ReadTile(0, &col, &row, nullptr, &nodes), 1);
    EXPECT_EQ(nodes[4], 10);
    EXPECT_EQ(index.ReadTile(4, &col, &row, nullptr, nullptr), 0);
    EXPECT_EQ(index.ReadTile(-1, &col, &row, nullptr, nullptr), 0);
}

TEST_F(MapLayerTest, TileIndexErrors) {
    std::vector<uint8_t> tiles = SampleTiles().Build();
    tiles[17] = 0x21;  // version 0x2100
    Build(SampleLayer().Build(), tiles);
    TileIndex index;
    EXPECT_EQ(index.Open(&db_), -101);
    EXPECT_EQ(index.OpenSection(&db_, 9), -105);
    // With the slot marked absent, Open fails like a missing section although section 2 is still
    // in the container.
    db_.layers().slots[kSlotTileIndex] = LayerNumbering::kAbsent;
    EXPECT_EQ(index.Open(&db_), -105);
}

// The route search sizes its closed set by the tile count, so a count is
// taken only when the section holds its records. The sample index puts
// its records at 556 in a section of one 1024-byte page: room for 19.
TEST_F(MapLayerTest, TileIndexRefusesCountsItsSectionCannotHold) {
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t recordsAt;
        int result;
    };
    // A record takes 24 bytes: 556 + 19 * 24 = 1012 fits in 1024, 20 records would end at 1036.
    // 0x0AAAAAAB * 24 is 2^32 + 8, so a 32-bit product would be 8 and seem to fit. Likewise
    // 0xFFFFFFF0 + 24 would wrap to 8.
    const Case cases[] = {
        {"as written", 4, 556, 0},
        {"up to the end of the page", 19, 556, 0},
        {"one past the page", 20, 556, -101},
        {"a claim of two thousand million", 0x7FFFFFF0u, 556, -101},
        {"a count whose records wrap 32 bits", 0x0AAAAAABu, 556, -101},
        {"records behind the section", 1, 1024, -101},
        {"records offset near 4 GiB", 1, 0xFFFFFFF0u, -101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> tiles = SampleTiles().Build();
        // Guards the numbers above: 556 + 4 * 24 = 652. If the sample changes, this fails before
        // the patches below hit other fields.
        ASSERT_EQ(tiles.size(), 652u);
        PutU32le(tiles.data() + 28, c.count);
        PutU32le(tiles.data() + 32, c.recordsAt);
        file_.Close();
        db_.Close();
        Build(SampleLayer().Build(), tiles);
        TileIndex index;
        EXPECT_EQ(index.Open(&db_), c.result);
        if (c.result == 0) {
            EXPECT_EQ(index.tileCount(), c.count);
        } else {
            // A refused count must not stay readable, or a caller could still size its memory by
            // it.
            EXPECT_EQ(index.tileCount(), 0u);
        }
    }
}

// Layer sections are addressed with 32-bit offsets, a group's table with
// 28 bits and its blocks with offsets of the group's width: what they
// cannot hold is refused, never cut. The 4 GiB limit is forced down.
TEST(LayerWriterLimits, SectionsTheOffsetsCannotAddressAreRefused) {
    struct Case {
        const char* what;
        uint64_t limit;
        uint8_t width;
        bool built;
        const char* says;
    };
    // The sample layer ends at 5752 bytes: group 0's blocks end at 5144,
    // group 1's at 5472, group 3's behind them.
    const Case cases[] = {
        {"as written", 0, 0, true, ""},
        {"limit at its size", 5752, 0, true, ""},
        {"limit one byte short", 5751, 0, false, "address at most 5751"},
        {"limit inside the first group", 5000, 0, false, "address at most 5000"},
        {"forced one-byte offsets for 94 units", 0, 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockLayerWriter w = SampleLayer(c.width);
        w.SetSizeLimit(c.limit);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(w.Build(&bytes, &error), c.built) << error;
        if (c.built) {
            // The sample's 94 units fit one-byte offsets, so forcing that width must give the same
            // bytes as the other Build overload.
            EXPECT_EQ(bytes, w.Build());
            EXPECT_EQ(bytes.size(), 5752u);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    // 300 units of 8 bytes in one group: one-byte offsets cannot count them.
    BlockLayerWriter wide("wide");
    // One byte counts to 255, so 300 units need the two-byte offsets set further down.
    wide.SetBlock(0, std::vector<uint8_t>(8 * 300, 1));
    wide.SetOffsetWidth(1);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(wide.Build(&bytes, &error));
    EXPECT_NE(error.find("more than offsets of 1 bytes count"), std::string::npos) << error;
    wide.SetOffsetWidth(2);
    EXPECT_TRUE(wide.Build(&bytes, &error));

    TileIndexWriter index = SampleTiles();
    index.SetSizeLimit(651);
    EXPECT_FALSE(index.Build(&bytes, &error));
    EXPECT_NE(error.find("address at most 651"), std::string::npos) << error;
    index.SetSizeLimit(652);
    EXPECT_TRUE(index.Build(&bytes, &error));
    TileIndexWriter span;
    // Both columns fit 16 bits, but the span from -32768 to 32767 counts 65536 columns, one more
    // than an unsigned 16-bit number holds.
    span.AddTile({-32768, 0, {}, {}});
    span.AddTile({32767, 0, {}, {}});
    EXPECT_FALSE(span.Build(&bytes, &error));
    EXPECT_NE(error.find("65536 columns"), std::string::npos) << error;
}

TEST_F(MapLayerTest, IndexedLayerKeepsTheTileCounts) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    TileIndex index;
    ASSERT_EQ(index.Open(&db_), 0);
    MapLayer layer;
    ASSERT_EQ(layer.OpenIndexed(&index, &db_, 3, false), 0);
    // LoadTileNo takes just the number; column and counts come from the index record, here tile 0
    // at column 10.
    ASSERT_EQ(layer.LoadTileNo(0), 0);
    EXPECT_EQ(layer.tileColumn(), 10);
    EXPECT_EQ(layer.linkCounts()[2], 3);
    EXPECT_EQ(layer.nodeCounts()[0], 6);
    EXPECT_EQ(layer.LoadTileNo(3), -1);  // in the index, no block
    EXPECT_EQ(layer.LoadTileNo(7), -1);  // not in the index
    layer.Reset();
    EXPECT_EQ(layer.linkCounts()[2], 0);
    EXPECT_EQ(layer.stream(), nullptr);
}

// Makes the protected SelectTile and levelRange_ reachable and counts the ResetTile calls, the
// hook by which a derived reader drops its state for the old tile.
class ProbeLevel final : public MapLayer {
public:
    void ResetTile() override { ++resets; }
    int Select(int32_t n, const LevelTileRange& r) { return SelectTile(n, 3, 4, r); }
    const LevelTileRange& range() const { return levelRange_; }
    int resets = 0;
};

TEST_F(MapLayerTest, SelectTileResetsTheReaderOncePerNewTile) {
    Build(SampleLayer().Build(), SampleTiles().Build());
    ProbeLevel level;
    ASSERT_EQ(level.Open(&db_, 3, false), 0);
    ASSERT_EQ(level.Select(0, {1, 2, 3, 4}), 0);
    EXPECT_EQ(level.resets, 1);
    EXPECT_EQ(level.range().nodeCount, 4);
    // Selecting the current tile again neither resets the reader nor takes the new range:
    // firstLink stays 1, not 9.
    EXPECT_EQ(level.Select(0, {9, 9, 9, 9}), 0);
    EXPECT_EQ(level.resets, 1);
    EXPECT_EQ(level.range().firstLink, 1);
    // A tile without a block still becomes current, so the reader is reset once although the call
    // fails; the repeat fails without another reset.
    EXPECT_EQ(level.Select(3, {5, 6, 7, 8}), -1);
    EXPECT_EQ(level.resets, 2);
    EXPECT_EQ(level.Select(3, {5, 6, 7, 8}), -1);
    EXPECT_EQ(level.resets, 2);
}

}  // namespace
}  // namespace nav
