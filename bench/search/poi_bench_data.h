// The data of the point-search benchmarks, generated once and cached under
// the build folder (regenerated when missing or when kPoiBenchDataVersion
// changes):
//
// - the nearby card: 10,000 level-0 tiles (100 x 100, longitude 8 to 12
//   and latitude 46 to 50 degrees) holding 1,000,000 points of feature
//   type 0, 100 a tile, each with a generated name in one of 39 categories
//   of 8 groups; the category index, the feature table, the feature tile
//   set and the name index of one region (its rows by category and its
//   name trie), written with the card builder's section writers over a
//   road layer of dead-end links (one tile record per feature tile);
// - the POI card: the road map of the Liechtenstein extract as mkcard
//   builds it (roads with names, places), and on it a POI set of 200,000
//   points with generated names, each a little off a road node, written by
//   the card builder's POI set writer.
//
// The layout of the points (names, categories, cells) is made again on
// every run from fixed sequences, so the benchmarks can check answers
// against it without reading the card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nav::bench {

// Bumped whenever what the generators write changes.
inline constexpr int kPoiBenchDataVersion = 1;

// ---- The nearby card ----
inline constexpr int kNearbyColumns = 100;
inline constexpr int kNearbyRows = 100;
inline constexpr int16_t kNearbyColumn0 = 200;  // 8 degrees east
inline constexpr int16_t kNearbyRow0 = 1150;    // 46 degrees north
inline constexpr uint32_t kNearbyTilePoints = 100;
inline constexpr uint32_t kNearbyPoints = kNearbyColumns * kNearbyRows * kNearbyTilePoints;
inline constexpr int kNearbyGroups = 8;
inline constexpr int kNearbyCategoriesPerGroup = 5;
inline constexpr uint16_t kNearbyFirstCategoryCode = 88;

// The points of the nearby card in feature (= entry) order: tile t (of
// column kNearbyColumn0 + t % 100, row kNearbyRow0 + t / 100) holds
// features t x 100 to t x 100 + 99, by category item within the tile.
struct NearbyLayout {
    std::vector<std::u16string> names;    // as stored (title case, plain letters)
    std::vector<std::u16string> letters;  // their search letters, upper case
    std::vector<uint16_t> item;           // category item (1 to 39; item i is code 88 + i)
    std::vector<int16_t> cellX, cellY;    // offsets in the tile

    int16_t ColumnOf(uint32_t feature) const {
        return static_cast<int16_t>(kNearbyColumn0 + feature / kNearbyTilePoints % kNearbyColumns);
    }
    int16_t RowOf(uint32_t feature) const {
        return static_cast<int16_t>(kNearbyRow0 + feature / kNearbyTilePoints / kNearbyColumns);
    }
};

// Makes the layout (about a second).
NearbyLayout MakeNearbyLayout();

// The card's map file: written into cacheRoot/nearby1m unless it is there
// for this version. Empty with the reason in error on failure.
std::filesystem::path EnsureNearbyCard(const std::filesystem::path& cacheRoot, const NearbyLayout& layout,
                                       std::string* error);

// ---- The POI card ----
inline constexpr uint32_t kPoiSetPoints = 200000;
inline constexpr const char* kPoiSetName = "Bench";

struct PoiCardFiles {
    std::filesystem::path map;  // the road map
    std::filesystem::path set;  // the POI set (upidb/Bench.upi)
};

// The names of the set's points, in the order they were given to the set
// writer (generated; the set keeps each with its position).
std::vector<std::u16string> MakePoiNames();

// Builds the Liechtenstein road map from extract and the set on it into
// cacheRoot/poi200k unless they are there for this version. False with
// the reason.
bool EnsurePoiCard(const std::filesystem::path& cacheRoot, const std::filesystem::path& extract,
                   const std::vector<std::u16string>& names, PoiCardFiles* out, std::string* error);

// The folder the data is cached in: $NAV_BENCH_DATA, else the build
// folder's bench-data.
std::filesystem::path BenchDataRoot();

}  // namespace nav::bench
