// The route side of the destination pages' tests: an engine that takes
// every route it is given, and a worker that keeps each request for the
// test to answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/route_services.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

#include "../route/kept_route_worker.h"

namespace nav::test {

class TakingEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool start, int, uint8_t side, uint8_t, bool, bool) override {
        ++installs;
        installedSide = side;
        startedOnInstall = start;
        route_.reset(route);
        return 1;
    }
    void StartGuidance() override { ++guidanceStarts; }

    RoutePtr route_;
    int installs = 0;
    int installedSide = -1;
    bool startedOnInstall = false;
    int guidanceStarts = 0;
};

using KeepingWorker = KeptRequestsWorker;

// Answers the worker's last request as a finished calculation does: a
// route with the status and flagged roads, running from the first
// waypoint's candidate to the last one's when asked, posted to the window.
inline void PostRouteAnswer(KeepingWorker& worker, uint16_t window, int32_t status, uint8_t featureFlag,
                            bool withLinks) {
    ASSERT_FALSE(worker.requests.empty());
    RouteRequest* rq = worker.requests.back();
    Route* route = CreateRoute(rq);
    worker.handedOn.insert(rq);
    route->status = status;
    route->featureFlag = featureFlag;
    if (withLinks) route->links = {rq->waypoints.front().candidates.front(), rq->waypoints.back().candidates.front()};
    WndMsg msg;
    msg.type = kMsgRouteCalculated;
    msg.windowId = window;
    msg.SetPayload(route);
    ASSERT_NE(WmPostMessage(&msg), 0);
}

}  // namespace nav::test
