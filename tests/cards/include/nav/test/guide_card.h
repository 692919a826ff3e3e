// A small card with the five point-of-interest guide types (2, 3, 5, 6 and
// 7) for the guide searches and the detail reads, written with the card
// builder's low-level writers in 256-byte pages so that the readers' walks
// cross pages.
//
// The card is the one-region RegionCard (region 0 "Texas"; its area
// entries 0 "Houston" and 1 "Paris", which are also the name indexes'
// area rows 0 and 1; places, names, areas and postcodes as RegionCard
// gives them) with a second road tile and all five optional feature
// groups present (map header feature flags 0x1C000000). Road tiles: tile
// 0 at column 0, row 0 (one link), tile 1 at column 5, row 6 (two links).
//
// Every guide type holds the same five points (feature index = number
// below), each type in its own four sections (tile set, feature table,
// name index, category index), so that a test attaches one type at a time
// (Set(type)):
//
//   feature  name(s) (class)              category  tile  point     link/side  area row
//   0        "Alpenblick" (0)             21        0     (10, 20)  0 / 0      0 Houston
//   1        "Bergsee" (0)                22        0     (40, 20)  0 / 1      0 Houston
//   2        "Berghof" (0)                21        1     (12, 30)  1 / 2      1 Paris
//   3        "Seeblick" (0), "Lakeview"   30        1     (50, 60)  0 / 3      1 Paris
//            (1, an alternative name)
//   4        "Waldrand" (3)               30        1     (70, 60)  1 / 0      1 Paris
//
// Entries (placements) in order: 0 Alpenblick, 1 Bergsee, 2 Berghof, 3
// Seeblick, 4 Lakeview, 5 Waldrand. The region row lists every entry
// under 0xFFFF and each under its feature's category; area row 0 lists
// entries 0 and 1, row 1 entries 2 to 5, the same way. The region's trie
// lists every entry by the letters of each word (SearchCardTriePaths).
//
// Category index of every type: key 0 code 20 (no parent; sub-keys 21 and
// 22; no items), key 1 code 21 (parent 20; item 0), key 2 code 22
// (parent 20; item 1), key 3 code 30 (no parent; item 2). Tile 0: items
// 0 (feature 0) and 1 (feature 1); tile 1: items 0 (feature 2) and 2
// (features 3 and 4).
//
// Attribute words (the fixed detail fields, little-endian u32 words w0,
// w1, w2, cut to the type's size: type 2 all three, types 3 and 5 w0 and
// w1, type 6 the low byte of w0, type 7 w0): see kGuideWords. Feature 4
// has all words 0.
//
// Detail records: text k (1-based, in the order of the record's lengths)
// of feature f in type t is GuideText(t, f, k); for a five-language text
// of type 5 its variant v (0 to 4) is GuideText(5, f, k, v). Feature 4
// has no texts. In type 5, feature 2's text 2 variant 2 is 200 bytes long
// and crosses a page edge of the card: feature 1's text 1 is padded with
// 'x' to put it there (Open answers -1000 when no padding can). Type 7 feature 0's text 19 is 300 bytes.
// Type 2's record bytes: byte 4 = 10 + f, byte 11 = 20 + f, word 12 =
// 1000 + f, word 14 = 2000 + f, byte 16 = 30 + f.
// Titles: "guide type <t>".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/search/category_index.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/test/region_card.h"

namespace nav::test {

inline constexpr std::array<int, 5> kGuideTypes = {2, 3, 5, 6, 7};
inline constexpr int kGuideFeatures = 5;
inline constexpr int kGuideEntries = 6;

// The attribute words w0, w1, w2 of each feature.
inline constexpr std::array<std::array<uint32_t, 3>, kGuideFeatures> kGuideWords = {{
    {0x00000007u, 0x00000001u, 0x00000010u},
    {0x00000003u, 0x00000000u, 0x00000000u},
    {0x00000005u, 0x00000001u, 0x00000010u},
    {0x00000001u, 0x00000003u, 0x00000000u},
    {0x00000000u, 0x00000000u, 0x00000000u},
}};

// Detail text k (1-based) of feature f in guide type t: "T<t>F<f>K<k>",
// and for the variants of a five-language text of type 5 "T5F<f>K<k>-<v>"
// (variant v >= 0). Feature 4 has none (""). The long texts named above
// start with that stem and are filled with 'x'.
std::string GuideText(int type, int feature, int k, int variant = -1);

// The readers of one guide type, opened by GuideCard::Open.
struct GuideReaders {
    search::FeatureTileSet tiles;
    search::FeatureTable table;
    search::NameIndex names;
    search::CategoryIndex categories;
};

class GuideCard final {
public:
    GuideCard();
    ~GuideCard();
    GuideCard(const GuideCard&) = delete;
    GuideCard& operator=(const GuideCard&) = delete;

    // Writes the card and opens the RegionCard readers and every guide
    // type's four readers: 0, or the first error (-1000: the card could
    // not be written as described).
    int Open();

    MapDb& db() { return region.db(); }
    // The readers of guide type t (2, 3, 5, 6 or 7).
    GuideReaders& Readers(int type);
    search::FeatureSet Set(int type);
    // Attaches guide type t to the engine as its feature data.
    void Attach(search::SearchEngine& engine, int type);

    RegionCard region;

private:
    std::array<std::unique_ptr<GuideReaders>, kGuideTypes.size()> readers_;
};

}  // namespace nav::test
