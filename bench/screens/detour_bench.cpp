// The detours, release build:
// - the road list of DetourRoadsPage at 800 x 480 on a route of 5 000 links
//   over a generated grid of named streets (mkcard makes the card on the
//   first run; most streets carry a name, every seventh row and column is
//   unnamed), with the IsRoadListed comparisons as a counter (aim: under
//   100 ms). The route drives the grid's calculated corner-to-corner route
//   there and back until it has 5 000 links;
// - the calculation of a 100-kilometre detour on the generated road grid of
//   the routing benchmarks (about a million links): the long corner route
//   once more with its first 100 km as the request's penalised links,
//   beside the same calculation without them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_card_map.h"
#include "bench_toolkit.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/route/route_command.h"
#include "nav/routing/mem_arena.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/screens/route/detour_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/grid_map.h"
#include "nav/test/road_card.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/userdata/settings.h"

namespace {

// Two independent fixtures feed the measurements, each built when first asked for. For the road
// list, a street grid is written as OSM XML, turned into a card and routed across; the result is
// repeated into one long route that an engine holds for the page. For the calculation, a generated
// graph is stored as a temporary map file, and one plain search supplies the links that later
// searches penalise. Failures in either setup end up in an `error` text and skip the benchmarks
// concerned.
constexpr int32_t kLinks = 5000;
constexpr int kStreets = 40;          // nodes per side of the named grid
constexpr double kStepM = 150;        // metres between its nodes
constexpr double kBaseLat = 48.10, kBaseLon = 11.50;

// The named grid as OSM XML: rows "Row Street k", columns "Column Avenue k",
// every seventh of each unnamed.
std::string GridOsm() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    char line[200];
    // A degree of longitude is shorter here than one of latitude, so 150 m becomes about 0.00135
    // degrees north but 0.00202 degrees east, which keeps the blocks square.
    const double dLat = kStepM / 111320.0;
    const double dLon = kStepM / (111320.0 * 0.6678);  // cos 48.1
    for (int y = 0; y < kStreets; ++y)
        for (int x = 0; x < kStreets; ++x) {
            // Ids run row by row from 1 to 1600: x = 2, y = 1 gives 43. The street loop below
            // computes the same ids again, so both formulas must change together.
            std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n",
                          1 + y * kStreets + x, kBaseLat + y * dLat, kBaseLon + x * dLon);
            s += line;
        }
    int way = 1;
    // Appends one way and takes the next way id. The name goes into the XML as it is, so it must
    // not contain characters such as & or quotes.
    auto street = [&](const std::vector<int>& nodes, const std::string& name) {
        s += "  <way id=\"" + std::to_string(way++) + "\" version=\"1\">\n";
        for (int n : nodes) s += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
        s += "    <tag k=\"highway\" v=\"residential\"/>\n";
        if (!name.empty()) s += "    <tag k=\"name\" v=\"" + name + "\"/>\n";
        s += "  </way>\n";
    };
    // Row k takes 40 consecutive ids and column k every 40th, so each node is shared by one row
    // and one column, and the streets cross there.
    for (int k = 0; k < kStreets; ++k) {
        std::vector<int> row, column;
        for (int j = 0; j < kStreets; ++j) {
            row.push_back(1 + k * kStreets + j);
            column.push_back(1 + j * kStreets + k);
        }
        // Different remainders keep the gaps apart: rows 3, 10, 17, 24, 31 and 38 have no name,
        // and neither do columns 5, 12, 19, 26 and 33.
        street(row, k % 7 == 3 ? "" : "Row Street " + std::to_string(k));
        street(column, k % 7 == 5 ? "" : "Column Avenue " + std::to_string(k));
    }
    return s + "</osm>\n";
}

// Writes the file once per process. The static string keeps the returned pointer valid until exit,
// and the temporary stream is closed before the path is handed out.
const char* GridOsmFile() {
    static const std::string path = [] {
        const std::filesystem::path p = std::filesystem::temp_directory_path() / "nav-detour-bench-grid.osm";
        std::ofstream(p) << GridOsm();
        return p.string();
    }();
    return path.c_str();
}

// Swaps the travel direction for the way back and keeps the other bits. A word with both direction
// bits, or neither, comes back unchanged.
uint16_t Reversed(uint16_t word) {
    const uint16_t dir = word & (nav::kDirStartToEnd | nav::kDirEndToStart);
    const uint16_t flipped = dir == nav::kDirStartToEnd ? nav::kDirEndToStart
                             : dir == nav::kDirEndToStart ? nav::kDirStartToEnd
                                                          : dir;
    return static_cast<uint16_t>((word & ~(nav::kDirStartToEnd | nav::kDirEndToStart)) | flipped);
}

struct RoadsBench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::NaviEngine engine;
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};

    // Routes with a local RouteCommand, copies what it needs into a route of its own, and only
    // then opens the map that the page will use. The page services are set last, so they are never
    // set after a failed step.
    explicit RoadsBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        nav::route::RouteCommand cmd;
        error = cmd.Open(dir.string());
        if (!error.empty()) return;
        // 39 steps of 150 m, so 5850 m along each side.
        const double far = (kStreets - 1) * kStepM;
        nav::route::SnappedPoint a, b;
        // The first point lies just inside the south-west corner. The second is on the
        // northernmost row, about 15 m west of its end. A card given by NAV_BENCH_CARD needs roads
        // at these places too.
        if (!cmd.Snap({kBaseLat + 0.0001, kBaseLon + 0.0001}, &a) ||
            !cmd.Snap({kBaseLat + far / 111320.0, kBaseLon + far / (111320.0 * 0.6678) - 0.0002}, &b)) {
            error = "the grid's corners are not on a road";
            return;
        }
        // An empty route must not get past this check: the loop that fills the long route would
        // add nothing and never end.
        if (cmd.Run({a, b}, nav::route::Vehicle{}).status != 0 || cmd.route() == nullptr ||
            cmd.route()->linkCount() < 2) {
            error = "no route across the grid";
            return;
        }
        const nav::Route& r = *cmd.route();
        // Freed here only if opening the map fails; once SetRoute() has it, the fixture no longer
        // frees it.
        nav::Route* route = nav::CreateRoute(nullptr);
        // Links A B C become A B C, then C B A with directions reversed, then A B C again, cut off
        // at exactly 5000 even in the middle of a pass.
        for (bool back = false; route->linkCount() < kLinks; back = !back) {
            for (int32_t k = 0; k < r.linkCount() && route->linkCount() < kLinks; ++k) {
                const size_t i = static_cast<size_t>(back ? r.linkCount() - 1 - k : k);
                nav::LinkRef link = r.links[i];
                if (back) link.word = Reversed(link.word);
                route->links.push_back(link);
                // One instruction per link keeps the two lists parallel; only the length is
                // carried over.
                nav::RouteInstruction in;
                in.length = r.instructions[i].length;
                route->instructions.push_back(in);
            }
        }
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) {
            nav::FreeRoute(route);
            return;
        }
        engine.SetRoute(route, false, 0, 3, 0, true, true);
        nav::RoutePageServices services;
        services.engine = &engine;
        services.db = &db;
        services.settings = &settings;
        nav::SetRoutePageServices(services);
    }

    // Pages go first, while the engine and services they use still exist. The services are then
    // emptied before the route is cleared, so the global set keeps no pointers into this fixture.
    ~RoadsBench() {
        Stop();
        nav::SetRoutePageServices(nav::RoutePageServices{});
        engine.ClearRoute();
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
    }
};

RoadsBench* TheRoadsBench() {
    return nav::bench::SharedBench<RoadsBench>(NAV_MKCARD_EXE, GridOsmFile(), "nav-detour-bench", NAV_CARD_TEXTS);
}

void BM_DetourRoadList5000(benchmark::State& state) {
    RoadsBench* b = TheRoadsBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    int32_t rows = 0;
    uint64_t comparisons = 0;
    for (auto _ : state) {
        // Only the constructor is timed: the list is already filled when it returns, and the page
        // is never shown. Destroying it and pumping the queue stay outside the measured time.
        const auto t0 = std::chrono::steady_clock::now();
        auto* page = new nav::DetourRoadsPage(nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rows = page->list()->GetCount();
        comparisons = page->listedComparisons();
        page->Destroy();
        b->Pump();
    }
    state.counters["route_links"] = b->engine.GetRouteLinkCount();
    state.counters["rows"] = rows;
    state.counters["listed_comparisons"] = static_cast<double>(comparisons);
    if (rows == 0) state.SkipWithError("the road list is empty");
}

// ---- The 100-kilometre detour -----------------------------------------------------------

constexpr int kTiles = 14;
// GridGraph() and East() must get the same two sizes, since East() finds a link by its place in
// that layout.
constexpr int kGrid = 50;

struct GridCard {
    nav::test::TestGraph graph;
    std::filesystem::path path;
    nav::ContainerFile file{8};
    nav::MapDb db;
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    nav::MemArena arenaA{nav::MemArena::kSmallSize, 0};
    nav::MemArena arenaB{nav::MemArena::kLargeSize, nav::MemArena::kLargeBlockSize};
    // Works on the database, cost tables and arenas through plain pointers, so it is released
    // before them.
    std::unique_ptr<nav::RouteSearch> search;
    nav::LinkRef from, to;
    std::vector<nav::LinkRef> avoided;  // the first 100 km of the route
    std::string error;

    GridCard() {
        graph = nav::test::GridGraph(kTiles, kGrid);
        // The process id keeps two runs at the same time from writing to one file.
        path = std::filesystem::temp_directory_path() / ("detour_bench_grid_" + std::to_string(::getpid()) + ".zfs");
        if (!nav::test::GraphToCard(graph).WriteFile(path, &error)) return;
        if (nav::test::OpenMapFile(path, 8u << 20, &file, &db, &error) != 0) return;
        if (nav::RouteSearch::Create(&db, 2, tables.get(), &arenaA, &arenaB, &search) != 0) {
            error = "no route search";
            return;
        }
        // From tile 0,0 at position 1,1 to tile 13,13 at 47,48, which is nearly the whole diagonal
        // of the grid.
        from = East(0, 0, 1, 1);
        to = East(kTiles - 1, kTiles - 1, kGrid - 3, kGrid - 2);
        nav::Route* route = Run(false);
        if (route == nullptr || route->status != 0) {
            error = "no corner route";
            nav::FreeRoute(route);
            return;
        }
        // As the distance page walks it: from the link after the first
        // until 100 km are reached, never the last link.
        int64_t sum = 0;
        // The link that reaches the limit is still taken, so the sum may pass 100 km by part of a
        // link. With links of 400 m this collects 250 of them.
        for (int32_t i = 1; i < route->linkCount() - 1 && sum < 100000; ++i) {
            sum += route->instructions[static_cast<size_t>(i)].length;
            avoided.push_back(route->links[static_cast<size_t>(i)]);
        }
        nav::FreeRoute(route);
    }
    // The search reads the map, so it goes before the database and file; the temporary file is
    // deleted once it is closed.
    ~GridCard() {
        search.reset();
        db.Close();
        file.Close();
        std::filesystem::remove(path);
    }
    nav::LinkRef East(int tx, int ty, int x, int y) const {
        return graph.Ref(nav::test::GridEastLink(graph, kTiles, kGrid, tx, ty, x, y), nav::kDirStartToEnd);
    }
    // Builds a fresh request for every call; the detour links are the only difference between the
    // two benchmarks. The result may be null or carry a failing status, so callers check both, and
    // they free the route.
    nav::Route* Run(bool detour) {
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        rq->SetOrigin(from, 50);
        rq->SetDestination(to, 50);
        rq->vehicleProfile.classCode = nav::kNoVehicleClass;
        if (detour) rq->AddDetourLinks(static_cast<int>(avoided.size()), avoided.data());
        nav::Route* route = nullptr;
        search->RunWithArenas(rq, nullptr, nullptr, &route);
        return route;
    }
};

GridCard& TheGrid() {
    static GridCard card;
    return card;
}

void RunDetour(benchmark::State& state, bool detour) {
    GridCard& card = TheGrid();
    if (!card.error.empty()) {
        state.SkipWithError(card.error.c_str());
        return;
    }
    // The counters describe the last iteration. A failed search does not skip the benchmark but
    // shows as a status other than 0, with -1 for no route at all, so read the status along with
    // the time.
    int status = 0;
    int32_t links = 0;
    for (auto _ : state) {
        nav::Route* route = card.Run(detour);
        status = route != nullptr ? route->status : -1;
        links = route != nullptr ? route->linkCount() : 0;
        nav::FreeRoute(route);
    }
    state.counters["status"] = status;
    state.counters["route_links"] = links;
    state.counters["penalised_links"] = detour ? static_cast<double>(card.avoided.size()) : 0;
}

void BM_Detour100KmCalculation(benchmark::State& state) { RunDetour(state, true); }
void BM_Detour100KmWithoutPenalisedLinks(benchmark::State& state) { RunDetour(state, false); }
// Benchmarks run in the order they are registered, and each fixture is built by the first one that
// needs it, so this order also decides which map is set up first.
BENCHMARK(BM_Detour100KmCalculation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detour100KmWithoutPenalisedLinks)->Unit(benchmark::kMillisecond);
// After the grid: the road card's map numbering must not come first.
BENCHMARK(BM_DetourRoadList5000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
