#include <benchmark/benchmark.h>

static void BM_DetourPlaceholder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(0);
}
BENCHMARK(BM_DetourPlaceholder);
BENCHMARK_MAIN();
