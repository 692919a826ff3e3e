// The guidance panel's rules: the near form at 400 m (366 m in yards), the
// lit segments, the layout corners and the distance bar kept on narrow
// screens, arrow and arm places, narrowing and wrapping with a
// fixed-width measurer, and the next-stop box's times.
#include "nav/screens/map/panel_rules.h"

#include <gtest/gtest.h>

#include <iterator>

namespace nav {
namespace {

// Ten pixels a unit at full size, one less per narrowing step.
int32_t Fixed(std::u16string_view text, int32_t narrow) {
    return static_cast<int32_t>(text.size()) * (10 - narrow);
}

TEST(PanelRulesTest, NearFormAndSegments) {
    const int32_t table[][3] = {
        // {distance, lit, near}
        {501, 0, 0}, {500, 1, 0}, {401, 1, 0}, {400, 2, 1}, {301, 2, 1}, {300, 3, 1},
        {200, 4, 1}, {101, 4, 1}, {100, 5, 1}, {51, 5, 1},  {50, 6, 1},  {0, 6, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(LitSegments(row[0]), row[1]);
        EXPECT_EQ(NearForm(row[0]), row[2] == 1);
    }
    // Yards and feet both compare yards: 366 m are 400 yards.
    for (int unit : {1, 2}) {
        SCOPED_TRACE(unit);
        EXPECT_TRUE(NearForm(PanelDistance(366, unit)));
        EXPECT_FALSE(NearForm(PanelDistance(367, unit)));
    }
    EXPECT_FALSE(NearForm(PanelDistance(401, 0)));
}

TEST(PanelRulesTest, CornersAndTheDistanceBar) {
    struct Case {
        int32_t w, h, x, y, bar;
    } cases[] = {
        {800, 480, 537, 156, 537 + 90 + 139 + 5},
        // At 306 + 144 the widest arrows' shafts run under the bar: it
        // runs down the right edge below 800.
        {480, 272, 306, 87, 480 - 2 - 10 - 2},
        // 214 + 144 would be past the right edge: kept inside.
        {320, 240, 214, 78, 320 - 10 - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const PanelLayout l = PanelLayoutFor(c.w);
        EXPECT_EQ(PanelLeft(c.w, l), c.x);
        EXPECT_EQ(PanelTop(c.h, l), c.y);
        const int32_t bar = DistanceBarX(c.w, l, false, 10);
        EXPECT_EQ(bar, c.bar);
        EXPECT_LE(bar + 10, c.w);
    }
}

TEST(PanelRulesTest, ArrowAndArmPlaces) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ArrowPlacement(2, true, &x, &y));
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, 47);
    ASSERT_TRUE(ArrowPlacement(51, false, &x, &y));
    EXPECT_EQ(x, 69);
    EXPECT_EQ(y, 32);
    ASSERT_TRUE(ArrowPlacement(64, false, &x, &y));
    EXPECT_EQ(x, 31);
    for (int32_t none : {-1, 0, 1, 10, 16, 17, 18, 21, 23, 26, 27, 65}) {
        EXPECT_FALSE(ArrowPlacement(none, true, &x, &y)) << none;
    }
    ASSERT_TRUE(ArmPlacement(15, true, &x, &y));
    EXPECT_EQ(x, 134);
    EXPECT_EQ(y, 120);
    ASSERT_TRUE(ArmPlacement(0, false, &x, &y));
    EXPECT_EQ(x, 67);
    EXPECT_FALSE(ArmPlacement(16, false, &x, &y));
}

TEST(PanelRulesTest, NarrowingEnds) {
    EXPECT_EQ(NarrowToFit(u"abcdefghij", 100, 4, 24, Fixed), 0);
    EXPECT_EQ(NarrowToFit(u"abcdefghijk", 100, 4, 24, Fixed), 1);
    EXPECT_EQ(NarrowToFit(u"abcdefghijklmnopqrstuvwxyz", 100, 4, 24, Fixed), 4);
    // Without a step limit a text that never fits stops at the narrowest
    // font of a pixel's width.
    EXPECT_EQ(NarrowToFit(std::u16string(500, u'x'), 100, -1, 9, Fixed), 8);
}

TEST(PanelRulesTest, WrapRules) {
    struct Case {
        const char16_t* text;
        int32_t preferred, width;
        const char16_t* first;
        const char16_t* second;
        int32_t narrow;
    } cases[] = {
        // The rightmost space whose part before fits; the space dropped.
        {u"Kaiser Wilhelm Strasse", 99, 100, u"Kaiser", u"Wilhelm Strasse", 4},
        {u"Am Alten Markt", 99, 100, u"Am Alten", u"Markt", 0},
        // The space's break lies far from the middle, the preferred one
        // (also on a space) nearer: the preferred.
        {u"Kaiser Wilhelm Strasse", 14, 100, u"Kaiser Wilhelm", u"Strasse", 3},
        // A preferred break inside a word is never taken.
        {u"Langenloiser Stra\u00dfe", 10, 130, u"Langenloiser", u"Stra\u00dfe", 0},
        {u"Am Langenloiser Markt", 7, 130, u"Am", u"Langenloiser Markt", 3},
        // One word longer than the line: shortened with an ellipsis, on one
        // line, whether or not a break is preferred.
        {u"Donaudampfschifffahrt", 5, 100, u"Donaudampfschif\u2026", u"", 4},
        {u"Donaudampfschifffahrt", 99, 100, u"Donaudampfschif\u2026", u"", 4},
        // A first word too long for the line: alone, shortened; the rest below.
        {u"Donaudampfschifffahrtsweg Nord", 99, 100, u"Donaudampfschif\u2026", u"Nord", 4},
        // Nothing fits at all: the ellipsis alone, and it ends.
        {u"Abc", 99, 5, u"\u2026", u"", 4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const TextSplit s = WrapText(c.text, c.preferred, c.width, 4, Fixed);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.second, c.second);
        EXPECT_EQ(s.narrow, c.narrow);
    }
}

// The near form's band: the texts as the panel holds them, joined with
// "," (no space, as the signs' own texts carry none), ". " and the
// distance text; the distance alone without texts.
TEST(PanelRulesTest, NearBandLines) {
    const std::u16string longText(140, u'x');
    struct Case {
        std::vector<std::u16string> texts;
        std::u16string distance;
        std::u16string line;
    };
    const Case cases[] = {
        {{u"L73", u"Ringstra\u00dfe"}, u"near", u"L73,Ringstra\u00dfe. near"},
        {{u"Exit 24", u"B 85", u"Kulmbach"}, u"near", u"Exit 24,B 85,Kulmbach. near"},
        {{u"Exit 24", u"B 85", u"Kulmbach"}, u"250 m", u"Exit 24,B 85,Kulmbach. 250 m"},
        {{u"Markt"}, u"0.2 mi", u"Markt. 0.2 mi"},
        // An empty text ends the list.
        {{u"A 5", u"", u"Basel"}, u"300 m", u"A 5. 300 m"},
        {{}, u"250 m", u"250 m"},
        {{}, u"near", u"near"},
        // At most 128 units of texts and 20 of distance.
        {{longText}, u"123456789012345678901234", std::u16string(128, u'x') + u". 12345678901234567890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        EXPECT_EQ(NearBandLine(c.texts, c.distance), c.line);
    }
}

TEST(PanelRulesTest, NearBandKeepsItsDistanceWhenNothingFits) {
    // Fits after narrowing: the whole line.
    NearBand b = FitNearBand({u"Markt"}, u"250 m", 100, 10, Fixed);
    EXPECT_EQ(b.line, u"Markt. 250 m");
    EXPECT_LE(Fixed(b.line, b.narrow), 100);
    // No narrowing fits 60 units in 40 pixels: the texts give way, the
    // distance stays whole at the line's end.
    b = FitNearBand({u"Karlsruhe Freiburg im Breisgau Basel", u"A 5 Frankfurt"}, u"250 m", 40, 10, Fixed);
    ASSERT_GE(b.line.size(), 7u);
    EXPECT_EQ(b.line.substr(b.line.size() - 7), u". 250 m");
    EXPECT_LE(Fixed(b.line, b.narrow), 40);
}

TEST(PanelRulesTest, NextStopTimes) {
    const std::pair<int32_t, const char*> remaining[] = {
        {0, ""}, {1, " 0:01"}, {59, " 0:01"}, {60, " 0:02"}, {3599, " 1:00"},
        {359939, "99:59"}, {360000, "100 h"},
    };
    for (const auto& [seconds, text] : remaining) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(RemainingTimeText(seconds), text);
    }
    struct Case {
        int32_t hour, minute, seconds;
        bool twelve;
        int32_t wantHour, wantMinute;
        bool morning;
    } cases[] = {
        {23, 50, 19 * 60, false, 0, 10, true},
        {23, 50, 19 * 60, true, 12, 10, true},
        {12, 30, 0, true, 12, 31, false},
        {13, 0, 4 * 60, true, 1, 5, false},
        {11, 59, 0, false, 12, 0, false},
        {10, 0, 48 * 3600, false, 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << "+" << c.seconds);
        const ClockTime t = ArrivalTime(c.hour, c.minute, c.seconds, c.twelve);
        EXPECT_EQ(t.hour, c.wantHour);
        EXPECT_EQ(t.minute, c.wantMinute);
        EXPECT_EQ(t.morning, c.morning);
    }
}

TEST(PanelRulesTest, WarningValues) {
    // Without a text table the unit texts are empty; the numbers show the
    // conversions.
    struct Case {
        int32_t a, b;
        bool unit;
        int distanceUnit;
        const char* p;
        const char* q;
        const char* r;
    } cases[] = {
        {120, 30, true, 0, "120m", "30", "m"},
        {120, 30, false, 0, "120", "30", "m"},
        {100, 10, false, 1, "109", "10", ""},
        {100, 10, false, 2, "328", "32", ""},
        {100, 0, true, 0, "100m", "", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        std::string p, q, r = "kept";
        FormatWarningValues(c.a, c.b, c.unit, c.distanceUnit, &p, &q, &r);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(q, c.q);
        EXPECT_EQ(r, c.r);
    }
    // Null outputs are skipped.
    FormatWarningValues(1, 2, true, 0, nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace nav
