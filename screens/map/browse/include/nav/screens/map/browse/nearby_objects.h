// The named objects near a tapped road: the map's own searchable points
// (feature type 0) and the POIs of the map's POI index, at most five,
// nearest first.
//
// The search reads only the level-0 tile that holds the tapped road, in
// the units of that tile's grid. It reaches the point readers through the
// two interfaces below (the calls it makes, no more), so the map's search
// readers and the tests' in-memory readers serve alike; without readers
// nothing is found.
//
// Thread: the user-interface thread; the readers are the caller's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

inline constexpr int kMaxNearby = 5;
// Placement class that is never offered.
inline constexpr uint8_t kHiddenPlacementClass = 3;

// What the position page of a chosen feature shows (the feature table's
// record of a placement).
struct NearbyFeatureRecord {
    int16_t tileX = 0, tileY = 0;    // the level-0 tile of the point
    int16_t pointX = 0, pointY = 0;  // the point inside it
    LinkRef link;                    // the road the feature lies on
    uint8_t side = 0;
    std::u16string code;
    std::u16string phone;
    std::u16string name;             // the placement's name
};

// A POI record: its point, its eight texts (1 to 8) and its name.
struct NearbyPoiRecord {
    int16_t tileX = 0, tileY = 0;
    int16_t pointX = 0, pointY = 0;
    std::array<std::u16string, 8> texts;
    std::u16string name;
};

// The feature tile set and the feature table of one feature type.
class NearbyFeatureReader {
public:
    virtual ~NearbyFeatureReader() = default;
    // The tile's block of points: 0, or -1 outside the map or without one.
    virtual int LoadTileAt(int16_t column, int16_t row) = 0;
    // Of the loaded tile: the item count, the keys in order, the item of a
    // key (0xFFFF for none), the first point of an item, the point count
    // and the tile's first feature record.
    virtual uint16_t ItemCount() = 0;
    virtual uint16_t ItemKey(uint16_t i) = 0;
    virtual uint16_t FindItem(uint16_t key) = 0;
    virtual uint32_t ItemFirstPoint(uint16_t item) = 0;
    virtual uint32_t PointCount() = 0;
    virtual uint32_t FirstRecord() = 0;
    // Point j of the item in tile-grid units from the tile's origin: 0 or -1.
    virtual int GetItemPoint(uint16_t item, uint32_t j, int32_t* x, int32_t* y) = 0;
    // The placements of a record: -1 for a record out of range.
    virtual int32_t GetPlacementCount(int32_t record) = 0;
    // Writes the count's placement indexes: -1 for none.
    virtual int GetPlacements(int32_t record, int32_t* out) = 0;
    // The class (0 to 3) of placement n of the record; 255 out of range.
    virtual uint8_t GetPlacementTag(int32_t record, int32_t n) = 0;
    // The name reference of placement n that tells duplicates apart.
    virtual int32_t GetPlacementRef(int32_t record, int32_t n) = 0;
    // The name of a placement (entry) for the menu; empty when unreadable.
    virtual std::u16string GetEntryName(int32_t entry) = 0;
    // The record behind a placement; false when it cannot be read.
    virtual bool ReadRecord(int32_t entry, NearbyFeatureRecord* out) = 0;
};

// The POI tile reader and POI file of the map's POI index.
class NearbyPoiReader {
public:
    virtual ~NearbyPoiReader() = default;
    // The POI set's tile offset against the main map (extra file 0).
    virtual void GetTileOffset(int32_t* column, int32_t* row) = 0;
    // In the POI set's tile numbering: 0 or -1.
    virtual int LoadTileAt(int16_t column, int16_t row) = 0;
    virtual uint16_t EntryCount() = 0;
    virtual int32_t FirstPoi() = 0;  // -1 for none
    virtual int GetEntry(uint16_t i, int32_t* x, int32_t* y) = 0;
    // The 26-bit name offset of a POI record.
    virtual int32_t GetNameOffset(int32_t poi) = 0;
    // The POI's name for the menu; empty when unreadable.
    virtual std::u16string GetName(int32_t poi) = 0;
    virtual bool ReadRecord(int32_t poi, NearbyPoiRecord* out) = 0;
};

struct NearbyCandidate {
    int32_t entry = -1;   // the feature placement listed; -1 for a POI
    int32_t record = 0;   // feature record, or the POI's index in its file
    int32_t nameRef = 0;
    int16_t tileX = 0;    // the level-0 tile of the tapped road
    int16_t tileY = 0;
    int16_t pointX = 0;   // the object inside that tile
    int16_t pointY = 0;
    double distance = 0;  // metres from the tapped point
    uint8_t isPoi = 0;
};

// Search radius in metres for a view scale.
double NearbyRadius(uint32_t scale);

// Metres per map unit east (m[0]) and north (m[3]) at a point; MapToGrid
// unless a test gives its own.
using GridScaleFn = void (*)(MapPoint p, double m[4]);

class NearbySearch {
public:
    // Either reader may be null.
    NearbySearch(NearbyFeatureReader* features, NearbyPoiReader* pois,
                 GridScaleFn gridScale = nullptr);

    // Fills the candidates around `point` on the tile of `link`; the count.
    int Find(MapPoint point, const LinkRef& link, uint32_t scale);
    // The ordered insertion: duplicates dropped, at most five kept.
    void Add(const NearbyCandidate& c);
    void Clear() { count_ = 0; }

    int count() const { return count_; }
    const NearbyCandidate& at(int i) const { return list_[i]; }

private:
    void FindFeatures(const TileGrid& grid, MapPoint point, const double m[4], double* radius);
    void FindPois(const TileGrid& grid, MapPoint point, const double m[4], double* radius);
    double Distance(const TileGrid& grid, MapPoint point, const double m[4], int32_t px,
                    int32_t py) const;
    void Shrink(double* radius) const;

    NearbyFeatureReader* features_;
    NearbyPoiReader* pois_;
    GridScaleFn gridScale_;
    NearbyCandidate list_[kMaxNearby];
    int count_ = 0;
};

}  // namespace nav
