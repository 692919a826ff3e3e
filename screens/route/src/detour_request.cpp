#include "nav/screens/route/detour_request.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "nav/guidance/guide_types.h"

namespace nav {

namespace {
namespace detour_request {

constexpr int32_t kMiddleOfLink = 50;

// Where leg k begins in the route's links. A route that does not say is
// taken as not yet reached there: dropping a stop the driver asked for is
// worse than keeping one already passed.
int32_t LegStart(const Route& route, int32_t k) {
    if (k < 0 || static_cast<size_t>(k) >= route.waypointLinkIndex.size())
        return std::numeric_limits<int32_t>::max();
    return route.waypointLinkIndex[static_cast<size_t>(k)];
}

}  // namespace detour_request
}  // namespace

using namespace detour_request;

int32_t CurrentRouteIndex(const RouteStatus& status) {
    return status.routeMatch != -1 && status.onRoute != 0 ? status.currentLinkIndex : 0;
}

RouteRequest* BuildRecalcRequest(const Route& route, const RecalcParams& p) {
    if (!route.request || route.request->waypoints.empty() || route.links.empty()) return nullptr;
    const RouteRequest& old = *route.request;
    const int32_t linkCount = route.linkCount();
    // A status from before this route was installed may point past it.
    const int32_t d = p.current >= 0 && p.current < linkCount ? p.current : 0;

    RouteRequestPtr rq(RouteRequest::Create());
    if (!rq) return nullptr;
    rq->SetOrigin(route.links[static_cast<size_t>(d)], kMiddleOfLink);
    const Waypoint& destination = old.waypoints.back();
    for (size_t c = 0; c < destination.candidates.size() && c < destination.values.size(); ++c)
        rq->SetDestination(destination.candidates[c], destination.values[c]);

    // The stops still ahead are the last s before the destination; a count
    // that disagrees with the request must never make the origin (or an
    // index before it) a via.
    const int32_t n = old.waypointCount();
    int32_t i = std::max<int32_t>(n - p.stopsAhead - 1, 1);
    const int32_t passed = std::max(p.passedThrough, d);
    while (i < n - 1 && LegStart(route, i) <= passed) ++i;
    int via = 0;
    for (; i <= n - 2; ++i) {
        const Waypoint& w = old.waypoints[static_cast<size_t>(i)];
        const size_t count = std::min(w.candidates.size(), w.values.size());
        if (count == 0) continue;
        for (size_t c = 0; c < count; ++c) rq->InsertVia(w.candidates[c], w.values[c], via);
        ++via;
    }

    rq->AddExcludedLinks(static_cast<int>(old.excludedLinks.size()), old.excludedLinks.data());
    if (p.keepDetourLinks)
        rq->AddDetourLinks(static_cast<int>(old.penalisedLinks.size()), old.penalisedLinks.data());
    if (p.kind != RecalcKind::kCancel && p.detourCount > 0) {
        const int32_t first = std::clamp(p.detourFirst, 0, linkCount);
        const int32_t end = std::clamp(p.detourFirst + p.detourCount, first, linkCount);
        rq->AddDetourLinks(end - first, route.links.data() + first);
    }
    if (!p.extraDetourLinks.empty())
        rq->AddDetourLinks(static_cast<int>(p.extraDetourLinks.size()), p.extraDetourLinks.data());

    rq->SetOptions(old.routeType, old.flaggedLinkPenalty, old.classBit0Penalty, old.costMode, 1, p.departureTime,
                   old.refusedFerryBits, 0, 0, p.forceAvoidFlagged ? 1 : old.junctionKind1Allowed,
                   old.useTimeRestrictions);
    rq->SetVehicleProfile(old.vehicleProfile);
    return rq.release();
}

const char* RecalcKindName(RecalcKind kind) {
    switch (kind) {
        case RecalcKind::kRoad: return "road";
        case RecalcKind::kDistance: return "distance";
        case RecalcKind::kCancel: break;
    }
    return "cancel";
}

std::string RecalcRequestLine(const RecalcParams& p, const RouteRequest& request) {
    char line[160];
    std::snprintf(line, sizeof line, "detour request kind=%s origin=%d vias=%d detour_links=%zu excluded=%zu",
                  RecalcKindName(p.kind), p.current, std::max(request.waypointCount() - 2, 0),
                  request.penalisedLinks.size(), request.excludedLinks.size());
    return line;
}

}  // namespace nav
