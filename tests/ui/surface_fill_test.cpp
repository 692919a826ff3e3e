/*
 * Checks polygon filling and alpha blending on small in-memory canvases, against text pictures,
 * exact 565 values or a second route to the same result. Fixed cases pin the edge rows of a fill;
 * random rings are then compared with an independent even-odd test and with the same rings in a
 * taller view. Further fills go through views, which must keep their own edge tables yet share one
 * pattern alignment. The blending part moves from single pixels to gradients, blits and masked
 * frames. Image tests build a ScopedArchive first, then open a set by name and draw with the slot
 * returned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "archive_fixture.h"
#include "surface_test_util.h"

namespace nav {
namespace {

using test::Canvas;
using test::Rows;

constexpr uint16_t kBlueInk = 0x001F;

// Packs the rings into the two arrays FillMultiPolygon reads: one point count per ring, and all
// points end to end. The nested case becomes sizes {4, 4} and eight points. Counts are narrowed to
// uint16_t, so a ring must stay below 65536 points.
void FillMulti(Canvas& c, const std::vector<std::vector<PixelPoint>>& rings) {
    std::vector<uint16_t> sizes;
    std::vector<PixelPoint> points;
    for (const auto& r : rings) {
        sizes.push_back(static_cast<uint16_t>(r.size()));
        points.insert(points.end(), r.begin(), r.end());
    }
    c.surface.FillMultiPolygon(static_cast<int32_t>(sizes.size()), sizes.data(), points.data(),
                               kBlueInk, 0, -1, 0);
}

TEST(PolygonFillTest, TheFillersCases) {
    struct Case {
        const char* what;
        int32_t w, h;
        std::vector<std::vector<PixelPoint>> rings;
        bool single;  // FillPolygon with its outline instead of FillMultiPolygon
        Rows picture;
    };
    const std::vector<PixelPoint> square = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
    const std::vector<PixelPoint> flat = {{1, 2}, {4, 2}, {6, 2}};
    // Spans include both crossings. At y = 0 the ring across the top edge is half way down its
    // eight rows, so its sides are at 5 - 2 and 5 + 2 and columns 3 to 7 are filled; its flat
    // bottom at y = 4 shows only the ends 1 and 9. In the nested case columns 3 and 6 still belong
    // to the fill, which leaves a hole of 2 x 2 pixels.
    const Case cases[] = {
        {"rectangle: top and bottom rows only at their ends", 8, 6, {square}, false,
         {"........", ".#....#.", ".######.", ".######.", ".#....#.", "........"}},
        {"rectangle with its outline", 8, 6, {square}, true,
         {"........", ".######.", ".######.", ".######.", ".######.", "........"}},
        {"flat ring fills nothing", 8, 4, {flat}, false, {"........", "........", "........", "........"}},
        {"flat ring: only the outline", 8, 4, {flat}, true, {"........", "........", ".######.", "........"}},
        {"nested ring left empty", 10, 10,
         {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{3, 3}, {6, 3}, {6, 6}, {3, 6}}}, false,
         {"#........#", "##########", "##########", "##########", "####..####",
          "####..####", "##########", "##########", "##########", "#........#"}},
        {"ring across the top edge", 11, 6, {{{5, -4}, {9, 4}, {1, 4}}}, false,
         {"...#####...", "...#####...", "..#######..", "..#######..", ".#.......#.", "..........."}},
        {"ring sizes {2, 5}: the first ring is too small", 8, 6,
         {{{0, 0}, {7, 5}}, {{1, 1}, {6, 1}, {6, 4}, {1, 4}, {1, 2}}}, false,
         {"........", "........", "........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(c.w, c.h);
        // FillPolygon adds the outline, which completes the top and bottom rows of the square and
        // is all that a flat ring shows.
        if (c.single) {
            canvas.surface.FillPolygon(static_cast<int32_t>(c.rings[0].size()), c.rings[0].data(),
                                       kBlueInk, 0, -1, 0);
        } else {
            FillMulti(canvas, c.rings);
        }
        EXPECT_EQ(canvas.Picture(), c.picture);
    }
}

TEST(PolygonFillTest, FewerThanThreePointsDrawNothing) {
    Canvas c(6, 6);
    const PixelPoint two[] = {{0, 0}, {5, 5}};
    c.surface.FillPolygon(2, two, kBlueInk, 0, -1, 0);
    // With a ring count of 0 the size and point arrays must have no effect, so the points from
    // above serve again.
    const uint16_t none[] = {0};
    c.surface.FillMultiPolygon(0, none, two, kBlueInk, 0, -1, 0);
    EXPECT_EQ(c.Count(), 0);
}

// Even-odd inside test of a point against rings, the reference.
bool InsideEvenOdd(const std::vector<std::vector<PixelPoint>>& rings, double px, double py) {
    bool inside = false;
    for (const auto& r : rings) {
        // j trails i and starts at the last point, so the closing edge is tested too. For an empty
        // ring size() - 1 wraps round, but the loop body does not run.
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            const double xi = r[i].x, yi = r[i].y, xj = r[j].x, yj = r[j].y;
            // Comparing with > at both ends makes two edges agree on a vertex level with the
            // point, and it skips horizontal edges, so yj - yi is not zero in the division. For
            // the edge (0,0)-(4,8) and py = 2 the crossing is 4 * 2 / 8 = 1, and points left of it
            // flip the state.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
    }
    return inside;
}

// Projects the point onto the line and clamps t, so past an end the distance is to that end: from
// (5,4) to (0,0)-(2,0), t = 10 / 4 is cut to 1 and the result is hypot(3, 4) = 5. Random rings may
// repeat a point; len2 is then 0 and the distance is to a.
double DistanceToSegment(double px, double py, const PixelPoint& a, const PixelPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Every pixel more than one pixel from an edge is filled exactly when its
// centre is inside by the even-odd rule.
TEST(PolygonFillTest, RandomRingsFollowTheEvenOddRule) {
    // The fixed seed and plain remainders, with no library distribution, give the same rings on
    // every run, so a reported round can be repeated.
    std::mt19937 rng(23);
    const int32_t w = 64, h = 48;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::vector<PixelPoint>> rings;
        const int ringCount = 1 + static_cast<int>(rng() % 3);
        for (int r = 0; r < ringCount; ++r) {
            std::vector<PixelPoint> ring;
            const int n = 3 + static_cast<int>(rng() % 7);
            // The cast to signed must come before the subtraction: rng() is unsigned, and 5 - 18
            // would wrap instead of giving -13. x runs from -18 to 81 and y from -16 to 63,
            // against a view of 64 x 48.
            for (int k = 0; k < n; ++k) {
                // Some points beyond the view on every side.
                ring.push_back({static_cast<int32_t>(rng() % 100) - 18,
                                static_cast<int32_t>(rng() % 80) - 16});
            }
            rings.push_back(ring);
        }
        Canvas c(w, h);
        FillMulti(c, rings);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double nearest = 1e9;
                for (const auto& r : rings) {
                    for (size_t i = 0; i < r.size(); ++i) {
                        nearest = std::min(nearest, DistanceToSegment(x, y, r[i], r[(i + 1) % r.size()]));
                    }
                }
                // This close to an edge the filler's rounding decides, and flat top and bottom
                // rows hold only their ends, so the reference has no say there.
                if (nearest <= 1.0) continue;
                ASSERT_EQ(c.At(x, y) != 0, InsideEvenOdd(rings, x, y))
                    << "round " << round << " pixel " << x << "," << y;
            }
        }
    }
}

// Where the view cuts a ring at its top or bottom, each visible row holds
// the crossings of the ring's own edges: the rows look exactly as they do
// in a view tall enough for the whole ring.
TEST(PolygonFillTest, CutRingsKeepTheirRows) {
    std::mt19937 rng(31);
    // Points have y from -36 to 83. Moved by 76 they lie between 40 and 159, so the 200-row canvas
    // holds each ring without cutting it at the top or bottom.
    const int32_t w = 64, h = 48, shift = 76;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::vector<PixelPoint>> rings, shifted;
        for (int r = 0; r < 2; ++r) {
            std::vector<PixelPoint> ring;
            const int n = 3 + static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k) {
                ring.push_back({static_cast<int32_t>(rng() % 90) - 13,
                                static_cast<int32_t>(rng() % 120) - 36});
            }
            // The unshifted copy has to be stored before the loop below moves the points in place.
            rings.push_back(ring);
            for (PixelPoint& p : ring) p.y += shift;
            shifted.push_back(ring);
        }
        Canvas cut(w, h), whole(w, 200);
        FillMulti(cut, rings);
        FillMulti(whole, shifted);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(cut.At(x, y), whole.At(x, y + shift)) << "round " << round << " " << x << "," << y;
            }
        }
    }
}

// The top corners are 4000000000 apart, more than the int32_t maximum of 2147483647, so edge
// arithmetic needs a wider type. Around rows 0 to 15 the triangle is still about 2000000000 wide
// and covers the whole canvas.
TEST(PolygonFillTest, FarOffPointsDoNotWrap) {
    Canvas c(16, 16);
    const std::vector<PixelPoint> huge = {
        {-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    FillMulti(c, {huge});
    EXPECT_EQ(c.Count(), 16 * 16);
    Canvas d(16, 16);
    // A thin sliver passing the view far from its ends.
    const std::vector<PixelPoint> sliver = {{-2000000000, 4}, {2000000000, 4}, {2000000000, 12}, {-2000000000, 12}};
    FillMulti(d, {sliver});
    for (int32_t y = 0; y < 16; ++y) {
        SCOPED_TRACE(y);
        // Rows 4 and 12 are the flat top and bottom, drawn only at their far-off ends, so column 8
        // is filled from row 5 to row 11.
        EXPECT_EQ(d.At(8, y) != 0, y > 4 && y < 12);
    }
}

TEST(PolygonFillTest, ViewsNeitherShareNorFreeTheEdgeTable) {
    Canvas c(20, 20);
    const PixelPoint tri[] = {{1, 1}, {18, 2}, {9, 18}};
    c.surface.FillPolygon(3, tri, kBlueInk, 0, -1, 0);
    // The address is kept to show that nothing done through the views replaces or releases this
    // table.
    EdgeTable* own = c.surface.edgeTable.Get();
    ASSERT_NE(own, nullptr);
    {
        // The block ends the lives of view and copy before the checks below, so a table released
        // by their destructors would show there.
        Surface view;
        ASSERT_TRUE(c.surface.MakeView(view, 2, 2, 10, 10));
        // A copy starts without a table although its source has one; if both held the same
        // pointer, both would release it.
        Surface copy = c.surface;
        EXPECT_EQ(copy.edgeTable.Get(), nullptr);
        view.FillPolygon(3, tri, kBlueInk, 0, -1, 0);
        EXPECT_NE(view.edgeTable.Get(), nullptr);
        EXPECT_NE(view.edgeTable.Get(), own);
        copy = view;  // assignment keeps the target's own (none)
        EXPECT_EQ(copy.edgeTable.Get(), nullptr);
    }
    EXPECT_EQ(c.surface.edgeTable.Get(), own);
    c.surface.FillPolygon(3, tri, kBlueInk, 0, -1, 0);  // still usable after the views went
    c.surface.Free();
    EXPECT_EQ(c.surface.edgeTable.Get(), nullptr);
}

TEST(PolygonFillTest, PatternLinesUpAcrossViews) {
    // A 4 x 4 frame whose pixels are all different.
    std::vector<uint16_t> px;
    // Values 0x100 to 0x10F are never 0, so 0 still means an unpainted pixel.
    for (uint16_t i = 0; i < 16; ++i) px.push_back(static_cast<uint16_t>(0x100 + i));
    test::ScopedArchive archive({{"PATTERN", {test::Frame16(4, 4, px)}}});
    const int32_t slot = OpenImageSet("PATTERN");
    ASSERT_GE(slot, 0);
    Canvas c(24, 12);
    Surface left, right;
    ASSERT_TRUE(c.surface.MakeView(left, 3, 1, 9, 10));
    ASSERT_TRUE(c.surface.MakeView(right, 13, 2, 9, 9));
    // The ring surrounds both views, so each is filled completely and the outline from FillPolygon
    // falls outside.
    const PixelPoint ring[] = {{-5, -5}, {30, -5}, {30, 30}, {-5, 30}};
    const uint16_t sizes[] = {4};
    // The colour is 0 here, so a pixel painted with it instead of the pattern would be missing
    // from the count.
    left.FillMultiPolygon(1, sizes, ring, 0, kFillModeImage, slot, 0);
    right.FillPolygon(4, ring, 0, kFillModeImage, slot, 0);
    int checked = 0;
    for (int32_t y = 0; y < c.h; ++y) {
        for (int32_t x = 0; x < c.w; ++x) {
            if (c.At(x, y) == 0) continue;
            // The pattern is counted from the canvas corner, not the view's: the first pixel of
            // left is canvas (3,1) and must be px[1 * 4 + 3] = 0x107.
            ASSERT_EQ(c.At(x, y), px[static_cast<size_t>((y % 4) * 4 + x % 4)]) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 9 * 10 + 9 * 9);
    // Both fills must have given back their use of the image set.
    EXPECT_EQ(archive.archive().UseCount(slot), 0);
    // A set that is not open draws nothing in pattern mode.
    Canvas d(8, 8);
    d.surface.FillPolygon(4, ring, kBlueInk, kFillModeImage, 63, 0);
    EXPECT_EQ(d.Count(), 0);
}

// ---- Blending ---------------------------------------------------------------

TEST(BlendTest, BlendPixel565) {
    // The last two arguments are the numerator and denominator of the source's weight: 5/5 gives
    // the source, 0/5 the destination. At 1/2 the channels pack as 124 >> 3 = 15, 126 >> 2 = 31
    // and 15, which is 0x7BEF.
    EXPECT_EQ(BlendPixel565(255, 0, 0, 0x07E0, 5, 5), 0xF800);
    EXPECT_EQ(BlendPixel565(255, 0, 0, 0x07E0, 0, 5), 0x07E0);
    EXPECT_EQ(BlendPixel565(255, 255, 255, 0x0000, 1, 2), 0x7BEF);  // channels 124, 126, 124
    EXPECT_EQ(BlendPixel565(255, 255, 255, 0x1234, 1, 0), 0x1234);  // den 0: unchanged
}

TEST(BlendTest, DenominatorZeroDrawsNothing) {
    Canvas c(4, 4);
    const uint16_t src[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    c.surface.BlitAlpha(0, 0, 0, 0, 4, 4, src, 8, 1, 0);
    c.surface.FillRectAlpha(0, 0, 4, 4, 0xFFFF, 1, 0);
    c.surface.HLineAlpha(0, 3, 1, 255, 255, 255, 1, 0);
    c.surface.FillGradientAlpha(0, 0, 4, 4, 0xFFFF, 0xF800, 3, 1, 0);
    EXPECT_EQ(c.Count(), 0);
}

TEST(BlendTest, GradientKinds) {
    // Alpha gradients run only down the rows; the column kinds 1 and 2 draw nothing here, just
    // like the unknown kind 5.
    for (int kind : {1, 2, 5}) {
        Canvas c(4, 4);
        c.surface.FillGradientAlpha(0, 0, 4, 4, 0xFFFF, 0xF800, kind, 1, 1);
        EXPECT_EQ(c.Count(), 0) << kind;
    }
    Canvas c(2, 4);
    // Kind 3, full strength: rows c1 + d * k / h from black to white.
    c.surface.FillGradientAlpha(0, 0, 2, 4, 0x0000, 0xFFFF, 3, 1, 1);
    // White unpacks to 248, 252, 248, so each of the four rows adds 62, 63, 62 and row 3 stops
    // short of white.
    EXPECT_EQ(c.At(0, 0), PackRgb565(0, 0, 0));
    EXPECT_EQ(c.At(1, 1), PackRgb565(62, 63, 62));
    EXPECT_EQ(c.At(0, 3), PackRgb565(186, 189, 186));
    // Kind 4 starts at colour2 at the top.
    c.surface.FillGradientAlpha(0, 0, 2, 4, 0x0000, 0xFFFF, 4, 1, 1);
    EXPECT_EQ(c.At(0, 0), 0xFFFF);
    // Full strength replaces the first gradient. Row 3 is 248 - 186 = 62 and 252 - 189 = 63.
    EXPECT_EQ(c.At(0, 3), PackRgb565(62, 63, 62));
}

TEST(BlendTest, BlitPastTheRightEdgeChangesOnlyTheView) {
    // A 10 x 3 buffer with a 6-wide view at its left.
    Canvas c(10, 3);
    Surface view;
    ASSERT_TRUE(c.surface.MakeView(view, 0, 0, 6, 3));
    std::vector<uint16_t> src(5 * 3, 0xFFFF);
    // The block spans columns 3 to 7 and rows -1 to 1. Columns 6 and 7 exist in the buffer but lie
    // outside the view, so they must stay 0.
    view.BlitAlpha(3, -1, 0, 0, 5, 3, src.data(), 10, 1, 1);
    EXPECT_EQ(c.Picture(), (Rows{"...###....", "...###....", ".........."}));
}

TEST(BlendTest, TintMasked) {
    // Frame pixels 0x0000 and 0xF800 under set mask bits, one left out.
    test::ArchiveFrame af = test::MaskedFrame({"##."}, 0);
    // The pixels are changed before the archive is built, because its braces copy af.
    af.pixels[1] = 0xF800;
    af.pixels[2] = 0xF800;
    test::ScopedArchive archive({{"T", {af}}});
    const int32_t slot = OpenImageSet("T");
    Canvas c(3, 1);
    c.surface.DrawImageTinted(0, 0, slot, 0, 0xFFFF, 1, 1);
    EXPECT_EQ(c.At(0, 0), 0x0000);  // a black shade leaves the pixel
    // 248/255 of white: channels 241, 245, 241 before packing.
    EXPECT_EQ(c.At(1, 0), PackRgb565(241, 245, 241));
    // This frame pixel is 0xF800 as well, so only the clear mask bit keeps the canvas black.
    EXPECT_EQ(c.At(2, 0), 0x0000);  // outside the mask
    // Half of that tint over black.
    Canvas d(3, 1);
    d.surface.DrawImageTinted(0, 0, slot, 0, 0xFFFF, 1, 2);
    EXPECT_EQ(d.At(1, 0), PackRgb565(120, 122, 120));
}

TEST(BlendTest, MaskedBlitClippedEqualsInside) {
    const test::ArchiveFrame af = test::MaskedFrame({"#.#.", ".##.", "####"}, 0xF81F);
    test::ScopedArchive archive({{"M", {af}}});
    const int32_t slot = OpenImageSet("M");
    Canvas inside(8, 8), clipped(8, 8);
    inside.surface.DrawImageAlpha(2, 2, slot, 0, 1, 2);
    // The same frame reaching past the view's left and top edges.
    Surface view;
    ASSERT_TRUE(clipped.surface.MakeView(view, 3, 3, 5, 5));
    // View corner (3,3) plus (-1,-1) is canvas (2,2), where the uncut frame went. The cut drops
    // one row and one column, so pixels and mask bits must skip ahead together.
    view.DrawImageAlpha(-1, -1, slot, 0, 1, 2);
    for (int32_t y = 3; y < 5; ++y) {
        for (int32_t x = 3; x < 6; ++x) EXPECT_EQ(clipped.At(x, y), inside.At(x, y)) << x << "," << y;
    }
    EXPECT_EQ(clipped.At(2, 2), 0);
    EXPECT_EQ(inside.At(2, 2), BlendPixel565(248, 0, 248, 0, 1, 2));
    // Column 1 of the first mask row is clear.
    EXPECT_EQ(inside.At(3, 2), 0);
}

}  // namespace
}  // namespace nav
