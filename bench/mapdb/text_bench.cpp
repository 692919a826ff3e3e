// The text layers: names decoded per second over every link of the demo
// town's card, guidance tiles decoded per second, and TMC locations found
// per second in a generated table of 50,000 (code list in memory against
// a search in the section).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"

namespace {

// Measures text lookups on two temporary maps, one built from the demo town and one holding a
// generated TMC table. Each map is a static object that a benchmark builds on first use, outside
// its timed loop, and that closes and deletes its file at exit. Its constructor writes the file,
// sets the part factories and layer numbering, opens container, map and readers in that order, and
// sets ok only at the end. The benchmarks check ok first and then walk tiles or location codes.
// The process id in the file name keeps runs at the same time apart.
std::filesystem::path TempFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()) + ".zfs");
}

struct DemoCard {
    std::filesystem::path file = TempFile("text_bench");
    nav::ContainerFile container{1};
    nav::MapDb db;
    nav::search::MapReaders readers;
    bool ok = false;

    DemoCard() {
        nav::cardbuilder::OsmRoadSet roads;
        nav::cardbuilder::OsmPlaceSet places;
        nav::cardbuilder::OsmCardOptions options;
        options.country = "de";
        std::string error;
        std::unique_ptr<nav::cardbuilder::RoadMapWriter> writer;
        // The chain stops at the first step that fails, so error holds the message of that step.
        if (!nav::cardbuilder::ReadOsmRoads(NAV_DEMO_OSM, &roads, &error) ||
            !nav::cardbuilder::ReadOsmPlaces(NAV_DEMO_OSM, &places, &error) ||
            !nav::cardbuilder::BuildRoadMap(roads, options, &writer, nullptr, &error, &places) ||
            !writer->WriteFile(file, &error)) {
            std::fprintf(stderr, "text_bench: %s\n", error.c_str());
            return;
        }
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        // A numbering has to be in place before the map is opened. The one that fits this map is
        // set after the open, from its header.
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        if (container.OpenHostFile(file) != 0 || db.Open(&container, 8 << 20) != 0) return;
        nav::NumberMapLayersFor(db.layers(), *nav::GetMapHeader(&db), false);
        ok = readers.Open(&db) == 0;
    }
    // Closes in the reverse of the opening order: the readers use the map and the map uses the
    // container.
    ~DemoCard() {
        readers.Close();
        db.Close();
        container.Close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

DemoCard& Demo() {
    static DemoCard card;
    return card;
}

// Every name of every link: its entries, its record and its text.
void BM_NamesDecoded(benchmark::State& state) {
    DemoCard& c = Demo();
    if (!c.ok) {
        state.SkipWithError("no demo card");
        return;
    }
    auto& r = c.readers;
    const int32_t tiles = static_cast<int32_t>(r.roads.tileCount());
    // Sized once for the largest number of names the reader reports, so the timed loop allocates
    // no list per link.
    std::vector<nav::LinkName> names(r.linkNames.maxNames());
    char16_t text[256];
    int64_t decoded = 0;
    for (auto _ : state) {
        for (int32_t t = 0; t < tiles; ++t) {
            if (r.linkNames.LoadTileNo(t) != 0) continue;
            for (uint32_t i = 0; i < r.linkNames.tileLinkCount(); ++i) {
                const int n = r.linkNames.GetNames(i, names.data(), static_cast<int>(names.size()));
                for (int k = 0; k < n; ++k) {
                    // ReadAt makes the record current, and the length and text on the next line
                    // come from it. A name that can't be read is left out of the count.
                    if (r.roadNames.ReadAt(names[static_cast<size_t>(k)].id) != 0) continue;
                    benchmark::DoNotOptimize(r.roadNames.GetNameText(0, r.roadNames.length(), text));
                    ++decoded;
                }
            }
        }
    }
    // decoded already adds up over all iterations, so it isn't multiplied by their number.
    state.SetItemsProcessed(decoded);
    state.SetLabel("names");
}
BENCHMARK(BM_NamesDecoded);

// Each load is of another tile, so every block is parsed again.
void BM_GuidanceTileDecode(benchmark::State& state) {
    DemoCard& c = Demo();
    if (!c.ok) {
        state.SkipWithError("no demo card");
        return;
    }
    const int32_t tiles = static_cast<int32_t>(c.readers.roads.tileCount());
    int32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.readers.guidance.LoadTileNo(t));
        // Wraps to tile 0 after the last, so the benchmark can run for more iterations than there
        // are tiles.
        t = (t + 1) % tiles;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("tiles");
}
BENCHMARK(BM_GuidanceTileDecode);

// A map of nothing but one TMC location table of 50,000 points.
struct TmcCard {
    std::filesystem::path file = TempFile("tmc_bench");
    nav::ContainerFile container{1};
    nav::MapDb db;
    nav::TmcLocationTable table;
    std::vector<uint16_t> codes;
    // Works out to 3713. The same value names the table when it is written, when its codes are
    // listed and when a location is looked up.
    static constexpr uint16_t kTable = 58 * 64 + 1;
    bool ok = false;

    TmcCard() {
        nav::cardbuilder::TmcSpec spec;
        nav::cardbuilder::TmcTableSpec t;
        t.code = kTable;
        spec.stringsB.push_back("Kreuz");
        for (uint32_t k = 0; k < 50000; ++k) {
            nav::cardbuilder::TmcPointSpec p;
            // Every fifth code is left out: k = 3 gives 4, k = 4 gives 6, k = 8 gives 11. The last
            // point, k = 49999, gets 62499, which still fits in 16 bits. More than about 52,000
            // points would overflow.
            p.code = static_cast<uint16_t>(1 + k + k / 4);  // codes with gaps
            // All points share one name reference, as the table has a single string.
            p.firstName = nav::cardbuilder::TmcNameRef(0, 0x80);
            p.groups = {{k % 64, {static_cast<uint16_t>(0x8000 | (k % 100))}, {true}}};
            t.points.push_back(p);
        }
        spec.tables = {t};
        nav::cardbuilder::ContainerWriter w;
        // Sections take their places in the order they are added, so 32 empty ones put the
        // location table at index 32, counted from 0.
        for (int s = 0; s < 32; ++s) w.AddSection({});
        w.AddSection(nav::cardbuilder::BuildTmcLocationSection(spec));
        std::string error;
        if (!w.WriteFile(file, &error)) return;
        // The factories are set for the whole process, not for one map. This map is written
        // without a header or code page, so both are cleared before it is opened. DemoCard
        // registers its own again, so either card may be built first.
        nav::SetMapDbPartFactory(nav::MapDbPartKind::kMapHeader, nullptr);
        nav::SetMapDbPartFactory(nav::MapDbPartKind::kCodePage, nullptr);
        nav::NumberMapLayers(db.layers(), 4, true, false, false, false, false, false);
        uint32_t count = 0;
        // Each step needs the one before it, and && stops at the first failure. GetCodes also
        // fills codes, which serves both as the list of codes to look up and as the list in
        // memory.
        ok = container.OpenHostFile(file) == 0 && db.Open(&container, 8 << 20) == 0 && table.Open(&db) == 0 &&
             table.GetCodes(kTable, &count, &codes) == 0 && count == 50000;
    }
    ~TmcCard() {
        table.Close();
        db.Close();
        container.Close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

void FindLocations(benchmark::State& state, bool inMemory) {
    // One static card serves both benchmarks, so they search the same table with the same sequence
    // of codes.
    static TmcCard card;
    if (!card.ok) {
        state.SkipWithError("no TMC table");
        return;
    }
    uint32_t k = 0;
    for (auto _ : state) {
        // A different location every time, so none is found as the last.
        const uint16_t code = card.codes[(k * 7919u) % card.codes.size()];
        // The empty span gives FindLocation no code list, which leaves it to search in the
        // section.
        benchmark::DoNotOptimize(card.table.FindLocation(TmcCard::kTable, code,
                                                         inMemory ? std::span<const uint16_t>(card.codes)
                                                                  : std::span<const uint16_t>()));
        // 7919 shares no factor with 50,000, so the product visits every code before one repeats:
        // positions 0, 7919, 15838, and at k = 7 it wraps to 5433.
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("locations");
}

void BM_TmcFindLocationInMemory(benchmark::State& state) { FindLocations(state, true); }
void BM_TmcFindLocationInSection(benchmark::State& state) { FindLocations(state, false); }
BENCHMARK(BM_TmcFindLocationInMemory);
BENCHMARK(BM_TmcFindLocationInSection);

}  // namespace

BENCHMARK_MAIN();
