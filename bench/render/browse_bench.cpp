// The route preview's link set on a 2,000-link route of the generated grid
// map: putting the links in chain order with their polylines, box and
// scale (target under 20 ms), and painting the line with its direction
// marks into an 800 x 480 frame (target under 5 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/ui/font_mgr.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"

namespace {

constexpr int kLinks = 2000;
constexpr int kCapacity = 64;

// The grid map, its card and the 2,000 route links that both benchmarks use. A failed step aborts
// the program, so a finished object is always complete.
struct GridRoute {
    static constexpr int kGrid = 50;
    static constexpr int kTiles = 21;
    nav::test::TestGraph graph;
    std::filesystem::path path;
    nav::ContainerFile file{8};
    nav::MapDb db;
    nav::RoadView view;
    // The search gets a plain pointer to these tables, so they must live at least as long as it
    // does.
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    std::vector<nav::LinkRef> links;

    GridRoute()
        : graph(nav::test::GridGraph(kTiles, kGrid)),
          path(std::filesystem::temp_directory_path() /
               ("browse_bench_grid_" + std::to_string(::getpid()) + ".zfs")) {
        std::string error;
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) std::abort();
        if (nav::test::OpenMapFile(path, 8u << 20, &file, &db, &error) != 0) std::abort();
        if (view.Open(&db) != 0) std::abort();
        std::unique_ptr<nav::RouteSearch> search;
        if (nav::RouteSearch::Create(&db, 2, tables.get(), nullptr, nullptr, &search) != 0) std::abort();
        // The link running east from place x, y of tile tx, ty, driven from its start to its end.
        auto east = [&](int tx, int ty, int x, int y) {
            return graph.Ref(nav::test::GridEastLink(graph, kTiles, kGrid, tx, ty, x, y),
                             nav::kDirStartToEnd);
        };
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        rq->SetOrigin(east(0, 0, 1, 1), 50);
        // From tile (0, 0) to tile (20, 20), corner to corner of the 21 x 21 tiles, so that the
        // route has the 2,000 links needed.
        rq->SetDestination(east(kTiles - 1, kTiles - 1, kGrid - 3, kGrid - 2), 50);
        rq->vehicleProfile.classCode = nav::kNoVehicleClass;
        nav::Route* r = nullptr;
        search->RunWithArenas(rq, nullptr, nullptr, &r);
        // RoutePtr takes over the raw pointer. A search that fails leaves r null, and the next
        // line catches that together with a route that is too short.
        nav::RoutePtr route(r);
        if (!route || route->linkCount() < kLinks) std::abort();
        // Just the first 2,000 links are copied, so the route itself can go when the constructor
        // returns.
        links.assign(route->links.begin(), route->links.begin() + kLinks);
        // Handed over shuffled: the painter must find the chain itself.
        std::mt19937 random(7);
        std::shuffle(links.begin(), links.end(), random);
    }
    ~GridRoute() {
        // Closed in the reverse order of opening: the view reads through the database and the
        // database through the file. The file is deleted last.
        view.Close();
        db.Close();
        file.Close();
        std::filesystem::remove(path);
    }
};

GridRoute& Grid() {
    static GridRoute grid;
    return grid;
}

// The screen size must agree with the frame in BM_LinkSetPaint, as the painter works out its scale
// from it.
nav::LinkSetLook Look() {
    nav::LinkSetLook look;
    look.colour = 0xF800;
    look.arrows = true;
    look.screenWidth = 800;
    look.screenHeight = 480;
    return look;
}

void BM_LinkSetBuild(benchmark::State& state) {
    GridRoute& grid = Grid();
    nav::ScaleLevels levels;
    int32_t chains = 0;
    for (auto _ : state) {
        // The constructor does all the work being measured, so a new painter is made in each
        // iteration; chainCount() and scale() only read the result.
        nav::LinkSetPainter painter(grid.view, kLinks, grid.links.data(), Look(), kCapacity, levels);
        chains = painter.chainCount();
        benchmark::DoNotOptimize(painter.scale());
    }
    state.counters["links"] = kLinks;
    state.counters["chains"] = chains;
}
BENCHMARK(BM_LinkSetBuild)->Unit(benchmark::kMillisecond);

void BM_LinkSetPaint(benchmark::State& state) {
    GridRoute& grid = Grid();
    nav::ScaleLevels levels;
    // Built once before the loop, so the time covers painting alone.
    nav::LinkSetPainter painter(grid.view, kLinks, grid.links.data(), Look(), kCapacity, levels);
    constexpr int32_t kW = 800, kH = 480;
    std::vector<uint16_t> pixels(static_cast<size_t>(kW) * kH, 0xFFFF);
    nav::TextContext text;
    nav::Surface surface;
    // The row stride is in bytes: 800 pixels of 2 bytes each are 1600. The surface draws straight
    // into pixels, which must outlive it.
    surface.Attach(&text, pixels.data(), kW, kH, kW * 2, 0, 0);
    nav::MapPainter mapPainter;
    mapPainter.Bind(&surface, nav::kDefaultPixelsPerMetre, nav::kDefaultPixelsPerMetre);
    nav::MapFrame frame;
    if (frame.Init(nav::MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &mapPainter, nullptr,
                   4096, 16) != 0)
        std::abort();
    double m[4];
    nav::MapToGrid(painter.centre(), m);
    nav::ViewTransform transform;
    // The painter's own centre goes to the middle of the screen, pixel (400, 240), at the
    // painter's own scale, so the view shown is the one it chose for the links. From the grid
    // matrix only m[0] and m[3] are passed on, with 0 for the other two.
    transform.Setup(nav::kViewFlat, nav::kFlatDepth, nav::PixelPoint{kW / 2, kH / 2},
                    painter.centre(), 0, painter.scale(), nav::kDefaultPixelsPerMetre,
                    nav::kDefaultPixelsPerMetre, m[0], 0, 0, m[3]);
    nav::MapPoint corners[4];
    size_t marks = 0;
    for (auto _ : state) {
        // The pixels are not cleared between iterations; each pass paints the same line over the
        // one before.
        painter.Paint(frame, transform, corners, nav::kBrowseOverlayPass);
        marks = painter.lastMarks().size();
    }
    state.counters["marks"] = static_cast<double>(marks);
    state.counters["scale"] = painter.scale();
}
BENCHMARK(BM_LinkSetPaint)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
