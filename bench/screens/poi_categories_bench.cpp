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

namespace {

constexpr int32_t kW = 800;
constexpr int32_t kH = 480;

// A name of a few words, the numbers written so that a larger number
// sorts first.
std::string Name(const char* lead, int32_t k) {
    static const char* const kWords[] = {"Station", "Caf\xC3\xA9", "Museum", "Parking", "Pharmacy", "Garage"};
    return std::string(lead) + std::to_string(999 - k) + " " + kWords[k % 6] + " " + kWords[(k / 6) % 6];
}

struct CategoriesBench {
    std::vector<uint16_t> pixels;
    std::unique_ptr<nav::WndMgr> mgr;
    std::unique_ptr<nav::FontMgr> fonts;
    std::unique_ptr<nav::WidgetRegistry> registry;
    std::unique_ptr<nav::Settings> settings;
    nav::test::TempDir root;
    nav::TextContext context;
    nav::Surface screen;
    std::string error;

    CategoriesBench() {
        nav::FontMgrConfig config = nav::LayoutFontConfig(kW, kH);
        config.fontFolder = "/usr/share/fonts/truetype/dejavu";
        fonts = std::make_unique<nav::FontMgr>(config);
        if (!fonts->HasFaces()) {
            error = "no DejaVu fonts installed";
            return;
        }
        nav::pgFontMgr = fonts.get();
        pixels.assign(static_cast<size_t>(kW) * kH, 0);
        screen.Attach(&context, pixels.data(), kW, kH, kW * 2, 0, 0);
        mgr = std::make_unique<nav::WndMgr>();
        mgr->Init([](bool, int32_t, int32_t) {}, &screen);
        nav::WmAttach(mgr.get());
        registry = std::make_unique<nav::WidgetRegistry>();
        nav::gScreenWidth = kW;
        nav::gScreenHeight = kH;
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
        if (registry) {
            Pump();
            registry->DestroyAll();
            registry.reset();
            nav::WmDetach();
        }
        nav::SetRoutePageServices({});
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
        nav::pgFontMgr = nullptr;
    }
    void Pump() {
        for (int guard = 0; guard < 100000 && mgr->Queue().HasMessages(); ++guard) {
            nav::WndMsg m;
            const int r = mgr->GetMessage(&m);
            if (r == -1 || r == static_cast<int>(nav::MSG_QUIT)) continue;
            registry->Dispatch(m);
        }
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
