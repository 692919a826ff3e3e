// A computed route: the directed links from origin to destination, one
// instruction record per link, where each waypoint lies, the total travel
// time and the request that produced it. A failed calculation gives the
// same record with a negative status and, when a restriction blocked the
// search, the first such restriction met.
//
// Ownership: the route owns everything it holds (the request too). The
// receiver of a worker's result frees it with FreeRoute or hands it on;
// readers of an installed route never free it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/userdata/settings.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/link_set.h"
#include "nav/routing/route_request.h"

namespace nav {

class RoadAccess;
struct RouteCostTables;

// Instruction codes the search writes; the rest belong to the manoeuvre
// classification.
inline constexpr uint8_t kInstrUnclassified = 255;
inline constexpr uint8_t kInstrDestination = 30;

// Ferry bits of a link (its start-node entry's extra bits).
inline constexpr uint16_t kFerryBoat = 0x4000;
inline constexpr uint16_t kFerryRail = 0x8000;

// One per route link; describes the manoeuvre at the end of that link.
struct RouteInstruction {
    uint8_t code = kInstrUnclassified;
    uint8_t aux = 0;        // span of the manoeuvre once classified
    uint16_t length = 0;    // metres; first and last trimmed to the end positions
    // Bits 4-7 road class + 1, bits 1-2 importance, bit 0 attribute bit 0.
    uint8_t classInfo = 0;
    uint8_t level = 0;      // road level 0..4
    uint8_t classification[2] = {0, 0};
};

struct Route {
    Route() = default;
    ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    int32_t linkCount() const { return static_cast<int32_t>(links.size()); }

    int32_t status = 0;  // 0, or the calculation's negative code
    std::vector<LinkRef> links;  // driving order, direction bits set
    std::vector<RouteInstruction> instructions;  // one per link
    RouteRequestPtr request;
    // Entry k: index in links at which waypoint k lies (first 0, last
    // linkCount - 1).
    std::vector<int32_t> waypointLinkIndex;
    uint16_t ferryMask = 0;
    uint8_t featureFlag = 0;
    uint8_t restrictionFlag = 0;
    uint8_t restrictionMarkerFlag = 0;
    uint8_t lastFlag = 0;
    std::vector<uint8_t> extra;  // attached by guidance; empty from the search
    uint32_t travelTime = 0;     // seconds
    // Only on failure; owned, its exempt-link set is shared and counted.
    RestrictionHit* blockingRestriction = nullptr;
};

// A route for the request (null request accepted) with status 0 and no
// links; null when memory is short. Takes ownership of the request.
Route* CreateRoute(RouteRequest* request);
// The worker's answer to a request cancelled before its search started;
// the caller stores the status.
inline Route* CreateCancelledRoute(RouteRequest* request) { return CreateRoute(request); }
// Frees the route, its request and its blocking restriction (dropping one
// reference of the restriction's link set). Accepts null.
void FreeRoute(Route* route);

// A copy that owns everything it holds: its own request (rejoin target
// included) and blocking restriction, sharing their exempt-link sets by
// one more reference each. A page can then show a route someone else owns
// without either freeing the other's. Null when memory is short.
Route* CloneRoute(const Route& route);

// How the libraries hold a route they own: freed with FreeRoute.
struct RouteFree {
    void operator()(Route* route) const { FreeRoute(route); }
};
using RoutePtr = std::unique_ptr<Route, RouteFree>;

// Shortens the first and last instruction lengths to the parts of the
// links that are driven, by the positions (percent from the link's start
// node) of the origin and destination candidates that the route uses.
void TrimRouteEnds(Route* route);

// Walks a link sequence (driving order) with a running travel time and
// finds the first link that a restriction forbids: a timed link-code entry
// in force, a waivable vehicle limit (heavy cost modes on formats 1 and 4)
// or a timed link sequence in force that the following links complete.
// Links are checked while the distance before them stays below the limit;
// the time runs from the departure (0 = none) with the cost tables' time
// factors (null: no running time). 1 with the link's index, the
// restriction's code and the link's value A; 0 when none is found or a
// tile does not load.
int FindRestrictedLinkOnRoute(RoadAccess& net, const MetricVehicleProfile& profile, int costMode,
                              int n, const LinkRef* links, uint32_t distanceLimitM,
                              uint32_t departureTime, int timeArgument, int* outIndex,
                              uint16_t* outCode, uint8_t* outValue,
                              const RouteCostTables* tables);

}  // namespace nav
