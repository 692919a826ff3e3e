// Whole route calculations per second (request in, assembled route out)
// on a generated grid map of about a million links, for short (inside one
// tile), medium (a few tiles) and long (corner to corner) pairs, and on
// cards built from the real extracts, for the random pairs of the routing
// check.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/mem_arena.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/route/route_check.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"

namespace {

// 14 x 14 tiles of 50 x 50 positions are 490,000 positions. The short and medium pairs below use
// fixed numbers, so kTiles must stay above 6 and kGrid above 40; the long pair is worked out from
// both.
constexpr int kTiles = 14;
constexpr int kGrid = 50;

// The generated map written to a temporary file, opened again, and one search over it. The search
// is created with pointers to db, tables and both arenas, so these must outlive it: it is declared
// last and released first.
struct GridCard {
    nav::test::TestGraph graph;
    std::filesystem::path path;
    nav::ContainerFile file{8};
    nav::MapDb db;
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    nav::MemArena arenaA{nav::MemArena::kSmallSize, 0};
    nav::MemArena arenaB{nav::MemArena::kLargeSize, nav::MemArena::kLargeBlockSize};
    std::unique_ptr<nav::RouteSearch> search;

    GridCard() {
        graph = nav::test::GridGraph(kTiles, kGrid);
        path = std::filesystem::temp_directory_path() /
               ("route_bench_grid_" + std::to_string(::getpid()) + ".zfs");
        std::string error;
        // A failed step ends the whole program, as no pair can be routed without the map. abort()
        // runs no destructors, so a file already written stays in the temporary directory.
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) std::abort();
        if (nav::test::OpenMapFile(path, 8u << 20, &file, &db, &error) != 0) std::abort();
        if (nav::RouteSearch::Create(&db, 2, tables.get(), &arenaA, &arenaB, &search) != 0) std::abort();
    }
    ~GridCard() {
        search.reset();
        db.Close();
        file.Close();
        std::filesystem::remove(path);
    }
    // The graph stays in memory after the card is written because it is still needed here, to turn
    // a tile and a position into a link index and that index into a map reference.
    nav::LinkRef East(int tx, int ty, int x, int y) const {
        return graph.Ref(nav::test::GridEastLink(graph, kTiles, kGrid, tx, ty, x, y), nav::kDirStartToEnd);
    }
};

// Built on the first call and kept until exit. The benchmarks call this before their timed loop,
// and the library may enter them several times to settle the iteration count, so the build is
// neither timed nor repeated.
GridCard& TheCard() {
    static GridCard card;
    return card;
}

void RunPair(benchmark::State& state, nav::LinkRef from, nav::LinkRef to) {
    GridCard& card = TheCard();
    int status = 0;
    size_t links = 0;
    uint32_t seconds = 0;
    for (auto _ : state) {
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        rq->SetOrigin(from, 50);
        rq->SetDestination(to, 50);
        rq->vehicleProfile.classCode = nav::kNoVehicleClass;
        nav::Route* route = nullptr;
        status = card.search->RunWithArenas(rq, nullptr, nullptr, &route);
        // Length and time are copied out before the route is freed. The release lies inside the
        // loop, so it counts in the time along with making the request.
        links = static_cast<size_t>(route->linkCount());
        seconds = route->travelTime;
        benchmark::DoNotOptimize(route->links.data());
        nav::FreeRoute(route);
    }
    state.counters["routes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["status"] = status;
    state.counters["route_links"] = static_cast<double>(links);
    state.counters["time_s"] = seconds;
    state.counters["map_links"] = static_cast<double>(card.graph.links.size());
}

void BM_RouteShort(benchmark::State& state) {
    GridCard& c = TheCard();
    RunPair(state, c.East(3, 3, 2, 2), c.East(3, 3, 40, 30));
}
// With 50 positions to a tile, x goes from 2 * 50 + 5 = 105 to 6 * 50 + 20 = 320 and y from 105 to
// 5 * 50 + 25 = 275.
void BM_RouteMedium(benchmark::State& state) {
    GridCard& c = TheCard();
    RunPair(state, c.East(2, 2, 5, 5), c.East(6, 5, 20, 25));
}
void BM_RouteLong(benchmark::State& state) {
    GridCard& c = TheCard();
    RunPair(state, c.East(0, 0, 1, 1), c.East(kTiles - 1, kTiles - 1, kGrid - 3, kGrid - 2));
}
BENCHMARK(BM_RouteShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteLong)->Unit(benchmark::kMillisecond);

// A card built from one of the real extracts, with the routing check's
// pairs of road points.
struct ExtractCard {
    std::filesystem::path dir;
    nav::route::RouteCheck check;
    std::vector<std::pair<nav::route::RoadPoint, nav::route::RoadPoint>> pairs;
    std::string error;

    // An empty error means the card is ready. On a failure the constructor returns normally with
    // the text in error and no pairs, so that the caller can skip the benchmark instead of ending
    // the program.
    explicit ExtractCard(const std::string& name) {
        dir = std::filesystem::temp_directory_path() /
              ("route_bench_" + name + "_" + std::to_string(::getpid()));
        nav::cardbuilder::OsmCardOptions options;
        const std::string input = std::string(NAV_SOURCE_DIR) + "/data/osm/" + name + ".osm.pbf";
        if (!nav::cardbuilder::BuildCardFromOsm(input, dir, options, nullptr, &error)) return;
        error = check.Open(dir.string());
        if (error.empty()) pairs = check.DrawPairs(40, 20261214);
    }
    ~ExtractCard() {
        // With an error code the removal does not throw out of the destructor, and a directory
        // that was never made is no error.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Routes every pair once per iteration, so the reported time is for the whole set. Cards are kept
// by name for the life of the program; one that failed is kept too and reports its error again
// without a second build.
void RunExtract(benchmark::State& state, const std::string& name) {
    static std::map<std::string, std::unique_ptr<ExtractCard>> cards;
    auto& card = cards[name];
    if (!card) card = std::make_unique<ExtractCard>(name);
    if (!card->error.empty()) {
        state.SkipWithError(card->error.c_str());
        return;
    }
    int routed = 0;
    size_t links = 0;
    for (auto _ : state) {
        // Reset in each pass, so that the counters describe one pass over the pairs and not the
        // sum of all iterations.
        routed = 0;
        links = 0;
        for (const auto& [from, to] : card->pairs) {
            int n = 0;
            if (card->check.RouteOnly(from, to, &n) == 0) ++routed;
            links += static_cast<size_t>(n);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Counts the pairs tried, with or without a route: 10 iterations of 40 pairs in 2 seconds give
    // 200 per second.
    state.counters["routes_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * card->pairs.size()), benchmark::Counter::kIsRate);
    state.counters["routed"] = routed;
    state.counters["pairs"] = static_cast<double>(card->pairs.size());
    state.counters["route_links"] = static_cast<double>(links);
    state.counters["map_links"] = static_cast<double>(card->check.linkCount());
    // ru_maxrss is in kilobytes on Linux and is the peak of the whole process so far. It therefore
    // includes building the card, which happens in this process, and whatever ran before.
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_ExtractAndorra(benchmark::State& state) { RunExtract(state, "andorra"); }
void BM_ExtractCampoGrande(benchmark::State& state) { RunExtract(state, "campo-grande"); }
BENCHMARK(BM_ExtractAndorra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractCampoGrande)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
