#include <benchmark/benchmark.h>

static void BM_GuideDetailPlaceholder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(0);
}
BENCHMARK(BM_GuideDetailPlaceholder);
BENCHMARK_MAIN();
