// The view transform (flat and tilted, both directions, the depth solver)
// and the plane geometry that picks the tiles of a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nav/render/view_transform.h"

namespace nav {
namespace {

ViewTransform Make(int32_t mode, int32_t depth, int32_t heading, uint32_t scale, double ppm,
                   double e = 1.0, double n = 1.0, PixelPoint ref = {400, 240},
                   MapPoint mref = {1000000, 5000000}) {
    ViewTransform t;
    t.Setup(mode, depth, ref, mref, heading, scale, ppm, ppm, e, 0, 0, n);
    return t;
}

TEST(ViewTransformTest, FixedPointCoefficientsOfTheReferenceCase) {
    const ViewTransform t = Make(kViewFlat, 0, 0, 10000, 2516.0);
    EXPECT_EQ(t.a11, 2516);
    EXPECT_EQ(t.a12, 0);
    EXPECT_EQ(t.a21, 0);
    EXPECT_EQ(t.a22, -2516);
    EXPECT_EQ(t.fixedDivisor, 10000);
    PixelPoint p;
    ASSERT_EQ(t.MapToScreen({t.mapRef.x + 1000, t.mapRef.y}, p), 1);
    EXPECT_EQ(p.x, 400 + 251);
    EXPECT_EQ(p.y, 240);
    ASSERT_EQ(t.MapToScreen({t.mapRef.x, t.mapRef.y + 1000}, p), 1);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 240 - 251);
}

TEST(ViewTransformTest, HeadingTurnsTheMap) {
    // Heading 90: east points up.
    const ViewTransform t = Make(kViewFlat, 0, 90, 10000, 2516.0);
    PixelPoint p;
    t.MapToScreen({t.mapRef.x + 1000, t.mapRef.y}, p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 240 - 251);
    t.MapToScreen({t.mapRef.x, t.mapRef.y + 1000}, p);
    EXPECT_EQ(p.x, 400 - 251);
    EXPECT_EQ(p.y, 240);
}

TEST(ViewTransformTest, ReferencePointMapsToReferencePixelInBothViews) {
    for (int32_t mode : {kViewFlat, kViewTilted}) {
        const ViewTransform t = Make(mode, 300, 37, 20000, 4429.1339, 0.72, 1.11);
        PixelPoint p;
        EXPECT_EQ(t.MapToScreen(t.mapRef, p), 1);
        EXPECT_EQ(p.x, 400);
        EXPECT_EQ(p.y, 240);
        EXPECT_EQ(t.ScreenToMap({400, 240}), t.mapRef);
    }
}

TEST(ViewTransformTest, TiltedDepthCases) {
    // One pixel per map unit: the flat offset v is minus the northing.
    const ViewTransform t = Make(kViewTilted, 300, 0, 10000, 10000.0);
    struct Case {
        int32_t north;
        int visible;
        int32_t row;
    };
    const Case cases[] = {
        {300, 1, 240 - 150},   // v = -300: 300 x -300 / 600
        {-299, 1, 240 + 89700},  // v = 299: n = 1
        {-300, 0, 240 + 90000},  // v = 300: n = 0, taken as 1, behind
        {0, 1, 240},
    };
    for (const Case& c : cases) {
        PixelPoint p;
        EXPECT_EQ(t.MapToScreen({t.mapRef.x, t.mapRef.y + c.north}, p), c.visible) << c.north;
        EXPECT_EQ(p.y, c.row) << c.north;
    }
}

TEST(ViewTransformTest, FlatSetupKeepsItsOwnDepth) {
    EXPECT_EQ(Make(kViewFlat, 300, 0, 10000, 2516.0).depth, kFlatDepth);
    EXPECT_EQ(Make(kViewTilted, 300, 0, 10000, 2516.0).depth, 300);
}

TEST(ViewTransformTest, HorizonRowMapsFarAhead) {
    const ViewTransform t = Make(kViewTilted, 300, 0, 10000, 10000.0);
    const MapPoint far = t.ScreenToMap({400, 240 - 300});
    EXPECT_EQ(far.x, t.mapRef.x);
    EXPECT_GT(static_cast<int64_t>(far.y) - t.mapRef.y, 100000000);
}

TEST(ViewTransformTest, ScreenToMapInvertsMapToScreenWithinAUnit) {
    // Back and forth, a pixel comes back within the truncation of each
    // direction (a pixel, and what one map unit covers at the scale) and
    // the rounding of the fixed-point coefficients over the offset.
    const int32_t headings[] = {0, 37, 90, 211, 359};
    const uint32_t scales[] = {2500, 20000, 1000000, 5000000};
    for (int32_t mode : {kViewFlat, kViewTilted}) {
        for (int32_t h : headings) {
            for (uint32_t s : scales) {
                const ViewTransform t = Make(mode, 426, h, s, 4429.1339, 0.74, 1.11);
                const double unitPixels = std::max({std::abs(t.m11), std::abs(t.m12),
                                                    std::abs(t.m21), std::abs(t.m22)});
                int32_t smallest = INT32_MAX;
                for (int32_t a : {t.a11, t.a12, t.a21, t.a22})
                    if (a != 0) smallest = std::min(smallest, std::abs(a));
                const int32_t tolerance = 2 + static_cast<int32_t>(std::ceil(2 * unitPixels)) +
                                          static_cast<int32_t>(std::ceil(600.0 / smallest));
                // In the tilted view, rows at and below the reference row.
                for (PixelPoint px : {PixelPoint{0, 240}, PixelPoint{799, 479}, PixelPoint{123, 321},
                                      PixelPoint{650, 300}}) {
                    PixelPoint back;
                    const MapPoint m = t.ScreenToMap(px);
                    ASSERT_EQ(t.MapToScreen(m, back), 1);
                    EXPECT_LE(std::abs(back.x - px.x), tolerance) << mode << " " << h << " " << s;
                    EXPECT_LE(std::abs(back.y - px.y), tolerance) << mode << " " << h << " " << s;
                    // And the map point comes back within a unit of a pixel's worth.
                    const MapPoint again = t.ScreenToMap(back);
                    const double unitsPerPixel = std::max({std::abs(t.i11), std::abs(t.i12),
                                                           std::abs(t.i21), std::abs(t.i22)});
                    EXPECT_LE(std::abs(again.x - m.x), 2 * tolerance * unitsPerPixel + 1);
                    EXPECT_LE(std::abs(again.y - m.y), 2 * tolerance * unitsPerPixel + 1);
                }
            }
        }
    }
}

TEST(ViewTransformTest, FarPointsAtSmallScalesStayExact) {
    // Products of 32-bit differences leave 32 bits here; the pixel must
    // still be the exact truncated value.
    const ViewTransform t = Make(kViewFlat, 0, 0, 5000000, 4429.1339, 1.0, 1.0, {0, 0}, {0, 0});
    const MapPoint p{2000000000, -2000000000};
    PixelPoint out;
    t.MapToScreen(p, out);
    const int64_t u = (int64_t{t.a11} * p.x + int64_t{t.a12} * p.y) / t.fixedDivisor;
    const int64_t v = (int64_t{t.a21} * p.x + int64_t{t.a22} * p.y) / t.fixedDivisor;
    EXPECT_EQ(out.x, u);
    EXPECT_EQ(out.y, v);
    EXPECT_GT(out.x, 0);
    EXPECT_GT(out.y, 0);
}

TEST(ViewTransformTest, SolveTiltGivesTheMainScreenDepth) {
    // 800 x 480: c = 320, the depth D = 4c / 3.
    const int32_t c = 320;
    const double ppm = 4429.1339;
    const double r = ViewTransform::SolveTilt({400, 0}, -3 * c, {400, c}, {0, 0}, 0, 10000, ppm,
                                              ppm, 0.72, 0, 0, 1.11);
    EXPECT_NEAR(ppm / r, 4.0 * c / 3.0, 1.0);
}

TEST(ViewTransformTest, TilePointsGoThroughTheGrid) {
    ViewTransform t = Make(kViewFlat, 0, 0, 10000, 10000.0, 1.0, 1.0, {0, 0}, {0, 0});
    t.grid.level = 1;
    t.grid.SetTile(2, -1);
    const TilePoint16 pts[2] = {{0, 0}, {10, 20}};
    PixelPoint out[2];
    EXPECT_EQ(t.TilePointsToScreen(2, pts, out), 1);
    EXPECT_EQ(out[0].x, 2 * 20000);
    EXPECT_EQ(out[0].y, 20000);
    EXPECT_EQ(out[1].x, 2 * 20000 + 50);
    EXPECT_EQ(out[1].y, 20000 - 100);
}

TEST(PlaneGeometryTest, SegmentsIntersect) {
    struct Case {
        MapPoint c, d;
        int expected;
    };
    const MapPoint a{0, 0}, b{10, 0};
    const Case cases[] = {
        {{5, -5}, {5, 5}, 1},     // cross
        {{10, 0}, {20, 5}, 0},    // touch at an end
        {{0, 1}, {10, 1}, -1},    // parallel apart
        {{5, 0}, {5, 7}, 0},      // end on the segment
        {{3, 0}, {20, 0}, 0},     // collinear overlap
        {{11, 0}, {20, 0}, -1},   // collinear apart
        {{5, 1}, {5, 7}, -1},     // would cross further on
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsIntersect(a, b, c.c, c.d), c.expected) << c.c.x << "," << c.c.y;
}

TEST(PlaneGeometryTest, PointInSquare) {
    const MapPoint sq[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        MapPoint p;
        int inside;
    };
    const Case cases[] = {{{5, 5}, 1},  {{5, 0}, 1},   {{10, 5}, 1},  {{0, 0}, 1},
                          {{5, 10}, 0}, {{0, 5}, 0},   {{10, 10}, 0}, {{11, 5}, 0},
                          {{-1, 5}, 0}, {{5, -1}, 0}};
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(4, sq, c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(PointInPolygon(0, sq, {5, 5}), 0);
}

TEST(PlaneGeometryTest, QuadOverlapsRect) {
    const MapPoint diamond[4] = {{5, -3}, {13, 5}, {5, 13}, {-3, 5}};
    EXPECT_EQ(QuadOverlapsRect(diamond, {0, 0}, {10, 10}), 1);
    // Only the corner (10, 10) of the rectangle touches the quad's edge.
    const MapPoint corner[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    EXPECT_EQ(QuadOverlapsRect(corner, {0, 0}, {10, 10}), 1);
    const MapPoint apart[4] = {{11, 0}, {20, 0}, {20, 10}, {11, 10}};
    EXPECT_EQ(QuadOverlapsRect(apart, {0, 0}, {10, 10}), 0);
    MapPoint lo, hi;
    QuadBounds(diamond, lo, hi);
    EXPECT_EQ(lo, (MapPoint{-3, -3}));
    EXPECT_EQ(hi, (MapPoint{13, 13}));
}

}  // namespace
}  // namespace nav
