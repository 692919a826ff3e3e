// Stop-order optimisation per call for 2 to 16 stops, with and without a
// fixed last stop, on seeded stops over a town, a region and a country:
// median and worst time of a call and how often the exact search fell
// back to its second key. And, as a figure, how far the two-window order
// of 9 to 16 stops lies above the exact optimum (Held-Karp over the same
// distances).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/routing/plan/stop_order.h"

namespace {

constexpr double kAreaDeg[] = {0.05, 1.0, 8.0};  // town, region, country
constexpr int kSets = 64;

struct StopSet {
    nav::MapPoint origin;
    std::vector<nav::MapPoint> stops;
};

std::vector<StopSet> Sets(int n, double sideDeg, uint32_t seed) {
    nav::SetMapOrigin(5.0, 47.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-sideDeg / 2, sideDeg / 2);
    std::vector<StopSet> sets(kSets);
    for (StopSet& s : sets) {
        nav::DegreesToMap(9.0 + u(rng), 48.0 + u(rng), &s.origin);
        for (int i = 0; i < n; ++i) {
            nav::MapPoint p;
            nav::DegreesToMap(9.0 + u(rng), 48.0 + u(rng), &p);
            s.stops.push_back(p);
        }
    }
    return sets;
}

// args: stops, fixed last (0/1), area (0 town, 1 region, 2 country)
void BM_OptimizeStopOrder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool fixedLast = state.range(1) != 0;
    const std::vector<StopSet> sets = Sets(n, kAreaDeg[state.range(2)], static_cast<uint32_t>(1000 + n));
    std::vector<double> ms;
    int fallbacks = 0, failures = 0;
    size_t next = 0;
    std::vector<int> order(static_cast<size_t>(n));
    for (auto _ : state) {
        const StopSet& s = sets[next++ % sets.size()];
        nav::StopOrderInfo info;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = nav::OptimizeStopOrder(s.origin, n, s.stops.data(), order.data(), fixedLast, &info);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        fallbacks += info.fallback;
        failures += rc != 0;
        benchmark::DoNotOptimize(order.data());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["fallbacks"] = fallbacks;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_OptimizeStopOrder)
    ->ArgsProduct({benchmark::CreateDenseRange(2, 16, 1), {0, 1}, {0, 1, 2}})
    ->Iterations(kSets)
    ->Unit(benchmark::kMillisecond);

// The least tour cost over the same distances: the origin first, every
// free stop once, a fixed last stop at the end.
uint64_t HeldKarp(const std::vector<uint32_t>& d, const std::vector<uint32_t>& m, int n, bool fixedLast) {
    const int f = fixedLast ? n - 1 : n;
    const size_t full = (size_t{1} << f) - 1;
    constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max() / 2;
    std::vector<uint64_t> dp((full + 1) * static_cast<size_t>(f), kInf);
    auto at = [&](size_t mask, int j) -> uint64_t& { return dp[mask * static_cast<size_t>(f) + static_cast<size_t>(j)]; };
    for (int j = 0; j < f; ++j) at(size_t{1} << j, j) = d[static_cast<size_t>(j)];
    for (size_t mask = 1; mask <= full; ++mask) {
        for (int j = 0; j < f; ++j) {
            const uint64_t c = at(mask, j);
            if (c >= kInf || !(mask & (size_t{1} << j))) continue;
            for (int k = 0; k < f; ++k) {
                if (mask & (size_t{1} << k)) continue;
                uint64_t& to = at(mask | (size_t{1} << k), k);
                to = std::min(to, c + m[static_cast<size_t>(j * n + k)]);
            }
        }
    }
    uint64_t best = kInf;
    for (int j = 0; j < f; ++j)
        best = std::min(best, at(full, j) + (fixedLast ? m[static_cast<size_t>(j * n + f)] : 0));
    return best;
}

// args: stops (9..16), fixed last, area. The two-window order's excess
// over the exact optimum, in per cent of the optimum.
void BM_TwoWindowExcess(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool fixedLast = state.range(1) != 0;
    const std::vector<StopSet> sets = Sets(n, kAreaDeg[state.range(2)], static_cast<uint32_t>(2000 + n));
    double sum = 0, worst = 0;
    int counted = 0, exact = 0;
    std::vector<int> order(static_cast<size_t>(n));
    for (auto _ : state) {
        for (const StopSet& s : sets) {
            nav::StopOrderInfo info;
            if (nav::OptimizeStopOrder(s.origin, n, s.stops.data(), order.data(), fixedLast, &info) != 0) continue;
            std::vector<uint32_t> d, m;
            nav::ComputeStopDistances(s.origin, n, s.stops.data(), &d, &m);
            const uint64_t best = HeldKarp(d, m, n, fixedLast);
            const double excess = best ? 100.0 * (double(info.cost) - double(best)) / double(best) : 0;
            sum += excess;
            worst = std::max(worst, excess);
            exact += info.cost == best;
            ++counted;
        }
    }
    state.counters["mean_excess_pct"] = counted ? sum / counted : 0;
    state.counters["worst_excess_pct"] = worst;
    state.counters["optimal_share"] = counted ? double(exact) / counted : 0;
}
BENCHMARK(BM_TwoWindowExcess)
    ->ArgsProduct({benchmark::CreateDenseRange(9, 16, 1), {0, 1}, {0, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
