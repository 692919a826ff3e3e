/*
 * Answers routing queries about links through view_. LoadTile comes first, because the link
 * queries look up the level holding an index in whatever tile the view has loaded; TileScale needs
 * no tile.
 */
#include "nav/routing/road_network_access.h"

#include "nav/mapdb/geodesy.h"

namespace nav {

// tileNo is written only on success, so callers must test the result before using it.
int RoadNetworkAccess::LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) {
    int rc = view_->LoadTile(column, row, maxLevel);
    if (rc != 0) {
        // A tile whose links all lie on more minor levels still has to
        // answer for them: load what it has.
        rc = view_->LoadTile(column, row, kTopRoadLevel);
        if (rc != 0) return rc;
    }
    *tileNo = view_->currentTile();
    return 0;
}

int RoadNetworkAccess::RoadKind(uint16_t index) {
    const RoadNetLevel* level = view_->NetLevelForLink(index & kLinkIndexMask);
    if (!level) return -1;
    const uint32_t i = index & kLinkIndexMask;
    if (level->flags2() & 0x08) return level->BitH(i) == 0 ? 8 : -1;
    // Order matters: a nonzero v wins over the bits below and gives v + 4, so 2 gives 6.
    const int v = level->TwoBitM(i);
    if (v != 0) return v + 4;
    if (level->BitG(i)) return 0;
    const int w = level->TwoBitG(i);
    return w != 0 ? w : 4;
}

void RoadNetworkAccess::TileScale(int16_t column, int16_t row, uint32_t* perColumn,
                                  uint32_t* perRow) {
    double m[4];
    MapToGrid(MapPoint{column * kLevel0TileSize, row * kLevel0TileSize}, m);
    *perColumn = static_cast<uint32_t>(m[0] * kLevel0TileSize);
    *perRow = static_cast<uint32_t>(m[3] * kLevel0TileSize);
}

int RoadNetworkAccess::LinkValueA(uint16_t linkWord) {
    // The lookup takes the bare index, but GetLinkValueA gets the whole word, direction bits
    // included.
    const RoadNetLevel* level = view_->NetLevelForLink(linkWord & kLinkIndexMask);
    return level ? level->GetLinkValueA(linkWord) : 0;
}

}  // namespace nav
