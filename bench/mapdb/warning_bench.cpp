// Warning points on the road ahead, checked per second on the demo town's
// card (built from demo/town.osm at start), and national-grid conversions
// per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "demo_road_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/national_grid.h"
#include "nav/mapdb/road_match.h"
#include "nav/mapdb/road_view.h"

namespace {

using Card = nav::bench::DemoRoadCard;

// The static is built on the first call and shared from then on, so the card is made once however
// often the benchmark functions are called.
Card& TheCard() {
    static Card card("warning_bench");
    return card;
}

struct Query {
    nav::LinkRef from;
    nav::MapPoint point;
};

// Vehicles on random links of the card, each with a camera at a node of
// another random link of the same tile or its neighbours: some ahead, most
// not, as the monitor meets them.
std::vector<Query> MakeQueries(nav::RoadView& view, size_t count) {
    std::vector<Query> out;
    // The fixed seed and the order of the draws (tile, a, b, direction) make the queries
    // repeatable; an added or moved draw changes all that follow.
    std::mt19937 rng(42);
    const int32_t tiles = static_cast<int32_t>(view.tileCount());
    std::vector<nav::MapPoint> line;
    while (out.size() < count) {
        const int32_t t = static_cast<int32_t>(rng() % static_cast<uint32_t>(tiles));
        // A tile that does not load or has no links is drawn again, which also keeps the modulo
        // below from dividing by zero. The loop ends only at count queries, so the card needs at
        // least one usable link.
        if (view.LoadTileNo(t) != 0 || view.linksLoaded() == 0) continue;
        const uint32_t a = rng() % view.linksLoaded();
        const uint32_t b = rng() % view.linksLoaded();
        if (view.GetLinkPolyline(b, &line) < 2) continue;
        Query q;
        // The direction is or-ed into the link number, so the number must leave those bits free.
        q.from = nav::LinkRef{view.tileColumn(), view.tileRow(),
                              static_cast<uint16_t>(a | (rng() % 2 ? nav::kDirStartToEnd : nav::kDirEndToStart))};
        // The middle by integer division: index 1 of 2 points, index 2 of 5. Since b may equal a,
        // the point can lie on the vehicle's own link.
        q.point = line[line.size() / 2];
        out.push_back(q);
    }
    return out;
}

void BM_IsWarningPointAhead(benchmark::State& state) {
    Card& c = TheCard();
    nav::RoadView view;
    if (!c.ok || view.Open(&c.db) != 0) {
        state.SkipWithError("no demo card");
        return;
    }
    const std::vector<Query> queries = MakeQueries(view, 1000);
    nav::RoadViewPair pair;
    pair.Reset(15, 75);
    pair.Set(&view);
    size_t i = 0, ahead = 0;
    for (auto _ : state) {
        const Query& q = queries[i];
        ahead += nav::IsWarningPointAhead(pair, q.from.word, q.from.column, q.from.row, 0, q.point,
                                          static_cast<int32_t>(state.range(0)));
        i = (i + 1) % queries.size();
    }
    state.SetItemsProcessed(state.iterations());
    // 250 hits in 1000 checks show as 0.25.
    state.counters["ahead_share"] = static_cast<double>(ahead) / static_cast<double>(state.iterations());
    state.SetLabel("checks");
    view.Close();
}
BENCHMARK(BM_IsWarningPointAhead)->Arg(500)->Arg(2000);

void BM_GridToWgs84(benchmark::State& state) {
    std::mt19937 rng(27700);
    std::uniform_real_distribution<double> east(0, 700000), north(0, 1300000);
    std::vector<std::pair<double, double>> points(4096);
    for (auto& p : points) p = {east(rng), north(rng)};
    size_t i = 0;
    for (auto _ : state) {
        double lon = 0, lat = 0, wlon = 0, wlat = 0;
        nav::GridToLatLon(points[i].first, points[i].second, &lon, &lat);
        nav::DatumToWgs84(lon, lat, &wlon, &wlat);
        benchmark::DoNotOptimize(wlon);
        benchmark::DoNotOptimize(wlat);
        // The mask wraps only because points has 4096 entries, a power of two: 4095 + 1 gives 0.
        // Change both together.
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("conversions");
}
BENCHMARK(BM_GridToWgs84);

}  // namespace

BENCHMARK_MAIN();
