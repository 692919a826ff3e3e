// Recalculation when the vehicle leaves the guided route: on a position
// update off the route a new route from the car's link over the stops
// still ahead to the destination is handed to the route worker, the driver
// hears "path_out", and the worker's answer replaces the old route. The
// map screen only calls it.
//
// Thread: the user-interface thread (position updates and the worker's
// result message).
#pragma once

#include <cstdint>

#include "nav/positioning/position_tracker.h"

namespace nav {

class NaviEngine;
class PromptSink;
class RoadView;
class RouteRequest;
class RouteWorker;
struct Route;

inline constexpr int32_t kRerouteKind = 2;
inline constexpr uint32_t kRerouteResultEvent = 212;

class OffRouteRecalc final {
public:
    // The view is the caller's (its thread's); the voice may be null.
    OffRouteRecalc(NaviEngine& engine, RouteWorker& worker, RoadView& view, PromptSink* voice, uint16_t windowId)
        : engine_(engine), worker_(worker), view_(view), voice_(voice), windowId_(windowId) {}

    // Settings' voice option (main-record byte 30): 1 recalculates silently.
    void SetSilent(bool silent) { silent_ = silent; }
    // busy: the nearby-objects collector is running a query.
    // True when a recalculation was requested.
    bool CheckOffRoute(const MatchedPosition& position, bool busy = false);
    // The worker's answer (ownership passes here). 1 when it replaced the
    // route; otherwise it is freed and the old route stays.
    int OnRerouteResult(Route* route, int selector = 0, uint8_t destinationSide = 3, bool arrivalPrompt = true);
    bool recalculating() const { return recalculating_; }

    // The request for a recalculation from the position (null when there
    // is no route); exposed for tests.
    RouteRequest* BuildRequest(const MatchedPosition& position);

private:
    NaviEngine& engine_;
    RouteWorker& worker_;
    RoadView& view_;
    PromptSink* voice_;
    uint16_t windowId_;
    bool silent_ = false;
    bool recalculating_ = false;
};

}  // namespace nav
