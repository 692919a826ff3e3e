// Guidance on long routes of the generated grid map: tracking passes per
// second (a fix at each junction along a 1000-link route, each followed
// from the last), and the full search that places a first fix on a
// 5000-link route.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/guidance/guide_state.h"
#include "nav/guidance/route_tracker.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"

namespace {

// A corner-to-corner route on a grid of tiles x tiles, cut to links links.
struct GridRoute {
    static constexpr int kGrid = 50;
    int tiles;
    nav::test::TestGraph graph;
    std::filesystem::path path;
    nav::ContainerFile file{8};
    nav::MapDb db;
    nav::RoadView view;
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    nav::RoutePtr route;
    std::vector<nav::MapPoint> fixes;  // the route's junctions in driving order

    // Every failure aborts, as a benchmark on half a map would give meaningless figures. The tile
    // count is part of the file name because two grids of different size can exist in one process.
    GridRoute(int tileCount, int links)
        : tiles(tileCount),
          graph(nav::test::GridGraph(tileCount, kGrid)),
          path(std::filesystem::temp_directory_path() /
               ("guidance_bench_grid_" + std::to_string(::getpid()) + "_" + std::to_string(tileCount) + ".zfs")) {
        std::string error;
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) std::abort();
        if (nav::test::OpenMapFile(path, 8u << 20, &file, &db, &error) != 0) std::abort();
        if (view.Open(&db) != 0) std::abort();
        std::unique_ptr<nav::RouteSearch> search;
        if (nav::RouteSearch::Create(&db, 2, tables.get(), nullptr, nullptr, &search) != 0) std::abort();
        // A reference to the link leading east from a junction, driven from its start to its end.
        auto east = [&](int tx, int ty, int x, int y) {
            return graph.Ref(nav::test::GridEastLink(graph, tiles, kGrid, tx, ty, x, y), nav::kDirStartToEnd);
        };
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        rq->SetOrigin(east(0, 0, 1, 1), 50);
        // From junction (1, 1) of the first tile to junction (47, 48) of the last one in the
        // opposite corner.
        rq->SetDestination(east(tiles - 1, tiles - 1, kGrid - 3, kGrid - 2), 50);
        rq->vehicleProfile.classCode = nav::kNoVehicleClass;
        nav::Route* r = nullptr;
        search->RunWithArenas(rq, nullptr, nullptr, &r);
        route.reset(r);
        // The outcome of the search is judged by the route itself: none, or one shorter than asked
        // for, ends the program.
        if (!route || route->linkCount() < links) std::abort();
        // Both lists are cut to the same length, since they are matched index by index.
        route->links.resize(static_cast<size_t>(links));
        route->instructions.resize(static_cast<size_t>(links));
        std::vector<nav::MapPoint> line;
        for (const nav::LinkRef& l : route->links) {
            if (view.LoadTileForLink(l) != 0 || view.GetLinkPolyline(l.index(), &line) < 2) std::abort();
            // Polylines run from the link's start to its end. On a link driven backwards the
            // junction reached is therefore the first point, so that fix i is always the far end
            // of link i.
            fixes.push_back(l.direction() == nav::kDirEndToStart ? line.front() : line.back());
        }
    }
    // Released from user to used: the route, the view, the database and the file, and only then is
    // the file deleted.
    ~GridRoute() {
        route.reset();
        view.Close();
        db.Close();
        file.Close();
        std::filesystem::remove(path);
    }
};

void BM_TrackingPasses(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count. The grid is built once.
    static GridRoute grid(14, 1000);
    nav::GuideState g(false);
    nav::GuideReaders readers;
    readers.text.roads = &grid.view;
    size_t passes = 0;
    for (auto _ : state) {
        // Puts the guidance back at the start of the route; otherwise the second iteration would
        // begin where the first one ended.
        g.Init(readers, 0, nav::kSideUnknown, 0, grid.route.get(), false, false);
        for (const nav::MapPoint& p : grid.fixes) {
            g.OnFix(p, 0, 50000);
            ++passes;
        }
    }
    // Each iteration makes one pass per link, so 3 iterations count 3,000 passes, divided by the
    // elapsed time.
    state.counters["passes_per_s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
    state.counters["route_links"] = grid.route->linkCount();
}
BENCHMARK(BM_TrackingPasses)->Unit(benchmark::kMillisecond);

void BM_FullSearch(benchmark::State& state) {
    static GridRoute grid(50, 5000);
    nav::RouteTracker t;
    // The far end of the last of the 5,000 links.
    const nav::MapPoint last = grid.fixes.back();
    for (auto _ : state) {
        // Init is part of every iteration, so that Locate cannot continue from the position found
        // by the iteration before.
        t.Init(&grid.view, grid.route.get());
        t.Locate(last, 0, 50000);
        // A search that does not find the route stops the program, so its time is not reported as
        // a result.
        if (t.state() != nav::kLocateOn) std::abort();
    }
    state.counters["route_links"] = grid.route->linkCount();
}
BENCHMARK(BM_FullSearch)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
