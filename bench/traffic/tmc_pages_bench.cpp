// The traffic list's fills on the Andorra extract's card with a location
// table made from its main roads (built once, in-process), 500 messages
// in the store:
//
//   BM_FillAllWithRows   the all tab: the clones sorted by distance from
//                        the capital, and every row's texts, arrow and
//                        symbols. Target: under 20 ms.
//   BM_FillRoute         the route tab over an installed 2,000-link route
//                        that passes the messages' links among links
//                        without messages. Target: under 20 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/menu/tmc_event_list.h"
#include "nav/traffic/tmc_mgr.h"
#include "tmc_bench_card.h"

namespace {

constexpr int kCountry = nav::bench::kTmcCountry;
constexpr int kTable = nav::bench::kTmcTable;
constexpr uint32_t kNow = 1765965600;  // 2025-12-17 10:00 UTC
constexpr int kMessages = 500;
constexpr size_t kRouteLinks = 2000;

// Events of several update classes, so that messages at one location and
// direction stand side by side instead of replacing each other.
constexpr uint16_t kEvents[] = {101, 55, 201, 211, 401, 26, 407, 406, 20, 647, 701, 61, 706, 1001};

using Card = nav::bench::TmcBenchCard;

Card& AndorraCard() { return nav::bench::AndorraTmcBenchCard("tmc_pages_bench"); }

// Up to n single-group messages at the card's points (extent 1, both
// directions); answers how many were stored.
int Fill(nav::TmcMgr& mgr, const Card& card, int n) {
    int stored = 0;
    for (uint16_t event : kEvents) {
        for (int dir = 0; dir < 2; ++dir) {
            for (uint16_t p : card.points) {
                if (stored >= n) return stored;
                nav::TmcGroupRecord g;
                g.flags = 0x08 | 2;  // single group, duration 2
                g.block3 = static_cast<uint16_t>((dir ? 0x4000 : 0) | (1 << 11) | event);
                g.block4 = p;
                stored += mgr.SelectService(kCountry, kTable, 0, kNow, 1, &g);
            }
        }
    }
    return stored;
}

// A manager on the card with the messages stored, and its road view.
struct Store {
    nav::TmcMgr mgr;
    nav::RoadView view;
    int held = 0;
    explicit Store(Card& card) {
        mgr.Start(card.db.get(), nav::TmcMgr::PromptPlayer{}, -1);
        view.Open(card.db.get());
        held = Fill(mgr, card, kMessages);
    }
    ~Store() { view.Close(); }
};

void BM_FillAllWithRows(benchmark::State& state) {
    Card& card = AndorraCard();
    if (!card.ok) {
        state.SkipWithError("the Andorra card with its TMC table could not be built");
        return;
    }
    Store store(card);
    nav::TmcEventViewpoint viewpoint;
    nav::DegreesToMap(1.5218, 42.5075, &viewpoint.position);  // Andorra la Vella
    viewpoint.heading = 30;
    size_t rows = 0;
    for (auto _ : state) {
        const nav::TmcEventEntries entries = nav::FillAllTmcEvents(store.mgr, viewpoint.position);
        const std::vector<nav::TmcEventRow> made = nav::MakeTmcEventRows(store.mgr, entries, viewpoint);
        rows = made.size();
        benchmark::DoNotOptimize(made.data());
    }
    state.counters["messages"] = static_cast<double>(store.held);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FillRoute(benchmark::State& state) {
    Card& card = AndorraCard();
    if (!card.ok) {
        state.SkipWithError("the Andorra card with its TMC table could not be built");
        return;
    }
    Store store(card);
    // The messages' links as a route drives them, each followed by a link
    // of the same tile without messages, repeated up to 2,000 links.
    auto* route = new nav::Route();
    for (const auto& m : store.mgr.GetActiveMessages()) {
        for (const auto& g : m->linkGroups) {
            if (store.view.LoadTileNo(static_cast<int32_t>(g.tile)) != 0) continue;
            const int16_t column = store.view.tileColumn(), row = store.view.tileRow();
            for (uint16_t w : g.words) {
                route->links.push_back({column, row, w});
                route->links.push_back(
                    {column, row, static_cast<uint16_t>(nav::kDirStartToEnd | ((w + 1) & nav::kLinkIndexMask))});
            }
        }
    }
    if (route->links.empty()) {
        delete route;
        state.SkipWithError("no message was placed on a link");
        return;
    }
    while (route->links.size() < kRouteLinks) {
        const std::vector<nav::LinkRef> copy = route->links;
        route->links.insert(route->links.end(), copy.begin(), copy.end());
    }
    route->links.resize(kRouteLinks);
    route->instructions.resize(kRouteLinks);
    for (nav::RouteInstruction& in : route->instructions) in.length = 120;
    route->waypointLinkIndex = {0, static_cast<int32_t>(kRouteLinks) - 1};
    nav::NaviEngine engine;
    if (engine.SetRoute(route, false, 0, 0, 255, false, false) != 1) {
        delete route;
        state.SkipWithError("the engine refused the route");
        return;
    }
    size_t listed = 0;
    for (auto _ : state) {
        const nav::TmcEventEntries entries = nav::FillRouteTmcEvents(store.mgr, engine, store.view);
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    engine.ClearRoute();
    state.counters["messages"] = static_cast<double>(store.held);
    state.counters["listed"] = static_cast<double>(listed);
}

BENCHMARK(BM_FillAllWithRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRoute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
