// The set page over a folder of 255 sets, each with its 24 x 24 icon: the
// folder scanned (names and icons loaded), and the page from its
// constructor (scan, sort, rows) to its first paint at 800 x 480 with the
// DejaVu faces and no image archive (aim: under 50 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/poi_sets_page.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/page.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

#include "bench_toolkit.h"

namespace {

constexpr int32_t kW = nav::bench::BenchToolkit::kW;
constexpr int32_t kH = nav::bench::BenchToolkit::kH;
constexpr int kSets = 255;

struct SetsBench : nav::bench::BenchToolkit {
    SetsBench() {
        for (int i = 0; i < kSets; ++i) {
            // Names out of order, so that the sort has work.
            const std::string name = "Set " + std::to_string((i * 97) % 1000);
            if (!nav::cardbuilder::WritePoiSet(dir.path() / "upidb", name, nav::cardbuilder::PoiSetIconForName(name),
                                               &error)) {
                return;
            }
        }
        if (!nav::platform::DeviceFs::SetRoot(dir.path())) {
            error = "the folder cannot be the device root";
            return;
        }
        nav::SetPoiSetFolder("\\upidb");
        if (!StartScreen()) return;
    }
    ~SetsBench() {
        Stop();
        nav::UserPoiSets().Free();
        nav::SetPoiSetFolder("");
        nav::platform::DeviceFs::ClearRoot();
    }
    nav::test::TempDir dir;
};

SetsBench* TheBench() {
    static SetsBench bench;
    return &bench;
}

void BM_PoiSetsScan(benchmark::State& state) {
    SetsBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    const std::array<std::string_view, 2> guides = {"Halvek_UK.upi", "Brisel_EU.upi"};
    int count = 0;
    for (auto _ : state) {
        count = nav::UserPoiSets().Scan("\\upidb", nav::PoiSetList::kUnlistedSets, guides);
        benchmark::DoNotOptimize(count);
    }
    if (count != kSets || nav::UserPoiSets().icon(kSets - 1).present == 0) state.SkipWithError("sets or icons missing");
    nav::UserPoiSets().Clear();
}
BENCHMARK(BM_PoiSetsScan)->Unit(benchmark::kMillisecond);

// From the constructor to the first paint on the screen.
void BM_PoiSetsPageFirstPaint(benchmark::State& state) {
    SetsBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    int32_t rows = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto* page = new nav::PoiSetsPage(nullptr);
        page->Show();
        b->Pump();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rows = page->RowCount();
        page->Destroy();
        b->Pump();
    }
    if (rows != kSets) state.SkipWithError("the page did not list every set");
}
BENCHMARK(BM_PoiSetsPageFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
