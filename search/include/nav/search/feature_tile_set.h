// The positions of a feature type's features, tile by tile: a block layer
// (magic 0x1500, version 0x2000) whose block n holds the points of the
// feature table's tile group n (numbering byte G(t) + 0 of the main map,
// section 1 of extra file 0 for type 128).
//
// Tile block: 0 u32 P points, 4 u32 first feature of the tile, 8 u16 K
// items, 10 two bytes, 12 K u32 first point of each item (ascending; an
// item's points end where the next item's start, the last item's at P),
// 12 + 4K K u16 item keys (category item numbers, ascending), 12 + 6K
// P x (i16 x, i16 y) offsets from the tile's origin in tile grid units.
// Point i belongs to feature (first feature + i).
//
// A block too small for its P and K reads as no block.
//
// Thread: one thread per object; each worker opens its own.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_layer.h"

namespace nav::search {

class FeatureTileSet final {
public:
    static constexpr uint16_t kVersion = 0x2000;
    static constexpr uint16_t kNoItem = 0xFFFF;
    static constexpr uint32_t kBlockHead = 12;

    FeatureTileSet() = default;
    ~FeatureTileSet() { Close(); }
    FeatureTileSet(const FeatureTileSet&) = delete;
    FeatureTileSet& operator=(const FeatureTileSet&) = delete;

    // The tile set of a feature type (0 to 3, 5 to 7, 128) over the map's
    // tile index (borrowed; the set of type 128 takes the POI set's): 0,
    // -105 (no section for the type), -101 (not a block layer, or a
    // version other than 0x2000).
    int Open(MapDb* db, TileIndex* index, int type);
    void Close();
    bool isOpen() const { return layer_.stream() != nullptr; }

    // 0, -1 (no such tile, or it has no block) or -104; the tile already
    // loaded answers at once.
    int LoadTileNo(int32_t tileNo);
    // The tile at these tile coordinates: 0 or -1 (outside the map, no
    // block); at once when it is the one loaded.
    int LoadTileAt(int32_t column, int32_t row);

    // Point i of the loaded tile: 0, or -1 without a block or for i not
    // below P.
    int GetPoint(uint32_t point, int16_t* x, int16_t* y) const;
    // Point j of an item: 0, or -1 for an item not below K, no block, or
    // when the item's first point + j is not below P.
    int GetItemPoint(uint32_t item, uint32_t j, int16_t* x, int16_t* y) const;
    // The item of a key, or 0xFFFF.
    uint16_t FindItem(uint16_t key) const;

    // The loaded tile (-1 none), its tile coordinates, and its block's
    // counts (0 without a block).
    bool hasBlock() const { return block_ != nullptr; }
    // The tile index the set was opened over (null when closed).
    TileIndex* tileIndex() const { return index_; }
    int32_t currentTile() const { return tile_; }
    int16_t tileColumn() const { return layer_.tileColumn(); }
    int16_t tileRow() const { return layer_.tileRow(); }
    uint32_t pointCount() const { return p_; }
    uint32_t firstFeature() const { return firstFeature_; }
    uint16_t itemCount() const { return k_; }
    // First point and key of item k (0 / 0xFFFF for k not below K).
    uint32_t ItemFirstPoint(uint32_t item) const;
    uint16_t ItemKey(uint32_t item) const;
    // The points of item k: up to the next item's first point, the last
    // item's up to P (0 for k not below K, or a damaged range).
    uint32_t ItemPointCount(uint32_t item) const;

private:
    void ClearBlock();
    int ParseBlock();

    MapLayer layer_;
    TileIndex* index_ = nullptr;
    int32_t tile_ = -1;  // the tile last asked for
    const uint8_t* block_ = nullptr;
    uint32_t p_ = 0;
    uint32_t firstFeature_ = 0;
    uint16_t k_ = 0;
    const uint8_t* firsts_ = nullptr;
    const uint8_t* keys_ = nullptr;
    const uint8_t* points_ = nullptr;
};

}  // namespace nav::search
