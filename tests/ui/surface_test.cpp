/*
 * Checks how a Surface maps coordinates onto a pixel buffer and how its basic shapes are clipped.
 * The first tests read the fields set by Attach and MakeView: pitch, origin, size and text
 * context. The rest draw lines, rectangles, gradients, circles and rounded rectangles on a Canvas
 * and compare pictures or buffers. Views share the parent's pixels and differ only in origin and
 * size, so a drawing call must clip to the view and then add the origin.
 */
#include "nav/ui/surface.h"

#include <gtest/gtest.h>

#include "surface_test_util.h"

namespace nav {
namespace {

using test::Canvas;
using test::kInk;
using test::Rows;

TEST(SurfaceTest, AttachStoresPitchInPixelsAndKeepsTextContext) {
    uint16_t buffer[12] = {};
    // The pointer is only compared as an address; the test does not follow it.
    auto* context = reinterpret_cast<TextContext*>(0x10);
    Surface s;
    s.Attach(context, buffer, 3, 2, 12, 1, 0);
    EXPECT_EQ(s.pitch, 6);
    // Row 1 times pitch 6, plus the origin column 1, gives element 7.
    EXPECT_EQ(s.PixelAt(0, 1), buffer + 7);
    // Attaching again with a null context must leave the earlier one in place. 13 / 2 rounds down
    // to 6 pixels.
    s.Attach(nullptr, buffer, 3, 2, 13, 0, 0);  // odd byte pitch rounds down
    EXPECT_EQ(s.pitch, 6);
    EXPECT_EQ(s.textContext, context);
}

TEST(SurfaceTest, MakeViewCutsOnlyLeftAndTop) {
    uint16_t buffer[64] = {};
    auto* context = reinterpret_cast<TextContext*>(0x20);
    Surface parent;
    parent.Attach(context, buffer, 6, 5, 16, 2, 1);  // 8-pixel rows, origin (2, 1)
    struct Case {
        int32_t x, y, w, h;
        bool ok;
        int32_t ox, oy, vw, vh;
    };
    // A negative position takes the missing part off the size: x = -2 with width 5 leaves 3
    // columns at the parent's own origin. A view with nothing left gets both sizes set to 0, even
    // where only one ran out.
    const Case cases[] = {
        {1, 2, 3, 2, true, 3, 3, 3, 2},
        {-2, 0, 5, 3, true, 2, 1, 3, 3},    // left part cut, origin stays the parent's
        {0, -1, 2, 3, true, 2, 1, 2, 2},
        {-5, 0, 5, 3, false, 2, 1, 0, 0},   // nothing left
        {0, 0, 4, 0, false, 2, 1, 0, 0},
        {4, 3, 10, 10, true, 6, 4, 10, 10}, // not limited by the right and bottom edges
    };
    // Only fields are read here. The last view, 10 x 10 at (6, 4), reaches past the 8 x 8 buffer,
    // so it must not be drawn to.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        Surface view;
        EXPECT_EQ(parent.MakeView(view, c.x, c.y, c.w, c.h), c.ok);
        EXPECT_EQ(view.originX, c.ox);
        EXPECT_EQ(view.originY, c.oy);
        EXPECT_EQ(view.width, c.vw);
        EXPECT_EQ(view.height, c.vh);
        EXPECT_EQ(view.pixels, buffer);
        EXPECT_EQ(view.pitch, 8);
        EXPECT_EQ(view.textContext, context);
    }
}

TEST(SurfaceTest, ViewDrawsAtItsOriginAndClipsToItsSize) {
    Canvas c(6, 4);
    Surface view;
    ASSERT_TRUE(c.surface.MakeView(view, 1, 1, 3, 2));
    view.FillRect(-1, -1, 10, 10, kInk);
    EXPECT_EQ(c.Picture(), (Rows{"......", ".###..", ".###..", "......"}));
    EXPECT_EQ(view.GetPixel(2, 1), kInk);
    EXPECT_EQ(view.GetPixel(3, 0), 0);  // outside the view, though inside the buffer
    // Position (3,0) in the view is canvas (4,1) and (-1,0) is canvas (0,1); both exist in the
    // buffer, so only the check against the view keeps them unchanged.
    SetBitmapPixel(view, 3, 0, 0x1234);
    SetBitmapPixel(view, -1, 0, 0x1234);
    EXPECT_EQ(c.At(4, 1), 0);
    EXPECT_EQ(c.At(0, 1), 0);
}

TEST(SurfaceTest, HorizontalAndVerticalLinesClip) {
    Canvas a(5, 3), b(5, 3);
    a.surface.DrawHLine(-2, 3, 1, kInk);
    // The ends may come in either order, and both are included: -2 to 3 leaves columns 0 to 3.
    b.surface.DrawHLine(3, -2, 1, kInk);
    EXPECT_EQ(a.Picture(), (Rows{".....", "####.", "....."}));
    EXPECT_EQ(b.buffer, a.buffer);
    // These four lie below row 0, past the last row, right of the canvas and left of it, so the
    // count stays at 4.
    a.surface.DrawHLine(0, 4, -1, kInk);
    a.surface.DrawHLine(0, 4, 3, kInk);
    a.surface.DrawHLine(5, 9, 0, kInk);
    a.surface.DrawHLine(-9, -1, 0, kInk);
    EXPECT_EQ(a.Count(), 4);
    // Reversed and cut at both ends, the line still covers all three rows.
    a.surface.DrawVLine(4, 9, -3, kInk);
    EXPECT_EQ(a.Picture(), (Rows{"....#", "#####", "....#"}));
}

TEST(SurfaceTest, RectanglesNeedPositiveSize) {
    Canvas c(5, 4);
    c.surface.DrawRect(0, 0, 0, 3, kInk);
    c.surface.FillRect(0, 0, 3, -1, kInk);
    EXPECT_EQ(c.Count(), 0);
    // Sizes count pixels, so width 4 puts the right side in column 0 + 4 - 1 = 3.
    c.surface.DrawRect(0, 0, 4, 3, kInk);
    EXPECT_EQ(c.Picture(), (Rows{"####.", "#..#.", "####.", "....."}));
    Canvas f(5, 4);
    f.surface.FillRect(3, 2, 5, 5, kInk);
    EXPECT_EQ(f.Picture(), (Rows{".....", ".....", "...##", "...##"}));
}

// Black to white over four columns: 8-bit channels 0, 62, 124, 186 (red,
// blue) and 0, 63, 126, 189 (green); the far end stops short of white.
TEST(SurfaceTest, GradientKinds) {
    const uint16_t kRamp[4] = {0x0000, 0x39E7, 0x7BEF, 0xBDF7};
    struct Case {
        int32_t kind;
        int32_t w, h;
        uint16_t c1, c2;
        bool columns;  // the value changes along x (else along y)
        uint16_t values[4];
    };
    // Kinds 1 and 3 run from c1 to c2, while 2 and 4 start at c2. Starting from white, the first
    // step is 248 - 62 = 186, which is kRamp[3], so the ramp comes out backwards. Kind 0 is plain
    // c1.
    const Case cases[] = {
        {1, 4, 2, 0x0000, 0xFFFF, true, {kRamp[0], kRamp[1], kRamp[2], kRamp[3]}},
        {2, 4, 2, 0x0000, 0xFFFF, true, {0xFFFF, kRamp[3], kRamp[2], kRamp[1]}},
        {1, 4, 2, 0xFFFF, 0x0000, true, {0xFFFF, kRamp[3], kRamp[2], kRamp[1]}},
        {3, 2, 4, 0x0000, 0xFFFF, false, {kRamp[0], kRamp[1], kRamp[2], kRamp[3]}},
        {4, 2, 4, 0x0000, 0xFFFF, false, {0xFFFF, kRamp[3], kRamp[2], kRamp[1]}},
        {0, 4, 2, 0x1234, 0xFFFF, true, {0x1234, 0x1234, 0x1234, 0x1234}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind);
        Canvas c(k.w, k.h);
        c.surface.FillGradient(0, 0, k.w, k.h, k.c1, k.c2, k.kind);
        for (int32_t y = 0; y < k.h; ++y)
            for (int32_t x = 0; x < k.w; ++x)
                EXPECT_EQ(c.At(x, y), k.values[k.columns ? x : y]) << x << "," << y;
    }
    Canvas none(4, 2);
    // An unknown kind or an empty rectangle draws nothing.
    none.surface.FillGradient(0, 0, 4, 2, 0xFFFF, 0xFFFF, 5);
    none.surface.FillGradient(0, 0, 0, 2, 0xFFFF, 0xFFFF, 1);
    EXPECT_EQ(none.Count(), 0);
    // Clipped on the left: the steps still count from the rectangle's edge.
    Canvas clipped(3, 1);
    // Column 0 of the canvas is column 1 of the rectangle, so the first visible value is kRamp[1].
    clipped.surface.FillGradient(-1, 0, 4, 1, 0x0000, 0xFFFF, 1);
    EXPECT_EQ(clipped.buffer, (std::vector<uint16_t>{kRamp[1], kRamp[2], kRamp[3]}));
}

TEST(SurfaceTest, FilledCircles) {
    Canvas dot(3, 3);
    dot.surface.FillCircle(1, 1, 0, kInk);
    EXPECT_EQ(dot.Picture(), (Rows{"...", ".#.", "..."}));
    // Radius 0 is a single pixel, while a negative radius draws nothing. The different colour
    // would show if it did.
    dot.surface.FillCircle(1, 1, -1, 0x1234);
    EXPECT_EQ(dot.At(1, 1), kInk);
    Canvas c(7, 7);
    // Radius 3 reaches three pixels each way from the centre, hence the canvas of 7 x 7.
    c.surface.FillCircle(3, 3, 3, kInk);
    EXPECT_EQ(c.Picture(),
              (Rows{"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}));
}

// Both limits must be met: 10 x 7 and 11 x 6 stay plain rectangles, and 11 x 7 is the first size
// with cut corners. The cuts take 5 columns and 3 rows at each corner, so 5 + 1 + 5 = 11 and 3 + 1
// + 3 = 7 leave exactly one pixel in the middle of every side.
TEST(SurfaceTest, RoundRectCutsCornersFromWidth11Height7) {
    Canvas plain(12, 7);
    plain.surface.DrawRoundRect(0, 0, 10, 7, kInk);
    Canvas rect(12, 7);
    rect.surface.DrawRect(0, 0, 10, 7, kInk);
    EXPECT_EQ(plain.buffer, rect.buffer);
    Canvas lowRect(12, 7), low(12, 7);
    low.surface.DrawRoundRect(0, 0, 11, 6, kInk);
    lowRect.surface.DrawRect(0, 0, 11, 6, kInk);
    EXPECT_EQ(low.buffer, lowRect.buffer);

    Canvas c(11, 7);
    c.surface.DrawRoundRect(0, 0, 11, 7, kInk);
    EXPECT_EQ(c.Picture(), (Rows{
                               ".....#.....",
                               "...##.##...",
                               ".##.....##.",
                               "#.........#",
                               ".##.....##.",
                               "...##.##...",
                               ".....#.....",
                           }));
}

}  // namespace
}  // namespace nav
