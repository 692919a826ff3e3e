// Arriving at the end of a leg: a route plan of two stops hands its second
// leg's route to the engine and moves on; at the last stop the plan ends
// and its stored entry is no longer active.
#include <gtest/gtest.h>

#include <vector>

#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/map/map_screen.h"
#include "nav/userdata/user_data_store.h"
#include "../../core/userdata/store_fixture.h"
#include "road_card_fixture.h"

namespace nav::test {
namespace {

class InstallingEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool, int selector, uint8_t, uint8_t further, bool arrival, bool) override {
        installed.emplace_back(route);
        selectors.push_back(selector);
        furthers.push_back(further);
        arrivals.push_back(arrival);
        return 1;
    }
    std::vector<RoutePtr> installed;
    std::vector<int> selectors;
    std::vector<uint8_t> furthers;
    std::vector<bool> arrivals;
};

Route* MadeRoute() {
    Route* r = CreateRoute(nullptr);
    r->links.push_back(LinkRef{0, 0, kDirStartToEnd});
    r->instructions.emplace_back();
    return r;
}

// Two streets on a small card, the save files and flat cost tables: what a
// plan or an own route is set up on.
class RouteLeg : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(card_.Build({{0, 400, {{"highway", "residential"}}}, {200, 400, {{"highway", "residential"}}}},
                                "de"));
        ASSERT_TRUE(store_.Open(kExtPath, kBextPath));
        for (uint32_t& w : tables_.words) w = 128;
        env_.store = &store_;
        env_.view = &card_.readers().roads;
    }
    RoadCardFixture card_;
    UserDataStore store_;
    RouteCostTables tables_;
    PlanEnvironment env_;
};

TEST_F(RouteLeg, APlanMovesOnAtEachStopAndEndsAtItsLast) {
    RoutePlan plan(&tables_, kRouteTimeScale);
    plan.Init(env_);
    PlanEntry e;
    e.active = 1;
    e.start = RoadCardFixture::At(50, 0);
    e.stops[e.stopCount++].point = RoadCardFixture::At(300, 0);
    e.stops[e.stopCount++].point = RoadCardFixture::At(300, 200);
    plan.list()->Add(e, false);
    ASSERT_EQ(plan.LoadAndPlan(0, e), 1);
    plan.AppendLegRoute(MadeRoute(), 0);
    plan.AppendLegRoute(MadeRoute(), 0);
    InstallingEngine engine;
    engine.installed.emplace_back(plan.TakeLegRoute(0));  // the first leg drives now

    // The first stop: the second leg's route goes to the engine, guided
    // with the vehicle mode's cost table.
    AdvanceRouteLeg(&plan, nullptr, engine, 1);
    ASSERT_EQ(engine.installed.size(), 2u);
    EXPECT_NE(engine.installed[1], nullptr);
    EXPECT_EQ(engine.selectors, std::vector<int>{1});
    EXPECT_EQ(engine.furthers[0], 2);
    EXPECT_EQ(plan.currentLeg(), 1);
    EXPECT_EQ(plan.list()->GetPlan(0)->stops[0].state, kStopReached);
    EXPECT_EQ(plan.list()->GetPlan(0)->active, 1);

    // The last stop: the plan ends, inactive in the stored list.
    AdvanceRouteLeg(&plan, nullptr, engine);
    EXPECT_EQ(engine.installed.size(), 2u);
    EXPECT_EQ(plan.entry(), nullptr);
    EXPECT_EQ(plan.list()->GetPlan(0)->active, 0);
    // Nothing active any more: another arrival changes nothing.
    AdvanceRouteLeg(&plan, nullptr, engine);
    EXPECT_EQ(engine.installed.size(), 2u);
}

TEST_F(RouteLeg, AnOwnRouteStepsToEachNextPointAndEndsAtItsLast) {
    OwnRoute own(&tables_, kRouteTimeScale);
    own.Init(env_);
    OwnRouteEntry e;
    e.active = 1;
    e.start = RoadCardFixture::At(50, 0);
    for (const MapPoint p : {RoadCardFixture::At(300, 0), RoadCardFixture::At(300, 200), RoadCardFixture::At(100, 200)})
        e.points[e.pointCount++].point = p;
    ASSERT_EQ(own.list()->Add(e, false), 0);
    ASSERT_EQ(own.LoadAndPlan(0, e), 1);
    // Two legs calculated; the third one's route is still on its way.
    own.AppendLegRoute(MadeRoute(), 0);
    own.AppendLegRoute(MadeRoute(), 0);
    InstallingEngine engine;
    engine.installed.emplace_back(own.TakeLegRoute(0));

    // The first point: the second leg drives now, a leg still follows.
    AdvanceRouteLeg(nullptr, &own, engine);
    ASSERT_EQ(engine.installed.size(), 2u);
    EXPECT_NE(engine.installed[1], nullptr);
    EXPECT_EQ(engine.furthers[0], 2);
    EXPECT_FALSE(engine.arrivals[0]);
    EXPECT_EQ(own.currentLeg(), 1);
    EXPECT_EQ(own.list()->GetRoute(0)->points[0].state, kStopReached);
    EXPECT_EQ(own.list()->GetRoute(0)->active, 1);

    // The second point: no route for the last leg yet; the own route still
    // moves on (the worker's route comes later).
    AdvanceRouteLeg(nullptr, &own, engine);
    EXPECT_EQ(engine.installed.size(), 2u);
    EXPECT_EQ(own.currentLeg(), 2);
    EXPECT_EQ(own.list()->GetRoute(0)->points[1].state, kStopReached);

    // The last point: the own route ends, inactive in the stored list.
    AdvanceRouteLeg(nullptr, &own, engine);
    EXPECT_EQ(own.entry(), nullptr);
    EXPECT_EQ(own.list()->GetRoute(0)->active, 0);
    AdvanceRouteLeg(nullptr, &own, engine);
    EXPECT_EQ(engine.installed.size(), 2u);
}

}  // namespace
}  // namespace nav::test
