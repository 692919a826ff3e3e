/*
 * Checks line clipping and the drawing of thin, thick and dashed lines. ClipLine is tested on bare
 * coordinates first; the other tests draw on a Canvas and compare its picture, its pixel count or
 * a second canvas drawn another way. Most lines are horizontal, so that the rows a width covers
 * and the bits of a dash pattern can be read straight from the picture. Polylines come last, since
 * they combine segments, styles and join discs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nav/ui/surface.h"
#include "surface_test_util.h"

namespace nav {
namespace {

using test::Canvas;
using test::kInk;
using test::Rows;

TEST(ClipLineTest, Cases) {
    struct Case {
        int32_t x1, y1, x2, y2;
        int expected;
        int32_t cx1, cy1, cx2, cy2;
    };
    // The limits 9, 9 are the last column and row inside the box, not its size. The second case
    // has slope 1: it meets x = 0 at y = 5 and y = 9 at x = 4.
    const Case cases[] = {
        {1, 2, 8, 9, 1, 1, 2, 8, 9},          // inside: unchanged
        {-5, 0, 5, 10, 1, 0, 5, 4, 9},        // enters left, leaves bottom
        {5, 10, -5, 0, 1, 4, 9, 0, 5},        // the same, reversed
        {-1, 0, 2, 2, 1, 0, 0, 2, 2},         // y1 -= -1 * 2 / 3 truncates to 0
        {-2, 0, 1, 3, 1, 0, 2, 1, 3},
        {3, -4, 3, 20, 1, 3, 0, 3, 9},        // vertical, cut at both ends
        {12, 0, 20, 5, 0, 12, 0, 20, 5},      // wholly right
        {-1, 0, -1, 5, 0, -1, 0, -1, 5},      // vertical left of the box
        {0, -3, 9, -1, 0, 0, -3, 9, -1},      // wholly above
        {-5, 3, 3, -5, 0, 0, -2, 3, -5},      // passes outside the corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        // ClipLine moves the endpoints in place, so it gets copies of the constant case values.
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        const int result = ClipLine(x1, y1, x2, y2, 9, 9);
        EXPECT_EQ(result, c.expected);
        // Endpoints are compared only when some part of the line is visible; after a result of 0
        // their values do not matter to the test.
        if (result) {
            EXPECT_EQ(x1, c.cx1);
            EXPECT_EQ(y1, c.cy1);
            EXPECT_EQ(x2, c.cx2);
            EXPECT_EQ(y2, c.cy2);
        }
    }
    int32_t x1 = 0, y1 = 0, x2 = 3, y2 = 3;
    // A last column of -1 leaves no columns at all.
    EXPECT_EQ(ClipLine(x1, y1, x2, y2, -1, 5), 0);  // empty box
}

TEST(SurfaceLineTest, BresenhamLineBothDirections) {
    Canvas a(6, 3), b(6, 3);
    a.surface.DrawLine(0, 0, 5, 2, kInk);
    b.surface.DrawLine(5, 2, 0, 0, kInk);
    EXPECT_EQ(a.Picture(), (Rows{"##....", "..##..", "....##"}));
    // Both directions must choose the same pixels, or redrawing a line from its other end would
    // leave some behind.
    EXPECT_EQ(b.buffer, a.buffer);
    Canvas steep(3, 5);
    steep.surface.DrawLine(2, 4, 0, 0, kInk);
    EXPECT_EQ(steep.Picture(), (Rows{"#..", "#..", ".#.", ".#.", "..#"}));
}

TEST(SurfaceLineTest, LineIsClippedToTheView) {
    Canvas c(4, 4);
    // The first line stays left of column 0 and the second starts at column 5 of a canvas with
    // columns 0 to 3.
    c.surface.DrawLine(-10, -10, -1, 20, kInk);
    c.surface.DrawLine(5, 0, 9, 3, kInk);
    EXPECT_EQ(c.Count(), 0);
    c.surface.DrawLine(-2, 1, 6, 1, kInk);
    EXPECT_EQ(c.Picture(), (Rows{"....", "####", "....", "...."}));
    Canvas view(6, 6);
    Surface inner;
    ASSERT_TRUE(view.surface.MakeView(inner, 1, 1, 3, 3));
    // Coordinates count from the view's corner, so the visible points (0,0) to (2,2) land on
    // canvas (1,1) to (3,3).
    inner.DrawLine(-2, -2, 8, 8, kInk);
    EXPECT_EQ(view.Picture(),
              (Rows{"......", ".#....", "..#...", "...#..", "......", "......"}));
}

TEST(SurfaceLineTest, SolidSegmentRunsAreExactlyTheWidth) {
    struct Case {
        int32_t width;
        Rows expected;
    };
    // The run starts (width - 1) / 2 rows above the line, so an even width has its extra row
    // below: width 4 on row 2 starts at 2 - 1 and covers rows 1 to 4.
    const std::vector<Case> cases = {
        {1, {".....", ".....", "#####", ".....", "....."}},
        {2, {".....", ".....", "#####", "#####", "....."}},
        {3, {".....", "#####", "#####", "#####", "....."}},
        {4, {".....", "#####", "#####", "#####", "#####"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        Canvas c(5, 5);
        c.surface.DrawSolidSegment(0, 2, 4, 2, kInk, k.width);
        EXPECT_EQ(c.Picture(), k.expected);
    }
    Canvas vertical(5, 3);
    // The run would cover columns -1 to 1.
    vertical.surface.DrawSolidSegment(0, 0, 0, 2, kInk, 3);  // run cut at the left edge
    EXPECT_EQ(vertical.Picture(), (Rows{"##...", "##...", "##..."}));
}

TEST(SurfaceLineTest, PatternLineRestartsAtBitZero) {
    Canvas c(20, 2);
    // Bits 0 to 7 of 0x00FF are set and 8 to 15 clear; pixel 16 is bit 0 again, which gives the
    // four pixels at the right end.
    c.surface.DrawPatternLine(0, 0, 19, 0, kInk, 0x00FF);
    c.surface.DrawPatternLine(19, 1, 0, 1, kInk, 0x00FF);  // drawn from the left end too
    EXPECT_EQ(c.Picture(), (Rows{"########........####", "########........####"}));
    Canvas d(3, 6);
    // The line has one pixel per row, and bits 0 and 2 are the ones set, so only rows 0 and 2 are
    // drawn.
    d.surface.DrawPatternLine(0, 0, 2, 5, kInk, 0x0005);  // y-major, pixels 0 and 2
    EXPECT_EQ(d.Picture(), (Rows{"#..", "...", ".#.", "...", "...", "..."}));
}

TEST(SurfaceLineTest, PatternSegmentStyles) {
    Canvas one(10, 3);
    one.surface.DrawPatternSegment1(0, 1, 9, 1, kInk, 1);
    EXPECT_EQ(one.Picture(), (Rows{"..........", "..######..", ".........."}));
    Canvas two(8, 4);
    // As with solid segments, width 2 covers the line's own row and the one below.
    two.surface.DrawPatternSegment2(0, 1, 7, 1, kInk, 2);
    EXPECT_EQ(two.Picture(), (Rows{"........", "##..##..", "##..##..", "........"}));
    // Style 3, width 5: solid edges around three dashed core lines.
    Canvas three(20, 7);
    three.surface.DrawPatternSegment3(0, 3, 19, 3, kInk, 5);
    EXPECT_EQ(three.Picture(), (Rows{
                                   "....................",
                                   "####################",
                                   "########........####",
                                   "########........####",
                                   "########........####",
                                   "####################",
                                   "....................",
                               }));
    Canvas empty(4, 4);
    // A segment of no length draws nothing, unlike a lone polyline point, which can still get its
    // disc.
    empty.surface.DrawPatternSegment1(1, 1, 1, 1, kInk, 3);
    empty.surface.DrawPatternSegment3(1, 1, 1, 1, kInk, 3);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(SurfaceLineTest, PolylineJoinDiscsFollowTheWidth) {
    struct Case {
        int32_t width;
        int pixels;  // a lone point draws only its disc
    };
    // Width 2: no disc; 3: radius -1, nothing; 4: radius 0; 21: radius 7.
    const Case cases[] = {{2, 0}, {3, 0}, {4, 1}, {6, 5}, {21, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        Canvas c(21, 21);
        const PixelPoint point{10, 10};
        c.surface.DrawPolyline(1, &point, kInk, k.width, 0);
        // The large disc is probed at its rim instead of counted: from the centre 10, radius 7
        // reaches 17 to the right and 3 upwards, and the next pixel out stays empty.
        if (k.width == 21) {
            EXPECT_EQ(c.At(17, 10), kInk);
            EXPECT_EQ(c.At(18, 10), 0);
            EXPECT_EQ(c.At(10, 3), kInk);
            EXPECT_EQ(c.At(10, 2), 0);
        } else {
            EXPECT_EQ(c.Count(), k.pixels);
        }
    }
    const PixelPoint points[] = {{0, 1}, {4, 1}, {4, 4}};
    Canvas c(6, 6);
    // The last argument is the style, 0 being solid. Width 1 has no join disc, so the corner (4,1)
    // comes from the two segments alone.
    c.surface.DrawPolyline(3, points, kInk, 1, 0);
    EXPECT_EQ(c.Picture(), (Rows{"......", "#####.", "....#.", "....#.", "....#.", "......"}));
    Canvas dashed(12, 2), other(12, 2);
    const PixelPoint row[] = {{0, 0}, {11, 0}};
    // Style 1 must match the direct segment call pixel for pixel.
    dashed.surface.DrawPolyline(2, row, kInk, 1, 1);
    other.surface.DrawPatternSegment1(0, 0, 11, 0, kInk, 1);
    EXPECT_EQ(dashed.buffer, other.buffer);
    Canvas unknown(12, 2);
    // An unknown style draws nothing, not even a solid line.
    unknown.surface.DrawPolyline(2, row, kInk, 1, 4);
    EXPECT_EQ(unknown.Count(), 0);
}

}  // namespace
}  // namespace nav
