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
    int SetRoute(Route* route, bool, int, uint8_t, uint8_t further, bool, bool) override {
        installed.emplace_back(route);
        furthers.push_back(further);
        return 0;
    }
    std::vector<RoutePtr> installed;
    std::vector<uint8_t> furthers;
};

Route* MadeRoute() {
    Route* r = CreateRoute(nullptr);
    r->links.push_back(LinkRef{0, 0, kDirStartToEnd});
    r->instructions.emplace_back();
    return r;
}

class RouteLeg : public StoreFixture {};

TEST_F(RouteLeg, APlanMovesOnAtEachStopAndEndsAtItsLast) {
    RoadCardFixture card;
    ASSERT_TRUE(card.Build({{0, 400, {{"highway", "residential"}}}, {200, 400, {{"highway", "residential"}}}},
                           "de"));
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RouteCostTables tables;
    for (uint32_t& w : tables.words) w = 128;
    PlanEnvironment env;
    env.store = &store;
    env.view = &card.readers().roads;
    RoutePlan plan(&tables, kRouteTimeScale);
    plan.Init(env);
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

    // The first stop: the second leg's route goes to the engine.
    AdvanceRouteLeg(&plan, nullptr, engine);
    ASSERT_EQ(engine.installed.size(), 2u);
    EXPECT_NE(engine.installed[1], nullptr);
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

}  // namespace
}  // namespace nav::test
