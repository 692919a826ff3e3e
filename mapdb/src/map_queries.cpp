#include "nav/mapdb/map_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/road_view.h"

namespace nav {

namespace {

void Scale(MapPoint p, double* kx, double* ky) {
    double m[4];
    MapToGrid(p, m);
    *kx = m[0];
    *ky = m[3];
}

bool Polyline(RoadView& view, const LinkRef& link, std::vector<MapPoint>* line) {
    if (view.LoadTile(link.column, link.row) != 0) return false;
    if (link.index() >= view.linksLoaded()) return false;
    return view.GetLinkPolyline(link.index(), line) >= 2;
}

}  // namespace

double DistanceToPolyline(const std::vector<std::pair<double, double>>& pts) {
    double best = std::numeric_limits<double>::max();
    for (size_t k = 0; k < pts.size(); ++k) {
        best = std::min(best, std::hypot(pts[k].first, pts[k].second));
        if (k == 0) continue;
        const double ax = pts[k - 1].first, ay = pts[k - 1].second;
        const double dx = pts[k].first - ax, dy = pts[k].second - ay;
        const double len2 = dx * dx + dy * dy;
        if (len2 <= 0) continue;
        const double t = -(ax * dx + ay * dy) / len2;
        if (t > 0 && t < 1) best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

int FindNamedLink(LinkNameLayer& names, RoadView& view, const LinkRef& link, LinkRef* named) {
    *named = link;
    for (int step = 0; step <= kMaxNamedLinkSteps; ++step) {
        if (names.LoadTile(*named) != 0 || view.LoadTile(named->column, named->row) != 0) return 0;
        const int c = names.CountNames(named->index());
        if (c > 0) return c;
        LinkStepRecord rec;
        const uint16_t back = static_cast<uint16_t>(named->index() | kDirEndToStart);
        if (view.NextRoadLink(back, true, &rec) != 0 || rec.armCount != 0) return 0;
        *named = LinkRef{rec.column, rec.row, static_cast<uint16_t>(rec.arms[0] & kLinkIndexMask)};
    }
    return 0;
}

bool MeasureAlongLink(RoadView& view, const LinkRef& link, int percent, uint16_t* segment, MapPoint* point) {
    std::vector<MapPoint> line;
    if (!Polyline(view, link, &line)) return false;
    const uint32_t len = view.GetLinkLength(link.index()) & kLinkIndexMask;
    double kx, ky;
    Scale(line.front(), &kx, &ky);
    const uint32_t target = len * static_cast<uint32_t>(std::clamp(percent, 0, 100)) / 100;
    double acc = 0;
    // The whole length is the end node, even where the stored length
    // (whole metres) falls short of the measured polyline.
    for (size_t i = 0; i + 1 < line.size() && percent < 100; ++i) {
        const double dx = double(line[i + 1].x - line[i].x), dy = double(line[i + 1].y - line[i].y);
        const double d = std::hypot(dx * kx, dy * ky);
        if (acc + d > target) {
            const double f = (target - acc) / d;
            *segment = static_cast<uint16_t>(i);
            *point = MapPoint{line[i].x + static_cast<int32_t>(dx * f), line[i].y + static_cast<int32_t>(dy * f)};
            return true;
        }
        acc += d;
    }
    *segment = static_cast<uint16_t>(line.size() - 2);
    *point = line.back();
    return true;
}

int LinkPercentOfPoint(RoadView& view, const LinkRef& link, MapPoint x) {
    std::vector<MapPoint> line;
    if (!Polyline(view, link, &line)) return 50;
    const uint32_t len = view.GetLinkLength(link.index()) & kLinkIndexMask;
    double kx, ky;
    Scale(line.front(), &kx, &ky);
    bool have = false;
    double best = 0, along = 0, before = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double sx = (line[i + 1].x - line[i].x) * kx, sy = (line[i + 1].y - line[i].y) * ky;
        const double d2 = sx * sx + sy * sy;
        if (d2 < 1.0) continue;
        const double vx = (x.x - line[i].x) * kx, vy = (x.y - line[i].y) * ky;
        const double v2 = vx * vx + vy * vy;
        const double dot = vx * sx + vy * sy;
        double candidate, at = along;
        if (dot < 0) {
            candidate = v2;
            at = before;
        } else if (dot > d2) {
            candidate = v2;  // the segment's start; the end is the next one's
        } else {
            candidate = std::max(0.0, v2 - dot * dot / d2);
            at = before + std::min(dot / std::sqrt(d2), std::sqrt(d2));
        }
        if (!have || candidate < best) {
            best = candidate;
            along = at;
            have = true;
        }
        before += std::sqrt(d2);
    }
    const double ex = (x.x - line.back().x) * kx, ey = (x.y - line.back().y) * ky;
    if (!have || ex * ex + ey * ey < best) along = len;
    if (len == 0) return 50;
    return std::clamp(static_cast<int>(along * 100) / static_cast<int>(len), 0, 100);
}

MapPoint GetLinkMidpoint(RoadView& view, const LinkRef& link) {
    std::vector<MapPoint> line;
    if (!Polyline(view, link, &line)) return view.tileOrigin();
    const size_t shapes = line.size() - 2;
    if (shapes > 0) return line[1 + (shapes / 2)];
    return MapPoint{static_cast<int32_t>((int64_t{line.front().x} + line.back().x) / 2),
                    static_cast<int32_t>((int64_t{line.front().y} + line.back().y) / 2)};
}

int SnapInTiles(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky, uint16_t* link,
                double* distance) {
    if (view.LoadTile(column, row) != 0 || view.LoadGeometry() != 0) return -1;
    std::vector<MapPoint> line;
    std::vector<std::pair<double, double>> metres;
    bool found = false;
    for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
        if (view.GetLinkPolyline(i, &line) < 2) continue;
        metres.clear();
        for (const MapPoint& p : line) metres.push_back({(p.x - x.x) * kx, (p.y - x.y) * ky});
        const double d = DistanceToPolyline(metres);
        if (!found || d < *distance) {
            found = true;
            *distance = d;
            *link = static_cast<uint16_t>(i);
        }
    }
    return found ? 0 : -1;
}

int SnapToRoad(RoadView& view, MapPoint x, LinkRef* out, double* distanceOut) {
    double kx, ky;
    Scale(x, &kx, &ky);
    const TileLocation at = LocatePoint(TileGrid(0), x);
    bool have = false;
    LinkRef best;
    double bestDistance = 0;
    uint16_t link = 0;
    double d = 0;
    if (SnapInTiles(view, static_cast<int16_t>(at.column), static_cast<int16_t>(at.row), x, kx, ky, &link, &d) == 0) {
        have = true;
        best = LinkRef{static_cast<int16_t>(at.column), static_cast<int16_t>(at.row), link};
        bestDistance = d;
    }
    struct Entry {
        int dc, dr;
        double bound;
    };
    Entry entries[8];
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0) continue;
            const double bx = dc < 0 ? at.offsetX * kx : dc > 0 ? (kLevel0TileSize - at.offsetX) * kx : 0;
            const double by = dr < 0 ? at.offsetY * ky : dr > 0 ? (kLevel0TileSize - at.offsetY) * ky : 0;
            entries[n++] = {dc, dr, std::max(bx, by)};
        }
    }
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 8; ++j)
            if (entries[i].bound > entries[j].bound) std::swap(entries[i], entries[j]);
    for (const Entry& e : entries) {
        if (have && bestDistance < e.bound) break;
        const auto column = static_cast<int16_t>(at.column + e.dc);
        const auto row = static_cast<int16_t>(at.row + e.dr);
        if (SnapInTiles(view, column, row, x, kx, ky, &link, &d) != 0) continue;
        if (!have || d <= bestDistance) {
            have = true;
            best = LinkRef{column, row, link};
            bestDistance = d;
        }
    }
    if (!have) return -1;
    *out = best;
    if (distanceOut) *distanceOut = bestDistance;
    return 0;
}

}  // namespace nav
