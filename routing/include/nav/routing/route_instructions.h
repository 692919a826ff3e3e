// The first fill of a route's instruction records, made once the route's
// links are final: every record gets the link's length, class, importance
// and level and the code "not yet classified"; the last one the code
// "destination". Manoeuvres are classified later, one junction at a time.
#pragma once

#include <cstdint>

#include "nav/userdata/settings.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class RoadAccess;
struct RouteInstruction;

struct RouteSummaryFlags {
    uint16_t ferryMask = 0;  // ferry bits of the links before the last
    uint8_t featureFlag = 0;
    uint8_t restrictionFlag = 0;
    uint8_t restrictionMarkerFlag = 0;
    uint8_t lastFlag = 0;
};

// Writes count records for the links (driving order) read through the road
// access. The request's cost mode and departure time (Unix seconds, 0 for
// none) decide which timed restrictions and link sequences mark the route.
// 0, or the error of the first tile that does not load.
int InitRouteInstructions(bool heavyVehicle, const MetricVehicleProfile& profile, int costMode,
                          uint32_t departureTime, RoadAccess& net, int count, const LinkRef* links,
                          RouteInstruction* instructions, RouteSummaryFlags* flags);

}  // namespace nav
