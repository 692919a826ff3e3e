// Route plans and own routes on a small card: start candidates by the
// start link's travel directions, the requests of each leg, the sums of
// the routes handed back, departure times, re-planning after a stop and
// own routes growing and shrinking point by point.
#include "nav/routing/plan/route_plan.h"

#include <gtest/gtest.h>

#include <memory>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/route/route_command.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using test::LonLat;
using test::Offset;

const LonLat kBase{1.55, 42.5};

// West-east two-way street A-B-C, a one-way road coming up from D into B,
// and a two-way street from C north to E.
//
//            E
//            |
//   A ---- B ---- C
//          ^
//          D
class RoutePlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const LonLat a = kBase, b = Offset(kBase, 300, 0), c = Offset(kBase, 600, 0);
        const LonLat d = Offset(kBase, 300, -300), e = Offset(kBase, 600, 300);
        std::vector<test::OsmWay> ways = {
            {{a, b}, "residential", false},
            {{b, c}, "residential", false},
            {{d, b}, "primary", true},
            {{c, e}, "residential", false},
        };
        const auto osm = dir_->WriteFile("plan.osm", test::OsmXml(ways));
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), dir_->path() / "card", options, &stats, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(cmd_.Open((dir_->path() / "card").string()), "");
        for (uint32_t& w : tables_.words) w = 128;
        env_.view = &cmd_.view();
    }

    static MapPoint At(double eastM, double northM) {
        const LonLat p = Offset(kBase, eastM, northM);
        MapPoint m;
        DegreesToMap(p.lon, p.lat, &m);
        return m;
    }

    static PlanEntry Entry(MapPoint start, std::initializer_list<MapPoint> stops) {
        PlanEntry e;
        e.start = start;
        for (const MapPoint& s : stops) e.stops[e.stopCount++].point = s;
        return e;
    }

    LinkRef LinkAt(MapPoint p) {
        LinkRef l;
        EXPECT_EQ(SnapToRoad(cmd_.view(), p, &l), 0);
        return l;
    }

    static inline test::TempDir* dir_ = nullptr;
    route::RouteCommand cmd_;
    RouteCostTables tables_;
    PlanEnvironment env_;
};

// A route of n links on the given tiles whose instructions are all of
// one length; the last link, when given, is the one it arrives on.
Route* MadeRoute(int n, uint16_t length, int16_t column = 0, int16_t row = 0, const LinkRef* last = nullptr) {
    Route* r = CreateRoute(nullptr);
    for (int i = 0; i < n; ++i) {
        r->links.push_back(LinkRef{static_cast<int16_t>(column + i % 2), row, static_cast<uint16_t>(kDirStartToEnd | i)});
        RouteInstruction in;
        in.length = length;
        r->instructions.push_back(in);
    }
    if (last) r->links.back() = *last;
    return r;
}

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

TEST_F(RoutePlanTest, StartCandidatesFollowTheStartLinksDirections) {
    const struct {
        const char* what;
        MapPoint start;
        MapPoint firstStop;
        int candidates;
    } cases[] = {
        {"one-way start", At(300, -150), At(600, 150), 1},
        {"two-way start", At(100, 0), At(600, 150), 2},
        {"first stop ahead on the start link", At(100, 0), At(250, 0), 1},
        {"first stop behind on the start link", At(250, 0), At(100, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoutePlan plan(&tables_, kRouteTimeScale);
        plan.SetEnvironment(env_);
        ASSERT_EQ(plan.LoadAndPlan(-1, Entry(c.start, {c.firstStop})), 1);
        ASSERT_EQ(plan.startCandidates(), c.candidates);
        const RouteRequest* rq = plan.LegRequest(0);
        ASSERT_NE(rq, nullptr);
        ASSERT_EQ(rq->waypoints.front().candidateCount(), c.candidates);
        RoadView& view = cmd_.view();
        const LinkRef s = plan.startLink(0);
        ASSERT_EQ(view.LoadTile(s.column, s.row), 0);
        const uint16_t oneWay = view.GetLinkOneWay(s.index()) & kDirMask;
        if (c.candidates == 2) {
            EXPECT_EQ(plan.startLink(0).direction(), kDirStartToEnd);
            EXPECT_EQ(plan.startLink(1).direction(), kDirEndToStart);
        } else if (oneWay != kDirMask) {
            EXPECT_EQ(s.direction(), oneWay);
        } else {
            const bool ahead = plan.stopPosition(0) >= plan.startPosition();
            EXPECT_EQ(s.direction(), ahead ? kDirStartToEnd : kDirEndToStart);
        }
        EXPECT_EQ(rq->waypoints.front().values.front(), plan.startPosition());
        EXPECT_EQ(plan.legsPlanned(), 0);
        EXPECT_EQ(plan.currentLeg(), 0);
    }
}

TEST_F(RoutePlanTest, LaterLegsLeaveFromThePreviousStop) {
    RoutePlan plan(&tables_, kRouteTimeScale);
    plan.SetEnvironment(env_);
    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0), At(600, 200)})), 1);
    const RouteRequest* leg1 = plan.LegRequest(1);
    ASSERT_NE(leg1, nullptr);
    ASSERT_EQ(leg1->waypoints.size(), 2u);
    const Waypoint& from = leg1->waypoints.front();
    ASSERT_EQ(from.candidateCount(), 2);
    EXPECT_TRUE(SameLink(from.candidates[0], LinkAt(At(450, 0))));
    EXPECT_EQ(from.candidates[0].direction(), kDirStartToEnd);
    EXPECT_EQ(from.candidates[1].direction(), kDirEndToStart);
    EXPECT_EQ(from.values[0], plan.stopPosition(0));
    const Waypoint& to = leg1->waypoints.back();
    ASSERT_EQ(to.candidateCount(), 2);
    EXPECT_EQ(to.candidates[0].direction(), kDirStartToEnd);
    EXPECT_TRUE(SameLink(to.candidates[0], LinkAt(At(600, 200))));
    EXPECT_EQ(to.values[0], plan.stopPosition(1));
    ASSERT_NE(plan.GetFinalLink(), nullptr);
    EXPECT_TRUE(SameLink(*plan.GetFinalLink(), LinkAt(At(600, 200))));
}

// Each stored option byte reaches the request field every route start
// sets from it: option E the scaled vehicle factors, avoid restricted
// roads the time restrictions, avoid flagged roads the kind-1 junctions.
TEST_F(RoutePlanTest, PlanOptionBytesReachTheirRequestFields) {
    RoutePlan plan(&tables_, kRouteTimeScale);
    plan.SetEnvironment(env_);
    PlanEntry e = Entry(At(100, 0), {At(450, 0)});
    e.options = {3, 5, 7};  // option E, avoid restricted, avoid flagged
    e.stops[0].options = {1, 2, 4};
    ASSERT_EQ(plan.LoadAndPlan(-1, e), 1);
    const RouteRequest* rq = plan.LegRequest(0);
    ASSERT_NE(rq, nullptr);
    EXPECT_EQ(rq->routeType, 1);
    EXPECT_EQ(rq->flaggedLinkPenalty, 2);
    EXPECT_EQ(rq->classBit0Penalty, 4);
    EXPECT_EQ(rq->scaleVehicleFactors, 3);
    EXPECT_EQ(rq->useTimeRestrictions, 5);
    EXPECT_EQ(rq->junctionKind1Allowed, 7);
}

TEST_F(RoutePlanTest, LegSumsTimesAndBounds) {
    // Ten 99 m instructions at factor 128 and multiplier 26.
    RoutePlan plan(&tables_, 26);
    plan.SetEnvironment(env_);
    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0), At(600, 200), At(600, 250)})), 1);
    RouteInstruction one;
    one.length = 99;
    EXPECT_EQ(plan.InstrTravelTime(one), 2601u);
    Route* leg0 = MadeRoute(10, 99, 5, 7);
    plan.AppendLegRoute(leg0, 0);
    EXPECT_EQ(plan.legTime(0), 25u);
    EXPECT_EQ(plan.legDistance(0), 990u);
    EXPECT_EQ(plan.legLinks(0), 10u);
    EXPECT_EQ(plan.legsPlanned(), 1);
    EXPECT_TRUE(LinkRefEqual(plan.stopLink(0), leg0->links.back()));
    plan.AppendLegRoute(MadeRoute(4, 10, 3, 9), 0);
    MapPoint least, greatest;
    EXPECT_EQ(plan.GetBounds(&least, &greatest), 14u);
    EXPECT_EQ(least, (MapPoint{3, 7}));
    EXPECT_EQ(greatest, (MapPoint{6, 9}));
    EXPECT_EQ(plan.totalDistance(), 1030u);

    // Leg 1 replaced: the sums follow, the box stays as wide as it was.
    plan.SetLegRoute(1, MadeRoute(2, 100, 5, 7), 0);
    EXPECT_EQ(plan.totalLinks(), 12u);
    EXPECT_EQ(plan.totalDistance(), 1190u);
    EXPECT_EQ(plan.legTime(1), (2 * ((101u * 128 / 128) * 26 + 1)) >> 10);
    EXPECT_EQ(plan.totalTime(), plan.legTime(0) + plan.legTime(1));
    plan.GetBounds(&least, &greatest);
    EXPECT_EQ(least, (MapPoint{3, 7}));
    Route* outside = MadeRoute(1, 1);
    plan.SetLegRoute(16, outside, 0);  // not taken
    EXPECT_EQ(plan.totalLinks(), 12u);
    FreeRoute(outside);
    Route* current = plan.TakeLegRoute(0);  // the engine's
    FreeRoute(current);
}

TEST_F(RoutePlanTest, LegDepartureAddsTheTimesOfTheLegsBefore) {
    RoutePlan plan(&tables_, 1);
    plan.SetEnvironment(env_);
    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0), At(600, 200), At(600, 250)})), 1);
    plan.AppendLegRoute(MadeRoute(10, 61438), 0);  // 600 s
    plan.AppendLegRoute(MadeRoute(15, 61438), 0);  // 900 s
    ASSERT_EQ(plan.legTime(0), 600u);
    ASSERT_EQ(plan.legTime(1), 900u);
    plan.SetLegDepartureTime(2);
    ASSERT_NE(plan.LegRequest(2), nullptr);
    EXPECT_EQ(plan.LegRequest(2)->departureTime, 1500u);
    FreeRoute(plan.TakeLegRoute(0));
}

TEST_F(RoutePlanTest, ReplanningAfterAStopLeavesFromThatStop) {
    RoutePlan plan(&tables_, kRouteTimeScale);
    plan.SetEnvironment(env_);
    const MapPoint stops[3] = {At(450, 0), At(600, 200), At(200, 0)};
    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {stops[0], stops[1], stops[2]})), 1);
    LinkRef arrivals[3];
    for (int k = 0; k < 3; ++k) {
        arrivals[k] = LinkAt(stops[k]);
        arrivals[k].word |= kDirEndToStart;
        plan.AppendLegRoute(MadeRoute(3, 50, 0, 0, &arrivals[k]), 0);
    }
    ASSERT_EQ(plan.totalLinks(), 9u);
    std::vector<RoutePtr> engine;  // what the engine was given, leg by leg
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        engine.emplace_back(plan.TakeLegRoute(g));
        ASSERT_EQ(plan.ReplanFromNextStop({0, 0, 0}), 1);
        EXPECT_EQ(plan.currentLeg(), g + 1);
        EXPECT_EQ(plan.legsPlanned(), g + 1);
        EXPECT_EQ(plan.entry()->stops[static_cast<size_t>(g)].state, kStopReached);
        const RouteRequest* rq = plan.LegRequest(g + 1);
        ASSERT_NE(rq, nullptr);
        const LinkRef origin = rq->waypoints.front().candidates.front();
        EXPECT_TRUE(SameLink(origin, LinkAt(stops[g]))) << "leaves from the start instead of stop " << g;
        EXPECT_EQ(plan.totalLinks(), 6u);  // leg g + 1 no longer counted
        plan.AppendLegRoute(MadeRoute(3, 50, 0, 0, &arrivals[g + 1]), 0);
    }
    engine.emplace_back(plan.TakeLegRoute(2));
    EXPECT_EQ(plan.ReplanFromNextStop({0, 0, 0}), -1);  // no stop after the last
}

// After a recalculation the leg being driven runs on the engine's route,
// which the engine frees as soon as another route replaces it (a client's
// destination, its clear): the plan keeps the leg's sums and end link, and
// no pointer to the route.
TEST_F(RoutePlanTest, TheDrivenLegKeepsItsSumsAndEndButNotTheEnginesRoute) {
    RoutePlan plan(&tables_, 26);
    plan.SetEnvironment(env_);
    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0)})), 1);
    LinkRef arrival = LinkAt(At(450, 0));
    plan.AppendLegRoute(MadeRoute(3, 50, 0, 0, &arrival), 0);
    RoutePtr installed(plan.TakeLegRoute(0));  // the engine's from here on
    ASSERT_EQ(plan.currentLeg(), 0);

    RoutePtr rerouted(MadeRoute(4, 60, 0, 0, &arrival));
    rerouted->request.reset(RouteRequest::Create());
    rerouted->request->SetOrigin(LinkAt(At(300, 0)), 50);
    LinkRef end = arrival;
    end.word = static_cast<uint16_t>((end.word & ~kDirMask) | kDirEndToStart);
    rerouted->request->SetDestination(end, 40);
    installed = std::move(rerouted);  // the engine frees the first route
    plan.SetLegRoute(0, installed.get(), 0);
    EXPECT_EQ(plan.LegRoute(0), nullptr);
    EXPECT_EQ(plan.legLinks(0), 4u);
    EXPECT_EQ(plan.totalDistance(), 240u);

    installed.reset();  // a client's destination replaces it in the engine
    const LinkRef* final = plan.GetFinalLink();
    ASSERT_NE(final, nullptr);
    EXPECT_TRUE(LinkRefEqual(*final, end));
    EXPECT_EQ(plan.totalDistance(), 240u);
}

TEST_F(RoutePlanTest, FailuresAndNamesLeaveNothingBehind) {
    RoutePlan plan(&tables_, kRouteTimeScale);
    plan.SetEnvironment(env_);
    // The second stop lies far from any road of the card.
    EXPECT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0), At(90000, 90000)})), -1);
    plan.Reset();
    EXPECT_EQ(plan.legsPlanned(), -1);
    EXPECT_EQ(plan.LegRequest(0), nullptr);

    ASSERT_EQ(plan.LoadAndPlan(-1, Entry(At(100, 0), {At(450, 0)})), 1);
    plan.SetStopName(16, u"x", 1);
    plan.SetStopName(0, u"Mill", 4);
    EXPECT_EQ(plan.stopName(0), u"Mill");
    const std::u16string longName(200, u'n');
    plan.SetName(longName.data(), longName.size());
    EXPECT_EQ(plan.name().size(), 128u);
    plan.Reset();  // frees the held request once
    EXPECT_EQ(plan.name().size(), 0u);
}

TEST_F(RoutePlanTest, OwnRouteGrowsAndShrinksPointByPoint) {
    OwnRoute own(&tables_, kRouteTimeScale);
    own.SetEnvironment(env_);
    ShortName name;
    SetShortName(&name, u"Home", 4, 0);
    own.BeginNew(At(100, 0), 7, name, "a long text of more than twenty bytes");
    EXPECT_EQ(own.entry()->startText.length, 20);
    EXPECT_EQ(own.RemoveLastPoint(), 0);
    OwnRoutePoint p;
    p.point = At(450, 0);
    ASSERT_EQ(own.AppendPoint(p), 1);
    EXPECT_EQ(own.legsPlanned(), 0);
    EXPECT_EQ(own.startCandidates(), 2);
    ASSERT_NE(own.LegRequest(0), nullptr);
    const LinkRef arrival = LinkAt(At(450, 0));
    own.AppendLegRoute(MadeRoute(2, 100, 0, 0, &arrival), 0);
    EXPECT_FALSE(own.HasUnplannedLeg());
    p.point = At(600, 200);
    ASSERT_EQ(own.AppendPoint(p), 1);
    EXPECT_TRUE(own.HasUnplannedLeg());
    EXPECT_TRUE(own.HasNextLeg());
    const RouteRequest* leg1 = own.LegRequest(1);
    ASSERT_NE(leg1, nullptr);
    EXPECT_TRUE(SameLink(leg1->waypoints.front().candidates.front(), LinkAt(At(450, 0))));
    own.AppendLegRoute(MadeRoute(3, 100), 0);
    EXPECT_EQ(own.totalLinks(), 5u);
    ASSERT_EQ(own.RemoveLastPoint(), 1);
    EXPECT_EQ(own.entry()->pointCount, 1);
    EXPECT_EQ(own.legsPlanned(), 1);
    EXPECT_EQ(own.totalLinks(), 2u);
    EXPECT_EQ(own.LegRoute(1), nullptr);
    FreeRoute(own.TakeLegRoute(0));

    OwnRoute none(&tables_, kRouteTimeScale);
    EXPECT_EQ(none.RemoveLastPoint(), -1);
}

}  // namespace
}  // namespace nav
