// The second mode of the route search: from the remaining links of the
// current route, expand by road distance and report the places of the
// chosen categories on the links reached within the detour limit.
#include <new>

#include "nav/mapdb/road_view.h"
#include "nav/mapdb/map_layer.h"
#include "nav/routing/open_heap.h"
#include "nav/routing/poi_link_layer.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"

namespace nav {

// The object is handed out even when opening fails: openError_ keeps the code and RunAlongRoute
// answers with it, so out stays empty only when the allocation itself fails. The table count is 2
// * n because RunAlongRoute places the tables of the heavy cost modes behind the others.
int RouteSearch::CreatePrepared(MapDb* session, int placeKind, int categoryCount,
                                const uint16_t* categories, uint32_t distanceLimit, int n,
                                const RouteCostTables* tables, MemArena* arenaA,
                                MemArena* arenaB, std::unique_ptr<RouteSearch>* out) {
    out->reset(new (std::nothrow) RouteSearch());
    if (!*out) return kRouteNoMemory;
    const int rc = (*out)->OpenAlongRoute(session, placeKind, categoryCount, categories,
                                          distanceLimit, 2 * n, tables, arenaA, arenaB);
    (*out)->ResetTables();
    return rc;
}

// Each step runs only while rc is 0, so the first failure is the one returned and kept in
// openError_. The tile index comes first because the road view and the place layer both take a
// pointer to it.
int RouteSearch::OpenAlongRoute(MapDb* session, int placeKind, int categoryCount,
                                const uint16_t* categories, uint32_t distanceLimit,
                                int tableCount, const RouteCostTables* tables, MemArena* arenaA,
                                MemArena* arenaB) {
    Close();
    tableCount_ = tableCount;
    costTables_ = tables;
    tileIndex_.reset(new (std::nothrow) TileIndex());
    viewForward_.reset(new (std::nothrow) RoadView());
    placeLayer_.reset(new (std::nothrow) PoiLinkLayer());
    frontierForward_.reset(new (std::nothrow) SearchFrontier());
    if (!tileIndex_ || !viewForward_ || !placeLayer_ || !frontierForward_) {
        openError_ = kRouteNoMemory;
        return openError_;
    }
    // A null session becomes kRouteNoRoute here, before the layers are given it.
    int rc = session ? tileIndex_->Open(session) : kRouteNoRoute;
    if (rc == 0) rc = viewForward_->Open(session, tileIndex_.get());
    if (rc == 0) rc = placeLayer_->Open(session, tileIndex_.get(), placeKind);
    if (rc == 0) rc = placeLayer_->SetCategories(categoryCount > 0 ? categoryCount : 0, categories);
    if (rc == 0) {
        ownedForward_.reset(new (std::nothrow) RoadNetworkAccess(viewForward_.get()));
        rc = ownedForward_ ? 0 : kRouteNoMemory;
    }
    if (rc == 0) {
        accessForward_ = ownedForward_.get();
        rc = frontierForward_->OpenAlongRoute(accessForward_, placeLayer_.get(), distanceLimit,
                                              kHeapCapacity, arenaA, arenaB);
    }
    // Checked last, so that missing tables do not hide an earlier error.
    if (rc == 0 && !tables) rc = kRouteNoRoute;
    openError_ = rc;
    return rc;
}

// The search runs only when UseArenas(1) returned 0; UseArenas(0) follows in either case.
int RouteSearch::RunGuarded(const RouteRequest& request, AlongRouteReport report, void* argument,
                            bool wantLeavingLink) {
    const int taken = UseArenas(1);
    const int rc = taken != 0 ? taken : RunAlongRoute(request, report, argument, wantLeavingLink);
    UseArenas(0);
    return rc;
}

// Returns nonzero only when the search could not begin. An exhausted search and one cancelled by
// the callback both return 0.
int RouteSearch::RunAlongRoute(const RouteRequest& request, AlongRouteReport report,
                               void* argument, bool wantLeavingLink) {
    if (openError_ != 0) return openError_;
    if (!placeLayer_) return kRouteNoRoute;  // opened for route calculations
    const int format = accessForward_->RestrictionFormat();
    const bool heavy = IsHeavyCostMode(request.costMode);
    // Heavy modes use the tables two places further on: route type 1 in a heavy mode selects table
    // 3, which needs a tableCount_ of at least 4.
    const int table = request.routeType + (heavy ? 2 : 0);
    if (table >= tableCount_ || request.waypoints.empty()) return kRouteNoRoute;
    FillParams(&paramsForward_, request, table, format);
    FillParams(&paramsBackward_, request, table, format);
    if (!heavy && (format == kFormatDimensions || format == kFormatTimed)) {
        paramsForward_.vehicleProfile.classCode = kNoVehicleClass;
        paramsBackward_.vehicleProfile.classCode = kNoVehicleClass;
    }
    paramsForward_.hit = paramsBackward_.hit = nullptr;
    const Waypoint& origin = request.waypoints.front();
    // Only the first waypoint is read: its candidate links start the expansion, and their values
    // tell how much of each link counts.
    paramsForward_.startLinks = origin.candidates;
    paramsForward_.startValues = origin.values;
    CollectAlongRoute(report, argument, wantLeavingLink);
    return 0;
}

// Runs until StepAlongRoute returns nonzero or the callback answers kRouteCancelled. Without a
// callback the expansion still runs to its end.
void RouteSearch::CollectAlongRoute(AlongRouteReport report, void* argument,
                                    bool wantLeavingLink) {
    SearchFrontier& f = *frontierForward_;
    if (f.StartAlongRoute(&paramsForward_) != 0) return;
    for (;;) {
        LinkRef link;
        uint32_t g = 0, distance = 0;
        bool found = false;
        if (f.StepAlongRoute(&link, &g, &distance, &found) != 0) return;
        if (!report) continue;
        // Read straight after the step, since it belongs to the link just popped and the trace
        // needs that tile.
        const int32_t tileNo = f.lastTile();
        LinkRef leaving;
        const LinkRef* leavingLink = nullptr;
        if (wantLeavingLink) {
            // A negative trace result leaves leavingLink null, and the callback is then given
            // null.
            int32_t startTile = -1;
            if (f.nodeTable().TraceToStart(link, tileNo, false, *accessForward_, &leaving,
                                           &startTile) >= 0)
                leavingLink = &leaving;
        }
        if (!found) {
            // The place number -1 marks a link reported without a place, which also gives the
            // callback a chance to cancel there.
            if (report(argument, -1, g, leavingLink) == kRouteCancelled) return;
            continue;
        }
        if (placeLayer_->SelectTileOf(link) != 0) continue;
        const int count = placeLayer_->CountOnLink(link.index());
        // A link with three places causes three calls with the same g and leaving link. The
        // leaving link is a local of this pass, so the callback must copy it to keep it.
        for (int i = 0; i < count; ++i) {
            const int32_t place = placeLayer_->GetOnLink(link.index(), i);
            if (report(argument, place, g, leavingLink) == kRouteCancelled) return;
        }
    }
}

}  // namespace nav
