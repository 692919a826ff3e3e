// Junctions classified per second along long routes (corner to corner on
// the generated grid map, across the demo town's card), and nearest-road
// snaps per second on the demo card.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/route/route_command.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/mem_arena.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"

namespace {

// Classifies every junction of the route from fresh records, as a turn
// list over the whole route does.
size_t ClassifyAll(nav::RoadView& view, const nav::Route& route, std::vector<nav::RouteInstruction>* records) {
    // The records must hold at least this many entries, as they are indexed by link.
    const int n = route.linkCount();
    // Codes from the pass before are wiped, or the loop below would find nothing to do. The last
    // record becomes the destination and is thereby left out of classification.
    for (int i = 0; i < n; ++i) {
        (*records)[static_cast<size_t>(i)].code = i + 1 < n ? nav::kInstrUnclassified : nav::kInstrDestination;
        (*records)[static_cast<size_t>(i)].aux = 0;
    }
    size_t classified = 0;
    for (int i = 0; i < n; ++i) {
        // Records that have a code by now are passed over and not counted, whether it was set
        // above or during an earlier call.
        if ((*records)[static_cast<size_t>(i)].code != nav::kInstrUnclassified) continue;
        // Gets the number of links left, counting this one: link 3 of a 5-link route gets 2. Link
        // and record are passed as pointers into their lists.
        nav::ClassifyInstruction(view, nullptr, n - i, &route.links[static_cast<size_t>(i)],
                                 &(*records)[static_cast<size_t>(i)]);
        ++classified;
    }
    return classified;
}

// A routed 14 x 14 tile grid in a temporary file of its own. The member initialisers make the
// graph, the path and the cost tables before the constructor body uses them.
struct GridRoute {
    static constexpr int kTiles = 14;
    static constexpr int kGrid = 50;
    nav::test::TestGraph graph = nav::test::GridGraph(kTiles, kGrid);
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("manoeuvre_bench_grid_" + std::to_string(::getpid()) + ".zfs");
    nav::ContainerFile file{8};
    nav::MapDb db;
    nav::RoadView view;
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    std::unique_ptr<nav::RouteSearch> search;
    nav::RoutePtr route;

    GridRoute() {
        std::string error;
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) std::abort();
        if (nav::test::OpenMapFile(path, 8u << 20, &file, &db, &error) != 0) std::abort();
        if (view.Open(&db) != 0) std::abort();
        if (nav::RouteSearch::Create(&db, 2, tables.get(), nullptr, nullptr, &search) != 0) std::abort();
        auto east = [&](int tx, int ty, int x, int y) {
            return graph.Ref(nav::test::GridEastLink(graph, kTiles, kGrid, tx, ty, x, y), nav::kDirStartToEnd);
        };
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        rq->SetOrigin(east(0, 0, 1, 1), 50);
        // Junction (47, 48) of tile (13, 13), diagonally opposite the origin.
        rq->SetDestination(east(kTiles - 1, kTiles - 1, kGrid - 3, kGrid - 2), 50);
        rq->vehicleProfile.classCode = nav::kNoVehicleClass;
        nav::Route* r = nullptr;
        search->RunWithArenas(rq, nullptr, nullptr, &r);
        route.reset(r);
        // The last link is the destination, so a route of one link would leave no junction to
        // classify.
        if (!route || route->linkCount() < 2) std::abort();
    }
    // The route and the search go before the view and the database are closed, and the file is
    // deleted once nothing holds it open.
    ~GridRoute() {
        route.reset();
        search.reset();
        view.Close();
        db.Close();
        file.Close();
        std::filesystem::remove(path);
    }
};

// A card built from the demo town with a route already run on it; both the classification and the
// snapping benchmark work through its command object.
struct DemoCard {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("manoeuvre_bench_demo_" + std::to_string(::getpid()));
    nav::route::RouteCommand cmd;
    DemoCard() {
        std::string error;
        nav::cardbuilder::OsmCardOptions options;
        options.region = "de";
        if (!nav::cardbuilder::BuildCardFromOsm(std::string(NAV_SOURCE_DIR) + "/demo/town.osm", dir, options,
                                                nullptr, &error))
            std::abort();
        // Open returns its error as text, so an empty string means success.
        if (!cmd.Open(dir.string()).empty()) std::abort();
        nav::route::SnappedPoint a, b, c;
        if (!cmd.Snap({48.0200, 7.9700}, &a) || !cmd.Snap({48.0000, 8.0400}, &b) || !cmd.Snap({48.0250, 8.0300}, &c))
            std::abort();
        // Passes through b on the way from a to c, which makes the route longer than a direct one.
        if (cmd.Run({a, b, c}, nav::route::Vehicle()).status != 0) std::abort();
    }
    ~DemoCard() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Takes the count of a single pass, which is the same each time because the records are reset: 10
// iterations of 200 records make 2,000, divided by the elapsed time.
void Report(benchmark::State& state, size_t classified, int links) {
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * classified),
                                                         benchmark::Counter::kIsRate);
    state.counters["route_links"] = links;
    state.counters["classified"] = static_cast<double>(classified);
}

void BM_ClassifyGridRoute(benchmark::State& state) {
    static GridRoute grid;
    // A working copy with one record per link, so the route's own instructions stay as the search
    // left them. It is reused by all iterations, which keeps its allocation out of the timing.
    std::vector<nav::RouteInstruction> records = grid.route->instructions;
    size_t classified = 0;
    for (auto _ : state) classified = ClassifyAll(grid.view, *grid.route, &records);
    Report(state, classified, grid.route->linkCount());
}

// Shared by two benchmarks, so the town is built and routed once per process.
DemoCard& Demo() {
    static DemoCard demo;
    return demo;
}

void BM_ClassifyDemoRoute(benchmark::State& state) {
    DemoCard& demo = Demo();
    const nav::Route& route = *demo.cmd.route();
    std::vector<nav::RouteInstruction> records = route.instructions;
    size_t classified = 0;
    for (auto _ : state) classified = ClassifyAll(demo.cmd.view(), route, &records);
    Report(state, classified, route.linkCount());
}

void BM_SnapToRoadDemo(benchmark::State& state) {
    DemoCard& demo = Demo();
    std::vector<nav::MapPoint> points;
    for (int i = 0; i < 64; ++i) {
        nav::MapPoint p;
        // Spreads 64 points over a box of 0.08 by 0.032 degrees. As 37 and 11 have no common
        // factor with 64, each of the 64 columns and rows is used exactly once. For i = 1 the
        // result is longitude 8.00625 and latitude 48.0035.
        nav::DegreesToMap(7.96 + 0.08 * ((i * 37) % 64) / 64.0, 47.998 + 0.032 * ((i * 11) % 64) / 64.0, &p);
        points.push_back(p);
    }
    size_t found = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the counter shows how many of the 64 points were
        // snapped in one pass.
        found = 0;
        for (const nav::MapPoint& p : points) {
            nav::LinkRef l;
            // A result of 0 means that a road was found, and the comparison then adds 1.
            found += nav::SnapToRoad(demo.cmd.view(), p, &l) == 0;
        }
    }
    // Counts every attempt, including points for which no road was found.
    state.counters["snaps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * points.size()),
                                                       benchmark::Counter::kIsRate);
    state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_ClassifyGridRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyDemoRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapToRoadDemo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
