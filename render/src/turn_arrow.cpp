/*
 * Paints the route's manoeuvre on the map: an arrow along the links around a junction, or an icon
 * at that junction when no arrow can be built. The link range is copied under a lock, then screen
 * points of the leaving links are gathered until the head can be placed. Head, tail, inner links
 * and shaft follow in that order, and the covered rectangle is handed to the frame last. The
 * geometry helpers work mainly in double coordinates and report failure by returning false.
 * Strokes and triangles share the frame's point buffers, so each must be painted before the next
 * is copied in.
 */
#include "nav/render/turn_arrow.h"

#include <algorithm>
#include <cmath>

#include "nav/render/layer_drawing.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"

namespace nav {

namespace {

double Distance(ArrowPoint a, ArrowPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

ArrowPoint Along(ArrowPoint a, ArrowPoint b, double f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

ArrowPoint ToArrow(PixelPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Truncates towards zero: 3.9 becomes 3 and -3.9 becomes -3.
PixelPoint ToPixel(ArrowPoint p) { return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)}; }

// Bounds with inclusive edges. They start inverted, so the first Add sets all four, and one point
// alone makes left equal right, which is not empty.
struct Box {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    bool empty() const { return left > right; }
    void Add(PixelPoint p) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
};

}  // namespace

// Scales both offsets from screenRef by d / (d - v). With depth 400, a flat point at v = 200 has m
// = 200, so its offsets double and it lands at 400. False means the point lies at or beyond the
// limit; out is still written, with m held at 1.
bool ProjectTilted(const ViewTransform& t, PixelPoint flat, PixelPoint* out) {
    const int64_t d = t.depth, cx = t.screenRef.x, cy = t.screenRef.y;
    const int64_t v = flat.y - cy;
    const int64_t m = std::max<int64_t>(d - v, 1);
    out->x = static_cast<int32_t>(cx + d * (flat.x - cx) / m);
    out->y = static_cast<int32_t>(cy + v * d / m);
    return d - v > 0;
}

// Inverse of ProjectTilted up to integer truncation: with depth 400, an offset of 400 gives m =
// 800 and returns to 200. p is a copy, so out may point at the caller's own p.
void UnprojectTilted(const ViewTransform& t, PixelPoint p, PixelPoint* out) {
    const int64_t d = t.depth, cx = t.screenRef.x, cy = t.screenRef.y;
    const int64_t v = p.y - cy;
    const int64_t m = std::max<int64_t>(d + v, 1);
    out->x = static_cast<int32_t>(cx + d * (p.x - cx) / m);
    out->y = static_cast<int32_t>(cy + v * d / m);
}

// Gives points at distance d on both sides of a only, along the edge's unit normal. For a = (0,0),
// b = (10,0), d = 3 they are (0,-3) and (0,3).
bool OffsetEdgePoints(ArrowPoint a, ArrowPoint b, double d, ArrowPoint* left, ArrowPoint* right) {
    const double len = Distance(a, b);
    if (len == 0) return false;
    const double nx = (b.y - a.y) / len, ny = (a.x - b.x) / len;
    *left = {a.x + d * nx, a.y + d * ny};
    *right = {a.x - d * nx, a.y - d * ny};
    return true;
}

// Foot of the perpendicular dropped from q onto the line through p with direction (dx, dy). The
// direction needs no unit length, but must not be zero.
bool ProjectOnLine(double dx, double dy, ArrowPoint p, ArrowPoint q, ArrowPoint* foot) {
    const double l2 = dx * dx + dy * dy;
    if (l2 == 0) return false;
    foot->x = (p.x * dy * dy + q.x * dx * dx + (q.y - p.y) * dx * dy) / l2;
    foot->y = (p.y * dx * dx + q.y * dy * dy + (q.x - p.x) * dx * dy) / l2;
    return true;
}

// Treats both pairs as endless lines, so the result may lie outside either segment.
bool IntersectLines(ArrowPoint a1, ArrowPoint a2, ArrowPoint b1, ArrowPoint b2, ArrowPoint* out) {
    const double rx = a2.x - a1.x, ry = a2.y - a1.y;
    const double sx = b2.x - b1.x, sy = b2.y - b1.y;
    const double denominator = rx * sy - ry * sx;
    // Near zero the lines are parallel or one pair coincides, and t would have no usable value.
    if (std::fabs(denominator) < 1e-9) return false;
    const double t = ((b1.x - a1.x) * sy - (b1.y - a1.y) * sx) / denominator;
    *out = {a1.x + t * rx, a1.y + t * ry};
    return true;
}

// Pushes each edge out by d and intersects neighbouring edges again, which keeps the corners
// sharp. Coinciding or collinear corners give false.
bool GrowTriangle(const PixelPoint corners[3], double d, PixelPoint out[3]) {
    ArrowPoint c[3];
    for (int i = 0; i < 3; ++i) c[i] = ToArrow(corners[i]);
    // Each edge moved outwards: of the two offset lines the one whose
    // perpendicular foot lies farther from the opposite corner.
    ArrowPoint from[3], to[3];
    for (int i = 0; i < 3; ++i) {
        // Edge i runs from corner i to the next one; o is the corner opposite it.
        const ArrowPoint a = c[i], b = c[(i + 1) % 3], o = c[(i + 2) % 3];
        ArrowPoint l, r;
        if (!OffsetEdgePoints(a, b, d, &l, &r)) return false;
        const double dx = b.x - a.x, dy = b.y - a.y;
        ArrowPoint fl, fr;
        if (!ProjectOnLine(dx, dy, l, o, &fl) || !ProjectOnLine(dx, dy, r, o, &fr)) return false;
        const ArrowPoint p = Distance(fl, o) >= Distance(fr, o) ? l : r;
        from[i] = p;
        to[i] = {p.x + dx, p.y + dy};
    }
    for (int i = 0; i < 3; ++i) {
        const int before = (i + 2) % 3;
        ArrowPoint q;
        // Corner i is where the edge ending there meets the edge starting there, hence the pairing
        // of before and i.
        if (!IntersectLines(from[before], to[before], from[i], to[i], &q)) return false;
        out[i] = ToPixel(q);
    }
    return true;
}

// Reach is the straight distance from reference to a segment's start plus the length along that
// segment, not the length walked. For (0,0), (10,0), (10,10) with reach 15 from the first point,
// the second segment gives 10 + 10 > 15 and is cut halfway, at (10,5). A path that only just
// equals the reach is not cut.
bool CutByReach(const std::vector<ArrowPoint>& path, size_t from, ArrowPoint reference, double reach,
                PathCut* out) {
    for (size_t s = from; s + 1 < path.size(); ++s) {
        const double length = Distance(path[s], path[s + 1]);
        // Repeated points would otherwise lead to a division by zero below.
        if (length == 0) continue;
        const double d = Distance(reference, path[s]);
        if (d + length > reach) {
            out->segment = s;
            // A start already out of reach is itself the cut, which keeps the fraction from going
            // negative.
            out->point = Along(path[s], path[s + 1], d >= reach ? 0 : (reach - d) / length);
            return true;
        }
    }
    return false;
}

// Walks length along the path from p, which must lie on segment s. From (4,0) on (0,0), (10,0),
// (10,10), a length of 10 uses 6 up to the corner and 4 after it, giving (10,4).
bool PointAfter(const std::vector<ArrowPoint>& path, size_t s, ArrowPoint p, double length, PathCut* out) {
    double left = length;
    ArrowPoint at = p;
    for (size_t k = s; k + 1 < path.size(); ++k) {
        const double l = Distance(at, path[k + 1]);
        if (l > left) {
            out->segment = k;
            out->point = Along(at, path[k + 1], left / l);
            return true;
        }
        left -= l;
        at = path[k + 1];
    }
    return false;
}

// Counterpart of PointAfter towards the path's start, with p again on segment s. False when no
// more than length lies behind p.
bool PointBefore(const std::vector<ArrowPoint>& path, size_t s, ArrowPoint p, double length, PathCut* out) {
    if (s >= path.size()) return false;
    double sum = 0;
    ArrowPoint at = p;
    // Tests k before decrementing it, so the unsigned index visits s down to 0 without wrapping.
    for (size_t k = s + 1; k-- > 0;) {
        const double l = Distance(at, path[k]);
        if (sum + l > length) {
            out->segment = k;
            out->point = Along(at, path[k], (length - sum) / l);
            return true;
        }
        sum += l;
        at = path[k];
    }
    return false;
}

// ---- The arrow ---------------------------------------------------------------

void RouteLinePainter::DrawManoeuvre(ViewTransform& transform) {
    int a = -1, b = 0;
    {
        // Only the copy of the range needs the lock, so painting runs without it. valid_ is set
        // even if nothing is drawn below.
        std::lock_guard<std::mutex> hold(lock_);
        a = rangeStart_;
        b = rangeCount_;
        valid_ = true;
    }
    arrow_ = ArrowOutcome::kNone;
    if (a < 0 || b < 1 || !frame_ || !frame_->painter() || !engine_ || !engine_->HasRoute()) return;
    // Must live as long as route, which refers to what it holds.
    RouteHold hold(*engine_);
    if (!hold.route()) return;
    const Route& route = *hold.route();
    // Link a needs a successor: with 5 links, a can be 3 at most.
    if (a >= route.linkCount() - 1) return;
    transform.grid.SetLevel(0);
    // DrawTurnArrow returns false only before its first paint call, so the marker never lands on
    // half an arrow. Any new failure exit there must keep to that.
    if (DrawTurnArrow(transform, route, a, b)) {
        arrow_ = ArrowOutcome::kDrawn;
    } else {
        DrawJunctionMarker(transform, route, a);
        arrow_ = ArrowOutcome::kMarker;
    }
}

// Places the icon's anchor on the last screen point of link a, the junction end. Without points
// nothing is drawn.
void RouteLinePainter::DrawJunctionMarker(const ViewTransform& transform, const Route& route, int a) {
    std::vector<PixelPoint> points;
    if (!LinkScreenPoints(transform, route.links[static_cast<size_t>(a)], &points) || points.empty()) return;
    const PixelPoint node = points.back();
    MapPainter& p = *frame_->painter();
    p.SetIconStyle(&marker_);
    p.DrawIcon(PixelPoint{node.x - marker_.anchorX, node.y - marker_.anchorY});
}

// Paints one stroke from points already in screen pixels, using the line style set beforehand.
// Fewer than two points, or a failed reservation, drops the stroke silently.
void RouteLinePainter::DrawArrowPiece(ViewTransform& transform, const std::vector<PixelPoint>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    if (n < 2 || !frame_->ReservePoints(n)) return;
    PixelPoint* out = frame_->screenPoints();
    std::copy(points.begin(), points.end(), out);
    MapPainter& p = *frame_->painter();
    // The tilted view takes its line width from a callback that is given the transform.
    if (transform.viewMode == kViewTilted) {
        p.DrawWideLine(n, out, RoadWidthCallback, &transform);
    } else {
        p.DrawLine(n, out);
    }
}

bool RouteLinePainter::DrawTurnArrow(ViewTransform& transform, const Route& route, int a, int b) {
    const int n = route.linkCount();
    // Link a leads in, a + 1 to e - 1 lie inside the manoeuvre and e leads out. For a = 3, b = 3
    // the inner links are 4 and 5, and e is 6.
    const int e = a + b;
    if (e >= n) return false;
    MapPainter& painter = *frame_->painter();

    // The path from link e on, link by link until the head's anchor P and
    // the point Q 10 pixels after it are found.
    std::vector<ArrowPoint> path;
    std::vector<int> linkOf;  // the route link of each point
    std::vector<PixelPoint> points;
    PathCut at, q;
    bool found = false;
    for (int i = e; i < n && !found; ++i) {
        if (!LinkScreenPoints(transform, route.links[static_cast<size_t>(i)], &points)) continue;
        for (const PixelPoint& pt : points) {
            path.push_back(ToArrow(pt));
            linkOf.push_back(i);
        }
        if (path.empty()) continue;
        // Searched again from the start after every added link, because a short link e may not
        // hold both points.
        found = CutByReach(path, 0, path.front(), kArrowHeadOffset, &at) &&
                PointAfter(path, at.segment, at.point, kArrowStep, &q);
    }
    if (!found) return false;
    PathCut t;
    // T lies kArrowStep behind P as Q lies ahead, so the head follows the mean direction across P
    // rather than one short segment.
    if (!PointBefore(path, at.segment, at.point, kArrowStep, &t)) return false;
    const double ux = q.point.x - t.point.x, uy = q.point.y - t.point.y;
    const double ul = std::hypot(ux, uy);
    // On a straight path T and Q are two steps apart, 20 pixels; a right angle at P leaves about
    // 14. Below one step the path folds back too sharply for a head.
    if (ul < kArrowStep) return false;
    PixelPoint tip = ToPixel({at.point.x + kArrowTipLength * ux / ul, at.point.y + kArrowTipLength * uy / ul});
    PixelPoint base = ToPixel(at.point);

    // The head, built flat and projected in the tilted view.
    const bool tilted = transform.viewMode == kViewTilted;
    int32_t h = kArrowHalfWidth;
    if (tilted) {
        const int64_t m = int64_t{transform.depth} + base.y - transform.screenRef.y;
        if (m <= 0) return false;
        // Shrinks or widens the flat half width so that projection brings it back to about
        // kArrowHalfWidth at the base. With depth 400 and the base 400 below the reference, m is
        // 800 and h is halved.
        h = static_cast<int32_t>(int64_t{kArrowHalfWidth} * transform.depth / m);
        UnprojectTilted(transform, tip, &tip);
        UnprojectTilted(transform, base, &base);
    }
    // Normal to the axis from base to tip, used to set the two rear corners.
    const double hx = tip.y - base.y, hy = base.x - tip.x;
    const double hl = std::hypot(hx, hy);
    if (hl == 0) return false;
    PixelPoint head[3] = {tip, ToPixel({base.x + h * hx / hl, base.y + h * hy / hl}),
                          ToPixel({base.x - h * hx / hl, base.y - h * hy / hl})};
    if (tilted) {
        for (PixelPoint& c : head) ProjectTilted(transform, c, &c);
    }
    // Last exit with false. Slots 0 to 2 take the head, 3 to 5 the rim.
    if (!frame_->ReservePoints(6)) return false;
    PixelPoint* buffer = frame_->screenPoints();
    // The rim goes first so the head covers its middle and leaves a border. If it cannot be built,
    // the head is drawn without it.
    if (GrowTriangle(head, kArrowRim, buffer + 3)) {
        painter.SetAreaStyle(&arrowRim_);
        painter.FillArea(3, buffer + 3);
    }
    std::copy(head, head + 3, buffer);
    painter.SetAreaStyle(&arrowHead_);
    painter.FillArea(3, buffer);
    // Stays set for the strokes of both tail and shaft.
    painter.SetLineStyle(&arrowLine_);

    // Tail: back from the junction end of link a, cut 20 pixels (by
    // reach) from it.
    {
        std::vector<ArrowPoint> back;
        std::vector<int> backLink;
        PathCut cut;
        bool cutFound = false;
        for (int i = a; i >= 0 && !cutFound; --i) {
            if (!LinkScreenPoints(transform, route.links[static_cast<size_t>(i)], &points)) continue;
            for (size_t k = points.size(); k-- > 0;) {
                back.push_back(ToArrow(points[k]));
                backLink.push_back(i);
            }
            cutFound = CutByReach(back, 0, back.front(), kArrowTailLength, &cut);
        }
        // Keeps the points up to the start of the cut segment. If the route begins before the
        // reach is used up, all of them are drawn.
        const size_t end = cutFound ? cut.segment + 1 : back.size();
        // One stroke per link, split where backLink changes; the cut point is added to the last
        // stroke only.
        for (size_t k = 0; k < end;) {
            std::vector<PixelPoint> piece;
            const int link = backLink[k];
            for (; k < end && backLink[k] == link; ++k) piece.push_back(ToPixel(back[k]));
            if (cutFound && k == end) piece.push_back(ToPixel(cut.point));
            DrawArrowPiece(transform, piece);
        }
    }

    // Inner links of the manoeuvre, whole; their box.
    Box box;
    // Runs zero times when b is 1.
    for (int i = a + 1; i < e; ++i) {
        const LinkRef& link = route.links[static_cast<size_t>(i)];
        if (!LinkTilePoints(link, &linkTiles_)) continue;
        const int32_t m = static_cast<int32_t>(linkTiles_.size());
        if (!frame_->ReservePoints(m)) continue;
        // Tile points count from the grid's origin, so the link's own tile must be set before
        // DrawPolyline.
        transform.grid.SetTile(link.column, link.row);
        std::copy(linkTiles_.begin(), linkTiles_.end(), frame_->tilePoints());
        if (LinkScreenPoints(transform, link, &points)) {
            for (const PixelPoint& pt : points) box.Add(pt);
        }
        DrawPolyline(transform, m, frame_->tilePoints(), false);
    }

    // Shaft: from link e's start through P to 5 pixels (by reach) past it.
    {
        // Rebuilds the path with P inserted as a vertex, so that the cut can start exactly there.
        // With at.segment = 1 the order is path[0], path[1], P, path[2], and pIndex is 2.
        // shaftLink must stay in step.
        std::vector<ArrowPoint> shaft(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1);
        std::vector<int> shaftLink(linkOf.begin(), linkOf.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1);
        shaft.push_back(at.point);
        shaftLink.push_back(linkOf[at.segment]);
        const size_t pIndex = shaft.size() - 1;
        shaft.insert(shaft.end(), path.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1, path.end());
        shaftLink.insert(shaftLink.end(), linkOf.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1, linkOf.end());
        PathCut cut;
        const bool cutFound = CutByReach(shaft, pIndex, at.point, kArrowShaftReach, &cut);
        const size_t end = cutFound ? cut.segment + 1 : shaft.size();
        PixelPoint lastOfE = ToPixel(shaft.front());
        for (size_t k = 0; k < end;) {
            std::vector<PixelPoint> piece;
            const int link = shaftLink[k];
            for (; k < end && shaftLink[k] == link; ++k) piece.push_back(ToPixel(shaft[k]));
            if (cutFound && k == end) piece.push_back(ToPixel(cut.point));
            if (link == e && !piece.empty()) lastOfE = piece.back();
            DrawArrowPiece(transform, piece);
        }
        // Without inner links, the last drawn point of link e stands in for their box.
        if (b == 1) box.Add(lastOfE);
    }

    // The arrow's rectangle keeps the labels away.
    Box headBox;
    for (const PixelPoint& c : head) headBox.Add(c);
    // No inner link gave points, so the head itself gets the 20 pixel margin.
    if (box.empty()) box = headBox;
    LabelRect r;
    r.x = std::min(box.left - 20, headBox.left);
    r.y = std::min(box.top - 20, headBox.top);
    // Plus one because both edges are inclusive: 80 to 160 is 81 pixels wide.
    r.w = std::max(headBox.right, box.right + 20) - r.x + 1;
    r.h = std::max(headBox.bottom, box.bottom + 20) - r.y + 1;
    frame_->SetExclusion(r);
    return true;
}

}  // namespace nav
