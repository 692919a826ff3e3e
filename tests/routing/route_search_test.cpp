// The route driver over cards written from small graphs: legs and vias,
// the assembled record, each failure code from a map that really causes
// it, the blocking restriction of a failed route, the stop some seconds
// after the first path, and the cheapest cost against a plain Dijkstra.
#include <gtest/gtest.h>

#include <queue>
#include <random>

#include "link_refs.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_search.h"
#include "nav/routing/routing_errors.h"
#include "nav/test/named_code.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

using test::Grid;
using test::MakeGrid;
using test::MakeRequest;
using test::Point;
using test::RouteCard;
using RouteCode = test::NamedCode<RouteErrorName>;
using test::B;
using test::F;

// Card, cost tables and search for one test. The search uses the other two, and members are
// destroyed in reverse order, so it must stay declared last. The tables exist before Open, which
// lets a test change them first.
struct Searcher {
    RouteCard card;
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    std::unique_ptr<RouteSearch> search;
    bool Open(const test::TestGraph& g, test::BlockHook hook = nullptr, void* arg = nullptr) {
        if (!card.Open(g, hook, arg)) return false;
        return RouteSearch::Create(&card.db(), 2, tables.get(), nullptr, nullptr, &search) == 0;
    }
    // Runs one request and checks that the returned code and the route's status agree. A route is
    // expected on failure too. The caller frees it with FreeRoute and does not free the request
    // separately.
    Route* Run(RouteRequest* rq, RouteSearchProgress cb = nullptr, void* arg = nullptr) {
        Route* route = nullptr;
        const int rc = search->RunWithArenas(rq, cb, arg, &route);
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(route, nullptr);
        if (route) {
            EXPECT_EQ(route->status, rc);
        }
        return route;
    }
};

// The node where travel along a link ends, and where it starts.
int EndNode(const test::TestGraph& g, const LinkRef& l) {
    // A reference names tile and index, so it is first mapped back to the graph link. Travel in
    // direction F leaves at the link's end node, otherwise at its start node.
    const auto& gl = g.links[static_cast<size_t>(g.LinkId(l.column, l.row, l.index()))];
    return l.direction() == F ? gl.end : gl.start;
}
// The mirror of EndNode: direction F enters at the start node.
int StartNode(const test::TestGraph& g, const LinkRef& l) {
    const auto& gl = g.links[static_cast<size_t>(g.LinkId(l.column, l.row, l.index()))];
    return l.direction() == F ? gl.start : gl.end;
}

// Every link must begin at the node where the one before it ended. Routes of no or one link have
// no joint to check.
void ExpectConnected(const test::TestGraph& g, const Route& r) {
    for (int i = 0; i + 1 < r.linkCount(); ++i)
        EXPECT_EQ(EndNode(g, r.links[i]), StartNode(g, r.links[i + 1])) << "between links " << i;
}

TEST(RouteSearchTest, OneLegAlongAStreet) {
    Grid grid = MakeGrid(5, 5);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(3, 0), F, 50}}}));
    ASSERT_EQ(r->status, 0);
    ASSERT_EQ(r->linkCount(), 4);
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(LinkRefEqual(r->links[x], grid.g.Ref(grid.East(x, 0), F)));
    // Each waypoint stores its position in the link list: origin at 0, destination at 3.
    EXPECT_EQ(r->waypointLinkIndex, (std::vector<int32_t>{0, 3}));
    ASSERT_EQ(r->instructions.size(), 4u);
    // Both end links are cut at their 50 % position, so 50 of 100 remains, while the links between
    // keep their full length.
    EXPECT_EQ(r->instructions[0].length, 50);
    EXPECT_EQ(r->instructions[1].length, 100);
    EXPECT_EQ(r->instructions[3].length, 50);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->instructions[i].code, kInstrUnclassified);
    EXPECT_EQ(r->instructions[3].code, kInstrDestination);
    // The upper nibble holds the top three bits of attrByte plus one, so 0 to 7 becomes 1 to 8.
    EXPECT_EQ(r->instructions[1].classInfo & 0xF0, ((grid.g.links[0].attrByte >> 5) + 1) << 4);
    EXPECT_GT(r->travelTime, 0u);
    EXPECT_EQ(r->blockingRestriction, nullptr);
    EXPECT_EQ(s.search->searchCount(), 1);
    FreeRoute(r);
}

// Two candidates that are the two directions of one destination link share a single search, and
// the route ends on whichever direction is reached.
TEST(RouteSearchTest, DestinationWithBothDirectionsIsOneSearch) {
    Grid grid = MakeGrid(4, 4);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 0}},
                                          {{grid.North(3, 2), F, 50}, {grid.North(3, 2), B, 50}}}));
    ASSERT_EQ(r->status, 0);
    EXPECT_EQ(s.search->legSearchesRun(), 1);
    EXPECT_EQ(r->links.back().index(), grid.g.links[grid.North(3, 2)].index);
    ExpectConnected(grid.g, *r);
    FreeRoute(r);
}

TEST(RouteSearchTest, ViaWithThreeCandidatesRunsOneSearchEach) {
    Grid grid = MakeGrid(5, 5);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    const std::vector<Point> via = {{grid.North(2, 0), F, 50}, {grid.East(2, 2), F, 50},
                                    {grid.North(2, 3), B, 50}};
    Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, via,
                                          {{grid.East(3, 4), F, 50}}}));
    ASSERT_EQ(r->status, 0);
    // Three candidates at the via and one search for the other leg add up to 4.
    EXPECT_EQ(s.search->searchCount(), 4);
    EXPECT_EQ(s.search->legSearchesRun(), 4);
    ASSERT_EQ(r->waypointLinkIndex.size(), 3u);
    EXPECT_EQ(r->waypointLinkIndex[0], 0);
    EXPECT_EQ(r->waypointLinkIndex[2], r->linkCount() - 1);
    const LinkRef viaLink = r->links[static_cast<size_t>(r->waypointLinkIndex[1])];
    // The via link ends one leg and starts the next, so joining the legs must keep it once. It
    // must also be exactly one of the three candidates offered.
    int occurrences = 0, matches = 0;
    for (const LinkRef& l : r->links) occurrences += LinkRefEqual(l, viaLink);
    for (const Point& p : via) matches += LinkRefEqual(viaLink, grid.g.Ref(p.link, p.dir));
    EXPECT_EQ(occurrences, 1);
    EXPECT_EQ(matches, 1);
    ExpectConnected(grid.g, *r);
    FreeRoute(r);
}

TEST(RouteSearchTest, TwoViasChainTheLegs) {
    Grid grid = MakeGrid(5, 5);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}},
                                          {{grid.North(4, 1), F, 50}},
                                          {{grid.East(1, 4), B, 50}},
                                          {{grid.North(0, 1), B, 50}}}));
    ASSERT_EQ(r->status, 0);
    ASSERT_EQ(r->waypointLinkIndex.size(), 4u);
    // Each leg has to arrive on the requested link in the requested direction and continue from
    // there, hence the comparison of whole references.
    EXPECT_TRUE(LinkRefEqual(r->links[static_cast<size_t>(r->waypointLinkIndex[1])],
                             grid.g.Ref(grid.North(4, 1), F)));
    EXPECT_TRUE(LinkRefEqual(r->links[static_cast<size_t>(r->waypointLinkIndex[2])],
                             grid.g.Ref(grid.East(1, 4), B)));
    EXPECT_TRUE(LinkRefEqual(r->links.back(), grid.g.Ref(grid.North(0, 1), B)));
    ExpectConnected(grid.g, *r);
    FreeRoute(r);
}

// Progress callback that stops a run at its first call. Its nonzero return value is what the
// route's status is expected to show.
int CancelAtOnce(void*, int32_t) { return kRouteCancelled; }

// A height limit on one link (both directions) and its mark in bit array F.
void MarkLink(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    const int index = *static_cast<int*>(arg);
    // Sized and zeroed for the whole block first, so that one link alone is marked.
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[static_cast<size_t>(index)] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | index)};
    // The limit is 380 cm and kLimitWaivable is not set. Truck() is 400 cm high, so the limit
    // forbids it.
    d.records = {3u | kLimitApplies | kLimitWarnOnly | (380u << 16)};
    b->dictionary = d;
}

// A 4 m high truck of format 1, the format of the default grid. Cost mode is not part of the
// profile, so the rows that use it set costMode as well.
MetricVehicleProfile Truck() {
    MetricVehicleProfile p;
    p.format = 1;
    p.classCode = 0;
    p.limits = {1000, 1200, 0, 400, 250};
    return p;
}

// All rows share one searcher, so each run also shows that the failure before it left the search
// usable.
TEST(RouteSearchTest, EachFailureCodeFromAMapThatCausesIt) {
    // A 3 x 3 grid and one street apart from it; link 0 carries the limit.
    Grid grid = MakeGrid(3, 3);
    const int n1 = grid.g.AddNode(), n2 = grid.g.AddNode();
    test::GraphLink island;
    // The index is the next free one, so it has to be read before AddLink appends the link.
    // Nothing joins its two nodes to the grid, which is why no path can reach it.
    island.index = static_cast<uint16_t>(grid.g.links.size());
    island.start = n1;
    island.end = n2;
    const int islandLink = grid.g.AddLink(island);
    int marked = grid.East(1, 1);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g, MarkLink, &marked));

    struct Row {
        const char* what;
        int expected;
        // A plain function pointer, so the lambdas below cannot capture; the island and the marked
        // link come in as arguments.
        RouteRequest* (*make)(const Grid& g, int islandLink, int marked);
        bool cancel = false;
    };
    const Row rows[] = {
        {"no way to the island", kRouteNoRoute,
         [](const Grid& g, int isl, int) {
             return MakeRequest(g.g, {{{g.East(0, 0), F, 50}}, {{isl, F, 50}}});
         }},
        {"one waypoint", kRouteNoRoute,
         [](const Grid& g, int, int) { return MakeRequest(g.g, {{{g.East(0, 0), F, 50}}}); }},
        {"no cost table for the route type", kRouteNoRoute,
         [](const Grid& g, int, int) {
             RouteRequest* rq = MakeRequest(g.g, {{{g.East(0, 0), F, 50}}, {{g.East(1, 2), F, 50}}});
             rq->routeType = 4;  // tables 0..3 only
             return rq;
         }},
        {"more start links than the open heap holds", kRouteHeapFull,
         [](const Grid& g, int, int) {
             RouteRequest* rq = MakeRequest(g.g, {{{g.East(0, 0), F, 50}}, {{g.East(1, 2), F, 50}}});
             // Together with the candidate already there, this makes kHeapCapacity + 1 start
             // links, one more than fits. Candidates and values are parallel arrays and must grow
             // together.
             for (uint32_t i = 0; i < kHeapCapacity; ++i) {
                 rq->waypoints[0].candidates.push_back(rq->waypoints[0].candidates[0]);
                 rq->waypoints[0].values.push_back(50);
             }
             return rq;
         }},
        {"cancelled by the progress callback", kRouteCancelled,
         [](const Grid& g, int, int) {
             return MakeRequest(g.g, {{{g.East(0, 0), F, 50}}, {{g.East(1, 2), F, 50}}});
         },
         true},
        {"truck destination on a marked link", kRouteMarkedWaypoint,
         [](const Grid& g, int, int m) {
             RouteRequest* rq = MakeRequest(g.g, {{{g.East(0, 0), F, 50}}, {{m, F, 50}}});
             // The truck cost mode, the refusal flag and a profile that exceeds the limit are set
             // together to provoke this code.
             rq->costMode = 5;
             rq->refuseMarkedLinks = 1;
             rq->SetVehicleProfile(Truck());
             return rq;
         }},
        {"truck via on a marked link", kRouteMarkedWaypoint,
         [](const Grid& g, int, int m) {
             // The via uses direction B, the destination row above F: the mark counts both ways.
             RouteRequest* rq = MakeRequest(
                 g.g, {{{g.East(0, 0), F, 50}}, {{m, B, 50}}, {{g.East(1, 2), F, 50}}});
             rq->costMode = 5;
             rq->refuseMarkedLinks = 1;
             rq->SetVehicleProfile(Truck());
             return rq;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Route* r = s.Run(row.make(grid, islandLink, marked), row.cancel ? CancelAtOnce : nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(RouteCode{r->status}, RouteCode{row.expected});
        // A failed route has no links but still holds its request, which FreeRoute then disposes
        // of.
        EXPECT_EQ(r->linkCount(), 0);
        EXPECT_NE(r->request, nullptr);
        FreeRoute(r);
    }
}

// RouteCode prints the number with its name, so a failed comparison can be read directly. Map
// errors get their names too, and an unknown code still shows its number.
TEST(RouteErrorNames, AFailingComparisonShowsTheCodesName) {
    EXPECT_EQ(testing::PrintToString(RouteCode{kRouteMarkedWaypoint}), "-204 (kRouteMarkedWaypoint)");
    EXPECT_EQ(testing::PrintToString(RouteCode{-105}), "-105 (kMapErrMissing)");  // passed through
    EXPECT_EQ(testing::PrintToString(RouteCode{-7}), "-7 (unknown)");
}

// A path exists here, but its cost cannot be held in 32 bits: a link of 100 costs (2^32 - 1) x
// 101. That must be told apart from kRouteNoRoute. The factors are changed before Open creates the
// search.
TEST(RouteSearchTest, OverflowCostGivesMinus205) {
    Grid grid = MakeGrid(3, 3);
    Searcher s;
    // Every link factor at the top: no path has a cost below 2^32.
    for (int t = 0; t < kCostTableCount; ++t)
        for (int i = 0; i < 360; ++i) s.tables->Table(t)[kCostFactors + i] = 0xFFFFFFFFu;
    ASSERT_TRUE(s.Open(grid.g));
    Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(1, 2), F, 50}}}));
    EXPECT_EQ(RouteCode{r->status}, RouteCode{kRouteOverflow});
    FreeRoute(r);
}

// A format-2 weight sign (7.5 t, blocking) on one link, both directions.
void WeightSign(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    // The hook argument is the link's index, passed by address, and must stay valid until the card
    // has been written.
    const int index = *static_cast<int*>(arg);
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[static_cast<size_t>(index)] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | index)};
    d.records = {1u | (3u << 12) | (750u << 16)};  // kind 1, tonnes x 100, 750
    d.hasConditions = true;
    // Runs parallel to records: record 0 uses condition 0.
    d.conditionOf = {0};
    d.conditions = {cardbuilder::ConditionRecord(9, 0, 0)};
    b->dictionary = d;
}

// On a single street there is no way round, so the sign alone decides between failure and success.
TEST(RouteSearchTest, FailedRouteCarriesTheBlockingRestriction) {
    // One street of three links; the middle one is signed 7.5 t.
    Grid grid = MakeGrid(4, 1);
    // Map and vehicle must both use format 2, because the vehicle below gives its weight in
    // signLimits.
    grid.g.format = 2;
    int blocked = grid.East(1, 0);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g, WeightSign, &blocked));
    // Weight is in the sign's unit, hundredths of a tonne: 1200 (12 t) exceeds 750, 700 does not.
    auto request = [&](uint32_t weight) {
        RouteRequest* rq = MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(2, 0), F, 50}}});
        rq->costMode = 5;
        rq->vehicleProfile = MetricVehicleProfile();
        rq->vehicleProfile.format = 2;
        rq->vehicleProfile.classByte = 5;
        rq->vehicleProfile.signLimits[0] = weight;
        return rq;
    };
    Route* r = s.Run(request(1200));
    EXPECT_EQ(RouteCode{r->status}, RouteCode{kRouteNoRoute});
    ASSERT_NE(r->blockingRestriction, nullptr);
    EXPECT_EQ(r->blockingRestriction->hitLink.index(), grid.g.links[blocked].index);
    // The hit carries the sign's record word unchanged, so a caller can decode the limit from it.
    EXPECT_EQ(r->blockingRestriction->entryWordA, 1u | (3u << 12) | (750u << 16));
    FreeRoute(r);

    // A lighter truck passes and the route holds no restriction record.
    r = s.Run(request(700));
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->linkCount(), 3);
    // The same searcher has just reported a hit, so this also shows that none is carried over to
    // the next route.
    EXPECT_EQ(r->blockingRestriction, nullptr);
    FreeRoute(r);
}

// Create returns the error and still hands out a search object. That object must answer each
// request with the same code and an empty route, so a caller can go on using the normal path.
TEST(RouteSearchTest, FailureToOpenReachesEveryCalculation) {
    MapDb closed;  // no container: the road views cannot open
    auto tables = BuildRouteCostTables(nullptr);
    std::unique_ptr<RouteSearch> search;
    const int rc = RouteSearch::Create(&closed, 2, tables.get(), nullptr, nullptr, &search);
    EXPECT_NE(rc, 0);
    ASSERT_NE(search, nullptr);
    Grid grid = MakeGrid(2, 2);
    // Run twice to show that the error stays and is not used up by the first request.
    for (int i = 0; i < 2; ++i) {
        Route* r = nullptr;
        EXPECT_EQ(search->RunWithArenas(
                      MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(0, 1), F, 50}}}),
                      nullptr, nullptr, &r),
                  rc);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, rc);
        EXPECT_EQ(r->linkCount(), 0);
        FreeRoute(r);
    }
}

TEST(RouteSearchTest, StopsLookingSomeSecondsAfterTheFirstPath) {
    // Corner to corner on a uniform grid: many paths of equal cost meet.
    Grid grid = MakeGrid(6, 6);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    auto run = [&] {
        // Position 0 at the start and 100 at the end count both end links whole.
        Route* r = s.Run(MakeRequest(grid.g, {{{grid.East(0, 0), F, 0}}, {{grid.North(5, 4), F, 100}}}));
        EXPECT_EQ(r->status, 0);
        FreeRoute(r);
        return s.search->lastLegPathCount();
    };
    uint32_t now = 1000;
    // The clock reads a local variable by reference. While it stands still, the time limit cannot
    // strike and the search goes on to further meeting paths, up to kMaxLegPaths.
    s.search->SetClock([&] { return now; });
    const int unhurried = run();
    EXPECT_GT(unhurried, 1);
    EXPECT_LE(unhurried, RouteSearch::kMaxLegPaths);
    // Now every reading moves time on by the full allowance, so the first check after a path is
    // found already ends the search.
    s.search->SetClock([&] { return now += RouteSearch::kLegSearchSeconds; });
    EXPECT_EQ(run(), 1);
}

// Cheapest cost over whole links: link factor x (length + 1) plus the
// straight-on turn cost at every node, the search's cost on a map of one
// level where every turn is straight on.
uint64_t OracleCost(const test::TestGraph& g, const SearchParams& p, int from, int to) {
    // Computed in 64 bits, so the comparison value cannot wrap the way a 32-bit product could.
    auto linkCost = [&](int id) {
        const test::GraphLink& l = g.links[static_cast<size_t>(id)];
        return uint64_t{p.costTable[FactorIndex(l.attrByte & 1, l.level, (l.attrByte >> 5) + 1,
                                                l.endNodeBits & 3)]} * (l.length + 1u);
    };
    const size_t n = g.links.size();
    // Two states per link: 2 x id when driven from start to end, 2 x id + 1 the other way. Link 3
    // backward is state 7.
    std::vector<uint64_t> dist(2 * n, UINT64_MAX);
    using Item = std::pair<uint64_t, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    dist[2 * static_cast<size_t>(from)] = linkCost(from);
    q.push({dist[2 * static_cast<size_t>(from)], 2 * static_cast<size_t>(from)});
    while (!q.empty()) {
        auto [d, k] = q.top();
        q.pop();
        // An improved state is pushed again rather than updated, so older entries with a higher
        // cost are skipped here.
        if (d != dist[k]) continue;
        const int id = static_cast<int>(k / 2);
        // Costs never decrease along a path, so the first time the target leaves the queue its
        // cost is final. Only the forward direction counts, as in the requests below.
        if (id == to && (k & 1) == 0) return d;
        const test::GraphLink& l = g.links[static_cast<size_t>(id)];
        const int node = (k & 1) ? l.start : l.end;
        for (int arm : g.nodes[static_cast<size_t>(node)].arms) {
            // No turning back onto the link just driven.
            if (arm == id) continue;
            const test::GraphLink& a = g.links[static_cast<size_t>(arm)];
            // Entering at the link's start node means driving it forward, otherwise backward.
            const size_t next = 2 * static_cast<size_t>(arm) + (a.start == node ? 0 : 1);
            const uint64_t c = d + p.turnCost[4] + linkCost(arm);
            if (c < dist[next]) {
                dist[next] = c;
                q.push({c, next});
            }
        }
    }
    return UINT64_MAX;
}

TEST(RouteSearchTest, CheapestAgainstAPlainDijkstra) {
    // A fixed seed gives the same street lengths in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Static so that the lambda below can read it without a capture. It is cleared first because
    // it outlives a single run of the test.
    static std::vector<uint16_t> lengths;
    lengths.clear();
    // Lengths run from 60 to 459. The 6 x 6 grid has 60 links, so 200 entries cover every id.
    for (int i = 0; i < 200; ++i) lengths.push_back(static_cast<uint16_t>(60 + rng() % 400));
    Grid grid = MakeGrid(6, 6, [](int id) { return lengths[static_cast<size_t>(id)]; });
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    SearchParams p;
    // The comparison uses the search's own factors and turn costs, so a difference points to the
    // path and not to the weights.
    const uint32_t* w = s.tables->Table(0);
    for (int i = 0; i < 360; ++i) p.costTable[i] = w[kCostFactors + i];
    for (int i = 0; i < 12; ++i) p.turnCost[i] = w[kCostTurn + i];
    const int pairs[][2] = {{grid.East(0, 0), grid.East(4, 5)},
                            {grid.North(0, 0), grid.North(5, 4)},
                            {grid.East(2, 3), grid.North(0, 1)}};
    for (const auto& pr : pairs) {
        SCOPED_TRACE(pr[0]);
        Route* r = s.Run(MakeRequest(grid.g, {{{pr[0], F, 0}}, {{pr[1], F, 100}}}));
        ASSERT_EQ(r->status, 0);
        ExpectConnected(grid.g, *r);
        // The route's cost is added up from its links because several paths may be equally cheap;
        // comparing costs accepts any of them.
        uint64_t cost = 0;
        for (int i = 0; i < r->linkCount(); ++i) {
            const LinkRef& l = r->links[static_cast<size_t>(i)];
            const auto& gl = grid.g.links[static_cast<size_t>(grid.g.LinkId(l.column, l.row, l.index()))];
            cost += uint64_t{p.costTable[FactorIndex(gl.attrByte & 1, gl.level, (gl.attrByte >> 5) + 1,
                                                     gl.endNodeBits & 3)]} * (gl.length + 1u);
            // One turn between two links, so n links pay n - 1 turns.
            if (i > 0) cost += p.turnCost[4];
        }
        EXPECT_EQ(cost, OracleCost(grid.g, p, pr[0], pr[1]));
        FreeRoute(r);
    }
}

// Penalised (detour) links make the search go round them, matched on the
// whole reference: the other direction of a link is not penalised. A list
// of thousands (a long detour) answers the same as the short one.
TEST(RouteSearchTest, PenalisedLinksByTheirWholeReference) {
    Grid grid = MakeGrid(5, 3);
    Searcher s;
    ASSERT_TRUE(s.Open(grid.g));
    const std::vector<LinkRef> middle = {grid.g.Ref(grid.East(1, 1), F), grid.g.Ref(grid.East(2, 1), F)};
    const std::vector<LinkRef> reversed = {grid.g.Ref(grid.East(1, 1), B), grid.g.Ref(grid.East(2, 1), B)};
    std::vector<LinkRef> many;
    // Columns 50 to 56 lie outside the grid, so none of these references can match a link of the
    // route.
    for (int k = 0; k < 5000; ++k)
        many.push_back(LinkRef{static_cast<int16_t>(50 + k % 7), 9, static_cast<uint16_t>(k)});
    std::vector<LinkRef> manyAndMiddle = many;
    // The two matching links go into the middle of the list, where checking just its beginning or
    // end would miss them.
    manyAndMiddle.insert(manyAndMiddle.begin() + 2500, middle.begin(), middle.end());
    struct Case {
        const char* what;
        std::vector<LinkRef> penalised;
        bool straight;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"the middle links", middle, false},
        {"their other direction", reversed, true},
        {"thousands elsewhere", many, true},
        {"thousands with the middle links", manyAndMiddle, false},
    };
    for (const Case& c : cases) {
        RouteRequest* rq = MakeRequest(grid.g, {{{grid.East(0, 1), F, 50}}, {{grid.East(3, 1), F, 50}}});
        rq->AddDetourLinks(static_cast<int>(c.penalised.size()), c.penalised.data());
        Route* r = s.Run(rq);
        ASSERT_EQ(r->status, 0) << c.what;
        bool usesMiddle = false;
        for (const LinkRef& l : r->links)
            for (const LinkRef& m : middle) usesMiddle = usesMiddle || LinkRefEqual(l, m);
        EXPECT_EQ(usesMiddle, c.straight) << c.what;
        // Going straight takes 4 links. Avoiding both middle links means leaving the row and
        // returning to it, 6 links at the least.
        EXPECT_EQ(r->linkCount() == 4, c.straight) << c.what;
        ExpectConnected(grid.g, *r);
        FreeRoute(r);
    }
}

}  // namespace
}  // namespace nav
