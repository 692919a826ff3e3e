// The warning panel: heights and distances as the sign and the panel write
// them, which frames the kinds and sub-kinds draw, the school sign's
// overlay and blink, the single layout's distance line, the hit test of
// the compact and double-width boxes, and pictures for review.
#include <gtest/gtest.h>

#include <algorithm>

#include "nav/screens/map/widgets/warning_panel.h"
#include "recording_drawer.h"

namespace nav {
namespace {

// The set numbers only need to differ, so that Frames can tell warning signs from panel borders.
constexpr int kWarn = 1, kFrames = 2, kPanelCommon = 3;

// Supplies an input with neither warning nor restriction set up; each test switches on what it
// needs. The camera names carry their index, so a drawn text shows which entry was chosen.
WarningPanelInput PanelInput(int w = 800, int h = 480) {
    WarningPanelInput in;
    in.screenWidth = w;
    in.screenHeight = h;
    in.margin = w == 800 ? 97 : 53;
    in.font = 9;
    in.warnSet = kWarn;
    in.frameSet = kFrames;
    in.commonSet = kPanelCommon;
    in.texts.near = "near";
    in.texts.yards = "yd";
    in.texts.feet = "ft";
    in.texts.vehicleLabel = "Vehicle";
    for (int k = 0; k < 23; ++k) in.texts.cameraNames[k] = "cam" + std::to_string(k);
    return in;
}

// Registers a size for the images the panel may draw, so that the layout has dimensions to work
// with.
test::RecordingMapDrawer PanelDrawer() {
    test::RecordingMapDrawer d;
    for (int f = 88; f <= 108; ++f) d.imageSizes[{kFrames, f}] = {4, 6};
    for (int f = 0; f <= 54; ++f) d.imageSizes[{kWarn, f}] = {60, 60};
    d.imageSizes[{kPanelCommon, 17}] = {20, 20};
    return d;
}

// Returns the frames of one image set in drawing order, so comparing the whole list also catches
// extra or swapped images.
std::vector<int> Frames(const test::RecordingMapDrawer& d, int set) {
    std::vector<int> out;
    for (const auto& c : d.calls)
        if ((c.op == "alpha" || c.op == "imagerect") && c.set == set) out.push_back(c.frame);
    return out;
}

std::vector<std::string> Texts(const test::RecordingMapDrawer& d) {
    std::vector<std::string> out;
    for (const auto& c : d.calls)
        if (c.op == "text" || c.op == "textrect") out.push_back(c.text);
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Values are cut, not rounded: 4.05 m becomes 4, with the zero decimal dropped, and 13.9 ft
// becomes 13. With metres switched off, 3.5 m is 11.48 ft and gives 11. Layout 2 leaves out the
// unit, and a height of 0 gives an empty text.
TEST(WarningPanel, BridgeHeights) {
    struct Case {
        float value;
        bool imperial, metresShown;
        int layout, width;
        const char* want;
    } cases[] = {
        {4.05f, false, true, 0, 800, "4m"},     {4.5f, false, true, 0, 800, "4.5m"},
        {13.9f, true, false, 0, 800, "13ft"},   {4.5f, false, true, 2, 480, "4.5"},
        {13.9f, true, false, 2, 480, "13"},     {4.5f, false, true, 1, 480, "4.5m"},
        {0.0f, false, true, 0, 800, ""},        {3.5f, false, false, 0, 800, "11ft"},  // metres shown as feet steps
    };
    for (const Case& c : cases) {
        WarningPanelInput in = PanelInput(c.width, c.width == 800 ? 480 : 272);
        in.warningType = 22;
        in.warningValue = c.value;
        in.valueImperial = c.imperial;
        in.heightsInMetres = c.metresShown;
        EXPECT_EQ(c.want, BridgeHeightText(in, c.layout)) << c.value;
    }
}

// The distance is given in metres, and unit 0, 1 or 2 selects metres, yards or feet. Conversion
// cuts the fraction: 1000 m is 1093.6 yd and shows 1093. The label says "near" only at 0, while
// the single layout's line does so below 100, hence the two results for 99.
TEST(WarningPanel, RestrictionDistances) {
    struct Case {
        int32_t distance;
        int unit;
        const char* label;    // compact label and double-layout number
        const char* single;   // the single layout's distance line
    } cases[] = {
        {100, 0, "100", "100m"}, {99, 0, "99", "near"},     {0, 0, "near", "near"},
        {1000, 1, "1093", "1093yd"}, {1000, 2, "3280", "3280ft"},
        // Beyond 16 bits the whole value counts.
        {40000, 0, "40000", "40000m"},
    };
    for (const Case& c : cases) {
        WarningPanelInput in = PanelInput();
        in.restrictionActive = 1;
        // The low bits hold the kind, and the value sits from bit 16 up in hundredths, so 1200
        // means 12 t.
        in.restrictionFlags = 1u | (1200u << 16);  // kind 1, 12 t
        in.restrictionDistance = c.distance;
        in.distanceUnit = c.unit;
        EXPECT_EQ(c.label, RestrictionDistanceLabel(in)) << c.distance;
        test::RecordingMapDrawer d = PanelDrawer();
        DrawWarningPanel(d, in, 0, true, false);
        EXPECT_TRUE(Has(Texts(d), c.single)) << c.distance;
    }
}

// The restriction distance is filled in but no restriction is active, so it must not appear beside
// the camera name.
TEST(WarningPanel, CameraAloneShowsNoDistanceLine) {
    WarningPanelInput in = PanelInput();
    in.warningShown = 1;
    in.warningType = 13;
    in.restrictionDistance = 500;
    test::RecordingMapDrawer d = PanelDrawer();
    DrawWarningPanel(d, in, 0, true, false);
    EXPECT_EQ(std::vector<std::string>{"cam13"}, Texts(d));
}

// The kind in the low bits chooses the sign, with two refinements. Kind 5 uses its value as a
// selector, so 1 gives frame 37 and 22 gives 39. Kind 12 uses the sub-kind from bit 8 up, so 7
// gives 41. Kind 0 without a value falls back to frame 31, and unknown kinds or sub-kinds draw no
// sign.
TEST(WarningPanel, RestrictionFrames) {
    struct Case {
        uint32_t flags;
        int frame;  // -1 none
    } cases[] = {
        {0u | (380u << 16), 21}, {0u, 31},  {4u | (1200u << 16), 29}, {5u | (1u << 16), 37}, {5u | (22u << 16), 39},
        {5u | (3u << 16), 35},   {6u, 31},  {12u | (7u << 8), 41},      {12u | (6u << 8), 43}, {12u | (10u << 8), 45},
        {12u | (3u << 8), 47},   {12u | (2u << 8), 49}, {12u | (8u << 8), 51}, {12u | (9u << 8), -1}, {9u, -1},
        // Limits as cards carry them (bit 6: the limit applies) keep their
        // own signs; only kind 6 is the class plate (frame 31 without value).
        {0x1040u | (320u << 16), 21}, {0x41u | (1200u << 16), 23}, {0x46u, 31},
    };
    for (const Case& c : cases) {
        WarningPanelInput in = PanelInput();
        in.restrictionActive = 1;
        in.restrictionFlags = c.flags;
        test::RecordingMapDrawer d = PanelDrawer();
        DrawWarningPanel(d, in, 0, false, false);
        const std::vector<int> frames = Frames(d, kWarn);
        if (c.frame < 0) {
            EXPECT_TRUE(frames.empty()) << std::hex << c.flags;
        } else {
            // Comparing with a one-element list also fails when a second sign is drawn.
            EXPECT_EQ(std::vector<int>{c.frame}, frames) << std::hex << c.flags;
        }
    }
}

// The percentage uses the same hundredths as the weights, so 1200 reads 12%. A value of 0 means
// not given, and the sign then stays without a number.
TEST(WarningPanel, KindTwelvePercentages) {
    WarningPanelInput in = PanelInput();
    in.restrictionActive = 1;
    in.restrictionFlags = 12u | (7u << 8) | (1200u << 16);
    test::RecordingMapDrawer d = PanelDrawer();
    DrawWarningPanel(d, in, 0, false, false);
    EXPECT_TRUE(Has(Texts(d), "12%"));
    in.restrictionFlags = 12u | (7u << 8);
    // A new recorder keeps the calls of the first drawing out of the second check.
    test::RecordingMapDrawer zero = PanelDrawer();
    DrawWarningPanel(zero, in, 0, false, false);
    EXPECT_FALSE(Has(Texts(zero), "0%"));
}

TEST(WarningPanel, ValueTextIsNarrowedToItsField) {
    WarningPanelInput in = PanelInput();
    in.restrictionActive = 1;
    in.restrictionFlags = 1u | (1250u << 16);  // "12.5t" at size 30: 75 px in a 64 px field
    test::RecordingMapDrawer d = PanelDrawer();
    DrawWarningPanel(d, in, 0, false, false);
    // The recorder measures half a cell a character: 5 x 15 = 75 at 30,
    // 5 x 12 = 60 from cell width 25 on; the height stays.
    bool seen = false;
    // Other texts are skipped, so the flag is needed: without it the test would pass if the value
    // were never drawn.
    for (const auto& c : d.Of("text")) {
        if (c.text != "12.5t") continue;
        seen = true;
        // 25 is the widest cell that fits: half of 26 is 13, and 5 x 13 = 65 exceeds the 64 pixel
        // field.
        EXPECT_EQ(25, c.width);
        EXPECT_EQ(30, c.style);
    }
    EXPECT_TRUE(seen);
}

// Only the value changes between the two drawings, which places the limit of the school sign
// between 9.9 and 10. From 10 on the same warning type falls back to the default pictogram.
TEST(WarningPanel, SchoolSignAtNinePointNineAndAtTen) {
    WarningPanelInput in = PanelInput();
    in.warningShown = 1;
    in.warningType = 5;
    in.warningValue = 9.9f;
    test::RecordingMapDrawer school = PanelDrawer();
    DrawWarningPanel(school, in, 1, true, false);
    EXPECT_EQ((std::vector<int>{6, 18}), Frames(school, kWarn));  // overlay, no blink
    in.warningValue = 10;
    test::RecordingMapDrawer plain = PanelDrawer();
    DrawWarningPanel(plain, in, 1, true, false);
    EXPECT_EQ((std::vector<int>{0, 9}), Frames(plain, kWarn));  // default pictogram, blinks
}

// A route together with a lane row selects the compact layout. Height and distance appear without
// units, 380 as 3.8 and 250 as it is, and type 13 takes the name cam10 here, not cam13 as in the
// single layout.
TEST(WarningPanel, CompactLayoutWhileTheLaneBarShows) {
    WarningPanelInput in = PanelInput(480, 272);
    in.hasRoute = true;
    in.laneRows = 1;
    in.warningShown = 1;
    in.warningType = 13;
    in.restrictionActive = 1;
    in.restrictionFlags = 0u | (380u << 16);
    in.restrictionDistance = 250;
    test::RecordingMapDrawer d = PanelDrawer();
    DrawWarningPanel(d, in, 0, true, true);
    EXPECT_EQ((std::vector<std::string>{"3.8", "cam10", "250"}), Texts(d));
    std::vector<int> frames = Frames(d, kWarn);
    EXPECT_EQ((std::vector<int>{2, 22}), frames);  // camera variant 2, sign f + 1 on small screens
}

// The edges belong to the box: on the wide screen the single box reaches x = 171 and spans y from
// 480 - 97 - 217 = 166 to 383. In the compact layout a second warning doubles the width, so x =
// 225 hits with both shown while 150 already misses with one.
TEST(WarningPanel, HitTest) {
    struct Case {
        const char* what;
        int w, h;
        bool route;
        bool camera, restriction;
        int x, y;
        bool want;
    } cases[] = {
        {"single, inside the top left corner", 800, 480, false, true, false, 1, 480 - 97 - 217, true},
        {"single, bottom right corner", 800, 480, false, true, false, 171, 480 - 97, true},
        {"single, just right of it", 800, 480, false, true, false, 172, 300, false},
        {"single, just above it", 800, 480, false, true, false, 50, 480 - 97 - 218, false},
        {"compact, one box", 800, 480, true, true, false, 113, 110, true},
        {"compact, one box: beyond", 800, 480, true, true, false, 150, 50, false},
        {"compact, both: double width", 800, 480, true, true, true, 225, 50, true},
        {"compact, both on a small screen", 480, 272, true, true, true, 141, 71, true},
        {"compact, both on a small screen: beyond", 480, 272, true, true, true, 142, 50, false},
        {"double layout tests the single box", 480, 272, false, true, true, 138, 272 - 53, true},
    };
    for (const Case& c : cases) {
        WarningPanelInput in = PanelInput(c.w, c.h);
        in.hasRoute = c.route;
        // The lane row follows the route flag, so that one column switches between the compact
        // layout and the others.
        in.laneRows = c.route ? 1 : 0;
        in.warningShown = c.camera ? 1 : 0;
        // Both distances are non-zero because a camera at distance 0 can't be hit, as checked
        // after the loop.
        in.cameraDistance = 300;
        in.restrictionActive = c.restriction ? 1 : 0;
        in.restrictionDistance = 200;
        EXPECT_EQ(c.want, HitTestWarningPanel(in, c.x, c.y, c.camera, false)) << c.what;
    }
    WarningPanelInput hidden = PanelInput();
    hidden.warningShown = 1;
    hidden.cameraDistance = 0;
    EXPECT_FALSE(HitTestWarningPanel(hidden, 10, 300, true, false));
    // The last argument turns on zone mode, in which the panel can be hit even with a camera
    // distance of 0.
    EXPECT_TRUE(HitTestWarningPanel(hidden, 10, 300, true, true));  // zone mode
    WarningPanelInput restriction = PanelInput();
    restriction.restrictionActive = 1;
    restriction.restrictionDistance = 100;
    // The point lies inside the single box, so the miss comes from the edition alone: a
    // restriction without a camera can be hit only in a truck edition.
    EXPECT_FALSE(HitTestWarningPanel(restriction, 10, 300, false, false));  // not a truck edition
    restriction.truckEdition = true;
    EXPECT_TRUE(HitTestWarningPanel(restriction, 10, 300, false, false));
}

}  // namespace
}  // namespace nav
