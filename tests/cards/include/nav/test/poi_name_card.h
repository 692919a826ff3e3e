// A small card for the point name searches: the one-region RegionCard
// (region 0 "Texas"; area entries 0 "Houston" and 1 "Paris", which are
// also the name index's area rows 0 and 1) with feature type 0 and a POI
// set as extra file 0, written with the card builder's low-level writers
// in 256-byte pages so that the readers' walks cross pages.
//
// Feature type 0, all in tile 0 (column 0, row 0; link 0, side 0):
//
//   feature  names (class)                          category  point     area row
//   0        "Alpenhaus" (0)                        21        (10, 20)  0 Houston
//   1        "Bergsee" (0)                          22        (40, 20)  1 Paris
//   2        "Berghof" (0)                          21        (12, 30)  1
//   3        "Bergwald" (3)                         21        (14, 30)  1
//   4        "Seeblick" (0), "Bergblick" (1)        30        (50, 60)  1
//   5        "Alm" (0), kPoiNameCardLongName (1)    30        (70, 60)  1
//
// Entries in order: 0 Alpenhaus, 1 Bergsee, 2 Berghof, 3 Bergwald, 4
// Seeblick, 5 Bergblick, 6 Alm, 7 the long name. The region row lists
// every entry under 0xFFFF and each under its feature's category; area
// rows as above. The trie lists every entry by the letters of each word.
// Category index: key 0 code 20 (sub-keys 21 and 22), key 1 code 21, key
// 2 code 22, key 3 code 30, one item each but 20.
//
// POI set (extra file 0), tile 0 at (0, 0), record r = list position r:
//   0 .. 79   "Berg NN" (NN = 00 .. 79), one run from position 0
//   80        "Xenia"       starts a second run, followed by
//   81, 82    "Bad Quelle", "Bach"  (that run is skipped for a B text)
//   83        "Alte Bruecke" starts a third run (several words)
//   84        "Zoo"
// All but "Zoo" under the search keys of "B" (GetSearchKeys), in that
// order. Under the first key of "Z": "Zoo" starting a run, then the
// flagged entries (bit 30) 83 and 5, in that order. Under every key of
// "A" (several): "Alte Bruecke" alone, starting a run.
#pragma once

#include <memory>
#include <string>

#include "nav/cardbuilder/category_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_layer.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/test/region_card.h"

namespace nav::test {

// 64 characters: a row holds 63, so " (Alm)" is never appended.
inline constexpr char16_t kPoiNameCardLongName[] =
    u"Bergrestaurant Panorama Obere Alm und Gasthof zum Weissen Hirsch";
inline constexpr int kPoiNameCardEntries = 8;
inline constexpr int kPoiNameCardPois = 85;

// The category index above, which the guide card shares.
cardbuilder::CategoryIndexSpec PoiCardCategories();

class PoiNameCard final {
public:
    PoiNameCard();
    ~PoiNameCard();
    PoiNameCard(const PoiNameCard&) = delete;
    PoiNameCard& operator=(const PoiNameCard&) = delete;

    // Writes the card and the POI set and opens every reader: 0, or the
    // first error.
    int Open();

    MapDb& db() { return region.db(); }
    search::FeatureSet Set();
    search::PoiReaders Poi();
    // The engine's readers: the card's search readers, set A and set B
    // both the feature type 0 readers.
    search::AddressReaders Readers();

    RegionCard region;
    search::FeatureTileSet tiles;
    search::FeatureTable table;
    search::NameIndex names;
    search::CategoryIndex categories;
    search::PoiTileIndex poiIndex;
    search::PoiTileReader poiTiles;
    search::PoiFile poiFile;
    search::PoiDetailFile poiDetails;

private:
    std::unique_ptr<ContainerFile> set_;
    bool extraSet_ = false;
};

}  // namespace nav::test
