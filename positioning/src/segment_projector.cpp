/*
 * Converts between map units and a local frame in metres, and measures distance and bearing there.
 * CentreAt takes the grid scale at a point and SetSegment stores it with its inverse; until one of
 * them has run, both matrices are zero and every point projects to (0, 0). No origin is
 * subtracted, so projected points are meaningful relative to each other under the same matrix.
 */
#include "segment_projector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

// The negated test sends not-a-number to INT32_MIN as well.
int32_t Trunc32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

SegmentProjector::SegmentProjector(int level) : grid_(std::clamp(level, 0, 4)) {}

void SegmentProjector::SetSegment(const double m[4]) {
    for (int i = 0; i < 4; ++i) m_[i] = m[i];
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0) {
        // With a zero inverse ProjectEx returns (0, 0) instead of dividing by zero.
        for (double& v : inv_) v = 0;
        return;
    }
    inv_[0] = m[3] / det;
    inv_[1] = -m[1] / det;
    inv_[2] = -m[2] / det;
    inv_[3] = m[0] / det;
}

void SegmentProjector::CentreAt(MapPoint p) {
    double m[4];
    MapToGrid(p, m);
    SetSegment(m);
}

MapPoint SegmentProjector::Project(MapPoint p) const {
    return MapPoint{Trunc32(m_[0] * p.x + m_[1] * p.y), Trunc32(m_[2] * p.x + m_[3] * p.y)};
}

MapPoint SegmentProjector::ProjectEx(MapPoint p) const {
    return MapPoint{Trunc32(inv_[0] * p.x + inv_[1] * p.y), Trunc32(inv_[2] * p.x + inv_[3] * p.y)};
}

double FrameDistance(MapPoint a, MapPoint b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    if (dx == 0) return std::fabs(dy);
    if (dy == 0) return std::fabs(dx);
    return std::sqrt(dx * dx + dy * dy);
}

int FrameHeading(MapPoint a, MapPoint b) {
    if (a == b) return 0;
    // BearingOf with the axes exchanged gives the angle counter-clockwise
    // from east; 450 minus it is the compass bearing.
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    const auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    // Due east is angle 0, giving 450 and so 90; due north is 90, giving 360 and so 0.
    return NormalizeAngle(450 - BearingOf(clamp32(dy), clamp32(dx)));
}

int FoldAngle(int diff) {
    // 350 folds to 10, and 540 to 180.
    int d = std::abs(diff) % 360;
    return d > 180 ? 360 - d : d;
}

}  // namespace nav
