/*
 * Checks the table that records, for closed link directions, a code leading back toward the start
 * of a search, and the arena that can hold it. A test opens a table, adds a tile with its number
 * of links and closes link words; Close and EnsureLink take no tile and act on the one added last.
 * A code is a row of 4-bit slots naming arms, with 0xF for an empty slot and 0xFFFF for a start.
 * The path calls walk those codes through a stepper, here a map the test fills, so no map data is
 * needed.
 */
#include "nav/routing/node_table.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "link_refs.h"

namespace nav {
namespace {

using test::L;

// Arms by (link word, forward flag, arm index); every link lies in tile 0
// unless its column says otherwise (tile number = column).
class FakeStepper : public ArmStepper {
public:
    void Add(uint16_t from, bool forward, int arm, LinkRef to) { arms_[{from, forward, arm}] = to; }
    // Only the link's word is looked up, so links with the same word in two tiles would share
    // their arms. An unknown arm gives -1 and leaves the outputs untouched, which lets a test make
    // a walk fail.
    int StepArm(const LinkRef& link, int32_t, bool forward, int arm, LinkRef* out,
                int32_t* outTileNo) override {
        auto it = arms_.find({link.word, forward, arm});
        if (it == arms_.end()) return -1;
        *out = it->second;
        *outTileNo = it->second.column;
        ++steps;
        return 0;
    }
    int steps = 0;

private:
    std::map<std::tuple<uint16_t, bool, int>, LinkRef> arms_;
};

// Bits 0x4000 and 0x8000 of a link word choose the direction and the low bits the link number, so
// link 7 is closed twice here, with a code for each direction. Format 1 reads back slots 0 and 1,
// 0xFF1A as 0x1A; format 2 further down reads back all four.
TEST(NodeTableTest, DirectionsAreClosedApartAndShareCodeBytes) {
    NodeTable t;
    ASSERT_EQ(t.Open(4, 1, nullptr, nullptr), 0);
    EXPECT_TRUE(t.twoSlotFormat());
    ASSERT_EQ(t.AddTile(2, 10), 0);
    ASSERT_EQ(t.Close(0x4000 | 7, 0xFFF3), 0);
    EXPECT_EQ(t.IsClosed(2, 0x4000 | 7), 1);
    EXPECT_EQ(t.IsClosed(2, 0x8000 | 7), 0);
    ASSERT_EQ(t.Close(0x8000 | 7, 0xFF1A), 0);
    EXPECT_EQ(t.IsClosed(2, 0x8000 | 7), 1);
    // Two slots: the high slots are not kept on formats 1 and 4.
    EXPECT_EQ(t.CodeOf(2, 0x4000 | 7), 0xF3);
    EXPECT_EQ(t.CodeOf(2, 0x8000 | 7), 0x1A);
    EXPECT_EQ(t.IsClosed(1, 0x4000 | 7), 0);   // tile not registered
    EXPECT_EQ(t.IsClosed(2, 0x4000 | 12), 0);  // beyond the tile's range

    NodeTable four;
    ASSERT_EQ(four.Open(4, 2, nullptr, nullptr), 0);
    ASSERT_EQ(four.AddTile(0, 4), 0);
    ASSERT_EQ(four.Close(0x8000 | 3, 0x2F51), 0);
    EXPECT_EQ(four.CodeOf(0, 0x8000 | 3), 0x2F51);
}

// The outer loop starts from a fresh table, the inner one uses the same table again after Reset.
// Both rounds must give the same two-link path.
TEST(NodeTableTest, ResetForgetsEverythingAndARerunMatches) {
    FakeStepper s;
    s.Add(0x8000 | 2, false, 0, L(0x8000 | 1));
    for (int run = 0; run < 2; ++run) {
        NodeTable t;
        ASSERT_EQ(t.Open(1, 1, nullptr, nullptr), 0);
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again);
            ASSERT_EQ(t.AddTile(0, 5), 0);
            ASSERT_EQ(t.Close(0x8000 | 1, 0xFFFF), 0);
            ASSERT_EQ(t.Close(0x8000 | 2, 0xFFF0), 0);
            std::vector<LinkRef> path;
            // Link 2 holds 0xFFF0, so slot 0 names arm 0, which leads to link 1, whose 0xFFFF ends
            // the walk.
            ASSERT_EQ(t.ExtractPath(L(0x8000 | 2), 0, false, s, &path), 2);
            EXPECT_EQ(path[0].word, 0x8000 | 1);
            EXPECT_EQ(path[1].word, 0x8000 | 2);
            t.Reset();
            EXPECT_EQ(t.IsClosed(0, 0x8000 | 1), 0);
            EXPECT_EQ(t.IsClosed(0, 0x8000 | 2), 0);
            EXPECT_EQ(t.recordCount(), 0);
        }
    }
}

TEST(NodeTableTest, ExtractPathOrdersByDirectionAndStopsAtStart) {
    FakeStepper s;
    // Forward table: 3 began at a node whose arm 1 is 2; 2's start node has 1
    // as arm 0 (in tile 1, crossing the edge).
    s.Add(0x8000 | 3, false, 1, L(0x8000 | 2));
    s.Add(0x8000 | 2, false, 0, L(0x4000 | 1, 1));
    NodeTable t;
    ASSERT_EQ(t.Open(2, 1, nullptr, nullptr), 0);
    ASSERT_EQ(t.AddTile(1, 4), 0);
    // This link lands in tile 1 because that tile was added last. Adding tile 0 before this line
    // would close it in the wrong tile.
    ASSERT_EQ(t.Close(0x4000 | 1, 0xFFFF), 0);
    ASSERT_EQ(t.AddTile(0, 4), 0);
    ASSERT_EQ(t.Close(0x8000 | 2, 0xFFF0), 0);
    ASSERT_EQ(t.Close(0x8000 | 3, 0xFFF1), 0);

    std::vector<LinkRef> path;
    // A link that is itself a start gives a path of one. The next call reuses the vector and must
    // replace its content: had it appended, path[2] would be link 2 and not link 3.
    ASSERT_EQ(t.ExtractPath(L(0x4000 | 1, 1), 1, false, s, &path), 1);
    ASSERT_EQ(t.ExtractPath(L(0x8000 | 3), 0, false, s, &path), 3);
    EXPECT_EQ(path[0].word, 0x4000 | 1);
    EXPECT_EQ(path[0].column, 1);
    EXPECT_EQ(path[2].word, 0x8000 | 3);

    LinkRef start;
    int32_t startTile = -1;
    EXPECT_EQ(t.TraceToStart(L(0x8000 | 3), 0, false, s, &start, &startTile), 3);
    EXPECT_EQ(start.word, 0x4000 | 1);
    EXPECT_EQ(startTile, 1);

    // VerifyPath takes the links in walking order, from the end back to the start, the reverse of
    // what ExtractPath gives for this direction. The second list fails because arm 1 of link 3
    // leads to link 2, not to link 1.
    const LinkRef links[3] = {L(0x8000 | 3), L(0x8000 | 2), L(0x4000 | 1, 1)};
    const int32_t tiles[3] = {0, 0, 1};
    EXPECT_EQ(t.VerifyPath(3, links, tiles, false, s, 0), 1);
    const LinkRef wrong[2] = {L(0x8000 | 3), L(0x8000 | 1)};
    EXPECT_EQ(t.VerifyPath(2, wrong, tiles, false, s, 0), 0);

    // The backward table keeps the walk's order: meeting link first.
    FakeStepper b;
    b.Add(0x8000 | 5, true, 2, L(0x8000 | 6));
    NodeTable bt;
    ASSERT_EQ(bt.Open(1, 1, nullptr, nullptr), 0);
    ASSERT_EQ(bt.AddTile(0, 8), 0);
    ASSERT_EQ(bt.Close(0x8000 | 6, 0xFFFF), 0);
    ASSERT_EQ(bt.Close(0x8000 | 5, 0xFFF2), 0);
    ASSERT_EQ(bt.ExtractPath(L(0x8000 | 5), 0, true, b, &path), 2);
    EXPECT_EQ(path[0].word, 0x8000 | 5);
    EXPECT_EQ(path[1].word, 0x8000 | 6);
}

// One code can cover several steps. For 0xFF13 on link 9 the empty slots 3 and 2 are passed over,
// slot 1 takes arm 1 to link 8 and slot 0 takes arm 3 to link 7. Link 8 is not closed itself, yet
// it counts in the path of three.
TEST(NodeTableTest, MultiSlotCodesStepOncePerSlotHighestFirst) {
    FakeStepper s;
    s.Add(0x8000 | 9, false, 3, L(0x8000 | 8));
    s.Add(0x8000 | 8, false, 1, L(0x8000 | 7));
    NodeTable t;
    ASSERT_EQ(t.Open(1, 2, nullptr, nullptr), 0);
    ASSERT_EQ(t.AddTile(0, 10), 0);
    ASSERT_EQ(t.Close(0x8000 | 7, 0xFFFF), 0);
    ASSERT_EQ(t.Close(0x8000 | 9, 0xFF13), 0);  // slot 1 = 1, slot 0 = 3
    std::vector<LinkRef> path;
    // Slot 1 first from 9 (arm 1 is unknown there), so order matters.
    FakeStepper s2;
    s2.Add(0x8000 | 9, false, 1, L(0x8000 | 8));
    s2.Add(0x8000 | 8, false, 3, L(0x8000 | 7));
    ASSERT_EQ(t.ExtractPath(L(0x8000 | 9), 0, false, s2, &path), 3);
    EXPECT_EQ(path[0].word, 0x8000 | 7);
    EXPECT_EQ(t.ExtractPath(L(0x8000 | 9), 0, false, s, &path), -1);
}

// A tile's range can grow while nothing in it is closed: ensuring link 11 makes it 12 links,
// numbers 0 to 11. After the first Close, adding the tile with 20 links still succeeds but the
// range stays at 12, so link 12 is refused. Both directions share the range.
TEST(NodeTableTest, TileRangeGrowsOnlyUntilCodesExist) {
    NodeTable t;
    ASSERT_EQ(t.Open(3, 1, nullptr, nullptr), 0);
    ASSERT_EQ(t.AddTile(1, 4), 0);
    EXPECT_EQ(t.selectedLinks(), 4);
    ASSERT_EQ(t.AddTile(1, 9), 0);  // more levels loaded before any close
    EXPECT_EQ(t.selectedLinks(), 9);
    EXPECT_EQ(t.EnsureLink(0x8000 | 11), 1);
    EXPECT_EQ(t.selectedLinks(), 12);
    ASSERT_EQ(t.Close(0x8000 | 11, 0xFFFF), 0);
    ASSERT_EQ(t.AddTile(1, 20), 0);
    EXPECT_EQ(t.selectedLinks(), 12);
    EXPECT_EQ(t.EnsureLink(0x8000 | 12), 0);
    EXPECT_EQ(t.EnsureLink(0x4000 | 11), 1);
    EXPECT_EQ(t.AddTile(3, 1), kRouteNoMemory);  // not a tile of the map
}

TEST(NodeTableTest, HeapCodesSurviveGrowthAcrossManyTiles) {
    NodeTable t;
    ASSERT_EQ(t.Open(5000, 2, nullptr, nullptr), 0);
    // The arm, tile % 15, stays within 0 to 14, so no code here turns into 0xFFFF, the mark of a
    // start.
    for (int32_t tile = 0; tile < 5000; ++tile) {
        ASSERT_EQ(t.AddTile(tile, 300), 0);
        ASSERT_EQ(t.Close(static_cast<uint16_t>(0x4000 | (tile % 300)),
                          static_cast<uint16_t>(0xFFF0 | (tile % 15))), 0);
    }
    EXPECT_GT(t.recordCount(), 2048);
    for (int32_t tile = 0; tile < 5000; tile += 97) {
        EXPECT_EQ(t.CodeOf(tile, static_cast<uint16_t>(0x4000 | (tile % 300))),
                  0xFFF0 | (tile % 15));
    }
}

// The code arena of arena B is one block. A search that needs more fails
// with -104 and never writes past it (the arena here is exactly one block,
// so a stray write would leave the allocation).
TEST(NodeTableTest, ArenaBlockIsNeverOverrun) {
    MemArena a(1 << 16, 0);
    MemArena b(8192, 8192);
    ASSERT_NE(b.base(), nullptr);
    NodeTable t;
    ASSERT_EQ(t.Open(64, 2, &a, &b), 0);
    ASSERT_EQ(t.AddTile(0, 1), kRouteNoMemory);  // tile maps not taken yet
    ASSERT_EQ(t.UseArena(1), 0);
    int closed = 0, rc = 0;
    for (int32_t tile = 0; tile < 64 && rc == 0; ++tile) {
        // Adding the tile succeeds even when its codes will not fit; the shortage shows at its
        // first Close. 1000 links in two directions need 2000 codes of 2 bytes and 2000 closed
        // bits, together 4250 bytes, so a second tile would bring the total to 8500.
        ASSERT_EQ(t.AddTile(tile, 1000), 0);
        rc = t.Close(0x8000 | 999, 0xFFFF);
        if (rc == 0) ++closed;
    }
    EXPECT_EQ(rc, kRouteNoMemory);
    EXPECT_EQ(closed, 1);  // 4000 + 250 bytes per tile in an 8192-byte block
    EXPECT_LE(t.arenaUsed(), 8192u);
    EXPECT_EQ(t.arenaCapacity(), 8192u);
    EXPECT_EQ(t.IsClosed(0, 0x8000 | 999), 1);
    // Reset returns the code block to arena B, and the next Close takes it again in full, even for
    // a tile of 10 links. The tile maps in arena A outlive Reset, as AddTile works without a new
    // UseArena(1); UseArena(0) gives them back.
    t.Reset();
    EXPECT_EQ(b.used(), 0u);
    ASSERT_EQ(t.AddTile(5, 10), 0);
    EXPECT_EQ(t.Close(0x4000 | 3, 0xFFFF), 0);
    EXPECT_EQ(b.used(), 8192u);
    t.UseArena(0);
    EXPECT_EQ(a.used(), 0u);
}

// 64 bytes cannot hold the maps for 1000 tiles. The failed UseArena must leave nothing taken, and
// tiles are refused afterwards.
TEST(NodeTableTest, SmallArenaARefusesTileMaps) {
    MemArena a(64, 0);
    NodeTable t;
    ASSERT_EQ(t.Open(1000, 1, &a, nullptr), 0);
    EXPECT_EQ(t.UseArena(1), kRouteNoMemory);
    EXPECT_EQ(a.used(), 0u);
    EXPECT_EQ(t.AddTile(0, 1), kRouteNoMemory);
}

// Take(5) uses up 8 bytes. Take(9) would need 12 with 8 left, so it fails and changes nothing, and
// Take(8) then gets exactly the rest.
TEST(MemArenaTest, TakeRoundsToFourAndRefusesOverflow) {
    MemArena a(16, 0);
    uint8_t* p = a.Take(5);
    ASSERT_EQ(p, a.base());
    EXPECT_EQ(a.used(), 8u);
    EXPECT_EQ(a.Take(9), nullptr);
    EXPECT_EQ(a.Take(0), nullptr);
    EXPECT_EQ(a.Take(8), a.base() + 8);
    a.Give(8);
    a.Give(100);  // more than used: ignored
    EXPECT_EQ(a.used(), 8u);
}

}  // namespace
}  // namespace nav
