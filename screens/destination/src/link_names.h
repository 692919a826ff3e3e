// What the destination pages look up of the road at a place: the road
// link under a point, and the road name shown for a link.
#pragma once

#include <cstdint>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {
namespace search {
struct MapReaders;
}

// The name of the given road name id when it has one, else the link's own
// name, else the unnamed-road text. Empty without readers.
std::u16string RoadNameOfLink(search::MapReaders* readers, const LinkRef& link, int32_t nameId = -1);

// The road link under a point (its tile or the eight around it); false
// when there is none or no map.
bool SnapPointToRoad(MapPoint point, LinkRef* link);

}  // namespace nav
