// Route search speed: settled links per second and the node tables' peak
// bytes, on a generated grid map of about a million links (written through
// the card builder) and on the demo card when NAV_DEMO_CARD names its map
// file, with and without the 8 MB / 16 MB arenas.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/road_card.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"
#include "nav/test/search_driver.h"

namespace {

// The grid has 14 * 14 = 196 tiles. The corner pair is worked out from these two constants, so it
// moves with the map when they change.
constexpr int kTiles = 14;
constexpr int kGrid = 50;

// A map file opened with two road views, one per search direction.
struct OpenMap {
    nav::ContainerFile file{8};
    nav::MapDb db;
    nav::RoadView forward, backward;
    bool ok = false;

    // ok becomes true only when the file and both views are open; the caller must check it before
    // using a view. The views are opened on the address of db, so the object must stay where it
    // was built, which is why Grid holds it by pointer.
    explicit OpenMap(const std::filesystem::path& path) {
        std::string error;
        if (nav::test::OpenMapFile(path, 64u << 20, &file, &db, &error) != 0) return;
        ok = forward.Open(&db) == 0 && backward.Open(&db) == 0;
    }
    ~OpenMap() {
        // Closed in the reverse order of opening, views before the database and the database
        // before its file. This also runs when the constructor gave up early.
        forward.Close();
        backward.Close();
        db.Close();
        file.Close();
    }
};

struct Grid {
    nav::test::TestGraph graph;
    std::filesystem::path path;
    std::unique_ptr<OpenMap> map;
    size_t links = 0;

    Grid() {
        graph = nav::test::GridGraph(kTiles, kGrid);
        links = graph.links.size();
        path = std::filesystem::temp_directory_path() /
               ("routing_bench_grid_" + std::to_string(::getpid()) + ".zfs");
        std::string error;
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) std::abort();
        map = std::make_unique<OpenMap>(path);
        if (!map->ok) std::abort();
    }
    ~Grid() {
        // Members are destroyed only after this body, so the map is closed by hand before its file
        // is removed.
        map.reset();
        std::filesystem::remove(path);
    }
};

Grid& TheGrid() {
    static Grid grid;
    return grid;
}

// Runs the same search in every iteration and reports speed, table memory and the path found.
// Everything the driver points to (cost tables, road accesses, arenas) is declared before it and
// so is destroyed after it. Without arenas it gets two null pointers.
void RunRoutes(benchmark::State& state, OpenMap& map, nav::LinkRef from, nav::LinkRef to,
               bool arenas, int table) {
    auto tables = nav::BuildRouteCostTables(nullptr);
    nav::RoadNetworkAccess fa(&map.forward), ba(&map.backward);
    std::unique_ptr<nav::MemArena> a, b;
    if (arenas) {
        a = std::make_unique<nav::MemArena>(nav::MemArena::kSmallSize, 0);
        b = std::make_unique<nav::MemArena>(nav::MemArena::kLargeSize, nav::MemArena::kLargeBlockSize);
    }
    nav::test::SearchDriver d(*tables, table, &fa, &ba, a.get(), b.get());
    d.forward.startLinks = {from};
    d.forward.startValues = {50};
    d.forward.targetLinks = {to};
    d.forward.targetValues = {50};
    // Only the forward side is filled in by hand, so this call has to follow the four assignments
    // above.
    d.MirrorBackward();
    uint64_t settled = 0;
    size_t peak = 0;
    int rc = 0;
    uint32_t cost = 0;
    size_t pathLinks = 0;
    for (auto _ : state) {
        // Cleared before each run, so that settled adds up the steps of single runs: three runs of
        // 1000 steps make 3000.
        d.steps = 0;
        std::vector<nav::LinkRef> path;
        rc = d.Run(&path, &cost);
        settled += d.steps;
        pathLinks = path.size();
        // For each table this is the used part of its arena plus what it holds beyond the arena.
        // With a capacity of 8 MB, 3 MB of it used and 10 MB held, that is 3 + 10 - 8 = 5 MB. Each
        // held size is added before its capacity is taken off, which keeps the unsigned sum from
        // dropping below zero on the way.
        peak = std::max(peak, size_t{d.f.nodeTable().arenaUsed()} + d.b.nodeTable().arenaUsed() +
                                  d.f.nodeTable().BytesHeld() - d.f.nodeTable().arenaCapacity() +
                                  d.b.nodeTable().BytesHeld() - d.b.nodeTable().arenaCapacity());
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["settled_per_s"] = benchmark::Counter(static_cast<double>(settled), benchmark::Counter::kIsRate);
    state.counters["peak_table_bytes"] = static_cast<double>(peak);
    state.counters["result"] = rc;
    state.counters["path_links"] = static_cast<double>(pathLinks);
    state.counters["cost"] = cost;
}

void BM_GridCornerToCorner(benchmark::State& state) {
    Grid& grid = TheGrid();
    const bool arenas = state.range(0) != 0;
    const int from = nav::test::GridEastLink(grid.graph, kTiles, kGrid, 0, 0, 1, 1);
    const int to = nav::test::GridEastLink(grid.graph, kTiles, kGrid, kTiles - 1, kTiles - 1, kGrid - 3, kGrid - 2);
    state.counters["map_links"] = static_cast<double>(grid.links);
    RunRoutes(state, *grid.map, grid.graph.Ref(from, 0x8000), grid.graph.Ref(to, 0x8000), arenas,
              static_cast<int>(state.range(1)));
}
// Four runs: without and with arenas, each with cost table 0 and 1.
BENCHMARK(BM_GridCornerToCorner)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"arenas", "table"})
    ->Unit(benchmark::kMillisecond);

// The demo card's map, given by path; skipped when absent. Routes from the
// first to the last link of its first tile.
void BM_DemoCard(benchmark::State& state) {
    const char* path = std::getenv("NAV_DEMO_CARD");
    if (!path || !std::filesystem::exists(path)) {
        state.SkipWithError("NAV_DEMO_CARD does not name a map file");
        return;
    }
    OpenMap map(path);
    // The tile must be loaded before its column, row and link count are read below. The test of ok
    // comes first, so that no tile is asked of a view that did not open.
    if (!map.ok || map.forward.LoadTileNo(0, 4) != 0) {
        state.SkipWithError("the demo map does not open");
        return;
    }
    const nav::LinkRef from{map.forward.tileColumn(), map.forward.tileRow(), 0x8000};
    // The link number sits below the top bit, which is set as in the start link: with 300 links
    // loaded the last is 299, or 0x12B, and the value is 0x812B.
    const nav::LinkRef to{map.forward.tileColumn(), map.forward.tileRow(),
                          static_cast<uint16_t>(0x8000 | (map.forward.linksLoaded() - 1))};
    RunRoutes(state, map, from, to, state.range(0) != 0, 0);
}
BENCHMARK(BM_DemoCard)->Arg(0)->Arg(1)->ArgName("arenas")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
