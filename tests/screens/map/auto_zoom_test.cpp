// The map's own scale: the speed table's edges, the rounding of the raw
// ratio, the fit of the route ahead flat and tilted, and the route points
// the fit is computed from, read on a small drawn card.
#include "nav/screens/map/auto_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "guidance_fixture.h"
#include "nav/guidance/guide_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/view_transform.h"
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

// A speed wavering about a band's edge keeps the scale it had; a scale
// the table would not give there (a manual one) is not held.
TEST(AutoZoomTest, SpeedScaleHoldsNearTheEdges) {
    struct Case {
        int32_t speed;
        uint32_t held;
        uint32_t scale;
    } cases[] = {
        {59000, 10000, 10000}, {57001, 10000, 10000}, {56999, 10000, 8500}, {61000, 8500, 8500},
        {63000, 8500, 8500},   {63001, 8500, 10000},  {45000, 10000, 7000}, {35000, 4000, 5000},
        {21000, 2500, 2500},   {23001, 2500, 3000},   {59000, 0, 8500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " holding " << c.held);
        EXPECT_EQ(SpeedScale(c.speed, nullptr, LinkRef{}, c.held), c.scale);
    }
}

// The target between fixes: the finer proposal, changed only when worth
// it, never coarser near the same manoeuvre.
TEST(AutoZoomTest, SteadierTakesWhatIsWorthAChange) {
    struct Step {
        uint32_t proposal, speed;
        int32_t link, distance;
        uint32_t target;
        const char* why;
    } steps[] = {
        {0, 7000, 1, 900, 7000, "no proposal: the speed scale"},
        {9000, 7000, 1, 880, 7000, "the manoeuvre is not near yet"},
        {6000, 7000, 1, 600, 7000, "not finer by a quarter"},
        {5200, 7000, 1, 500, 5200, "finer by a quarter"},
        {5500, 7000, 1, 480, 5200, "a little coarser: held"},
        {6000, 7000, 1, 460, 5200, "coarser by more than a tenth, once"},
        {6200, 7000, 1, 440, 6000, "twice, still far: the finer of the two"},
        {4400, 7000, 1, 290, 4400, "finer"},
        {7000, 7000, 1, 250, 4400, "near the same manoeuvre: never out"},
        {7000, 7000, 1, 230, 4400, "nor on the next update"},
        {0, 8500, 1, 210, 4400, "nor to a new speed scale"},
        {2500, 8500, 1, 100, 2500, "down to the floor"},
        {2300, 8500, 1, 90, 2500, "hardly finer: held"},
        {2000, 8500, 1, 80, 2000, "the tilted view's floor"},
        {9000, 8500, 2, 800, 2000, "the next manoeuvre, once"},
        {2150, 8500, 2, 780, 2000, "a single update's wish is dropped"},
        {9000, 8500, 2, 760, 2000, "once more"},
        {9500, 8500, 2, 740, 8500, "twice: out to the speed scale"},
        {6800, 8500, 2, 720, 8500, "hardly finer: held"},
        {0, 7000, 2, 700, 7000, "a new speed scale is taken as it comes"},
        {2500, 5000, 2, 100, 2500, "finer"},
        {9000, 5000, 2, 1200, 2500, "the distance grew: another manoeuvre on that link"},
        {9000, 5000, 2, 1180, 5000, "and the map may leave it"},
    };
    ZoomSteadier z;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        EXPECT_EQ(z.Next(s.proposal, s.speed, s.link, s.distance), s.target);
    }
    z.Reset();
    EXPECT_EQ(z.Next(0, 5000, 3, 100), 5000u);
    EXPECT_EQ(z.Next(0, 0, 3, 90), 5000u);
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

// Small built cards with bends (shape points) before a junction.
using guidetest::Card;
using guidetest::P;
using guidetest::Road;

// A road north with bends every 130 m (shape points, not junctions) to a
// crossroads at (0, 0): left to the west, right to the east, on north.
Card& Crossroads() {
    static Card* card = [] {
        std::map<int, P> nodes = {{1, {0, -3000}}, {2, {0, 0}}, {3, {-900, 0}}, {4, {700, 0}}, {5, {0, 600}}};
        std::vector<int> south = {1};
        int id = 10;
        for (double n = -2870; n < -60; n += 130, ++id) {
            nodes[id] = {id % 2 == 0 ? 6.0 : -6.0, n};
            south.push_back(id);
        }
        south.push_back(2);
        return new Card(nodes, {Road(south, "primary"), Road({2, 3}, "primary"), Road({2, 4}, "primary"),
                                Road({2, 5}, "primary")});
    }();
    return *card;
}

// A ring of radius 40 m at (0, 0) with four arms 600 m long, and a road up
// to it from the south with bends every 130 m.
Card& RingRoad() {
    static Card* card = [] {
        std::map<int, P> nodes = {{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {5, {0, -3000}},
                                  {6, {600, 0}}, {7, {0, 600}}, {8, {-600, 0}}};
        std::vector<int> south = {5};
        int id = 10;
        for (double n = -2870; n < -100; n += 130, ++id) {
            nodes[id] = {id % 2 == 0 ? 6.0 : -6.0, n};
            south.push_back(id);
        }
        south.push_back(1);
        return new Card(nodes, {Road({1, 2, 3, 4, 1}, "primary", {{"junction", "roundabout"}}),
                                Road(south, "primary"), Road({2, 6}, "primary"), Road({3, 7}, "primary"),
                                Road({4, 8}, "primary")});
    }();
    return *card;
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

// Tilted, the answer is the finest scale the route fits at (to the
// rounding), wherever the vehicle stands; not one up to twice as coarse.
TEST_F(RouteAheadTest, TiltedScaleIsTheFinestFit) {
    Drive("ABCD");
    RouteStatus s;
    s.heading = 90;
    s.manoeuvres[0].linkIndex = 2;
    s.manoeuvres[0].instruction.aux = 1;
    ZoomFrame tilted = Screen800(true);
    tilted.depth = 1000;
    const MapPoint a = Node('A'), b = Node('B');
    for (int percent = 0; percent < 100; percent += 10) {
        SCOPED_TRACE(percent);
        s.x = a.x + (b.x - a.x) * percent / 100;
        s.y = a.y + (b.y - a.y) * percent / 100;
        const uint32_t t = ManoeuvreScale(s, &route_, view_, tilted);
        EXPECT_EQ(RouteAheadFits(s, route_, view_, t, tilted), 1);
        if (t > kMinTiltedZoomScale) {
            EXPECT_EQ(RouteAheadFits(s, route_, view_, t * 9 / 10, tilted), 0) << t;
        }
    }
}

// On the current link only the points ahead of the vehicle's segment count:
// the segment's first point is already behind.
TEST(RouteAheadBendsTest, PassedPointsStayOut) {
    Card& card = Crossroads();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, -2950}, {-800, 0}});
    ASSERT_TRUE(route);
    RoadView& view = card.cmd().view();
    const LinkRef& first = route->links[0];
    std::vector<MapPoint> line;
    ASSERT_EQ(view.LoadTileForLink(first), 0);
    ASSERT_GT(view.GetLinkPolyline(first.index(), &line), 5);
    if (first.direction() != kDirStartToEnd) std::reverse(line.begin(), line.end());
    RouteStatus s;
    s.manoeuvres[0].linkIndex = route->linkCount() - 2;
    s.manoeuvres[0].instruction.aux = 1;
    for (int segment : {0, 1, 4}) {
        SCOPED_TRACE(segment);
        s.shapeSegment = segment;
        // Two thirds along the segment.
        const MapPoint p = line[static_cast<size_t>(segment)], q = line[static_cast<size_t>(segment) + 1];
        s.x = p.x + (q.x - p.x) * 2 / 3;
        s.y = p.y + (q.y - p.y) * 2 / 3;
        std::vector<MapPoint> points;
        ASSERT_TRUE(CollectRouteAhead(s, *route, view, &points));
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front(), q);
    }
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

// Drives on the built cards: the guidance locates each fix of a drive at
// a steady speed, and the map screen's chain (the manoeuvre scale, then
// the steadier with the speed table) gives the target of that fix.

// The 800 x 480 map screen as the application lays it out beside the
// panel, with its tilt solved the same way.
ZoomFrame AppScreen(bool tilted, MapPoint here) {
    ZoomFrame f;
    f.width = 800;
    f.height = 480;
    f.barHeight = 70;
    f.focus = {(800 - 292) / 2, 320};
    f.frameFocus = f.focus;
    f.ppmX = f.ppmY = 2952.7559;
    f.perspective = tilted;
    double m[4];
    MapToGrid(here, m);
    const double r = ViewTransform::SolveTilt({400, 0}, -3 * 320, {400, 320}, here, 0, 5000, f.ppmX, f.ppmY,
                                              m[0], m[1], m[2], m[3]);
    f.depth = r != 0 ? static_cast<int32_t>(f.ppmY / (r * 1.4)) : 0;
    return f;
}

// The point lies on the map: on the screen, above the bar.
bool OnMap(MapPoint p, MapPoint vehicle, int32_t heading, uint32_t scale, const ZoomFrame& f) {
    double m[4];
    MapToGrid(vehicle, m);
    ViewTransform t;
    t.Setup(f.perspective ? kViewTilted : kViewFlat, f.depth, f.frameFocus, vehicle, heading, scale, f.ppmX, f.ppmY,
            m[0], 0, 0, m[3]);
    PixelPoint s;
    t.MapToScreen(p, s);
    return s.x >= 0 && s.x < f.width && s.y >= 0 && s.y < f.height - f.barHeight;
}

struct ZoomFix {
    int32_t distance = 0;  // metres to the first manoeuvre
    int32_t link = -1;     // its route link
    uint32_t target = 0;
    bool junctionShown = false;  // the end of the manoeuvre's link is on the map
};

// Fixes every second at `kmh` along the route from `from` to `to`; each
// fix's target as the map screen takes it.
std::vector<ZoomFix> DriveZoom(Card& card, P from, P to, double kmh, bool tilted) {
    std::vector<ZoomFix> out;
    RoutePtr route = card.Calc({from, to});
    EXPECT_TRUE(route);
    if (!route) return out;
    RoadView& view = card.cmd().view();
    // The route's line in driving order.
    std::vector<MapPoint> path;
    for (const LinkRef& l : route->links) {
        std::vector<MapPoint> line;
        if (view.LoadTileForLink(l) != 0 || view.GetLinkPolyline(l.index(), &line) < 2) continue;
        if (l.direction() != kDirStartToEnd) std::reverse(line.begin(), line.end());
        for (const MapPoint& p : line) {
            if (path.empty() || !(path.back() == p)) path.push_back(p);
        }
    }
    double m[4];
    MapToGrid(path.front(), m);
    const ZoomFrame frame = AppScreen(tilted, path.front());
    GuideState g(false);
    GuideReaders readers;
    readers.text.roads = &view;
    EXPECT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), false, false));
    ZoomSteadier steadier;
    const int32_t speedMh = static_cast<int32_t>(kmh * 1000);
    const double step = kmh / 3.6;
    double along = 0;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const double ex = (path[i + 1].x - path[i].x) * m[0], ny = (path[i + 1].y - path[i].y) * m[3];
        const double len = std::hypot(ex, ny);
        const int32_t heading = NormalizeAngle(static_cast<int>(std::lround(std::atan2(ex, ny) * 180 / M_PI)));
        for (; along < len; along += step) {
            const MapPoint at{path[i].x + static_cast<int32_t>((path[i + 1].x - path[i].x) * along / len),
                              path[i].y + static_cast<int32_t>((path[i + 1].y - path[i].y) * along / len)};
            g.OnFix(at, heading, speedMh);
            const RouteTracker& t = g.tracker();
            if (t.state() != kLocateOn || g.manoeuvreCount() == 0) continue;
            RouteStatus s;
            s.routeMatch = 1;
            s.x = t.matchedPoint().x;
            s.y = t.matchedPoint().y;
            s.heading = t.routeHeading();
            s.currentLinkIndex = t.currentLink();
            s.shapeSegment = t.segment();
            s.manoeuvreCount = 1;
            s.manoeuvres[0] = g.manoeuvre(0);
            s.manoeuvres[0].distance += t.remaining();
            const ManoeuvreRecord& man = s.manoeuvres[0];
            if (man.code() == kInstrDestination) continue;
            ZoomFix z;
            z.distance = man.distance;
            z.link = man.linkIndex;
            z.target = steadier.Next(ManoeuvreScale(s, route.get(), view, frame), SpeedScaleFor(speedMh, false),
                                     man.linkIndex, man.distance);
            // Where the manoeuvre's link ends: the junction.
            std::vector<MapPoint> line;
            const LinkRef& ml = route->links[static_cast<size_t>(man.linkIndex)];
            if (view.LoadTileForLink(ml) == 0 && view.GetLinkPolyline(ml.index(), &line) >= 2) {
                const MapPoint end = ml.direction() != kDirStartToEnd ? line.front() : line.back();
                z.junctionShown = OnMap(end, {s.x, s.y}, s.heading, z.target, frame);
            }
            out.push_back(z);
        }
        along -= len;
    }
    return out;
}

TEST(AutoZoomDriveTest, SteadyOnTheRoadAndNeverOutBeforeTheTurn) {
    ASSERT_TRUE(Crossroads().ok());
    ASSERT_TRUE(RingRoad().ok());
    struct Case {
        const char* name;
        Card& card;
        P to;
        double kmh;
        bool tilted;
    } cases[] = {
        {"left turn tilted", Crossroads(), {-800, 0}, 50, true},
        {"left turn flat", Crossroads(), {-800, 0}, 50, false},
        {"right turn at 90 tilted", Crossroads(), {600, 0}, 90, true},
        {"ring, first exit, tilted", RingRoad(), {500, 0}, 40, true},
        {"ring, third exit, tilted", RingRoad(), {-500, 0}, 40, true},
        {"ring, third exit, flat", RingRoad(), {-500, 0}, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ZoomFix> fixes = DriveZoom(c.card, {0, -2950}, c.to, c.kmh, c.tilted);
        ASSERT_GT(fixes.size(), 50u);
        int changes = 0, compared = 0;
        for (size_t i = 1; i < fixes.size(); ++i) {
            const ZoomFix& a = fixes[i - 1];
            const ZoomFix& b = fixes[i];
            if (b.link != a.link) continue;
            ++compared;
            changes += b.target != a.target;
            // Coming up to the turn the map never zooms out.
            if (b.distance <= ZoomSteadier::kHoldZoomMetres) {
                EXPECT_LE(b.target, a.target) << b.distance << " m before the turn";
            }
        }
        // A steady drive up a bending road: a new target on few fixes.
        EXPECT_LT(changes * 5, compared) << changes << " changes in " << compared << " fixes";
        // The junction ahead stays on the map once it is near.
        for (const ZoomFix& z : fixes) {
            if (z.distance >= 0 && z.distance <= ZoomSteadier::kHoldZoomMetres) {
                EXPECT_TRUE(z.junctionShown) << z.distance;
            }
        }
    }
}

}  // namespace
}  // namespace nav
