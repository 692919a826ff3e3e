// Road tiles decoded per second and links stepped per second over the demo
// town's card (built from demo/town.osm at start).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "demo_road_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"

namespace {

using Card = nav::bench::DemoRoadCard;

Card& TheCard() {
    static Card card("road_bench");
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
