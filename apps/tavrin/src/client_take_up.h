// Taking up a destination that an external client sent: the map screen's
// strip touch, the confirmation page and the host key client_accept=1 all
// come here. The destination's route is calculated by the route worker
// from the program's position (the matched one, else the start position)
// for the current vehicle and handed to the installer; then the client
// gets its deferred answer. A route that fails leaves the request pending
// for the user to try again.
//
// Thread: the user-interface thread (TakeUp and the worker's result, which
// reaches it as an application message).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/waypoint_candidates.h"

namespace nav {
class ClientQueue;
class MapDb;
class RouteWorker;
}  // namespace nav

namespace nav::app {

// Where a computed route goes: the navigation engine implements it.
class RouteInstaller {
public:
    virtual ~RouteInstaller() = default;
    // Takes ownership of the route in every case. False when it could not
    // be installed.
    virtual bool InstallRoute(Route* route) = 0;
};

class ClientTakeUp final {
public:
    struct Wiring {
        ClientQueue* queue = nullptr;
        RouteWorker* worker = nullptr;
        RouteInstaller* installer = nullptr;
        MapDb* db = nullptr;                     // the user-interface thread's session
        std::function<MapPoint()> position;      // the program's position now
        MetricVehicleProfile vehicle;            // format and limits filled
        uint16_t windowId = 0;                   // where the worker's result goes
        uint32_t resultType = 0;                 // and its message type
    };
    explicit ClientTakeUp(const Wiring& wiring);
    ~ClientTakeUp();
    ClientTakeUp(const ClientTakeUp&) = delete;
    ClientTakeUp& operator=(const ClientTakeUp&) = delete;

    // Takes the pending destination up and asks the worker for its route.
    // False when none is pending, one is in hand or no road is near.
    bool TakeUp();
    // The worker's result for the request in hand (owned from here on).
    void OnRouteResult(Route* route);
    bool busy() const { return busy_; }

private:
    bool Request(bool wide);
    void Fail();

    Wiring w_;
    RoadView view_;
    bool viewOpen_ = false;
    bool busy_ = false;
    bool triedWide_ = false;
    bool wideDiffers_ = false;
    MapPoint from_{}, to_{};
    std::vector<WaypointCandidate> fromCandidates_, toCandidates_;
};

}  // namespace nav::app
