#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "junction_fixture.h"

namespace nav {
namespace {

using test::kGrey;
using test::Solid;

class JunctionViewTest : public test::JunctionFixture {
protected:
    void SetUp() override {
        JunctionFixture::SetUp();
        window_.assign(800 * 480, 0);
        windowSurface_.Attach(&context_, window_.data(), 800, 480, 1600, 0, 0);
        screen_.window = &windowSurface_;
    }
    void TearDown() override {
        windowSurface_.Free();
        JunctionFixture::TearDown();
    }
    void Backgrounds(const char* folder, uint8_t grey, const char* picture = "GJV_A01") {
        Png(std::string("jv/") + folder + "/" + picture + ".png", Solid(800, 480, grey, grey, grey));
        // The overlay leaves everything but a 10 x 10 mark transparent.
        Png(std::string("jv/") + folder + "/" + picture + "_R.png",
            test::Picture(800, 480, true, [](int x, int y) {
                return std::array<uint8_t, 4>{255, 255, 0, static_cast<uint8_t>(x < 10 && y < 10 ? 255 : 0)};
            }));
        Png(std::string("jv/") + folder + "/" + picture + "_L.png", Solid(1, 1, 255, 255, 0));
    }
    void Document(const std::string& country, const std::string& templates) {
        Text("jv/cfg/GMS_" + country + ".cfg.xml",
             "<GMS country=\"" + country + "\">"
             "<ROUTE_NUMBER_REPRESENTATION><RT shield=\"SHIELD_RT1\" representation=\"A#+\">"
             "<TEXT fill=\"#000000\" size=\"12\"/></RT></ROUTE_NUMBER_REPRESENTATION>" +
                 templates + "</GMS>");
    }
    // The first column of the run of `colour` on row y, -1 none.
    int32_t FirstColumn(uint16_t colour, int32_t y) const {
        for (int32_t x = 0; x < 800; ++x) {
            if (At(x, y) == colour) return x;
        }
        return -1;
    }

    std::vector<uint16_t> window_;
    Surface windowSurface_;
};

const char* const kBoxTemplate =
    "<TEMPLATE name=\"SON_A\" width=\"300\" height=\"50\">"
    "<PANEL><RECT fill=\"#0000ff\" stroke=\"#0000ff\" width=\"300\" height=\"50\"/></PANEL>"
    "<PANEL x=\"0\" y=\"60\"><RECT fill=\"#ff0000\" stroke=\"#ff0000\" width=\"300\" height=\"20\"/></PANEL>"
    "</TEMPLATE>";

TEST_F(JunctionViewTest, StartPointBySideAndRelativePanels) {
    Document("DE", kBoxTemplate);
    Backgrounds("DAY.EU", 96);
    const uint16_t blue = PackRgb565(0, 0, 255), red = PackRgb565(255, 0, 0);
    for (const char side : {'L', 'R'}) {
        SignpostInfo sign = test::MakeSign("DE", "SON_A", side);
        uint8_t state = kJunctionViewDue;
        ASSERT_EQ(ShowJunctionView(screen_, sign, &state), 1) << side;
        EXPECT_EQ(state, kJunctionViewComposed);
        const int32_t x = side == 'L' ? 50 : 450;
        EXPECT_EQ(FirstColumn(blue, 5), x) << side;
        EXPECT_EQ(At(x + 299, 54), blue);
        EXPECT_EQ(At(x, 55), kGrey);
        // The second panel is 60 below the first.
        EXPECT_EQ(At(x, 65), red);
        EXPECT_EQ(At(x, 64), kGrey);
        // The window got the bitmap.
        EXPECT_EQ(window_[static_cast<size_t>(65) * 800 + x], red);
    }
    // The overlay of side R drew its mark; that of side L is 1 x 1.
    EXPECT_EQ(At(9, 9), PackRgb565(255, 255, 0));
    EXPECT_EQ(At(10, 10), kGrey);
}

TEST_F(JunctionViewTest, SecondPaintReadsNoFile) {
    Document("DE", kBoxTemplate);
    Backgrounds("DAY.EU", 96);
    SignpostInfo sign = test::MakeSign("DE", "SON_A", 'R');
    uint8_t state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, sign, &state), 1);
    std::filesystem::remove_all(root_ / "jv");
    std::fill(window_.begin(), window_.end(), 0);
    ASSERT_EQ(ShowJunctionView(screen_, sign, &state), 1);
    EXPECT_EQ(window_[static_cast<size_t>(5) * 800 + 450], PackRgb565(0, 0, 255));
    // Not valid: no view.
    sign.valid = 0;
    EXPECT_EQ(ShowJunctionView(screen_, sign, &state), 0);
}

TEST_F(JunctionViewTest, CountryChangeFreesAndReloads) {
    Document("DE", kBoxTemplate);
    Document("AT", kBoxTemplate);
    Backgrounds("DAY.EU", 96);
    SignpostInfo de = test::MakeSign("DE", "SON_A", 'R');
    uint8_t state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, de, &state), 1);
    ASSERT_NE(gJunctionTemplates, nullptr);
    EXPECT_EQ(gJunctionTemplates->country, "DE");
    // The set of the same country is kept: its document is not read again.
    std::filesystem::remove(root_ / "jv/cfg/GMS_DE.cfg.xml");
    state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, de, &state), 1);
    SignpostInfo at = test::MakeSign("AT", "SON_A", 'R');
    state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, at, &state), 1);
    EXPECT_EQ(gJunctionTemplates->country, "AT");
    // Back to DE: its document is gone now, so no view.
    state = kJunctionViewDue;
    EXPECT_EQ(ShowJunctionView(screen_, de, &state), 0);
    EXPECT_EQ(state, kJunctionViewDue);
    EXPECT_EQ(gJunctionTemplates, nullptr);
}

TEST_F(JunctionViewTest, WhatShowsTheMap) {
    Backgrounds("DAY.EU", 96);
    uint8_t state = kJunctionViewDue;
    SignpostInfo sign = test::MakeSign("DE", "SON_A", 'R');
    EXPECT_EQ(ShowJunctionView(screen_, sign, &state), 0);  // no document
    Document("DE", kBoxTemplate);
    // A document of another country, or of none.
    Text("jv/cfg/GMS_FR.cfg.xml", "<GMS country=\"DE\"/>");
    SignpostInfo fr = test::MakeSign("FR", "SON_A", 'R');
    EXPECT_EQ(ShowJunctionView(screen_, fr, &state), 0);
    EXPECT_EQ(gJunctionTemplates, nullptr);
    Text("jv/cfg/GMS_FR.cfg.xml", "<GMS/>");
    EXPECT_EQ(ShowJunctionView(screen_, fr, &state), 0);
    // A template the document lacks.
    SignpostInfo other = test::MakeSign("DE", "BIF_A_L", 'R');
    EXPECT_EQ(ShowJunctionView(screen_, other, &state), 0);
    // A missing background or overlay.
    SignpostInfo noPicture = test::MakeSign("DE", "SON_A", 'R', "GJV_ZZZ");
    EXPECT_EQ(ShowJunctionView(screen_, noPicture, &state), 0);
    SignpostInfo noOverlay = test::MakeSign("DE", "SON_A", 'X');
    EXPECT_EQ(ShowJunctionView(screen_, noOverlay, &state), 0);
    // Names that would leave the folder are refused.
    SignpostInfo escape = test::MakeSign("DE", "SON_A", 'R', "..\\GJV_A01");
    EXPECT_EQ(ShowJunctionView(screen_, escape, &state), 0);
    SignpostInfo badCountry = test::MakeSign("..", "SON_A", 'R');
    EXPECT_EQ(ShowJunctionView(screen_, badCountry, &state), 0);
    EXPECT_EQ(state, kJunctionViewDue);
    // Everything there: shown.
    EXPECT_EQ(ShowJunctionView(screen_, sign, &state), 1);
}

TEST_F(JunctionViewTest, NightAndOversizePictures) {
    Document("DE", kBoxTemplate);
    Backgrounds("DAY.EU", 96);
    // The night background is larger than the screen: fitted to it whole.
    Png("jv/NIGHT.EU/GJV_A01.png", Solid(1000, 600, 16, 16, 16));
    Png("jv/NIGHT.EU/GJV_A01_R.png", Solid(2, 2, 16, 16, 16));
    screen_.day = false;
    SignpostInfo sign = test::MakeSign("DE", "SON_A", 'R');
    uint8_t state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, sign, &state), 1);
    EXPECT_EQ(At(799, 479), PackRgb565(16, 16, 16));
    EXPECT_EQ(At(0, 200), PackRgb565(16, 16, 16));
}

// The rows of a GB EXIT_A_L panel start right of the exit plate (30
// wide), the arrows (40) and the shield (25), plus 5.
TEST_F(JunctionViewTest, GreatBritainExitLeftRowsMoveRight) {
    const std::string panel =
        "<PANEL><EXIT icon=\"EXIT\" position=\"BottomLeft\"/>"
        "<ARROW_DIRECTIONS position=\"BottomRight\"><ARROW icon=\"ARROW\"/></ARROW_DIRECTIONS>"
        "<SHIELDS position=\"BottomCentre\"><SHIELD icon=\"BR\"/></SHIELDS>"
        "<ROWS position=\"TopLeft\"><TEXT fill=\"#ff0000\" size=\"16\"/></ROWS></PANEL>";
    Document("GB", "<TEMPLATE name=\"EXIT_A_L\" width=\"300\" height=\"150\">" + panel + "</TEMPLATE>"
                   "<TEMPLATE name=\"SON_B\" width=\"300\" height=\"150\">" + panel + "</TEMPLATE>");
    Backgrounds("DAY.EU", 96);
    Png("jv/cfg/GMS_GB.EXIT.png", Solid(30, 10, 0, 0, 1));
    Png("jv/cfg/GMS_GB.ARROW.png", Solid(40, 10, 0, 0, 2));
    Png("jv/cfg/GMS_GB.SHIELD_RT1.png", Solid(25, 10, 0, 0, 3));
    auto rowsStart = [&](const char* tpl) {
        SignpostInfo sign = test::MakeSign("GB", tpl, 'R');
        sign.texts.exitLength = 1;
        sign.texts.exit[0] = u'1';
        test::SetItem(&sign, 0, 0, u"A1");
        test::SetItem(&sign, 1, 0, u"MMMM");
        uint8_t state = kJunctionViewDue;
        EXPECT_EQ(ShowJunctionView(screen_, sign, &state), 1);
        return InkColumns(kGrey, 450, 5, 750, 30).first;
    };
    const int32_t plain = rowsStart("SON_B");
    const int32_t moved = rowsStart("EXIT_A_L");
    ASSERT_GE(plain, 450);
    EXPECT_EQ(moved - plain, 70);
}

// CZ and SK: the rows of SON_A start after the lane arrows.
TEST_F(JunctionViewTest, CzechRowsFollowTheLanes) {
    const std::string tpl =
        "<TEMPLATE name=\"SON_A\" width=\"300\" height=\"100\"><PANEL>"
        "<ARROW_LANES position=\"BottomLeft\"><ARROW icon=\"LANES\"/></ARROW_LANES>"
        "<ROWS position=\"TopLeft\"><TEXT fill=\"#ff0000\" size=\"16\"/></ROWS></PANEL></TEMPLATE>";
    Document("CZ", tpl);
    Document("DE", tpl);
    Backgrounds("DAY.EU", 96);
    Png("jv/cfg/GMS_CZ.LANES.png", Solid(30, 10, 0, 0, 1));
    Png("jv/cfg/GMS_DE.LANES.png", Solid(30, 10, 0, 0, 1));
    auto rowsStart = [&](const char* cc) {
        SignpostInfo sign = test::MakeSign(cc, "SON_A", 'R');
        test::SetItem(&sign, 1, 0, u"MMMM");
        uint8_t state = kJunctionViewDue;
        EXPECT_EQ(ShowJunctionView(screen_, sign, &state), 1);
        return InkColumns(kGrey, 450, 5, 750, 30).first;
    };
    const int32_t de = rowsStart("DE");
    const int32_t cz = rowsStart("CZ");
    ASSERT_GE(de, 450);
    EXPECT_EQ(cz - de, 30);
}

// The card's pictures are drawn for 800 x 480 (junction800) and for
// 480 x 272 (junction, which every smaller screen reads too). On every
// screen the whole junction shows in proportion: the ramp at the picture's
// lower right edge and the sign the template places at its upper right.
struct FitCase {
    int32_t w, h;    // screen
    int32_t pw, ph;  // pictures
};

class JunctionFitTest : public test::JunctionFixture, public ::testing::WithParamInterface<FitCase> {
protected:
    void SetUp() override { SetUpScreen(GetParam().w, GetParam().h); }
};

TEST_P(JunctionFitTest, RampAndSignOnTheScreen) {
    const FitCase c = GetParam();
    // The ramp: the picture's lower right, up to 5 % from its edges.
    const int32_t rx0 = c.pw * 80 / 100, rx1 = c.pw * 95 / 100, ry0 = c.ph * 70 / 100, ry1 = c.ph * 95 / 100;
    Png("jv/DAY.EU/GJV_A01.png", test::Picture(c.pw, c.ph, false, [&](int x, int y) {
            const bool ramp = x >= rx0 && x < rx1 && y >= ry0 && y < ry1;
            return ramp ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{96, 96, 96, 255};
        }));
    Png("jv/DAY.EU/GJV_A01_R.png",
        test::Picture(c.pw, c.ph, true, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; }));
    Text("jv/cfg/GMS_DE.cfg.xml",
         "<GMS country=\"DE\"><TEMPLATE name=\"SON_A\" width=\"100\" height=\"30\">"
         "<PANEL><RECT fill=\"#0000ff\" stroke=\"#0000ff\" width=\"100\" height=\"30\"/></PANEL>"
         "</TEMPLATE></GMS>");
    uint8_t state = kJunctionViewDue;
    ASSERT_EQ(ShowJunctionView(screen_, test::MakeSign("DE", "SON_A", 'R'), &state), 1);

    // Each part's pixels on the screen, and how wide and high they run.
    struct Seen {
        int count = 0;
        int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    auto seen = [&](uint16_t colour) {
        Seen s;
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                if (At(x, y) != colour) continue;
                ++s.count;
                s.x0 = std::min(s.x0, x);
                s.x1 = std::max(s.x1, x);
                s.y0 = std::min(s.y0, y);
                s.y1 = std::max(s.y1, y);
            }
        }
        return s;
    };
    // One scale for both directions: the larger that keeps the picture
    // on the screen.
    const double k = std::min(static_cast<double>(c.w) / c.pw, static_cast<double>(c.h) / c.ph);
    struct Part {
        const char* name;
        uint16_t colour;
        int32_t w, h;  // on the picture
    } parts[] = {
        {"ramp", PackRgb565(255, 0, 0), rx1 - rx0, ry1 - ry0},
        {"sign", PackRgb565(0, 0, 255), 100, 30},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        const Seen s = seen(p.colour);
        // Whole, but for a blended rim.
        EXPECT_GE(s.count, 0.8 * p.w * k * p.h * k);
        EXPECT_NEAR(s.x1 - s.x0 + 1, p.w * k, 2);
        EXPECT_NEAR(s.y1 - s.y0 + 1, p.h * k, 2);
    }
    // The picture fills the screen's width or its height.
    const Seen grey = seen(kGrey);
    EXPECT_TRUE((grey.x0 == 0 && grey.x1 == c.w - 1) || (grey.y0 == 0 && grey.y1 == c.h - 1));
}

INSTANTIATE_TEST_SUITE_P(Screens, JunctionFitTest,
                         ::testing::Values(FitCase{800, 480, 800, 480}, FitCase{480, 272, 480, 272},
                                           FitCase{320, 240, 480, 272}, FitCase{320, 234, 480, 272},
                                           FitCase{480, 272, 800, 480}),
                         [](const ::testing::TestParamInfo<FitCase>& p) {
                             return std::to_string(p.param.w) + "x" + std::to_string(p.param.h) + "_from_" +
                                    std::to_string(p.param.pw) + "x" + std::to_string(p.param.ph);
                         });

}  // namespace
}  // namespace nav
