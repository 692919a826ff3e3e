// A picture looked up in a club site archive of 10,000 260-byte entries
// (2.6 MB of index) on disk, as the detail page looks it up: the name made
// into its key, then a binary search reading one entry per probe. Each
// iteration looks up another of the archive's names (all found); a missing
// name is measured beside it.
//
// Target (Release): one lookup < 1 ms, about log2(10,000) = 14 probes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/search/picture_archive.h"
#include "nav/text/text.h"

namespace {

constexpr int kEntries = 10000;

std::u16string SiteName(int k) {
    char name[48];
    std::snprintf(name, sizeof name, "Camping Site %05d", (k * 7919) % kEntries);
    return nav::Utf8ToUtf16String(name);
}

// The archive, written once to a temporary file that the process removes
// at exit; every key names one small picture.
struct BenchArchive {
    std::FILE* file = nullptr;
    std::string path;

    BenchArchive() {
        std::vector<nav::cardbuilder::PictureArchiveKey> keys;
        for (int k = 0; k < kEntries; ++k) keys.push_back({nav::search::ClubPictureKey(SiteName(k)), 0});
        std::vector<uint8_t> bytes;
        std::string error;
        const std::vector<std::vector<uint8_t>> pictures = {{0xFF, 0xD8, 0xFF, 0xD9}};
        if (!nav::cardbuilder::EncodePictureArchive(nav::cardbuilder::PictureArchiveForm::kClub, keys, pictures, false,
                                                    &bytes, &error)) {
            std::fprintf(stderr, "picture_archive_bench: %s\n", error.c_str());
            std::abort();
        }
        char name[] = "/tmp/picture_archive_benchXXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        path = name;
        file = fdopen(fd, "w+b");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fflush(file) != 0) {
            std::abort();
        }
    }
    ~BenchArchive() {
        std::fclose(file);
        std::remove(path.c_str());
    }
};

BenchArchive& Archive() {
    static BenchArchive archive;
    return archive;
}

void BM_ClubPictureLookup(benchmark::State& state) {
    nav::search::PictureFile file;
    if (!file.OpenHost(Archive().path)) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    const bool present = state.range(0) != 0;
    int k = 0;
    uint64_t probes = 0, lookups = 0, found = 0;
    for (auto _ : state) {
        const std::u16string name = present ? SiteName(k) : SiteName(k) + u"x";
        k = (k + 37) % kEntries;
        const nav::search::PictureLookup lookup =
            nav::search::LookUpPicture(&file, nav::search::PictureArchiveKind::kClub, name);
        benchmark::DoNotOptimize(lookup.offset);
        probes += file.probes();
        found += lookup.found() ? 1 : 0;
        ++lookups;
    }
    state.counters["probes"] = static_cast<double>(probes) / static_cast<double>(lookups);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(lookups);
}
BENCHMARK(BM_ClubPictureLookup)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
