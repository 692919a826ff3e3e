// Which road group each road takes in the overview layers: its own class,
// not the level the route search was given it on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/cardbuilder/osm_display.h"
#include "nav/cardbuilder/osm_roads.h"
#include "model/road_tiler.h"

namespace nav {
namespace {

cardbuilder::Piece MakePiece(int road, int level, double metres, cardbuilder::Pt a, cardbuilder::Pt b, int64_t key) {
    cardbuilder::Piece p;
    p.road = road;
    p.level = level;
    p.metres = metres;
    p.pts = {a, b};
    p.start = {cardbuilder::EndKind::kReal, key};
    p.end = {cardbuilder::EndKind::kReal, key + 1};
    return p;
}

TEST(DisplayRoadGroups, LongPromotedStreetsStayOffTheOverviewShortGapsInAMainRoadStay) {
    cardbuilder::OsmRoadSet roads;
    roads.roads.resize(3);
    roads.roads[0].level = 1;  // a primary road
    roads.roads[1].level = 4;  // a residential street between two of its parts
    roads.roads[2].level = 4;  // a residential street that joins an island of primaries
    std::vector<cardbuilder::Piece> pieces = {
        MakePiece(0, 1, 1000, {0, 0}, {1000, 0}, 10),
        MakePiece(1, 1, 100, {1000, 0}, {1100, 0}, 11),  // shares both ends with the primary's parts
        MakePiece(0, 1, 1000, {1100, 0}, {2000, 0}, 12),
        MakePiece(2, 1, 600, {0, 3000}, {500, 3000}, 20),
        MakePiece(2, 1, 600, {500, 3000}, {1000, 3000}, 21),
    };
    cardbuilder::OsmDisplaySet set;
    set.minLon = set.minLat = 0;
    set.maxLon = set.maxLat = 4000;
    set.hasBounds = true;
    cardbuilder::DisplayLabelSource labels;
    labels.roads = &roads;
    std::vector<uint8_t> roadSection, areaSection;
    cardbuilder::DisplayBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildDisplaySections(set, nullptr, pieces, 0, 0, &roadSection, &areaSection, &stats,
                                                  &error, labels))
        << error;
    // The primary with its short gap joined into one road; the promoted
    // street run of 1200 m not drawn above street level.
    EXPECT_EQ(stats.roadRecords[1], 1u);
    EXPECT_EQ(stats.roadRecords[2], 1u);
}

}  // namespace
}  // namespace nav
