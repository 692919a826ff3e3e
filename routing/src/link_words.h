// Link words and references as the route and guidance code compare them.
#pragma once

#include <cstdint>

#include "nav/mapdb/tile_grid.h"

namespace nav {

// The same link travelled the other way.
inline uint16_t Flip(uint16_t word) { return static_cast<uint16_t>(word ^ kDirMask); }

// The same link whichever way it is travelled (LinkRefEqual also compares
// the direction).
inline bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

}  // namespace nav
