// The route information panel at 800 x 480 with the card's own pictures
// (built from the card builder's image folder on the first run) and the
// DejaVu faces: one paint of the tall panel whose start name needs the
// fitting (narrowed to the smallest cell, then broken at a space), and one
// paint of the bar with a name and a clock value (aim: each under 1 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bench_toolkit.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/ui/toolkit.h"

namespace {

constexpr int32_t kH = nav::bench::BenchToolkit::kH;

struct PanelBench : nav::bench::BenchToolkit {
    PanelBench() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nav-route-panel-bench";
        if (!std::filesystem::exists(dir / "tavrin" / "app" / "bitmap.800.arc") &&
            !nav::cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir, &error)) {
            return;
        }
        Start(dir);
    }
};

PanelBench* TheBench() {
    static std::unique_ptr<PanelBench> bench = std::make_unique<PanelBench>();
    return bench.get();
}

void Set(nav::RouteInfoPanel* p, void (nav::RouteInfoPanel::*setter)(const char*, int32_t), const std::string& s) {
    (p->*setter)(s.data(), static_cast<int32_t>(s.size()));
}

// Paints the panel again and again as the page repaints it; reports the
// colours the last paint left so that an empty paint shows.
void PaintLoop(benchmark::State& state, PanelBench* b, nav::RouteInfoPanel* p) {
    p->Show();
    b->Pump();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        p->Invalidate();
        b->Pump();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    std::set<uint16_t> colours(b->pixels.begin(), b->pixels.end());
    state.counters["colours"] = static_cast<double>(colours.size());
    state.counters["name_cell"] = p->lastFit().cellWidth;
    state.counters["name_lines"] = p->lastFit().line2.empty() ? 1 : 2;
    if (colours.size() < 4) state.SkipWithError("the panel painted nothing");
    p->Destroy();
    b->Pump();
}

void BM_RoutePanelPaint(benchmark::State& state) {
    PanelBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    auto* p = new nav::RouteInfoPanel(nullptr, 400, 59, 394, kH - 118, nav::gMenuImageSet,
                                      nav::RouteInfoPanel::kPanel);
    const std::string name =
        "Rue du Faubourg Saint-Honor\xC3\xA9 et Avenue des Champs-\xC3\x89lys\xC3\xA9" "es, Paris, "
        "\xC3\x8Ele-de-France, France";
    p->SetName(name.data(), static_cast<int32_t>(name.size()), nullptr);
    Set(p, &nav::RouteInfoPanel::SetNameCaption, "Start:");
    Set(p, &nav::RouteInfoPanel::SetDistanceCaption, "Distance:");
    Set(p, &nav::RouteInfoPanel::SetDistanceText, "99.9");
    Set(p, &nav::RouteInfoPanel::SetDistanceUnitText, "Km");
    const std::string line1 = "Travel", line2 = "time:";
    p->SetValueCaption(line1.data(), static_cast<int32_t>(line1.size()), line2.data(),
                       static_cast<int32_t>(line2.size()));
    Set(p, &nav::RouteInfoPanel::SetValueText, "01:23");
    PaintLoop(state, b, p);
}
BENCHMARK(BM_RoutePanelPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RouteBarPaint(benchmark::State& state) {
    PanelBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    // As high as the card's bar pieces (frame 63).
    auto* p = new nav::RouteInfoPanel(nullptr, 1, 1, 652, 46, nav::gMenuImageSet, nav::RouteInfoPanel::kBar);
    const std::string name = "Hauptstra\xC3\x9F" "e 12, 60311 Frankfurt am Main";
    p->SetName(name.data(), static_cast<int32_t>(name.size()), nullptr);
    Set(p, &nav::RouteInfoPanel::SetValueText, "12:34");
    Set(p, &nav::RouteInfoPanel::SetValueSuffix, "PM");
    PaintLoop(state, b, p);
}
BENCHMARK(BM_RouteBarPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
