// The two halves of the road view and link stepping over the hand-made
// junction map of the road fixture: a four-arm junction with its turn
// table, dead ends, a tile-edge node, one link on every level, and a
// two-arm node between levels 3 and 4.
#include <gtest/gtest.h>

#include "nav/mapdb/road_view.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

// Builds a small junction map, opens the link layer and the geometry layer on it, and checks what
// stepping, loading and the accessors return. A test first loads a tile, because link and node
// numbers count within the loaded tile. Stepping takes a link word, which is a link index combined
// with a direction bit, and fills a record of arms and turn codes. The last argument of
// LoadRoadTile decides whether level 4 is read as well. The grid test at the end needs no map.
class LevelTileViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
        ASSERT_EQ(geo.Open(&map.db(), nullptr), 0);
    }
    void TearDown() override {
        // Both layers were opened on the database inside map, so they are closed while map still
        // exists.
        net.Close();
        geo.Close();
    }

    test::OpenRoadMap map;
    RoadNetwork net;
    RoadGeometry geo;
};

TEST_F(LevelTileViewTest, TileEdgeNodeLeadsIntoTheNeighbour) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(net, 0 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.node, 0);
    // No arms are counted at a tile edge, yet arms[0] holds the link on the other side and column,
    // row and tileNo name its tile.
    EXPECT_EQ(r.armCount, 0);
    EXPECT_EQ(r.column, 1);
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(r.tileNo, 1);
    EXPECT_EQ(r.arms[0], 0 | kDirStartToEnd);
    EXPECT_EQ(r.turnCodes[0], kTurnTileEdge);

    // And back from the neighbour, in the other direction.
    ASSERT_EQ(LoadRoadTile(net, 1, 0, true), 0);
    ASSERT_EQ(NextRoadLink(net, 0 | kDirEndToStart, true, &r), 0);
    EXPECT_EQ(r.armCount, 0);
    EXPECT_EQ(r.column, 0);
    EXPECT_EQ(r.tileNo, 0);
    EXPECT_EQ(r.arms[0], 0 | kDirEndToStart);
    LinkRef ex;
    // The Ex form returns the chosen arm as a full reference with its tile, so index 0 is valid
    // here although armCount is 0.
    ASSERT_EQ(NextRoadLinkEx(net, 0 | kDirEndToStart, true, 0, &ex), 0);
    EXPECT_TRUE(LinkRefEqual(ex, LinkRef{0, 0, 0 | kDirEndToStart}));
}

TEST_F(LevelTileViewTest, FourArmNodeReadsItsTurnTable) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    LinkStepRecord r;
    // Arriving on one-way link 2 at J.
    ASSERT_EQ(NextRoadLink(net, 2 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.node, 4);
    EXPECT_EQ(r.armCount, 4);
    // Arm words point away from J. Links 0, 1 and 3 start there and are left start to end; link 2
    // ends there, so its own arm is the reverse one and gets the U-turn code.
    const std::array<uint16_t, 4> arms = {0 | kDirStartToEnd, 1 | kDirStartToEnd, 2 | kDirEndToStart,
                                          3 | kDirStartToEnd};
    const std::array<uint8_t, 4> codes = {4, 6, kTurnUTurn, 2};
    const std::array<uint8_t, 4> flags = {0, kArmFlagTurnBit3, kArmFlagEntryBit14, 0};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r.arms[k], arms[k]) << k;
        EXPECT_EQ(r.turnCodes[k], codes[k]) << k;
        EXPECT_EQ(r.armFlags[k], flags[k]) << k;
    }

    // Backward along link 1 to its start J: the moves into link 1.
    ASSERT_EQ(NextRoadLink(net, 1 | kDirStartToEnd, false, &r), 0);
    // Stepping backward, arm words point towards J, so each direction is the opposite of the
    // forward list. The move from link 2 into link 1 has code 6 both ways: codes[1] above and
    // backCodes[2] here. The U-turn slot is now index 1, the link being stepped along.
    const std::array<uint16_t, 4> backArms = {0 | kDirEndToStart, 1 | kDirEndToStart, 2 | kDirStartToEnd,
                                              3 | kDirEndToStart};
    const std::array<uint8_t, 4> backCodes = {5, kTurnUTurn, 6, 2};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r.arms[k], backArms[k]) << k;
        EXPECT_EQ(r.turnCodes[k], backCodes[k]) << k;
    }

    LinkRef ex;
    ASSERT_EQ(NextRoadLinkEx(net, 2 | kDirStartToEnd, true, 3, &ex), 0);
    EXPECT_TRUE(LinkRefEqual(ex, LinkRef{0, 0, 3 | kDirStartToEnd}));
}

TEST_F(LevelTileViewTest, DeadEndsTurnBackOnlyWhereTheLinkAllowsIt) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(net, 1 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 1);
    EXPECT_EQ(r.arms[0], 1 | kDirEndToStart);
    EXPECT_EQ(r.turnCodes[0], kTurnDeadEnd);
    // One-way link 2 cannot be left backward at its start.
    ASSERT_EQ(NextRoadLink(net, 2 | kDirStartToEnd, false, &r), 0);
    EXPECT_EQ(r.armCount, 1);
    EXPECT_EQ(r.arms[0], 2 | kDirEndToStart);
    // The arm is still listed, but code 0 marks the move as not possible, where the open dead end
    // above gives kTurnDeadEnd.
    EXPECT_EQ(r.turnCodes[0], 0);
}

TEST_F(LevelTileViewTest, ArmOnAnUnloadedLevelHasNoDirection) {
    // Passing false leaves level 4 out. Link 6 lies on level 3 and is loaded; link 7, its only
    // continuation, is not.
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(net, 6 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 2);
    EXPECT_EQ(r.arms[1], 7);  // level 4 is not loaded
    EXPECT_EQ(r.turnCodes[1], kTurnOnlyWayOn);
    LinkRef ex;
    // The plain step succeeds and reports the bare index 7, but the Ex form fails because it would
    // have to return a word with a direction.
    EXPECT_EQ(NextRoadLinkEx(net, 6 | kDirStartToEnd, true, 1, &ex), kErrArmLevelNotLoaded);

    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    ASSERT_EQ(NextRoadLinkEx(net, 6 | kDirStartToEnd, true, 1, &ex), 0);
    EXPECT_EQ(ex.word, 7 | kDirStartToEnd);
}

TEST_F(LevelTileViewTest, LinkRefsRoundTripThroughEveryLevel) {
    const uint16_t lengths[] = {500, 120, 130, 140, 210, 220, 230, 240};
    const int levels[] = {0, 0, 0, 0, 1, 2, 3, 4};
    for (uint16_t i = 0; i < 8; ++i) {
        const LinkRef ref{0, 0, static_cast<uint16_t>(i | kDirStartToEnd)};
        // Start from another tile so that every load is a real one.
        ASSERT_EQ(LoadRoadTile(net, 1, 0, false), 0);
        ASSERT_EQ(net.LoadTileForLink(ref, ref.index()), 0) << i;
        EXPECT_EQ(net.LevelOfLink(i), levels[i]);
        EXPECT_EQ(GetLinkLength(net, i), lengths[i]);
        // Loading for a link stops at the level that holds it: link 5 brings in levels 0 to 2 and
        // nothing higher.
        EXPECT_EQ(net.highestLevel(), levels[i]);
        ASSERT_EQ(geo.LoadTileForLink(ref, ref.index()), 0);
        const uint16_t start = GetLinkStartNode(net, i);
        EXPECT_EQ(geo.LevelOfNode(start), net.LevelOfNode(start));
    }
    // First link of level 2 belongs to level 2, the one before to level 1.
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    // Link numbers run on from level to level. Level 0 holds 0 to 3 and level 1 holds 4, so level
    // 2 starts at 5.
    EXPECT_EQ(net.firstLink(2), 5);
    EXPECT_EQ(net.LevelOfLink(5), 2);
    EXPECT_EQ(net.LevelOfLink(4), 1);
}

TEST_F(LevelTileViewTest, NodesSelectTheLevelsThatHoldThem) {
    ASSERT_EQ(LoadRoadTile(net, 1, 0, false), 0);
    const LinkRef ref{0, 0, 0};
    // The reference supplies only the tile; the node number is a separate argument and decides how
    // many levels are read.
    ASSERT_EQ(net.LoadTileForNode(ref, 4), 0);
    EXPECT_EQ(net.highestLevel(), 0);
    EXPECT_EQ(net.level(0).GetNodeGroup(4), 4);
    ASSERT_EQ(net.LoadTileForNode(ref, 11), 0);  // level 4's only node
    EXPECT_EQ(net.highestLevel(), 4);
    EXPECT_EQ(net.LevelOfNode(11), 4);
    EXPECT_EQ(net.LevelOfNode(10), 3);
    EXPECT_EQ(GetLinkTimeDomain(net, 7 | kDirStartToEnd), 0);
    // Link 99 does not exist in this tile, and -1 keeps that apart from the valid domain 0.
    EXPECT_EQ(GetLinkTimeDomain(net, 99), -1);
}

TEST_F(LevelTileViewTest, LoadRoadTileReadsOnlyWhatIsMissing) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    const uint64_t after = net.levelLoads();
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    EXPECT_EQ(net.levelLoads(), after);
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    // Levels already in memory are kept, so asking for level 4 afterwards costs exactly one more
    // read.
    EXPECT_EQ(net.levelLoads(), after + 1);
    EXPECT_EQ(net.highestLevel(), 4);
    // A tile whose links all lie on level 4.
    EXPECT_EQ(LoadRoadTile(net, 0, 1, false), -1);
    // The failed load leaves the earlier tile 0/0 in place.
    EXPECT_EQ(net.tileColumn(), 0);
    EXPECT_EQ(net.tileRow(), 0);
    EXPECT_EQ(LoadRoadTile(net, 0, 1, true), 0);
    EXPECT_EQ(LoadRoadTile(net, 5, 5, true), -1);
}

TEST_F(LevelTileViewTest, GeometryAndAttributeAccessors) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    ASSERT_EQ(LoadRoadTile(geo, 0, 0, true), 0);
    EXPECT_EQ(GetLinkClass(net, 3), 8);
    EXPECT_EQ(IsLinkFlag0(net, 3), 1);
    EXPECT_EQ(GetLinkOneWay(net, 2), kDirStartToEnd);
    EXPECT_EQ(GetNodeTilePos(geo, 0).x, 4000);
    EXPECT_EQ(GetLinkShapeCount(geo, 0), 2);
    EXPECT_EQ(GetLinkShapeCount(geo, 3), 0);
    // The polyline is the road view's; tile 0/0 has its origin at 0/0.
    RoadView view;
    ASSERT_EQ(view.Open(&map.db()), 0);
    ASSERT_EQ(view.LoadTile(0, 0), 0);
    std::vector<MapPoint> line;
    // Four points are the start node, the two shape points counted above and the end node. The
    // last x, 4000, is the position of node 0, where link 0 ends.
    ASSERT_EQ(view.GetLinkPolyline(0, &line), 4);
    EXPECT_EQ(line[0].x, 2000);
    EXPECT_EQ(line[2].x, 2020);
    EXPECT_EQ(line[2].y, 1995);
    EXPECT_EQ(line[3].x, 4000);
    // One-way link on level 0 counts as in bit set B.
    EXPECT_EQ(IsLinkInBitSetB(net, 2), 1);
    EXPECT_EQ(IsLinkInBitSetB(net, 1), 0);
    EXPECT_EQ(geo.GetMaxShapePoints(), 2);
    LinkAttributes a;
    net.LevelForLink(2)->GetLinkAttributes(2, &a);
    EXPECT_EQ(a.endNodeBits, 1);  // importance 1 on a type-4 map
}

TEST(TileGridTest, FramesAndLocations) {
    TileGrid g(2);
    g.SetTile(3, -1);
    EXPECT_EQ(g.unit, 25);
    // At level 2 a tile is 25 * 4000 = 100000 wide, so column 3 starts at 300000 and row -1 at
    // -100000.
    EXPECT_EQ(g.tileSize, 100000);
    EXPECT_EQ(g.originX, 300000);
    EXPECT_EQ(g.originY, -100000);
    // Setting the level that is already set returns 1 and keeps the column, while the real change
    // to level 0 below puts it back to 0.
    EXPECT_EQ(g.SetLevel(2), 1);
    EXPECT_EQ(g.column, 3);
    g.SetLevel(0);
    EXPECT_EQ(g.column, 0);
    // Level 0 tiles are 4000 wide: 8123 = 2 * 4000 + 123 and 4001 = 1 * 4000 + 1.
    const TileLocation a = LocatePoint(g, {8123, 4001});
    EXPECT_EQ(a.column, 2);
    EXPECT_EQ(a.row, 1);
    EXPECT_EQ(a.offsetX, 123);
    EXPECT_EQ(a.offsetY, 1);
    // Division rounds down, not towards zero, so offsets stay within 0 to 3999. Thus -1 falls in
    // column -1 at 3999, and -4000 is exactly the start of row -1.
    const TileLocation b = LocatePoint(g, {-1, -4000});
    EXPECT_EQ(b.column, -1);
    EXPECT_EQ(b.offsetX, 3999);
    EXPECT_EQ(b.row, -1);
    EXPECT_EQ(b.offsetY, 0);
}

}  // namespace
}  // namespace nav
