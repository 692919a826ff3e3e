// The plane geometry of the manoeuvre's turn arrow, in screen pixels: the
// tilted view's projection of a flat point and its inverse, offset edges,
// perpendicular feet, line intersections and the head's rim triangle.
//
// The arrow itself is drawn by RouteLinePainter::DrawManoeuvre: a tail of
// 20 pixels along the road before the junction, the links of the
// manoeuvre, a shaft to 5 pixels past the head's base, and the head, whose
// base lies 20 pixels past the junction and whose tip 20 pixels further;
// the head is built in the untilted plane and projected so that it lies
// flat on the road.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/render/view_transform.h"
#include "nav/ui/surface.h"

namespace nav {

struct ArrowPoint {
    double x = 0;
    double y = 0;
};

// Distances of the arrow in pixels.
inline constexpr double kArrowHeadOffset = 20;  // junction to the head's base
inline constexpr double kArrowTipLength = 20;   // base to tip
inline constexpr double kArrowStep = 10;        // the path steps that give its direction
inline constexpr double kArrowShaftReach = 5;   // shaft beyond the base
inline constexpr double kArrowTailLength = 20;
inline constexpr int32_t kArrowHalfWidth = 9;
inline constexpr double kArrowRim = 3;

// The flat point seen in the tilted view (integer arithmetic); true when
// it lies in front of the viewer.
bool ProjectTilted(const ViewTransform& transform, PixelPoint flat, PixelPoint* out);
// The inverse of ProjectTilted.
void UnprojectTilted(const ViewTransform& transform, PixelPoint p, PixelPoint* out);
// The points at distance d on either side of the edge a -> b, at a; false
// when a equals b.
bool OffsetEdgePoints(ArrowPoint a, ArrowPoint b, double d, ArrowPoint* left, ArrowPoint* right);
// The foot of the perpendicular from q on the line through p with
// direction (dx, dy); false for a zero direction.
bool ProjectOnLine(double dx, double dy, ArrowPoint p, ArrowPoint q, ArrowPoint* foot);
// The intersection of line a1-a2 with line b1-b2; false when parallel.
bool IntersectLines(ArrowPoint a1, ArrowPoint a2, ArrowPoint b1, ArrowPoint b2, ArrowPoint* out);
// The triangle whose edges lie d pixels outside those of the given one,
// corners truncated to whole pixels; false when two edges are parallel.
bool GrowTriangle(const PixelPoint corners[3], double d, PixelPoint out[3]);

// A walk along a path of screen points (the links' points in travel
// order, end to end): the point where the straight distance from a
// reference point to a segment's first point plus the segment's length
// first exceeds `reach`, at the fraction (reach - distance) / length of
// that segment (0 when the distance alone reaches). Segments of length 0
// are passed over. False when the path ends first.
struct PathCut {
    size_t segment = 0;  // index of the segment's first point
    ArrowPoint point;
};
bool CutByReach(const std::vector<ArrowPoint>& path, size_t from, ArrowPoint reference, double reach,
                PathCut* out);
// The point `length` further along the path from a point on segment s
// (path length); false when the path ends first.
bool PointAfter(const std::vector<ArrowPoint>& path, size_t s, ArrowPoint p, double length, PathCut* out);
// The point `length` back along the path from a point on segment s, not
// before the path's first point; false when the path starts first.
bool PointBefore(const std::vector<ArrowPoint>& path, size_t s, ArrowPoint p, double length, PathCut* out);

}  // namespace nav
