// The main menu on the demo town's card at 800 x 480, as a tap on the map
// makes it: the three tabs' entries and grids built, then the first paint
// (aim: both under 30 ms). The card (with its texts and images) is built by
// mkcard on the first run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bench_toolkit.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"

namespace {

struct MenuBench : nav::bench::BenchToolkit {
    explicit MenuBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        nav::SetStringArchivePath((dir / "tavrin" / "app" / "string.arc").string());
        nav::SetUiLanguage(0);
        // A device of the device group with every entry its profile can have.
        nav::gPlatformCode = 6;
        nav::gAppRecord.platformCode = 6;
        nav::LoadPlatformProfile();
        nav::RegisterMenuPages();
    }

    ~MenuBench() {
        Stop();
        nav::FreeTextTable();
    }
};

MenuBench* TheBench() {
    return nav::bench::SharedBench<MenuBench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-menu-bench", nullptr);
}

// From the constructor to the first paint on the screen.
void BM_MainMenuBuildAndFirstPaint(benchmark::State& state) {
    MenuBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto* menu = new nav::MainMenuPage(nullptr, nav::MainMenuServices{});
        menu->Show();
        b->Pump();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        menu->Destroy();
        b->Pump();
    }
    // What the last paint left: a menu of icons and captions, not a blank page.
    std::set<uint16_t> colours(b->pixels.begin(), b->pixels.end());
    state.counters["colours"] = static_cast<double>(colours.size());
    if (colours.size() < 8) state.SkipWithError("the menu painted nothing");
}
BENCHMARK(BM_MainMenuBuildAndFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
