#include "nav/screens/route/route_services.h"

#include "nav/routing/route_worker.h"

namespace nav {

namespace {

RoutePageServices& Services() {
    static RoutePageServices services;
    return services;
}

}  // namespace

int RouteWorkerCalculator::Request(int32_t kind, RouteRequest* request, uint16_t resultWindow, uint32_t resultType,
                                   uint16_t progressWindow) {
    return worker_.Request(kind, request, resultWindow, resultType, progressWindow);
}

int RouteWorkerCalculator::Cancel() { return worker_.Cancel(); }

int32_t RouteWorkerCalculator::GetPendingKind() { return worker_.GetPendingKind(); }

void SetRoutePageServices(const RoutePageServices& services) { Services() = services; }

const RoutePageServices& GetRoutePageServices() { return Services(); }

}  // namespace nav
