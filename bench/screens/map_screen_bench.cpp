// The map screen on a real card (the one named by NAV_BENCH_CARD, else the
// demo town's, built with its images on the first run) at 800 x 480:
// construction to its first frame (aim under 500 ms), one paint with the
// guidance panel, the plain copy of the frame, one animation step flat and
// tilted, and how many frames a drive asks the renderer for per fix.
#include <benchmark/benchmark.h>

#include <atomic>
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
#include "nav/screens/map/map_screen.h"
#include "nav/userdata/settings.h"

namespace {

// An engine that says it guides, so the panel and the street box draw.
class GuidingEngine final : public nav::NaviEngine {
public:
    bool HasRoute() override { return guiding; }
    bool IsGuiding() override { return guiding; }
    bool guiding = false;
};

class CountingObserver final : public nav::RenderObserver {
public:
    void BeforeDraw(const nav::RenderRequest&) override { ++draws; }
    std::atomic<int> draws{0};
};

// The card's map and the toolkit: what the program has before it makes the
// map screen.
struct Bench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::SharedState state;
    GuidingEngine engine;
    // The program's defaults (start scale level 8), kept in memory only.
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 10};
    nav::MapPoint start{};

    explicit Bench(const std::filesystem::path& dir) {
        if (dir.empty()) return;
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) return;
        nav::DegreesToMap(file.header().startLon * 1e-5, file.header().startLat * 1e-5, &start);
        if (!Start(dir)) return;
        settings.SetDefaults();
    }

    ~Bench() {
        Stop();
        db.Close();
        file.Close();
    }

    nav::MapScreen* Make(uint8_t viewMode) {
        nav::MapScreenServices s;
        s.db = &db;
        s.engine = &engine;
        s.container = &file;
        s.state = &state;
        s.settings = &settings;
        nav::NaviScreenOptions o;
        o.viewMode = viewMode;
        auto* map = new nav::MapScreen(nullptr, kW, kH, start, std::move(s), o);
        map->Show();
        Pump();
        return map;
    }

    // Until the render thread has drawn and the screen has taken its frame.
    void Settle(nav::MapScreen* map) {
        nav::MapRenderer* r = map->mapRenderer();
        while (r->IsBusy() || r->HasFrameNotice() || mgr->Queue().HasMessages()) {
            Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // Following at a town scale that stays put (no speed zoom), with the
    // frame drawn there.
    void Follow(nav::MapScreen* map, uint32_t atScale) {
        Settle(map);
        map->startupMode = false;
        map->manualZoom = true;
        map->manualZoomTime = INT64_MAX / 2;
        map->scale = map->targetScale = map->speedZoomScale = atScale;
        map->UpdateFollowFlag();
        map->MoveToPosition();
        Settle(map);
    }

    void Destroy(nav::MapScreen* map) {
        map->Destroy();
        Pump();
    }
};

Bench* TheBench() {
    return nav::bench::SharedBench<Bench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-map-screen-bench", nullptr);
}

#define NAV_BENCH_OR_SKIP(b)                      \
    Bench* b = TheBench();                        \
    if (!b->error.empty()) {                      \
        state.SkipWithError(b->error.c_str());    \
        return;                                   \
    }

// From the constructor to the first frame on the screen.
void BM_MapScreenFirstFrame(benchmark::State& state) {
    NAV_BENCH_OR_SKIP(b);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nav::MapScreen* map = b->Make(0);
        while (map->mapRenderer()->GetFrontFrame() == nullptr) {
            b->Settle(map);
            if (!map->mapRenderer()->ready()) break;
        }
        b->Settle(map);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (map->mapRenderer()->GetFrontFrame() == nullptr) {
            state.SkipWithError("no frame");
            b->Destroy(map);
            return;
        }
        b->Destroy(map);
    }
}
BENCHMARK(BM_MapScreenFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One whole paint: the frame's copy, the information bar, the vehicle and,
// on a route, the guidance panel with its arrow, distance and texts.
void BM_MapScreenPaint(benchmark::State& state) {
    NAV_BENCH_OR_SKIP(b);
    const bool panel = state.range(0) != 0;
    nav::MapScreen* map = b->Make(0);
    b->Follow(map, 5000);
    b->engine.guiding = panel;
    if (panel) {
        map->showPanel = 1;
        nav::ManeuverView& m = map->maneuvers[0];
        m.icon = 3;
        m.distance = 350;
        const std::u16string road = u"Hauptstraße";
        for (size_t i = 0; i < road.size(); ++i) m.texts[0][i] = road[i];
        m.lengths[0] = static_cast<uint8_t>(road.size());
    }
    for (auto _ : state) map->PaintViewNow();
    state.counters["paints"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(panel ? "with panel" : "map only");
    b->engine.guiding = false;
    b->Destroy(map);
}
BENCHMARK(BM_MapScreenPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One animation step between two fixes 40 units apart: the flat view moves
// its copy window, the tilted view waits for a new frame of its own.
void BM_AnimationStep(benchmark::State& state) {
    NAV_BENCH_OR_SKIP(b);
    const uint8_t viewMode = static_cast<uint8_t>(state.range(0));
    nav::MapScreen* map = b->Make(viewMode);
    b->Follow(map, 5000);
    nav::MapPoint at = b->start;
    map->animEnd = at;
    for (auto _ : state) {
        if (map->animStep > map->animSteps || map->animSteps == 0) {
            state.PauseTiming();
            map->animStart = map->animEnd;
            map->startHeading = map->endHeading;
            at.x += 40;
            map->animEnd = at;
            map->animStep = 1;
            map->animSteps = nav::kAnimationSteps;
            state.ResumeTiming();
        }
        map->OnAnimationTimer();
        b->Settle(map);
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(viewMode == 1 ? "tilted" : "flat");
    b->Destroy(map);
}
BENCHMARK(BM_AnimationStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A drive east along the map in fixes 40 units apart with the four steps
// between them: frames asked of the renderer per fix, flat and tilted.
void BM_RequestsPerFix(benchmark::State& state) {
    NAV_BENCH_OR_SKIP(b);
    const uint8_t viewMode = static_cast<uint8_t>(state.range(0));
    nav::MapScreen* map = b->Make(viewMode);
    b->Follow(map, 5000);
    CountingObserver observer;
    map->mapRenderer()->SetObserver(&observer);
    constexpr int kFixes = 50;
    int64_t fixes = 0;
    for (auto _ : state) {
        observer.draws = 0;
        nav::MapPoint at = b->start;
        map->animEnd = at;
        for (int k = 0; k < kFixes; ++k) {
            at.x += 40;
            map->animStart = map->animEnd;
            map->startHeading = map->endHeading;
            map->animEnd = at;
            map->endHeading = 90;
            map->headingSteadiness = 2;
            map->animSteps = nav::kAnimationSteps;
            map->FollowPosition(true, at, 2, 90);
            b->Settle(map);
            for (map->animStep = 1; map->animStep <= map->animSteps;) {
                const int before = map->animStep;
                map->OnAnimationTimer();
                b->Settle(map);
                if (map->animStep == before) ++map->animStep;
            }
        }
        fixes += kFixes;
        state.counters["requests_per_fix"] = static_cast<double>(observer.draws.load()) / kFixes;
    }
    map->mapRenderer()->SetObserver(nullptr);
    state.counters["fixes"] = static_cast<double>(fixes);
    state.SetLabel(viewMode == 1 ? "tilted" : "flat");
    b->Destroy(map);
}
BENCHMARK(BM_RequestsPerFix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
