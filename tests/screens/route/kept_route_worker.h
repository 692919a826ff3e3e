// The route worker of the route and destination pages' tests: it keeps
// every request it is handed, and the test answers them itself.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "nav/routing/route_request.h"
#include "nav/screens/route/route_services.h"

namespace nav::test {

class KeptRequestsWorker : public RouteCalculator {
public:
    // A request nobody answered is the worker's to free.
    ~KeptRequestsWorker() override {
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
