/*
 * Draws the parts of a junction view into an 800 by 480 bitmap and reads the pixels back to check
 * them. Set-up fills the bitmap with one background colour, so any other colour is something the
 * painter drew, and a test that draws again refills it first. Pictures are written as PNG files
 * below the fixture's root, then loaded through the same paths and name checks the painter uses.
 * Text is checked by the columns its ink covers, with the character width measured and not
 * assumed.
 */
#include <gtest/gtest.h>

#include "junction_fixture.h"

namespace nav {
namespace {

using test::Picture;
using test::Solid;

// Differs from every colour the tests draw with, so counting it tells whether an area was left
// untouched.
constexpr uint16_t kBack = 0x1234;

class JunctionDrawTest : public test::JunctionFixture {
protected:
    void SetUp() override {
        JunctionFixture::SetUp();
        // The pictures these tests write are named GMS_DE, so the country here and those file
        // names have to agree.
        set_.country = "DE";
        sign_ = test::MakeSign("DE", "EXIT_A_R", 'R');
        Fill(kBack);
    }
    // The painter is made on demand, so a test can fill the template set and the signpost first,
    // as the shield test does.
    JunctionPainter Painter() { return JunctionPainter(screen_, set_, sign_); }
    JunctionTemplateSet set_;
    SignpostInfo sign_;
};

TEST_F(JunctionDrawTest, PlaceInPanelByPosition) {
    JunctionPanel panel;
    panel.width = 200;
    panel.height = 100;
    panel.rect.present = 1;
    panel.rect.strokeWidth = 3;
    JunctionPainter p = Painter();
    struct {
        uint8_t position;
        // The inset of 7 is a margin of 4 plus the stroke width of 3. Right is 200 - 50 - 7 = 143,
        // bottom 100 - 20 - 7 = 73, and the centre (200 - 50) / 2 = 75 by (100 - 20) / 2 = 40. The
        // last row is a position with no meaning, which moves nothing.
        int32_t dx, dy;
    } cases[] = {{kPosTopLeft, 7, 7},        {kPosBottomRight, 143, 73}, {kPosCentreCentre, 75, 40},
                 {kPosTopCentre, 75, 7},     {kPosBottomCentre, 75, 73}, {kPosCentreRight, 143, 40},
                 {kPosTopRight, 143, 7},     {kPosCentreLeft, 7, 40},    {kPosBottomLeft, 7, 73},
                 {42, 0, 0}};
    for (const auto& c : cases) {
        // Starting away from zero shows that the offset is added to the caller's x and y and does
        // not replace them.
        int32_t x = 10, y = 20;
        p.PlaceInPanel(c.position, panel, 50, 20, &x, &y);
        EXPECT_EQ(x, 10 + c.dx) << int{c.position};
        EXPECT_EQ(y, 20 + c.dy) << int{c.position};
    }
    // Margin 2 below 800 wide; no stroke without a rectangle.
    FreeJunctionViewBuffers();
    // The painter made for the larger buffers is used again, so the margin has to follow the
    // buffers in place at the call.
    ASSERT_TRUE(CreateJunctionViewBuffers(480, 272, &context_));
    panel.rect.present = 0;
    int32_t x = 0, y = 0;
    p.PlaceInPanel(kPosTopLeft, panel, 50, 20, &x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
}

TEST_F(JunctionDrawTest, SmallRoundedRectIsAPlainOutline) {
    JunctionRect r;
    r.present = 1;
    r.width = r.height = 20;
    // Two radii of 10 use up the whole side of 20, leaving no straight part between the corners.
    r.rx = r.ry = 10;
    r.strokeWidth = 3;
    r.fillRed = 255;
    r.strokeBlue = 255;
    Painter().DrawJunctionRect(100, 50, r);
    const uint16_t fill = PackRgb565(255, 0, 0), stroke = PackRgb565(0, 0, 255);
    EXPECT_EQ(At(100, 50), stroke);
    EXPECT_EQ(At(119, 69), stroke);
    EXPECT_EQ(At(110, 50), stroke);
    EXPECT_EQ(At(101, 51), fill);  // one pixel, whatever the stroke width
    EXPECT_EQ(At(110, 60), fill);
    EXPECT_EQ(At(120, 60), kBack);
    // The outline of a 20 pixel square, one pixel thick, is 4 * 20 - 4 = 76 pixels. The counted
    // area reaches past the square on each side, so a stroke outside it would show too.
    EXPECT_EQ(Count(stroke, 95, 45, 125, 75), 76);
}

TEST_F(JunctionDrawTest, StrokedCornersAreDiagonals) {
    JunctionRect r;
    r.present = 1;
    r.width = 40;
    r.height = 30;
    r.rx = r.ry = 4;
    r.strokeWidth = 3;
    r.fillGreen = 255;
    r.strokeRed = 255;
    Painter().DrawJunctionRect(100, 100, r);
    const uint16_t fill = PackRgb565(0, 255, 0), stroke = PackRgb565(255, 0, 0);
    EXPECT_EQ(At(100, 100), fill);  // the fill is not cut at the corners
    // Outline 0: top line from x 104 to 135, the top-left diagonal from
    // (101, 103) up to (104, 100) with its second pixels one row down.
    EXPECT_EQ(At(104, 100), stroke);
    EXPECT_EQ(At(135, 100), stroke);
    EXPECT_EQ(At(136, 100), fill);
    // Each corner is the top-left one mirrored in a rectangle whose last column is 139 and last
    // row 129: column 101 pairs with 138, and row 103 with 126. At the bottom the diagonals run
    // down and inwards.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(At(101 + t, 103 - t), stroke) << t;
        EXPECT_EQ(At(101 + t, 104 - t), stroke) << t;
        EXPECT_EQ(At(138 - t, 103 - t), stroke) << t;   // top right
        EXPECT_EQ(At(101 + t, 126 + t), stroke) << t;   // bottom left
        EXPECT_EQ(At(138 - t, 126 + t), stroke) << t;   // bottom right
    }
    // Outline 2: inset by 2.
    EXPECT_EQ(At(106, 102), stroke);
    EXPECT_EQ(At(102, 106), stroke);
    EXPECT_EQ(At(103, 105), stroke);
    // With a stroke of 3 the outlines take rows 100 to 102, so row 103 is the first to show the
    // fill again. The next check is the same for the inside of the corner.
    EXPECT_EQ(At(110, 103), fill);
    EXPECT_EQ(At(104, 106), fill);
}

TEST_F(JunctionDrawTest, TextAnchorsAndBaselines) {
    JunctionPainter p = Painter();
    const int32_t cw = CharWidth(16);
    ASSERT_GT(cw, 0);
    // Enough letters to be wider than 40 pixels whatever the font: at 8 pixels each, 40 / 8 + 1 =
    // 6 letters give 48. The second part of the test needs a text wider than 10.
    const std::u16string text(static_cast<size_t>(40 / cw + 1), u'M');
    JunctionTextStyle style;
    style.size = 16;
    style.x = 50;
    style.y = 30;
    // With this anchor the text ends at the position: 200 + 50 = 250, so its last ink is at column
    // 249 or before.
    style.anchor = 2;
    style.red = 255;
    int32_t tw = 0, th = 0;
    p.DrawJunctionText(200, 100, 300, 100, style, text.data(), static_cast<int32_t>(text.size()), &tw, &th);
    EXPECT_EQ(tw, cw * static_cast<int32_t>(text.size()));
    EXPECT_GT(th, 0);
    auto [lo, hi] = InkColumns(kBack, 150, 0, 400, 300);
    // The first letter may leave some blank at its left, so the ink may start up to one character
    // width after the text's own start.
    EXPECT_GE(lo, 250 - tw);
    EXPECT_LE(lo, 250 - tw + cw);
    EXPECT_LE(hi, 249);
    // The top of the text cell is at y + 30 - size.
    EXPECT_EQ(Count(kBack, 150, 0, 400, 114), 250 * 114);
    EXPECT_LT(Count(kBack, 150, 114, 400, 114 + th), 250 * th);

    // Ending at x + 10 the text would start left of x: it starts at x.
    Fill(kBack);
    // The text would now end at 210 and, being over 40 wide, start before 170, so it is held at
    // 200 and runs past its anchor.
    style.x = 10;
    p.DrawJunctionText(200, 100, 300, 100, style, text.data(), static_cast<int32_t>(text.size()), &tw, &th);
    std::tie(lo, hi) = InkColumns(kBack, 150, 0, 400, 300);
    EXPECT_GE(lo, 200);
    EXPECT_LE(lo, 200 + cw);

    // Without a position: middle centres in the field, end ends at its edge.
    Fill(kBack);
    // A position of 0, 0 counts as none given, so the anchor works on the field. At 48 wide the
    // text starts at 200 + (300 - 48) / 2 = 326.
    style.x = style.y = 0;
    style.anchor = 1;
    p.DrawJunctionText(200, 100, 300, 100, style, text.data(), static_cast<int32_t>(text.size()), &tw, &th);
    std::tie(lo, hi) = InkColumns(kBack, 150, 0, 600, 300);
    EXPECT_GE(lo, 200 + (300 - tw) / 2);
    EXPECT_LE(hi, 200 + (300 - tw) / 2 + tw);
    EXPECT_EQ(Count(kBack, 150, 0, 600, 100), 450 * 100);  // top at y
}

TEST_F(JunctionDrawTest, PictogramFitsOrStops) {
    Png("jv/cfg/GMS_DE.AIRPORT.png", Solid(20, 16, 0, 0, 255));
    const uint16_t blue = PackRgb565(0, 0, 255);
    JunctionPainter p = Painter();
    const int32_t cw = CharWidth(16);
    JunctionTextStyle style;
    style.size = 16;
    style.red = 255;
    // "ab" + icon + "cd" in a wide field: the picture lands after two
    // characters, the rest after it.
    int32_t w = 0, h = 0;
    // The two numbers after the text are where the placeholder starts and how long it is. XX is
    // replaced by the picture, so the width is four characters plus 20.
    p.DrawJunctionTextWithIcon(100, 100, 300, 40, style, "abXXcd", 2, 2, "AIRPORT", &w, &h);
    EXPECT_EQ(w, 4 * cw + 20);
    EXPECT_GE(h, 16);
    EXPECT_EQ(At(100 + 2 * cw, 100), blue);
    EXPECT_EQ(Count(blue, 0, 0, 800, 480), 20 * 16);
    auto [lo, hi] = InkColumns(kBack, 100, 100, 400, 140);
    EXPECT_GT(hi, 100 + 2 * cw + 20);  // "cd" drawn

    // A field too narrow for the picture: only the part before it.
    Fill(kBack);
    // After "ab" only 10 pixels are left for a picture 20 wide. Drawing stops there, and "cd" is
    // not moved up into the gap.
    p.DrawJunctionTextWithIcon(100, 100, 2 * cw + 10, 40, style, "abXXcd", 2, 2, "AIRPORT", &w, &h);
    EXPECT_EQ(Count(blue, 0, 0, 800, 480), 0);
    std::tie(lo, hi) = InkColumns(kBack, 100, 100, 400, 140);
    EXPECT_GE(lo, 100);
    EXPECT_LT(hi, 100 + 2 * cw);

    // Non-ASCII characters are stepped whole: "é" (2 bytes) then the icon.
    Fill(kBack);
    // The placeholder's start is counted in bytes, the width in characters: the two bytes before
    // XX are one character, so the picture lands one character width in.
    p.DrawJunctionTextWithIcon(100, 100, 300, 40, style, "\xC3\xA9XX", 2, 2, "AIRPORT", &w, &h);
    EXPECT_EQ(w, cw + 20);
    EXPECT_EQ(At(100 + cw, 100), blue);

    // An icon whose picture is missing or whose name is unsafe draws nothing.
    Fill(kBack);
    // The -1 is still there afterwards because the call gives up before writing a size, and before
    // drawing even the "ab" ahead of the icon.
    w = h = -1;
    p.DrawJunctionTextWithIcon(100, 100, 300, 40, style, "abXX", 2, 2, "../AIRPORT", &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(Count(kBack, 0, 0, 800, 480), 800 * 480);
}

TEST_F(JunctionDrawTest, ParenthesisedShieldDrawsNoPicture) {
    test::SetItem(&sign_, 0, 0, u"A7");
    Png("jv/cfg/GMS_DE.SHIELD_RT1.png", Solid(30, 20, 0, 0, 255));
    // This entry matches the road number A7 and names the picture written above. The first half of
    // the test must ignore it; the second half must use it.
    set_.representations.push_back({"SHIELD_RT1", "A#+", {}});
    JunctionPanel panel;
    panel.width = 200;
    panel.height = 100;
    JunctionShield shield;
    shield.present = 1;
    // An icon of two parentheses asks for the number as text between them, even though a matching
    // picture is at hand.
    shield.icon = "()";
    shield.style.size = 16;
    shield.style.red = 255;
    JunctionPainter p = Painter();
    JunctionRectOut out;
    ASSERT_EQ(p.DrawShield(false, 100, 100, panel, shield, 10, &out), 1);
    const int32_t cw = CharWidth(16);
    EXPECT_EQ(out.width, 4 * cw);  // "(A7)"
    EXPECT_EQ(Count(PackRgb565(0, 0, 255), 0, 0, 800, 480), 0);
    EXPECT_LT(Count(kBack, 100, 100, 100 + 4 * cw, 130), 4 * cw * 30);

    // With a picture icon the matched representation's picture is drawn.
    Fill(kBack);
    shield.icon = "BR";
    ASSERT_EQ(p.DrawShield(false, 100, 100, panel, shield, 10, &out), 1);
    // 30 is the width of the picture, so the size now comes from it and not from the text.
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(At(100, 100), PackRgb565(0, 0, 255));
    // A TO shield needs allowTo.
    shield.type = 1;
    EXPECT_EQ(p.DrawShield(false, 100, 100, panel, shield, 10, &out), 0);
}

// ---- PNG cases ----

TEST_F(JunctionDrawTest, PngKinds) {
    JunctionPicture pic;
    ASSERT_EQ(LoadPngPicture(Png("p/rgb.png", Solid(3, 2, 10, 20, 30)), &pic), 1);
    EXPECT_EQ(pic.channels, 3);
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    // The fourth byte is the red of the second pixel, which shows that pixels are packed at three
    // bytes each.
    EXPECT_EQ(pic.pixels[3], 10);

    // Grey, palette and 16-bit pictures come out as 8-bit RGB(A).
    test::PngSpec grey;
    grey.width = 2;
    grey.height = 1;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {0x40, 0x80};
    ASSERT_EQ(LoadPngPicture(Png("p/grey.png", grey), &pic), 1);
    EXPECT_EQ(pic.channels, 3);
    EXPECT_EQ((std::vector<uint8_t>(pic.pixels.begin(), pic.pixels.end())),
              (std::vector<uint8_t>{0x40, 0x40, 0x40, 0x80, 0x80, 0x80}));

    test::PngSpec palette;
    palette.width = 2;
    palette.height = 1;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{1, 2, 3}, {200, 100, 50}};
    // The row holds palette indexes, so the second palette colour comes out first.
    palette.rows = {1, 0};
    ASSERT_EQ(LoadPngPicture(Png("p/palette.png", palette), &pic), 1);
    EXPECT_EQ(pic.channels, 3);
    EXPECT_EQ((std::vector<uint8_t>(pic.pixels.begin(), pic.pixels.end())),
              (std::vector<uint8_t>{200, 100, 50, 1, 2, 3}));

    test::PngSpec deep;
    deep.width = 1;
    deep.height = 1;
    deep.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    deep.bitDepth = 16;
    // PNG stores 16-bit samples high byte first, and the loader keeps that byte: 0xABCD becomes
    // 0xAB.
    deep.rows = {0xAB, 0xCD, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF};
    ASSERT_EQ(LoadPngPicture(Png("p/deep.png", deep), &pic), 1);
    EXPECT_EQ(pic.channels, 4);
    ASSERT_EQ(pic.pixels.size(), 4u);
    EXPECT_EQ(pic.pixels[0], 0xAB);
    EXPECT_EQ(pic.pixels[3], 0xFF);

    // Blitting a converted grey picture reads only its own pixels.
    ASSERT_EQ(LoadPngPicture("\\p\\grey.png", &pic), 1);
    // The picture is two pixels wide and ends exactly at the last column and row. It holds 6
    // bytes, so stepping four bytes a pixel would give the second pixel a wrong colour.
    Painter().BlitJunctionPicture(798, 479, pic);
    EXPECT_EQ(At(798, 479), PackRgb565(0x40, 0x40, 0x40));
    EXPECT_EQ(At(799, 479), PackRgb565(0x80, 0x80, 0x80));
}

TEST_F(JunctionDrawTest, RgbaSkipsTransparentPixels) {
    const auto spec = Picture(2, 2, true, [](int x, int y) {
        // Alpha is 255 in the left column, 1 at the top right and 0 at the bottom right, so the
        // two ends and the smallest non-zero value are all covered.
        return std::array<uint8_t, 4>{255, 0, 0, static_cast<uint8_t>(x == 1 && y == 1 ? 0 : (x == 0 ? 255 : 1))};
    });
    JunctionPicture pic;
    ASSERT_EQ(LoadPngPicture(Png("p/rgba.png", spec), &pic), 1);
    EXPECT_EQ(pic.channels, 4);
    Painter().BlitJunctionPicture(10, 10, pic);
    const uint16_t red = PackRgb565(255, 0, 0);
    EXPECT_EQ(At(10, 10), red);
    EXPECT_EQ(At(11, 10), red);  // any alpha but 0 is opaque
    EXPECT_EQ(At(11, 11), kBack);
}

TEST_F(JunctionDrawTest, BrokenAndOversizePictures) {
    JunctionPicture pic;
    const std::string good = Png("p/good.png", Solid(40, 40, 1, 2, 3));
    std::vector<uint8_t> bytes = test::ReadFileBytes(root_ / "p/good.png");
    // Half a file still begins as a proper PNG, so the loader accepts the start and fails later.
    // It must then leave no half-filled pixels behind.
    bytes.resize(bytes.size() / 2);
    root_.WriteFile("p/truncated.png", bytes);
    EXPECT_EQ(LoadPngPicture("\\p\\truncated.png", &pic), 0);
    EXPECT_TRUE(pic.pixels.empty());
    root_.WriteFile("p/notpng.png", std::string("GIF89a, not a PNG at all"));
    EXPECT_EQ(LoadPngPicture("\\p\\notpng.png", &pic), 0);
    EXPECT_EQ(LoadPngPicture("\\p\\missing.png", &pic), 0);

    // Larger than the bitmap: clipped at every edge.
    ASSERT_EQ(LoadPngPicture(Png("p/big.png", Solid(900, 500, 0, 255, 0)), &pic), 1);
    JunctionPainter p = Painter();
    // Shifted by -50 and -10, the picture still reaches column 850 and row 490, so it covers the
    // bitmap and sticks out on all four sides.
    p.BlitJunctionPicture(-50, -10, pic);
    EXPECT_EQ(Count(PackRgb565(0, 255, 0), 0, 0, 800, 480), 800 * 480);
}

TEST_F(JunctionDrawTest, UnsafeNamesAreRefused) {
    JunctionPainter p = Painter();
    EXPECT_EQ(p.CfgPicturePath("ARROW_1-b"), "\\jv\\cfg\\GMS_DE.ARROW_1-b.png");
    // Letters, digits, an underscore and a hyphen pass above; separators, dots, blanks and
    // parentheses must not, since the name becomes part of a file path.
    for (const char* bad : {"../x", "..\\x", "a/b", "a.b", "", "a b", "()"}) {
        EXPECT_EQ(p.CfgPicturePath(bad), "") << bad;
        EXPECT_EQ(JunctionBackgroundPath("\\jv", true, bad), "") << bad;
    }
    EXPECT_EQ(JunctionDocumentPath("\\jv", "D/"), "");
    EXPECT_EQ(JunctionDocumentPath("\\jv", "DE"), "\\jv\\cfg\\GMS_DE.cfg.xml");
    EXPECT_EQ(JunctionOverlayPath("\\jv", false, "GJV_A01", 'L'), "\\jv\\NIGHT.EU\\GJV_A01_L.png");
    // The side letter goes into the path as well, so it is checked like the name.
    EXPECT_EQ(JunctionOverlayPath("\\jv", true, "GJV_A01", '/'), "");
    // A picture outside the folder is never read through a crafted name.
    Png("jv/secret.png", Solid(5, 5, 0, 0, 255));
    JunctionPanel panel;
    panel.width = panel.height = 100;
    panel.arrowsIcon = "..\\..\\jv\\secret";
    // Filled with marks so that a refused icon can be seen to leave the caller's rectangle as it
    // was.
    JunctionRectOut out{1, 2, 3, 4};
    p.DrawDirectionArrows(0, 0, panel, &out);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(Count(kBack, 0, 0, 800, 480), 800 * 480);
}

}  // namespace
}  // namespace nav
