/*
 * Answers geometric queries on road links: points along a link, the nearest links to a position,
 * and roads followed across tile edges, along with names and time zones. Coordinates become metres
 * through two scale factors taken at one point, after which the ground is treated as flat. The
 * functions share no state except the views passed in, and they load whatever tile they need
 * there, so a caller must not count on its own tile still being current afterwards. Searches
 * around a point scan its tile first and then the neighbours by edge distance, stopping once no
 * nearer or near enough link can follow.
 */
#include "nav/mapdb/map_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"

namespace nav {

namespace {

// Only the two diagonal entries of the matrix are used, one factor for x and one for y.
void Scale(MapPoint p, double* kx, double* ky) {
    double m[4];
    MapToGrid(p, m);
    *kx = m[0];
    *ky = m[3];
}

// On success the link's tile is current, so callers can ask the view for the length by index right
// away, and the line has at least two points, so front(), back() and size() - 2 are valid.
bool Polyline(RoadView& view, const LinkRef& link, std::vector<MapPoint>* line) {
    if (view.LoadTile(link.column, link.row) != 0) return false;
    if (link.index() >= view.linksLoaded()) return false;
    return view.GetLinkPolyline(link.index(), line) >= 2;
}

}  // namespace

// Measures from the origin, so callers first shift the points to make the sought position (0, 0).
// An empty list gives the largest double.
double DistanceToPolyline(const std::vector<std::pair<double, double>>& pts) {
    double best = std::numeric_limits<double>::max();
    for (size_t k = 0; k < pts.size(); ++k) {
        best = std::min(best, std::hypot(pts[k].first, pts[k].second));
        if (k == 0) continue;
        const double ax = pts[k - 1].first, ay = pts[k - 1].second;
        const double dx = pts[k].first - ax, dy = pts[k].second - ay;
        const double len2 = dx * dx + dy * dy;
        // Repeated points have no direction to project on; their distance was already taken above.
        if (len2 <= 0) continue;
        // t is where the perpendicular from the origin meets the segment. From (-3, 4) to (3, 4)
        // it is 18 / 36 = 0.5, the foot is (0, 4) and the distance 4, against 5 at both ends.
        // Outside 0 to 1 an end point is nearest.
        const double t = -(ax * dx + ay * dy) / len2;
        if (t > 0 && t < 1) best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

// Looks for names on the link itself, then on the pieces that lead into its start across tile
// edges. A result of 0 leaves in named the last link reached, not the one passed in.
int FindNamedLink(LinkNameLayer& names, RoadView& view, const LinkRef& link, LinkRef* named) {
    *named = link;
    for (int step = 0; step <= kMaxNamedLinkSteps; ++step) {
        if (names.LoadTile(*named) != 0 || view.LoadTile(named->column, named->row) != 0) return 0;
        const int c = names.CountNames(named->index());
        if (c > 0) return c;
        LinkStepRecord rec;
        const uint16_t back = static_cast<uint16_t>(named->index() | kDirEndToStart);
        // An arm count other than 0 is a real node, where the road is no longer the same link cut
        // by a tile edge, so the search ends there.
        if (view.NextRoadLink(back, true, &rec) != 0 || rec.armCount != 0) return 0;
        *named = LinkRef{rec.column, rec.row, static_cast<uint16_t>(rec.arms[0] & kLinkIndexMask)};
    }
    return 0;
}

// The target distance comes from the stored length, but the walk measures the polyline. For 200 m
// and 25 percent the target is 50 m; with segments of 30 and 40 m it lies 20 m into the second, at
// its middle. If the polyline ends before the target, the result is the end node with the last
// segment.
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
        // Strictly greater, so d is above 0 in the division and segments of length 0 are passed
        // over.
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

// The counterpart of MeasureAlongLink: finds the nearest place on the polyline and gives its
// distance from the start in percent of the stored length. Returns 50 when there is no polyline or
// the stored length is 0.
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
        // Segments shorter than a metre are passed over, and their length is not added to the
        // distance covered.
        if (d2 < 1.0) continue;
        const double vx = (x.x - line[i].x) * kx, vy = (x.y - line[i].y) * ky;
        const double v2 = vx * vx + vy * vy;
        const double dot = vx * sx + vy * sy;
        double candidate, at = along;
        // The point lies behind the segment's start, so the start is the nearest place and the
        // distance along is what was covered before it.
        if (dot < 0) {
            candidate = v2;
            at = before;
        } else if (dot > d2) {
            candidate = v2;  // the segment's start; the end is the next one's
        } else {
            // Squared distance to the line by Pythagoras. For a point at (3, 4) and a segment to
            // (10, 0) it is 25 - 30 * 30 / 100 = 16, with the foot 30 / 10 = 3 m along. Rounding
            // can push a point on the line slightly below 0, hence the max.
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
    // The last point has no segment after it to test it, so it is compared here. It also stands in
    // when every segment was too short; either way the result is 100 percent.
    if (!have || ex * ex + ey * ey < best) along = len;
    if (len == 0) return 50;
    // The measured polyline can be longer than the stored whole metres, so the percentage is
    // clamped.
    return std::clamp(static_cast<int>(along * 100) / static_cast<int>(len), 0, 100);
}

MapPoint GetLinkMidpoint(RoadView& view, const LinkRef& link) {
    std::vector<MapPoint> line;
    if (!Polyline(view, link, &line)) return view.tileOrigin();
    // With shape points the middle one is returned, a point on the road: line[2] for two shapes as
    // well as for three. A straight link gets the mean of its ends, summed in 64 bits so that
    // large coordinates do not overflow.
    const size_t shapes = line.size() - 2;
    if (shapes > 0) return line[1 + (shapes / 2)];
    return MapPoint{static_cast<int32_t>((int64_t{line.front().x} + line.back().x) / 2),
                    static_cast<int32_t>((int64_t{line.front().y} + line.back().y) / 2)};
}

namespace {

// Neighbouring links share their joint point, so segment k belongs to the first link whose
// lastPoint is greater than k.
struct StretchLink {
    LinkRef ref;
    size_t lastPoint;  // index of the link's last point in the stretch
};

// The piece that continues the road beyond the tile-edge node where travel
// along word (in the current tile) ends; false at a real node. The piece's
// polyline comes back oriented away from the edge, and its word carries
// the direction of travel away from the edge.
bool ContinueAcrossEdge(RoadView& view, const LinkRef& from, LinkRef* next, std::vector<MapPoint>* line,
                        uint16_t* length) {
    // The previous step left the view on another tile, and NextRoadLink works on the current one.
    if (view.LoadTile(from.column, from.row) != 0) return false;
    LinkStepRecord rec;
    if (view.NextRoadLink(from.word, true, &rec) != 0 || rec.armCount != 0) return false;
    *next = LinkRef{rec.column, rec.row, rec.arms[0]};
    if (!Polyline(view, *next, line)) return false;
    // Polylines come in start-to-end order, so a piece travelled from end to start is turned
    // round.
    if ((next->word & kDirStartToEnd) == 0) std::reverse(line->begin(), line->end());
    *length = view.GetLinkLength(next->index()) & kLinkIndexMask;
    return true;
}

// Compares the link index without direction bits, so a ring road met again from the other side
// also ends the walk.
bool Visited(const std::vector<StretchLink>& links, const LinkRef& l) {
    for (const StretchLink& s : links)
        if (s.ref.column == l.column && s.ref.row == l.row && s.ref.index() == l.index()) return true;
    return false;
}

}  // namespace

// Joins the link with its continuations on both sides and applies percent to the whole stretch.
// The outputs are the point, the link that holds it and a percentage for that link. False, with
// the outputs untouched, only when the link itself has no polyline.
bool GetRoadStretch(RoadView& view, const LinkRef& link, int percent, MapPoint* point, LinkRef* outLink,
                    int* outPercent) {
    const LinkRef own{link.column, link.row, link.index()};
    std::vector<MapPoint> pts;
    if (!Polyline(view, own, &pts)) return false;
    // Summed in 32 bits: a stretch of many long pieces passes 65,535 m.
    uint32_t sum = view.GetLinkLength(own.index()) & kLinkIndexMask;
    std::vector<StretchLink> links{{own, pts.size() - 1}};
    std::vector<MapPoint> line;
    uint16_t length = 0;

    // Backwards from the start node; pieces of length 0 add no points.
    LinkRef at{own.column, own.row, static_cast<uint16_t>(own.index() | kDirEndToStart)};
    std::vector<StretchLink> before;
    for (int step = 0; step < kMaxStretchLinks; ++step) {
        LinkRef next;
        if (!ContinueAcrossEdge(view, at, &next, &line, &length)) break;
        if (Visited(links, next) || Visited(before, next)) break;
        // Moved on before the length test, so the walk steps over a piece of length 0 instead of
        // ending there.
        at = next;
        if (length == 0) continue;
        sum += length;
        // line runs away from the stretch: its reverse ends at the edge.
        std::reverse(line.begin(), line.end());
        // After the turn the last point of line is the edge point that pts already begins with, so
        // it is left out.
        pts.insert(pts.begin(), line.begin(), line.end() - 1);
        // Inserting in front shifts all later indices. For a link of 3 points and a new piece of
        // 4, three points are inserted: the link's last point moves from 2 to 5, and the new piece
        // ends at 3, the joint.
        for (StretchLink& s : links) s.lastPoint += line.size() - 1;
        for (StretchLink& s : before) s.lastPoint += line.size() - 1;
        before.push_back({LinkRef{next.column, next.row, next.index()}, line.size() - 1});
    }
    // before was filled from the link outwards, so it is added in reverse to put the links in the
    // order of the points.
    links.insert(links.begin(), before.rbegin(), before.rend());

    // Forwards from the end node.
    at = LinkRef{own.column, own.row, static_cast<uint16_t>(own.index() | kDirStartToEnd)};
    for (int step = 0; step < kMaxStretchLinks; ++step) {
        LinkRef next;
        if (!ContinueAcrossEdge(view, at, &next, &line, &length)) break;
        // links now holds the backward pieces too, so a closed road is not counted a second time
        // from this side.
        if (Visited(links, next)) break;
        at = next;
        if (length == 0) continue;
        sum += length;
        // The first point of line is the joint already at the end of pts.
        pts.insert(pts.end(), line.begin() + 1, line.end());
        links.push_back({LinkRef{next.column, next.row, next.index()}, pts.size() - 1});
    }

    const int p = std::clamp(percent, 0, 100);
    double kx, ky;
    Scale(pts.front(), &kx, &ky);
    const double target = static_cast<double>(uint64_t{sum} * static_cast<uint64_t>(p) / 100);
    // No lastPoint is greater than this index, so if the walk finds no segment the search below
    // keeps the last link.
    size_t segment = pts.size() - 1;  // none: the stretch's last point
    *point = pts.back();
    double acc = 0;
    // The whole length is the last point, as for a single link.
    for (size_t i = 0; i + 1 < pts.size() && p < 100; ++i) {
        const double dx = double(pts[i + 1].x - pts[i].x), dy = double(pts[i + 1].y - pts[i].y);
        const double d = std::hypot(dx * kx, dy * ky);
        if (acc + d > target) {
            const double f = (target - acc) / d;
            segment = i;
            *point = MapPoint{pts[i].x + static_cast<int32_t>(dx * f), pts[i].y + static_cast<int32_t>(dy * f)};
            break;
        }
        acc += d;
    }
    const StretchLink* holder = &links.back();
    // With last points 3 and 5, segment 2 belongs to the first link and segment 3, which starts at
    // the joint, to the second.
    for (const StretchLink& s : links) {
        if (s.lastPoint > segment) {
            holder = &s;
            break;
        }
    }
    *outLink = holder->ref;
    // If the point falls on the link asked for, the clamped input percentage is returned as it is;
    // for another link it is measured from the point.
    const bool same = holder->ref.column == own.column && holder->ref.row == own.row &&
                      holder->ref.index() == own.index();
    *outPercent = same ? p : LinkPercentOfPoint(view, holder->ref, *point);
    return true;
}

// Exactly 50 percent means the link's own midpoint and skips the stretch. If no stretch can be
// built, the midpoint is used as well, with the link passed in and the clamped percentage. Both
// link and percentage outputs may be null.
MapPoint GetLinkDisplayPoint(RoadView& view, const LinkRef& link, int percent, LinkRef* outLink, int* outPercent) {
    MapPoint point;
    LinkRef l = link;
    int p = 50;
    if (percent == 50) {
        point = GetLinkMidpoint(view, link);
    } else if (!GetRoadStretch(view, link, percent, &point, &l, &p)) {
        point = GetLinkMidpoint(view, link);
        l = link;
        p = std::clamp(percent, 0, 100);
    }
    if (outLink) *outLink = l;
    if (outPercent) *outPercent = p;
    return point;
}

namespace {

// Calls visit(index, metres) for every link of the tile with a polyline,
// in tile order. False when the tile does not load.
template <typename Visit>
bool VisitTileLinkDistances(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky,
                            Visit&& visit) {
    if (view.LoadTile(column, row) != 0 || view.LoadGeometry() != 0) return false;
    std::vector<MapPoint> line;
    std::vector<std::pair<double, double>> metres;
    for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
        if (view.GetLinkPolyline(i, &line) < 2) continue;
        metres.clear();
        // Shifts the sought position to the origin, as DistanceToPolyline expects.
        for (const MapPoint& p : line) metres.push_back({(p.x - x.x) * kx, (p.y - x.y) * ky});
        visit(static_cast<uint16_t>(i), DistanceToPolyline(metres));
    }
    return true;
}

// A tile around the point's own one with the distance from the point to
// its nearest edge, which nothing in it can beat.
struct NeighbourTile {
    int16_t column, row;
    double bound;
};

// The point's tile, and the eight around it nearest first (a stable order
// for equal bounds).
TileLocation NeighbourTilesOf(MapPoint x, double kx, double ky, NeighbourTile (&out)[8]) {
    const TileLocation at = LocatePoint(TileGrid(0), x);
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0) continue;
            // 0 on an axis where the tile lies level with the point's own. A diagonal tile takes
            // the larger of both distances: with edges 100 m and 30 m away it gets 100, a little
            // below the true corner distance of about 104, so a tile is never ruled out too early.
            const double bx = dc < 0 ? at.offsetX * kx : dc > 0 ? (kLevel0TileSize - at.offsetX) * kx : 0;
            const double by = dr < 0 ? at.offsetY * ky : dr > 0 ? (kLevel0TileSize - at.offsetY) * ky : 0;
            out[n++] = {static_cast<int16_t>(at.column + dc), static_cast<int16_t>(at.row + dr), std::max(bx, by)};
        }
    }
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 8; ++j)
            if (out[i].bound > out[j].bound) std::swap(out[i], out[j]);
    return at;
}

}  // namespace

// Returns -1 both for a tile that does not load and for one without a usable link; link and
// distance are then left alone.
int NearestLinkInTile(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky,
                      uint16_t* link, double* distance) {
    bool found = false;
    uint16_t bestLink = 0;
    double best = 0;
    const bool loaded = VisitTileLinkDistances(view, column, row, x, kx, ky, [&](uint16_t i, double d) {
        // Strictly less, so of links equally near the one with the lowest index wins.
        if (!found || d < best) {
            found = true;
            best = d;
            bestLink = i;
        }
    });
    if (!loaded || !found) return -1;
    *link = bestLink;
    *distance = best;
    return 0;
}

int SnapInTiles(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky, uint16_t* link,
                double* distance) {
    return NearestLinkInTile(view, column, row, x, kx, ky, link, distance);
}

int LinksWithin100m(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky,
                    std::vector<NearLink>* list) {
    // Works on a copy, so a tile that does not load leaves the caller's list as it was.
    std::vector<NearLink> merged = *list;
    const bool loaded = VisitTileLinkDistances(view, column, row, x, kx, ky, [&](uint16_t i, double d) {
        if (!(d < kNearLinkRadius)) return;
        // Keeps the list in order of distance; a link as far away as an earlier one goes behind
        // it.
        const auto at = std::upper_bound(merged.begin(), merged.end(), d,
                                         [](double v, const NearLink& e) { return v < e.distanceM; });
        merged.insert(at, NearLink{LinkRef{column, row, i}, d});
    });
    if (!loaded) return -1;
    *list = std::move(merged);
    // Judges the whole list, so 0 can also mean that only links from earlier calls are in it.
    return list->empty() ? -1 : 0;
}

// The own tile is scanned first because a near hit there spares most neighbours. Returns -1 when
// none of the nine tiles gives a link.
int NearestLinkToPoint(RoadView& view, MapPoint x, NearestTie tie, LinkRef* out, double* distanceOut) {
    double kx, ky;
    Scale(x, &kx, &ky);
    NeighbourTile around[8];
    const TileLocation at = NeighbourTilesOf(x, kx, ky, around);
    bool have = false;
    LinkRef best;
    double bestDistance = 0;
    uint16_t link = 0;
    double d = 0;
    const auto own = NeighbourTile{static_cast<int16_t>(at.column), static_cast<int16_t>(at.row), 0};
    if (NearestLinkInTile(view, own.column, own.row, x, kx, ky, &link, &d) == 0) {
        have = true;
        best = LinkRef{own.column, own.row, link};
        bestDistance = d;
    }
    for (const NeighbourTile& t : around) {
        // Bounds rise, so no later tile can do better either. With a best of 12 m, a tile at 5 m
        // is scanned and one at 20 m ends the loop. A tile whose bound equals the best is still
        // scanned, as it may hold a tie.
        if (have && bestDistance < t.bound) break;
        if (NearestLinkInTile(view, t.column, t.row, x, kx, ky, &link, &d) != 0) continue;
        // tie matters only between tiles: kLaterTile lets an equally near link of a tile scanned
        // later replace the earlier find.
        const bool better = tie == NearestTie::kLaterTile ? d <= bestDistance : d < bestDistance;
        if (!have || better) {
            have = true;
            best = LinkRef{t.column, t.row, link};
            bestDistance = d;
        }
    }
    if (!have) return -1;
    *out = best;
    if (distanceOut) *distanceOut = bestDistance;
    return 0;
}

int SnapToRoad(RoadView& view, MapPoint x, LinkRef* out, double* distanceOut) {
    return NearestLinkToPoint(view, x, NearestTie::kLaterTile, out, distanceOut);
}

// Fills out with the links within kNearLinkRadius from up to nine tiles, nearest first. Results of
// the single scans are ignored, since a tile that fails adds nothing and the rest still count.
int LinksNearPoint(RoadView& view, MapPoint x, std::vector<LinkRef>* out) {
    double kx, ky;
    Scale(x, &kx, &ky);
    NeighbourTile around[8];
    const TileLocation at = NeighbourTilesOf(x, kx, ky, around);
    std::vector<NearLink> list;
    LinksWithin100m(view, static_cast<int16_t>(at.column), static_cast<int16_t>(at.row), x, kx, ky, &list);
    // A tile can hold links within reach until its edge lies beyond it,
    // however near the links found so far are: stopping at the farthest of
    // them would drop nearer links of the next tiles.
    for (const NeighbourTile& t : around) {
        // The tiles come in order of their bounds, so the first one out of reach ends the search.
        if (t.bound >= kNearLinkRadius) break;
        LinksWithin100m(view, t.column, t.row, x, kx, ky, &list);
    }
    out->clear();
    for (const NearLink& e : list) out->push_back(e.ref);
    return out->empty() ? -1 : 0;
}

// The level holding the link supplies its value A, which serves as the zone number in the header.
// False when the tile does not load, no level holds the link or the header has no such zone.
bool GetLinkTimeZone(RoadView& roads, const MapHeader& header, const LinkRef& link, TimeDomainRecord* zone) {
    if (roads.LoadTileForLink(link) != 0) return false;
    const RoadNetLevel* level = roads.NetLevelForLink(link.index());
    if (level == nullptr) return false;
    return header.GetLocalTimeRecord(level->GetLinkValueA(link.word), zone) == 0;
}

}  // namespace nav
