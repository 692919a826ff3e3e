// The road walk on a card whose road crosses a long row of tiles on links
// of one metre: a single fix can reach far more tiles than the walk keeps
// groups for. The walk stops at its limit instead of counting on past it.
#include <gtest/gtest.h>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/matchlog/match_replay.h"
#include "nav/test/temp_dir.h"
#include "map_matcher.h"

namespace nav {
namespace {

using cardbuilder::NetNode;
using cardbuilder::RoadTileBlocks;

constexpr int kTiles = 200;
constexpr int32_t kCrossingRoadY = 2000;

// One link across the tile, west edge to east edge, stored as 1 m long.
RoadTileBlocks CrossingTile(int column) {
    RoadTileBlocks t;
    t.record.column = static_cast<int16_t>(column);
    t.record.linkCounts = {1, 0, 0, 0, 0};
    t.record.nodeCounts = {2, 0, 0, 0, 0};
    auto& n = t.net[0];
    n.lengths = {1 | 0xC000};
    n.startNodes = {0};
    n.endNodes = {1};
    n.attrs = {0x40};
    n.groups.resize(1);
    n.groups[0].push_back(NetNode{0x4000 | 0, {}, {}});  // west neighbour's link 0
    n.groups[0].push_back(NetNode{0x0000 | 0, {}, {}});  // east neighbour's link 0
    t.geom[0].nodes = {{0, kCrossingRoadY}, {3999, kCrossingRoadY}};
    t.geom[0].shapes.resize(1);
    return t;
}

TEST(RoadWalk, StopsAtItsTileGroupLimit) {
    test::TempDir dir;
    cardbuilder::ContainerOptions options;
    options.originLon = 1630000;
    options.originLat = 4820000;
    cardbuilder::RoadMapWriter w({}, options);
    for (int c = 0; c < kTiles; ++c) w.AddTile(CrossingTile(c));
    std::string error;
    ASSERT_TRUE(w.WriteFile(dir / "row.zfs", &error)) << error;
    matchlog::MatchCard card;
    ASSERT_TRUE(card.Open(dir / "row.zfs", &error)) << error;
    RoadView view;
    ASSERT_EQ(view.Open(card.db()), 0);
    {
        MapMatcher matcher(MatchParams{}, StartMatchResult(MapPoint{}), &view);
        auto fix = [](int32_t x, int second) {
            MatchFix f;
            double lon = 0, lat = 0;
            MapToDegrees(MapPoint{x, kCrossingRoadY + 3}, &lon, &lat);
            f.lonDeg = static_cast<float>(lon);
            f.latDeg = static_cast<float>(lat);
            f.course = 90;
            f.speedMph = 36000;
            f.valid = 1;
            f.time = MatchDateTime{2024, 6, 14, 8, 0, static_cast<uint8_t>(second)};
            return f;
        };
        MatchResult r;
        int second = 0;
        for (int32_t x = 3800; x <= 3950; x += 15) {
            matcher.ProcessFix(fix(x, second++));
            matcher.GetResult(&r);
        }
        ASSERT_EQ(r.type, kMatchFirm);
        ASSERT_EQ(r.link.column, 0);
        // About 150 m further: the walk could run on through ~150 tiles of
        // one-metre links; it keeps its first groups and still finds the
        // link under the fix in the next tile.
        matcher.ProcessFix(fix(4200, second++));
        matcher.GetResult(&r);
        EXPECT_EQ(r.type, kMatchFirm);
        EXPECT_EQ(r.link.column, 1);
        EXPECT_EQ(r.link.word, 0x8000);
    }
    view.Close();
}

}  // namespace
}  // namespace nav
