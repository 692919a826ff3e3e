/*
 * Creates, copies and frees routes, and shortens the lengths of the first and last links to the
 * parts driven. A Route owns its request and its blocking restriction, while the link sets behind
 * restrictions are shared by reference count: a copy adds a reference, which a destructor later
 * releases. TrimRouteEnds reads the percent positions kept with the waypoint candidates, so it
 * needs links, instructions and request filled in first.
 */
#include "nav/routing/route.h"

#include <algorithm>
#include <new>

#include "nav/routing/route_request.h"

namespace nav {

namespace {

// The value of the first candidate of the waypoint equal to the link, or
// -1 when none is.
int32_t CandidateValue(const Waypoint& w, const LinkRef& link) {
    // The two lists pair up by index; a candidate without a value is not looked at.
    const size_t n = std::min(w.candidates.size(), w.values.size());
    for (size_t i = 0; i < n; ++i)
        if (LinkRefEqual(w.candidates[i], link)) return w.values[i];
    return -1;
}

// origin: the part after the position; destination: the part before it.
uint16_t TrimmedLength(uint16_t length, const LinkRef& link, int32_t p, bool origin) {
    const uint16_t dir = link.direction();
    if (dir != kDirStartToEnd && dir != kDirEndToStart) return 0;
    // A negative position means unknown, and the link keeps its full length.
    if (p < 0) return length;
    const uint32_t pct = static_cast<uint32_t>(p);
    // Past 100 percent the unsigned arithmetic would wrap; the position
    // can only be the link's end.
    const uint32_t rest = pct > 100 ? 0 : 100 - pct;
    // Positions count from the link's start node, so driving from end to start swaps the two
    // parts. With p = 25 and length 400, an origin driven start to end keeps 75 percent, 300;
    // driven end to start it keeps 25 percent, 100.
    const bool keepAfter = (dir == kDirStartToEnd) == origin;
    const uint32_t share = keepAfter ? rest : std::min<uint32_t>(pct, 100);
    return static_cast<uint16_t>(uint32_t{length} * share / 100);
}

}  // namespace

Route::~Route() {
    if (blockingRestriction) {
        LinkSet::Release(blockingRestriction->exemptLinks);
        delete blockingRestriction;
    }
}

Route* CreateRoute(RouteRequest* request) {
    // Takes ownership at once, so the request is freed even when the route cannot be allocated and
    // null is returned.
    RouteRequestPtr owned(request);
    Route* route = new (std::nothrow) Route();
    if (route) route->request = std::move(owned);
    return route;
}

void FreeRoute(Route* route) { delete route; }

namespace {
namespace route_clone {

RouteRequest* CloneRequest(const RouteRequest& source) {
    // Allocation failures here throw and are caught in CloneRoute; the smart pointer frees the
    // half-built copy on the way out.
    RouteRequestPtr copy(new RouteRequest);
    copy->costMode = source.costMode;
    copy->departureTime = source.departureTime;
    copy->restrictionLevel = source.restrictionLevel;
    copy->waypoints = source.waypoints;
    copy->excludedLinks = source.excludedLinks;
    copy->penalisedLinks = source.penalisedLinks;
    copy->routeType = source.routeType;
    copy->flaggedLinkPenalty = source.flaggedLinkPenalty;
    copy->classBit0Penalty = source.classBit0Penalty;
    copy->refusedFerryBits = source.refusedFerryBits;
    copy->refuseMarkedLinks = source.refuseMarkedLinks;
    copy->junctionKind1Allowed = source.junctionKind1Allowed;
    copy->useTimeRestrictions = source.useTimeRestrictions;
    copy->scaleVehicleFactors = source.scaleVehicleFactors;
    copy->vehicleProfile = source.vehicleProfile;
    // The destructor deletes rejoin, so the copy needs an object of its own rather than the same
    // pointer.
    if (source.rejoin) copy->rejoin = new RejoinTarget(*source.rejoin);
    // Each exemption the copy holds is released once when it goes.
    copy->exemptions.reserve(source.exemptions.size());
    for (const RestrictionHit& e : source.exemptions) {
        copy->exemptions.push_back(e);
        if (e.exemptLinks) e.exemptLinks->AddRef();
    }
    return copy.release();
}

}  // namespace route_clone
}  // namespace

Route* CloneRoute(const Route& route) {
    try {
        RoutePtr copy(new Route);
        copy->status = route.status;
        copy->links = route.links;
        copy->instructions = route.instructions;
        if (route.request) copy->request.reset(route_clone::CloneRequest(*route.request));
        copy->waypointLinkIndex = route.waypointLinkIndex;
        copy->ferryMask = route.ferryMask;
        copy->featureFlag = route.featureFlag;
        copy->restrictionFlag = route.restrictionFlag;
        copy->restrictionMarkerFlag = route.restrictionMarkerFlag;
        copy->lastFlag = route.lastFlag;
        copy->extra = route.extra;
        copy->travelTime = route.travelTime;
        if (route.blockingRestriction) {
            copy->blockingRestriction = new RestrictionHit(*route.blockingRestriction);
            // Copying the hit copies only the pointer to the link set. Without this extra
            // reference, destroying both routes would release the set once too often.
            if (copy->blockingRestriction->exemptLinks) copy->blockingRestriction->exemptLinks->AddRef();
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Overwrites the lengths in place, so it must run once per route: a second call would cut the
// shortened lengths again.
void TrimRouteEnds(Route* route) {
    if (!route || route->links.empty() || route->instructions.size() != route->links.size())
        return;
    const RouteRequest* rq = route->request.get();
    if (!rq || rq->waypoints.size() < 2) return;
    if (route->links.size() == 1) {
        // Start and end on one link: the part between the two positions.
        const LinkRef& link = route->links.front();
        const int32_t from = CandidateValue(rq->waypoints.front(), link);
        const int32_t to = CandidateValue(rq->waypoints.back(), link);
        const uint16_t dir = link.direction();
        if (from >= 0 && to >= 0 && (dir == kDirStartToEnd || dir == kDirEndToStart)) {
            // Driven start to end from 20 to 70, the share is 50 percent, and a length of 500
            // becomes 250. A destination lying behind the start gives a negative share, which is
            // clamped to 0.
            const int32_t share = std::clamp(dir == kDirStartToEnd ? to - from : from - to, 0, 100);
            RouteInstruction& only = route->instructions.front();
            only.length = static_cast<uint16_t>(uint32_t{only.length} * static_cast<uint32_t>(share) / 100);
            return;
        }
    }
    // A single link can also get here, with first and last then being the same instruction. At
    // most one of its positions is known in that case, or its direction is neither of the two and
    // the length becomes 0, so no known part is cut twice.
    RouteInstruction& first = route->instructions.front();
    first.length = TrimmedLength(first.length, route->links.front(),
                                 CandidateValue(rq->waypoints.front(), route->links.front()), true);
    RouteInstruction& last = route->instructions.back();
    last.length = TrimmedLength(last.length, route->links.back(),
                                CandidateValue(rq->waypoints.back(), route->links.back()), false);
}

}  // namespace nav
