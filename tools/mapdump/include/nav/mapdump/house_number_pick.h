// Where a typed house number lies along a street: every range of every
// numbered link is tried, exact numbers first (an end number before one
// inside a range), then the other side of the street, then the nearest
// number that exists.
#pragma once

#include <cstdint>
#include <string>

#include "nav/mapdb/tile_grid.h"
#include "nav/search/house_number_table.h"
#include "nav/search/house_numbers.h"

namespace nav::mapdump {

struct HouseNumberPick {
    enum Kind { kNone, kExact, kInexact, kOtherSide, kNearest };
    Kind kind = kNone;
    uint32_t ordinal = 0;  // the link among the street's links
    LinkRef link;          // its tile and link number (no direction bits)
    int percent = 0;       // from the link's start
    int side = 0;          // 1 the second side, 2 the first
    search::HouseNumberRange range;
    std::string nearest;   // the nearest number as printed (kNearest)
};

const char* HouseNumberPickName(HouseNumberPick::Kind kind);

// The pick for a typed number on a street of a region (selected here).
HouseNumberPick PickHouseNumber(search::HouseNumberTable& table, int region, int32_t street,
                                const std::string& typed);

}  // namespace nav::mapdump
