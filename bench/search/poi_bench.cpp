// The point-of-interest readers on a generated card: 100,000 features of
// type 0 with generated names over 50 tiles of 2,000 points each, their
// category index (8 groups of 5 categories), name index (100 cities and
// one region, one trie) and tile set, made with the card builder's section
// writers, in a container of 4 KiB pages read through a MapDb with the
// program's 8 MiB page cache; and a POI set of 20,000 records over 100
// tiles as the card's extra file.
//
// Targets (Release): NameIndex::SearchSorted, warm three-letter queries
// >= 5,000 per second; FeatureTable::ReadRecord >= 500,000 per second;
// FeatureTileSet, a 2,000-point tile loaded with all its points >= 20,000
// tiles per second; PoiFile::ReadRecord >= 200,000 per second. Reads in
// table and file order are the targets' cases; the features read at a
// stride that changes tile every time and the POI records read in list
// (name) order, which jumps about the set's pages, are shown beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "bench_queries.h"
#include "generated_names.h"
#include "poi_bench_letters.h"
#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/test/text_card.h"

namespace {

using namespace nav;

constexpr uint32_t kFeatureCount = 100000;
constexpr uint32_t kTilePoints = 2000;
constexpr uint32_t kTileCount = kFeatureCount / kTilePoints;
constexpr int16_t kTileColumns = 10;
constexpr int kLinksPerTile = 4;
constexpr uint32_t kCityCount = 100;
constexpr int kGroups = 8;
constexpr int kCategoriesPerGroup = 5;
constexpr uint16_t kFirstCategoryCode = 88;
constexpr uint8_t kPageShift = 12;          // 4 KiB container pages, the card builder's default
constexpr uint32_t kCacheBytes = 8u << 20;  // as the application opens the map
constexpr int kMaximum = 100;
constexpr size_t kTriePathCodes = 12;  // as the card builder cuts trie paths
constexpr uint16_t kLaterWordFlag = 0x8000;
constexpr uint8_t kNameSlot = 1;
constexpr uint32_t kPoiTiles = 100;
constexpr uint32_t kPoiPerTile = 200;
constexpr uint32_t kPoiCount = kPoiTiles * kPoiPerTile;
// Feature group 0 (slots 139 to 142) in the numbering of the text cards.
constexpr uint32_t kSecTiles = 24;
constexpr uint32_t kSecFeatureTable = 25;
constexpr uint32_t kSecNameIndex = 26;
constexpr uint32_t kSecCategories = 27;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "poi bench: %s\n", what.c_str());
    std::abort();
}

std::vector<uint8_t> Ascii(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::vector<uint8_t> Ascii(const std::string& text) { return {text.begin(), text.end()}; }

// The card: its sections made by the writers, written by the text card's
// road map writer (4 KiB pages) and reopened here with the program's
// cache.
struct PoiCard {
    test::TextCard writer;
    std::vector<std::u16string> names;     // of feature (= entry) a
    std::vector<std::u16string> letters;   // their search letters
    std::vector<std::vector<size_t>> words;
    std::vector<uint16_t> category;        // of feature a
    std::vector<std::u16string> threeLetters;
    std::filesystem::path setPath;
    std::vector<std::u16string> poiNames;
    std::vector<uint32_t> poiListOrder;    // the record of each list position

    PoiCard() {
        const std::vector<std::u16string> generated = bench::MakeNames(kFeatureCount, 0x9017);
        for (const auto& n : generated) names.push_back(bench::PlainName(n));
        words.resize(names.size());
        for (size_t a = 0; a < names.size(); ++a) letters.push_back(bench::SearchLetters(names[a], &words[a]));
        Build();
        BuildPoiSet();
        std::set<std::u16string> seen;
        for (size_t a = 0; a < letters.size() && threeLetters.size() < 64; a += 1543) {
            const std::u16string typed = letters[a].substr(0, 3);
            if (typed.size() == 3 && seen.insert(typed).second) threeLetters.push_back(typed);
        }
    }

    void Build() {
        writer.header.mapType = 4;
        writer.header.codeProperties = {9, 0, 30, 34};
        writer.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(bench::LetterTokens(2)));
        for (uint32_t t = 0; t < kTileCount; ++t) {
            writer.AddTile(static_cast<int16_t>(t % kTileColumns), static_cast<int16_t>(t / kTileColumns),
                           kLinksPerTile);
        }
        // Categories: group g (code g + 1) holds categories of codes
        // 88 + 5g to 92 + 5g, one item each (item i is category i).
        cardbuilder::CategoryIndexSpec cats;
        for (int g = 0; g < kGroups; ++g) {
            cardbuilder::CategoryKeySpec k;
            k.code = static_cast<uint16_t>(g + 1);
            for (int c = 0; c < kCategoriesPerGroup; ++c) {
                k.subKeys.push_back(static_cast<uint16_t>(kGroups + g * kCategoriesPerGroup + c));
            }
            cats.keys.push_back(k);
        }
        for (int i = 0; i < kGroups * kCategoriesPerGroup; ++i) {
            cardbuilder::CategoryKeySpec k;
            k.code = static_cast<uint16_t>(kFirstCategoryCode + i);
            k.parent = static_cast<uint16_t>(i / kCategoriesPerGroup);
            k.items = 1;
            cats.keys.push_back(k);
        }
        writer.SetSection(kSecCategories, cardbuilder::BuildCategoryIndexSection(cats));

        // Features by tile, within a tile by item (category).
        bench::Sequence seq(0xCA7E);
        std::map<uint32_t, cardbuilder::FeatureTileSpec> tiles;
        cardbuilder::FeatureTableSpec table;
        table.groupCount = kTileCount;
        for (uint32_t t = 0; t < kTileCount; ++t) {
            std::vector<uint16_t> items(kTilePoints);
            for (auto& i : items) i = static_cast<uint16_t>(seq.Next(kGroups * kCategoriesPerGroup));
            std::sort(items.begin(), items.end());
            cardbuilder::FeatureTileSpec& tile = tiles[t];
            tile.firstFeature = t * kTilePoints;
            for (uint32_t p = 0; p < kTilePoints; ++p) {
                const uint32_t a = t * kTilePoints + p;
                if (p == 0 || items[p] != items[p - 1]) tile.items.push_back({items[p], p});
                tile.points.push_back({static_cast<int16_t>(seq.Next(4000)), static_cast<int16_t>(seq.Next(4000))});
                category.push_back(static_cast<uint16_t>(kFirstCategoryCode + items[p]));
                cardbuilder::FeatureSpec f;
                f.group = t;
                f.category = category.back();
                f.link = static_cast<uint16_t>(a % kLinksPerTile);
                f.side = static_cast<uint8_t>(a % 4);
                if (a % 10 == 0) f.code = "R" + std::to_string(a % 997);
                f.phone = "+423 " + std::to_string(2300000 + a);
                cardbuilder::FeatureNameSpec n;
                n.slot = kNameSlot;
                n.chars = test::FixtureCodes(names[a]);
                f.names.push_back(std::move(n));
                table.features.push_back(std::move(f));
            }
        }
        writer.SetSection(kSecTiles, cardbuilder::BuildFeatureTileSetSection(tiles));
        writer.SetSection(kSecFeatureTable, cardbuilder::BuildFeatureTableSection(table));

        // Name index: entry a is feature a's only placement. City rows
        // (feature a lies in city a % 100), then the region's row; each
        // row lists its category codes and 0xFFFF.
        cardbuilder::NameIndexSpec index;
        index.entryCount = kFeatureCount;
        index.regionFirst = {0};
        auto row = [&](auto inRow) {
            std::map<uint16_t, std::vector<uint32_t>> codes;
            for (uint32_t a = 0; a < kFeatureCount; ++a) {
                if (!inRow(a)) continue;
                codes[category[a]].push_back(a);
                codes[search::NameIndex::kAllCodes].push_back(a);
            }
            std::vector<cardbuilder::NameIndexRowCode> out;
            for (auto& [code, entries] : codes) out.push_back({code, std::move(entries)});
            return out;
        };
        for (uint32_t c = 0; c < kCityCount; ++c) {
            index.areaRows.push_back(row([c](uint32_t a) { return a % kCityCount == c; }));
        }
        index.regionRows.push_back(row([](uint32_t) { return true; }));
        // The trie: a path from the name's first letter and from each later
        // word's, as the card builder lays them.
        std::vector<cardbuilder::NameTrieEntry> trie;
        for (uint32_t a = 0; a < kFeatureCount; ++a) {
            const std::u16string& l = letters[a];
            for (size_t w = 0; w < words[a].size(); ++w) {
                cardbuilder::NameTrieEntry e;
                e.entry = a;
                e.flags = w == 0 ? 0 : kLaterWordFlag;
                const size_t from = words[a][w];
                const size_t to = std::min(l.size(), from + kTriePathCodes);
                for (size_t i = from; i < to; ++i) e.labels.push_back(static_cast<uint16_t>(l[i] - u'A'));
                e.tailToken = to < l.size() ? l[to] - u'A' : -1;
                trie.push_back(std::move(e));
            }
        }
        index.tries = {std::move(trie)};
        writer.SetSection(kSecNameIndex, cardbuilder::BuildNameIndexSection(index));
        if (writer.Open() != 0) Fail("the card cannot be written");
    }

    // A POI set: records in tile order with eight detail texts, its list
    // in name order, one detail group per first letter.
    void BuildPoiSet() {
        cardbuilder::PoiSetSpec spec;
        spec.identifier = "bench set";
        bench::Sequence seq(0x5E7);
        for (uint32_t t = 0; t < kPoiTiles; ++t) {
            cardbuilder::PoiSetTile tile;
            tile.x = static_cast<int16_t>(t % 10);
            tile.y = static_cast<int16_t>(t / 10);
            tile.firstRecord = t * kPoiPerTile;
            for (uint32_t p = 0; p < kPoiPerTile; ++p) {
                tile.points.push_back({static_cast<int16_t>(seq.Next(4000)), static_cast<int16_t>(seq.Next(4000))});
                const uint32_t r = t * kPoiPerTile + p;
                std::u16string name = names[r * 5].substr(0, search::kPoiNameMax - 1);
                poiNames.push_back(name);
                cardbuilder::PoiSetRecord rec;
                rec.tile = t;
                rec.entry = static_cast<uint16_t>(p);
                rec.name = Ascii(name);
                rec.texts = {Ascii("Hauptstrasse " + std::to_string(r % 200)), Ascii("9490"), Ascii("Vaduz"),
                             Ascii("+423 " + std::to_string(2300000 + r)),
                             Ascii("https://example.org/p" + std::to_string(r)),
                             Ascii("Mo-Fr 08:00-18:00"), Ascii("camping, caravans"), Ascii("Open all year round")};
                spec.records.push_back(std::move(rec));
            }
            spec.tiles.push_back(std::move(tile));
        }
        poiListOrder.resize(kPoiCount);
        std::iota(poiListOrder.begin(), poiListOrder.end(), 0u);
        std::stable_sort(poiListOrder.begin(), poiListOrder.end(),
                         [&](uint32_t x, uint32_t y) { return poiNames[x] < poiNames[y]; });
        std::map<uint8_t, std::vector<uint32_t>> groups;
        for (uint32_t p = 0; p < kPoiCount; ++p) {
            const uint32_t r = poiListOrder[p];
            spec.list.push_back({r, spec.records[r].name});
            const std::u16string l = bench::SearchLetters(poiNames[r], nullptr);
            groups[static_cast<uint8_t>(l.empty() ? 0 : l[0] - u'A' + 1)].push_back(p);
        }
        for (auto& [key, entries] : groups) spec.groups.push_back({key, false, std::move(entries)});
        const std::vector<uint8_t> bytes = cardbuilder::BuildPoiSetContainer(spec);
        setPath = writer.dir / "bench.upi";
        std::ofstream out(setPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) Fail("the POI set cannot be written");
    }
};

PoiCard& Card() {
    static PoiCard card;
    return card;
}

// The map as the program opens it, with the point readers.
struct Session {
    ContainerFile file{1};
    ContainerFile setFile{2};
    MapDb db;
    TileIndex tileIndex;
    search::CodePage page;
    search::CategoryIndex categories;
    search::FeatureTileSet tiles;
    search::FeatureTable features;
    search::NameIndex index;
    search::PoiTileIndex poiIndex;
    search::PoiTileReader poiTiles;
    search::PoiFile poi;

    Session() {
        PoiCard& card = Card();
        int err = file.OpenHostFile(card.writer.dir / "text.zfs");
        if (err == 0 && file.pageShift() != kPageShift) Fail("the card's pages are not of 4 KiB");
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        if (err == 0) err = db.Open(&file, kCacheBytes);
        const MapHeader* header = err == 0 ? GetMapHeader(&db) : nullptr;
        if (header) NumberMapLayersFor(db.layers(), *header, false);
        if (err == 0 && !header) err = -1;
        if (err == 0) err = tileIndex.Open(&db);
        if (err == 0) err = page.Open(&db, false);
        if (err == 0) err = categories.Load(&db, 0, {});
        if (err == 0) err = tiles.Open(&db, &tileIndex, 0);
        if (err == 0) err = features.Open(&db, &tiles, 0);
        if (err == 0) err = index.Open(&db, 0, &page);
        if (err == 0) {
            page.SelectRegion(0);
            err = index.Select(categories, 0, -1, search::NameIndex::kAllCodes);
        }
        if (err != 0) Fail("card not opened (" + std::to_string(err) + ")");
        err = setFile.OpenHostFile(card.setPath);
        if (err == 0) err = db.SetExtraFile(&setFile, kCacheBytes);
        if (err == 0) err = poiIndex.Open(&db, 0);
        if (err == 0) err = poiTiles.Open(&poiIndex, &db, 0);
        if (err == 0) err = poi.Open(&db, 0, &poiTiles);
        if (err != 0) Fail("POI set not opened (" + std::to_string(err) + ")");
    }
    ~Session() {
        poi.Close();
        poiTiles.Close();
        poiIndex.Close();
        db.SetExtraFile(nullptr, 0);
        index.Close();
        features.Close();
        tiles.Close();
        categories.Close();
        page.Close();
        tileIndex.Close();
        db.Close();
    }

    int Search(const std::u16string& typed, uint32_t* out) {
        std::vector<search::CodedChar> chars(typed.size());
        for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
        return index.SearchSorted(features, static_cast<int>(chars.size()), chars.data(), kMaximum, out);
    }
};

Session& Open() {
    static Session s;
    return s;
}

// The entries, ascending, one of whose words begins the typed letters
// (the letters run on over the spaces between words, as they are typed).
std::vector<uint32_t> Expected(const std::u16string& typed) {
    const PoiCard& card = Card();
    std::vector<uint32_t> out;
    for (uint32_t a = 0; a < kFeatureCount; ++a) {
        for (size_t w : card.words[a]) {
            if (card.letters[a].compare(w, typed.size(), typed) == 0) {
                out.push_back(a);
                break;
            }
        }
    }
    return out;
}

// Target >= 5,000 per second.
void BM_PoiNameSearchThreeLettersWarm(benchmark::State& state) {
    Session& s = Open();
    const auto& typed = Card().threeLetters;
    // The names as stored must be the generated ones, or the timing would
    // be of another table.
    for (uint32_t a = 0; a < kFeatureCount; a += 97) {
        std::array<char16_t, 256> name{};
        int length = 0, language = 0, cls = 0;
        if (s.features.GetEntryName(a, &length, name.data(), &language, &cls) < 0 ||
            std::u16string(name.data(), static_cast<size_t>(std::max(length, 0))) != Card().names[a]) {
            state.SkipWithError("the card's names are not the generated ones");
            return;
        }
    }
    std::vector<uint32_t> out(kMaximum);
    // One checked pass, which also fills the cache: the warm case. The
    // answer must be the first of the entries a word of which begins with
    // the typed letters, none skipped. It may stop short of the maximum:
    // each trie result's collection stops once the maximum is held, an
    // entry listed twice at one position (two words with the same start)
    // counting twice, and duplicates are dropped only afterwards.
    int shortAnswers = 0;
    for (const auto& t : typed) {
        const int n = s.Search(t, out.data());
        const std::vector<uint32_t> all = Expected(t);
        const size_t full = std::min(all.size(), static_cast<size_t>(kMaximum));
        if (n <= 0 || static_cast<size_t>(n) > full ||
            !std::equal(out.begin(), out.begin() + n, all.begin())) {
            state.SkipWithError("a search answered other entries than the names hold");
            return;
        }
        if (static_cast<size_t>(n) < full) ++shortAnswers;
    }
    state.counters["entries_per_query"] = bench::TimeQueries(state, typed, [&](const std::u16string& t) {
        const int n = s.Search(t, out.data());
        benchmark::DoNotOptimize(out.data());
        return n;
    });
    state.counters["short_answers"] = shortAnswers;
    state.counters["queries_checked"] = static_cast<double>(typed.size());
}
BENCHMARK(BM_PoiNameSearchThreeLettersWarm)->Unit(benchmark::kMicrosecond);

// Target >= 500,000 per second. Arg 0: features in table order (as the
// category and nearby lists walk them); 1: a stride that changes tile at
// every read.
void BM_FeatureReadRecord(benchmark::State& state) {
    Session& s = Open();
    const bool stride = state.range(0) != 0;
    search::FeatureRecord rec;
    if (s.features.ReadRecord(4321, 0, &rec) != 1 ||
        std::u16string(rec.name.data(), rec.nameLength) != Card().names[4321] || rec.link != 4321 % kLinksPerTile) {
        state.SkipWithError("a record is not the feature written");
        return;
    }
    uint32_t a = 0;
    int64_t reads = 0;
    for (auto _ : state) {
        if (s.features.ReadRecord(a, 0, &rec) != 1) {
            state.SkipWithError("a record cannot be read");
            return;
        }
        benchmark::DoNotOptimize(&rec);
        ++reads;
        a = stride ? (a + kTilePoints + 7) % kFeatureCount : (a + 1) % kFeatureCount;
    }
    state.SetItemsProcessed(reads);
}
BENCHMARK(BM_FeatureReadRecord)->Arg(0)->Arg(1);

// Target >= 20,000 tiles per second: two 2,000-point tiles in turn, each
// loaded and all its points read.
void BM_FeatureTileLoad(benchmark::State& state) {
    Session& s = Open();
    int32_t tile = 0;
    int64_t loads = 0, sum = 0;
    for (auto _ : state) {
        if (s.tiles.LoadTileNo(tile) != 0 || s.tiles.pointCount() != kTilePoints) {
            state.SkipWithError("a tile cannot be loaded");
            return;
        }
        for (uint32_t i = 0; i < kTilePoints; ++i) {
            int16_t x = 0, y = 0;
            s.tiles.GetPoint(i, &x, &y);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
        ++loads;
        tile = tile == 0 ? 17 : 0;
    }
    state.SetItemsProcessed(loads);
}
BENCHMARK(BM_FeatureTileLoad);

// Target >= 200,000 per second. Arg 0: records in file (tile) order; 1:
// in list (name) order, as the set's list page reads them.
void BM_PoiReadRecord(benchmark::State& state) {
    Session& s = Open();
    const bool listed = state.range(0) != 0;
    const PoiCard& card = Card();
    if (s.poi.count() != kPoiCount) {
        state.SkipWithError("the set does not hold the records written");
        return;
    }
    search::PoiRecord rec;
    for (uint32_t r = 0; r < kPoiCount; r += 191) {
        if (s.poi.ReadRecord(r, &rec) != 1 ||
            std::u16string(rec.name.data()) != card.poiNames[r] || rec.textLength[2] != 5) {
            state.SkipWithError("a record is not the one written");
            return;
        }
    }
    const ContainerFile::Stats before = s.setFile.stats();
    uint32_t k = 0;
    int64_t reads = 0;
    for (auto _ : state) {
        const uint32_t r = listed ? card.poiListOrder[k] : k;
        if (s.poi.ReadRecord(r, &rec) != 1) {
            state.SkipWithError("a record cannot be read");
            return;
        }
        benchmark::DoNotOptimize(&rec);
        ++reads;
        if (++k == kPoiCount) k = 0;
    }
    const ContainerFile::Stats after = s.setFile.stats();
    state.SetItemsProcessed(reads);
    // Pages inflated or read again because the extra file's cache no longer
    // held them.
    state.counters["pages_per_read"] =
        reads ? static_cast<double>(after.pagesInflated - before.pagesInflated + after.pagesReadPlain -
                                    before.pagesReadPlain) / static_cast<double>(reads)
              : 0;
    state.counters["set_kib"] = static_cast<double>(std::filesystem::file_size(card.setPath)) / 1024.0;
    state.counters["set_pages"] = static_cast<double>(s.setFile.SpannedPageCount());
}
BENCHMARK(BM_PoiReadRecord)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
