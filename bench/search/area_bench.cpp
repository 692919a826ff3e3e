// The city search over a large area table: a generated region of 100,000
// place names, written as an OpenStreetMap extract and made into a card by
// the card builder (so the table is laid out as real cards hold it), in a
// container of 4 KiB pages read through a MapDb with the program's 8 MiB
// page cache.
//
// Targets (Release): warm three-letter queries >= 5,000 per second, warm
// one-letter queries >= 500 per second, the first query of a freshly
// opened database < 20 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_queries.h"
#include "generated_names.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_text.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/name_table.h"
#include "nav/test/temp_dir.h"
#include "place_grid_osm.h"

namespace {

using namespace nav;

constexpr size_t kNameCount = 100000;
constexpr uint8_t kPageShift = 12;  // 4 KiB container pages, the card builder's default
constexpr uint32_t kCacheBytes = 8u << 20;  // as the application opens the map
constexpr int kMaximum = 100;
constexpr int kFirstKind = 1;
// Places outside every country boundary belong to this one: one search
// region of level 3 and 4 cities.
constexpr const char* kCountry = "de";

// The map as the program opens it, with the readers of a city search.
struct Session {
    ContainerFile* file;
    MapDb db;
    search::CodePage page;
    search::NameTable names;
    search::AreaTable table;

    explicit Session(ContainerFile* f) : file(f) {
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        int err = db.Open(file, kCacheBytes);
        const MapHeader* header = err == 0 ? GetMapHeader(&db) : nullptr;
        if (header) NumberMapLayersFor(db.layers(), *header, false);
        if (err == 0 && !header) err = -1;
        if (err == 0) err = page.Open(&db, false);
        if (err == 0) err = names.Open(&db);
        if (err == 0) err = table.Open(&db, &page);
        if (err == 0) err = table.SelectRegion(0);
        if (err != 0) {
            std::fprintf(stderr, "area bench: card not opened (%d)\n", err);
            std::abort();
        }
    }
    ~Session() {
        table.Close();
        names.Close();
        page.Close();
        db.Close();
    }

    int Search(const std::u16string& typed, uint32_t* out) {
        std::vector<search::CodedChar> chars(typed.size());
        for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
        return table.SearchAreas(names, kFirstKind, static_cast<int>(chars.size()), chars.data(), kMaximum, out);
    }
};

// The card file, the names it holds and typed texts that find something.
struct AreaCard {
    test::TempDir dir;
    std::filesystem::path path;
    std::vector<std::u16string> names;
    std::vector<std::u16string> entryFolded;
    std::vector<std::u16string> threeLetters, oneLetter;
    size_t areaBytes = 0;

    AreaCard() {
        names = bench::MakeNames(kNameCount, 0xA2EA);
        Build();
        ReadEntries();
        // Typed texts: the first letters of names spread over the list.
        std::set<std::u16string> seen;
        for (size_t k = 0; k < names.size() && threeLetters.size() < 64; k += 1543) {
            std::u16string letters;
            for (char16_t c : names[k]) {
                if (search::IsSearchLetter(c) && letters.size() < 3) letters += c;
            }
            if (letters.size() == 3 && seen.insert(letters).second) threeLetters.push_back(letters);
        }
        for (const char16_t* c : {u"B", u"S", u"K", u"M", u"A", u"T", u"W", u"E", u"G", u"Z"}) oneLetter.push_back(c);
    }

    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "area bench: %s\n", what.c_str());
        std::abort();
    }

    void Build() {
        const std::string osm = (dir / "areas.osm").string();
        if (!bench::WritePlaceGridOsm(osm, names)) Fail("the extract cannot be written");
        path = dir / "areas.zfs";
        const auto start = std::chrono::steady_clock::now();
        cardbuilder::OsmBuildStats stats;
        std::string error;
        if (!bench::BuildOsmCardFile(osm, path, kCountry, &stats, &error)) Fail("card not built: " + error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr,
                     "area bench: card of %zu cities (%zu names, %zu search regions, %zu uncodable) built in %.1f s\n",
                     stats.cities, stats.cityNames, stats.searchRegions, stats.uncodable, seconds);
        if (stats.searchRegions != 1 || stats.cities != names.size()) {
            Fail("the places are not the cities of one region");
        }
    }

    // Each area's folded name, in area order, read back from the card; they
    // must be the generated names, or the searches would be timed on
    // another table than the one generated.
    void ReadEntries() {
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        ContainerFile file{1};
        if (file.OpenHostFile(path) != 0) Fail("container not opened");
        if (file.pageShift() != kPageShift) Fail("the card's pages are not of 4 KiB");
        Session s(&file);
        const uint8_t section = s.db.layers().Section(kSlotAreaTable);
        const std::unique_ptr<MapStream> stream = OpenMapStream(&s.db, section);
        areaBytes = stream ? static_cast<size_t>(SectionBytesOf(*stream)) : 0;
        std::vector<std::u16string> generated;
        for (const std::u16string& n : names) generated.push_back(Folded(n));
        for (uint32_t e = 0; e < s.table.areaCount(); ++e) {
            uint32_t text = 0, first = 0;
            int nameClass = 0, slot = 0;
            bool flag = false;
            if (s.table.GetArea(e, &text, &nameClass, &slot, &flag) != 0) Fail("an area cannot be read");
            const int length = s.names.GetTextRange(text, &first);
            std::u16string name(static_cast<size_t>(std::max(length, 0)), u'\0');
            if (length > 0) {
                name.resize(static_cast<size_t>(std::max(0, s.names.ReadText(first, slot, length, name.data()))));
            }
            entryFolded.push_back(Folded(name));
        }
        std::vector<std::u16string> held = entryFolded;
        std::sort(generated.begin(), generated.end());
        std::sort(held.begin(), held.end());
        if (held != generated) Fail("the card's areas are not the generated names");
    }

    static std::u16string Folded(const std::u16string& text) {
        std::u16string folded(2 * text.size(), u'\0');
        folded.resize(search::FoldText(text, folded.data()));
        return folded;
    }
};

AreaCard& Card() {
    static AreaCard card;
    return card;
}

struct OpenFile {
    ContainerFile file{1};
    OpenFile() {
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        if (file.OpenHostFile(Card().path) != 0) {
            std::fprintf(stderr, "area bench: container not opened\n");
            std::abort();
        }
    }
};

ContainerFile& File() {
    static OpenFile f;
    return f.file;
}

// The first areas whose folded name begins with the typed letters: what
// a search of the first kind must answer while the typed text is shorter
// than a trie path.
std::vector<uint32_t> Expected(const std::u16string& typed) {
    std::u16string folded(2 * typed.size(), u'\0');
    folded.resize(search::FoldText(typed, folded.data()));
    const auto& all = Card().entryFolded;
    std::vector<uint32_t> out;
    for (size_t e = 0; e < all.size() && out.size() < static_cast<size_t>(kMaximum); ++e) {
        if (all[e].compare(0, folded.size(), folded) == 0) out.push_back(static_cast<uint32_t>(e));
    }
    return out;
}

void WarmQueries(benchmark::State& state, const std::vector<std::u16string>& typed) {
    Session s(&File());
    std::vector<uint32_t> out(kMaximum);
    // One checked pass, which also fills the cache: the warm case.
    for (const auto& t : typed) {
        const int n = s.Search(t, out.data());
        if (std::vector<uint32_t>(out.begin(), out.begin() + std::max(n, 0)) != Expected(t)) {
            state.SkipWithError("a search answered other areas than the names hold");
            return;
        }
    }
    state.counters["areas_per_query"] = bench::TimeQueries(state, typed, [&](const std::u16string& t) {
        const int n = s.Search(t, out.data());
        benchmark::DoNotOptimize(out.data());
        return n;
    });
    state.counters["card_areas_kib"] = static_cast<double>(Card().areaBytes) / 1024.0;
}

// Target >= 5,000 per second.
void BM_AreaSearchThreeLettersWarm(benchmark::State& state) { WarmQueries(state, Card().threeLetters); }
BENCHMARK(BM_AreaSearchThreeLettersWarm)->Unit(benchmark::kMicrosecond);

// Target >= 500 per second.
void BM_AreaSearchOneLetterWarm(benchmark::State& state) { WarmQueries(state, Card().oneLetter); }
BENCHMARK(BM_AreaSearchOneLetterWarm)->Unit(benchmark::kMicrosecond);

// Target < 20 ms: the first query after the map and the readers were
// opened (the opening itself is not timed), typed texts in turn.
void BM_AreaSearchFirstQueryCold(benchmark::State& state) {
    ContainerFile& file = File();
    const auto& typed = Card().threeLetters;
    std::vector<uint32_t> out(kMaximum);
    size_t k = 0;
    int64_t found = 0, queries = 0;
    uint64_t pages = 0;
    for (auto _ : state) {
        auto s = std::make_unique<Session>(&file);
        const ContainerFile::Stats before = file.stats();
        const auto start = std::chrono::steady_clock::now();
        const int n = s->Search(typed[k], out.data());
        const auto stop = std::chrono::steady_clock::now();
        const ContainerFile::Stats after = file.stats();
        pages += after.pagesInflated - before.pagesInflated + after.pagesReadPlain - before.pagesReadPlain;
        benchmark::DoNotOptimize(out.data());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        s.reset();
        found += n;
        ++queries;
        if (++k == typed.size()) k = 0;
    }
    const double perQuery = queries ? 1.0 / static_cast<double>(queries) : 0;
    state.counters["areas_per_query"] = static_cast<double>(found) * perQuery;
    state.counters["pages_per_query"] = static_cast<double>(pages) * perQuery;
}
BENCHMARK(BM_AreaSearchFirstQueryCold)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
