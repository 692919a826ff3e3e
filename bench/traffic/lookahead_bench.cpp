// The truck look-ahead on a generated junction grid of about 10,000 links
// in one tile (71 x 71 crossings 80 m apart, every tenth street a main
// road), a pair of height limits on every seventh link, written as a card
// through the card builder's road writer:
//
//   BM_SearchAhead/straight   rebuilds from random links where the road
//                             goes on straight at each crossing, as a
//                             junction's turn codes mostly say
//   BM_SearchAhead/any        the same where every turn counts as straight
//                             on, so that every street within 1200 m is
//                             explored: the worst case
//   BM_SearchOnRoute          rebuilds at random places of a 2,000-link
//                             route winding through the grid
//
// Each iteration starts from another link, so each one rebuilds the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/level_tile_view.h"
#include "nav/routing/route.h"
#include "nav/test/graph_card.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/test_graph.h"
#include "nav/traffic/restriction_lookahead.h"

namespace {

constexpr int kSide = 71;             // crossings per row and column
constexpr uint16_t kBlockMetres = 80;
constexpr int kRouteLinks = 2000;

struct Grid {
    nav::test::TestGraph g;
    std::vector<bool> eastward;  // per link: runs east-west
    std::vector<int> linksOnLevel = std::vector<int>(5, 0);

    int Node(int x, int y) const { return y * kSide + x; }
    int East(int x, int y) const { return eastLinks[static_cast<size_t>(y * kSide + x)]; }
    int North(int x, int y) const { return northLinks[static_cast<size_t>(y * kSide + x)]; }
    std::vector<int> eastLinks = std::vector<int>(kSide * kSide, -1);
    std::vector<int> northLinks = std::vector<int>(kSide * kSide, -1);
};

// The restriction tables of a level: every seventh link carries one of
// five pairs of height limits, both ways.
void LimitsHook(int level, int16_t, int16_t, nav::cardbuilder::NetLevelBlock* b, void* arg) {
    const Grid& grid = *static_cast<const Grid*>(arg);
    int first = 0;
    for (int k = 0; k < level; ++k) first += grid.linksOnLevel[static_cast<size_t>(k)];
    const size_t n = b->lengths.size();
    if (n == 0) return;
    nav::cardbuilder::NetDictionary d;
    d.classes = 5;
    for (uint32_t c = 0; c < d.classes; ++c) {
        d.classFirst.push_back(static_cast<uint32_t>(d.records.size()));
        d.records.push_back(3u | (380u + c) << 16);
        d.records.push_back(4u | (1200u + c) << 16);
    }
    b->bitF.assign(n, 0);
    for (size_t i = 0; i < n; i += 7) {
        b->bitF[i] = 1;
        d.linkNumbers.push_back(static_cast<uint16_t>((first + static_cast<int>(i)) | nav::kDirMask));
        d.classOf.push_back(static_cast<uint32_t>(i / 7 % d.classes));
    }
    b->dictionary = d;
}

Grid MakeGrid(bool anyTurnStraight) {
    Grid grid;
    nav::test::TestGraph& g = grid.g;
    for (int i = 0; i < kSide * kSide; ++i) g.AddNode();
    const auto add = [&](int from, int to, int line, bool east) {
        nav::test::GraphLink l;
        l.start = from;
        l.end = to;
        l.length = kBlockMetres;
        l.level = static_cast<uint8_t>(line % 10 == 0 ? 0 : 2);
        grid.eastward.push_back(east);
        ++grid.linksOnLevel[l.level];
        return g.AddLink(l);
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t at = static_cast<size_t>(y * kSide + x);
            if (x + 1 < kSide) grid.eastLinks[at] = add(grid.Node(x, y), grid.Node(x + 1, y), y, true);
            if (y + 1 < kSide) grid.northLinks[at] = add(grid.Node(x, y), grid.Node(x, y + 1), x, false);
        }
    // Straight on between the arms of one street, a turn (code 2) onto the
    // crossing one.
    for (int n = 0; n < kSide * kSide; ++n) {
        const std::vector<int>& arms = g.nodes[static_cast<size_t>(n)].arms;
        for (int a : arms)
            for (int b : arms) {
                if (a == b) continue;
                const bool straight =
                    anyTurnStraight || grid.eastward[static_cast<size_t>(a)] == grid.eastward[static_cast<size_t>(b)];
                g.SetTurn(n, a, b, straight ? 4 : 2);
            }
    }
    // Link numbers inside the tile run level by level.
    std::vector<int> order(g.links.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return g.links[static_cast<size_t>(a)].level < g.links[static_cast<size_t>(b)].level;
    });
    for (size_t k = 0; k < order.size(); ++k) g.links[static_cast<size_t>(order[k])].index = static_cast<uint16_t>(k);
    return grid;
}

struct Bench {
    Grid grid;
    nav::test::GraphCard card;
    nav::RoadNetwork net;
    nav::RoadGeometry geo;
    nav::Route route;
    std::string error;

    explicit Bench(bool anyTurnStraight) : grid(MakeGrid(anyTurnStraight)) {
        if (!card.Open(nav::test::GraphToCard(grid.g, LimitsHook, &grid)) || net.Open(&card.db(), nullptr) != 0 ||
            geo.Open(&card.db(), net.tileIndex()) != 0) {
            error = "the grid card cannot be opened";
            return;
        }
        // East along a row, one block north, west along the next row, ...
        for (int y = 0; y < kSide && route.linkCount() < kRouteLinks; ++y) {
            for (int k = 0; k + 1 < kSide && route.linkCount() < kRouteLinks; ++k) {
                const bool east = y % 2 == 0;
                const int x = east ? k : kSide - 2 - k;
                route.links.push_back(grid.g.Ref(grid.East(x, y), east ? nav::kDirStartToEnd : nav::kDirEndToStart));
            }
            if (y + 1 < kSide && route.linkCount() < kRouteLinks)
                route.links.push_back(grid.g.Ref(grid.North(y % 2 == 0 ? kSide - 1 : 0, y), nav::kDirStartToEnd));
        }
    }
    ~Bench() {
        geo.Close();
        net.Close();
    }
};

Bench* Shared(bool anyTurnStraight) {
    static std::unique_ptr<Bench> straight, any;
    std::unique_ptr<Bench>& b = anyTurnStraight ? any : straight;
    if (!b) b = std::make_unique<Bench>(anyTurnStraight);
    return b.get();
}

void BM_SearchAhead(benchmark::State& state) {
    Bench* b = Shared(state.range(0) != 0);
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    nav::RestrictionLookAhead look;
    nav::RestrictionLookAhead::RestrictionEntry e;
    const size_t links = b->grid.g.links.size();
    uint32_t seed = 12345;
    int64_t entries = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const size_t id = (seed >> 8) % links;
        const uint16_t direction = (seed & 1) ? nav::kDirStartToEnd : nav::kDirEndToStart;
        const nav::LinkRef l = b->grid.g.Ref(static_cast<int>(id), direction);
        benchmark::DoNotOptimize(look.SearchAhead(b->net, b->geo, nullptr, l.word, l.column, l.row, 40, &e));
        entries += look.entryCount();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchAhead)->ArgName("any_turn_straight")->Arg(0)->Arg(1);

void BM_SearchOnRoute(benchmark::State& state) {
    Bench* b = Shared(false);
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    nav::RestrictionLookAhead look;
    look.SetRoute(&b->route);
    nav::RestrictionLookAhead::RestrictionEntry e;
    uint32_t seed = 777;
    int64_t entries = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const int32_t index = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(b->route.linkCount()));
        const nav::LinkRef& l = b->route.links[static_cast<size_t>(index)];
        benchmark::DoNotOptimize(look.SearchOnRoute(b->net, b->geo, l.word, l.column, l.row, index, 40, &e));
        entries += look.entryCount();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchOnRoute);

}  // namespace

BENCHMARK_MAIN();
