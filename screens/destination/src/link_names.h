// The road name the destination pages show for a link: the name of the
// given road name id when it has one, else the link's own name, else the
// unnamed-road text. Empty without readers.
#pragma once

#include <cstdint>
#include <string>

#include "nav/mapdb/tile_grid.h"

namespace nav {
namespace search {
struct MapReaders;
}

std::u16string RoadNameOfLink(search::MapReaders* readers, const LinkRef& link, int32_t nameId = -1);

}  // namespace nav
