/*
 * Turns a client's pending destination into an installed route. TakeUp collects road candidates at
 * both ends and posts a request to the worker; OnRouteResult later retries once with wider
 * candidates, gives up through Fail, or installs the route and lets the queue report. busy_ spans
 * the time between request and result, so one destination is handled at a time.
 */
#include "client_take_up.h"

#include <cstdio>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/shell/client_queue.h"

namespace nav::app {

ClientTakeUp::ClientTakeUp(const Wiring& wiring) : w_(wiring) {
    if (w_.db != nullptr) viewOpen_ = view_.Open(w_.db) == 0;
}

ClientTakeUp::~ClientTakeUp() {
    if (viewOpen_) view_.Close();
}

bool ClientTakeUp::TakeUp() {
    // Checked before the queue is asked, so a refusal here leaves the destination pending and does
    // not overwrite the points of a request in hand.
    if (busy_ || w_.queue == nullptr || w_.worker == nullptr || !viewOpen_) return false;
    if (!w_.queue->TakeUpDestination(&to_)) return false;
    from_ = w_.position ? w_.position() : MapPoint{};
    fromCandidates_ = FindWaypointCandidates(view_, from_);
    toCandidates_ = FindWaypointCandidates(view_, to_);
    // A second, wider request makes sense only if closeness drops a candidate at either end: 5
    // candidates with 2 close differ, 2 with 2 close do not.
    wideDiffers_ = CloseCandidates(fromCandidates_).size() < fromCandidates_.size() ||
                   CloseCandidates(toCandidates_).size() < toCandidates_.size();
    triedWide_ = false;
    // The destination is already taken up at this point, so giving up has to go through Fail to
    // release it.
    if (fromCandidates_.empty() || toCandidates_.empty() || !Request(false)) {
        Fail();
        return false;
    }
    return true;
}

// First between the links close to each point; only when that gives no
// route, between every candidate within reach (as the route tool does).
bool ClientTakeUp::Request(bool wide) {
    RouteRequest* rq = RouteRequest::Create();
    if (rq == nullptr) return false;
    rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rq->vehicleProfile = w_.vehicle;
    rq->costMode = GetVehicleCostMode(w_.vehicle.format, rq->vehicleProfile);
    rq->waypoints.push_back(WaypointOf(wide ? fromCandidates_ : CloseCandidates(fromCandidates_)));
    rq->waypoints.push_back(WaypointOf(wide ? toCandidates_ : CloseCandidates(toCandidates_)));
    // The result arrives as a message on this same thread, so it cannot be handled before busy_ is
    // set below.
    w_.worker->Request(1, rq, w_.windowId, w_.resultType, 0);
    busy_ = true;
    return true;
}

void ClientTakeUp::Fail() {
    busy_ = false;
    w_.queue->ClearTakenUp();
}

void ClientTakeUp::OnRouteResult(Route* route) {
    if (!busy_) {
        // No request is in hand, but ownership came with the call, so the route is freed here.
        FreeRoute(route);
        return;
    }
    busy_ = false;
    // A missing route counts as out of memory, which is not retried, since a wider search would
    // not help.
    const int32_t status = route ? route->status : kRouteNoMemory;
    if (status != 0 && status != kRouteNoMemory && wideDiffers_ && !triedWide_) {
        triedWide_ = true;
        FreeRoute(route);
        if (Request(true)) return;
        Fail();
        return;
    }
    uint32_t length = 0;
    int32_t links = 0;
    uint32_t time = 0;
    if (route != nullptr && status == 0) {
        for (const RouteInstruction& in : route->instructions) length += in.length;
        links = route->linkCount();
        time = route->travelTime;
    }
    // Each point as the middle of its map unit, so that the printed
    // degrees lead back to the same point whichever way they are rounded.
    auto middle = [](MapPoint p, double* lon, double* lat) {
        // The half unit is added away from zero: -0.00012 becomes -0.000125, which cuts back to
        // -0.00012.
        MapToDegrees(p, lon, lat);
        *lon += p.x >= 0 ? 0.5e-5 : -0.5e-5;
        *lat += p.y >= 0 ? 0.5e-5 : -0.5e-5;
    };
    double fromLon, fromLat, toLon, toLat;
    middle(from_, &fromLon, &fromLat);
    middle(to_, &toLon, &toLat);
    std::printf("client route id=%d status=%d length_m=%u time_s=%u links=%d from=%.6f,%.6f to=%.6f,%.6f\n",
                w_.queue->requestedRouteId(), status, length, time, links, fromLat, fromLon, toLat, toLon);
    std::fflush(stdout);
    if (status != 0 || w_.installer == nullptr) {
        FreeRoute(route);
        Fail();
        return;
    }
    // The installer owns the route even when it refuses it, so it must not be freed on this path.
    if (!w_.installer->InstallRoute(route)) {
        Fail();
        return;
    }
    w_.queue->ResetAndReport();
}

}  // namespace nav::app
