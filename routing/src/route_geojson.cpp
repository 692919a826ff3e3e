#include "nav/routing/route_geojson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_request.h"

namespace nav {

namespace {
namespace route_geojson {

// Lengths in metres of the local frame (sx, sy metres per map unit east
// and north), as a waypoint's percent along its link is measured: map
// units east are shorter than north away from the equator.
double PolylineLength(const std::vector<MapPoint>& line, double sx, double sy) {
    double total = 0;
    for (size_t k = 1; k < line.size(); ++k)
        total += std::hypot(double(line[k].x - line[k - 1].x) * sx, double(line[k].y - line[k - 1].y) * sy);
    return total;
}

int32_t WaypointValue(const Waypoint& w, const LinkRef& link) {
    for (size_t i = 0; i < w.candidates.size() && i < w.values.size(); ++i)
        if (LinkRefEqual(w.candidates[i], link)) return w.values[i];
    return -1;
}

// The part of the link between the two fractions of its length (driving
// direction), appended in degrees.
void PolylineDegrees(RoadView& view, const LinkRef& link, int linkIndex, double from, double to,
                     std::vector<RoutePathPoint>* out) {
    if (view.LoadTile(link.column, link.row) != 0) return;
    std::vector<MapPoint> line;
    if (view.GetLinkPolyline(link.index(), &line) < 2) return;
    if (link.direction() == kDirEndToStart) std::reverse(line.begin(), line.end());
    double grid[4];
    MapToGrid(line.front(), grid);
    const double sx = grid[0], sy = grid[3];
    const double total = PolylineLength(line, sx, sy);
    // Cut points are interpolated in the tile's frame, where coordinates
    // are small, and then moved into the map's.
    const MapPoint origin = view.tileOrigin();
    const double ox = origin.x, oy = origin.y;
    auto emit = [&](double x, double y) {
        MapPoint mp{static_cast<int32_t>(std::lround(ox + x)), static_cast<int32_t>(std::lround(oy + y))};
        double lon = 0, lat = 0;
        MapToDegrees(mp, &lon, &lat);
        if (!out->empty() && out->back().lat == lat && out->back().lon == lon) return;
        out->push_back({lat, lon, linkIndex});
    };
    const double a = from * total, b = to * total;
    double at = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        const double x0 = line[k - 1].x - origin.x, y0 = line[k - 1].y - origin.y;
        const double x1 = line[k].x - origin.x, y1 = line[k].y - origin.y;
        const double len = std::hypot((x1 - x0) * sx, (y1 - y0) * sy);
        const double s0 = std::clamp((a - at) / (len > 0 ? len : 1), 0.0, 1.0);
        const double s1 = std::clamp((b - at) / (len > 0 ? len : 1), 0.0, 1.0);
        if (at + len >= a && at <= b) {
            emit(x0 + s0 * (x1 - x0), y0 + s0 * (y1 - y0));
            emit(x0 + s1 * (x1 - x0), y0 + s1 * (y1 - y0));
        }
        at += len;
    }
}

}  // namespace route_geojson
}  // namespace

std::vector<RoutePathPoint> RouteDrivenPath(RoadView& view, const Route& route) {
    using namespace route_geojson;
    std::vector<RoutePathPoint> points;
    if (!route.request || route.linkCount() == 0 || route.request->waypoints.empty()) return points;
    const RouteRequest& rq = *route.request;
    const int n = route.linkCount();
    for (int i = 0; i < n; ++i) {
        const LinkRef& l = route.links[static_cast<size_t>(i)];
        double from = 0, to = 1;
        // Positions count from the link's start node; the path runs in the
        // driving direction.
        auto driven = [&](int32_t v) {
            const double f = std::clamp(v, 0, 100) / 100.0;
            return l.direction() == kDirEndToStart ? 1 - f : f;
        };
        if (i == 0) {
            const int32_t v = WaypointValue(rq.waypoints.front(), l);
            if (v >= 0) from = driven(v);
        }
        if (i == n - 1) {
            const int32_t v = WaypointValue(rq.waypoints.back(), l);
            if (v >= 0) to = driven(v);
        }
        PolylineDegrees(view, l, i, from, std::max(from, to), &points);
    }
    return points;
}

std::string RouteGeoJson(RoadView& view, const Route& route) {
    const std::vector<RoutePathPoint> points = RouteDrivenPath(view, route);
    uint32_t length = 0;
    for (const RouteInstruction& in : route.instructions) length += in.length;
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"type\":\"Feature\",\"properties\":{\"length_m\":%u,\"time_s\":%u,\"links\":%d},",
                  length, route.travelTime, route.linkCount());
    std::string s = buf;
    s += "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", i ? "," : "", points[i].lon, points[i].lat);
        s += buf;
    }
    s += "]}}\n";
    return s;
}

}  // namespace nav
