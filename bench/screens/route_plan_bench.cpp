// The route plan editor on the Andorra card (made by mkcard from
// data/osm/andorra.osm.pbf on the first run, with the English texts and
// the images; NAV_BENCH_CARD names another card) at 800 x 480: a
// stored plan of 16 stops spread from Andorra la Vella to Encamp, each with
// a house number, so that refilling the stop rows snaps every stop to its
// road and looks up its address.
//
// Target (Release):
//   BM_FillSixteenStops   the editor's FillStops: under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "bench_toolkit.h"
#include "nav/core/shared_state.h"
#include "nav/headless_search/headless_search.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/route/route_plan_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/app_globals.h"
#include "nav/ui/rich_lists.h"
#include "nav/userdata/user_data_store.h"

namespace {

constexpr int kStops = 16;
// The stops lie on the straight line between these two points (the main
// valley road runs near it).
constexpr double kFromLat = 42.5069, kFromLon = 1.5200;
constexpr double kToLat = 42.5347, kToLon = 1.5803;

struct PlanBench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::UserDataStore store;
    nav::SharedState state;
    std::unique_ptr<nav::RoutePlan> plan;
    nav::RoutePlanPage* editor = nullptr;

    explicit PlanBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        if (!nav::headless_search::OpenCardMap(dir.string(), "route_plan_bench", &file, &db, &error)) return;
        nav::SetMapRegion(file.header().regionCode);
        if (!OpenSaveFiles(dir)) return;

        nav::PlanEnvironment env;
        env.store = &store;
        env.state = &state;
        plan = std::make_unique<nav::RoutePlan>(nullptr, nav::kRouteTimeScale);
        plan->Init(env);
        nav::PlanEntry entry;
        nav::DegreesToMap(kFromLon, kFromLat, &entry.start);
        for (int k = 0; k < kStops; ++k) {
            const double t = (k + 1.0) / kStops;
            nav::PlanStop& stop = entry.stops[static_cast<size_t>(k)];
            nav::DegreesToMap(kFromLon + t * (kToLon - kFromLon), kFromLat + t * (kToLat - kFromLat), &stop.point);
            nav::SetPlanText(&stop.text, std::to_string(2 * k + 1));
        }
        entry.stopCount = kStops;
        plan->list()->Add(entry, false);

        nav::RoutePageServices services;
        services.db = &db;
        services.state = &state;
        services.plan = plan.get();
        services.store = &store;
        nav::SetRoutePageServices(services);
        editor = new nav::RoutePlanPage(nullptr, 1, 0);
        editor->Show();
        Pump();
        if (editor->stopList()->GetCount() != kStops) error = "the editor does not list the 16 stops";
    }

    ~PlanBench() {
        Stop();
        nav::SetRoutePageServices(nav::RoutePageServices{});
    }

    // Save files of their own beside the card, so that the card's are
    // never written.
    bool OpenSaveFiles(const std::filesystem::path& card) {
        const std::filesystem::path root = card.parent_path() / "device";
        std::filesystem::create_directories(root / "save");
        for (const char* name : {"ext", "bext"}) {
            std::ofstream out(root / "save" / name, std::ios::binary | std::ios::trunc);
            out << std::string(2 * nav::UserDataStore::kRecordSize, '\xFF');
        }
        if (!nav::platform::DeviceFs::SetRoot(root) || !store.Open("\\save\\ext", "\\save\\bext")) {
            error = "the save files cannot be opened";
            return false;
        }
        return true;
    }
};

PlanBench* Bench() {
    return nav::bench::SharedBench<PlanBench>(NAV_MKCARD_EXE, NAV_ANDORRA_OSM, "tavrin-plan-bench", NAV_CARD_TEXTS, "eu");
}

void BM_FillSixteenStops(benchmark::State& state) {
    PlanBench* b = Bench();
    if (b->editor == nullptr || !b->error.empty()) {
        state.SkipWithError(b->error.empty() ? "no editor" : b->error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(b->editor->FillStops());
    }
    state.counters["stops"] = kStops;
}
BENCHMARK(BM_FillSixteenStops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
