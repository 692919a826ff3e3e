// The nearby search's ordered list and its walk over the map's tiles in
// square rings around the centre tile, shared by the engine and the
// nearby worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"

namespace nav::search {

class CategoryIndex;
class FeatureTable;
class FeatureTileSet;
class NameIndex;
class PoiFile;
class PoiTileReader;
struct CodedChar;

// The centre's tile on grid level 0 (the third value is carried along).
struct CentreTile {
    int16_t x = 0;
    int16_t y = 0;
    int16_t extra = 0;
};

// One row of the nearby list.
struct NearbyRow {
    int32_t id = 0;       // feature entry (POI file: 0)
    int32_t item = 0;     // feature index, or POI record number
    int32_t nameRef = 0;  // placement reference, or the POI's name key (PoiNameKey)
    int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
    double distance = 0.0;  // metres from the centre
};

// One mile in the search's distances, in metres.
inline constexpr double kSearchMile = 1609.3;

// Metres of a radius given in kilometres, or in miles.
double NearbyRadiusMetres(double radius, bool miles);

// The centre of a search and the metres per map unit there (MapToGrid).
struct NearbyFrame {
    MapPoint centre{};
    double kx = 0.0;
    double ky = 0.0;

    static NearbyFrame At(MapPoint centre);
    // Straight-line metres from the centre to the map point (x, y).
    double Distance(int32_t x, int32_t y) const;
    // The map point of a cell of a level-0 tile.
    static MapPoint CellPoint(int32_t tileX, int32_t tileY, int32_t cellX, int32_t cellY);
};

// The annulus a walk looks in; scans narrow `outer` once the list is full.
struct NearbyAnnulus {
    double inner = 0.0;
    double outer = 0.0;
};

// The tile range of the tile index in use (inclusive).
struct NearbyTileRange {
    int32_t xmin = 0, ymin = 0, xmax = -1, ymax = -1;
};

// 0 when the tile's four corners all lie below the inner radius (searched
// already), -1 when its nearest point lies beyond the outer radius, else 1.
int ClassifyTile(const NearbyFrame& frame, int32_t tileX, int32_t tileY, const NearbyAnnulus& annulus);

// ---- The ordered list --------------------------------------------------

// How a row enters the list.
struct NearbyInsertRules {
    // Leave out a row whose id and item are listed already (further pages
    // of the paged search).
    bool skipListed = false;
    // Leave out a row whose placement reference, tile and cell match a
    // nearer or equally near row; a farther such row gives way to it.
    bool duplicateTest = true;
};

// Inserts by ascending distance (equal distances keep their order of
// arrival: the new row goes after them), at most capacity rows; a full
// list takes a row only when it is nearer than the last, which drops off.
// The new row count.
int InsertNearbyRow(std::vector<NearbyRow>* rows, const NearbyRow& row, int capacity, const NearbyInsertRules& rules);
// A POI's name as the nearby list tells names apart: its stored length
// (bits 26-31) and offset (bits 0-25). The offset alone is not enough: an
// empty name starts where the next record's name does.
int32_t PoiNameKey(uint32_t offset, uint8_t length);
// The same for POI rows (nameRef a PoiNameKey): no listed test, and each
// name is listed once, at its nearest point; points without a name are
// all listed.
int InsertPoiNearbyRow(std::vector<NearbyRow>* rows, const NearbyRow& row, int capacity);

// ---- Tiles whose points have all been considered -----------------------

// A set over the tiles of a range, keyed by their place in it: tiles of
// negative numbers have keys of their own, and the set takes one bit per
// tile. Tiles outside the range are never in it.
class NearbyTilesDone {
public:
    // Sizes the set over the range, all clear; false (no range) for an
    // empty range or without memory.
    bool SetRange(const NearbyTileRange& range);
    void ClearAll() { bits_.ClearAll(); }
    bool Test(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y);
    void Clear(int32_t x, int32_t y);
    bool HasRange() const { return bits_.HasRange(); }
    size_t ByteCount() const { return bits_.ByteCount(); }

private:
    // The tile's key, or -1 outside the range.
    int64_t Key(int32_t x, int32_t y) const;

    NearbyTileRange range_;
    BitSet bits_;
};

// ---- The ring walk ------------------------------------------------------

// Scans one tile (column, row) inside the walk's annulus: 1 when some point
// of it lay beyond the outer radius, else 0 (also for a tile that does not
// load).
using NearbyTileScan = std::function<int(int32_t x, int32_t y)>;
// Whether the walk should go on (the worker's state); null: always.
using NearbyKeepGoing = std::function<bool()>;

// Scans the centre tile, then rings F = 1, 2, ... from the south-west
// corner (cx - F, cy - F) eastward, northward, westward and southward back
// to it; a tile wholly beyond the outer radius is skipped, one wholly below
// the inner radius only counts. The walk ends after a ring with no tile
// counted, or one that encloses the whole range. Returns false when
// keepGoing stopped it.
bool SpiralScan(const NearbyFrame& frame, CentreTile centre, const NearbyTileRange& range,
                const NearbyAnnulus& annulus, const NearbyTileScan& scan, const NearbyKeepGoing& keepGoing = {});
// The same over the done set: a done tile only counts; a tile whose scan
// answers 0 becomes done (the centre tile too).
bool SpiralScanResumable(const NearbyFrame& frame, CentreTile centre, const NearbyTileRange& range,
                         const NearbyAnnulus& annulus, NearbyTilesDone* done, const NearbyTileScan& scan,
                         const NearbyKeepGoing& keepGoing = {});

// ---- The region-wise name filter ---------------------------------------

// The entries whose names begin with a typed text, found one region at a
// time: the first entry of a region met marks all of the region's
// matching entries at once.
class NearbyNameFilter {
public:
    // Sizes the sets over the index's regions and entries (all clear) and
    // keeps its region table. False when the index has no entries.
    bool Prepare(const NameIndex& index);
    bool prepared() const { return prepared_; }
    // Clears both sets (the ranges stay).
    void Clear();
    // Drops the ranges and the region table.
    void Reset();
    // The filter's letters (the typed text's search letters); empty lets
    // every entry pass.
    void SetText(std::vector<CodedChar> letters);
    bool hasText() const { return !letters_.empty(); }

    // The region holding an entry, -1 none.
    int RegionOf(uint32_t entry) const;
    // Whether the entry's name begins with the text. The first entry of a
    // region selects the region in the index's character table and in the
    // index (row -1, the category code) and marks the region's matches.
    bool Passes(uint32_t entry, NameIndex& index, FeatureTable& features, CategoryIndex& categories,
                uint16_t categoryCode);

    const BitSet& regionsLoaded() const { return regionsLoaded_; }
    const BitSet& matchingEntries() const { return matchingEntries_; }

private:
    bool prepared_ = false;
    std::vector<uint32_t> regionFirst_;  // regions' first entries, then the entry count
    std::vector<CodedChar> letters_;
    BitSet regionsLoaded_;
    BitSet matchingEntries_;
};

// ---- Tile scans -----------------------------------------------------------

// The readers and choices of a feature-tile scan.
struct FeatureTileScan {
    FeatureTileSet* tiles = nullptr;
    FeatureTable* features = nullptr;
    CategoryIndex* categories = nullptr;
    NameIndex* names = nullptr;
    // The category's key and its sub-keys (key indexes); empty: every item
    // of the tile.
    const std::vector<uint16_t>* categoryKeys = nullptr;
    uint16_t categoryCode = 0xFFFF;
    // Leave out item code 0 when visiting every item.
    bool skipCodeZero = true;
    // With the name filter: placements must pass it (no class test, no
    // duplicate test); without: class-3 placements are left out and the
    // duplicate test is made.
    NearbyNameFilter* nameFilter = nullptr;
    bool skipListed = false;
    int capacity = 0;
    // The resumable walk's done set: a row that drops off the full list
    // takes its tile out of it again (the tile scanned now then answers 1),
    // so that a later page finds the row once more.
    NearbyTilesDone* done = nullptr;
};

// Scans the feature tile (x, y) into rows: 1 when a point lay beyond the
// outer radius or one of the tile's rows dropped off the full list, else 0
// (also when the tile does not load). A full list narrows the annulus's
// outer radius to its last row.
int ScanFeatureTile(const FeatureTileScan& scan, const NearbyFrame& frame, int32_t x, int32_t y,
                    NearbyAnnulus* annulus, std::vector<NearbyRow>* rows);
// Scans the POI tile of map tile (x, y) (the set's tile is x - offsetX,
// y - offsetY) into rows by name key; a full list narrows the outer
// radius. Reports nothing (0).
int ScanPoiTile(PoiTileReader& tiles, PoiFile& file, int32_t offsetX, int32_t offsetY, const NearbyFrame& frame,
                int32_t x, int32_t y, int capacity, NearbyAnnulus* annulus, std::vector<NearbyRow>* rows);

// The category's key index followed by all keys below it; empty for code
// 0xFFFF or a code the index lacks.
std::vector<uint16_t> NearbyCategoryKeys(CategoryIndex& categories, uint16_t categoryCode);

// ---- Labels -------------------------------------------------------------

// The distance label of a row: "[0.4km]" below one unit, "[ 3km ]" from
// one on (whole units, truncated); with miles the same in "mile".
std::string FormatDistanceLabel(double metres, bool miles);

}  // namespace nav::search
