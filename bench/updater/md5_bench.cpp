// MD5 throughput of the updater's digest over a 64 MiB buffer, fed in the
// 64 KiB pieces the updater reads files in. Compare with `md5sum` on a
// file of the same size on the same machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/updater/md5_digest.h"

namespace {

constexpr size_t kBufferBytes = size_t{64} << 20;
constexpr size_t kPieceBytes = size_t{64} << 10;

const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> b(kBufferBytes);
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (uint8_t& byte : b) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            byte = static_cast<uint8_t>(x);
        }
        return b;
    }();
    return buffer;
}

void BM_Md5In64KiBPieces(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    for (auto _ : state) {
        nav::updater::MD5 md5;
        for (size_t at = 0; at < data.size(); at += kPieceBytes) {
            md5.update(data.data() + at, std::min(kPieceBytes, data.size() - at));
        }
        md5.finalize();
        std::string hex = md5.hex_digest();
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5In64KiBPieces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
