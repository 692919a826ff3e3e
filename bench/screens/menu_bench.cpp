// The main menu on the demo town's card at 800 x 480, as a tap on the map
// makes it: the three tabs' entries and grids built, then the first paint
// (aim: both under 30 ms). The card (with its texts and images) is built by
// mkcard on the first run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace {

constexpr int32_t kW = 800;
constexpr int32_t kH = 480;

struct MenuBench {
    nav::BitmapArchive archive;
    std::unique_ptr<nav::FontMgr> fonts;
    std::vector<uint16_t> pixels;
    nav::TextContext context;
    nav::Surface screen;
    std::unique_ptr<nav::WndMgr> mgr;
    std::unique_ptr<nav::WidgetRegistry> registry;
    std::string error;

    explicit MenuBench(const std::filesystem::path& dir) {
        if (!archive.OpenHostFile(dir / "tavrin" / "app" / "bitmap.800.arc")) {
            error = "the card has no 800 x 480 image archive";
            return;
        }
        nav::pgBitmapArchive = &archive;
        nav::SetStringArchivePath((dir / "tavrin" / "app" / "string.arc").string());
        nav::SetUiLanguage(0);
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
        nav::gAppRecord.screenWidth = kW;
        nav::gAppRecord.screenHeight = kH;
        // A device of the device group with every entry its profile can have.
        nav::gPlatformCode = 6;
        nav::gAppRecord.platformCode = 6;
        nav::LoadPlatformProfile();
        nav::gMenuImageSet = nav::OpenImageSet("MENU");
        nav::gCommonImageSet = nav::OpenImageSet("COMMON");
        nav::RegisterMenuPages();
    }

    ~MenuBench() {
        if (registry) {
            Pump();
            registry->DestroyAll();
            registry.reset();
            nav::WmDetach();
        }
        nav::FreeTextTable();
        nav::pgFontMgr = nullptr;
        nav::pgBitmapArchive = nullptr;
    }

    void Pump() {
        for (int guard = 0; guard < 100000 && mgr->Queue().HasMessages(); ++guard) {
            nav::WndMsg m;
            const int r = mgr->GetMessage(&m);
            if (r == -1 || r == static_cast<int>(nav::MSG_QUIT)) continue;
            registry->Dispatch(m);
        }
        mgr->Flush();
    }
};

MenuBench* TheBench() {
    static std::unique_ptr<MenuBench> bench = [] {
        std::filesystem::path dir;
        if (const char* named = std::getenv("NAV_BENCH_CARD")) {
            dir = named;
        } else {
            dir = std::filesystem::temp_directory_path() / "nav-menu-bench" / "card";
            if (!std::filesystem::exists(dir / "tavrin" / "app" / "bitmap.800.arc")) {
                const std::string command = std::string("\"") + NAV_MKCARD_EXE + "\" --quiet --region=de \"" +
                                            NAV_DEMO_OSM + "\" \"" + dir.string() + "\" >/dev/null";
                if (std::system(command.c_str()) != 0) {
                    auto failed = std::make_unique<MenuBench>(dir);
                    failed->error = "the demo card cannot be built";
                    return failed;
                }
            }
        }
        return std::make_unique<MenuBench>(dir);
    }();
    return bench.get();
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
