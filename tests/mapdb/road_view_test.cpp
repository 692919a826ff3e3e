// The road view over the junction map of the road fixture and over the
// demo town's card: topology and geometry on one tile, polylines in map
// units and degrees, arms across a tile edge, levels that are not loaded
// and a tile whose geometry cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using Line = std::vector<MapPoint>;

class RoadViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(view.Open(&map.db()), 0);
    }

    test::OpenRoadMap map;
    RoadView view;
};

TEST_F(RoadViewTest, PolylinesAreInMapUnitsOfTheirTile) {
    ASSERT_EQ(view.LoadTile(0, 0), 0);
    Line line;
    // Link 0 from J over its two shape steps to the edge node.
    ASSERT_EQ(view.GetLinkPolyline(0, &line), 4);
    EXPECT_EQ(line, (Line{{2000, 2000}, {2010, 2000}, {2020, 1995}, {4000, 50}}));
    EXPECT_EQ(view.GetNodePosition(view.GetLinkStartNode(0)), line.front());
    EXPECT_EQ(view.GetNodePosition(view.GetLinkEndNode(0)), line.back());

    // One tile east, 4000 units on: the geometry moves with the tile.
    ASSERT_EQ(view.LoadTile(1, 0), 0);
    EXPECT_EQ(view.tileOrigin(), (MapPoint{4000, 0}));
    ASSERT_EQ(view.GetLinkPolyline(0, &line), 2);
    EXPECT_EQ(line, (Line{{4000, 50}, {4300, 50}}));
    // A tile the map lacks leaves the current one, geometry included.
    EXPECT_EQ(view.LoadTile(5, 5), -1);
    EXPECT_EQ(view.currentTile(), 1);
    EXPECT_EQ(view.GetNodePosition(1), (MapPoint{4300, 50}));
}

TEST_F(RoadViewTest, DegreesAreMapUnitsFromTheOrigin) {
    SetMapOrigin(8.0, 48.0);
    ASSERT_EQ(view.LoadTile(1, 0), 0);
    std::vector<DegreePoint> line;
    ASSERT_EQ(view.GetLinkPolylineDegrees(0, &line), 2);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].lonDeg, 8.04, 1e-12);
    EXPECT_NEAR(line[0].latDeg, 48.0005, 1e-12);
    EXPECT_NEAR(line[1].lonDeg, 8.043, 1e-12);
    EXPECT_NEAR(line[1].latDeg, 48.0005, 1e-12);
    EXPECT_EQ(view.GetLinkPolylineDegrees(9, &line), 0);
    EXPECT_TRUE(line.empty());
}

TEST_F(RoadViewTest, ArmAcrossTheTileEdgeStartsWhereTheLinkEnds) {
    ASSERT_EQ(view.LoadTile(0, 0), 0);
    Line here, there;
    ASSERT_EQ(view.GetLinkPolyline(0, &here), 4);
    LinkRef next;
    int32_t nextTile = -1;
    ASSERT_EQ(view.StepArm(LinkRef{0, 0, 0 | kDirStartToEnd}, 0, true, 0, &next, &nextTile), 0);
    EXPECT_TRUE(LinkRefEqual(next, LinkRef{1, 0, 0 | kDirStartToEnd}));
    EXPECT_EQ(nextTile, 1);
    ASSERT_EQ(view.LoadTileForLink(next), 0);
    EXPECT_EQ(view.currentTile(), 1);
    ASSERT_EQ(view.GetLinkPolyline(next.index(), &there), 2);
    EXPECT_EQ(there.front(), here.back());
    // And back the other way.
    ASSERT_EQ(view.StepArm(LinkRef{1, 0, 0 | kDirEndToStart}, 1, true, 0, &next, &nextTile), 0);
    EXPECT_TRUE(LinkRefEqual(next, LinkRef{0, 0, 0 | kDirEndToStart}));
    EXPECT_EQ(nextTile, 0);
}

TEST_F(RoadViewTest, GeometryFollowsTheLoadedLevels) {
    // Levels 0 to 3: link 7 and node 11 of level 4 are not there.
    ASSERT_EQ(view.LoadTile(0, 0, 3), 0);
    Line line;
    EXPECT_EQ(view.GetLinkLength(7), 0);
    EXPECT_EQ(view.GetLinkPolyline(7, &line), 0);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(view.GetNodePosition(11), view.tileOrigin());
    LinkRef arm;
    EXPECT_EQ(view.NextRoadLinkEx(6 | kDirStartToEnd, true, 1, &arm), kErrArmLevelNotLoaded);

    // Stepping onto link 7 loads level 4; its geometry follows.
    int32_t tileNo = -1;
    ASSERT_EQ(view.StepArm(LinkRef{0, 0, 6 | kDirStartToEnd}, 0, true, 1, &arm, &tileNo), 0);
    EXPECT_EQ(arm.word, 7 | kDirStartToEnd);
    EXPECT_EQ(tileNo, 0);
    EXPECT_EQ(view.highestLevel(), 4);
    EXPECT_EQ(view.GetLinkLength(7), 240);
    // From node 10 (level 3's second node) to node 11 (level 4's only one).
    ASSERT_EQ(view.GetLinkPolyline(7, &line), 2);
    EXPECT_EQ(line, (Line{{101, 201}, {100, 200}}));

    // Back to levels 0 to 3: the geometry no longer answers for level 4.
    ASSERT_EQ(view.LoadTile(0, 0, 3), 0);
    EXPECT_EQ(view.GetLinkPolyline(7, &line), 0);
    EXPECT_EQ(view.GetNodePosition(11), view.tileOrigin());
    EXPECT_EQ(view.GetNodePosition(10), (MapPoint{101, 201}));
}

// A tile count far beyond the index's records: the view does not open, so
// no route search sizes its closed set by the claim.
TEST(RoadViewDamaged, TileCountBeyondTheIndexKeepsTheViewClosed) {
    cardbuilder::ContainerOptions plain;
    plain.layout = cardbuilder::ContainerLayout::kNoTable;  // sections lie as written
    cardbuilder::RoadMapWriter w({}, plain);
    test::AddJunctionTiles(&w);
    const cardbuilder::ContainerWriter container = w.BuildContainer();
    std::vector<uint8_t> bytes = container.Build();
    // The tile index is the road map's section 2, after the header and the
    // character table (one page each at most).
    const ByteReader head(bytes.data(), bytes.size());
    const uint32_t indexPage = head.u32leAt(536 + 2 * 16);
    const size_t indexAt = 4096 + (size_t{indexPage} << head.u32leAt(520));
    ASSERT_EQ(head.u32leAt(indexAt + 28), 3u);
    PutU32le(bytes.data() + indexAt + 28, 50000000);
    test::TempDir dir;
    const auto path = dir.WriteFile("damaged.zfs", bytes);
    test::OpenRoadMap map;
    ASSERT_TRUE(map.Open(path));
    RoadView view;
    EXPECT_EQ(view.Open(&map.db()), kMapErrFormat);
    EXPECT_FALSE(view.isOpen());
    EXPECT_EQ(view.tileCount(), 0u);
}

// The card builder's road map refuses a container its offsets cannot
// address (the limit forced down from 4 GiB) and leaves no file behind.
TEST(RoadViewDamaged, MapTooLargeForItsContainerIsNotWritten) {
    cardbuilder::ContainerOptions small;
    small.dataLimit = 64;
    cardbuilder::RoadMapWriter w({}, small);
    test::AddJunctionTiles(&w);
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(w.WriteFile(dir / "road.zfs", &error));
    EXPECT_NE(error.find("holds at most 64"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "road.zfs"));
    small.dataLimit = 0;
    cardbuilder::RoadMapWriter fits({}, small);
    test::AddJunctionTiles(&fits);
    EXPECT_TRUE(fits.WriteFile(dir / "road.zfs", &error)) << error;
}

TEST_F(RoadViewTest, SharesTheTileIndexItIsGiven) {
    TileIndex index;
    ASSERT_EQ(index.Open(&map.db()), 0);
    RoadView shared;
    ASSERT_EQ(shared.Open(&map.db(), &index), 0);
    EXPECT_TRUE(shared.isOpen());
    EXPECT_EQ(shared.tileIndex(), &index);
    EXPECT_EQ(shared.tileCount(), 3u);
    EXPECT_EQ(shared.FindTile(0, 1), 2);
    // The tile whose only link is on level 4, topology and geometry.
    ASSERT_EQ(shared.LoadTile(0, 1), 0);
    Line line;
    EXPECT_EQ(shared.GetLinkPolyline(0, &line), 2);
    shared.Close();
    EXPECT_FALSE(shared.isOpen());
    EXPECT_EQ(shared.tileIndex(), nullptr);
    // Closing the view leaves the index it did not open.
    EXPECT_EQ(index.FindTile(1, 0), 1);
}

TEST(RoadViewDamageTest, TopologyStillAnswersWhenTheGeometryCannotBeRead) {
    cardbuilder::RoadMapWriter w({}, {});
    test::AddJunctionTiles(&w);
    // Tile 1/0's geometry claims 0x7FFF shape points in a 4-byte block.
    w.SetRawGeomBlock(1, 0, {0x01, 0x00, 0xFF, 0x7F});
    test::OpenRoadMap map;
    ASSERT_TRUE(map.OpenWritten(w));
    RoadView view;
    ASSERT_EQ(view.Open(&map.db()), 0);
    ASSERT_EQ(view.LoadTile(1, 0), 0);
    EXPECT_EQ(view.GetLinkLength(0), 300);
    LinkStepRecord r;
    EXPECT_EQ(view.NextRoadLink(0 | kDirEndToStart, true, &r), 0);
    EXPECT_EQ(view.LoadGeometry(), kMapErrFormat);
    Line line{{1, 1}};
    EXPECT_EQ(view.GetLinkPolyline(0, &line), 0);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(view.GetLinkAttrByte(0), 0);
    EXPECT_EQ(view.GetNodePosition(0), view.tileOrigin());
    // The neighbour's geometry is sound.
    ASSERT_EQ(view.LoadTile(0, 0), 0);
    EXPECT_EQ(view.LoadGeometry(), 0);
    EXPECT_EQ(view.GetLinkPolyline(0, &line), 4);
}

TEST(RoadViewDamageTest, AMapWithoutRoadLevelsLeavesTheViewClosed) {
    MapDb empty;  // no container, no layer numbering
    RoadView view;
    EXPECT_EQ(view.Open(&empty), kMapErrMissing);
    EXPECT_FALSE(view.isOpen());
    EXPECT_EQ(view.tileIndex(), nullptr);
    EXPECT_EQ(view.LoadTile(0, 0), -1);
    EXPECT_EQ(view.LoadGeometry(), -1);
}

// Wherever a link of the demo town leaves its tile, the arm in the
// neighbouring tile starts where the link ends; a polyline's ends are its
// nodes.
TEST(RoadViewDemoTest, LinksMeetAcrossTileEdges) {
    const char* root = std::getenv("NAV_TEST_DATA");
    const std::string osm = std::string(root ? root : "tests/data") + "/../../demo/town.osm";
    cardbuilder::OsmRoadSet roads;
    std::unique_ptr<cardbuilder::RoadMapWriter> writer;
    std::string error;
    ASSERT_TRUE(cardbuilder::ReadOsmRoads(osm, &roads, &error)) << error;
    ASSERT_TRUE(cardbuilder::BuildRoadMap(roads, {}, &writer, nullptr, &error)) << error;
    test::OpenRoadMap map;
    ASSERT_TRUE(map.OpenWritten(*writer));
    RoadView view;
    ASSERT_EQ(view.Open(&map.db()), 0);
    ASSERT_GT(view.tileCount(), 1u);
    int edges = 0;
    for (int32_t t = 0; t < static_cast<int32_t>(view.tileCount()); ++t) {
        ASSERT_EQ(view.LoadTileNo(t), 0);
        const uint32_t links = view.linksLoaded();
        for (uint32_t i = 0; i < links; ++i) {
            SCOPED_TRACE(testing::Message() << "tile " << t << " link " << i);
            ASSERT_EQ(view.LoadTileNo(t), 0);
            Line line;
            ASSERT_GE(view.GetLinkPolyline(i, &line), 2);
            EXPECT_EQ(line.front(), view.GetNodePosition(view.GetLinkStartNode(i)));
            EXPECT_EQ(line.back(), view.GetNodePosition(view.GetLinkEndNode(i)));
            for (const uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
                ASSERT_EQ(view.LoadTileNo(t), 0);
                LinkStepRecord step;
                if (view.NextRoadLink(static_cast<uint16_t>(i | dir), true, &step) != 0 || step.armCount != 0) {
                    continue;
                }
                const MapPoint leaving = dir == kDirStartToEnd ? line.back() : line.front();
                const LinkRef next{step.column, step.row, step.arms[0]};
                ASSERT_EQ(view.LoadTileForLink(next), 0);
                Line after;
                ASSERT_GE(view.GetLinkPolyline(next.index(), &after), 2);
                EXPECT_EQ(next.direction() == kDirStartToEnd ? after.front() : after.back(), leaving);
                ++edges;
            }
        }
    }
    EXPECT_GT(edges, 0);
}

}  // namespace
}  // namespace nav
