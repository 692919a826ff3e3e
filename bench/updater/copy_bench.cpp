// The copy worker's file copy (64 KiB pieces with progress) against `cp`
// on the same file in the same folder. The file is NAV_COPY_BENCH_MB
// megabytes (256 by default; 1024 for the figure the updater is judged
// by) in NAV_COPY_BENCH_DIR (the temporary folder by default).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/updater/update_engine.h"

namespace {

namespace fs = std::filesystem;

// Progress and status as the dialog would take them, doing nothing.
class SilentCallback final : public nav::updater::kvx1000_callback {
public:
    void OnFinish(int) override {}
    void OnProgress(uint64_t, uint64_t) override {}
    void OnStatus(int, const char*) override {}
};

struct BenchFiles {
    BenchFiles() {
        const char* dir = std::getenv("NAV_COPY_BENCH_DIR");
        folder = fs::path(dir != nullptr ? dir : fs::temp_directory_path().string()) / "nav-copy-bench";
        fs::create_directories(folder);
        const char* mb = std::getenv("NAV_COPY_BENCH_MB");
        bytes = uint64_t{static_cast<uint64_t>(mb != nullptr ? std::atoll(mb) : 256)} << 20;
        source = folder / "source.bin";
        if (!fs::exists(source) || fs::file_size(source) != bytes) {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            std::vector<char> piece(size_t{1} << 20);
            uint64_t x = 0x9E3779B97F4A7C15ull;
            for (uint64_t written = 0; written < bytes; written += piece.size()) {
                for (char& c : piece) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    c = static_cast<char>(x);
                }
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            }
        }
    }
    fs::path folder, source;
    uint64_t bytes = 0;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

void BM_CopyFileWithProgress(benchmark::State& state) {
    BenchFiles& f = Files();
    const fs::path target = f.folder / "engine-copy.bin";
    nav::updater::CUpdateEngine engine;
    SilentCallback callback;
    engine.callback = &callback;
    engine.totalBytes = f.bytes;
    for (auto _ : state) {
        uint64_t done = 0;
        if (engine.CopyFileWithProgress(target.string(), f.source.string(), &done) != 1) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    fs::remove(target);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes));
}
BENCHMARK(BM_CopyFileWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the system's copy of the same file.
void BM_CpBaseline(benchmark::State& state) {
    BenchFiles& f = Files();
    const fs::path target = f.folder / "cp-copy.bin";
    const std::string command = "cp '" + f.source.string() + "' '" + target.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    fs::remove(target);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes));
}
BENCHMARK(BM_CpBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
