// The XML document index: BuildIndex over a 5,000-element file (sorted by
// name in two languages) and single elements loaded by index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "nav/platform/device_fs.h"
#include "nav/text/collation.h"
#include "nav/text/xml.h"

namespace {

// Measures indexing and element loading on a generated XML file. The first call to TheFile writes
// the file and makes its directory the device root, and both benchmarks then read it through
// XmlDoc as \golf.xml. One times BuildIndex in each of two name languages, the other builds the
// index once and times only the loads. The directory is removed when the static object is
// destroyed at exit.
constexpr int kElements = 5000;

// A golf-course database of kElements courses with made-up names, some
// with accented letters, in no order.
struct CourseFile {
    std::filesystem::path dir;
    bool ok = false;

    CourseFile() {
        dir = std::filesystem::temp_directory_path() / ("xml_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The fixed seed gives the same names in every run, so timings compare over the same data.
        std::mt19937 rng(5000);
        const char* syllables[] = {"ka", "lo", "mer", "\xC3\xA4n", "sto", "ber", "\xC3\xB6s", "ring", "wal", "den"};
        std::ofstream f(dir / "golf.xml", std::ios::binary);
        f << "<golf>\n";
        for (int i = 0; i < kElements; ++i) {
            std::string name;
            // A name has two to four syllables, as rng() % 3 is 0 to 2.
            const int n = 2 + static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) name += syllables[rng() % 10];
            // Clearing bit 0x20 makes an ASCII letter upper case: k (0x6B) becomes K (0x4B). The
            // lead byte 0xC3 of an accented syllable lacks that bit and stays as it is, so the
            // UTF-8 remains valid.
            name[0] = static_cast<char>(name[0] & ~0x20);
            f << "  <course name=\"" << name << " Golf &amp; Country Club\" id=\"" << i << "\">\n"
              << "    <town>Town " << i << "</town><holes>18</holes><par>72</par>\n  </course>\n";
        }
        f << "</golf>\n";
        ok = static_cast<bool>(f) && nav::platform::DeviceFs::SetRoot(dir);
    }
    ~CourseFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

CourseFile& TheFile() {
    static CourseFile file;
    return file;
}

void BM_BuildIndex(benchmark::State& state) {
    if (!TheFile().ok) {
        state.SkipWithError("cannot write the course file");
        return;
    }
    nav::XmlDoc doc;
    const uint8_t language = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(doc.BuildIndex("\\golf.xml", "course", "name", language));
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetLabel("elements indexed");
}
BENCHMARK(BM_BuildIndex)->Arg(nav::kNameLangEnglish)->Arg(nav::kNameLangSwedish)->Unit(benchmark::kMillisecond);

void BM_LoadByIndex(benchmark::State& state) {
    if (!TheFile().ok) {
        state.SkipWithError("cannot write the course file");
        return;
    }
    nav::XmlDoc doc;
    // A full count is required because the loop below asks for indexes up to kElements - 1.
    if (doc.BuildIndex("\\golf.xml", "course", "name") != kElements) {
        state.SkipWithError("index incomplete");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.LoadByIndex(i));
        // 997 shares no factor with 5000, so all elements are visited before one repeats, in
        // widely spaced steps: 0, 997, 1994, 2991, 3988, 4985, 982.
        i = (i + 997) % kElements;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("elements loaded");
}
BENCHMARK(BM_LoadByIndex);

}  // namespace

BENCHMARK_MAIN();
