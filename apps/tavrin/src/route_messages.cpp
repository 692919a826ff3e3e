/*
 * Hands the worker's Route to its window as a message payload, registers FreeRoute for results
 * that stay undelivered, and frees the Route itself when the post is refused.
 */
#include "route_messages.h"

#include "nav/routing/route.h"
#include "nav/routing/route_worker.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav::app {

namespace {

void FreeRoutePayload(const WndMsg& msg) { FreeRoute(msg.PayloadAs<Route>()); }

}  // namespace

void RegisterRoutePayloads(WndMgr& mgr) {
    for (const uint32_t type : kRouteResultTypes) mgr.SetPayloadFree(type, &FreeRoutePayload);
}

void PostRouteWorkerMessage(const RouteWorkerMessage& m) {
    WndMsg msg;
    msg.type = m.type;
    msg.windowId = m.windowId;
    if (m.route != nullptr) {
        msg.SetPayload(m.route);
    } else {
        // Without a route the payload is the plain progress number.
        msg.payload = m.progress;
    }
    // Accepted, the route is the receiver's or, undelivered, the queue's.
    if (WmPostMessage(&msg) == 0 && m.route != nullptr) FreeRoute(m.route);
}

}  // namespace nav::app
