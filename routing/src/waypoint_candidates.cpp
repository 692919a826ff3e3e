/*
 * Turns a map point into the directed road links near it and packs them as a waypoint for a route
 * request. FindWaypointCandidates measures the point against every link shape in the surrounding
 * tiles and returns the nearest links first, one entry per drivable direction. CloseCandidates can
 * then narrow that list, relying on its order, and WaypointOf splits it into links and their
 * percentages. The only state touched is the view, which is left on the last tile tried.
 */
#include "nav/routing/waypoint_candidates.h"

#include <algorithm>
#include <cmath>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_request.h"

namespace nav {

namespace {

// One record per link while distances are compared; its directions are split into separate
// candidates only after sorting, so that the link limit counts roads and not directions.
struct NearLink {
    LinkRef link;  // no direction
    double metres = 0;
    int32_t percent = 0;
    uint16_t directions = 0;
};

}  // namespace

std::vector<WaypointCandidate> FindWaypointCandidates(RoadView& view, MapPoint p,
                                                      const WaypointSnapOptions& options) {
    // Distances in metres of the local frame at the point, so that the
    // reach means the same east and north.
    double grid[4];
    MapToGrid(p, grid);
    const double sx = grid[0], sy = grid[3];
    std::vector<NearLink> near;
    std::vector<MapPoint> line;
    const TileLocation at = LocatePoint(TileGrid(0), p);
    // The neighbouring tiles are searched too, as the nearest road may lie across a tile border. A
    // tile that cannot be loaded is passed over.
    for (int dc = -1; dc <= 1; ++dc) {
        for (int dr = -1; dr <= 1; ++dr) {
            const auto col = static_cast<int16_t>(at.column + dc);
            const auto row = static_cast<int16_t>(at.row + dr);
            if (view.LoadTile(col, row) != 0 || view.LoadGeometry() != 0) continue;
            for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
                if (view.GetLinkPolyline(i, &line) < 2) continue;
                double best = -1, bestAlong = 0, total = 0;
                for (size_t k = 1; k < line.size(); ++k) {
                    const double ax = (line[k - 1].x - p.x) * sx, ay = (line[k - 1].y - p.y) * sy;
                    const double dx = (line[k].x - line[k - 1].x) * sx, dy = (line[k].y - line[k - 1].y) * sy;
                    const double len2 = dx * dx + dy * dy;
                    // Projects the point onto the segment and clamps the foot to its ends; a
                    // segment without length uses its start. Seen from the point, a segment from
                    // (-30, 40) to (70, 40) gives t = 0.3, distance 40 and 30 metres along, thus
                    // 30 percent if it is the whole link.
                    const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0;
                    const double d = std::hypot(ax + t * dx, ay + t * dy);
                    const double len = std::sqrt(len2);
                    if (best < 0 || d < best) {
                        best = d;
                        bestAlong = total + t * len;
                    }
                    total += len;
                }
                NearLink n;
                n.link = LinkRef{col, row, static_cast<uint16_t>(i)};
                n.metres = best;
                n.percent = total > 0 ? static_cast<int32_t>(std::lround(100 * bestAlong / total)) : 0;
                // A link without one-way bits is open both ways.
                const uint16_t dirs = view.GetLinkOneWay(i) & kDirMask;
                n.directions = dirs ? dirs : kDirMask;
                near.push_back(n);
            }
        }
    }
    std::vector<WaypointCandidate> out;
    if (near.empty()) return out;
    std::stable_sort(near.begin(), near.end(),
                     [](const NearLink& a, const NearLink& b) { return a.metres < b.metres; });
    // The reach counts from the nearest link, not from the point: with the nearest at 12 metres
    // and a reach of 30, links up to 42 metres qualify.
    const double limit = near.front().metres + options.reachMetres;
    for (size_t k = 0; k < near.size() && static_cast<int>(k) < options.maxLinks; ++k) {
        const NearLink& n = near[k];
        if (n.metres > limit) break;
        for (uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
            if (!(n.directions & dir)) continue;
            out.push_back({LinkRef{n.link.column, n.link.row, static_cast<uint16_t>(n.link.index() | dir)},
                           n.percent, n.metres});
        }
    }
    return out;
}

// The first entry is taken as the nearest, so the list must be in the order FindWaypointCandidates
// gives.
std::vector<WaypointCandidate> CloseCandidates(const std::vector<WaypointCandidate>& all, double metres) {
    std::vector<WaypointCandidate> out;
    if (all.empty()) return out;
    const double limit = all.front().metres + metres;
    for (const WaypointCandidate& c : all)
        if (c.metres <= limit) out.push_back(c);
    return out;
}

// Link and percentage are added in step, since the path cost finds a link's value by its index.
Waypoint WaypointOf(const std::vector<WaypointCandidate>& candidates) {
    Waypoint w;
    for (const WaypointCandidate& c : candidates) {
        w.candidates.push_back(c.link);
        w.values.push_back(c.percent);
    }
    return w;
}

}  // namespace nav
