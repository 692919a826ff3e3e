// The nearby search's ordered list and its walk over the map's tiles in
// square rings around the centre tile, shared by the engine and the
// nearby worker.
#pragma once

#include <cstdint>

namespace nav::search {

// The centre's tile on grid level 0 (the third value is carried along).
struct CentreTile {
    int16_t x = 0;
    int16_t y = 0;
    int16_t extra = 0;
};

// One row of the nearby list.
struct NearbyRow {
    int32_t id = 0;       // feature entry (POI file: 0)
    int32_t item = 0;     // feature index, or POI record number
    int32_t nameRef = 0;  // placement reference, or the POI's name offset
    int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
    double distance = 0.0;  // metres from the centre
};

// One mile in the search's distances, in metres.
inline constexpr double kSearchMile = 1609.3;

}  // namespace nav::search
