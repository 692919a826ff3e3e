// The speed sign: the number centred on the sign image, in mph for
// imperial units, and the five stripes of "no general limit".
#include <gtest/gtest.h>

#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/screens/map/widgets/speed_sign.h"
#include "nav/text/units.h"
#include "recording_drawer.h"

namespace nav {
namespace {

// The expected x and y are the top left corner of the number on the screen, not an offset within
// the sign.
struct SignCase {
    const char* what;
    int width, height;
    uint8_t limit;
    bool imperial;
    const char* text;
    int x, y;  // of the text
};

TEST(SpeedSign, Numbers) {
    // The recorder measures 8 pixels a character, 12 high; the sign is 88 x
    // 90 on wide screens and 44 x 46 on others.
    const SignCase cases[] = {
        {"never looked up", 800, 480, 0, false, "0", 40, 390 + 37},
        {"km/h on a wide screen", 800, 480, 50, false, "50", 36, 390 + 37},
        {"mph on a wide screen", 800, 480, 80, true, "50", 36, 390 + 37},
        {"three digits on a small screen", 480, 272, 130, false, "130", 10, 226 + 15},
        {"three digits on a 234-high screen", 320, 234, 100, false, "100", 10, 188 + 15},
    };
    for (const SignCase& c : cases) {
        test::RecordingMapDrawer d;
        // The key must match the image set 4 passed to DrawSpeedSign below, since positions are
        // worked out from this size.
        d.imageSizes[{4, kSpeedSignFrame}] = c.width == 800 ? std::pair{88, 90} : std::pair{44, 46};
        DrawSpeedSign(d, {c.width, c.height, 4, c.limit, c.imperial, c.width == 800 ? 7 : 3});
        const auto images = d.Of("image");
        ASSERT_EQ(1u, images.size()) << c.what;
        EXPECT_EQ(0, images[0].x) << c.what;
        EXPECT_EQ(c.height - (c.width == 800 ? 90 : 46), images[0].y) << c.what;
        const auto texts = d.Of("text");
        // A fatal check, because the lines below read the first element.
        ASSERT_EQ(1u, texts.size()) << c.what;
        EXPECT_EQ(c.text, texts[0].text) << c.what;
        EXPECT_EQ(c.x, texts[0].x) << c.what;
        EXPECT_EQ(c.y, texts[0].y) << c.what;
        EXPECT_EQ(c.width == 800 ? 7 : 3, texts[0].font) << c.what;
        EXPECT_EQ(0, texts[0].colour) << c.what;
    }
}

// The stripes replace the number, so no text may be drawn. Only the start of the first stripe and
// the end of the last are checked. On the wide screen the top is 390, which puts them at (18, 457)
// and (77, 422).
TEST(SpeedSign, StripesForNoGeneralLimit) {
    for (const bool wide : {true, false}) {
        test::RecordingMapDrawer d;
        d.imageSizes[{4, kSpeedSignFrame}] = wide ? std::pair{88, 90} : std::pair{44, 46};
        const int h = wide ? 480 : 272;
        DrawSpeedSign(d, {wide ? 800 : 480, h, 4, kNoGeneralLimit, false, 7});
        EXPECT_TRUE(d.Of("text").empty());
        const auto lines = d.Of("polyline");
        ASSERT_EQ(5u, lines.size());
        const int top = h - (wide ? 90 : 46);
        EXPECT_EQ(wide ? 3 : 2, lines[0].width);
        EXPECT_EQ(0, lines[0].colour);
        ASSERT_EQ(2u, lines[0].points.size());
        EXPECT_EQ(wide ? 18 : 9, lines[0].points[0].x);
        EXPECT_EQ(top + (wide ? 64 : 28) + 3, lines[0].points[0].y);
        EXPECT_EQ(wide ? 77 : 38, lines[4].points[1].x);
        EXPECT_EQ(top + (wide ? 29 : 15) + 3, lines[4].points[1].y);
    }
}

}  // namespace
}  // namespace nav
