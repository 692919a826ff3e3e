// Dead reckoning through a tunnel: a hand-made tile where the road runs
// from an open link through two marked links (the tunnel) and out again,
// with a rival marked link of the weaker kind branching off at the tunnel
// mouth. Fixes turn invalid before the mouth and valid again after it.
#include <gtest/gtest.h>

#include <cmath>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/matchlog/match_replay.h"
#include "nav/mapdb/road_view.h"
#include "dead_reckoner.h"
#include "map_matcher.h"
#include "nav/test/temp_dir.h"
#include "dead_reckoner.h"
#include "map_matcher.h"

namespace nav {
namespace {

using cardbuilder::NetNode;
using cardbuilder::RoadTileBlocks;

// Link indexes and node positions (map units from the tile origin).
enum : uint16_t { kOpenIn = 0, kTunnelA = 1, kTunnelB = 2, kOpenOut = 3, kRival = 4 };
constexpr int32_t kRoadY = 2000;
constexpr int32_t kStartX = 200, kMouthX = 700, kMidX = 1000, kExitX = 1300, kEndX = 1800;

std::vector<uint8_t> Nibbles(int g, const std::vector<std::vector<uint8_t>>& t) {
    std::vector<uint8_t> out;
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < g; ++j) {
            if (j != i) out.push_back(t[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        }
    }
    return out;
}

RoadTileBlocks TunnelTile(bool rivalFirst) {
    RoadTileBlocks t;
    t.record.linkCounts = {5, 0, 0, 0, 0};
    t.record.nodeCounts = {6, 0, 0, 0, 0};
    // Nodes by group: dead ends 0 (start), 1 (end), 2 (rival end); two-arm
    // nodes 3 (mid-tunnel), 4 (tunnel exit); the mouth 5 with three arms.
    auto& n = t.net[0];
    const auto metres = [](int units) { return static_cast<uint16_t>(units * 111 / 100); };
    n.lengths = {static_cast<uint16_t>(metres(kMouthX - kStartX) | 0xC000), static_cast<uint16_t>(metres(kMidX - kMouthX) | 0xC000),
                 static_cast<uint16_t>(metres(kExitX - kMidX) | 0xC000), static_cast<uint16_t>(metres(kEndX - kExitX) | 0xC000),
                 static_cast<uint16_t>(metres(450) | 0xC000)};
    n.startNodes = {0, 5, 3, 4, 5};
    n.endNodes = {5, 3, 4, 1, 2};
    n.attrs = {0x40, 0x40, 0x40, 0x40, 0x40};
    n.groups.resize(4);
    n.groups[1].resize(3);
    n.groups[2].push_back(NetNode{0, {kTunnelA, kTunnelB}, Nibbles(2, {{0, 4}, {4, 0}})});
    n.groups[2].push_back(NetNode{0, {kTunnelB, kOpenOut}, Nibbles(2, {{0, 4}, {4, 0}})});
    const std::vector<uint16_t> mouth = rivalFirst ? std::vector<uint16_t>{kOpenIn, kRival, kTunnelA}
                                                   : std::vector<uint16_t>{kOpenIn, kTunnelA, kRival};
    n.groups[3].push_back(NetNode{0, mouth, Nibbles(3, {{0, 3, 4}, {5, 0, 4}, {4, 3, 0}})});
    auto& g = t.geom[0];
    g.attrBytes = {0x00, 0x20, 0x20, 0x00, 0x30};
    g.shapes.resize(5);
    g.nodes = {{kStartX, kRoadY}, {kEndX, kRoadY}, {1000, 2300}, {kMidX, kRoadY}, {kExitX, kRoadY}, {kMouthX, kRoadY}};
    return t;
}

class TunnelTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        cardbuilder::ContainerOptions options;
        options.originLon = 1630000;
        options.originLat = 4820000;
        cardbuilder::RoadMapWriter w({}, options);
        w.AddTile(TunnelTile(GetParam()));
        std::string error;
        ASSERT_TRUE(w.WriteFile(dir / "tunnel.zfs", &error)) << error;
        ASSERT_TRUE(card.Open(dir / "tunnel.zfs", &error)) << error;
    }

    // A fix at x map units east of the origin on the road line.
    GpsFix FixAt(double x, bool valid, int second) {
        GpsFix f;
        f.valid = valid ? 1 : 0;
        MapToDegrees(MapPoint{static_cast<int32_t>(x), kRoadY}, &f.longitude, &f.latitude);
        f.latitude += 3e-5;  // a few metres beside the road
        f.course = 90;
        f.speedMph = 36000;  // 10 m/s
        f.year = 2024;
        f.month = 6;
        f.day = 14;
        f.hour = 8;
        f.minute = second / 60;
        f.second = second % 60;
        return f;
    }

    test::TempDir dir;
    matchlog::MatchCard card;
};

TEST_P(TunnelTest, PositionAdvancesThroughTheTunnelAndNotOntoTheRival) {
    matchlog::MatchReplay replay(card.db(), card.startPoint());
    // Metres per map unit east at this latitude.
    double m[4];
    MapToGrid(MapPoint{kMouthX, kRoadY}, m);
    const double unitsPer10m = 10.0 / m[0];
    double x = kStartX + 20;
    int second = 0;
    // Valid fixes up to 40 m before the mouth.
    for (; x < kMouthX - 4 * unitsPer10m; x += unitsPer10m) replay.Feed(FixAt(x, true, second++));
    matchlog::ReplayFix last = replay.Feed(FixAt(x, true, second++));
    ASSERT_EQ(last.position.matchType, 1);
    ASSERT_EQ(last.result.link.word, kOpenIn | kDirStartToEnd);
    int32_t lastX = last.position.x;
    std::vector<uint16_t> seen;
    // The tunnel: invalid fixes (at the last real position) for 70 s, a
    // little longer than the drive through it takes.
    int32_t endX = 0;
    for (int i = 0; i < 70; ++i) {
        const matchlog::ReplayFix r = replay.Feed(FixAt(x, false, second++));
        ASSERT_EQ(MatchTypeCode(r.result.type), 251) << i;
        EXPECT_EQ(r.position.matchType, 1);
        EXPECT_NE(r.result.link.index(), kRival) << i;
        if (seen.empty() || seen.back() != r.result.link.index()) seen.push_back(r.result.link.index());
        endX = r.position.x;
        const MapPoint p{r.position.x, r.position.y};
        if (p.x < kExitX - unitsPer10m) {
            // 10 m a fix at 36 km/h, along the road line.
            EXPECT_NEAR((p.x - lastX) * m[0], 10.0, 1.6) << i;
            EXPECT_NEAR(p.y, kRoadY, 2) << i;
            lastX = p.x;
        }
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{kOpenIn, kTunnelA, kTunnelB}));
    // Past the tunnel's end the position stays at its last reckoned point,
    // the exit.
    EXPECT_NEAR(endX, kExitX, unitsPer10m);
    // Fixes come back after the exit: matching resumes on the open link.
    x = kExitX + 10 * unitsPer10m;
    matchlog::ReplayFix back;
    for (int i = 0; i < 6; ++i, x += unitsPer10m) back = replay.Feed(FixAt(x, true, second++));
    EXPECT_EQ(back.position.matchType, 1);
    EXPECT_EQ(back.result.link.word, kOpenOut | kDirStartToEnd);
}

// A ring of marked links behind the mouth: the planned path would go round
// for ever; it is cut at what its byte-sized length can count.
RoadTileBlocks RingTile() {
    RoadTileBlocks t;
    t.record.linkCounts = {4, 0, 0, 0, 0};
    t.record.nodeCounts = {4, 0, 0, 0, 0};
    auto& n = t.net[0];
    n.lengths = {400 | 0xC000, 250 | 0xC000, 300 | 0xC000, 250 | 0xC000};
    n.startNodes = {0, 3, 1, 2};
    n.endNodes = {3, 1, 2, 3};
    n.attrs = {0x40, 0x40, 0x40, 0x40};
    n.groups.resize(4);
    n.groups[1].resize(1);
    n.groups[2].push_back(NetNode{0, {1, 2}, Nibbles(2, {{0, 4}, {4, 0}})});
    n.groups[2].push_back(NetNode{0, {2, 3}, Nibbles(2, {{0, 4}, {4, 0}})});
    n.groups[3].push_back(NetNode{0, {0, 1, 3}, Nibbles(3, {{0, 3, 5}, {5, 0, 4}, {3, 4, 0}})});
    auto& g = t.geom[0];
    g.attrBytes = {0x00, 0x20, 0x20, 0x20};
    g.shapes.resize(4);
    g.nodes = {{200, kRoadY}, {900, 2200}, {900, 1800}, {kMouthX, kRoadY}};
    return t;
}

TEST(TunnelRing, PathIsCutAtItsLimit) {
    test::TempDir dir;
    cardbuilder::ContainerOptions options;
    options.originLon = 1630000;
    options.originLat = 4820000;
    cardbuilder::RoadMapWriter w({}, options);
    w.AddTile(RingTile());
    std::string error;
    ASSERT_TRUE(w.WriteFile(dir / "ring.zfs", &error)) << error;
    matchlog::MatchCard card;
    ASSERT_TRUE(card.Open(dir / "ring.zfs", &error)) << error;
    RoadView view;
    ASSERT_EQ(view.Open(card.db()), 0);
    {
        MapMatcher matcher(MatchParams{}, StartMatchResult(MapPoint{}), &view);
        MatchResult result;
        auto fix = [](double x, bool valid, int second) {
            MatchFix f;
            double lon = 0, lat = 0;
            MapToDegrees(MapPoint{static_cast<int32_t>(x), kRoadY}, &lon, &lat);
            f.lonDeg = static_cast<float>(lon);
            f.latDeg = static_cast<float>(lat);
            f.course = 90;
            f.speedMph = 72000;
            f.valid = valid ? 1 : 0;
            f.time = MatchDateTime{2024, 6, 14, 8, static_cast<uint8_t>(second / 60), static_cast<uint8_t>(second % 60)};
            return f;
        };
        int second = 0;
        for (double x = 250; x < 660; x += 27) {
            matcher.ProcessFix(fix(x, true, second++));
            matcher.GetResult(&result);
        }
        ASSERT_EQ(result.type, kMatchFirm);
        for (int i = 0; i < 300; ++i) {
            matcher.ProcessFix(fix(640, false, second++));
            matcher.GetResult(&result);
            ASSERT_EQ(MatchTypeCode(result.type), 251);
            ASSERT_LE(matcher.filter().reckoner().path().size(), DeadReckoner::kMaxPath);
            if (i == 0) {
                EXPECT_EQ(matcher.filter().reckoner().path().size(), DeadReckoner::kMaxPath);
            }
        }
    }
    view.Close();
}

// The weaker marked rival loses whether it comes before or after the
// tunnel among the mouth's arms.
INSTANTIATE_TEST_SUITE_P(RivalOrder, TunnelTest, ::testing::Bool());

}  // namespace
}  // namespace nav
