// The junction layout the manoeuvre classification reads: link kinds
// (roundabouts, other rings, slip lanes, connectors inside crossings of
// divided roads, crossovers between the carriageways of one), the
// carriageways of divided roads and the driving side.
#pragma once

#include <string>
#include <vector>

#include "model/link_extras.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

// Links up to this long count as short connectors and crossovers.
inline constexpr double kShortConnectorMetres = 60;

// True for the countries (ISO 3166-1 alpha-2, any case) that drive on the
// left.
bool DrivesOnLeft(const std::string& country);

// Fills kind, divided and leftHand of every piece's extras (one per piece).
void MarkJunctionLayout(const OsmRoadSet& set, const std::vector<Piece>& pieces,
                        const std::vector<std::pair<uint32_t, uint32_t>>& dualHalves, bool leftHand,
                        std::vector<PieceExtras>* extras);

}  // namespace nav::cardbuilder
