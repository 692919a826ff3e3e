#include "nav/mapdb/tile_grid.h"

namespace nav {

namespace {

int32_t FloorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

void TileGrid::Update() {
    int32_t u = 1;
    for (int k = 0; k < level; ++k) u *= 5;
    unit = u;
    tileSize = kLevel0TileSize * u;
    originX = column * tileSize;
    originY = row * tileSize;
}

int TileGrid::SetLevel(int lvl) {
    if (lvl != level) {
        column = 0;
        row = 0;
        level = static_cast<uint8_t>(lvl);
        Update();
    }
    return 1;
}

// Floor division: a point just left of or below the origin lies in tile
// -1, not in tile 0 with a negative offset.
TileLocation LocatePoint(const TileGrid& grid, MapPoint p) {
    TileLocation t;
    t.column = FloorDiv(p.x, grid.tileSize);
    t.row = FloorDiv(p.y, grid.tileSize);
    t.offsetX = (p.x - t.column * grid.tileSize) / grid.unit;
    t.offsetY = (p.y - t.row * grid.tileSize) / grid.unit;
    return t;
}

}  // namespace nav
