// One animation tick of the route demonstration at 800 x 480 on the demo
// town's card (made by mkcard with its images and texts on the first run), over the
// map screen's renderer as in the program: the plain view shifts its copy
// window and paints at once, the tilted view asks for a frame of its own
// (aim: under 4 ms a tick, at most one frame request a tick). The ticks
// glide between points 40 units apart at the start scale (5000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench_card_map.h"
#include "bench_toolkit.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/route_demo_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text_table.h"
#include "nav/ui/ui_clock.h"
#include "nav/userdata/settings.h"

namespace {

// An engine on a one-link route whose status puts the vehicle at the
// card's start; the demonstration's own steps are not run here.
class StandingEngine final : public nav::NaviEngine {
public:
    bool HasRoute() override { return true; }
    void GetRouteStatus(nav::RouteStatus* out) override { out->Assign(status); }
    const nav::Route* GetCurrentRoute(nav::RouteTileBox*) override { return &route; }
    void ReleaseRoute() override {}
    void StartDemoDrive() override {}
    void StopDemoDrive() override {}
    int StepDemoDrive(nav::MapPoint, nav::RouteStatus*) override { return -1; }
    nav::Route route;
    nav::RouteStatus status;
};

struct Bench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::SharedState state;
    StandingEngine engine;
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 10};
    nav::MapPoint start{};
    nav::MapScreen* screen = nullptr;

    explicit Bench(const std::filesystem::path& dir) {
        if (dir.empty()) return;
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) return;
        nav::DegreesToMap(file.header().startLon * 1e-5, file.header().startLat * 1e-5, &start);
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        settings.SetDefaults();
        engine.route.links = {nav::LinkRef{0, 0, 0x8000}};
        engine.status.routeMatch = 1;
        engine.status.onRoute = 1;
        engine.status.x = start.x;
        engine.status.y = start.y;
        engine.status.headingState = 2;
        // The map screen owns the renderer and opens the image sets.
        nav::MapScreenServices s;
        s.db = &db;
        s.container = &file;
        s.state = &state;
        s.settings = &settings;
        screen = new nav::MapScreen(nullptr, kW, kH, start, std::move(s), nav::NaviScreenOptions{});
        screen->Show();
        Pump();
        if (!screen->mapRenderer()->ready()) error = "no renderer";
        nav::RoutePageServices services;
        services.engine = &engine;
        services.db = &db;
        services.settings = &settings;
        services.state = &state;
        services.renderer = screen->mapRenderer();
        nav::SetRoutePageServices(services);
    }

    ~Bench() {
        nav::FreeTextTable();
        nav::SetRoutePageServices(nav::RoutePageServices{});
        if (screen != nullptr) screen->Destroy();
        Pump();
        Stop();
        db.Close();
        file.Close();
    }

    // Until the render thread has drawn and the map has taken its frame.
    void Settle() {
        nav::MapRenderer* r = screen->mapRenderer();
        while (r->IsBusy() || r->HasFrameNotice() || mgr->Queue().HasMessages()) {
            Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

Bench* TheBench() {
    return nav::bench::SharedBench<Bench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-route-demo-bench", NAV_CARD_TEXTS);
}

void BM_DemoAnimationTick(benchmark::State& state) {
    Bench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    const uint8_t layout = static_cast<uint8_t>(state.range(0));
    b->settings.SetMapLayout(layout);
    // The page's own step and animation timers stay still: only the ticks
    // measured here move the view.
    nav::VirtualUiClock clock;
    nav::ScopedUiClock useClock(&clock);
    auto* page = new nav::RouteDemoPage(nullptr);
    page->Show();
    b->Pump();
    b->Settle();
    nav::RouteDemoMap* map = page->map();
    nav::MapPoint at = b->start;
    map->animEnd = at;
    int64_t ticks = 0, requests = 0;
    for (auto _ : state) {
        if (map->animStep > map->animSteps) {
            state.PauseTiming();
            map->animStart = map->animEnd;
            map->startHeading = map->endHeading;
            at.x += 40;
            map->animEnd = at;
            map->StartHeadingTurn();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t before = map->frameRequests();
        map->OnAnimationTimer();
        requests += map->frameRequests() - before;
        // The tilted view's tick is over when its frame is on the screen.
        b->Settle();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ++ticks;
    }
    state.counters["requests_per_tick"] =
        ticks > 0 ? static_cast<double>(requests) / static_cast<double>(ticks) : 0.0;
    state.SetLabel(layout == 1 ? "tilted (request)" : "plain (shift and paint)");
    page->Destroy();
    b->Pump();
}
BENCHMARK(BM_DemoAnimationTick)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
