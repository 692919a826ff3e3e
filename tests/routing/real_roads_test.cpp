// Real road networks: cards built from small OpenStreetMap fixtures, each
// showing one way in which real data led routes astray (an island of
// primary roads, a dual carriageway whose halves carry different classes,
// a circular junction, a restriction into a street that runs through its
// via node, a loop street, a private short cut), and the routing check on
// the real extracts: every pair of road points with a path gets a route,
// no route breaks a rule of the card, and nearly all of them lie close to
// the cheapest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "nav/cardbuilder/osm_card.h"
#include "nav/route/route_check.h"
#include "nav/route/route_command.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using route::CheckPair;
using route::GeoPoint;
using route::RoadPoint;
using route::RouteCheck;
using route::RouteCommand;
using route::SnappedPoint;

std::string DataPath(const std::string& relative) {
    const char* root = std::getenv("NAV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + relative;
}

// A card built from an extract in a folder of its own.
struct Card {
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
        Card card;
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
    Card card;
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
    Card card;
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

// The check on the real extracts, a few dozen pairs each.
class RealExtractCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(RealExtractCheck, EveryPathFoundAndCloseToTheCheapest) {
    Card card;
    ASSERT_TRUE(card.Build(DataPath(std::string("../../data/osm/") + GetParam())));
    RouteCheck check;
    ASSERT_EQ(check.Open(card.path()), "");
    const route::RouteCheckSummary s = check.Run(40, 20261214);
    SCOPED_TRACE(route::FormatCheckSummary(s));
    EXPECT_EQ(s.pairs, 40);
    EXPECT_GE(s.referenceRouted, 30);
    for (size_t i = 0; i < s.details.size(); ++i) {
        const CheckPair& p = s.details[i];
        EXPECT_EQ(p.status == 0, p.referenceFound) << "pair " << i << ": status " << p.status;
    }
    EXPECT_EQ(s.illegal, 0);
    EXPECT_GE(s.within * 100, s.routed * 95);
}

INSTANTIATE_TEST_SUITE_P(Extracts, RealExtractCheck, ::testing::Values("andorra.osm.pbf", "campo-grande.osm.pbf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace nav
