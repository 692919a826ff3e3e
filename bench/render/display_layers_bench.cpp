// Decoding speed of the display layers: every block of both layers at
// detail levels 0 and 1 selected and walked record by record, points
// unpacked, on the demo town's card or the card named by NAV_BENCH_CARD
// (its CARD_DIR, holding tavrin/db/navimap.zfs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/draw_layers.h"

namespace {

// A benchmark card opened once for both benchmarks. Its ok flag turns true only after the build,
// the file, the database and the layer numbering have gone through, so an early return in the
// constructor leaves it false.
struct Card {
    std::filesystem::path dir;
    nav::ContainerFile file{1};
    nav::MapDb db;
    bool ok = false;

    Card() {
        const char* named = std::getenv("NAV_BENCH_CARD");
        if (named) {
            dir = named;
        } else {
            // The process id keeps the folders of two concurrent runs apart.
            dir = std::filesystem::temp_directory_path() / ("render-layers-bench-" + std::to_string(::getpid()));
            nav::cardbuilder::OsmCardOptions options;
            nav::cardbuilder::OsmBuildStats stats;
            std::string error;
            if (!nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir, options, &stats, &error)) return;
        }
        if (file.OpenHostFile(dir / "tavrin" / "db" / "navimap.zfs") != 0) return;
        if (db.Open(&file, 16u << 20) != 0) return;
        nav::NumberMapLayers(db.layers(), 4, true, false, false, false, false, false);
        ok = true;
    }
    // The database is closed before its folder goes. The folder is removed only when
    // NAV_BENCH_CARD is unset, because otherwise dir is the user's own card.
    ~Card() {
        db.Close();
        if (!std::getenv("NAV_BENCH_CARD")) std::filesystem::remove_all(dir);
    }
};

// Built on the first call and kept until exit, so the card is prepared before a timing loop starts
// and not once per benchmark.
Card& TheCard() {
    static Card card;
    return card;
}

void BM_DecodeAreaLayer(benchmark::State& state) {
    Card& card = TheCard();
    if (!card.ok) return state.SkipWithError("no card");
    nav::BaseMapLayer layer;
    if (layer.Open(&card.db) != 0) return state.SkipWithError("no area display layer");
    const int level = static_cast<int>(state.range(0));
    // Adds up over all iterations and is never reset, as the rate below needs the total.
    size_t points = 0;
    for (auto _ : state) {
        const auto& r = layer.level(level);
        if (r.rowTable == nav::DrawLayer::kNoRowTable) break;
        for (int32_t y = r.firstRow; y <= r.lastRow; ++y) {
            for (int32_t x = r.firstColumn; x <= r.lastColumn; ++x) {
                // A fresh selection each time, as a frame after a pan does.
                layer.SelectTile(x, y, level == 0 ? 1 : 0);
                // A non-zero result passes over this tile, which then adds no points.
                if (layer.SelectTile(x, y, level) != 0) continue;
                nav::AreaRecord a;
                uint32_t total = 0;
                // The flag s is true for the first call only, which starts the walk; later calls
                // carry on from the record before, until the call returns false.
                for (bool s = true; layer.NextArea(&a, &total, s); s = false) points += total;
                nav::LineRecord l;
                for (bool s = true; layer.NextLine(&l, s); s = false) points += l.pointCount;
            }
        }
    }
    // kIsRate divides the total by the elapsed time: 3 iterations of 1,000 points in 0.5 s show as
    // 6,000 points/s.
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
// Two separate runs, one for each detail level.
BENCHMARK(BM_DecodeAreaLayer)->Arg(0)->Arg(1);

void BM_DecodeRoadLayer(benchmark::State& state) {
    Card& card = TheCard();
    if (!card.ok) return state.SkipWithError("no card");
    nav::RoadDrawLayer layer;
    if (layer.Open(&card.db) != 0) return state.SkipWithError("no road display layer");
    size_t points = 0;
    for (auto _ : state) {
        // Both levels are walked within one iteration, so the rate covers them together.
        for (int level = 1; level <= 2; ++level) {
            const auto& r = layer.level(level);
            // A level without a row table is passed over and the other one still counts.
            if (r.rowTable == nav::DrawLayer::kNoRowTable) continue;
            // The row and column bounds are inclusive, hence the <= in both loops.
            for (int32_t y = r.firstRow; y <= r.lastRow; ++y) {
                for (int32_t x = r.firstColumn; x <= r.lastColumn; ++x) {
                    if (layer.SelectTile(x, y, level) != 0) continue;
                    for (int g = 0; g < 5; ++g) {
                        for (int k = 0; k < layer.GroupRoadCount(g); ++k) {
                            // The returned points are not used otherwise; DoNotOptimize keeps the
                            // compiler from dropping the result.
                            benchmark::DoNotOptimize(layer.GetRoadPoints(g, k));
                            points += layer.GetRoadPointCount(g, k);
                        }
                    }
                }
            }
        }
    }
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRoadLayer);

}  // namespace

BENCHMARK_MAIN();
