// The restriction lists of the road links: posted limits, bans for
// trucks and warning signs, per piece and direction of travel.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "model/link_extras.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

// Fills each piece's restrictAlong and restrictAgainst (extras: one per
// piece) and counts what was written.
void AddRoadRestrictions(const OsmRoadSet& set, const std::vector<Piece>& pieces, int32_t originLon,
                         int32_t originLat, std::vector<PieceExtras>* extras, RestrictionBuildStats* stats);

}  // namespace nav::cardbuilder
