/*
 * Converts map points to screen pixels and back, flat or in perspective, and supplies the plane
 * geometry for testing what a view covers. Setup stores the view and UpdateMatrices derives from
 * it the coefficients that the conversions read, so a changed heading, scale or axis value has no
 * effect until the matrices are rebuilt. The forward path uses integer coefficients over a common
 * divisor, the way back uses doubles. The quad and polygon tests all rest on the sign of a cross
 * product.
 */
#include "nav/render/view_transform.h"

#include <algorithm>
#include <cmath>

#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

// Casting NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and large values
// stop at the limits.
int32_t TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

ViewTransform::ViewTransform() { UpdateMatrices(); }

void ViewTransform::Setup(int32_t mode, int32_t viewDepth, PixelPoint screenPoint,
                          MapPoint mapPoint, int32_t headingDeg, uint32_t viewScale,
                          double pixelsPerMetreX, double pixelsPerMetreY, double e11, double e12,
                          double e21, double e22) {
    grid = TileGrid(0);
    viewMode = mode;
    // The flat view ignores the depth passed in.
    depth = mode != kViewFlat ? viewDepth : kFlatDepth;
    screenRef = screenPoint;
    mapRef = mapPoint;
    heading = headingDeg;
    scale = viewScale;
    ppmX = pixelsPerMetreX;
    ppmY = pixelsPerMetreY;
    d11 = e11;
    d12 = e12;
    d21 = e21;
    d22 = e22;
    // Comes last, as it reads the fields set above.
    UpdateMatrices();
}

void ViewTransform::UpdateMatrices() {
    grid.Update();
    const double c = CosDeg(heading);
    const double s = SinDeg(heading);
    // A zero scale would divide by zero; it draws as the finest possible.
    const double sc = scale != 0 ? static_cast<double>(scale) : 1.0;
    // Axis matrix turned by the heading, then scaled to pixels per metre. The second row is
    // negated: at heading 0 with a positive d22, a larger map y gives a smaller screen y.
    const double n11 = (d11 * c - d21 * s) * ppmX;
    const double n12 = (d12 * c - d22 * s) * ppmX;
    const double n21 = -(d21 * c + d11 * s) * ppmY;
    const double n22 = -(d22 * c + d12 * s) * ppmY;
    m11 = n11 / sc;
    m12 = n12 / sc;
    m21 = n21 / sc;
    m22 = n22 / sc;
    // At least 1, because FlatOffsets divides by it.
    const uint32_t k = std::clamp<uint32_t>(scale, 1u, kMaxFixedDivisor);
    fixedDivisor = static_cast<int32_t>(k);
    // K x numerator / scale, in that order, so a scale at or below the
    // divisor gives the exact whole coefficient.
    a11 = TruncToInt(k * n11 / sc);
    a12 = TruncToInt(k * n12 / sc);
    a21 = TruncToInt(k * n21 / sc);
    a22 = TruncToInt(k * n22 / sc);
    double det = d22 * d11 - d12 * d21;
    // Keeps the inverse finite when the axis values are degenerate.
    if (det == 0) det = 1e-12;
    // Exact inverse of the m matrix, worked out from the unscaled terms, for ScreenToMap.
    i11 = (d22 * c + d12 * s) * sc / (ppmX * det);
    i12 = (d12 * c - d22 * s) * sc / (ppmY * det);
    i21 = -(d21 * c + d11 * s) * sc / (ppmX * det);
    i22 = (d21 * s - d11 * c) * sc / (ppmY * det);
}

// 64-bit products: no difference of 32-bit map points can overflow, at
// any scale, so no halving of far points is needed.
void ViewTransform::FlatOffsets(MapPoint p, int32_t& u, int32_t& v) const {
    // Widened before subtracting, since two 32-bit coordinates can differ by more than 32 bits
    // hold.
    const int64_t dx = static_cast<int64_t>(p.x) - mapRef.x;
    const int64_t dy = static_cast<int64_t>(p.y) - mapRef.y;
    u = ClampToInt((a11 * dx + a12 * dy) / fixedDivisor);
    v = ClampToInt((a21 * dx + a22 * dy) / fixedDivisor);
}

int ViewTransform::MapToScreen(MapPoint p, PixelPoint& out) const {
    int32_t u = 0, v = 0;
    FlatOffsets(p, u, v);
    if (viewMode != kViewTilted) {
        out.x = ClampToInt(static_cast<int64_t>(screenRef.x) + u);
        out.y = ClampToInt(static_cast<int64_t>(screenRef.y) + v);
        return 1;
    }
    // Perspective divides by the distance left to the depth. With depth 600 and v = 200, n is 400,
    // so both offsets grow by 1.5 and y lands 300 from the reference; v = -600 gives n = 1200 and
    // halves them.
    int64_t n = static_cast<int64_t>(depth) - v;
    const int visible = n >= 1 ? 1 : 0;
    // A point at or past the depth still gets coordinates, but the result is 0.
    if (n < 1) n = 1;
    out.x = ClampToInt(screenRef.x + static_cast<int64_t>(depth) * u / n);
    out.y = ClampToInt(screenRef.y + static_cast<int64_t>(depth) * v / n);
    return visible;
}

// The grid must already be set to the tile the points belong to. Every point is converted even
// after one fails; the result is 1 only if all were visible, and also for a count of 0.
int ViewTransform::TilePointsToScreen(int32_t count, const TilePoint16* points,
                                      PixelPoint* out) const {
    int all = 1;
    for (int32_t i = 0; i < count; ++i) {
        const MapPoint p{grid.originX + grid.unit * points[i].x,
                         grid.originY + grid.unit * points[i].y};
        if (!MapToScreen(p, out[i])) all = 0;
    }
    return all;
}

MapPoint ViewTransform::ScreenToMap(PixelPoint pixel) const {
    const double u = static_cast<double>(pixel.x) - screenRef.x;
    const double v = static_cast<double>(pixel.y) - screenRef.y;
    double t = 1.0;
    if (viewMode != kViewFlat) {
        // Undoes the perspective of MapToScreen: with depth 600, v = 300 gives w = 1.5 and t =
        // 2/3, which is the flat offset 200 again.
        double w = v / (depth != 0 ? depth : 1) + 1.0;
        // Pixels at or above the horizon have no map point; the floor keeps t positive and finite.
        if (w < 1e-6) w = 1e-6;
        t = 1.0 / w;
    }
    MapPoint out;
    out.x = TruncToInt(mapRef.x + std::trunc((i11 * u + i12 * v) * t));
    out.y = TruncToInt(mapRef.y + std::trunc((i21 * u + i22 * v) * t));
    return out;
}

// Finds the tilt that moves a point from row in the flat view to p.y in the tilted one. The result
// is pixelsPerMetreY / depth, apart from rounding: offsets 200 and 300 give t = -1/3 and f = -200
// / pixelsPerMetreY, hence a depth of 600. Both rows must differ from screenPoint.y, or a division
// by zero follows.
double ViewTransform::SolveTilt(PixelPoint p, int32_t row, PixelPoint screenPoint,
                                MapPoint mapPoint, int32_t headingDeg, uint32_t viewScale,
                                double pixelsPerMetreX, double pixelsPerMetreY, double e11,
                                double e12, double e21, double e22) {
    ViewTransform flat;
    flat.Setup(kViewFlat, 0, screenPoint, mapPoint, headingDeg, viewScale, pixelsPerMetreX,
               pixelsPerMetreY, e11, e12, e21, e22);
    const MapPoint q = flat.ScreenToMap(PixelPoint{p.x, row});
    const double c = CosDeg(headingDeg);
    const double s = SinDeg(headingDeg);
    const double sc = viewScale != 0 ? static_cast<double>(viewScale) : 1.0;
    const double t = static_cast<double>(row - screenPoint.y) / (p.y - screenPoint.y) - 1.0;
    const double f = (s * e11 + c * e21) / sc * (static_cast<double>(q.x) - mapPoint.x) +
                     (s * e12 + c * e22) / sc * (static_cast<double>(q.y) - mapPoint.y);
    return t / f;
}

// ---- Plane geometry --------------------------------------------------------

void QuadBounds(const MapPoint quad[4], MapPoint& minimum, MapPoint& maximum) {
    minimum = maximum = quad[0];
    for (int i = 1; i < 4; ++i) {
        minimum.x = std::min(minimum.x, quad[i].x);
        minimum.y = std::min(minimum.y, quad[i].y);
        maximum.x = std::max(maximum.x, quad[i].x);
        maximum.y = std::max(maximum.y, quad[i].y);
    }
}

// Sign of the turn from pq to r, 0 when collinear. (0,0), (10,0), (0,10) gives 1.
int Orientation(MapPoint p, MapPoint q, MapPoint r) {
    const int64_t cross = (static_cast<int64_t>(q.x) - p.x) * (static_cast<int64_t>(r.y) - p.y) -
                          (static_cast<int64_t>(q.y) - p.y) * (static_cast<int64_t>(r.x) - p.x);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

namespace {

// True when c, collinear with ab, lies within the segment.
bool Within(MapPoint a, MapPoint b, MapPoint c) {
    // Dot products seen from both ends; neither is negative between them, ends included. For a =
    // (0,0), b = (10,0), c = (12,0) the second is -20.
    const int64_t d1 = (static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(c.x) - a.x) +
                       (static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(c.y) - a.y);
    const int64_t d2 = (static_cast<int64_t>(a.x) - b.x) * (static_cast<int64_t>(c.x) - b.x) +
                       (static_cast<int64_t>(a.y) - b.y) * (static_cast<int64_t>(c.y) - b.y);
    return d1 >= 0 && d2 >= 0;
}

// A segment of zero length counts as parallel to everything.
bool Parallel(MapPoint a, MapPoint b, MapPoint c, MapPoint d) {
    return (static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(d.y) - c.y) -
               (static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(d.x) - c.x) ==
           0;
}

}  // namespace

// Returns 1 for a true crossing, 0 for touching or collinear overlap and -1 for no contact.
int SegmentsIntersect(MapPoint a, MapPoint b, MapPoint c, MapPoint d) {
    const int o1 = Orientation(a, b, c);
    const int o2 = Orientation(a, b, d);
    const int o3 = Orientation(c, d, a);
    const int o4 = Orientation(c, d, b);
    // Each segment has its ends strictly on opposite sides of the other.
    if (o1 * o2 < 0 && o3 * o4 < 0) return 1;
    if ((o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d))) return 0;
    if ((o3 != 0 || !Within(c, d, a)) && (o4 != 0 || !Within(c, d, b))) return -1;
    return 0;
}

// Counts the edges met by a ray running left from p; an odd count means inside. On a rectangle's
// left side p counts as outside, on its right side as inside.
int PointInPolygon(int32_t count, const MapPoint* polygon, MapPoint p) {
    if (count < 1) return 0;
    int32_t xmin = polygon[0].x;
    for (int32_t i = 1; i < count; ++i) xmin = std::min(xmin, polygon[i].x);
    // Ten units left of the polygon, so the ray ends outside it.
    const MapPoint far{static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(xmin) - 10,
                                                              INT32_MIN)),
                       p.y};
    int crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MapPoint a = polygon[i];
        const MapPoint b = polygon[(i + 1) % count];
        const int r = SegmentsIntersect(p, far, a, b);
        // A vertex on the ray touches two edges. Counting only those whose smaller y is there
        // makes a side passing through count once and a peak zero times or twice, so parity holds.
        // Horizontal edges are left out.
        if (r == 1 || (r == 0 && p.y == std::min(a.y, b.y) && a.y != b.y)) ++crossings;
    }
    return crossings & 1;
}

// Tries corners of either shape inside the other first, then the edges.
int QuadOverlapsRect(const MapPoint quad[4], MapPoint minimum, MapPoint maximum) {
    const MapPoint rect[4] = {{minimum.x, minimum.y},
                              {minimum.x, maximum.y},
                              {maximum.x, maximum.y},
                              {maximum.x, minimum.y}};
    for (const MapPoint& c : rect)
        if (PointInPolygon(4, quad, c)) return 1;
    for (int i = 0; i < 4; ++i)
        if (PointInPolygon(4, rect, quad[i])) return 1;
    // Needed for shapes crossing like a plus sign, where no corner lies inside the other. Touching
    // counts too, except between parallel edges.
    for (int i = 0; i < 4; ++i) {
        const MapPoint r1 = rect[i], r2 = rect[(i + 1) % 4];
        for (int j = 0; j < 4; ++j) {
            const MapPoint q1 = quad[j], q2 = quad[(j + 1) % 4];
            if (SegmentsIntersect(r1, r2, q1, q2) != -1 && !Parallel(r1, r2, q1, q2)) return 1;
        }
    }
    return 0;
}

}  // namespace nav
