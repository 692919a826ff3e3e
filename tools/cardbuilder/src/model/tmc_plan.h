// The TMC location tables a card will carry, decided before the roads are
// cut into links (a point's nodes become link ends): from the extract's
// TMC tags (nodes, ways, relations of type TMC) and, when asked, one
// table made from the major roads of the extract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/tmc_services.h"

namespace nav::cardbuilder {

// Directions of travel a node stands for (TMC Direction): positive,
// negative or both.
inline constexpr uint8_t kTmcPositive = 1;
inline constexpr uint8_t kTmcNegative = 2;
inline constexpr uint8_t kTmcBoth = 3;

struct TmcPlanPoint {
    uint16_t code = 0;
    std::vector<std::pair<int64_t, uint8_t>> nodes;  // node id, directions
    uint16_t negative = 0xFFFF, positive = 0xFFFF;
    TagList names;        // name, name:<lang>
    int linear = -1;      // its road or segment (index in the table's linears)
    std::string roadKey;  // ref, else name, of the road it lies on ("" unknown)
};

struct TmcPlanLinear {
    uint16_t code = 0;
    TagList names;
    std::string ref;
    int parent = -1;  // the road of a segment
    std::vector<int64_t> ways;
};

struct TmcPlanTable {
    uint16_t service = 0;  // (country code << 6) | table number
    std::vector<TmcPlanLinear> linears;
    std::vector<TmcPlanPoint> points;
};

struct TmcPlan {
    std::vector<TmcPlanTable> tables;  // ascending by service
    std::vector<int64_t> splitNodes;   // every point's nodes
    size_t unknownLists = 0;           // tagged lists without a service id
};

TmcPlan PlanTmc(const OsmRoadSet& roads, const OsmPlaceSet& places, const TmcCardOptions& options);

// The road a way belongs to for TMC: its first ref, else its name.
std::string TmcRoadKey(const OsmRoad& road);

}  // namespace nav::cardbuilder
