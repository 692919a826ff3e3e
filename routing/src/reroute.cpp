/*
 * Requests a new route once the matched position has left the current one during guidance.
 * CheckOffRoute decides whether a request is due, BuildRequest derives it from the old route's
 * request, and OnRerouteResult installs or frees the route that comes back. The recalculating_
 * flag links the steps: it is set when the worker accepts a request and cleared when the result
 * arrives, so no second request starts in between.
 */
#include "nav/routing/reroute.h"

#include <algorithm>

#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"

namespace nav {

RouteRequest* OffRouteRecalc::BuildRequest(const MatchedPosition& position) {
    const int n = std::min<int>(position.candidateCount, kMaxMatchedCandidates);
    if (n == 0) return nullptr;
    // Origin: the first candidate whose tile loads and that is not a link
    // of the most minor road level.
    int origin = 0;
    // If no candidate passes both tests, origin stays 0 and the first candidate is used all the
    // same.
    for (int k = 0; k < n; ++k) {
        const LinkRef c = position.candidate(k);
        if (view_.LoadTileForLink(c) == 0 && view_.LevelOfLink(c.index()) != kTopRoadLevel) {
            origin = k;
            break;
        }
    }
    const MapPoint at{position.x, position.y};
    const int ahead = engine_.CountStopsAhead(at);
    // The reference old points into the held route, so hold has to stay in scope until the last
    // field is copied.
    RouteHold hold(engine_);
    const Route* route = hold.route();
    if (!route || !route->request || route->request->waypoints.empty()) return nullptr;
    const RouteRequest& old = *route->request;
    RouteRequest* rq = RouteRequest::Create();
    if (!rq) return nullptr;
    const LinkRef o = position.candidate(origin);
    Waypoint first;
    first.candidates.push_back(o);
    first.values.push_back(LinkPercentOfPoint(view_, o, at));
    rq->waypoints.push_back(first);
    // Stops still ahead sit just before the destination, which is added separately below. With w =
    // 5 and ahead = 2 the loop copies waypoints 2 and 3, and waypoint 4 follows as the
    // destination.
    const int w = old.waypointCount();
    if (ahead > 0 && ahead < w)
        for (int v = w - 1 - ahead; v < w - 1; ++v) rq->waypoints.push_back(old.waypoints[static_cast<size_t>(v)]);
    rq->waypoints.push_back(old.waypoints.back());
    rq->excludedLinks = old.excludedLinks;
    rq->penalisedLinks = old.penalisedLinks;
    rq->SetOptions(old.routeType, old.flaggedLinkPenalty, old.classBit0Penalty, old.costMode, 1, old.departureTime,
                   old.refusedFerryBits, 0, 0, old.junctionKind1Allowed, old.useTimeRestrictions);
    rq->SetVehicleProfile(old.vehicleProfile);
    return rq;
}

bool OffRouteRecalc::CheckOffRoute(const MatchedPosition& position, bool busy) {
    if (busy || recalculating_ || !engine_.IsGuiding()) return false;
    RouteStatus status;
    engine_.GetRouteStatus(&status);
    if (status.phase == 2 || status.routeMatch != 0) return false;
    const int32_t pending = worker_.GetPendingKind();
    if (pending == 1 || pending == 2) return false;
    // The clamp keeps the copy within the fixed links array, whatever count the position reports.
    const int n = std::min<int>(position.candidateCount, kMaxMatchedCandidates);
    LinkRef links[kMaxMatchedCandidates];
    for (int k = 0; k < n; ++k) links[k] = position.candidate(k);
    // All candidates are tested together, so a match of one of them with the route is enough to
    // hold back the request.
    if (n == 0 || engine_.FindRouteLinkIndex(n, links)) return false;
    RouteRequest* rq = BuildRequest(position);
    if (!rq) return false;
    // The worker takes the request whatever it answers; only an accepted
    // one marks the recalculation as running, so a refusal lets the next
    // position try again.
    if (worker_.Request(kRerouteKind, rq, windowId_, kRerouteResultEvent, 0) != 1) return false;
    recalculating_ = true;
    // The prompt waits until the worker has accepted, so a refused request that is tried again at
    // each position stays silent.
    if (!silent_ && voice_) {
        static const char* const kPathOut[] = {"path_out"};
        voice_->PlayPrompts(2, 1, kPathOut);
    }
    return true;
}

int OffRouteRecalc::OnRerouteResult(Route* route, int selector, uint8_t destinationSide, bool arrivalPrompt) {
    // Cleared before the result is judged, so a failed search also lets CheckOffRoute ask again.
    recalculating_ = false;
    RouteStatus status;
    engine_.GetRouteStatus(&status);
    const bool usable = route && route->status == 0 && engine_.IsGuiding() && status.routeMatch != 1;
    // An answer of 1 means the engine has installed the route, so it must not be freed here; after
    // any other answer it is still ours to free.
    if (usable && engine_.ReplaceRoute(route, selector, destinationSide, arrivalPrompt) == 1) return 1;
    // Not installed (a failed search, or the car is back on its route):
    // the old route stays.
    FreeRoute(route);
    return 0;
}

}  // namespace nav
