// Places each fix on the installed route: in a local metric frame around
// the vehicle the fix is projected onto the polylines of the route links
// near the last known place, within 50 m, with a heading test on links
// ahead and limits on how far the vehicle may have gone back or forward.
// The answer is the current route link, the length still to drive on it
// and the route's heading there.
//
// Thread: one tracker belongs to one thread (the engine's tracking thread,
// or a snapshot's caller); its road view likewise.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class RoadView;
struct Route;

// Locate states.
inline constexpr int32_t kLocateOff = -1;
inline constexpr int32_t kLocateNone = 0;
inline constexpr int32_t kLocateOn = 1;
inline constexpr int32_t kLocateHolding = 2;

// A point in local metres (east, north) of the tracker's frame.
struct LocalPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class RouteTracker final {
public:
    static constexpr int32_t kMatchRadiusM = 50;
    static constexpr int32_t kJumpM = 200;
    static constexpr int32_t kBackLimitM = -50;
    static constexpr int32_t kForwardConfirmM = 20;
    static constexpr int32_t kFrameHalfM = 1000;

    RouteTracker() { Reset(); }

    // All cleared: state 0, no current link, stand-still test on.
    void Reset();
    // Stores the view (the caller's, on the caller's thread) and the route;
    // current link -1, state -1, no fix, no frame. 0.
    int Init(RoadView* view, const Route* route);
    void Release() { Reset(); }

    // One fix: map point, heading in degrees, speed in metres per hour. 0.
    int Locate(MapPoint fix, int32_t heading, int32_t speedMh);

    // Result of matching one link.
    struct LinkMatch {
        bool found = false;
        int32_t segment = 0;
        LocalPoint point;
        uint32_t distance = 0;   // metres from the fix
        uint32_t remaining = 0;  // metres to the link's end
        int32_t bearing = -1;
    };
    // The fix against route link i from segment first on.
    LinkMatch MatchOnLink(int32_t i, int32_t first, bool headingTest);
    // Signed metres along the route from the last confirmed position to
    // (link a, remaining b).
    int32_t Progress(int32_t a, int32_t b);
    // Compass heading of the route at a segment of route link i.
    int32_t HeadingAt(int32_t i, int32_t segment);

    LocalPoint MapToLocal(MapPoint p) const;
    MapPoint LocalToMap(LocalPoint p) const;

    // The polyline of route link i in driving order, local metres; false
    // when the link cannot be read.
    bool LinkPolyline(int32_t i, std::vector<LocalPoint>* out);

    void SetStandStill(uint8_t metres) { standStillM_ = metres; }
    void SetStandStillTest(bool on) { standStillTest_ = on; }
    void SetState(int32_t s) { state_ = s; }
    void SetCurrentLink(int32_t i) { link_ = i; }

    const Route* route() const { return route_; }
    RoadView* view() const { return view_; }
    int32_t state() const { return state_; }
    int32_t currentLink() const { return link_; }
    int32_t segment() const { return segment_; }
    MapPoint matchedPoint() const { return matched_; }
    int32_t routeHeading() const { return routeHeading_; }
    int32_t remaining() const { return remaining_; }
    int32_t distance() const { return distance_; }
    int32_t confirmedLink() const { return confirmedLink_; }
    int32_t confirmedRemaining() const { return confirmedRemaining_; }
    MapPoint fixPoint() const { return fix_; }
    int32_t fixSpeed() const { return speed_; }
    int32_t fixHeading() const { return heading_; }

private:
    void StoreFix(MapPoint fix, int32_t heading, int32_t speedMh);
    void FullSearch();
    void Follow();
    void Take(int32_t link, const LinkMatch& m);

    const Route* route_ = nullptr;
    RoadView* view_ = nullptr;
    uint8_t standStillM_ = 3;
    bool standStillTest_ = true;
    int32_t state_ = kLocateNone;
    int32_t link_ = -1;
    int32_t segment_ = 0;
    MapPoint matched_;
    int32_t routeHeading_ = 0;
    int32_t remaining_ = 0;
    int32_t distance_ = 0;
    int32_t confirmedLink_ = 0;
    int32_t confirmedRemaining_ = 0;
    bool fixStored_ = false;
    MapPoint fix_;
    int32_t speed_ = 0;
    MapPoint previousFix_;
    int32_t heading_ = 0;
    TileLocation fixTile_;
    LocalPoint fixLocal_;
    bool frameSet_ = false;
    MapPoint centre_;
    double kx_ = 1;
    double ky_ = 1;
    std::vector<LocalPoint> shape_;
    std::vector<MapPoint> mapShape_;
};

}  // namespace nav
