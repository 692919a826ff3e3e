// Real road networks: cards built from small OpenStreetMap fixtures, each
// showing one way in which real data led routes astray (an island of
// primary roads, a dual carriageway whose halves carry different classes,
// a circular junction, a restriction into a street that runs through its
// via node, a loop street, a private short cut, waypoints whose nearest
// link leads nowhere), and the routing check on the real extracts, with
// points inside links, on nodes and a few metres beside them: every pair
// of road points with a path gets a route, no route breaks a rule of the
// card, and nearly all of them lie close to the cheapest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nav/cardbuilder/osm_card.h"
#include "nav/route/osm_reference.h"
#include "nav/route/route_check.h"
#include "nav/route/route_command.h"
#include "nav/routing/waypoint_candidates.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/data_path.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using route::CheckPair;
using route::GeoPoint;
using route::Placement;
using route::RoadPoint;
using route::RouteCheck;
using route::RouteCommand;
using route::SnappedPoint;
using test::DataPath;

// A card built from an extract in a folder of its own.
struct ExtractCard {
    test::TempDir dir;
    bool Build(const std::string& input) {
        std::string error;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        const bool ok = cardbuilder::BuildCardFromOsm(input, dir.path(), options, &stats, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    std::string path() const { return dir.path().string(); }
};

RoadPoint ToRoadPoint(const SnappedPoint& s) {
    RoadPoint p;
    p.link = s.link;
    p.percent = s.percent;
    p.directions = s.directions;
    return p;
}

struct FixtureCase {
    const char* file;
    const char* what;
    GeoPoint from;
    GeoPoint to;
    uint32_t minMetres;  // the legal way is at least this long
};

TEST(RealRoadsTest, FixturesRouteAsTheRoadsAllow) {
    const FixtureCase cases[] = {
        {"osm/island.osm", "an island of primary roads, joined over a residential street",
         {48.041596, 8.046861}, {48.020000, 8.072378}, 0},
        {"osm/dual.osm", "a dual carriageway whose halves carry different classes",
         {48.037997, 8.056262}, {48.020000, 8.024029}, 0},
        {"osm/circular.osm", "a circular junction is one-way: round three quarters",
         {48.020000, 8.024029}, {48.017301, 8.020000}, 650},
        {"osm/through_restriction.osm", "only the right turn into a street that runs on through the via node",
         {48.018650, 8.020000}, {48.020000, 8.017314}, 1000},
        {"osm/loop.osm", "out of a one-way loop street that comes back to its own junction",
         {48.020900, 8.019194}, {48.020000, 8.014628}, 0},
        {"osm/private.osm", "a private road is no short cut", {48.020000, 8.017314}, {48.021800, 8.017314}, 1100},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractCard card;
        ASSERT_TRUE(card.Build(DataPath(c.file)));
        RouteCommand cmd;
        ASSERT_EQ(cmd.Open(card.path()), "");
        SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap(c.from, &a));
        ASSERT_TRUE(cmd.Snap(c.to, &b));
        const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
        ASSERT_EQ(s.status, 0);
        EXPECT_GE(s.lengthM, c.minMetres);

        RouteCheck check;
        ASSERT_EQ(check.Open(card.path()), "");
        const CheckPair p = check.RunPair(ToRoadPoint(a), ToRoadPoint(b));
        EXPECT_TRUE(p.referenceFound);
        EXPECT_TRUE(p.legal);
        EXPECT_LE(p.ratio, route::kCheckRatio) << "levels of the cheapest path: " << p.referenceLevels;
    }
}

TEST(RealRoadsTest, DualCarriagewayHalvesShareALevel) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/dual.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    // The northbound (tertiary) and southbound (unclassified) halves.
    SnappedPoint north, south;
    ASSERT_TRUE(cmd.Snap({48.028998, 8.038803}, &north));
    ASSERT_TRUE(cmd.Snap({48.028998, 8.039205}, &south));
    ASSERT_FALSE(north.link.index() == south.link.index() && north.link.column == south.link.column);
    auto level = [&](const LinkRef& l) {
        EXPECT_EQ(cmd.view().LoadTile(l.column, l.row), 0);
        return cmd.view().LevelOfLink(l.index());
    };
    EXPECT_EQ(level(north.link), 3);
    EXPECT_EQ(level(south.link), 3);
}

TEST(RealRoadsTest, CheckRefusesAPathAgainstTheCard) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/circular.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    SnappedPoint a, b;
    ASSERT_TRUE(cmd.Snap({48.020000, 8.024029}, &a));
    ASSERT_TRUE(cmd.Snap({48.017301, 8.020000}, &b));
    RouteCheck check;
    ASSERT_EQ(check.Open(card.path()), "");
    const RoadPoint from = ToRoadPoint(a), to = ToRoadPoint(b);
    uint64_t cost = 0, again = 0;
    std::vector<LinkRef> path;
    ASSERT_TRUE(check.Reference(from, to, &cost, &path));
    ASSERT_GT(path.size(), 2u);
    ASSERT_TRUE(check.CostOfPath(from, to, path, &again));
    EXPECT_EQ(again, cost);
    // The same links driven back: round the circle against its way.
    std::vector<LinkRef> back(path.rbegin(), path.rend());
    for (LinkRef& l : back) l.word ^= kDirMask;
    EXPECT_FALSE(check.CostOfPath(to, from, back, &again));
    // And links that do not follow one another.
    std::vector<LinkRef> gap = path;
    gap.erase(gap.begin() + 1);
    EXPECT_FALSE(check.CostOfPath(from, to, gap, &again));
}

// The nearest link of each of these points gives no route: a one-way
// primary that begins at the map's edge (a destination on it cannot be
// reached), the eastbound half of a dual carriageway that ends at the edge
// (a start on it goes nowhere) while the westbound half lies 44 m further.
TEST(RealRoadsTest, WaypointsWhoseNearestLinkLeadsNowhere) {
    struct Case {
        const char* what;
        GeoPoint from;
        GeoPoint to;
        bool atFrom;  // the point in question is the start
    };
    const Case cases[] = {
        {"to the junction, a metre onto the one-way primary from the edge", {48.0260, 8.0275}, {48.0230, 8.01999},
         false},
        {"from the junction, a metre onto the one-way primary", {48.0230, 8.01999}, {48.0260, 8.0275}, true},
        {"from beside the eastbound half that ends at the edge", {48.0298, 8.0350}, {48.0200, 8.0225}, true},
        {"to beside the eastbound half", {48.0200, 8.0225}, {48.0298, 8.0350}, false},
    };
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/snapping.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    RouteCheck check;
    ASSERT_EQ(check.Open(card.path()), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap(c.from, &a));
        ASSERT_TRUE(cmd.Snap(c.to, &b));
        const SnappedPoint& at = c.atFrom ? a : b;
        const bool otherLinks = std::any_of(at.candidates.begin(), at.candidates.end(), [&](const WaypointCandidate& w) {
            return w.link.index() != at.link.index() || w.link.column != at.link.column || w.link.row != at.link.row;
        });
        EXPECT_TRUE(otherLinks);
        ASSERT_EQ(cmd.Run({a, b}, route::Vehicle()).status, 0);
        RoadPoint from = ToRoadPoint(a), to = ToRoadPoint(b);
        from.candidates = a.candidates;
        to.candidates = b.candidates;
        const CheckPair p = check.RunPair(from, to);
        EXPECT_EQ(p.status, 0);
        EXPECT_TRUE(p.legal);
        EXPECT_LE(p.ratio, 1.0 + 1e-9);
    }
}

// Links farther from the point than its close ones are a fallback, not a
// choice: a destination 33 m down a residential street from where a
// one-way primary ends must be reached down that street, though arriving
// at the primary's end (a candidate within the snapping reach) is cheaper.
// Likewise a start beside a street goes from that street.
TEST(RealRoadsTest, RouteKeepsToTheRoadNearestThePointWhereItCan) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/snapping.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    const struct {
        const char* what;
        GeoPoint from, to;
        bool atFrom;
    } cases[] = {
        {"to the ring's east side below the primary's end", {48.0230, 8.0150}, {48.0227, 8.0300}, false},
        {"from the ring's west side below the primary's start", {48.0227, 8.0200}, {48.0260, 8.0275}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap(c.from, &a));
        ASSERT_TRUE(cmd.Snap(c.to, &b));
        const SnappedPoint& at = c.atFrom ? a : b;
        ASSERT_LT(at.metres, 1.0);
        ASSERT_GT(at.candidates.size(), CloseCandidates(at.candidates).size());
        ASSERT_EQ(cmd.Run({a, b}, route::Vehicle()).status, 0);
        const LinkRef end = c.atFrom ? cmd.route()->links.front() : cmd.route()->links.back();
        EXPECT_TRUE(end.column == at.link.column && end.row == at.link.row && end.index() == at.link.index());
    }
}

// A waypoint's percent along its link is measured in metres; the driven
// path must cut the link at the same place, not at that share of its
// length in map units (which count a degree east as a degree north).
TEST(RealRoadsTest, DrivenPathEndsAtTheWaypointOnABentLink) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/bend.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    const GeoPoint corner{60.0, 10.02};
    SnappedPoint a, b;
    ASSERT_TRUE(cmd.Snap({60.015, 10.02}, &a));
    ASSERT_TRUE(cmd.Snap(corner, &b));
    ASSERT_NEAR(b.percent, 50, 1);
    ASSERT_EQ(cmd.Run({a, b}, route::Vehicle()).status, 0);
    const std::vector<route::PathPoint> path = cmd.DrivenPath();
    ASSERT_GE(path.size(), 2u);
    const GeoPoint end = path.back().where;
    const double northM = (end.lat - corner.lat) * 111320;
    const double eastM = (end.lon - corner.lon) * 111320 * 0.5;
    EXPECT_LT(std::hypot(northM, eastM), 25) << end.lat << "," << end.lon;
}

// A point exactly on a node lies on every link that meets there: each is
// a candidate from the node's end of it, in the directions it allows.
TEST(RealRoadsTest, PointOnAJunctionNodeOffersEveryLinkThere) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/snapping.osm")));
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path()), "");
    RoadView& view = cmd.view();
    // Junction J: the ring's west side (two links), the primary arriving
    // from the edge and the primary leaving across the ring.
    MapPoint j;
    DegreesToMap(8.02, 48.023, &j);
    const auto found = FindWaypointCandidates(view, j);
    struct Seen {
        LinkRef link;
        uint16_t dirs = 0;
        int32_t percent = -1;
    };
    std::vector<Seen> seen;
    for (const WaypointCandidate& c : found) {
        ASSERT_GE(view.LoadTile(c.link.column, c.link.row), 0);
        std::vector<MapPoint> line;
        ASSERT_GE(view.GetLinkPolyline(c.link.index(), &line), 2);
        const bool endsHere = std::abs(line.back().x - j.x) <= 1 && std::abs(line.back().y - j.y) <= 1;
        const bool startsHere = std::abs(line.front().x - j.x) <= 1 && std::abs(line.front().y - j.y) <= 1;
        if (!endsHere && !startsHere) continue;
        EXPECT_EQ(c.percent, endsHere ? 100 : 0);
        EXPECT_NE(view.GetLinkOneWay(c.link.index()) & c.link.direction(), 0);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.link.column == c.link.column && s.link.row == c.link.row && s.link.index() == c.link.index();
        });
        if (it == seen.end()) it = seen.insert(seen.end(), Seen{LinkRef{c.link.column, c.link.row, c.link.index()}});
        it->dirs |= c.link.direction();
    }
    ASSERT_EQ(seen.size(), 4u);
    int oneWays = 0;
    for (const Seen& s : seen) oneWays += s.dirs != kDirMask;
    EXPECT_EQ(oneWays, 2);
}

// The routing check with its points on nodes and beside them, on the
// fixture: the nearest link alone leaves pairs without a route that
// exists; the waypoint's candidates route every one of them.
TEST(RealRoadsTest, CheckOnAndBesideNodes) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/snapping.osm")));
    RouteCheck check;
    ASSERT_EQ(check.Open(card.path()), "");
    for (Placement at : {Placement::kAtNode, Placement::kNearNode}) {
        SCOPED_TRACE(at == Placement::kAtNode ? "on nodes" : "beside nodes");
        route::RouteCheckSummary s = check.Run(60, 1, at);
        SCOPED_TRACE(route::FormatCheckSummary(s));
        EXPECT_EQ(s.pairs, 60);
        EXPECT_GE(s.referenceRouted, 40);
        EXPECT_EQ(s.routed, s.referenceRouted);
        EXPECT_EQ(s.illegal, 0);
        EXPECT_EQ(s.within, s.routed);

        WaypointSnapOptions nearestOnly;
        nearestOnly.maxLinks = 1;
        check.SetSnapOptions(nearestOnly);
        s = check.Run(60, 1, at);
        EXPECT_LT(s.routed + 5, s.referenceRouted) << route::FormatCheckSummary(s);
        check.SetSnapOptions(WaypointSnapOptions());
    }
}

// The check on the real extracts, a few dozen pairs each inside links,
// on nodes and beside nodes, also against the extract's own ways: every
// pair they connect the card connects, no shorter by far.
class RealExtractCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(RealExtractCheck, EveryPathFoundAndCloseToTheCheapest) {
    ExtractCard card;
    ASSERT_TRUE(card.Build(test::RealExtractPath(GetParam())));
    RouteCheck check;
    ASSERT_EQ(check.Open(card.path()), "");
    route::OsmReference osm;
    ASSERT_EQ(osm.Open(test::RealExtractPath(GetParam())), "");
    check.SetOsmReference(&osm);
    const struct {
        Placement at;
        const char* name;
        int pairs;
    } runs[] = {{Placement::kOnLink, "inside links", 40},
                {Placement::kAtNode, "on nodes", 25},
                {Placement::kNearNode, "beside nodes", 25}};
    for (const auto& run : runs) {
        const route::RouteCheckSummary s = check.Run(run.pairs, 20261214, run.at);
        SCOPED_TRACE(std::string(run.name) + ": " + route::FormatCheckSummary(s));
        EXPECT_EQ(s.pairs, run.pairs);
        EXPECT_GE(s.referenceRouted * 4, run.pairs * 3);
        for (size_t i = 0; i < s.details.size(); ++i) {
            const CheckPair& p = s.details[i];
            EXPECT_EQ(p.status == 0, p.referenceFound) << "pair " << i << ": status " << p.status;
        }
        EXPECT_EQ(s.illegal, 0);
        EXPECT_GE(s.within * 100, s.routed * 95);
        EXPECT_GE(s.osmRouted * 4, run.pairs * 3);
        EXPECT_EQ(s.osmOnly, 0);
        EXPECT_EQ(s.overOsm, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Extracts, RealExtractCheck, ::testing::ValuesIn(test::kRealExtracts),
                         [](const auto& info) { return test::RealExtractTestName(info.param); });

}  // namespace
}  // namespace nav
