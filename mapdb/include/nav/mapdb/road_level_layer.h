// What the two road level readers (network and geometry) share: a block
// layer whose tile block is parsed in place for one level's range of the
// tile-wide link and node numbers, and is parsed again only when the tile
// changes or a failed parse left it unread.
//
// Thread: a level reader belongs to the view that owns it, one thread.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_layer.h"

namespace nav {

class RoadLevelLayer : public MapLayer {
public:
    // 0, -1 (no block) or -101 (the block does not hold what it declares).
    int LoadTile(int32_t tileNo, int16_t column, int16_t row, const LevelTileRange& range);

    const LevelTileRange& range() const { return levelRange_; }
    bool loaded() const { return parsed_; }
    // Whether the parsed block holds a tile-wide link or node index.
    bool HoldsLink(uint32_t i) const {
        return parsed_ && i >= levelRange_.firstLink && i - levelRange_.firstLink < levelRange_.linkCount;
    }
    bool HoldsNode(uint32_t n) const {
        return parsed_ && n >= levelRange_.firstNode && n - levelRange_.firstNode < levelRange_.nodeCount;
    }

protected:
    // Reads the current block's tables for levelRange_ and sets parsed_:
    // 0 or -101. A failed parse is followed by ResetTile.
    virtual int Parse() = 0;

    bool parsed_ = false;
};

}  // namespace nav
