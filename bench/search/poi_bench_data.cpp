/*
 * Generates the point-search benchmarks' two data sets from fixed sequences and keeps them in a
 * cache folder that later runs reuse. Each Ensure function asks Cached first, then builds in a
 * sibling folder from FreshFolder and ends in Commit, which writes the version file and moves the
 * folder into place. The nearby card is written from the same NearbyLayout the benchmarks check
 * answers against, so layout and cached card have to stay in step. The POI card puts generated
 * points beside the roads of a map extract and has the set writer store them.
 */
#include "poi_bench_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "bench_sequence.h"
#include "generated_names.h"
#include "poi_bench_letters.h"
#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_poi_sets.h"
#include "nav/cardbuilder/osm_points.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/search/name_index.h"
#include "nav/test/text_card.h"
#include "nav/text/text.h"

#ifndef NAV_BENCH_DATA_DIR
// Fallback when the build defines no folder: a path relative to the working directory.
#define NAV_BENCH_DATA_DIR "bench-data"
#endif

namespace nav::bench {

namespace {

namespace fs = std::filesystem;

// Feature group 0 (sections 24 to 27 in the numbering of the text cards).
constexpr uint32_t kSecTiles = 24;
constexpr uint32_t kSecFeatureTable = 25;
constexpr uint32_t kSecNameIndex = 26;
constexpr uint32_t kSecCategories = 27;
// Used both for the links each tile gets and for the modulo that picks a feature's link, so a link
// number stays within 0 to 3.
constexpr int kLinksPerTile = 4;
constexpr size_t kTriePathCodes = 12;  // as the card builder cuts trie paths
constexpr uint16_t kLaterWordFlag = 0x8000;
constexpr uint8_t kNameSlot = 1;
constexpr int32_t kTileUnits = 4000;
constexpr const char* kVersionFile = "generator-version";

// Cached compares the whole file with this text, newline included, for example "nearby1m 1\n", so
// writer and check must share it.
std::string VersionText(const std::string& what) {
    return what + " " + std::to_string(kPoiBenchDataVersion) + "\n";
}

// A missing, empty or differing version file counts as a miss, and so does a missing data file.
// The error_code overload makes a failed file query a miss as well instead of an exception.
bool Cached(const fs::path& dir, const std::string& what, const std::vector<fs::path>& files) {
    std::ifstream in(dir / kVersionFile);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str() != VersionText(what)) return false;
    std::error_code ec;
    for (const fs::path& f : files) {
        if (!fs::is_regular_file(f, ec)) return false;
    }
    return true;
}

// A fresh folder beside dir to generate into; moved onto dir once whole.
bool FreshFolder(const fs::path& dir, fs::path* work, std::string* error) {
    std::error_code ec;
    *work = dir;
    // concat extends the last path component, giving "nearby1m.new" beside "nearby1m"; the /
    // operator would put the work folder inside the one it is to replace.
    work->concat(".new");
    // Clears what an interrupted run may have left, so no stale file is moved into the cache with
    // the new ones.
    fs::remove_all(*work, ec);
    fs::create_directories(*work, ec);
    if (ec) *error = "cannot create " + work->string() + ": " + ec.message();
    return !ec;
}

bool Commit(const fs::path& work, const fs::path& dir, const std::string& what, std::string* error) {
    {
        // The enclosing block closes the file before the folder holding it is renamed.
        std::ofstream out(work / kVersionFile);
        out << VersionText(what);
        if (!out) {
            *error = "cannot write " + (work / kVersionFile).string();
            return false;
        }
    }
    std::error_code ec;
    // A rename cannot replace a folder that still has files in it, so the old data goes first. A
    // stop between the two calls leaves no dir, which the next run sees as a miss.
    fs::remove_all(dir, ec);
    fs::rename(work, dir, ec);
    if (ec) *error = "cannot move " + work.string() + " to " + dir.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

fs::path BenchDataRoot() {
    // A variable that is set but empty counts as unset.
    const char* env = std::getenv("NAV_BENCH_DATA");
    return env && *env ? fs::path(env) : fs::path(NAV_BENCH_DATA_DIR);
}

// ---- The nearby card ----

NearbyLayout MakeNearbyLayout() {
    // The seeds and the order of the draws fix the layout: for each tile first its 100 items, then
    // an x and a y per point. Changing either no longer matches a card already cached, so
    // kPoiBenchDataVersion has to be raised with it.
    NearbyLayout l;
    const std::vector<std::u16string> generated = MakeNames(kNearbyPoints, 0x1F0C4);
    l.names.reserve(kNearbyPoints);
    l.letters.reserve(kNearbyPoints);
    for (const auto& n : generated) {
        l.names.push_back(PlainName(n));
        l.letters.push_back(SearchLetters(l.names.back(), nullptr));
    }
    Sequence seq(0x7E4B);
    const uint32_t items = kNearbyGroups * kNearbyCategoriesPerGroup;
    l.item.resize(kNearbyPoints);
    l.cellX.resize(kNearbyPoints);
    l.cellY.resize(kNearbyPoints);
    for (uint32_t t = 0; t < kNearbyPoints / kNearbyTilePoints; ++t) {
        // Item 0 stays empty: the single pass of set A passes over it.
        const auto first = l.item.begin() + t * kNearbyTilePoints;
        for (auto it = first; it != first + kNearbyTilePoints; ++it) {
            *it = static_cast<uint16_t>(1 + seq.Next(items - 1));
        }
        // Sorting brings equal items together, so that EnsureNearbyCard can describe each category
        // of a tile by the place where its run starts.
        std::sort(first, first + kNearbyTilePoints);
        for (uint32_t p = 0; p < kNearbyTilePoints; ++p) {
            l.cellX[t * kNearbyTilePoints + p] = static_cast<int16_t>(seq.Next(kTileUnits));
            l.cellY[t * kNearbyTilePoints + p] = static_cast<int16_t>(seq.Next(kTileUnits));
        }
    }
    return l;
}

fs::path EnsureNearbyCard(const fs::path& cacheRoot, const NearbyLayout& l, std::string* error) {
    const fs::path dir = cacheRoot / "nearby1m";
    const fs::path map = dir / "nearby1m.zfs";
    if (Cached(dir, "nearby1m", {map})) return map;
    fs::path work;
    if (!FreshFolder(dir, &work, error)) return {};
    std::fprintf(stderr, "poi bench data: writing %s (1,000,000 points) ...\n", map.string().c_str());

    test::TextCard writer;
    writer.header.name = "nearby bench";
    writer.header.mapType = 4;
    writer.header.codeProperties = {9, 0, 30, 34};
    // Gives letter i the token i, which is why the trie labels below can be computed as letter
    // minus 'A'.
    writer.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(LetterTokens(2)));
    const uint32_t tileCount = kNearbyColumns * kNearbyRows;
    for (uint32_t t = 0; t < tileCount; ++t) {
        // Must agree with NearbyLayout's ColumnOf and RowOf: tile 250 lies at column 200 + 50 and
        // row 1150 + 2, as they return for features 25000 to 25099.
        writer.AddTile(static_cast<int16_t>(kNearbyColumn0 + t % kNearbyColumns),
                       static_cast<int16_t>(kNearbyRow0 + t / kNearbyColumns), kLinksPerTile);
    }

    // Categories: group g (code g + 1) holds the categories of codes
    // 88 + 5g to 92 + 5g, one item each (item i is category i).
    cardbuilder::CategoryIndexSpec cats;
    for (int g = 0; g < kNearbyGroups; ++g) {
        cardbuilder::CategoryKeySpec k;
        k.code = static_cast<uint16_t>(g + 1);
        for (int c = 0; c < kNearbyCategoriesPerGroup; ++c) {
            // Sub-keys are positions in cats.keys, where the 8 groups come first. Group 2,
            // category 3 gives 8 + 10 + 3 = 21, the key of item 13 (code 101); the groups
            // therefore have to be pushed before the categories.
            k.subKeys.push_back(static_cast<uint16_t>(kNearbyGroups + g * kNearbyCategoriesPerGroup + c));
        }
        cats.keys.push_back(k);
    }
    for (int i = 0; i < kNearbyGroups * kNearbyCategoriesPerGroup; ++i) {
        cardbuilder::CategoryKeySpec k;
        k.code = static_cast<uint16_t>(kNearbyFirstCategoryCode + i);
        // The way back to the group's position: item 13 has parent 13 / 5 = 2.
        k.parent = static_cast<uint16_t>(i / kNearbyCategoriesPerGroup);
        k.items = 1;
        cats.keys.push_back(k);
    }
    writer.SetSection(kSecCategories, cardbuilder::BuildCategoryIndexSection(cats));

    {
        // The block frees the million feature specs before the name index is built.
        std::map<uint32_t, cardbuilder::FeatureTileSpec> tiles;
        cardbuilder::FeatureTableSpec table;
        table.groupCount = tileCount;
        table.features.reserve(kNearbyPoints);
        for (uint32_t t = 0; t < tileCount; ++t) {
            cardbuilder::FeatureTileSpec& tile = tiles[t];
            tile.firstFeature = t * kNearbyTilePoints;
            for (uint32_t p = 0; p < kNearbyTilePoints; ++p) {
                const uint32_t a = t * kNearbyTilePoints + p;
                // One entry per run of equal items, with the run's first point: items 3, 3, 7 give
                // {3, 0} and {7, 2}. This relies on the layout being sorted within the tile.
                if (p == 0 || l.item[a] != l.item[a - 1]) tile.items.push_back({l.item[a], p});
                tile.points.push_back({l.cellX[a], l.cellY[a]});
                cardbuilder::FeatureSpec f;
                f.group = t;
                f.category = static_cast<uint16_t>(kNearbyFirstCategoryCode + l.item[a]);
                f.link = static_cast<uint16_t>(a % kLinksPerTile);
                f.side = static_cast<uint8_t>(a % 4);
                // Adding to 3000000 keeps seven digits for every feature, 3000000 to 3999999, and
                // makes each number different.
                f.phone = "+41 " + std::to_string(3000000 + a);
                cardbuilder::FeatureNameSpec n;
                n.slot = kNameSlot;
                n.chars = test::FixtureCodes(l.names[a]);
                f.names.push_back(std::move(n));
                table.features.push_back(std::move(f));
            }
        }
        writer.SetSection(kSecTiles, cardbuilder::BuildFeatureTileSetSection(tiles));
        writer.SetSection(kSecFeatureTable, cardbuilder::BuildFeatureTableSection(table));
    }

    {
        // Name index of one region: entry a is feature a's only placement;
        // the region's row lists each category code's entries and then all
        // (0xFFFF); no city rows.
        cardbuilder::NameIndexSpec index;
        index.entryCount = kNearbyPoints;
        index.regionFirst = {0};
        // The ordered map yields the row's codes ascending with 0xFFFF last, and entries are
        // appended in ascending order.
        std::map<uint16_t, std::vector<uint32_t>> codes;
        for (uint32_t a = 0; a < kNearbyPoints; ++a) {
            codes[static_cast<uint16_t>(kNearbyFirstCategoryCode + l.item[a])].push_back(a);
        }
        std::vector<uint32_t> all(kNearbyPoints);
        for (uint32_t a = 0; a < kNearbyPoints; ++a) all[a] = a;
        codes[search::NameIndex::kAllCodes] = std::move(all);
        std::vector<cardbuilder::NameIndexRowCode> row;
        for (auto& [code, entries] : codes) row.push_back({code, std::move(entries)});
        index.regionRows.push_back(std::move(row));
        // The trie: a path from the name's first letter and from each later
        // word's, as the card builder lays them.
        std::vector<cardbuilder::NameTrieEntry> trie;
        trie.reserve(kNearbyPoints * 2);
        for (uint32_t a = 0; a < kNearbyPoints; ++a) {
            std::vector<size_t> words;
            // The word starts are offsets into the letters, not into the name: "AB CD" gives
            // "ABCD" with starts 0 and 2. A path thus runs on into the following words.
            const std::u16string letters = SearchLetters(l.names[a], &words);
            for (size_t w = 0; w < words.size(); ++w) {
                cardbuilder::NameTrieEntry e;
                e.entry = a;
                e.flags = w == 0 ? 0 : kLaterWordFlag;
                // With 15 letters and words at 0 and 5, the first path takes letters 0 to 11 and
                // has letter 12 as its tail; the second takes 5 to 14 and has none (-1).
                const size_t to = std::min(letters.size(), words[w] + kTriePathCodes);
                for (size_t i = words[w]; i < to; ++i) e.labels.push_back(static_cast<uint16_t>(letters[i] - u'A'));
                e.tailToken = to < letters.size() ? letters[to] - u'A' : -1;
                trie.push_back(std::move(e));
            }
        }
        index.tries = {std::move(trie)};
        writer.SetSection(kSecNameIndex, cardbuilder::BuildNameIndexSection(index));
    }
    if (writer.Open() != 0) {
        *error = "the nearby card cannot be written";
        return {};
    }
    std::error_code ec;
    // The copy already bears its final name in the work folder, so the path in map becomes valid
    // once Commit has renamed the folder.
    fs::copy_file(writer.dir / "text.zfs", work / map.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = "cannot copy the nearby card: " + ec.message();
        return {};
    }
    if (!Commit(work, dir, "nearby1m", error)) return {};
    return map;
}

// ---- The POI card ----

std::vector<std::u16string> MakePoiNames() { return MakeNames(kPoiSetPoints, 0x9017); }

bool EnsurePoiCard(const fs::path& cacheRoot, const fs::path& extract, const std::vector<std::u16string>& names,
                   PoiCardFiles* out, std::string* error) {
    const fs::path dir = cacheRoot / "poi200k";
    // Both paths are filled in before the cache check, so a hit returns them too; after a failure
    // they may name files that do not exist.
    out->map = dir / "navimap.zfs";
    out->set = dir / "upidb" / (std::string(kPoiSetName) + ".upi");
    if (Cached(dir, "poi200k", {out->map, out->set})) return true;
    fs::path work;
    if (!FreshFolder(dir, &work, error)) return false;
    std::fprintf(stderr, "poi bench data: writing %s (200,000 POIs on %s) ...\n", dir.string().c_str(),
                 extract.filename().string().c_str());

    cardbuilder::OsmRoadSet roads;
    cardbuilder::OsmPlaceSet places;
    cardbuilder::OsmCardOptions options;
    options.country = "li";
    cardbuilder::OsmBuildStats stats;
    std::unique_ptr<cardbuilder::RoadMapWriter> writer;
    // The order matters: the map is built from the roads and places just read, and the first step
    // to fail ends the chain with its reason in error.
    if (!cardbuilder::ReadOsmRoads(extract.string(), &roads, error) ||
        !cardbuilder::ReadOsmPlaces(extract.string(), &places, error) ||
        !cardbuilder::BuildRoadMap(roads, options, &writer, &stats, error, &places) ||
        !writer->WriteFile(work / out->map.filename(), error)) {
        return false;
    }
    writer.reset();

    // Each point a few metres off a node of a named road, the roads taken
    // in turn with a stride so the points spread over the whole map.
    std::vector<const cardbuilder::OsmRoad*> named;
    for (const auto& r : roads.roads) {
        // Roads without coordinates are left out because a node index is drawn from coords.size()
        // below. The pointers refer into roads, which must stay unchanged while they are in use.
        if (!r.name.empty() && !r.coords.empty()) named.push_back(&r);
    }
    if (named.empty()) {
        *error = "the extract has no named road";
        return false;
    }
    static const char* kAmenities[] = {"restaurant", "cafe", "pub", "fuel", "pharmacy", "bank", "fast_food"};
    cardbuilder::OsmPointSet points;
    points.points.reserve(names.size());
    Sequence seq(0xB0A7);
    for (size_t k = 0; k < names.size(); ++k) {
        // Road and node are both drawn by index, so a road can come up repeatedly.
        const cardbuilder::OsmRoad& r = *named[seq.Next(static_cast<uint32_t>(named.size()))];
        const auto& [lon, lat] = r.coords[seq.Next(static_cast<uint32_t>(r.coords.size()))];
        cardbuilder::OsmPoint p;
        p.id = static_cast<int64_t>(k + 1);
        // Gives -40 to 40, and -27 to 27 for the latitude: a degree of longitude is shorter here,
        // so the two reach about equally far in metres. The cast comes before the subtraction to
        // keep it signed.
        p.lon = lon + static_cast<int32_t>(seq.Next(81)) - 40;  // within about 30 m
        p.lat = lat + static_cast<int32_t>(seq.Next(55)) - 27;
        // The amenities rotate, so point 9 gets entry 2, "pub". Every point has the tag, and the
        // request "amenity=*" below can match them all.
        p.tags = {{"amenity", kAmenities[k % std::size(kAmenities)]}, {"name", Utf16ToUtf8String(names[k])}};
        points.points.push_back(std::move(p));
    }
    cardbuilder::OsmPoiSetRequest request;
    if (!cardbuilder::ParsePoiSetRequest(std::string(kPoiSetName) + ":amenity=*", &request, error)) return false;
    auto floorTile = [](int32_t v) {
        // Division truncates toward zero, so a negative value off a tile edge needs one tile less:
        // -4500 gives -1, then -2, hence -8000, while -8000 stays as it is.
        const int32_t q = v / kTileUnits;
        return (v % kTileUnits != 0 && v < 0 ? q - 1 : q) * kTileUnits;
    };
    std::vector<cardbuilder::OsmPoiSetStats> setStats;
    if (!cardbuilder::WriteOsmPoiSets(points, {request}, floorTile(roads.minLon), floorTile(roads.minLat), work,
                                      &setStats, error)) {
        return false;
    }
    // The benchmarks expect one record per generated name, so a set that dropped points is refused
    // before it can be cached.
    if (setStats.size() != 1 || setStats[0].points != names.size()) {
        *error = "the set holds " + std::to_string(setStats.empty() ? 0 : setStats[0].points) + " points, not " +
                 std::to_string(names.size());
        return false;
    }
    return Commit(work, dir, "poi200k", error);
}

}  // namespace nav::bench
