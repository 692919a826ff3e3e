// Shorthands for the link references the route tests write by hand: the
// two travel directions, and a link word in tile 0 (or in a given column).
#pragma once

#include <cstdint>

#include "nav/mapdb/tile_grid.h"

namespace nav::test {

inline constexpr uint16_t F = kDirStartToEnd;
inline constexpr uint16_t B = kDirEndToStart;

inline LinkRef L(uint16_t word, int16_t col = 0) { return LinkRef{col, 0, word}; }

}  // namespace nav::test
