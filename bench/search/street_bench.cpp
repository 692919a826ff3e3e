// The street table of a large region: a generated town of 50,000 named
// streets and one long street numbered along all of its 500 links, written
// as an OpenStreetMap extract and made into a card by the card builder, in
// a container of 4 KiB pages read through a MapDb with the program's 8 MiB
// page cache.
//
// Targets (Release): warm three-letter street-name searches >= 2,000 per
// second; the numbers of the last link of the 500-link street < 100 us
// (every earlier link skipped); MatchNumber >= 2 million per second.
#include <benchmark/benchmark.h>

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
#include "nav/core/bit_set.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/text/text.h"
#include "nav/test/temp_dir.h"
#include "place_grid_osm.h"

namespace {

using namespace nav;

// Generated names repeat now and then; this many give 50,000 streets.
constexpr size_t kNameCount = 56000;
constexpr size_t kStreetCount = 50000;
constexpr int kNumberedLinks = 500;
constexpr const char* kNumberedName = "Lange Nummernstraße";
constexpr uint32_t kCacheBytes = 8u << 20;
constexpr const char* kCountry = "de";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "street bench: %s\n", what.c_str());
    std::abort();
}

struct StreetCard {
    test::TempDir dir;
    std::filesystem::path path;
    std::vector<std::u16string> names;
    std::vector<std::u16string> threeLetters;

    StreetCard() {
        names = bench::MakeNames(kNameCount, 0x57EE7);
        const std::string osm = (dir / "streets.osm").string();
        if (!bench::WriteStreetGridOsm(osm, names, kNumberedLinks, kNumberedName)) Fail("the extract cannot be written");
        path = dir / "streets.zfs";
        const auto start = std::chrono::steady_clock::now();
        cardbuilder::OsmBuildStats stats;
        std::string error;
        if (!bench::BuildOsmCardFile(osm, path, kCountry, &stats, &error)) Fail("card not built: " + error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "street bench: card of %zu street names built in %.1f s\n", stats.streetNames, seconds);
        if (stats.streetNames < kStreetCount) Fail("fewer streets than the region should hold");
        std::set<std::u16string> seen;
        for (size_t k = 0; k < names.size() && threeLetters.size() < 64; k += 773) {
            std::u16string letters;
            for (char16_t c : names[k]) {
                if (search::IsSearchLetter(c) && letters.size() < 3) letters += c;
            }
            if (letters.size() == 3 && seen.insert(letters).second) threeLetters.push_back(letters);
        }
    }
};

StreetCard& Card() {
    static StreetCard card;
    return card;
}

// The map as the program opens it, with the readers of a street search.
struct Session {
    ContainerFile file{1};
    MapDb db;
    search::CodePage page;
    RoadNameLayer roadNames;
    search::HouseNumberTable table;
    int32_t first = 0, count = 0;

    Session() {
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        if (file.OpenHostFile(Card().path) != 0) Fail("container not opened");
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        int err = db.Open(&file, kCacheBytes);
        const MapHeader* header = err == 0 ? GetMapHeader(&db) : nullptr;
        if (header) NumberMapLayersFor(db.layers(), *header, false);
        if (err == 0 && !header) err = -1;
        if (err == 0) err = page.Open(&db, false);
        if (err == 0) err = roadNames.Open(&db);
        if (err == 0) err = table.Open(&db, &page, roadNames.nameCount());
        if (err == 0) err = table.SelectPlaceStreets(0, true, -1);
        if (err == 0) err = table.GetRegionStreets(&first, &count);
        if (err != 0) Fail("card not opened (" + std::to_string(err) + ")");
    }
    ~Session() {
        table.Close();
        roadNames.Close();
        page.Close();
        db.Close();
    }

    int Search(const std::u16string& typed, BitSet* result) {
        std::vector<search::CodedChar> chars(typed.size());
        for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
        result->SetRange(static_cast<uint32_t>(first), static_cast<uint32_t>(first + count));
        return table.FindStreetsByName(roadNames, 1, static_cast<int>(chars.size()), chars.data(), -1, result, nullptr,
                                       nullptr);
    }

    // The numbered street's index, its link count read.
    int32_t NumberedStreet(uint32_t* links) {
        BitSet found;
        std::u16string typed;
        for (char16_t c : Utf8ToUtf16String(kNumberedName)) {
            if (search::IsSearchLetter(c)) typed += c;
        }
        if (Search(typed, &found) <= 0) Fail("the numbered street is not found by its name");
        for (uint32_t s = found.Lowest(); s <= found.Highest(); ++s) {
            if (!found.Test(s)) continue;
            search::StreetLinks l;
            if (table.ReadStreetLinks(static_cast<int32_t>(s), &l) > 0 && l.linkCount() >= kNumberedLinks) {
                *links = l.linkCount();
                return static_cast<int32_t>(s);
            }
        }
        Fail("the numbered street has not its links");
    }
};

// Target >= 2,000 per second.
void BM_StreetSearchThreeLettersWarm(benchmark::State& state) {
    Session s;
    const auto& typed = Card().threeLetters;
    BitSet result;
    // A pass that fills the cache and checks that each finds something.
    for (const auto& t : typed) {
        if (s.Search(t, &result) <= 0) {
            state.SkipWithError("a three-letter search found no street");
            return;
        }
    }
    state.counters["streets_per_query"] = bench::TimeQueries(state, typed, [&](const std::u16string& t) {
        const int n = s.Search(t, &result);
        benchmark::DoNotOptimize(result.Bytes().data());
        return n;
    });
}
BENCHMARK(BM_StreetSearchThreeLettersWarm)->Unit(benchmark::kMicrosecond);

// Target < 100 us: the last link's numbers, every earlier link skipped.
void BM_ReadLinkNumbersLastLink(benchmark::State& state) {
    Session s;
    uint32_t links = 0;
    const int32_t street = s.NumberedStreet(&links);
    search::LinkNumberBlock block;
    if (!s.table.ReadLinkNumbers(links - 1, &block)) {
        state.SkipWithError("the last link has no numbers");
        return;
    }
    for (auto _ : state) {
        const bool ok = s.table.ReadLinkNumbers(links - 1, &block);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(&block);
    }
    state.counters["street"] = street;
    state.counters["links"] = links;
}
BENCHMARK(BM_ReadLinkNumbersLastLink)->Unit(benchmark::kMicrosecond);

// Target >= 2 million per second: typed numbers against the ranges of the
// numbered street, all modes.
void BM_MatchNumber(benchmark::State& state) {
    Session s;
    uint32_t links = 0;
    s.NumberedStreet(&links);
    std::vector<search::HouseNumberRange> ranges;
    for (uint32_t k = 0; k < links; ++k) {
        search::LinkNumberBlock block;
        if (!s.table.ReadLinkNumbers(k, &block)) continue;
        for (int i = 0; i < block.setCount; ++i) {
            if (block.firstSide[i].form) ranges.push_back(block.firstSide[i]);
            if (block.secondSide[i].form) ranges.push_back(block.secondSide[i]);
        }
    }
    if (ranges.empty()) {
        state.SkipWithError("the numbered street has no ranges");
        return;
    }
    const char* typed[] = {"1", "17", "250", "999", "1000", "12a", "7"};
    size_t k = 0, t = 0;
    int64_t matches = 0, calls = 0;
    for (auto _ : state) {
        int position = 0;
        int32_t distance = 0;
        matches += s.table.MatchNumber(typed[t], ranges[k], &position, static_cast<int>(calls % 3), &distance, nullptr);
        ++calls;
        if (++k == ranges.size()) k = 0;
        if (++t == std::size(typed)) t = 0;
    }
    state.SetItemsProcessed(calls);
    state.counters["matched"] = calls ? static_cast<double>(matches) / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_MatchNumber);

}  // namespace

BENCHMARK_MAIN();
