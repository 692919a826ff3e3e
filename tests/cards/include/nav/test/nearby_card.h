// A small card for the nearby searches: 5 x 5 level-0 tiles, columns and
// rows -2 to 2 (negative tile numbers included), with the points of
// feature type 0 (set A) at known cells, two regions of names with their
// letter tries, a category tree, and a POI set as extra file 0 whose tiles
// are numbered from the map's tile (-2, -2). Written in 256-byte pages so
// that the readers' walks cross pages.
//
// Map units are 1e-5 degree; the centre used by the tests is kCentre, the
// middle of tile (0, 0).
//
// Categories (key: code, items):
//   key 0: code 10  "customs"  item 0 (code 0 of the tiles: set A leaves it
//          out unless the category is chosen)
//   key 1: code 100 "food"     item 1; key 3 lies below it
//   key 2: code 200 "hotels"   item 2
//   key 3: code 300 "cafes"    item 3
//
// Points of tile (0, 0), cells from its origin:
//   ZOLL       item 0  (2050, 2000)   50 units east of the centre
//   ADLER      item 1  (2100, 2000)
//   BAEREN     item 1  (2000, 2300)
//   KRONE      item 1  (2500, 2500)   } one name (the same placement
//   KRONE      item 2  (2500, 2500)   } reference) in two categories
//   OLD MILL   item 1  (2000, 1700)   a name of class 2
//   MILL HOUSE item 1  (2000, 1650)   a name of class 3
//   POST HOTEL item 2  (1600, 2000)
//   FERN       item 2  (3900, 3900)   } one placement reference at two
// and in tile (1, 0):                   } cells, the farther met first
//   FERN       item 2  (100, 2000)    }
// and in every tile kCafesPerTile points "CAFE n" of item 3 on a grid
// (200 + 800 (i mod 5), 200 + 800 (i div 5)), n counting from 1 over the
// tiles in tile order: 550 cafes, all within 16 km of the centre.
// Features (one placement each, entry = feature) go tile by tile; region
// 0 holds the entries below regionSplit(), region 1 the rest.
//
// POI set (name offsets shared by equal names, as a set that stores each
// name once): set tile (2, 2) = map tile (0, 0): records 0 ALPHA at
// (2600, 2000), 1 ALPHA at (2200, 2000), 2 BETA at (2000, 2400); set tile
// (3, 2) = map tile (1, 0): records 3 ALPHA at (100, 2000), 4 GAMMA at
// (500, 2000).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_point.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/test/text_card.h"

namespace nav::test {

inline constexpr MapPoint kNearbyCentre{2000, 2000};
inline constexpr int kNearbyCafesPerTile = 22;
inline constexpr uint16_t kNearbyCustoms = 10;
inline constexpr uint16_t kNearbyFood = 100;
inline constexpr uint16_t kNearbyHotels = 200;
inline constexpr uint16_t kNearbyCafes = 300;

// One point of the card as written.
struct NearbyCardPoint {
    int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
    uint16_t item = 0;
    uint16_t category = 0;
    std::u16string name;
    uint32_t feature = 0;  // = its entry
};

class NearbyCard {
public:
    // unnamedPoi: the POI set has a record without a name (record 2, at
    // (1900, 2000) of set tile (2, 2)) stored right before BETA's, so
    // that its empty name starts where BETA's does; later records move up
    // by one.
    explicit NearbyCard(bool unnamedPoi = false);
    ~NearbyCard();
    NearbyCard(const NearbyCard&) = delete;
    NearbyCard& operator=(const NearbyCard&) = delete;

    // Writes and opens the card, its readers and the POI set: 0 or the
    // first error. The map origin becomes the card's (0/0, where the
    // metres per map unit are known) until the card is deleted.
    int Open();

    MapDb& db() { return card.db(); }
    const std::vector<NearbyCardPoint>& points() const { return points_; }
    // The entries of the points named so (in entry order).
    std::vector<uint32_t> EntriesNamed(std::u16string_view name) const;
    uint32_t regionSplit() const { return regionSplit_; }

    TextCard card;
    search::CodePage page;
    search::FeatureTileSet tiles;
    search::FeatureTable features;
    search::CategoryIndex categories;
    search::NameIndex names;
    search::PoiTileIndex poiIndex;
    search::PoiTileReader poiTiles;
    search::PoiFile poiFile;
    search::PoiDetailFile poiDetails;

private:
    std::vector<NearbyCardPoint> points_;
    uint32_t regionSplit_ = 0;
    bool unnamedPoi_ = false;
    std::unique_ptr<ContainerFile> set_;
    MapOrigin savedOrigin_;
    bool originSet_ = false;
};

}  // namespace nav::test
