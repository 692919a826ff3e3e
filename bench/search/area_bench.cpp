// The city search over a large area table: a generated region of 100,000
// place names laid out as the OSM card builder lays out real cards (one
// one-code token per search code, a trie path from the first letter of the
// name and, of the second kind, from each later word, cut after 12 codes
// with the next code's token as the tail), in a container of 4 KiB pages
// read through a MapDb with the program's 8 MiB page cache.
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
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_sequence.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/name_table.h"
#include "nav/test/temp_dir.h"

namespace {

using namespace nav;

constexpr size_t kNameCount = 100000;
constexpr uint8_t kPageShift = 12;  // 4 KiB container pages
constexpr uint32_t kCacheBytes = 8u << 20;  // as the application opens the map
constexpr int kMaximum = 100;
constexpr int kFirstKind = 1;

// Sections of a map of type 4 without optional groups.
constexpr uint32_t kSecCodePage = 1;
constexpr uint32_t kSecNameTable = 20;
constexpr uint32_t kSecAreaTable = 22;

// Trie paths as the card builder cuts them.
constexpr size_t kPathCodes = 12;

using nav::bench::Sequence;

const std::vector<std::u16string> kOnsets = {
    u"B", u"Br", u"D", u"Dr", u"F", u"Fl", u"G", u"Gr", u"H", u"K", u"Kl", u"L", u"M", u"N", u"P",
    u"Pr", u"R", u"S", u"St", u"Sch", u"T", u"Tr", u"V", u"W", u"Z", u"Ch", u"J", u"Ö", u"É", u"A",
};
const std::vector<std::u16string> kInner = {u"b", u"d", u"g", u"l", u"m", u"n", u"r", u"s", u"t", u"v", u"ch", u"ß"};
const std::vector<std::u16string> kVowels = {u"a", u"e", u"i", u"o", u"u", u"au", u"ei", u"ä", u"ö",
                                             u"ü", u"é", u"è", u"à", u"å", u"ie", u"y"};
const std::vector<std::u16string> kCodas = {u"", u"", u"", u"n", u"r", u"l", u"s", u"ch", u"ng", u"rg", u"t", u"ñ", u"ç"};

std::u16string Pick(Sequence& s, const std::vector<std::u16string>& list) {
    return list[s.Next(static_cast<uint32_t>(list.size()))];
}

std::u16string Word(Sequence& s) {
    std::u16string w = Pick(s, kOnsets) + Pick(s, kVowels);
    const uint32_t more = s.Next(3);
    for (uint32_t k = 0; k < more; ++k) w += Pick(s, kInner) + Pick(s, kVowels);
    return w + Pick(s, kCodas);
}

// 1 to 3 words, joined by spaces and now and then a hyphen.
std::vector<std::u16string> MakeNames() {
    Sequence s(0xA2EA);
    std::vector<std::u16string> names;
    names.reserve(kNameCount);
    for (size_t i = 0; i < kNameCount; ++i) {
        const uint32_t roll = s.Next(20);
        const int words = roll < 10 ? 1 : (roll < 17 ? 2 : 3);
        std::u16string name = Word(s);
        for (int w = 1; w < words; ++w) name += (s.Next(5) == 0 ? u"-" : u" ") + Word(s);
        names.push_back(std::move(name));
    }
    return names;
}

// ---- The card, built as the OSM builder builds its city table ----

uint16_t SearchCodeOf(char16_t letter) {
    if (letter >= u'0' && letter <= u'9') return static_cast<uint16_t>(1 + (letter - u'0'));
    if (letter >= u'A' && letter <= u'Z') return static_cast<uint16_t>(11 + (letter - u'A'));
    return 0;
}

// Search codes of a text; wordStarts gets the code position of each word.
std::vector<uint16_t> SearchCodes(std::u16string_view text, std::vector<size_t>* wordStarts) {
    std::vector<uint16_t> out;
    bool inWord = false;
    for (char16_t c : text) {
        char16_t letters[2] = {0, 0};
        int count = 0;
        search::FoldChar(c, letters, &count);
        if (count == 0) {
            inWord = false;
            continue;
        }
        if (!inWord && wordStarts) wordStarts->push_back(out.size());
        inWord = true;
        for (int k = 0; k < count; ++k) {
            const uint16_t code = SearchCodeOf(letters[k]);
            if (code != 0) out.push_back(code);
        }
    }
    return out;
}

// The shared table holds the ASCII characters the names use, the one
// language slot the others.
struct Characters {
    std::vector<char16_t> shared, own;
    std::vector<uint16_t> tokenCodes;  // ascending; a token's index is its place here

    explicit Characters(const std::vector<std::u16string>& names) {
        std::set<char16_t> a{u'?'}, b;
        for (const auto& n : names) {
            for (char16_t c : n) (c >= 0x20 && c < 0x7F ? a : b).insert(c);
        }
        shared.assign(a.begin(), a.end());
        own.assign(b.begin(), b.end());
        std::set<uint16_t> codes;
        for (char16_t c : a) {
            for (uint16_t code : SearchCodes(std::u16string_view(&c, 1), nullptr)) codes.insert(code);
        }
        for (char16_t c : b) {
            for (uint16_t code : SearchCodes(std::u16string_view(&c, 1), nullptr)) codes.insert(code);
        }
        tokenCodes.assign(codes.begin(), codes.end());
    }

    uint16_t TokenOf(uint16_t code) const {
        return static_cast<uint16_t>(std::lower_bound(tokenCodes.begin(), tokenCodes.end(), code) -
                                     tokenCodes.begin());
    }

    std::vector<uint8_t> Encode(std::u16string_view text) const {
        std::vector<uint8_t> out;
        for (char16_t c : text) {
            auto it = std::lower_bound(shared.begin(), shared.end(), c);
            if (it != shared.end() && *it == c) {
                out.push_back(static_cast<uint8_t>(it - shared.begin() + 1));
                continue;
            }
            it = std::lower_bound(own.begin(), own.end(), c);
            out.push_back(static_cast<uint8_t>(shared.size() + static_cast<size_t>(it - own.begin()) + 1));
        }
        return out;
    }

    cardbuilder::CodePageSpec Spec(int rows) const {
        cardbuilder::CodePageSpec spec;
        spec.tables = {shared, own};
        std::set<char16_t> keys(shared.begin(), shared.end());
        keys.insert(own.begin(), own.end());
        for (char16_t c = u'A'; c <= u'Z'; ++c) keys.insert(c);
        for (char16_t c = u'0'; c <= u'9'; ++c) keys.insert(c);
        std::vector<cardbuilder::CodePageKey> group;
        for (char16_t c : keys) {
            char16_t letters[2] = {0, 0};
            int count = 0;
            search::FoldChar(c, letters, &count);
            cardbuilder::CodePageKey k;
            k.ch = c;
            if (count == 0) {
                k.descriptor = cardbuilder::CodeDescriptor(0);
            } else if (count == 1) {
                k.descriptor = cardbuilder::CodeDescriptor(SearchCodeOf(letters[0]));
            } else {
                const uint16_t second = SearchCodeOf(letters[1]);
                auto it = std::find(spec.expansion.begin(), spec.expansion.end(), second);
                if (it == spec.expansion.end()) it = spec.expansion.insert(spec.expansion.end(), second);
                k.descriptor = cardbuilder::CodeDescriptor(SearchCodeOf(letters[0]),
                                                           static_cast<unsigned>(it - spec.expansion.begin()), 1);
            }
            group.push_back(k);
        }
        spec.groups = {group};
        spec.rowGroups.assign(static_cast<size_t>(rows), 0);
        std::vector<std::vector<uint8_t>> tokens;
        for (uint16_t code : tokenCodes) tokens.push_back({static_cast<uint8_t>(code)});
        spec.tokens.assign(static_cast<size_t>(rows), tokens);
        return spec;
    }
};

// One region (R = 1): its trie and the one of all regions are the same.
// entryFolded gets each area's folded name, in area order.
void BuildTables(const std::vector<std::u16string>& names, const Characters& chars,
                 cardbuilder::NameTableSpec* nameSpec, cardbuilder::AreaTableSpec* areaSpec,
                 std::vector<std::u16string>* entryFolded) {
    struct Candidate {
        std::u16string folded;
        uint32_t text;
        uint32_t city;
    };
    // Every character has its own code, so equal names are equal texts.
    std::map<std::u16string, uint32_t> textIndex;
    std::vector<Candidate> candidates;
    for (size_t k = 0; k < names.size(); ++k) {
        const auto [it, isNew] = textIndex.emplace(names[k], static_cast<uint32_t>(nameSpec->texts.size()));
        if (isNew) {
            std::vector<uint8_t> codes = chars.Encode(names[k]);
            cardbuilder::NameTableText t;
            t.length = static_cast<int>(codes.size());
            t.chars = std::move(codes);
            nameSpec->texts.push_back(std::move(t));
        }
        nameSpec->names.push_back({{0, 0, it->second}});
        areaSpec->placeWords.push_back(static_cast<uint32_t>(k));
        std::u16string folded(2 * names[k].size(), u'\0');
        folded.resize(search::FoldText(names[k], folded.data()));
        candidates.push_back({std::move(folded), it->second, static_cast<uint32_t>(k)});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        if (a.text != b.text) return a.text < b.text;
        return a.city < b.city;
    });
    areaSpec->regionKeys = {{0}};
    areaSpec->regionLists.resize(1);
    areaSpec->tries.resize(2);
    for (const Candidate& c : candidates) {
        const uint32_t entry = static_cast<uint32_t>(areaSpec->entries.size());
        cardbuilder::AreaEntrySpec e;
        e.text = c.text;
        e.reference = c.city;
        areaSpec->entries.push_back(e);
        areaSpec->regionLists[0].push_back(entry);
        entryFolded->push_back(c.folded);
        std::vector<size_t> words;
        const std::vector<uint16_t> codes = SearchCodes(names[c.city], &words);
        for (size_t w = 0; w < words.size(); ++w) {
            cardbuilder::NameTrieEntry t;
            t.entry = entry;
            t.flags = w == 0 ? 0 : search::kTrieSecondKind;
            const size_t to = std::min(codes.size(), words[w] + kPathCodes);
            for (size_t i = words[w]; i < to; ++i) t.labels.push_back(chars.TokenOf(codes[i]));
            t.tailToken = to < codes.size() ? chars.TokenOf(codes[to]) : -1;
            if (t.labels.empty()) continue;
            areaSpec->tries[0].push_back(t);
            areaSpec->tries[1].push_back(std::move(t));
        }
    }
}

// A road tile of one link: the map needs a tile index.
cardbuilder::RoadTileBlocks OneLinkTile() {
    cardbuilder::RoadTileBlocks t;
    t.record.linkCounts = {0, 0, 0, 0, 1};
    t.record.nodeCounts = {0, 0, 0, 0, 2};
    cardbuilder::NetLevelBlock& b = t.net[4];
    b.groups.resize(2);
    b.lengths.push_back(100 | 0xC000);
    b.startNodes.push_back(0);
    b.endNodes.push_back(1);
    b.attrs.push_back(static_cast<uint8_t>(5 << 5));
    b.groups[1].push_back({});
    b.groups[1].push_back({});
    t.geom[4].shapes.resize(1);
    t.geom[4].nodes.push_back({10, 20});
    t.geom[4].nodes.push_back({11, 21});
    return t;
}

// The card file, the names it holds and typed texts that find something.
struct AreaCard {
    test::TempDir dir;
    std::filesystem::path path;
    std::vector<std::u16string> names;
    std::vector<std::u16string> entryFolded;
    std::vector<std::u16string> threeLetters, oneLetter;
    size_t areaBytes = 0;

    AreaCard() {
        names = MakeNames();
        const Characters chars(names);
        cardbuilder::NameTableSpec nameSpec;
        cardbuilder::AreaTableSpec areaSpec;
        BuildTables(names, chars, &nameSpec, &areaSpec, &entryFolded);
        cardbuilder::MapHeaderFields header;
        header.name = "area bench";
        header.mapType = 4;
        header.nameForm = 1;
        header.codeProperties = {0};
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::ContainerOptions options;
        options.pageShift = kPageShift;
        cardbuilder::RoadMapWriter writer(header, options);
        writer.AddTile(OneLinkTile());
        writer.SetLayerSection(kSecCodePage, cardbuilder::BuildCodePageSection(chars.Spec(2)));
        writer.SetLayerSection(kSecNameTable, cardbuilder::BuildNameTableSection(nameSpec));
        std::vector<uint8_t> areas = cardbuilder::BuildAreaTableSection(areaSpec);
        areaBytes = areas.size();
        writer.SetLayerSection(kSecAreaTable, std::move(areas));
        path = dir / "areas.zfs";
        std::string error;
        if (!writer.WriteFile(path, &error)) {
            std::fprintf(stderr, "area bench: card not written: %s\n", error.c_str());
            std::abort();
        }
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
};

AreaCard& Card() {
    static AreaCard card;
    return card;
}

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
    size_t k = 0;
    int64_t found = 0, queries = 0;
    for (auto _ : state) {
        const int n = s.Search(typed[k], out.data());
        benchmark::DoNotOptimize(out.data());
        found += n;
        ++queries;
        if (++k == typed.size()) k = 0;
    }
    state.SetItemsProcessed(queries);
    state.counters["areas_per_query"] = queries ? static_cast<double>(found) / static_cast<double>(queries) : 0;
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
