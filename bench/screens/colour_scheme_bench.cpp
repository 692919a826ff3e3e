// One step of the colour scheme page at 800 x 480 on the demo town's card
// (made by mkcard on the first run), over the map screen's renderer and
// styles as in the program: the styles switched to the next scheme, the
// 510 x 236 preview rendered again and the page painted (aim: under 50 ms
// a step). The preview shows the card's start point at scale 10000.
//
// With NAV_COLOUR_SHOTS set to a folder, no benchmark runs: the page is
// opened once and the screen written there in each of the nine schemes
// (scheme_1.ppm .. scheme_9.ppm), for a look at a real card given by
// NAV_BENCH_CARD; NAV_COLOUR_SHOT_AT="lon,lat" moves the map's position
// (the preview's centre) away from the card's start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_card_map.h"
#include "bench_toolkit.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/menu/colour_scheme_page.h"
#include "nav/shell/app_globals.h"
#include "nav/userdata/settings.h"

namespace {

struct ColourBench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::SharedState state;
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 10};
    nav::MapPoint start{};
    nav::MapScreen* screen = nullptr;

    explicit ColourBench(const std::filesystem::path& dir) {
        if (dir.empty()) return;
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) return;
        nav::DegreesToMap(file.header().startLon * 1e-5, file.header().startLat * 1e-5, &start);
        if (!Start(dir)) return;
        settings.SetDefaults();
        // The map screen owns the renderer and its styles and keeps the
        // start point as the map's position.
        nav::MapScreenServices s;
        s.db = &db;
        s.container = &file;
        s.state = &state;
        s.settings = &settings;
        screen = new nav::MapScreen(nullptr, kW, kH, start, std::move(s), nav::NaviScreenOptions{});
        screen->Show();
        Pump();
        if (!screen->mapRenderer()->ready()) error = "no renderer";
        nav::pgSettings = &settings;
        nav::pgSharedState = &state;
    }

    ~ColourBench() {
        nav::pgSettings = nullptr;
        nav::pgSharedState = nullptr;
        if (screen != nullptr) screen->Destroy();
        Pump();
        Stop();
        db.Close();
        file.Close();
    }
};

ColourBench* TheBench() {
    return nav::bench::SharedBench<ColourBench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-colour-scheme-bench", nullptr);
}

void BM_ColourSchemeStep(benchmark::State& state) {
    ColourBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    auto* page = new nav::ColourSchemePage(nullptr);
    page->Show();
    b->Pump();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        page->Step(1);
        b->Pump();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // What the last step drew: a frame of the preview's size at its scale.
    if (const nav::RenderedFrame* f = nav::pgMapRenderer->GetFrontFrame()) {
        state.counters["frameScale"] = static_cast<double>(f->scale);
        state.counters["frameW"] = f->painter.GetWidth();
    }
    state.counters["previewW"] = page->previewWidth();
    state.counters["previewH"] = page->previewHeight();
    page->Destroy();
    b->Pump();
}
BENCHMARK(BM_ColourSchemeStep)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The screen as a binary PPM.
bool WriteScreenPpm(const std::vector<uint16_t>& pixels, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << ColourBench::kW << " " << ColourBench::kH << "\n255\n";
    for (const uint16_t p : pixels) {
        const char rgb[3] = {static_cast<char>(((p >> 11) & 0x1F) * 255 / 31),
                             static_cast<char>(((p >> 5) & 0x3F) * 255 / 63), static_cast<char>((p & 0x1F) * 255 / 31)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

int WriteShots(const std::filesystem::path& dir) {
    ColourBench* b = TheBench();
    if (!b->error.empty()) {
        std::fprintf(stderr, "%s\n", b->error.c_str());
        return 1;
    }
    if (const char* at = std::getenv("NAV_COLOUR_SHOT_AT")) {
        double lon = 0, lat = 0;
        if (std::sscanf(at, "%lf,%lf", &lon, &lat) != 2) {
            std::fprintf(stderr, "NAV_COLOUR_SHOT_AT wants lon,lat\n");
            return 1;
        }
        nav::MapPoint p;
        nav::DegreesToMap(lon, lat, &p);
        b->state.mapEast.store(p.x);
        b->state.mapNorth.store(p.y);
    }
    const std::filesystem::path card = std::getenv("NAV_BENCH_CARD") != nullptr ? std::getenv("NAV_BENCH_CARD") : "";
    // Titles in the card's language when it has texts.
    if (!card.empty() && !b->OpenCardTexts(card)) std::fprintf(stderr, "%s\n", b->error.c_str());
    b->settings.SetColourScheme(0);
    std::filesystem::create_directories(dir);
    auto* page = new nav::ColourSchemePage(nullptr);
    page->Show();
    b->Pump();
    for (int32_t k = 0; k < nav::ColourSchemePage::kSchemeCount; ++k) {
        if (k > 0) {
            page->Step(1);
            b->Pump();
        }
        const std::filesystem::path file = dir / ("scheme_" + std::to_string(k + 1) + ".ppm");
        if (!WriteScreenPpm(b->pixels, file)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    page->Destroy();
    b->Pump();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* shots = std::getenv("NAV_COLOUR_SHOTS")) return WriteShots(shots);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
