// The mapping between map points and screen pixels of one view, flat or
// tilted, and the plane geometry that decides which tiles a view covers.
//
// Map points are 1e-5 degree east and north of the map origin; screen y
// grows downwards. The forward direction runs in integers with
// coefficients prepared once per set-up (every tile point of a frame goes
// through it); the inverse uses doubles.
//
// A transform is a value: set up once per frame or query, after which
// only its grid changes (the frame points it at each tile in turn).
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/render/draw_layers.h"
#include "nav/ui/surface.h"

namespace nav {

inline constexpr int32_t kViewFlat = 0;
inline constexpr int32_t kViewTilted = 1;
// The depth a flat view keeps, whatever its caller passes.
inline constexpr int32_t kFlatDepth = 32767;
// The fixed-point divisor never exceeds this.
inline constexpr uint32_t kMaxFixedDivisor = 500000;

class ViewTransform {
public:
    TileGrid grid;
    // 1 tilted; MapToScreen treats any other value as flat, ScreenToMap
    // any value but 0 as tilted.
    int32_t viewMode = kViewFlat;
    int32_t depth = kFlatDepth;  // pixels from the reference row up to the horizon
    PixelPoint screenRef;
    MapPoint mapRef;
    int32_t heading = 0;  // degrees; the direction that points up
    uint32_t scale = 10000;
    double ppmX = 2516.0;
    double ppmY = 2516.0;
    // Metres east per map unit of x and of y, metres north per map unit of x and of y.
    double d11 = 1, d12 = 0, d21 = 0, d22 = 1;
    // Pixels per map unit, its fixed-point form a = trunc(K * m), and the
    // inverse in map units per pixel.
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    int32_t a11 = 0, a12 = 0, a21 = 0, a22 = 0;
    int32_t fixedDivisor = 1;  // K = min(scale, 500000), at least 1
    double i11 = 0, i12 = 0, i21 = 0, i22 = 0;

    ViewTransform();

    void Setup(int32_t mode, int32_t viewDepth, PixelPoint screenPoint, MapPoint mapPoint,
               int32_t headingDeg, uint32_t viewScale, double pixelsPerMetreX,
               double pixelsPerMetreY, double e11, double e12, double e21, double e22);
    // The grid and every derived matrix from the stored fields.
    void UpdateMatrices();

    // The flat offsets of a point from the map reference, in pixels.
    void FlatOffsets(MapPoint p, int32_t& u, int32_t& v) const;
    // 1 when the point lies in front of the viewer (always in the flat
    // view); 0 at or behind the viewer (the pixel is still written).
    int MapToScreen(MapPoint p, PixelPoint& out) const;
    // Tile points of the grid's tile; 1 when all of them are in front.
    int TilePointsToScreen(int32_t count, const TilePoint16* points, PixelPoint* out) const;
    MapPoint ScreenToMap(PixelPoint pixel) const;

    // The pixels-per-metre-Y / depth ratio at which the map point that the
    // flat view shows at row `row` is shown at row p.y when tilted (the
    // map screen derives its perspective depth from it).
    static double SolveTilt(PixelPoint p, int32_t row, PixelPoint screenPoint, MapPoint mapPoint,
                            int32_t headingDeg, uint32_t viewScale, double pixelsPerMetreX,
                            double pixelsPerMetreY, double e11, double e12, double e21,
                            double e22);
};

// ---- Plane geometry (64-bit products throughout) --------------------------

void QuadBounds(const MapPoint quad[4], MapPoint& minimum, MapPoint& maximum);
// The sign of (q - p) x (r - p): 1, 0 or -1.
int Orientation(MapPoint p, MapPoint q, MapPoint r);
// 1 when AB and CD cross at a point inside both; 0 when they only touch
// (an end on the other segment, collinear overlap included); -1 apart.
int SegmentsIntersect(MapPoint a, MapPoint b, MapPoint c, MapPoint d);
// 1 inside by the even-odd rule of a ray cast to the left; points on the
// edges fall inside or outside by where that ray meets the ring.
int PointInPolygon(int32_t count, const MapPoint* polygon, MapPoint p);
// 1 when the quadrilateral and the axis-parallel rectangle overlap.
int QuadOverlapsRect(const MapPoint quad[4], MapPoint minimum, MapPoint maximum);

}  // namespace nav
