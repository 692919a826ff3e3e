// Road tiles decoded per second and links stepped per second over the demo
// town's card (built from demo/town.osm at start).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"

namespace {

struct Card {
    std::filesystem::path file;
    nav::ContainerFile container{1};
    nav::MapDb db;
    bool ok = false;

    Card() {
        file = std::filesystem::temp_directory_path() / ("road_bench_" + std::to_string(::getpid()) + ".zfs");
        nav::cardbuilder::OsmRoadSet roads;
        std::string error;
        std::unique_ptr<nav::cardbuilder::RoadMapWriter> writer;
        if (!nav::cardbuilder::ReadOsmRoads(NAV_DEMO_OSM, &roads, &error) ||
            !nav::cardbuilder::BuildRoadMap(roads, {}, &writer, nullptr, &error) || !writer->WriteFile(file, &error)) {
            std::fprintf(stderr, "road_bench: %s\n", error.c_str());
            return;
        }
        nav::RegisterMapHeaderPart();
        if (container.OpenHostFile(file) != 0 || db.Open(&container, 8 << 20) != 0) return;
        nav::NumberMapLayersFor(db.layers(), *nav::GetMapHeader(&db), false);
        ok = true;
    }
    ~Card() {
        db.Close();
        container.Close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

Card& TheCard() {
    static Card card;
    return card;
}

// Each load is of another tile, so every level block is parsed again.
void BM_RoadTileDecode(benchmark::State& state) {
    Card& c = TheCard();
    nav::RoadView view;
    if (!c.ok || view.Open(&c.db) != 0) {
        state.SkipWithError("no demo card");
        return;
    }
    const int32_t tiles = static_cast<int32_t>(view.tileCount());
    int32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.LoadTileNo(t));
        t = (t + 1) % tiles;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("tiles");
    view.Close();
}
BENCHMARK(BM_RoadTileDecode);

// NextRoadLink at both ends of every link of every tile.
void BM_LinkStep(benchmark::State& state) {
    Card& c = TheCard();
    nav::RoadView view;
    if (!c.ok || view.Open(&c.db) != 0) {
        state.SkipWithError("no demo card");
        return;
    }
    const int32_t tiles = static_cast<int32_t>(view.tileCount());
    int64_t steps = 0;
    nav::LinkStepRecord r;
    for (auto _ : state) {
        for (int32_t t = 0; t < tiles; ++t) {
            if (view.LoadTileNo(t) != 0) continue;
            for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
                benchmark::DoNotOptimize(view.NextRoadLink(static_cast<uint16_t>(i | nav::kDirStartToEnd), true, &r));
                benchmark::DoNotOptimize(view.NextRoadLink(static_cast<uint16_t>(i | nav::kDirEndToStart), true, &r));
                steps += 2;
            }
        }
    }
    state.SetItemsProcessed(steps);
    state.SetLabel("links stepped");
    view.Close();
}
BENCHMARK(BM_LinkStep);

}  // namespace

BENCHMARK_MAIN();
