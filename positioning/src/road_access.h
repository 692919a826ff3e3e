// Road reads shared by the candidate collector and the dead reckoner.
#pragma once

#include <vector>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

// Loads a level-0 tile with all its road levels; false when it is not there.
inline bool LoadMatchTile(LevelTileView& view, int16_t column, int16_t row) {
    if (view.currentTile() >= 0 && view.tileColumn() == column && view.tileRow() == row) return true;
    return LoadRoadTile(view, column, row, true) == 0;
}

// The link's polyline in map points (start node, shape points, end node)
// in stored order; both views must hold the link's tile. False when the
// link is not loaded.
inline bool LinkPolylineMap(const RoadNetwork& net, const RoadGeometry& geo, const LinkRef& ref,
                            std::vector<TilePoint>* scratch, std::vector<MapPoint>* out) {
    out->clear();
    if (geo.GetLinkPolyline(ref.index(), net, scratch) < 2) return false;
    TileGrid frame(0);
    frame.SetTile(ref.column, ref.row);
    out->reserve(scratch->size());
    for (const TilePoint& p : *scratch) {
        out->push_back(MapPoint{frame.originX + p.x * frame.unit, frame.originY + p.y * frame.unit});
    }
    return true;
}

// True when travel along the link word runs from its end node to its
// start node, so the stored polyline must be reversed.
inline bool RunsBackwards(uint16_t word) { return (word & kDirMask) == kDirEndToStart; }

}  // namespace nav
