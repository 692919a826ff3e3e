// The map painter on a real surface: frame start, lines of no width, the
// sky band and its clip row, sky picture places, framed labels, and the
// frame painter's view.
#include <gtest/gtest.h>

#include <vector>

#include "nav/render/map_painter.h"
#include "nav/ui/font_mgr.h"

namespace nav {
namespace {

// Owns a pixel buffer with a surface and a bound painter on top of it. Every pixel starts as
// 0x1234, a value none of the tests paint with, so a pixel that still holds it was not drawn on.
// The surface works directly on the vector's storage, so the vector must not be resized
// afterwards.
struct Canvas {
    Canvas(int32_t w, int32_t h) : pixels(static_cast<size_t>(w * h), 0x1234) {
        // The stride is in bytes: 2 * w for rows of 16-bit pixels with no padding.
        surface.Attach(&context, pixels.data(), w, h, 2 * w, 0, 0);
        painter.Bind(&surface, 4429.1339, 4429.1339);
    }
    bool Untouched() const {
        for (uint16_t p : pixels)
            if (p != 0x1234) return false;
        return true;
    }
    TextContext context;
    std::vector<uint16_t> pixels;
    Surface surface;
    MapPainter painter;
};

TEST(MapPainterTest, BeginFrameMovesTheCloudsAndWraps) {
    Canvas c(480, 10);
    // The phase is a global that outlives each painter, so it is set here rather than taken from
    // whatever ran before. Five columns on from 478 is 483, which passes the width of 480 and
    // comes back in at 3.
    gCloudPhase = 478;
    EXPECT_EQ(c.painter.BeginFrame(), 1);
    EXPECT_EQ(gCloudPhase.load(), 3);
    EXPECT_EQ(c.painter.clipRow(), 0);
}

// Width callback that stores the width it was given through the user pointer, so a test can tell
// both whether it was called and with what.
int32_t WidthSeen(int32_t, int32_t, int32_t width, void* user) {
    *static_cast<int32_t*>(user) = width;
    return 256 * width;
}

TEST(MapPainterTest, LineOfNoWidthDrawsNothing) {
    Canvas c(50, 50);
    const MapLineStyle none{0xFFFF, 0, 0};
    c.painter.SetLineStyle(&none);
    const PixelPoint pts[2] = {{0, 0}, {49, 49}};
    c.painter.DrawLine(2, pts);
    // The callback can only store a line style's width, so -1 still standing afterwards means
    // DrawWideLine returned before asking for one.
    int32_t seen = -1;
    c.painter.DrawWideLine(2, pts, WidthSeen, &seen);
    EXPECT_TRUE(c.Untouched());
    EXPECT_EQ(seen, -1);
    // Unlike DrawWideLine, this does call the callback for a width of 0: seen changes from -1 to
    // 0, and 256 * 0 gives the result 0.
    EXPECT_EQ(c.painter.GetLineWidthAt(pts[0], WidthSeen, &seen), 0);
    EXPECT_EQ(seen, 0);
    // The same points with width 1 must leave a mark, which shows that the width alone kept the
    // earlier calls from drawing. The diagonal from (0, 0) to (49, 49) passes through (10, 10).
    const MapLineStyle thin{0xFFFF, 1, 0};
    c.painter.SetLineStyle(&thin);
    c.painter.DrawLine(2, pts);
    EXPECT_EQ(c.surface.GetPixel(10, 10), 0xFFFF);
}

TEST(MapPainterTest, SkyKeepsPixelsBelowItsClipRow) {
    Canvas c(200, 200);
    MapSkyStyle sky;
    sky.top = 0xFFFF;
    sky.second = 0x001F;
    sky.pictureCount = 0;
    c.painter.SetSkyStyle(&sky);
    c.painter.DrawSky(100);
    // DrawSky leaves a clip row behind that later drawing obeys: here 30 rows below the horizon at
    // 100.
    EXPECT_EQ(c.painter.clipRow(), 130);
    // The haze band: full sky colour on the row above the horizon, fading.
    EXPECT_EQ(c.surface.GetPixel(5, 99), 0xFFFF);
    EXPECT_NE(c.surface.GetPixel(5, 104), 0xFFFF);
    EXPECT_EQ(c.surface.GetPixel(5, 109), 0x1234);
    // No gradient with fewer than two pictures.
    EXPECT_EQ(c.surface.GetPixel(5, 10), 0x1234);
    const uint16_t block[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    // The block covers rows 129 and 130, so it straddles the clip row, and its upper row must be
    // dropped. Moved down by one row, it is drawn in full.
    c.painter.DrawPixels({20, 129}, 2, 2, block);
    EXPECT_EQ(c.surface.GetPixel(20, 129), 0x1234);
    c.painter.DrawPixels({20, 130}, 2, 2, block);
    EXPECT_EQ(c.surface.GetPixel(21, 131), 0xAAAA);
    // After the reset, row 50 can be painted again, although it lies well above the old clip row
    // of 130.
    c.painter.ResetClip();
    c.painter.DrawPixels({20, 50}, 2, 2, block);
    EXPECT_EQ(c.surface.GetPixel(20, 50), 0xAAAA);
}

TEST(MapPainterTest, SkyGradientWithSeveralPictures) {
    Canvas c(100, 100);
    MapSkyStyle sky;
    sky.top = 0xFFFF;
    sky.second = 0x001F;
    sky.pictureCount = 9;  // more than the painter places; no image set
    sky.gradient = 3;
    c.painter.SetSkyStyle(&sky);
    c.painter.DrawSky(40);
    // Row 5 is in the sky above the horizon at 40 and gets the gradient. Row 60 is below the haze
    // band and stays as it was.
    EXPECT_NE(c.surface.GetPixel(50, 5), 0x1234);
    EXPECT_EQ(c.surface.GetPixel(50, 60), 0x1234);
}

TEST(MapPainterTest, SkyPicturePlaces) {
    // Count 3, layout 0, 800 wide: phase + 57, + 119, + 187; y 6, 3, 11.
    const int32_t phase = 700;
    // With phase 700 the second and third pictures wrap: 757 stays, 819 becomes 19 and 887 becomes
    // 87.
    const PixelPoint expected[3] = {{(phase + 57) % 800, 6}, {(phase + 119) % 800, 3},
                                    {(phase + 187) % 800, 11}};
    for (int i = 0; i < 3; ++i) {
        const PixelPoint p = SkyPicturePosition(i, 0, 800, phase);
        EXPECT_EQ(p.x, expected[i].x);
        EXPECT_EQ(p.y, expected[i].y);
    }
    // Narrow surfaces keep the table; layout not 0 takes the other column.
    EXPECT_EQ(SkyPicturePosition(5, 1, 320, 0).x, 280);
    EXPECT_EQ(SkyPicturePosition(5, 1, 480, 0).x, 380);
    // An index as high as 9 still gets a place, the same column as index 5.
    EXPECT_EQ(SkyPicturePosition(9, 0, 480, 0).x, SkyPicturePosition(5, 0, 480, 0).x);
}

TEST(MapPainterTest, IconsAndLabelsAboveTheClipAreSkipped) {
    Canvas c(100, 100);
    MapSkyStyle sky;
    c.painter.SetSkyStyle(&sky);
    c.painter.DrawSky(20);
    // The sky has its own pixels on the canvas by now, so the labels are checked against a copy
    // taken here and not with Untouched().
    const std::vector<uint16_t> before = c.pixels;
    const MapTextStyle text{0xFFFF, 0, 0, 0};
    c.painter.SetTextStyle(&text);
    c.painter.DrawLabelText({10, 30}, u"abc", 3, 0);
    c.painter.DrawFramedLabel({10, 30}, u"abc", 3, 1);
    EXPECT_EQ(c.pixels, before);
}

TEST(FramePainterTest, ResizeToTheSameSizeKeepsTheView) {
    std::vector<uint16_t> buffer(100 * 80, 0);
    TextContext context;
    Surface frame;
    frame.Attach(&context, buffer.data(), 100, 80, 200, 0, 0);
    FramePainter p;
    p.Attach(&frame, 1.0, 2.0);
    EXPECT_EQ(p.GetWidth(), 100);
    EXPECT_EQ(p.GetHeight(), 80);
    // The view pointer is compared, not just the size: resizing to the current size must leave the
    // same surface object in place.
    const Surface* view = p.surface();
    p.Resize(100, 80);
    EXPECT_EQ(p.surface(), view);
    p.Resize(60, 40);
    EXPECT_EQ(p.GetWidth(), 60);
    EXPECT_EQ(p.GetHeight(), 40);
    // A smaller view still starts at the first pixel of the attached buffer and keeps its scale;
    // only the width and height change.
    EXPECT_EQ(p.surface()->pixels, buffer.data());
    EXPECT_EQ(p.GetPixelsPerMetreY(), 2.0);
}

// Puts a font manager of its own in the global pgFontMgr for the length of one test. The swap
// comes before GetFont so that the lookup runs with this manager in place. The destructor body
// restores the old pointer before the member mgr is destroyed, so the global never points at a
// dead manager.
class FramedLabelTest : public ::testing::Test {
protected:
    FramedLabelTest() : canvas(200, 100), mgr(FontMgrConfig{}) {
        previous = pgFontMgr;
        pgFontMgr = &mgr;
        font = canvas.surface.GetFont("VERA_SANS_B");
        canvas.surface.SetFontSize(font, 14, 14);
        text = MapTextStyle{0x0000, font, 0, 0xFFFF};
        canvas.painter.SetTextStyle(&text);
    }
    ~FramedLabelTest() override { pgFontMgr = previous; }

    Canvas canvas;
    FontMgr mgr;
    FontMgr* previous = nullptr;
    int32_t font = 0;
    // A member, because the painter is given its address and must find it alive at each draw.
    MapTextStyle text;
};

TEST_F(FramedLabelTest, BoxWithTwoRimsCoversTheMeasuredRectangle) {
    MapLabelFrame box;
    box.kind = kLabelFrameBox;
    box.fill = 0xFFFF;
    box.rim = 0xF800;
    box.rimCount = 2;
    // With no frame style, the measured rectangle is that of the bare text, the base for the
    // framed sizes below.
    canvas.painter.SetLabelFrameStyle(nullptr);
    int32_t tx = 0, ty = 0, tw = 0, th = 0;
    canvas.painter.MeasureFramedLabel({100, 50}, u"A7", 2, tx, ty, tw, th);
    ASSERT_GT(tw, 0);
    canvas.painter.SetLabelFrameStyle(&box);
    int32_t x = 0, y = 0, w = 0, h = 0;
    canvas.painter.MeasureFramedLabel({100, 50}, u"A7", 2, x, y, w, h);
    // Each side grows by 4 pixels, two for the rims and two of fill, so width and height grow by
    // 8.
    EXPECT_EQ(x, tx - 4);
    EXPECT_EQ(y, ty - 4);
    EXPECT_EQ(w, tw + 8);
    EXPECT_EQ(h, th + 8);
    canvas.painter.DrawFramedLabel({100, 50}, u"A7", 2, 1);
    // The outer rim is the edge of the measured rectangle; nothing beyond.
    EXPECT_EQ(canvas.surface.GetPixel(x, y), 0xF800);
    EXPECT_EQ(canvas.surface.GetPixel(x + w - 1, y + h - 1), 0xF800);
    EXPECT_EQ(canvas.surface.GetPixel(x - 1, y), 0x1234);
    EXPECT_EQ(canvas.surface.GetPixel(x + w, y + h), 0x1234);
    // Two pixels in from the corner is the first one inside both rims, so it shows the fill.
    EXPECT_EQ(canvas.surface.GetPixel(x + 2, y + 2), 0xFFFF);
    // Size class 0 draws nothing.
    Canvas other(200, 100);
    other.painter.SetTextStyle(&text);
    other.painter.SetLabelFrameStyle(&box);
    other.painter.DrawFramedLabel({100, 50}, u"A7", 2, 0);
    EXPECT_TRUE(other.Untouched());
}

TEST_F(FramedLabelTest, RoundedBoxKeepsTextColourAtItsCorners) {
    MapLabelFrame rounded;
    rounded.kind = kLabelFrameRounded;
    rounded.fill = 0x0000;
    rounded.rim = 0xB5B6;
    rounded.rimCount = 1;
    // Changed after SetTextStyle was called: the painter reads the style through the pointer when
    // it draws, so the corners must show this colour.
    text.colour = 0x07E0;
    canvas.painter.SetLabelFrameStyle(&rounded);
    int32_t tx = 0, ty = 0, tw = 0, th = 0;
    canvas.painter.SetLabelFrameStyle(nullptr);
    canvas.painter.MeasureFramedLabel({100, 50}, u"B", 1, tx, ty, tw, th);
    canvas.painter.SetLabelFrameStyle(&rounded);
    canvas.painter.DrawFramedLabel({100, 50}, u"B", 1, 1);
    // Size class 1: filled (x - 4, y - 2, w + 8, h + 4), the rim one further out.
    const int32_t x = tx - 5, y = ty - 3, w = tw + 10, h = th + 6;
    EXPECT_EQ(canvas.surface.GetPixel(x, y), 0x07E0);
    // On the top row the corner reaches to x + 2 and the rim starts at x + 3; one row down, the
    // rim is already at x + 1.
    EXPECT_EQ(canvas.surface.GetPixel(x + 2, y), 0x07E0);
    EXPECT_EQ(canvas.surface.GetPixel(x + 3, y), 0xB5B6);
    EXPECT_EQ(canvas.surface.GetPixel(x + 1, y + 1), 0xB5B6);
    EXPECT_EQ(canvas.surface.GetPixel(x + w - 1, y + h - 1), 0x07E0);
    EXPECT_EQ(canvas.surface.GetPixel(x + w, y + h), 0x1234);
}

}  // namespace
}  // namespace nav
