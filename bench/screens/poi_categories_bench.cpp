// The POI categories page over every category of the settings (88 + 6 + 98)
// at 800 x 480 with the DejaVu faces (aim: under 10 ms):
// - the page built, filled, sorted and painted once, from the maker's call
//   to the end of the first paint;
// - the fill and sort alone on a page that exists.
// The names come in the reverse of their sorted order, the sort's worst
// case. No image archive: the frames draw nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/poi_categories_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"

#include "bench_toolkit.h"

namespace {

constexpr int32_t kW = nav::bench::BenchToolkit::kW;
constexpr int32_t kH = nav::bench::BenchToolkit::kH;

// A name of a few words, the numbers written so that a larger number
// sorts first.
std::string Name(const char* lead, int32_t k) {
    static const char* const kWords[] = {"Station", "Caf\xC3\xA9", "Museum", "Parking", "Pharmacy", "Garage"};
    return std::string(lead) + std::to_string(999 - k) + " " + kWords[k % 6] + " " + kWords[(k / 6) % 6];
}

struct CategoriesBench : nav::bench::BenchToolkit {
    std::unique_ptr<nav::Settings> settings;
    nav::test::TempDir root;

    CategoriesBench() {
        if (!StartScreen()) return;
        nav::SetPageReportSink([](std::string_view) {});

        // Later sets sort first: the whole list comes reversed.
        nav::cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.resident[0].resize(300, "Points of interest");
        for (int32_t j = 0; j < 88; ++j) en.demand[1].push_back(Name("s", j));
        for (int32_t l = 0; l < 8; ++l) en.demand[2].push_back(Name("m", l));
        for (int32_t t = 0; t < 98; ++t) en.demand[3].push_back(Name("c", t));
        root.WriteFile("app/string.arc", nav::cardbuilder::BuildStringArc({en}));
        if (!nav::platform::DeviceFs::SetRoot(root.path())) {
            error = "the texts' folder cannot be the device root";
            return;
        }
        nav::SetStringArchivePath("\\app\\string.arc");
        nav::SetUiLanguage(0);

        settings = std::make_unique<nav::Settings>(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        settings->SetDefaults();
        nav::RoutePageServices s;
        s.settings = settings.get();
        nav::SetRoutePageServices(s);
        nav::RegisterPoiCategoryPages();
    }
    ~CategoriesBench() {
        Stop();
        nav::SetRoutePageServices({});
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
    }
    nav::Page* Make() {
        nav::PageRequest request;
        request.target = "PoiCategoriesPage";
        request.opener = "Bench";
        return nav::MakePage(request);
    }
};

CategoriesBench* TheBench() {
    static CategoriesBench bench;
    return &bench;
}

void BM_PoiCategoriesBuildFillAndPaint(benchmark::State& state) {
    CategoriesBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    double worst = 0;
    int32_t listed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nav::Page* page = b->Make();
        page->Show();
        b->Pump();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        listed = static_cast<nav::PoiCategoriesPage*>(page)->listedCount();
        page->Destroy();
        b->Pump();
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_PoiCategoriesBuildFillAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PoiCategoriesFillAndSort(benchmark::State& state) {
    CategoriesBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    auto* page = static_cast<nav::PoiCategoriesPage*>(b->Make());
    for (auto _ : state) {
        page->Fill();
        benchmark::DoNotOptimize(page->rows().data());
    }
    state.counters["rows"] = static_cast<double>(page->rows().size());
    page->Destroy();
    b->Pump();
}
BENCHMARK(BM_PoiCategoriesFillAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
