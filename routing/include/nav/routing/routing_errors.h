// Error codes of the route search, as a route's status and the search
// functions answer them. Map reader codes (mapdb_errors.h) pass through
// unchanged.
#pragma once

#include "nav/mapdb/mapdb_errors.h"

namespace nav {

// A search direction ran out of links, or the request is unusable (fewer
// than two waypoints, no cost table for its route type and cost mode).
inline constexpr int kRouteNoRoute = -201;
// The start links of a leg do not fit the open heap.
inline constexpr int kRouteHeapFull = -202;
// The progress callback cancelled, or a newer request replaced this one.
inline constexpr int kRouteCancelled = -203;
// A via or destination candidate lies on a link with restriction entries
// while the request refuses marked links.
inline constexpr int kRouteMarkedWaypoint = -204;
// The cheapest open link carries the overflow cost: no finite route.
inline constexpr int kRouteOverflow = -205;
// Memory is short (the map readers' code).
inline constexpr int kRouteNoMemory = kMapErrNoMemory;

// The constant's name for a route search or map reader code, "ok" for 0,
// else null.
constexpr const char* RouteErrorName(int code) {
    switch (code) {
    case 0: return "ok";
    case kRouteNoRoute: return "kRouteNoRoute";
    case kRouteHeapFull: return "kRouteHeapFull";
    case kRouteCancelled: return "kRouteCancelled";
    case kRouteMarkedWaypoint: return "kRouteMarkedWaypoint";
    case kRouteOverflow: return "kRouteOverflow";
    case kRouteNoMemory: return "kRouteNoMemory";
    default: return MapErrorName(code);
    }
}

}  // namespace nav
