// The scale the map chooses for itself while guidance runs: a fixed scale
// by speed and road when no manoeuvre is near, and the finest scale at
// which the route up to the link after the next manoeuvre still fits into
// the part of the map beside the guidance panel.
//
// Scales are scale denominators: map metres per metre of screen at the
// display's resolution (the renderer's pixels per metre).
//
// Threads: the user-interface thread; the route is read under the
// engine's hold, roads through the caller's own view.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/ui/surface.h"

namespace nav {

class NaviEngine;
class RoadView;
struct Route;

// The finest scale either proposal gives, with and without the tilt.
inline constexpr uint32_t kMinTiltedZoomScale = 2000;
inline constexpr uint32_t kMinFlatZoomScale = 2500;
// Far routes would overflow the ratio and its doublings; no map is read
// at a coarser scale than this anyway.
inline constexpr uint32_t kMaxAutoZoomScale = 2000000000;

// Where the map lies on the screen and how it is drawn.
struct ZoomFrame {
    int32_t width = 0;      // the screen widget's size
    int32_t height = 0;
    int32_t barHeight = 0;  // the map screen's bottom bar
    PixelPoint focus;       // the vehicle on the screen
    PixelPoint frameFocus;  // the vehicle in the renderer's frame
    double ppmX = 0;        // display pixels per metre
    double ppmY = 0;
    bool perspective = false;
    int32_t depth = 0;      // the renderer's perspective parameter
};

// The speed table; `flaggedLink` says the matched link loads and has
// attribute flag 0 (it keeps 5000 at town speeds).
uint32_t SpeedScaleFor(int32_t speedMh, bool flaggedLink);
// The same with the matched link read through the view (an all-zero
// reference is no link). With the scale taken last (`held`, 0 none), a
// speed within kSpeedScaleSlack of a band's edge keeps it, so that a
// speed wavering about the edge does not flip the map between two scales.
uint32_t SpeedScale(int32_t speedMh, RoadView* view, const LinkRef& matched, uint32_t held = 0);
inline constexpr int32_t kSpeedScaleSlack = 3000;  // metres per hour

// The smallest multiple of the step above a: 10 below 1000, 100 below
// 10000, 1000 below 100000, else 10000 (n = a + 1 decides). Saturates.
uint32_t RoundScaleUp(uint64_t a);

// The route points ahead of the vehicle up to the end of the link after
// the next manoeuvre, in map units and driving order. False when the
// manoeuvre lies behind the current link.
bool CollectRouteAhead(const RouteStatus& status, const Route& route, RoadView& view,
                       std::vector<MapPoint>* out);

// The raw ratio by which the points leave the free area at scale 1 (at
// least 1, at most kMaxAutoZoomScale).
uint32_t FitRatio(const std::vector<MapPoint>& points, MapPoint vehicle, int32_t heading,
                  const ZoomFrame& frame);

// 1 when every point projects into the exact fit area at that scale (also
// with no points), else 0.
int PointsFit(const std::vector<MapPoint>& points, MapPoint vehicle, int32_t heading,
              uint32_t scale, const ZoomFrame& frame);
int RouteAheadFits(const RouteStatus& status, const Route& route, RoadView& view, uint32_t scale,
                   const ZoomFrame& frame);

// The manoeuvre scale for a route; 0 for no proposal.
uint32_t ManoeuvreScale(const RouteStatus& status, const Route* route, RoadView& view,
                        const ZoomFrame& frame);
// The same with the engine's current route, held for the call.
uint32_t UpdateAutoZoom(const RouteStatus& status, NaviEngine& engine, RoadView& view,
                        const ZoomFrame& frame);

// Turns the proposals of successive guidance updates into a target the
// map can hold: the finer of the manoeuvre and speed scales (a manoeuvre
// whose route ahead needs a coarser map than the speed gives is not near
// yet), a new target only when it differs enough from the held one (a
// coarser one on two updates in a row), and no zooming out while the same
// manoeuvre is within kHoldZoomMetres.
class ZoomSteadier {
public:
    // A new target when the wanted scale is at most kZoomInPercent of the
    // held one (or is a floor), or more than kZoomOutPercent of it on
    // two updates in a row; a new speed scale is taken as it comes.
    static constexpr uint32_t kZoomInPercent = 75;
    static constexpr uint32_t kZoomOutPercent = 110;
    static constexpr int32_t kHoldZoomMetres = 300;
    // A manoeuvre whose distance grew by more than this is another one.
    static constexpr int32_t kSameManoeuvreSlack = 50;

    // `proposal` is the manoeuvre scale (0 none), `speedScale` the speed
    // table's; the manoeuvre is the route link it ends and its distance.
    uint32_t Next(uint32_t proposal, uint32_t speedScale, int32_t manoeuvreLink, int32_t distance);
    // Forgets the held target (route zoom ended).
    void Reset();
    uint32_t target() const { return target_; }

private:
    uint32_t target_ = 0;
    int32_t link_ = -1;
    int32_t distance_ = 0;
    uint32_t speed_ = 0;      // the speed scale of the last update
    uint32_t wantedOut_ = 0;  // a coarser scale the last update wanted, 0 none
};

}  // namespace nav
