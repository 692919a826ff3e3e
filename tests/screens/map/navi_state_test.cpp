// The navigation screen's state without a window: arrow choice for every
// instruction code and roundabout, heading turns and the kept frame
// heading, scale steps, vehicle frames and shadows, the focus beside the
// panel on the three screens, and the junction sign's copy and identity.
#include "nav/screens/map/navi_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav/screens/map/junction_sign.h"

namespace nav {
namespace {

ManoeuvreRecord Manoeuvre(uint8_t code, std::vector<uint8_t> junction = {}) {
    ManoeuvreRecord m;
    m.instruction.code = code;
    for (size_t i = 0; i < junction.size() && i < m.junction.size(); ++i) m.junction[i] = junction[i];
    return m;
}

int32_t ChosenIcon(uint8_t code, uint8_t side, std::vector<uint8_t> junction = {}) {
    ManeuverView v;
    v.sideBit = side;
    ChooseManeuverIcon(&v, Manoeuvre(code, std::move(junction)));
    return v.icon;
}

TEST(NaviStateTest, IconForEveryCode) {
    // {code, icon with side bit 1, icon with side bit 0}
    const int32_t table[][3] = {
        {0, -1, -1},  {1, 2, 2},    {2, 3, 3},    {3, 4, 4},    {4, 5, 5},    {5, 6, 6},
        {6, 7, 7},    {7, 8, 8},    {8, 9, 64},   {9, 9, 64},   {10, 11, 11}, {11, 12, 12},
        {12, 13, 13}, {13, 14, 14}, {14, 15, 15}, {15, 11, 11}, {16, 13, 13}, {17, 14, 14},
        {18, 15, 15}, {19, 14, 14}, {20, 15, 15}, {22, -1, -1}, {23, 45, 63}, {24, 19, 19},
        {25, 20, 20}, {26, -1, -1}, {27, 22, 22}, {28, 22, 22}, {29, 24, 24}, {30, 25, 25},
        {31, -1, -1}, {255, -1, -1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(ChosenIcon(static_cast<uint8_t>(row[0]), 1), row[1]);
        EXPECT_EQ(ChosenIcon(static_cast<uint8_t>(row[0]), 0), row[2]);
    }
    // The exit side of code 23 overrides the side bit.
    EXPECT_EQ(ChosenIcon(23, 1, {50}), 62);
    EXPECT_EQ(ChosenIcon(23, 0, {51}), 44);
}

TEST(NaviStateTest, RoundaboutArmsAndExits) {
    // Three arms 3, 12, 8, the second exit (direction 12).
    ManeuverView v;
    v.sideBit = 1;
    ChooseManeuverIcon(&v, Manoeuvre(21, {4, 2, 3, 12, 8}));
    EXPECT_EQ(v.icon, 12 - 1 + 28);
    EXPECT_EQ(v.exitNumber, 2);
    ASSERT_EQ(v.armCount, 4);
    EXPECT_EQ(v.arms[0], 8);
    EXPECT_EQ(v.arms[1], 12);
    EXPECT_EQ(v.arms[2], 3);
    EXPECT_EQ(v.arms[3], 0);
    // The other family; direction 0 counts as 16.
    v = ManeuverView();
    ChooseManeuverIcon(&v, Manoeuvre(21, {3, 1, 0, 5}));
    EXPECT_EQ(v.icon, 16 - 1 + 46);
    // Equal distances keep their order; a last arm of 0 gets none appended.
    v = ManeuverView();
    ChooseManeuverIcon(&v, Manoeuvre(21, {4, 1, 6, 10, 0}));
    ASSERT_EQ(v.armCount, 3);
    EXPECT_EQ(v.arms[0], 6);
    EXPECT_EQ(v.arms[1], 10);
    EXPECT_EQ(v.arms[2], 0);
    // b = 50, 51, 0.
    const std::pair<uint8_t, int32_t> special[] = {{50, 62}, {51, 44}, {0, -1}};
    for (const auto& [b, icon] : special) {
        SCOPED_TRACE(b);
        v = ManeuverView();
        ChooseManeuverIcon(&v, Manoeuvre(21, {4, b, 3, 12, 8}));
        EXPECT_EQ(v.icon, icon);
        EXPECT_EQ(v.armCount, 0);
    }
}

TEST(NaviStateTest, RoundaboutExitIsTheLastPositionListed) {
    // Guidance lists a position for each exit up to and with the route's:
    // the arrow points at the last, the exits before it are the arms.
    struct Case {
        std::vector<uint8_t> junction;
        int32_t icon;  // side bit 0
        uint8_t arms;
    };
    const Case cases[] = {
        {{1, 1, 4}, 4 - 1 + 46, 0},
        {{2, 2, 4, 8}, 8 - 1 + 46, 2},
        {{3, 3, 4, 8, 12}, 12 - 1 + 46, 3},
        {{2, 2, 6, 0}, 16 - 1 + 46, 2},  // back out by the way in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exit " << int{c.junction[1]});
        ManeuverView v;
        ChooseManeuverIcon(&v, Manoeuvre(21, c.junction));
        EXPECT_EQ(v.icon, c.icon);
        EXPECT_EQ(v.exitNumber, c.junction[1]);
        EXPECT_EQ(v.armCount, c.arms);
    }
}

TEST(NaviStateTest, DamagedRoundaboutsStayInTheirPlaces) {
    // An arm-count byte of 19 (18 arms plus the appended 0 would need 19
    // places): sixteen places hold the arms nearest straight on.
    std::vector<uint8_t> j = {19, 1};
    for (int i = 0; i < 18; ++i) j.push_back(static_cast<uint8_t>(1 + i % 15));
    ManeuverView v;
    ChooseManeuverIcon(&v, Manoeuvre(21, j));
    EXPECT_EQ(v.icon, 1 - 1 + 46);
    EXPECT_EQ(v.armCount, kRoundaboutArmPlaces);
    EXPECT_EQ(v.arms[0], 8);
    // A count byte far beyond the record reads only its 18 arm bytes.
    j[0] = 255;
    v = ManeuverView();
    ChooseManeuverIcon(&v, Manoeuvre(21, j));
    EXPECT_EQ(v.armCount, kRoundaboutArmPlaces);
    // An exit beyond the positions listed, or a direction beyond a turn:
    // no arrow.
    v = ManeuverView();
    ChooseManeuverIcon(&v, Manoeuvre(21, {4, 5, 3, 12, 8, 14}));
    EXPECT_EQ(v.icon, -1);
    v = ManeuverView();
    ChooseManeuverIcon(&v, Manoeuvre(21, {2, 1, 40}));
    EXPECT_EQ(v.icon, -1);
}

TEST(NaviStateTest, HeadingTurnsTakeTheShorterWay) {
    const int32_t table[][3] = {
        {10, 190, -1}, {190, 10, 1}, {0, 0, 0},  {350, 10, 1}, {10, 350, -1},
        {0, 90, 1},    {90, 0, -1},  {0, 179, 1}, {0, 181, -1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row[0] << "->" << row[1]);
        EXPECT_EQ(HeadingTurnDirection(row[0], row[1]), row[2]);
    }
    // Four steps from 350 to 10 clockwise; the value is not normalised.
    EXPECT_EQ(AnimatedHeading(350, 10, 1, 1, 4), 355);
    EXPECT_EQ(AnimatedHeading(350, 10, 1, 4, 4), 370);
    EXPECT_EQ(AnimatedHeading(10, 350, -1, 2, 4), 0);
    EXPECT_EQ(AnimatedHeading(10, 350, 0, 2, 4), 350);
}

TEST(NaviStateTest, FrameHeadingKeptWithinSevenDegrees) {
    EXPECT_EQ(FrameHeading(true, 100, 107, false), 100);
    EXPECT_EQ(FrameHeading(true, 100, 93, false), 100);
    EXPECT_EQ(FrameHeading(true, 100, 108, false), 108);
    EXPECT_EQ(FrameHeading(true, 359, 2, false), 2);  // no wrap-around
    EXPECT_EQ(FrameHeading(true, 100, 103, true), 103);
    EXPECT_EQ(FrameHeading(false, 100, 103, false), 103);
    EXPECT_EQ(FrameHeading(true, 100, 467, false), 100);  // normalised first
}

TEST(NaviStateTest, ScaleSteps) {
    const uint32_t table[][3] = {
        {11500, 12000, 11500}, {9000, 12000, 11000}, {6000, 5000, 5500},
        {10000, 9500, 10000},  {20000, 10000, 11000}, {2500, 2500, 2500},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row[0] << " " << row[1]);
        EXPECT_EQ(StepScale(row[0], row[1]), row[2]);
    }
}

TEST(NaviStateTest, VehicleFramesAndShadows) {
    struct Case {
        int32_t frameHeading, heading;
        bool tilted;
        uint8_t icon;
        bool shadows;
        int32_t frame, shadow;
    } cases[] = {
        {0, 0, false, 0, true, 0, -1},      {0, 8, false, 0, true, 23, -1},
        {0, 7, false, 0, true, 0, -1},      {90, 0, false, 0, true, 6, -1},
        {0, 0, true, 0, true, 24, 48},      {0, 0, true, 0, false, 24, -1},
        {0, 0, true, 2, true, 24, -1},      {75, 0, true, 0, true, 29, 53},
        {90, 0, true, 0, true, 30, -1},     {270, 0, true, 0, true, 42, -1},
        {285, 0, true, 0, true, 43, 54},    {345, 0, true, 0, true, 47, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameHeading << " " << c.heading << " " << c.tilted);
        const VehicleFrame f = ChooseVehicleFrame(c.frameHeading, c.heading, c.tilted, c.icon, c.shadows);
        EXPECT_EQ(f.frame, c.frame);
        EXPECT_EQ(f.shadow, c.shadow);
    }
}

TEST(NaviStateTest, FocusBesideThePanel) {
    struct Case {
        int32_t w, h;
        bool tilted, northUp, centred;
        ViewCentre want;
    } cases[] = {
        {800, 480, false, false, false, {850, 530, {279, 353}, {254, 320}}},
        {800, 480, true, false, false, {800, 480, {254, 320}, {254, 320}}},
        {800, 480, false, false, true, {850, 530, {425, 353}, {400, 320}}},
        {800, 480, true, true, false, {800, 480, {254, 240}, {254, 240}}},
        {800, 480, false, true, true, {850, 530, {425, 265}, {400, 240}}},
        {480, 272, false, false, false, {530, 322, {179, 214}, {154, 181}}},
        {480, 272, true, false, true, {480, 272, {240, 181}, {240, 181}}},
        {320, 240, false, false, false, {370, 290, {133, 193}, {108, 160}}},
        {320, 240, true, false, false, {320, 240, {108, 160}, {108, 160}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " t" << c.tilted << " n" << c.northUp
                                        << " c" << c.centred);
        const ViewCentre v =
            PlaceViewCentre(c.w, c.h, c.w, c.h, FocusPanelWidth(c.w), c.tilted, c.northUp, c.centred);
        EXPECT_EQ(v.frameWidth, c.want.frameWidth);
        EXPECT_EQ(v.frameHeight, c.want.frameHeight);
        EXPECT_EQ(v.frameFocus.x, c.want.frameFocus.x);
        EXPECT_EQ(v.frameFocus.y, c.want.frameFocus.y);
        EXPECT_EQ(v.viewFocus.x, c.want.viewFocus.x);
        EXPECT_EQ(v.viewFocus.y, c.want.viewFocus.y);
    }
}

SignpostInfo Sign(const char* picture, const char16_t* exit) {
    SignpostInfo s;
    s.valid = 1;
    s.variant = 'a';
    std::copy_n(picture, std::char_traits<char>::length(picture), s.picture.begin());
    s.country = {'D', 'E', 0, 0};
    const size_t n = std::char_traits<char16_t>::length(exit);
    std::copy_n(exit, n, s.texts.exit.begin());
    s.texts.exitLength = static_cast<uint8_t>(n);
    return s;
}

TEST(JunctionSignTest, SameJunctionIgnoresTexts) {
    const SignpostInfo a = Sign("GJV_A01", u"12");
    const SignpostInfo b = Sign("GJV_A01", u"13a");
    EXPECT_TRUE(SameJunction(a, b));
    EXPECT_FALSE(SameJunction(a, Sign("GJV_A02", u"12")));
    SignpostInfo c = a;
    c.variant = 'b';
    EXPECT_FALSE(SameJunction(a, c));
    c = a;
    c.further[0] = 'X';
    EXPECT_FALSE(SameJunction(a, c));
    c = a;
    c.valid = 0;
    EXPECT_FALSE(SameJunction(a, c));
}

TEST(JunctionSignTest, CopyOwnsItsTextsAndClampsLengths) {
    SignpostInfo src = Sign("GJV_A01", u"12");
    src.texts.length[1][2] = 3;
    src.texts.text[1][2][0] = u'K';
    src.texts.text[1][2][2] = u'n';
    SignpostInfo dst;
    AssignSignpost(&dst, src);
    EXPECT_TRUE(SameJunction(dst, src));
    EXPECT_EQ(dst.texts.exitLength, 2);
    EXPECT_EQ(dst.texts.exit[1], u'2');
    EXPECT_EQ(dst.texts.length[1][2], 3);
    EXPECT_EQ(dst.texts.text[1][2][2], u'n');
    // An exit length beyond its 16 units is cut to them.
    src.texts.exitLength = 200;
    CopySignpostTexts(&dst, src.texts);
    EXPECT_EQ(dst.texts.exitLength, kSignpostExitChars);
    // Clearing empties the texts.
    dst.Clear();
    EXPECT_EQ(dst.texts.length[1][2], 0);
}

}  // namespace
}  // namespace nav
