// How the candidate collector and the dead reckoner load road tiles: every
// level of a level-0 tile, and its geometry where they read shapes.
#pragma once

#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

// Loads a level-0 tile with all its road levels; false when it is not there.
inline bool LoadMatchTile(RoadView& view, int16_t column, int16_t row) {
    if (view.currentTile() >= 0 && view.tileColumn() == column && view.tileRow() == row) return true;
    return view.LoadTile(column, row) == 0;
}

// The same with the tile's geometry.
inline bool LoadMatchGeometry(RoadView& view, int16_t column, int16_t row) {
    return LoadMatchTile(view, column, row) && view.LoadGeometry() == 0;
}

// True when travel along the link word runs from its end node to its
// start node, so the stored polyline must be reversed.
inline bool RunsBackwards(uint16_t word) { return (word & kDirMask) == kDirEndToStart; }

}  // namespace nav
