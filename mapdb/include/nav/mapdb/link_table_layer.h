// What the per-tile text layers share (link names, link places, link
// references, guidance information): a block layer on the tile index whose
// block holds tables indexed by the tile's link indexes, parsed once when
// a tile is loaded. The tile's link count is the sum of its five road
// level counts.
//
// Thread: a reader belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class LinkTableLayer : public MapLayer {
public:
    // The tile of the reference: 0; -1 when the map has no such tile or
    // the tile has no block here; -101 for a block that does not hold
    // what it declares (the accessors then answer with no data).
    int LoadTile(const LinkRef& ref);
    // The same by tile number.
    int LoadTileNo(int32_t tileNo);

    // Links of the current tile (the sum of its level counts).
    uint32_t tileLinkCount() const { return total_; }
    bool parsed() const { return parsed_; }

protected:
    // Opens the layer on the section of a numbering slot and checks the
    // version: 0, -105 or -101.
    int OpenLayer(TileIndex* index, MapDb* db, int slot, uint16_t minVersion, uint16_t maxVersion);
    // Parses the current block: 0 or -101.
    virtual int Parse() = 0;
    // Clears what Parse filled.
    virtual void ClearParts() = 0;

    TileIndex* index_ = nullptr;
    uint32_t total_ = 0;
    bool parsed_ = false;
};

}  // namespace nav
