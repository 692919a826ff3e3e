#include <gtest/gtest.h>

#include <filesystem>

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
    // The night background is larger than the screen: clipped.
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

}  // namespace
}  // namespace nav
