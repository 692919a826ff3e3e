// Small maps drawn as text: the graph a drawing gives, drawings that are
// no map, and a route on the drawn map's card that goes round a one-way
// road it may not drive against.
#include "nav/test/road_sketch.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_search.h"
#include "nav/test/route_card.h"

namespace nav::test {
namespace {

constexpr uint16_t kBoth = kDirStartToEnd | kDirEndToStart;

TEST(RoadSketchTest, DrawingGivesJunctionsAndRoads) {
    const RoadSketch s = SketchRoads(R"(
        A-->--B---C
        |     v   |
        D-----E-<-F
        ^
        G
    )");
    ASSERT_EQ(s.g.nodes.size(), 7u);
    struct Road {
        char from, to;
        uint16_t length, permissions;
    };
    const Road roads[] = {
        {'A', 'B', 150, kDirStartToEnd}, {'B', 'C', 100, kBoth}, {'A', 'D', 50, kBoth},
        {'B', 'E', 50, kDirStartToEnd},  {'C', 'F', 50, kBoth},  {'D', 'E', 150, kBoth},
        {'E', 'F', 100, kDirEndToStart}, {'D', 'G', 50, kDirEndToStart},
    };
    ASSERT_EQ(s.g.links.size(), std::size(roads));
    for (const Road& r : roads) {
        SCOPED_TRACE(std::string() + r.from + r.to);
        const GraphLink& l = s.g.links[static_cast<size_t>(s.Link(r.from, r.to))];
        EXPECT_EQ(l.start, s.Node(r.from));  // west or north end first
        EXPECT_EQ(l.end, s.Node(r.to));
        EXPECT_EQ(l.length, r.length);
        EXPECT_EQ(l.permissions, r.permissions);
        EXPECT_EQ(s.Drive(r.from, r.to).direction(), kDirStartToEnd);
        EXPECT_EQ(s.Drive(r.to, r.from).direction(), kDirEndToStart);
    }
    // North up: D is south of A and east of nothing.
    const GraphNode& a = s.g.nodes[static_cast<size_t>(s.Node('A'))];
    const GraphNode& d = s.g.nodes[static_cast<size_t>(s.Node('D'))];
    const GraphNode& b = s.g.nodes[static_cast<size_t>(s.Node('B'))];
    EXPECT_EQ(a.x, d.x);
    EXPECT_LT(d.y, a.y);
    EXPECT_GT(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    // Three roads meet at D, so it has three arms.
    EXPECT_EQ(d.arms.size(), 3u);
    EXPECT_THROW(s.Link('A', 'F'), std::invalid_argument);
}

TEST(RoadSketchTest, DrawingsThatAreNoMapAreRefused) {
    const char* bad[] = {
        "A---",          // ends in nothing
        "A---B\n|\n",    // the road down ends in nothing
        "A--|--B",       // a road crossing another without a junction
        "A--<->--B",     // arrows both ways
        "A---B\nA---C",  // a junction named twice
        "A---B\n  -  ",  // a road with no junction at its start
        "A-*-B",         // not a road
    };
    for (const char* drawing : bad) {
        SCOPED_TRACE(drawing);
        EXPECT_THROW(SketchRoads(drawing), std::invalid_argument);
    }
}

// Driven from the middle of A-B towards B, to E-F in either direction: the
// short way turns down at B; with that road one-way northwards the route
// goes on round through C and F.
TEST(RoadSketchTest, RouteOnTheDrawnCardGoesRoundAOneWayRoad) {
    struct Case {
        const char* drawing;
        std::vector<std::pair<char, char>> route;
    } cases[] = {
        {R"(
            A-----B-----C
            |     |     |
            D-----E-----F
         )",
         {{'A', 'B'}, {'B', 'E'}, {'E', 'F'}}},
        {R"(
            A-----B-----C
            |     ^     |
            D-----E-----F
         )",
         {{'A', 'B'}, {'B', 'C'}, {'C', 'F'}, {'F', 'E'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        const RoadSketch s = SketchRoads(c.drawing);
        RouteCard card;
        ASSERT_TRUE(card.Open(s.g));
        std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
        std::unique_ptr<RouteSearch> search;
        ASSERT_EQ(RouteSearch::Create(&card.db(), 2, tables.get(), nullptr, nullptr, &search), 0);
        RouteRequest* rq = MakeRequest(s.g, {{s.On('A', 'B')}, {s.On('E', 'F'), s.On('F', 'E')}});
        Route* route = nullptr;
        ASSERT_EQ(search->RunWithArenas(rq, nullptr, nullptr, &route), 0);
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(route->linkCount(), static_cast<int>(c.route.size()));
        for (size_t i = 0; i < c.route.size(); ++i) {
            const auto [from, to] = c.route[i];
            EXPECT_TRUE(LinkRefEqual(route->links[i], s.Drive(from, to))) << "link " << i << " " << from << to;
        }
        FreeRoute(route);
    }
}

}  // namespace
}  // namespace nav::test
