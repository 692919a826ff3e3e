// Road matching of warning points: the links that pass within a radius of
// a point (its tile first, then the neighbouring tiles nearest first), and
// whether a warning point lies on the road ahead of the vehicle, followed
// from its link through straight-on junctions and around roundabouts.
//
// Thread: a RoadViewPair and its view belong to the calling thread (the
// warning monitor's worker or the positioning thread).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class RoadView;

// The warning monitor's road context: the view it reads (not owned), the
// link looked for ahead, and the radii of the search around a warning
// point.
struct RoadViewPair {
    RoadView* view = nullptr;
    LinkRef target;  // index and tile; the direction is not compared
    int32_t firstRadiusM = 0;
    int32_t lastRadiusM = 0;

    void Set(RoadView* v) { view = v; }
    // Clears the view and the target, keeps the radii (metres).
    void Reset(int32_t firstRadius, int32_t lastRadius);
};

// A link found near a point, with its distance in metres.
struct NearLink {
    LinkRef ref;  // no direction
    double distanceM = 0;
};

// The smallest squared distance from the origin to the polyline of n
// points (metres relative to the query point): the nearest vertex, or a
// perpendicular foot inside a segment. Infinity for n == 0.
double PolylineDistanceSquared(size_t n, const double* x, const double* y);
// Whether that distance is below the radius.
bool IsPolylineNear(size_t n, const double* x, const double* y, double radius);

// Appends to out the links of tile (column, row), all levels, that are
// open to travel and pass within radius metres of p, until out holds
// maxCount. eastScale and northScale are metres per map unit at p
// (MapToGrid). True when this tile added any; a tile that cannot be
// loaded adds none.
bool FindLinksNearPoint(RoadViewPair& pair, MapPoint p, double eastScale, double northScale, int16_t column,
                        int16_t row, size_t maxCount, std::vector<NearLink>* out, double radius);

// p's own tile, then its eight neighbours in order of their distance from
// p while that distance is within the radius, each with the room left.
// Clears out first; true when any link was found.
bool FindLinksNearPointAround(RoadViewPair& pair, MapPoint p, size_t maxCount, std::vector<NearLink>* out,
                              double radius);

// Whether the target link is reached from the link word (tile column,
// row) within maxDistance metres, distanceSoFar already driven: through
// the arms a driver takes going straight on (turn codes 3, 4, 5, tile
// edges and the only way on) and around roundabouts. Sets pair.target.
// Every link is entered at most once at a given distance, so rings of
// zero-length links end. The view's current tile may change.
bool IsLinkReachedAhead(RoadViewPair& pair, uint16_t linkWord, int16_t column, int16_t row,
                        int32_t distanceSoFar, const LinkRef& target, int32_t maxDistance);

// Whether a warning point lies on the road ahead: for radii from the
// first to the last in steps of 30 m, up to 10 links near the point; at
// the first radius that finds any, whether one of them is reached ahead.
bool IsWarningPointAhead(RoadViewPair& pair, uint16_t linkWord, int16_t column, int16_t row,
                         int32_t distanceSoFar, MapPoint point, int32_t maxDistance);

}  // namespace nav
