// The map's own scale: the speed table's edges, the rounding of the raw
// ratio, the fit of the route ahead flat and tilted, and the route points
// the fit is computed from, read on a small drawn card.
#include "nav/screens/map/auto_zoom.h"

#include <gtest/gtest.h>

#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

// The 800 x 480 layout with the panel on the right: the vehicle left of
// the middle, two thirds down.
ZoomFrame Screen800(bool tilted) {
    ZoomFrame f;
    f.width = 800;
    f.height = 480;
    f.barHeight = 70;
    f.focus = {254, 320};
    f.frameFocus = {254, 320};
    f.ppmX = 2516;
    f.ppmY = 2516;
    f.perspective = tilted;
    f.depth = 600;
    return f;
}

// Map units of `metres` east and north of p at p's grid scale.
MapPoint Ahead(MapPoint p, double east, double north) {
    double m[4];
    MapToGrid(p, m);
    return {p.x + static_cast<int32_t>(east / m[0]), p.y + static_cast<int32_t>(north / m[3])};
}

TEST(AutoZoomTest, SpeedTableEdges) {
    struct Case {
        int32_t speed;
        bool flagged;
        uint32_t scale;
    } cases[] = {
        {60001, false, 10000}, {60000, false, 8500}, {50001, false, 8500}, {50000, false, 7000},
        {40001, false, 7000},  {40000, false, 5000}, {30001, false, 5000}, {30000, true, 5000},
        {30000, false, 3000},  {20001, false, 3000}, {20000, false, 2500}, {20000, true, 5000},
        {0, false, 2500},      {-5, false, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(SpeedScaleFor(c.speed, c.flagged), c.scale);
    }
    // No matched link (all zero) reads no road.
    EXPECT_EQ(SpeedScale(30000, nullptr, LinkRef{}), 3000u);
}

TEST(AutoZoomTest, RawRatioRoundsUpToItsStep) {
    const std::pair<uint64_t, uint32_t> cases[] = {
        {1, 10},           {998, 1000},          {999, 1000},   {2000, 2100},
        {9998, 10000},     {9999, 10000},        {10000, 11000}, {99999, 100000},
        {1234567, 1240000}, {uint64_t{1} << 40, kMaxAutoZoomScale + 10000},
    };
    for (const auto& [raw, rounded] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(RoundScaleUp(raw), rounded);
    }
}

TEST(AutoZoomTest, RatioFollowsTheHeadingUpFrame) {
    const ZoomFrame f = Screen800(false);
    const MapPoint car{100000, 100000};
    const double top = (320 - 30) / 2516.0;       // metres at scale 1 above the car
    const double right = (800 - 135 - 254) / 2516.0;
    const double left = (254 - 30) / 2516.0;
    const double bottom = (320 - (480 - 70 - 30)) / 2516.0;  // negative: below the area
    struct Case {
        int32_t heading;
        double east, north;
        uint32_t ratio;
    } cases[] = {
        // Heading north: a point 1000 m north lies straight ahead.
        {0, 0, 1000, static_cast<uint32_t>(1000 / top)},
        // Heading east: the same distance east is ahead.
        {90, 1000, 0, static_cast<uint32_t>(1000 / top)},
        // Heading north: east is to the right, west to the left.
        {0, 500, 0, static_cast<uint32_t>(500 / right)},
        {0, -500, 0, static_cast<uint32_t>(500 / left)},
        // Behind the car: the bottom margin's magnitude.
        {0, 0, -200, static_cast<uint32_t>(200 / -bottom)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const uint32_t a = FitRatio({Ahead(car, c.east, c.north)}, car, c.heading, f);
        // Whole map units (about a metre) round the distances a little.
        EXPECT_NEAR(static_cast<double>(a), static_cast<double>(c.ratio), c.ratio * 0.01 + 1);
    }
    // A route inside the margins keeps 1.
    EXPECT_EQ(FitRatio({Ahead(car, 0, 0.05)}, car, 0, f), 1u);
}

TEST(AutoZoomTest, FarRoutesAndNoMarginSaturate) {
    ZoomFrame f = Screen800(false);
    const MapPoint car{0, 0};
    // The whole globe ahead still gives a finite ratio.
    EXPECT_EQ(FitRatio({MapPoint{0, 2000000000}}, car, 0, f), kMaxAutoZoomScale);
    // The focus on the area's top edge leaves no room ahead.
    f.focus.y = 30;
    EXPECT_EQ(FitRatio({Ahead(car, 0, 10)}, car, 0, f), kMaxAutoZoomScale);
    EXPECT_EQ(RoundScaleUp(FitRatio({Ahead(car, 0, 10)}, car, 0, f)), kMaxAutoZoomScale + 10000);
}

TEST(AutoZoomTest, ExactFitFlatAndTilted) {
    const MapPoint car{100000, 100000};
    const std::vector<MapPoint> route = {Ahead(car, 0, 300), Ahead(car, 100, 600)};
    const ZoomFrame flat = Screen800(false);
    const uint32_t a = FitRatio(route, car, 0, flat);
    // The extent test's scale fits exactly (40 at the top is inside the 30
    // margin only with a little room), half of it does not.
    EXPECT_EQ(PointsFit(route, car, 0, RoundScaleUp(a) + RoundScaleUp(a) / 20, flat), 1);
    EXPECT_EQ(PointsFit(route, car, 0, a / 2, flat), 0);
    EXPECT_EQ(PointsFit({}, car, 0, 1, flat), 1);

    // Tilted, the route ahead draws nearer the focus than flat: whatever
    // fits flat fits tilted, and the proposal is no coarser.
    const ZoomFrame tilted = Screen800(true);
    EXPECT_EQ(PointsFit(route, car, 0, RoundScaleUp(a) + RoundScaleUp(a) / 20, tilted), 1);
}

TEST(AutoZoomTest, InsideTheMarginsGivesTheFloors) {
    const MapPoint car{100000, 100000};
    const std::vector<MapPoint> route = {Ahead(car, 0, 0.05)};
    EXPECT_EQ(RoundScaleUp(FitRatio(route, car, 0, Screen800(false))), 10u);
    // The manoeuvre proposal keeps its floor, flat and tilted (on a route
    // without links the route ahead is empty).
    Route none;
    RouteStatus s;
    s.x = car.x;
    s.y = car.y;
    s.manoeuvres[0].linkIndex = 0;
    RoadView view;
    EXPECT_EQ(ManoeuvreScale(s, &none, view, Screen800(false)), kMinFlatZoomScale);
    EXPECT_EQ(ManoeuvreScale(s, &none, view, Screen800(true)), kMinTiltedZoomScale);
    // No route, or a manoeuvre behind the current link: no proposal.
    EXPECT_EQ(ManoeuvreScale(s, nullptr, view, Screen800(false)), 0u);
    s.currentLinkIndex = 2;
    s.manoeuvres[0].linkIndex = 1;
    EXPECT_EQ(ManoeuvreScale(s, &none, view, Screen800(false)), 0u);
}

// A road of three links west to east, driven both ways.
class RouteAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sketch_ = test::SketchRoads("A-------B-------C-------D");
        ASSERT_TRUE(card_.Open(sketch_.g));
        ASSERT_EQ(view_.Open(&card_.db()), 0);
    }
    MapPoint Node(char c) const {
        const auto& n = sketch_.g.nodes[static_cast<size_t>(sketch_.Node(c))];
        return {n.x, n.y};
    }
    void Drive(const char* stops) {
        for (const char* p = stops; p[1] != 0; ++p) {
            route_.links.push_back(sketch_.Drive(p[0], p[1]));
            route_.instructions.emplace_back();
        }
    }

    test::RoadSketch sketch_;
    test::RouteCard card_;
    RoadView view_;
    Route route_;
};

TEST_F(RouteAheadTest, PointsUpToTheLinkAfterTheManoeuvre) {
    Drive("ABCD");
    RouteStatus s;
    s.currentLinkIndex = 0;
    s.manoeuvres[0].linkIndex = 1;
    s.manoeuvres[0].instruction.aux = 1;
    std::vector<MapPoint> points;
    ASSERT_TRUE(CollectRouteAhead(s, route_, view_, &points));
    // The current link gives only its end; the next link both ends.
    const std::vector<MapPoint> want = {Node('B'), Node('B'), Node('C')};
    EXPECT_EQ(points, want);

    // Driven west, the links are walked from their end nodes.
    route_.links.clear();
    route_.instructions.clear();
    Drive("DCBA");
    s.manoeuvres[0].instruction.aux = 2;
    ASSERT_TRUE(CollectRouteAhead(s, route_, view_, &points));
    const std::vector<MapPoint> back = {Node('C'), Node('C'), Node('B'), Node('B'), Node('A')};
    EXPECT_EQ(points, back);

    // An exit offset past the route's end stops at its last link.
    s.manoeuvres[0].instruction.aux = 20;
    ASSERT_TRUE(CollectRouteAhead(s, route_, view_, &points));
    EXPECT_EQ(points, back);

    // A manoeuvre behind the vehicle gives nothing.
    s.currentLinkIndex = 2;
    EXPECT_FALSE(CollectRouteAhead(s, route_, view_, &points));
    EXPECT_TRUE(points.empty());
}

TEST_F(RouteAheadTest, ManoeuvreScaleFitsTheRouteAhead) {
    Drive("ABCD");
    RouteStatus s;
    s.x = Node('A').x;
    s.y = Node('A').y;
    s.heading = 90;  // east, along the road
    s.manoeuvres[0].linkIndex = 1;
    s.manoeuvres[0].instruction.aux = 1;
    const ZoomFrame flat = Screen800(false);
    const uint32_t scale = ManoeuvreScale(s, &route_, view_, flat);
    std::vector<MapPoint> points;
    ASSERT_TRUE(CollectRouteAhead(s, route_, view_, &points));
    EXPECT_EQ(scale, std::max(RoundScaleUp(FitRatio(points, {s.x, s.y}, 90, flat)), kMinFlatZoomScale));
    EXPECT_EQ(RouteAheadFits(s, route_, view_, scale, flat), 1);
    // Tilted: at least the floor, and the route fits at the answer.
    const ZoomFrame tilted = Screen800(true);
    const uint32_t t = ManoeuvreScale(s, &route_, view_, tilted);
    EXPECT_GE(t, kMinTiltedZoomScale);
    EXPECT_LE(t, scale);
    EXPECT_EQ(RouteAheadFits(s, route_, view_, t, tilted), 1);
}

}  // namespace
}  // namespace nav
