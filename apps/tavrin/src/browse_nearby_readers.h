// The browse map's nearby search on the map's own readers: the searchable
// points of feature type 0 (their tile set and feature table) and the POI
// set mounted as extra file 0 when it is in the POI-index form.
//
// A browse control opens them when it is made and lets them go when it
// closes: the POI set pages replace extra file 0 while no control is
// open, and no stream may stay open on the file they replace.
//
// Thread: the user-interface thread; each reader is its control's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nav/mapdb/map_layer.h"
#include "nav/screens/map/browse/nearby_objects.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/poi_files.h"

namespace nav {
class MapDb;
}

namespace nav::app {

class BrowseFeatureReader final : public NearbyFeatureReader {
public:
    // 0, or the first reader's error (the map has no points of type 0).
    int Open(MapDb* db);

    int LoadTileAt(int16_t column, int16_t row) override;
    uint16_t ItemCount() override { return tiles_.itemCount(); }
    uint16_t ItemKey(uint16_t i) override { return tiles_.ItemKey(i); }
    uint16_t FindItem(uint16_t key) override { return tiles_.FindItem(key); }
    uint32_t ItemFirstPoint(uint16_t item) override { return tiles_.ItemFirstPoint(item); }
    uint32_t PointCount() override { return tiles_.pointCount(); }
    uint32_t FirstRecord() override { return tiles_.firstFeature(); }
    int GetItemPoint(uint16_t item, uint32_t j, int32_t* x, int32_t* y) override;
    int32_t GetPlacementCount(int32_t record) override;
    int GetPlacements(int32_t record, int32_t* out) override;
    uint8_t GetPlacementTag(int32_t record, int32_t n) override;
    int32_t GetPlacementRef(int32_t record, int32_t n) override;
    std::u16string GetEntryName(int32_t entry) override;
    bool ReadRecord(int32_t entry, NearbyFeatureRecord* out) override;

private:
    // Closed in reverse order: the table reads through the tile set, the
    // tile set through the index.
    TileIndex index_;
    search::FeatureTileSet tiles_;
    search::FeatureTable table_;
};

class BrowsePoiReader final : public NearbyPoiReader {
public:
    // 0, or the first reader's error (no extra file, or not a POI index).
    int Open(MapDb* db);

    void GetTileOffset(int32_t* column, int32_t* row) override;
    int LoadTileAt(int16_t column, int16_t row) override;
    uint16_t EntryCount() override;
    int32_t FirstPoi() override;
    int GetEntry(uint16_t i, int32_t* x, int32_t* y) override;
    int32_t GetNameOffset(int32_t poi) override;
    std::u16string GetName(int32_t poi) override;
    bool ReadRecord(int32_t poi, NearbyPoiRecord* out) override;

private:
    MapDb* db_ = nullptr;
    search::PoiTileIndex index_;
    search::PoiTileReader tiles_;
    search::PoiFile file_;
};

// The readers of one browse control, null when they do not open.
std::unique_ptr<NearbyFeatureReader> OpenBrowseFeatures(MapDb* db);
std::unique_ptr<NearbyPoiReader> OpenBrowsePois(MapDb* db);

}  // namespace nav::app
