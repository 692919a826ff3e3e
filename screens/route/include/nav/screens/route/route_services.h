// What the route and destination screens use and do not own: the route
// worker (behind a small interface, so that tests can script its answers),
// the engine, the map, the settings, the plan objects and the stores. The
// program fills it once from its long-lived objects; any member may be
// null (tests). Also how the worker's answers become window messages.
//
// User-interface thread only, but for PostRouteWorkerMessage.
#pragma once

#include <cstdint>

namespace nav {

class ClientQueue;
class GpsReceiver;
class LastRoute;
class MapDb;
class MapRenderer;
class NaviEngine;
class OwnRoute;
class RecentDestList;
class RecentSearches;
class RoutePlan;
class RouteRequest;
class RouteWorker;
class Settings;
class UserDataStore;
class WndMgr;
struct RouteCostTables;
struct RouteWorkerMessage;
struct SharedState;

// The route worker as the pages call it.
class RouteCalculator {
public:
    virtual ~RouteCalculator() = default;
    // Takes the request (also when it answers 0). The result (resultType,
    // the Route as payload) goes to resultWindow, progress (211) to
    // progressWindow when that is not 0. 1 when the job was taken.
    virtual int Request(int32_t kind, RouteRequest* request, uint16_t resultWindow, uint32_t resultType,
                        uint16_t progressWindow) = 0;
    // 1 when a job was running or pending (its result comes with -203).
    virtual int Cancel() = 0;
    virtual int32_t GetPendingKind() = 0;
};

// The program's worker behind the interface.
class RouteWorkerCalculator final : public RouteCalculator {
public:
    explicit RouteWorkerCalculator(RouteWorker& worker) : worker_(worker) {}
    int Request(int32_t kind, RouteRequest* request, uint16_t resultWindow, uint32_t resultType,
                uint16_t progressWindow) override;
    int Cancel() override;
    int32_t GetPendingKind() override;

private:
    RouteWorker& worker_;
};

struct RoutePageServices {
    RouteCalculator* worker = nullptr;
    NaviEngine* engine = nullptr;
    MapDb* db = nullptr;
    Settings* settings = nullptr;
    SharedState* state = nullptr;
    RoutePlan* plan = nullptr;
    OwnRoute* ownRoute = nullptr;
    const RouteCostTables* costTables = nullptr;
    GpsReceiver* gps = nullptr;
    MapRenderer* renderer = nullptr;
    ClientQueue* clientQueue = nullptr;
    UserDataStore* store = nullptr;
    RecentDestList* recentDest = nullptr;
    LastRoute* lastRoute = nullptr;
    RecentSearches* recentSearches = nullptr;
};

void SetRoutePageServices(const RoutePageServices& services);
const RoutePageServices& GetRoutePageServices();

// The route worker's sink (any thread): its answer goes to the attached
// window manager, a Route as the payload; a Route that finds no manager, or
// whose post is refused, is freed here.
void PostRouteWorkerMessage(const RouteWorkerMessage& m);

// Lets the manager free the Route of a result never delivered (its window
// destroyed or gone, the queue ended), for every type in kRouteResultTypes.
void RegisterRoutePayloads(WndMgr& mgr);

}  // namespace nav
