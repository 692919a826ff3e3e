// The destination confirmation at 800 x 480 over an engine that holds a
// crafted route, with the demo town's card (made by mkcard on the first
// run, with the English texts and the images) and no map renderer, so that
// the mini map draws nothing: from the constructor to the first paint
// (aim: under 5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/route/route_services.h"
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

// One route of three links; guidance is never started for real.
class BenchEngine final : public nav::NaviEngine {
public:
    BenchEngine() {
        route_.links = {nav::LinkRef{3, 4, 0x8001}, nav::LinkRef{3, 4, 0x8002}, nav::LinkRef{3, 5, 0x4007}};
        nav::RouteRequest* request = nav::RouteRequest::Create();
        request->SetOrigin(nav::LinkRef{3, 4, 0x8001}, 50);
        request->SetDestination(nav::LinkRef{3, 5, 0x4007}, 50);
        route_.request.reset(request);
    }
    void GetRouteStatus(nav::RouteStatus* out) override {
        *out = nav::RouteStatus{};
        out->remainingDistance = 48210;
        out->remainingTime = 2710;
    }
    const nav::Route* GetCurrentRoute(nav::RouteTileBox* box) override {
        *box = nav::RouteTileBox{3, 4, 3, 5};
        return &route_;
    }
    void ReleaseRoute() override {}
    bool HasRoute() override { return true; }
    std::vector<nav::LinkRef> GetDestinationLinks() override { return route_.request->waypoints.back().candidates; }
    void StartGuidance() override {}

private:
    nav::Route route_;
};

struct ConfirmBench {
    nav::BitmapArchive archive;
    std::unique_ptr<nav::FontMgr> fonts;
    std::vector<uint16_t> pixels;
    nav::TextContext context;
    nav::Surface screen;
    std::unique_ptr<nav::WndMgr> mgr;
    std::unique_ptr<nav::WidgetRegistry> registry;
    BenchEngine engine;
    std::string error;

    explicit ConfirmBench(const std::filesystem::path& dir) {
        if (!archive.OpenHostFile(dir / "tavrin" / "app" / "bitmap.800.arc")) {
            error = "the card has no 800 x 480 image archive";
            return;
        }
        nav::pgBitmapArchive = &archive;
        // The texts are read through the device's paths.
        if (!nav::platform::DeviceFs::SetRoot(dir / "tavrin")) {
            error = "the card's folder cannot be the device root";
            return;
        }
        nav::SetStringArchivePath("\\app\\string.arc");
        nav::SetUiLanguage(0);
        if (nav::GetLanguageCount() == 0) {
            error = "the card's texts do not open";
            return;
        }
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
        nav::gMenuImageSet = nav::OpenImageSet("MENU");
        nav::gCommonImageSet = nav::OpenImageSet("COMMON");
        nav::RoutePageServices services;
        services.engine = &engine;
        nav::SetRoutePageServices(services);
    }

    ~ConfirmBench() {
        if (registry) {
            Pump();
            registry->DestroyAll();
            registry.reset();
            nav::WmDetach();
        }
        nav::SetRoutePageServices(nav::RoutePageServices{});
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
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

ConfirmBench* TheBench() {
    static std::unique_ptr<ConfirmBench> bench = [] {
        std::filesystem::path dir;
        if (const char* named = std::getenv("NAV_BENCH_CARD")) {
            dir = named;
        } else {
            dir = std::filesystem::temp_directory_path() / "nav-confirm-bench" / "card";
            std::error_code ec;
            if (!std::filesystem::exists(dir / "tavrin" / "app" / "bitmap.800.arc") ||
                std::filesystem::file_size(dir / "tavrin" / "app" / "string.arc", ec) == 0 || ec) {
                const std::string command = std::string("\"") + NAV_MKCARD_EXE + "\" --quiet --region=de --texts=\"" +
                                            NAV_CARD_TEXTS + "\" \"" + NAV_DEMO_OSM + "\" \"" + dir.string() +
                                            "\" >/dev/null";
                if (std::system(command.c_str()) != 0) {
                    auto failed = std::make_unique<ConfirmBench>(dir);
                    failed->error = "the demo card cannot be built";
                    return failed;
                }
            }
        }
        return std::make_unique<ConfirmBench>(dir);
    }();
    return bench.get();
}

void BM_DestConfirmBuildAndFirstPaint(benchmark::State& state) {
    ConfirmBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    nav::DestConfirmArgs args;
    args.startName = u"Mill Lane";
    args.destName = u"Harbour Road";
    args.houseNumber = "12a";
    args.remember = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto* page = new nav::DestConfirmPage(args);
        page->Show();
        b->Pump();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        page->Destroy();
        b->Pump();
    }
    std::set<uint16_t> colours(b->pixels.begin(), b->pixels.end());
    state.counters["colours"] = static_cast<double>(colours.size());
    if (colours.size() < 4) state.SkipWithError("the page painted nothing");
}
BENCHMARK(BM_DestConfirmBuildAndFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
