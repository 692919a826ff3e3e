// The driven paths of a simulated drive: a route's road from its start
// point to its destination point, a way off it that leaves a junction by
// another arm and goes straight on, and 1 Hz fixes along a path at a fixed
// speed from the drive generator (no noise), re-planned from the car's
// position whenever the way ahead changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/drivesim/drive.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"

namespace nav::navsim {

// A path point and the route link it lies on (-1 off the route).
struct PathPoint {
    drivesim::GeoPos where;
    int32_t link = -1;
};

// The route's road in driving order, cut at the first and last waypoint.
std::vector<PathPoint> RoutePath(RoadView& view, const Route& route);
// The node where the route's link ends, in degrees; false when unknown.
bool LinkEndNode(RoadView& view, const LinkRef& link, drivesim::GeoPos* out);
// From the end of the route's link index by an allowed arm other than the
// route's next link (and the way back), the one nearest straight on, then
// straight on at every junction for up to maxM metres; on a ring, out by
// its first exit rather than round it, and into a dead end only when
// nothing else is left. Empty when the junction has no such arm but dead
// ends.
std::vector<PathPoint> WayOff(RoadView& view, const Route& route, int32_t index, double maxM);
// A GeoJSON line string feature of the path with the time it was installed.
std::string PathFeature(const std::vector<PathPoint>& path, double t);

// Fixes at a fixed speed along the path ahead.
class FixedSpeedDrive final {
public:
    explicit FixedSpeedDrive(double kmh) : mps_(kmh / 3.6) {}
    // Drives the path from now on: from the car's position when there is
    // one (the path is joined to it), else from the path's start at
    // startUtc.
    void Plan(const std::vector<PathPoint>& path, int64_t startUtc);
    // The next fix; false at the end of the path.
    bool Next(GpsFix* fix);
    // The path ahead of the car, from its position, up to and with the
    // last point of route link upTo (all of it for -1).
    std::vector<PathPoint> Ahead(int32_t upTo) const;
    int64_t utc() const { return utc_; }
    bool started() const { return started_; }

private:
    double mps_;
    std::vector<PathPoint> path_;
    std::vector<drivesim::DriveFix> fixes_;
    size_t next_ = 0;
    bool started_ = false;
    int64_t utc_ = 0;
    double along_ = 0;  // metres of path_ driven at the last fix
};

}  // namespace nav::navsim
