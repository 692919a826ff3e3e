// The one request builder of the three recalculations from the vehicle's
// place on the route being driven: cancelling a detour, avoiding a road
// ahead and avoiding the next stretch of a given length. They differ only
// in where the vias that remain begin and in which route links become the
// request's detour (penalised) links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/routing/route.h"
#include "nav/routing/route_request.h"

namespace nav {

struct RouteStatus;

enum class RecalcKind : uint8_t { kCancel, kRoad, kDistance };

struct RecalcParams {
    RecalcKind kind = RecalcKind::kCancel;
    // The index of the route link the vehicle is on (the origin).
    int32_t current = 0;
    // Stops still ahead of the vehicle (NaviEngine::CountStopsAhead).
    int32_t stopsAhead = 0;
    // A waypoint whose leg starts at or before this route-link index (or
    // at or before `current`) has been passed or lies in the avoided
    // stretch: it is not a via of the new request.
    int32_t passedThrough = 0;
    // The route links that become detour links: `detourCount` from index
    // `detourFirst` (none for a cancel).
    int32_t detourFirst = 0;
    int32_t detourCount = 0;
    // The departure time (UTC seconds, 0 when the clock is not set from
    // GPS) and whether avoiding flagged roads is forced (vehicle mode on a
    // card without feature 435).
    uint32_t departureTime = 0;
    bool forceAvoidFlagged = false;
    // A detour around a place that is not on the route's links (a traffic
    // event): the old request's detour links stay, and these are avoided
    // too, whatever the kind.
    bool keepDetourLinks = false;
    std::vector<LinkRef> extraDetourLinks;
};

// The route-link index the vehicle is on: the status's current index when
// a position is matched on the route, else 0.
int32_t CurrentRouteIndex(const RouteStatus& status);

// A new request from the route link at `p.current` (value 50) to the old
// request's destination candidates, through the vias that remain, with
// the old excluded links, the detour links of `p` (after the old ones when
// it keeps them, then its extra links), the old options and vehicle
// profile. Null when the route has no request or no links.
RouteRequest* BuildRecalcRequest(const Route& route, const RecalcParams& p);

// "road", "distance" or "cancel"; the request's line for the scripts:
// `detour request kind=K origin=I vias=N detour_links=N excluded=N`.
const char* RecalcKindName(RecalcKind kind);
std::string RecalcRequestLine(const RecalcParams& p, const RouteRequest& request);

}  // namespace nav
