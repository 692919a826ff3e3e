// What the text layers add to the road levels of a link, and what they
// learn back from the tiling: the piece -> link numbering and the time
// domains written for them into their level's table K.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/restriction_codes.h"

namespace nav::cardbuilder {

struct PieceExtras {
    uint8_t geometryBits = 0;  // ORed into the geometry attribute byte (0x20 tunnel)
    bool forkIn = false;       // bit 7 of the link's value-table A byte
    uint8_t region = 0;        // search region (value table B), 0-127
    // Junction layout: the link's kind (low four bits of the geometry
    // attribute byte; 0 none), a carriageway of a divided road (geometry
    // bit set A) and left-hand traffic (the level bit).
    uint8_t kind = 0;
    bool divided = false;
    bool leftHand = false;
    // Time domains to write into the level's table K, one expression each.
    std::vector<std::vector<TimeWindow>> timeDomains;
    // Vehicle restrictions and warning signs, for travel from the piece's
    // start to its end and back (the restriction dictionary).
    std::vector<RestrictionRecord> restrictAlong;
    std::vector<RestrictionRecord> restrictAgainst;
};

struct PieceTrace {
    int32_t tileNo = -1;
    int link = -1;                  // tile-wide link index
    int level = -1;
    std::vector<uint16_t> domains;  // expression of each time domain asked
};

}  // namespace nav::cardbuilder
