// The route guide at 800 x 480 on the demo town's card (made by mkcard on the
// first run, with the English texts and the images): the page built and
// filled for a route of 2 000 instructions that the route search left
// unclassified, so that every fill classifies them all and names every
// row's road (aim: under 50 ms). The route drives the town's longest
// calculated route there and back until it has 2 000 links.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_card_map.h"
#include "bench_toolkit.h"
#include "nav/route/route_command.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/route_guide_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"

namespace {

// Times the constructor of the route guide page against one shared bench object. GuideBench opens
// the card, snaps the town's two end points to roads, runs the route command between them and
// copies the links it found, to and fro, into a new route for the engine. Engine, map and settings
// are then published as the page services. Each pass sets the instructions back to unclassified,
// builds a page, counts its rows and destroys it. If the setup left a text in error, the benchmark
// skips with that text.
constexpr int32_t kLinks = 2000;

// The southernmost and northernmost nodes of the .osm file.
bool TownEnds(const char* osm, nav::route::GeoPoint* south, nav::route::GeoPoint* north) {
    // A file that does not open yields no lines, so the result is false and the two points stay
    // unset.
    std::ifstream in(osm);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const size_t lat = line.find("lat=\""), lon = line.find("lon=\"");
        // The search works on single lines: a node counts only if its tag, lat and lon stand on
        // the same line.
        if (line.find("<node") == std::string::npos || lat == std::string::npos || lon == std::string::npos)
            continue;
        // The 5 skips the characters of lat=" or lon=", and stod stops at the closing quote, so
        // lat="42.5" gives 42.5.
        const nav::route::GeoPoint p{std::stod(line.substr(lat + 5)), std::stod(line.substr(lon + 5))};
        // The first node sets both ends because any is still false; after that only a strictly
        // smaller or larger latitude replaces one.
        if (!any || p.lat < south->lat) *south = p;
        if (!any || p.lat > north->lat) *north = p;
        any = true;
    }
    return any;
}

// Swaps the two direction bits when exactly one of them is set; a word with both or neither comes
// back unchanged. The remaining bits are kept in every case.
uint16_t Reversed(uint16_t word) {
    const uint16_t dir = word & (nav::kDirStartToEnd | nav::kDirEndToStart);
    const uint16_t flipped = dir == nav::kDirStartToEnd ? nav::kDirEndToStart
                             : dir == nav::kDirEndToStart ? nav::kDirStartToEnd
                                                          : dir;
    return static_cast<uint16_t>((word & ~(nav::kDirStartToEnd | nav::kDirEndToStart)) | flipped);
}

// Members are destroyed in reverse order, so engine goes before db and db before file.
struct GuideBench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::NaviEngine engine;
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};

    explicit GuideBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        // The route first: the route command opens the road map without
        // the character table's part, which the page's map needs.
        nav::route::RouteCommand cmd;
        error = cmd.Open(dir.string());
        if (!error.empty()) return;
        nav::route::GeoPoint south, north;
        nav::route::SnappedPoint a, b;
        // The order of the tests matters: the points are snapped only after TownEnds has filled
        // them.
        if (!TownEnds(NAV_DEMO_OSM, &south, &north) || !cmd.Snap(south, &a) || !cmd.Snap(north, &b)) {
            error = "the town's ends are not on a road";
            return;
        }
        if (cmd.Run({a, b}, nav::route::Vehicle{}).status != 0 || cmd.route() == nullptr ||
            cmd.route()->linkCount() < 2) {
            error = "no route across the town";
            return;
        }
        // Refers to the route held by cmd, which lives until the constructor ends; the loop below
        // copies links and lengths out of it.
        const nav::Route& r = *cmd.route();
        nav::Route* route = nav::CreateRoute(nullptr);
        // Each pass runs the other way, and the inner test can stop it midway. With 300 links, six
        // full passes give 1800 and the seventh, a forward one, adds links 0 to 199. The check for
        // at least two links above guarantees that the loop advances.
        for (bool back = false; route->linkCount() < kLinks; back = !back) {
            for (int32_t k = 0; k < r.linkCount() && route->linkCount() < kLinks; ++k) {
                // A backward pass starts with the last link, so each turning point has the same
                // link twice, once in each direction.
                const size_t i = static_cast<size_t>(back ? r.linkCount() - 1 - k : k);
                nav::LinkRef link = r.links[i];
                if (back) link.word = Reversed(link.word);
                route->links.push_back(link);
                // Only the length is taken over; the other fields keep their defaults. One
                // instruction is pushed per link, so both lists share their index.
                nav::RouteInstruction in;
                in.length = r.instructions[i].length;
                route->instructions.push_back(in);
            }
        }
        route->instructions.back().code = nav::kInstrDestination;
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) {
            // The engine has not been given the route yet, so it must be freed here.
            nav::FreeRoute(route);
            return;
        }
        engine.SetRoute(route, false, 0, 3, 0, true, true);
        // The services hold pointers to members of this object, so they are valid only as long as
        // it lives.
        nav::RoutePageServices services;
        services.engine = &engine;
        services.db = &db;
        services.settings = &settings;
        nav::SetRoutePageServices(services);
    }

    ~GuideBench() {
        Stop();
        // Replaces the published pointers with an empty set before the members they point to are
        // destroyed.
        nav::SetRoutePageServices(nav::RoutePageServices{});
        engine.ClearRoute();
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
    }

    // The records as the route search leaves them.
    void Unclassify() {
        engine.UpdateRouteInstructions([](nav::Route& r) {
            // The last instruction keeps its destination code. Writing i + 1 < size also covers an
            // empty list, where size - 1 would wrap round.
            for (size_t i = 0; i + 1 < r.instructions.size(); ++i) {
                r.instructions[i].code = nav::kInstrUnclassified;
                r.instructions[i].aux = 0;
            }
        });
    }
};

GuideBench* TheBench() {
    return nav::bench::SharedBench<GuideBench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-route-guide-bench", NAV_CARD_TEXTS);
}

void BM_RouteGuideFill2000Unclassified(benchmark::State& state) {
    GuideBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    int32_t rows = 0, named = 0;
    std::u16string unnamed(256, u'\0');
    // Text 0 is what a row without a road name is compared with. A null text is replaced by an
    // empty one before the conversion, and the buffer is cut to the converted length.
    unnamed.resize(nav::Utf8ToUtf16(nav::GetTextB(0) != nullptr ? nav::GetTextB(0) : "", unnamed));
    for (auto _ : state) {
        // Runs before the clock starts, so resetting the records is not part of the measured time.
        b->Unclassify();
        const auto t0 = std::chrono::steady_clock::now();
        auto* page = new nav::RouteGuidePage(nullptr, 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        // Only the constructor is reported; counting the rows and destroying the page fall outside
        // the two clock readings.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rows = page->list()->GetCount();
        // Starts again in each pass, so the counters describe the last page and not a sum. A null
        // row adds nothing.
        named = 0;
        for (int32_t i = 0; i < rows; ++i)
            named += page->list()->row(i) != nullptr && page->list()->row(i)->roadName() != unnamed;
        page->Destroy();
        b->Pump();
    }
    state.counters["rows"] = rows;
    state.counters["named"] = named;
    if (rows == 0) state.SkipWithError("the guide listed nothing");
}
BENCHMARK(BM_RouteGuideFill2000Unclassified)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
