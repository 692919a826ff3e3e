// A page that calculates an alternative to the route being driven: the
// progress page while the worker runs, then message 7 (cancelled) or 8 in
// a box, or the engine's alternative route compared with the current one
// on the route totals page. The detour pages of the route menu and the
// traffic event's detour share it, so that a late result, a progress page
// closed from outside or the page going first are handled one way.
//
// Also the texts the progress page shows for a calculation from the
// vehicle's place on the route (the re-plans share those).
//
// Report lines (PageReport): "route page=<class> message=<n>" for a
// calculation that failed.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nav/mapdb/tile_grid.h"
#include "nav/screens/route/detour_request.h"
#include "nav/ui/page.h"

namespace nav {

class NaviEngine;
class RouteProgressPage;
struct LastRouteRec;
struct Route;
struct RouteRequest;
namespace search {
struct MapReaders;
}

// The departure time (0 unless the clock is set from GPS) and the forced
// avoidance of flagged roads (vehicle mode on a card without feature 435)
// of a recalculation from the vehicle.
void FillRecalcDeparture(RecalcParams* p);

// Whether route requests take the vehicle profile (the shared state's
// vehicle-mode switch).
bool RecalcVehicleMode();

// A re-plan from the vehicle's place on `route`: no detour links, the vias
// still ahead, the departure as FillRecalcDeparture gives it.
RecalcParams ReplanFromVehicle(NaviEngine& engine, const Route& route);

// A re-planned route becomes the engine's route (for the profile of
// selector, the last route's road side, the active plan's or own route's
// current leg), and that leg takes its sums from it. False when the engine
// refuses it: the route is then still the caller's and the engine's route
// untouched.
bool InstallReplannedRoute(NaviEngine& engine, Route* route, int selector);

// Map readers for the progress texts; null without a map or when not even
// the roads open.
std::unique_ptr<search::MapReaders> OpenRecalcReaders();
// The road name of the route link the calculation starts from, else the
// unnamed-road text (text B 0).
std::u16string RecalcStartName(search::MapReaders* readers, const LinkRef& link);
// The destination's address as the last route shows it; empty when it
// cannot be read.
std::u16string RecalcDestinationAddress(search::MapReaders* readers, const LastRouteRec& last);

class RouteRecalcPage : public Page {
public:
    ~RouteRecalcPage() override;

    // The result of the page's calculation (event 210); takes the route.
    void OnRouteResult(Route* route);

    RouteProgressPage* progressPage() const { return progress_; }
    Page* openBox() const { return box_; }
    Page* totalsPage() const { return totals_; }
    bool calculating() const { return resultHooked_; }

protected:
    // pageClass names the page in reports and to the totals page.
    // boxOverProgress: a failure's box opens while the progress page still
    // stands (else the progress page goes first).
    RouteRecalcPage(Widget* parent, bool withCloseButton, const char* pageClass, bool boxOverProgress);

    // Hides the page and hands the request to a progress page, its start
    // named after origin (the unnamed-road text when null) and its
    // destination after the last route; readers may be null.
    void StartRecalc(RouteRequest* request, search::MapReaders* readers, const LinkRef* origin);
    // The box or the totals page closed, or the totals page could not open.
    virtual void OnRecalcEnded() = 0;

    const char* pageClass_;

private:
    static int32_t OnResultHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnBoxClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnTotalsClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    void DestroyProgress();
    void UnhookResult();
    void ShowBox(int32_t textId);

    bool boxOverProgress_;
    RouteProgressPage* progress_ = nullptr;
    uint16_t progressWindow_ = 0;
    const RouteRequest* expectedRequest_ = nullptr;  // only compared
    bool resultHooked_ = false;
    Page* box_ = nullptr;
    uint16_t boxWindow_ = 0;
    Page* totals_ = nullptr;
    uint16_t totalsWindow_ = 0;
};

}  // namespace nav
