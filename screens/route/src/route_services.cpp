/*
 * Holds the one shared set of service pointers that the route pages read, and joins the route
 * worker to the window messages. Reader and setter work on the same static object, so pages opened
 * before the setter ran see the set as first constructed.
 */
#include "nav/screens/route/route_services.h"

#include "nav/core/app_messages.h"
#include "nav/routing/route.h"
#include "nav/routing/route_worker.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

namespace {

RoutePageServices& Services() {
    static RoutePageServices services;
    return services;
}

void FreeRoutePayload(const WndMsg& msg) { FreeRoute(msg.PayloadAs<Route>()); }

}  // namespace

int RouteWorkerCalculator::Request(int32_t kind, RouteRequest* request, uint16_t resultWindow, uint32_t resultType,
                                   uint16_t progressWindow) {
    return worker_.Request(kind, request, resultWindow, resultType, progressWindow);
}

int RouteWorkerCalculator::Cancel() { return worker_.Cancel(); }

int32_t RouteWorkerCalculator::GetPendingKind() { return worker_.GetPendingKind(); }

void SetRoutePageServices(const RoutePageServices& services) { Services() = services; }

const RoutePageServices& GetRoutePageServices() { return Services(); }

void PostRouteWorkerMessage(const RouteWorkerMessage& m) {
    WndMsg msg;
    msg.type = m.type;
    msg.windowId = m.windowId;
    // A message carries either a route as its payload or, without one, a plain progress value in
    // the same field, so a receiver has to go by the message type.
    if (m.route != nullptr) {
        msg.SetPayload(m.route);
    } else {
        msg.payload = m.progress;
    }
    // Accepted, the route is the receiver's or, undelivered, the queue's.
    if (WmPostMessage(&msg) == 0 && m.route != nullptr) FreeRoute(m.route);
}

void RegisterRoutePayloads(WndMgr& mgr) {
    for (const uint32_t type : kRouteResultTypes) mgr.SetPayloadFree(type, &FreeRoutePayload);
}

}  // namespace nav
