/*
 * Checks lines whose width comes from a callback, and pixel copies that are clipped, scaled or
 * masked. DrawWideLine asks the callback for a width at each step and hands through the caller's
 * value and context; the log kept there records those calls. The copy tests all read the same
 * numbered source block, so a wrong row, column or pitch shows up as a wrong number. Pitches are
 * passed in bytes, while the buffers hold 16-bit pixels.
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

// Serves as the callback's context: widthUnits is what it answers, and the other fields record
// what it was asked. The log has to outlive the draw call that gets its address.
struct WidthLog {
    int32_t widthUnits;  // 1/256 pixel
    std::vector<PixelPoint> asked;
    int32_t lastValue = 0;
};

// The void pointer must point to a WidthLog, since the cast is not checked.
int32_t LoggedWidth(int32_t x, int32_t y, int32_t callerValue, void* context) {
    auto* log = static_cast<WidthLog*>(context);
    log->asked.push_back({x, y});
    log->lastValue = callerValue;
    return log->widthUnits;
}

// Two pixels wide for x < 3, five from x = 3 on.
int32_t SteppedWidth(int32_t x, int32_t, int32_t, void*) { return x < 3 ? 256 : 5 * 256; }

TEST(SurfaceWideLineTest, HorizontalThreePixels) {
    Canvas c(7, 5);
    WidthLog log{3 * 256, {}};
    // The callback is asked once per column, at the line's own points (1,2) to (5,2) and not at
    // the rows the width adds. 3 * 256 units make three rows, centred on row 2.
    c.surface.DrawWideLine(1, 2, 5, 2, kInk, 42, LoggedWidth, &log);
    EXPECT_EQ(c.Picture(), (Rows{".......", ".#####.", ".#####.", ".#####.", "......."}));
    ASSERT_EQ(log.asked.size(), 5u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(log.asked[i].x, 1 + i);
        EXPECT_EQ(log.asked[i].y, 2);
    }
    EXPECT_EQ(log.lastValue, 42);
}

TEST(SurfaceWideLineTest, DiagonalRunsAreDoubledOnMinorSteps) {
    Canvas a(7, 7), b(7, 7);
    WidthLog log{2 * 256, {}};
    // Each point (k,k) of the line also fills its right and lower neighbours, (k+1,k) and (k,k+1),
    // so the last point (4,4) reaches (5,4) and (4,5). The reversed line must give the same
    // pixels.
    a.surface.DrawWideLine(0, 0, 4, 4, kInk, 0, LoggedWidth, &log);
    b.surface.DrawWideLine(4, 4, 0, 0, kInk, 0, LoggedWidth, &log);
    EXPECT_EQ(a.Picture(), (Rows{
                               "##.....",
                               "###....",
                               ".###...",
                               "..###..",
                               "...###.",
                               "....#..",
                               ".......",
                           }));
    EXPECT_EQ(b.buffer, a.buffer);
}

TEST(SurfaceWideLineTest, WidthIsAskedAtEveryStep) {
    Canvas c(7, 7);
    // 256 units are one pixel, so columns 0 to 2 hold a single row, and from column 3 on 5 * 256
    // units give five. This callback does not use its context, so null will do.
    c.surface.DrawWideLine(0, 3, 6, 3, kInk, 0, SteppedWidth, nullptr);
    EXPECT_EQ(c.Picture(), (Rows{
                               ".......",
                               "...####",
                               "...####",
                               "#######",
                               "...####",
                               "...####",
                               ".......",
                           }));
}

TEST(SurfaceWideLineTest, NothingForPointsOrSegmentsOutside) {
    Canvas c(5, 5);
    WidthLog log{3 * 256, {}};
    // Neither a line of no length nor one wholly outside may draw, and the callback must not be
    // asked for them either.
    c.surface.DrawWideLine(2, 2, 2, 2, kInk, 0, LoggedWidth, &log);
    c.surface.DrawWideLine(-5, -1, -1, -4, kInk, 0, LoggedWidth, &log);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_TRUE(log.asked.empty());
}

TEST(SurfaceWideLineTest, WidePolylineAddsDiscsOfHalfTheWidth) {
    Canvas c(9, 9), line(9, 9);
    WidthLog log{5 * 256, {}};  // disc radius 5 * 256 >> 9 = 2
    const PixelPoint point{4, 4};
    c.surface.DrawWidePolyline(1, &point, kInk, 0, LoggedWidth, &log);
    // A disc of radius 2 has rows of 3, 5, 5, 5 and 3 pixels, 21 in all.
    EXPECT_EQ(c.Count(), 21);
    EXPECT_EQ(c.At(6, 4), kInk);
    EXPECT_EQ(c.At(7, 4), 0);
    const PixelPoint two[] = {{1, 4}, {7, 4}};
    Canvas poly(9, 9);
    // Two points must equal one wide line plus a disc at each end.
    poly.surface.DrawWidePolyline(2, two, kInk, 0, LoggedWidth, &log);
    line.surface.DrawWideLine(1, 4, 7, 4, kInk, 0, LoggedWidth, &log);
    line.surface.FillCircle(1, 4, 2, kInk);
    line.surface.FillCircle(7, 4, 2, kInk);
    EXPECT_EQ(poly.buffer, line.buffer);
}

// Source 4 x 3 with rows 5 pixels apart; pixel value = 10 * row + column + 1.
std::vector<uint16_t> Source() {
    // The fifth column keeps 0xEEEE, so reading past a row's four real pixels is noticed.
    std::vector<uint16_t> src(15, 0xEEEE);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col) src[r * 5 + col] = static_cast<uint16_t>(10 * r + col + 1);
    return src;
}

TEST(SurfaceCopyTest, BlockCopyClipsAllEdges) {
    const std::vector<uint16_t> src = Source();
    struct Case {
        int32_t x, y, sx, sy, w, h;
        std::vector<uint16_t> expected;  // 3 x 2 view
    };
    // A cut at the left or top moves the source start as well: x = -2 with sx = 1 reads from
    // column 3, and in row 1 that is 14. Cuts at the right and bottom only shorten the copy.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 3, 2, {1, 2, 3, 11, 12, 13}},
        {1, 1, 0, 0, 4, 3, {0, 0, 0, 0, 1, 2}},         // cut at the right and bottom
        {-1, -1, 0, 0, 4, 3, {12, 13, 14, 22, 23, 24}}, // source moves with the cut
        {-2, 0, 1, 1, 3, 1, {14, 0, 0, 0, 0, 0}},
        {3, 0, 0, 0, 2, 2, {0, 0, 0, 0, 0, 0}},
        {0, 0, 0, 0, 0, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " from " << k.sx << "," << k.sy);
        Canvas c(3, 2);
        c.surface.CopyPixels(k.x, k.y, k.sx, k.sy, k.w, k.h, src.data(), 10);
        EXPECT_EQ(c.buffer, k.expected);
    }
    Canvas odd(3, 2);
    odd.surface.CopyPixels(0, 0, 0, 0, 2, 2, src.data(), 11);  // pitch rounds down to 10 bytes
    EXPECT_EQ(odd.buffer, (std::vector<uint16_t>{1, 2, 0, 11, 12, 0}));
}

TEST(SurfaceCopyTest, StretchScalesOntoTheVisiblePart) {
    const std::vector<uint16_t> src = Source();
    Canvas up(4, 2);
    // Arguments are the target rectangle, then the source rectangle, then the pixels and their
    // pitch in bytes.
    up.surface.StretchPixels(0, 0, 4, 2, 0, 0, 2, 1, src.data(), 10);
    EXPECT_EQ(up.buffer, (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2}));
    Canvas down(2, 1);
    // Target column 1 reads source column 1 * 4 / 2 = 2, whose value is 3; the single target row
    // reads source row 0.
    down.surface.StretchPixels(0, 0, 2, 1, 0, 0, 4, 3, src.data(), 10);
    EXPECT_EQ(down.buffer, (std::vector<uint16_t>{1, 3}));
    // Cut at the right edge: the whole source goes into the visible part.
    Canvas right(3, 1);
    // Two columns are visible and all four source columns are squeezed into them, giving 1 and 3
    // where a plain crop would give 1 and 2.
    right.surface.StretchPixels(1, 0, 4, 1, 0, 0, 4, 1, src.data(), 10);
    EXPECT_EQ(right.buffer, (std::vector<uint16_t>{0, 1, 3}));
    // A negative position cuts the same number of source pixels.
    Canvas left(3, 1);
    left.surface.StretchPixels(-1, 0, 4, 1, 0, 0, 4, 1, src.data(), 10);
    EXPECT_EQ(left.buffer, (std::vector<uint16_t>{2, 3, 4}));
    Canvas negSrc(3, 1);
    // A negative source position drops the columns before 0 and starts at value 1.
    negSrc.surface.StretchPixels(0, 0, 3, 1, -1, 0, 4, 1, src.data(), 10);
    EXPECT_EQ(negSrc.buffer, (std::vector<uint16_t>{1, 2, 3}));
    Canvas none(3, 1);
    // Starting at -4 with width 4 leaves no source columns, and a source width of 0 is rejected
    // too, so nothing is drawn.
    none.surface.StretchPixels(0, 0, 3, 1, -4, 0, 4, 1, src.data(), 10);
    none.surface.StretchPixels(0, 0, 3, 1, 0, 0, 0, 1, src.data(), 10);
    EXPECT_EQ(none.Count(), 0);
}

TEST(SurfaceCopyTest, MaskedStretchStoresOnlyMaskedPixels) {
    const std::vector<uint16_t> src = Source();
    // One byte a mask row (5-pixel pitch); bit 0 is the leftmost column.
    const uint8_t mask[] = {0x09, 0x06, 0x0F};
    Canvas c(4, 3);
    // The background shows which pixels were left alone; on an empty canvas they could not be told
    // from a stored 0.
    c.surface.FillRect(0, 0, 4, 3, 0x7777);
    // Mask 0x09 has bits 0 and 3 set, so row 0 stores 1 and 4; 0x06 stores 12 and 13; 0x0F stores
    // the whole row.
    c.surface.StretchPixelsMasked(0, 0, 4, 3, 0, 0, 4, 3, src.data(), 10, mask);
    EXPECT_EQ(c.buffer, (std::vector<uint16_t>{1, 0x7777, 0x7777, 4, 0x7777, 12, 13, 0x7777, 21,
                                               22, 23, 24}));
    // Doubled: each source pixel and its mask bit cover two columns.
    Canvas wide(4, 1);
    // The source starts at column 1, row 1, so the mask must be read from bit 1 of its second
    // byte.
    wide.surface.StretchPixelsMasked(0, 0, 4, 1, 1, 1, 2, 1, src.data(), 10, mask);
    EXPECT_EQ(wide.buffer, (std::vector<uint16_t>{12, 12, 13, 13}));
}

}  // namespace
}  // namespace nav
