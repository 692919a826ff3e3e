// The route side of the destination pages' tests: an engine that takes
// every route it is given, and a worker that keeps each request for the
// test to answer.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/route_services.h"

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

class KeepingWorker final : public RouteCalculator {
public:
    // A request nobody answered is the worker's to free.
    ~KeepingWorker() override {
        for (RouteRequest* r : requests)
            if (handedOn.count(r) == 0) RouteRequest::Free(r);
    }
    int Request(int32_t, RouteRequest* request, uint16_t window, uint32_t, uint16_t) override {
        requests.push_back(request);
        resultWindow = window;
        return 1;
    }
    int Cancel() override { return 0; }
    int32_t GetPendingKind() override { return 0; }

    std::vector<RouteRequest*> requests;
    std::set<RouteRequest*> handedOn;  // went into a posted Route
    uint16_t resultWindow = 0;
};

}  // namespace nav::test
