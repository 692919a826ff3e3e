// The road helpers the map drawing reads: link shapes in tile points, end
// nodes, one-way bits and the largest level size.
#include <gtest/gtest.h>

#include <vector>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

// Each test gets a freshly written junction map, with the network and the geometry opened on the
// same database and tile 0/0 loaded in both, so a link number means the same link in either.
class RoadShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        // The map has to be open first, as both readers take its database; a fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
        ASSERT_EQ(geo.Open(&map.db(), nullptr), 0);
        ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
        ASSERT_EQ(LoadRoadTile(geo, 0, 0, true), 0);
    }

    // Declared before the readers, so it is destroyed after them.
    test::OpenRoadMap map;
    RoadNetwork net;
    RoadGeometry geo;
};

TEST_F(RoadShapeTest, ShapeFollowsTheStepsFromTheStartNode) {
    uint16_t start = 0, end = 0;
    ASSERT_TRUE(GetLinkEndNodes(net.level(0), 0, &start, &end));
    EXPECT_EQ(start, 4);  // the junction
    EXPECT_EQ(end, 0);    // the east edge node
    int count = -1;
    const TilePoint* shape = geo.GetLinkShape(0, start, &count);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(count, GetLinkShapeCount(geo, 0));
    ASSERT_EQ(count, 2);
    // The polyline reader gives the same points between the two nodes.
    RoadView view;
    ASSERT_EQ(view.Open(&map.db()), 0);
    ASSERT_EQ(view.LoadTile(0, 0, 4), 0);
    std::vector<MapPoint> line;
    ASSERT_EQ(view.GetLinkPolyline(0, &line), 4);
    // The polyline includes both end nodes, 2 + 2 = 4 points, so shape[k] matches line[k + 1];
    // shape points are relative to the tile's origin.
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(line[static_cast<size_t>(k) + 1].x, view.tileOrigin().x + shape[k].x);
        EXPECT_EQ(line[static_cast<size_t>(k) + 1].y, view.tileOrigin().y + shape[k].y);
    }
    const TilePoint first = GetNodeTilePos(geo, start);
    EXPECT_NE(shape[0].x - first.x, 0);
}

TEST_F(RoadShapeTest, LinksNotLoadedGiveNothing) {
    // Starting from 9 shows that the failing call itself writes the zeros.
    uint16_t start = 9, end = 9;
    EXPECT_FALSE(GetLinkEndNodes(net.level(0), 999, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    int count = -1;
    EXPECT_EQ(geo.GetLinkShape(999, 4, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(RoadShapeTest, DirectionBitsAndLevelSize) {
    for (uint32_t link = 0; link < net.linkCount(0); ++link)
        EXPECT_EQ(net.level(0).GetDirectionBits(link), GetLinkOneWay(net, link)) << link;
    EXPECT_EQ(net.level(0).GetDirectionBits(999), 0);
    // The largest shape plus its two end nodes; link 0 alone, with two shape points, already needs
    // 4.
    EXPECT_EQ(GetMaxLevelSize(geo), geo.GetMaxShapePoints() + 2);
    EXPECT_GE(GetMaxLevelSize(geo), 4);
}

}  // namespace
}  // namespace nav
