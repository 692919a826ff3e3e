// Painting the route line and its turn arrow over a frame of the demo
// town: a route across the town, installed in a navigation engine, painted
// flat and tilted at 1:5,000 and 1:20,000 (the map layers themselves are
// drawn once, outside the timing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/render/route_line_painter.h"
#include "nav/route/route_command.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/search/code_page.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr double kPpm = 4429.1339;

// The demo card with a route installed in an engine and a renderer on the same database. An empty
// error means ready. The engine is declared after the database and the cost tables it works on,
// and the painter after the engine, so destruction goes from user to used.
struct RouteCard {
    std::string error;
    std::filesystem::path dir;
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::MapRenderer renderer;
    std::unique_ptr<nav::RouteCostTables> tables;
    nav::NaviEngine engine;
    nav::RouteLinePainter routeLine;
    nav::MapPoint centre;
    int links = 0;

    RouteCard() {
        dir = std::filesystem::temp_directory_path() / ("route-line-bench-" + std::to_string(::getpid()));
        nav::cardbuilder::OsmCardOptions options;
        // The build is given error to fill, so a failure simply returns.
        if (!nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir, options, nullptr, &error)) return;
        if (file.OpenHostFile(dir / "tavrin" / "db" / "navimap.zfs") != 0) {
            error = "cannot open the card";
            return;
        }
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        // The header is asked for only if the database opened; a null pointer then covers both
        // failures.
        const nav::MapHeader* header = db.Open(&file, 8 << 20) == 0 ? nav::GetMapHeader(&db) : nullptr;
        if (!header) {
            error = "not a road map";
            return;
        }
        nav::NumberMapLayersFor(db.layers(), *header, false);
        nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);

        // Local to the constructor, so its route does not outlive it. That is why the route is
        // copied below.
        nav::route::RouteCommand cmd;
        error = cmd.Open(dir.string());
        if (!error.empty()) return;
        std::vector<nav::route::SnappedPoint> snapped(2);
        // Coordinates here are latitude first. The second point is snapped only if the first
        // succeeded, and the route is run only if both did.
        if (!cmd.Snap({48.0100, 8.0000}, &snapped[0]) || !cmd.Snap({48.0152, 8.0120}, &snapped[1]) ||
            cmd.Run(snapped, {}).status != 0) {
            error = "no route";
            return;
        }
        const nav::Route& r = *cmd.route();
        nav::RouteRequest* request = nav::RouteRequest::Create();
        // Only the waypoints are carried over; the other settings of the copy stay as Create made
        // them.
        if (r.request) request->waypoints = r.request->waypoints;
        nav::Route* copy = nav::CreateRoute(request);
        // Links and instructions are copied together, as they belong to each other index by index.
        copy->links = r.links;
        copy->instructions = r.instructions;
        copy->waypointLinkIndex = r.waypointLinkIndex;
        links = copy->linkCount();
        tables = nav::BuildRouteCostTables(nullptr);
        engine.Open(false, &db, tables.get(), 26.0);
        // A result of 1 means that the engine has taken the copy. Only on refusal is it still ours
        // and freed here.
        if (engine.InstallRoute(copy, 0, nav::kSideUnknown, 0, true) != 1) {
            nav::FreeRoute(copy);
            error = "the engine did not take the route";
            return;
        }
        routeLine.SetEngine(&engine);
        // Starts at half the link count, rounded down: 31 links give 15.
        routeLine.SetRange(links / 2, 1);

        nav::MapRenderer::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.ppmX = o.ppmY = kPpm;
        if (renderer.Init(o, std::make_unique<nav::MapScreenStyles>(nullptr, kWidth, kHeight), &db,
                          std::make_unique<nav::DisplayLayerDrawer>()) != 0) {
            error = "the renderer cannot be set up";
            return;
        }
        // Longitude first this time. The point lies halfway between the route's two ends: 8.0060
        // between 8.0000 and 8.0120, 48.0126 between 48.0100 and 48.0152.
        nav::DegreesToMap(8.0060, 48.0126, &centre);
    }
    // This body runs before the members are destroyed, so the card's file is still open when its
    // folder is removed. POSIX systems keep an open file readable until it is closed.
    ~RouteCard() { std::filesystem::remove_all(dir); }
};

// Built on first use and shared by the four runs, so the route is computed once.
RouteCard& TheCard() {
    static RouteCard card;
    return card;
}

// range(0): scale; range(1): 1 tilted.
void BM_RouteLinePaint(benchmark::State& state) {
    RouteCard& card = TheCard();
    if (!card.error.empty()) return state.SkipWithError(card.error.c_str());
    const uint32_t scale = static_cast<uint32_t>(state.range(0));
    const bool tilted = state.range(1) != 0;
    // Pixel (400, 320) when tilted and (400, 240) when flat.
    const nav::PixelPoint anchor{kWidth / 2, tilted ? 2 * kHeight / 3 : kHeight / 2};
    card.renderer.RenderSync(scale, anchor, card.centre, 0, 0, tilted ? nav::kViewTilted : nav::kViewFlat,
                             tilted ? 900 : 0);
    nav::MapFrame& frame = *card.renderer.frame();
    // Each pass paints over the same frame, on top of the line from the pass before. The map is
    // not redrawn in between, so the time is that of the painter alone.
    for (auto _ : state) card.routeLine.Paint(frame, frame.transform(), frame.corners(), 1);
    state.counters["links"] = card.links;
}
BENCHMARK(BM_RouteLinePaint)
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->ArgNames({"scale", "tilted"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
