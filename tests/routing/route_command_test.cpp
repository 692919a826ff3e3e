// The route command on the demo town's card: each route is a chain of
// links that the map lets the car drive one after another, and its length
// lies between the shortest possible (a plain Dijkstra over the card by
// link length) and a detour factor of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <queue>
#include <tuple>

#include "nav/cardbuilder/osm_card.h"
#include "nav/route/route_command.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using route::GeoPoint;
using route::RouteCommand;
using route::SnappedPoint;
using test::DemoPath;

using Key = std::tuple<int16_t, int16_t, uint16_t>;
Key KeyOf(const LinkRef& l) { return {l.column, l.row, l.word}; }

// The links a car may take after the link (direction included).
std::vector<LinkRef> NextLinks(RoadView& view, const LinkRef& l) {
    std::vector<LinkRef> out;
    if (view.LoadTile(l.column, l.row) != 0) return out;
    LinkStepRecord rec;
    if (view.NextRoadLink(l.word, true, &rec) != 0) return out;
    const int n = rec.armCount == 0 ? 1 : rec.armCount;
    std::vector<LinkRef> arms;
    for (int k = 0; k < n; ++k)
        if (rec.turnCodes[static_cast<size_t>(k)] != 0)
            arms.push_back(LinkRef{rec.column, rec.row, rec.arms[static_cast<size_t>(k)]});
    for (const LinkRef& a : arms) {
        if (view.LoadTile(a.column, a.row) != 0) continue;
        if (view.GetLinkOneWay(a.index()) & a.direction()) out.push_back(a);
    }
    return out;
}

uint32_t LengthOf(RoadView& view, const LinkRef& l) {
    if (view.LoadTile(l.column, l.row) != 0) return 0;
    return view.GetLinkLength(l.index()) & kLinkIndexMask;
}

// Metres driven on a link from (origin) or up to (destination) a position.
uint32_t Part(uint32_t length, const LinkRef& l, int32_t p, bool origin) {
    const bool afterPosition = (l.direction() == kDirStartToEnd) == origin;
    return length * static_cast<uint32_t>(afterPosition ? 100 - p : p) / 100;
}

// The shortest way from any candidate of a to any candidate of b.
uint32_t ShortestMetres(RoadView& view, const SnappedPoint& a, const SnappedPoint& b) {
    std::map<Key, uint64_t> dist, start;
    using Item = std::pair<uint64_t, Key>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    for (const WaypointCandidate& c : a.candidates) {
        const uint64_t d = Part(LengthOf(view, c.link), c.link, c.percent, true);
        auto it = dist.find(KeyOf(c.link));
        if (it != dist.end() && it->second <= d) continue;
        dist[KeyOf(c.link)] = start[KeyOf(c.link)] = d;
        q.push({d, KeyOf(c.link)});
    }
    uint64_t best = UINT64_MAX;
    while (!q.empty()) {
        auto [d, k] = q.top();
        q.pop();
        if (d != dist[k] || d >= best) continue;
        const LinkRef l{std::get<0>(k), std::get<1>(k), std::get<2>(k)};
        // Arriving on a destination link: only its part up to the point
        // (not on the start link before it was left).
        auto s = start.find(k);
        if (s == start.end() || s->second != d) {
            for (const WaypointCandidate& c : b.candidates) {
                if (KeyOf(c.link) != k) continue;
                const uint64_t whole = LengthOf(view, l);
                best = std::min(best, d - whole + Part(static_cast<uint32_t>(whole), l, c.percent, false));
            }
        }
        for (const LinkRef& n : NextLinks(view, l)) {
            const uint64_t c = d + LengthOf(view, n);
            auto it = dist.find(KeyOf(n));
            if (it == dist.end() || c < it->second) {
                dist[KeyOf(n)] = c;
                q.push({c, KeyOf(n)});
            }
        }
    }
    return best == UINT64_MAX ? 0 : static_cast<uint32_t>(best);
}

TEST(RouteCommandTest, DemoTownRoutesArePlausible) {
    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(DemoPath(), dir.path(), options, &stats, &error)) << error;
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(dir.path().string()), "");

    const GeoPoint pairs[][2] = {
        {{48.0052, 7.9862}, {48.0200, 8.0300}},
        {{48.0152, 8.0120}, {48.0052, 7.9912}},
        {{48.0100, 8.0000}, {48.0250, 8.0200}},
    };
    for (const auto& pr : pairs) {
        SCOPED_TRACE(testing::Message() << pr[0].lat << "," << pr[0].lon << " -> " << pr[1].lat << "," << pr[1].lon);
        SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap(pr[0], &a));
        ASSERT_TRUE(cmd.Snap(pr[1], &b));
        const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
        ASSERT_EQ(s.status, 0);
        const Route& r = *cmd.route();
        ASSERT_GT(r.linkCount(), 1);
        for (int i = 0; i + 1 < r.linkCount(); ++i) {
            const auto next = NextLinks(cmd.view(), r.links[static_cast<size_t>(i)]);
            bool allowed = false;
            for (const LinkRef& n : next) allowed |= LinkRefEqual(n, r.links[static_cast<size_t>(i) + 1]);
            EXPECT_TRUE(allowed) << "link " << i << " to " << i + 1;
        }
        const uint32_t shortest = ShortestMetres(cmd.view(), a, b);
        ASSERT_GT(shortest, 0u);
        // Per-link rounding of the two trimmed ends.
        EXPECT_GE(s.lengthM + 2, shortest);
        EXPECT_LE(s.lengthM, shortest * 2);
        EXPECT_GT(s.timeS, 0u);
        // The feature the tool and the program's route step write: the
        // summary's figures as properties, then the driven path.
        const std::string json = cmd.GeoJson();
        const std::string props = "{\"type\":\"Feature\",\"properties\":{\"length_m\":" + std::to_string(s.lengthM) +
                                  ",\"time_s\":" + std::to_string(s.timeS) + ",\"links\":" +
                                  std::to_string(s.links) + "},";
        EXPECT_EQ(json.rfind(props, 0), 0u) << json.substr(0, 120);
        EXPECT_NE(json.find("\"LineString\""), std::string::npos);
        EXPECT_EQ(json.back(), '\n');
    }
}

// 550 m south of the motorway, nearest to its eastbound carriageway past
// the last exit, which runs one way to the map's edge; the westbound
// carriageway 44 m further on leads into town.
TEST(RouteCommandTest, StartNearestToACarriagewayThatEndsAtTheMapEdge) {
    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(DemoPath(), dir.path(), options, &stats, &error)) << error;
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(dir.path().string()), "");
    SnappedPoint a, b;
    ASSERT_TRUE(cmd.Snap({48.0250, 8.0300}, &a));
    ASSERT_TRUE(cmd.Snap({48.0052, 7.9900}, &b));
    ASSERT_EQ(cmd.view().LoadTile(a.link.column, a.link.row), 0);
    EXPECT_EQ(cmd.view().GetLinkOneWay(a.link.index()), kDirStartToEnd);
    const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
    ASSERT_EQ(s.status, 0);
    const LinkRef first = cmd.route()->links.front();
    EXPECT_FALSE(first.column == a.link.column && first.row == a.link.row && first.index() == a.link.index());
}

// Both points on one link of a straight street: the route drives from the
// first towards the second, forwards or backwards, and is as long as the
// part between them (a destination behind the start used to meet the
// start at once, as if the car drove backwards).
TEST(RouteCommandTest, BothPointsOnOneLinkDriveTowardsTheDestination) {
    test::TempDir dir;
    const test::LonLat base{1.55, 42.5};
    const auto osm = dir.WriteFile(
        "street.osm", test::OsmXml({{{base, test::Offset(base, 700, 0)}, "residential", false}}));
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), dir.path() / "card", options, &stats, &error)) << error;
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open((dir.path() / "card").string()), "");
    const struct {
        double from, to;
        uint16_t dir;
    } cases[] = {{100, 500, kDirStartToEnd}, {500, 100, kDirEndToStart}, {300, 320, kDirStartToEnd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        SnappedPoint a, b;
        const test::LonLat pa = test::Offset(base, c.from, 0), pb = test::Offset(base, c.to, 0);
        ASSERT_TRUE(cmd.Snap({pa.lat, pa.lon}, &a));
        ASSERT_TRUE(cmd.Snap({pb.lat, pb.lon}, &b));
        const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
        ASSERT_EQ(s.status, 0);
        ASSERT_EQ(s.links, 1);
        EXPECT_EQ(cmd.route()->links.front().direction(), c.dir);
        EXPECT_NEAR(s.lengthM, std::abs(c.to - c.from), 0.02 * 700 + 1);
    }
}

}  // namespace
}  // namespace nav
