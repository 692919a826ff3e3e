// Page cache hits per second with one and eight threads, and cold page
// reads with inflation next to plain zlib uncompress of the same pages.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"

namespace {

constexpr uint32_t kPages = 256;
constexpr uint8_t kPageShift = 12;
constexpr uint32_t kPageSize = 1u << kPageShift;

// Map-like bytes: pairs of 16-bit coordinates on a random walk, which
// deflate shrinks to about half.
std::vector<uint8_t> MapLikeBytes(size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t x = 12345;
    int16_t a = 0, b = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        x = x * 1664525u + 1013904223u;
        a = static_cast<int16_t>(a + static_cast<int>((x >> 24) % 9) - 4);
        b = static_cast<int16_t>(b + static_cast<int>((x >> 16) % 9) - 4);
        nav::PutU16le(out.data() + i, static_cast<uint16_t>(a));
        nav::PutU16le(out.data() + i + 2, static_cast<uint16_t>(b));
    }
    return out;
}

// One container for the whole run, removed at exit.
struct Fixture {
    std::filesystem::path path;
    std::unique_ptr<nav::ContainerFile> file;
    std::vector<std::vector<uint8_t>> stored;  // the zlib stream of each page
    std::unique_ptr<nav::MapDb> warm;          // every page cached

    Fixture() {
        path = std::filesystem::temp_directory_path() /
               ("mapdb_bench_" + std::to_string(::getpid()) + ".zfs");
        nav::cardbuilder::ContainerOptions o;
        o.pageShift = kPageShift;
        nav::cardbuilder::ContainerWriter w(o);
        const std::vector<uint8_t> bytes = MapLikeBytes(size_t{kPages} * kPageSize);
        w.AddSection(bytes, nav::cardbuilder::PageCoding::kZlib);
        w.WriteFile(path);
        for (uint32_t p = 0; p < kPages; ++p) {
            stored.push_back(nav::cardbuilder::DeflatePage(
                {bytes.data() + size_t{p} * kPageSize, kPageSize}));
        }
        file = std::make_unique<nav::ContainerFile>(8);
        if (file->OpenHostFile(path) != 0) std::abort();
        warm = std::make_unique<nav::MapDb>();
        if (warm->Open(file.get(), 2 * kPages * kPageSize) != 0) std::abort();
        for (uint32_t p = 0; p < kPages; ++p) {
            bool isNew = false;
            warm->ReleaseMainPage(warm->FetchMainPage(0, p, nullptr, &isNew));
        }
    }
    ~Fixture() {
        warm.reset();
        file.reset();
        std::filesystem::remove(path);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_CachedFetch(benchmark::State& state) {
    Fixture& f = Shared();
    uint32_t p = static_cast<uint32_t>(state.thread_index()) * 31;
    for (auto _ : state) {
        bool isNew = false;
        uint8_t* page = f.warm->FetchMainPage(0, p % kPages, nullptr, &isNew);
        benchmark::DoNotOptimize(page);
        f.warm->ReleaseMainPage(page);
        p += 7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedFetch)->Threads(1)->Threads(8)->UseRealTime();

// Every page a miss: read from the file and inflated into the cache.
void BM_ColdFetchInflate(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        nav::MapDb db;
        if (db.Open(f.file.get(), 2 * kPages * kPageSize) != 0) std::abort();
        state.ResumeTiming();
        for (uint32_t p = 0; p < kPages; ++p) {
            bool isNew = false;
            uint8_t* page = db.FetchMainPage(0, p, nullptr, &isNew);
            benchmark::DoNotOptimize(page);
            db.ReleaseMainPage(page);
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kPages} * kPageSize);
}
BENCHMARK(BM_ColdFetchInflate);

// The floor: zlib uncompress of the same streams from memory.
void BM_ZlibUncompress(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<uint8_t> out(kPageSize);
    for (auto _ : state) {
        for (const auto& s : f.stored) {
            uLongf n = kPageSize;
            if (uncompress(out.data(), &n, s.data(), static_cast<uLong>(s.size())) != Z_OK) std::abort();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kPages} * kPageSize);
}
BENCHMARK(BM_ZlibUncompress);

}  // namespace

BENCHMARK_MAIN();
