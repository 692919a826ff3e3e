// A point of the map: integer offsets east (x) and north (y) from the map
// origin, in 1e-5 degree ("map units").
#pragma once

#include <cstdint>

namespace nav {

struct MapPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

}  // namespace nav
