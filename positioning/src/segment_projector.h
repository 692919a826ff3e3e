// The local metric frame in which the matcher measures: a linear map from
// map units to whole metres, set up from the grid scale at a reference
// point, together with the tile frame of the matcher's level.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class SegmentProjector final {
public:
    // Levels above 4 are taken as 4: the tile grid has five levels.
    explicit SegmentProjector(int level = 0);

    // m from MapToGrid at the reference point; forms the inverse too. A
    // singular matrix leaves the inverse zero.
    void SetSegment(const double m[4]);
    // Re-centres on the grid scale at p (MapToGrid + SetSegment).
    void CentreAt(MapPoint p);
    // Map units to metres, truncated towards zero.
    MapPoint Project(MapPoint p) const;
    // Metres to map units, truncated towards zero.
    MapPoint ProjectEx(MapPoint p) const;

    const TileGrid& grid() const { return grid_; }
    TileGrid& grid() { return grid_; }

private:
    TileGrid grid_;
    double m_[4] = {0, 0, 0, 0};
    double inv_[4] = {0, 0, 0, 0};
};

// Distance in metres between two points of the local frame.
double FrameDistance(MapPoint a, MapPoint b);
// Compass bearing 0..359 of the vector a->b in the local frame; equal
// points give 0.
int FrameHeading(MapPoint a, MapPoint b);
// |a - b| folded into 0..180.
int FoldAngle(int diff);

}  // namespace nav
