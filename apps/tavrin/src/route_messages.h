// The route worker's answers as window messages: what the worker posts
// becomes a message for the window that asked, and every result type
// carries a Route that the window manager frees should the message never
// be delivered (its window destroyed or gone, the queue ended).
#pragma once

#include <cstdint>

#include "nav/core/app_messages.h"

namespace nav {
class WndMgr;
struct RouteWorkerMessage;
}  // namespace nav

namespace nav::app {

// The headless drive's route to its destination.
inline constexpr uint32_t kMsgDestinationRoute = 242;

// Every event type the program asks the worker to answer with; a new one
// belongs here, or its Route leaks whenever its window goes first.
inline constexpr uint32_t kRouteResultTypes[] = {kMsgRouteCalculated, kMsgOffRouteCalculated,
                                                 kMsgNextLegCalculated,
                                                 kMsgRestrictionRerouteCalculated,
                                                 kMsgOwnRouteLegCalculated, kMsgDestinationRoute};

// Registers how the manager frees the Route of an undelivered result.
void RegisterRoutePayloads(WndMgr& mgr);

// The worker's sink (any thread): posts to the attached window manager; a
// result that finds none is freed here.
void PostRouteWorkerMessage(const RouteWorkerMessage& m);

}  // namespace nav::app
