// Tile points to map points, and the view test the layer and label
// drawing share.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/render/map_frame.h"

namespace nav {

inline MapPoint ToMap(const TileGrid& g, int32_t x, int32_t y) {
    return MapPoint{g.originX + g.unit * x, g.originY + g.unit * y};
}

inline bool Tilted(const MapFrame& f) { return f.transform().viewMode == kViewTilted; }

}  // namespace nav
