// The level tile views and link stepping over a hand-made two-tile map: a
// four-arm junction with its turn table, dead ends, a tile-edge node, one
// link on every level, and a two-arm node between levels 3 and 4.
#include <gtest/gtest.h>

#include "nav/test/road_card.h"

namespace nav {
namespace {

using cardbuilder::GeomLevelBlock;
using cardbuilder::NetLevelBlock;
using cardbuilder::NetNode;
using cardbuilder::RoadTileBlocks;

// Turn nibbles of a g-arm node from a table t[i][j] (move from arm i into
// arm j), in the stored order.
std::vector<uint8_t> Nibbles(int g, const std::vector<std::vector<uint8_t>>& t) {
    std::vector<uint8_t> out;
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < g; ++j) {
            if (j != i) out.push_back(t[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        }
    }
    return out;
}

RoadTileBlocks TileA() {
    RoadTileBlocks t;
    t.record.column = 0;
    t.record.row = 0;
    t.record.linkCounts = {4, 1, 1, 1, 1};
    t.record.nodeCounts = {5, 2, 2, 2, 1};
    // Level 0: junction J (node 4) with links 0..3; E (0) on the east
    // edge; dead ends D1..D3 (1..3).
    NetLevelBlock& l0 = t.net[0];
    l0.lengths = {500 | 0xC000, 120 | 0xC000, 130 | 0x8000, 140 | 0x4000};
    l0.startNodes = {4, 4, 2, 4};
    l0.endNodes = {0, 1, 4 | 0x4000, 3};
    l0.attrs = {0x01, 0x20, 0x40, 0xE1};
    l0.groups.resize(5);
    l0.groups[0].push_back(NetNode{0x0000 | 0, {}, {}});
    l0.groups[1].resize(3);
    l0.groups[4].push_back(NetNode{0, {0, 1 | 0x8000, 2 | 0x8000 | 0x4000, 3},
                                   Nibbles(4, {{0, 5, 0, 3}, {1, 0, 0, 7}, {4, 6 | 8, 0, 2}, {4, 2, 0, 0}})});
    t.geom[0].nodes = {{4000, 50}, {10, 10}, {20, 20}, {30, 30}, {2000, 2000}};
    t.geom[0].shapes = {{{10, 0}, {10, -5}}, {}, {}, {}};
    for (int k = 1; k <= 2; ++k) {
        const uint16_t first = static_cast<uint16_t>(3 + 2 * k);
        t.net[static_cast<size_t>(k)] = test::DeadEndLinks(1, first, static_cast<uint16_t>(200 + 10 * k));
        t.geom[static_cast<size_t>(k)] = test::StraightGeometry(1, 2);
    }
    // Level 3: link 6 from dead end 9 to N (10), N joins link 7 of level 4.
    NetLevelBlock& l3 = t.net[3];
    l3.lengths = {230 | 0xC000};
    l3.startNodes = {9};
    l3.endNodes = {10};
    l3.attrs = {0x80};
    l3.groups.resize(3);
    l3.groups[1].resize(1);
    l3.groups[2].push_back(NetNode{0, {6, 7}, Nibbles(2, {{0, 4}, {4, 0}})});
    t.geom[3] = test::StraightGeometry(1, 2);
    NetLevelBlock& l4 = t.net[4];
    l4.lengths = {240 | 0xC000};
    l4.startNodes = {10};
    l4.endNodes = {11};
    l4.attrs = {0xA0};
    l4.groups.resize(2);
    l4.groups[1].resize(1);
    t.geom[4] = test::StraightGeometry(1, 1);
    return t;
}

RoadTileBlocks TileB() {
    RoadTileBlocks t;
    t.record.column = 1;
    t.record.row = 0;
    t.record.linkCounts = {1, 0, 0, 0, 0};
    t.record.nodeCounts = {2, 0, 0, 0, 0};
    NetLevelBlock& l0 = t.net[0];
    l0.lengths = {300 | 0xC000};
    l0.startNodes = {0};
    l0.endNodes = {1};
    l0.attrs = {0x01};
    l0.groups.resize(2);
    l0.groups[0].push_back(NetNode{0x4000 | 0, {}, {}});
    l0.groups[1].resize(1);
    t.geom[0] = test::StraightGeometry(1, 2);
    return t;
}

// A tile whose only links are on level 4.
RoadTileBlocks TileC() {
    RoadTileBlocks t;
    t.record.column = 0;
    t.record.row = 1;
    t.record.linkCounts = {0, 0, 0, 0, 1};
    t.record.nodeCounts = {0, 0, 0, 0, 2};
    t.net[4] = test::DeadEndLinks(1, 0, 50);
    t.geom[4] = test::StraightGeometry(1, 2);
    return t;
}

class RoadViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        w.AddTile(TileA());
        w.AddTile(TileB());
        w.AddTile(TileC());
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
        ASSERT_EQ(geo.Open(&map.db(), nullptr), 0);
    }
    void TearDown() override {
        net.Close();
        geo.Close();
    }

    test::OpenRoadMap map;
    RoadNetwork net;
    RoadGeometry geo;
};

TEST_F(RoadViewTest, TileEdgeNodeLeadsIntoTheNeighbour) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(net, 0 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.node, 0);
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
    ASSERT_EQ(NextRoadLinkEx(net, 0 | kDirEndToStart, true, 0, &ex), 0);
    EXPECT_TRUE(LinkRefEqual(ex, LinkRef{0, 0, 0 | kDirEndToStart}));
}

TEST_F(RoadViewTest, FourArmNodeReadsItsTurnTable) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    LinkStepRecord r;
    // Arriving on one-way link 2 at J.
    ASSERT_EQ(NextRoadLink(net, 2 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.node, 4);
    EXPECT_EQ(r.armCount, 4);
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

TEST_F(RoadViewTest, DeadEndsTurnBackOnlyWhereTheLinkAllowsIt) {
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
    EXPECT_EQ(r.turnCodes[0], 0);
}

TEST_F(RoadViewTest, ArmOnAnUnloadedLevelHasNoDirection) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(net, 6 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 2);
    EXPECT_EQ(r.arms[1], 7);  // level 4 is not loaded
    EXPECT_EQ(r.turnCodes[1], kTurnOnlyWayOn);
    LinkRef ex;
    EXPECT_EQ(NextRoadLinkEx(net, 6 | kDirStartToEnd, true, 1, &ex), kErrArmLevelNotLoaded);

    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    ASSERT_EQ(NextRoadLinkEx(net, 6 | kDirStartToEnd, true, 1, &ex), 0);
    EXPECT_EQ(ex.word, 7 | kDirStartToEnd);
}

TEST_F(RoadViewTest, LinkRefsRoundTripThroughEveryLevel) {
    const uint16_t lengths[] = {500, 120, 130, 140, 210, 220, 230, 240};
    const int levels[] = {0, 0, 0, 0, 1, 2, 3, 4};
    for (uint16_t i = 0; i < 8; ++i) {
        const LinkRef ref{0, 0, static_cast<uint16_t>(i | kDirStartToEnd)};
        // Start from another tile so that every load is a real one.
        ASSERT_EQ(LoadRoadTile(net, 1, 0, false), 0);
        ASSERT_EQ(net.LoadTileForLink(ref, ref.index()), 0) << i;
        EXPECT_EQ(net.LevelOfLink(i), levels[i]);
        EXPECT_EQ(GetLinkLength(net, i), lengths[i]);
        EXPECT_EQ(net.highestLevel(), levels[i]);
        ASSERT_EQ(geo.LoadTileForLink(ref, ref.index()), 0);
        const uint16_t start = GetLinkStartNode(net, i);
        EXPECT_EQ(geo.LevelOfNode(start), net.LevelOfNode(start));
    }
    // First link of level 2 belongs to level 2, the one before to level 1.
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    EXPECT_EQ(net.firstLink(2), 5);
    EXPECT_EQ(net.LevelOfLink(5), 2);
    EXPECT_EQ(net.LevelOfLink(4), 1);
}

TEST_F(RoadViewTest, NodesSelectTheLevelsThatHoldThem) {
    ASSERT_EQ(LoadRoadTile(net, 1, 0, false), 0);
    const LinkRef ref{0, 0, 0};
    ASSERT_EQ(net.LoadTileForNode(ref, 4), 0);
    EXPECT_EQ(net.highestLevel(), 0);
    EXPECT_EQ(net.level(0).GetNodeGroup(4), 4);
    ASSERT_EQ(net.LoadTileForNode(ref, 11), 0);  // level 4's only node
    EXPECT_EQ(net.highestLevel(), 4);
    EXPECT_EQ(net.LevelOfNode(11), 4);
    EXPECT_EQ(net.LevelOfNode(10), 3);
    EXPECT_EQ(GetLinkTimeDomain(net, 7 | kDirStartToEnd), 0);
    EXPECT_EQ(GetLinkTimeDomain(net, 99), -1);
}

TEST_F(RoadViewTest, LoadRoadTileReadsOnlyWhatIsMissing) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    const uint64_t after = net.levelLoads();
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    EXPECT_EQ(net.levelLoads(), after);
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    EXPECT_EQ(net.levelLoads(), after + 1);
    EXPECT_EQ(net.highestLevel(), 4);
    // A tile whose links all lie on level 4.
    EXPECT_EQ(LoadRoadTile(net, 0, 1, false), -1);
    EXPECT_EQ(net.tileColumn(), 0);
    EXPECT_EQ(net.tileRow(), 0);
    EXPECT_EQ(LoadRoadTile(net, 0, 1, true), 0);
    EXPECT_EQ(LoadRoadTile(net, 5, 5, true), -1);
}

TEST_F(RoadViewTest, GeometryAndAttributeAccessors) {
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    ASSERT_EQ(LoadRoadTile(geo, 0, 0, true), 0);
    EXPECT_EQ(GetLinkClass(net, 3), 8);
    EXPECT_EQ(IsLinkFlag0(net, 3), 1);
    EXPECT_EQ(GetLinkOneWay(net, 2), kDirStartToEnd);
    EXPECT_EQ(GetNodeTilePos(geo, 0).x, 4000);
    EXPECT_EQ(GetLinkShapeCount(geo, 0), 2);
    EXPECT_EQ(GetLinkShapeCount(geo, 3), 0);
    std::vector<TilePoint> line;
    ASSERT_EQ(geo.GetLinkPolyline(0, net, &line), 4);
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
    EXPECT_EQ(g.tileSize, 100000);
    EXPECT_EQ(g.originX, 300000);
    EXPECT_EQ(g.originY, -100000);
    EXPECT_EQ(g.SetLevel(2), 1);
    EXPECT_EQ(g.column, 3);
    g.SetLevel(0);
    EXPECT_EQ(g.column, 0);
    const TileLocation a = LocatePoint(g, {8123, 4001});
    EXPECT_EQ(a.column, 2);
    EXPECT_EQ(a.row, 1);
    EXPECT_EQ(a.offsetX, 123);
    EXPECT_EQ(a.offsetY, 1);
    const TileLocation b = LocatePoint(g, {-1, -4000});
    EXPECT_EQ(b.column, -1);
    EXPECT_EQ(b.offsetX, 3999);
    EXPECT_EQ(b.row, -1);
    EXPECT_EQ(b.offsetY, 0);
}

}  // namespace
}  // namespace nav
