// Which legs of a driven route plan the route line is handed: from the
// first stop not yet reached, and from the first leg again once every stop
// is reached (the plan is not finished yet and its legs are still the
// route on screen).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/render/route_line_painter.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"

namespace nav {
namespace {
namespace plan_legs_test {

constexpr MapPoint kStart{100, 100};
constexpr MapPoint kStops[3] = {MapPoint{1000, 100}, MapPoint{2000, 100}, MapPoint{3000, 100}};

// A leg's route: one link on tile `leg`, so that the legs tell apart.
Route* LegRoute(int leg) {
    Route* r = CreateRoute(nullptr);
    r->links.push_back(LinkRef{static_cast<int16_t>(leg), 0, 1});
    r->instructions.emplace_back();
    return r;
}

// An active plan from kStart over its first `stops` stops, the first
// `reached` of them reached.
PlanEntry ActivePlan(int stops, int reached) {
    PlanEntry entry;
    entry.active = 1;
    entry.stopCount = static_cast<uint8_t>(stops);
    entry.start = kStart;
    for (int j = 0; j < stops; ++j) {
        entry.stops[static_cast<size_t>(j)].point = kStops[j];
        entry.stops[static_cast<size_t>(j)].state = j < reached ? kStopReached : kStopOpen;
    }
    return entry;
}

TEST(PlanLegs, LegsFromTheFirstOpenStopAndFromTheFirstWhenEveryStopIsReached) {
    struct Case {
        const char* what;
        int reached;     // stops 0 .. reached - 1 are reached
        int firstLeg;    // the first leg handed over
    };
    for (const Case& c : {Case{"none reached", 0, 0}, Case{"one reached", 1, 1}, Case{"two reached", 2, 2},
                          Case{"every stop reached", 3, 0}}) {
        RoutePlan plan(nullptr, 26);
        plan.LoadEntry(0, ActivePlan(3, c.reached));
        for (int leg = 0; leg < 3; ++leg) plan.SetLegRoute(leg, LegRoute(leg), 0);

        const std::shared_ptr<const PlanDrawing> d = MakePlanDrawing(plan);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->stops.size(), 3u) << c.what;
        ASSERT_EQ(d->legs.size(), static_cast<size_t>(3 - c.firstLeg)) << c.what;
        for (size_t k = 0; k < d->legs.size(); ++k) {
            const int leg = c.firstLeg + static_cast<int>(k);
            const PlanDrawing::Leg& l = d->legs[k];
            ASSERT_EQ(l.links.size(), 1u) << c.what << " " << leg;
            EXPECT_EQ(l.links[0].column, leg) << c.what << " " << leg;
            const MapPoint from = leg == 0 ? kStart : kStops[leg - 1];
            EXPECT_EQ(l.from.x, from.x) << c.what << " " << leg;
            EXPECT_EQ(l.to.x, kStops[leg].x) << c.what << " " << leg;
        }
    }
}

// The leg being driven has no route of its own in the plan (the engine
// holds it): with every stop reached that is the first leg.
TEST(PlanLegs, EveryStopReachedTheFirstLegIsTheEnginesRoute) {
    RoutePlan plan(nullptr, 26);
    plan.LoadEntry(0, ActivePlan(2, 2));
    plan.SetLegRoute(1, LegRoute(1), 0);
    const std::shared_ptr<const PlanDrawing> d = MakePlanDrawing(plan);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->legs.size(), 2u);
    EXPECT_TRUE(d->legs[0].engineRoute);
    EXPECT_TRUE(d->legs[0].links.empty());
    EXPECT_FALSE(d->legs[1].engineRoute);
    EXPECT_EQ(d->legs[1].links.size(), 1u);
}

}  // namespace plan_legs_test
}  // namespace
}  // namespace nav
