// The candidate links of a waypoint given as a map point: every link near
// the point in each direction the link allows, for a route request's
// waypoint (a route search starts from, or arrives on, any of them).
//
// One nearest link is not enough on real roads: a point at a junction node
// lies on every link that meets there, the nearest link may be one way
// pointing away or lead only to a dead end, and the other half of a dual
// carriageway lies a few dozen metres beside the nearest one. The search
// chooses among the candidates by cost.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class RoadView;
struct Waypoint;

struct WaypointCandidate {
    LinkRef link;         // with the direction of travel
    int32_t percent = 0;  // position from the link's start node, 0 to 100
    double metres = 0;    // from the point to the link
};

struct WaypointSnapOptions {
    // Links this much farther from the point than the nearest one are
    // candidates too.
    double reachMetres = 50;
    // At most this many links (nearest first; each gives one or two
    // candidates). Every via candidate costs a leg search of its own.
    int maxLinks = 8;
};

// The candidates around p from the level-0 tiles around it (the view's
// current tile changes), nearest link first, a two-way link's start-to-end
// direction before its end-to-start one. Links closed both ways are
// offered in both directions (the search's start rules decide). Empty when
// no link lies in those tiles.
std::vector<WaypointCandidate> FindWaypointCandidates(RoadView& view, MapPoint p,
                                                      const WaypointSnapOptions& options = {});

// The candidates at most `metres` farther from the point than the nearest
// one (the first of `all`): the links that meet at a node the point lies
// on or beside, both ends of links that meet there. A route goes to the
// road nearest the point whenever one of these reaches it; the wider reach
// is for points whose nearest links lead nowhere, so that a destination
// beside a side street does not end on a faster road 40 m away.
inline constexpr double kCloseCandidateMetres = 10;
std::vector<WaypointCandidate> CloseCandidates(const std::vector<WaypointCandidate>& all,
                                               double metres = kCloseCandidateMetres);

// A route request's waypoint over the candidates.
Waypoint WaypointOf(const std::vector<WaypointCandidate>& candidates);

}  // namespace nav
