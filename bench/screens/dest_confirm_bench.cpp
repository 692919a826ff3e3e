// The destination confirmation at 800 x 480 over an engine that holds a
// crafted route, with the demo town's card (made by mkcard on the first
// run, with the English texts and the images) and no map renderer, so that
// the mini map draws nothing: from the constructor to the first paint
// (aim: under 5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_toolkit.h"
#include "nav/guidance/guide_types.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"

namespace {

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

struct ConfirmBench : nav::bench::BenchToolkit {
    BenchEngine engine;

    explicit ConfirmBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        nav::RoutePageServices services;
        services.engine = &engine;
        nav::SetRoutePageServices(services);
    }

    ~ConfirmBench() {
        Stop();
        nav::SetRoutePageServices(nav::RoutePageServices{});
        nav::FreeTextTable();
        nav::platform::DeviceFs::ClearRoot();
    }
};

ConfirmBench* TheBench() {
    return nav::bench::SharedBench<ConfirmBench>(NAV_MKCARD_EXE, NAV_DEMO_OSM, "nav-confirm-bench", NAV_CARD_TEXTS);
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
