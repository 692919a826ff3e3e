// The lane bar: box, edges, dividers and green lines for lane blocks on the
// three screen sizes, the simplified bar from 6437 m, nine lanes or more,
// the truck rule and damaged counts; pictures of the cases are written to
// review/ beside the test for a look.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nav/screens/map/widgets/lane_bar.h"
#include "recording_drawer.h"
#include "review_png.h"

namespace nav {
namespace {

using Line = std::vector<PixelPoint>;
using test::WritePng;

// Writes a polyline as "(x,y)(x,y)" so that a whole path compares as one string and a failure
// prints it readably. The order of the points counts, and a line without points gives an empty
// string.
std::string Str(const Line& l) {
    std::string s;
    for (const PixelPoint& p : l) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}
// Puts each line in brackets, so "[(4,110)(4,225)][(64,110)(64,225)]" is two lines. The order of
// the lines counts too, and no lines at all gives "", which the three-row case expects for its
// dividers.
std::string Str(const std::vector<Line>& lines) {
    std::string s;
    for (const Line& l : lines) s += "[" + Str(l) + "]";
    return s;
}

// Builds the input for one lane block. In the masks the top bit is lane 0, so 0x6000 is lanes 1
// and 2. Mask 0 belongs to the bottom row of the picture and later masks to the rows above it.
LaneBarInput Block(int width, int height, int rows, int lanes, std::vector<uint16_t> masks,
                   std::vector<uint16_t> rec, int32_t distance = 500) {
    LaneBarInput in;
    in.screenWidth = width;
    in.screenHeight = height;
    // Only two bar heights are used: 70 for the 800 pixel screen and 39 for the smaller ones, the
    // 320 wide included.
    in.infoBarHeight = width == 800 ? 70 : 39;
    in.block.distance = distance;
    in.block.rows = static_cast<uint8_t>(rows);
    in.block.lanes = static_cast<uint8_t>(lanes);
    // The block is filled for three rows at most, so further list entries are dropped. Rows
    // without an entry keep what LaneBarInput starts with.
    for (size_t k = 0; k < masks.size() && k < 3; ++k) in.block.laneMasks[k] = masks[k];
    for (size_t k = 0; k < rec.size() && k < 3; ++k) in.block.recommended[k] = rec[k];
    return in;
}

// One layout and what it must give. The three path strings are in the form Str writes, so a moved
// point, a missing line or a changed order fails the case.
struct LaneCase {
    const char* what;
    LaneBarInput in;
    int boxWidth;
    const char* edges;
    const char* dividers;
    const char* green;
};

TEST(LaneBar, Cases) {
    // 480 x 272: lane width 20, box 130 high from y 102, rows start at 110.
    LaneBarInput truck1 = Block(480, 272, 1, 3, {0xE000}, {0xA000});
    // The green lanes are 0 and 2 (0xA000), the outer two of three, so the cases can tell which of
    // them the rule takes away. The other truck inputs are copies of this one with a single field
    // changed, or repeat its flags.
    truck1.truckEdition = truck1.truckMode = truck1.laneFlag = true;
    truck1.nextLinkBit = 1;
    LaneBarInput truck0 = truck1;
    truck0.nextLinkBit = 0;
    // Lane 1 alone is recommended here. The rule may take away one of several green lines but must
    // leave a lone one standing.
    LaneBarInput truckOne = Block(480, 272, 1, 3, {0xE000}, {0x4000});
    truckOne.truckEdition = truckOne.truckMode = truckOne.laneFlag = true;
    LaneBarInput notTruck = truck1;
    notTruck.truckMode = false;
    // How the numbers arise at 480 x 272: three lanes give a box of 3 * 20 + 8 = 68, with edges at
    // x 4 and 64, dividers at 24 and 44, and green lines in the lane middles 14, 34 and 54. One
    // row runs from y 110 to 225. Two rows take 45 each, 110 to 155 and 180 to 225, and the bends
    // lie in the 25 between.
    const LaneCase cases[] = {
        {"three lanes, 1 and 2 recommended", Block(480, 272, 1, 3, {0xE000}, {0x6000}), 68,
         "[(4,110)(4,225)][(64,110)(64,225)]", "[(24,110)(24,225)][(44,110)(44,225)]",
         "[(34,110)(34,225)][(54,110)(54,225)]"},
        {"lane 3 ends: bends to the nearest lane on its left",
         Block(480, 272, 2, 4, {0xE000, 0xF000}, {0x0000, 0x1000}), 88,
         "[(4,110)(4,155)(4,180)(4,225)][(84,110)(84,155)(64,180)(64,225)]",
         "[(24,110)(24,155)(24,180)(24,225)][(44,110)(44,155)(44,180)(44,225)][(64,110)(64,155)]",
         "[(74,110)(74,155)(54,180)(54,225)]"},
        {"lane 3 ends: bends to the recommended lane on its right; lane 4 only below gets none",
         Block(480, 272, 2, 5, {0xE800, 0xF800}, {0x0800, 0x1000}), 108,
         "[(4,110)(4,155)(4,180)(4,225)][(104,110)(104,155)(64,180)(64,225)]",
         "[(24,110)(24,155)(24,180)(24,225)][(44,110)(44,155)(44,180)(44,225)][(64,110)(64,155)][(84,110)(84,155)]",
         "[(74,110)(74,155)(94,180)(94,225)]"},
        {"6436 m: the full schematic", Block(480, 272, 1, 3, {0xE000}, {0x6000}, 6436), 68,
         "[(4,110)(4,225)][(64,110)(64,225)]", "[(24,110)(24,225)][(44,110)(44,225)]",
         "[(34,110)(34,225)][(54,110)(54,225)]"},
        {"6437 m: the simple bar marks every lane", Block(480, 272, 1, 3, {0xE000}, {0x6000}, 6437), 68,
         "[(4,110)(4,225)][(64,110)(64,225)]", "[(24,110)(24,225)][(44,110)(44,225)]",
         "[(14,110)(14,225)][(34,110)(34,225)][(54,110)(54,225)]"},
        {"ten lanes, lane 0 recommended: lanes 0-7, no right edge", Block(480, 272, 1, 10, {0xFFC0}, {0x8000}),
         168, "[(4,110)(4,225)]",
         "[(24,110)(24,225)][(44,110)(44,225)][(64,110)(64,225)][(84,110)(84,225)][(104,110)(104,225)][(124,110)(124,225)][(144,110)(144,225)]",
         "[(14,110)(14,225)]"},
        {"ten lanes, lane 9 recommended: lanes 2-9 shifted, no left edge", Block(480, 272, 1, 10, {0xFFC0}, {0x0040}),
         168, "[(164,110)(164,225)]",
         "[(4,110)(4,225)][(24,110)(24,225)][(44,110)(44,225)][(64,110)(64,225)][(84,110)(84,225)][(104,110)(104,225)][(124,110)(124,225)][(144,110)(144,225)]",
         "[(154,110)(154,225)]"},
        {"truck rule, link bit 1: the last lane's line goes", truck1, 68, "[(4,110)(4,225)][(64,110)(64,225)]",
         "[(24,110)(24,225)][(44,110)(44,225)]", "[(14,110)(14,225)]"},
        {"truck rule, link bit 0: lane 0's line goes", truck0, 68, "[(4,110)(4,225)][(64,110)(64,225)]",
         "[(24,110)(24,225)][(44,110)(44,225)]", "[(54,110)(54,225)]"},
        {"truck rule with one green lane changes nothing", truckOne, 68, "[(4,110)(4,225)][(64,110)(64,225)]",
         "[(24,110)(24,225)][(44,110)(44,225)]", "[(34,110)(34,225)]"},
        {"no truck mode: both lines", notTruck, 68, "[(4,110)(4,225)][(64,110)(64,225)]",
         "[(24,110)(24,225)][(44,110)(44,225)]", "[(14,110)(14,225)][(54,110)(54,225)]"},
        // 800 x 480: lane width 35, box 250 high from y 159, one row of 240.
        {"800 x 480, one row", Block(800, 480, 1, 2, {0xC000}, {0x4000}), 78, "[(4,167)(4,402)][(74,167)(74,402)]",
         "[(39,167)(39,402)]", "[(56,167)(56,402)]"},
        // 320 x 234: box 98 high from y 96, three rows of 22 with gaps of 11.
        {"320 x 234, three rows", Block(320, 234, 3, 1, {0x8000, 0x8000, 0x8000}, {0x8000, 0x8000, 0x8000}), 28,
         "[(4,104)(4,121)(4,137)(4,154)(4,170)(4,187)][(24,104)(24,121)(24,137)(24,154)(24,170)(24,187)]", "",
         "[(14,104)(14,121)(14,137)(14,154)(14,170)(14,187)]"},
    };
    for (const LaneCase& c : cases) {
        const LaneBarPicture p = LayOutLaneBar(c.in);
        // A bar that is not drawn ends the test here, because its paths would say nothing.
        ASSERT_TRUE(p.drawn) << c.what;
        EXPECT_EQ(c.boxWidth, p.boxWidth) << c.what;
        EXPECT_EQ(c.edges, Str(p.edges)) << c.what;
        EXPECT_EQ(c.dividers, Str(p.dividers)) << c.what;
        EXPECT_EQ(c.green, Str(p.green)) << c.what;
    }
}

// Checks the calls DrawLaneBar makes, where the table above checks only the computed layout. The
// input is the first case of that table, so the same x positions are expected.
TEST(LaneBar, BoxAndArrowheadsAreDrawn) {
    test::RecordingMapDrawer d;
    DrawLaneBar(d, Block(480, 272, 1, 3, {0xE000}, {0x6000}));
    const auto fills = d.Of("fill");
    ASSERT_EQ(1u, fills.size());
    EXPECT_EQ(1, fills[0].x);
    EXPECT_EQ(102, fills[0].y);
    EXPECT_EQ(68, fills[0].w);
    EXPECT_EQ(130, fills[0].h);
    EXPECT_EQ(PackRgb565(70, 70, 70), fills[0].colour);
    const auto lines = d.Of("polyline");
    // The indices below rest on the drawing order: 0 and 1 are edges, 2 and 3 dividers, 4 and 5
    // green lines.
    ASSERT_EQ(6u, lines.size());  // 2 edges, 2 dividers, 2 green
    EXPECT_EQ(3, lines[0].width);
    EXPECT_EQ(2, lines[2].width);
    EXPECT_EQ(1, lines[2].style);
    EXPECT_EQ(4, lines[4].width);
    EXPECT_EQ(PackRgb565(0, 255, 0), lines[4].colour);
    const auto heads = d.Of("hline");
    // Two green lines with six horizontal strokes each. The head of the line at x 34 is 12 wide at
    // y 110, where the line starts, and narrows to 2 wide at y 105, its tip.
    ASSERT_EQ(12u, heads.size());
    EXPECT_EQ(34 - 6, heads[0].x);
    EXPECT_EQ(12, heads[0].w);
    EXPECT_EQ(110, heads[0].y);
    EXPECT_EQ(34 - 1, heads[5].x);
    EXPECT_EQ(2, heads[5].w);
    EXPECT_EQ(105, heads[5].y);
}

// Three separate reasons for no bar: no rows, the switch, and no lanes in the mask.
TEST(LaneBar, NothingWithoutRowsOrWhenSwitchedOffOrWithoutLanes) {
    EXPECT_FALSE(LayOutLaneBar(Block(480, 272, 0, 3, {0xE000}, {0x6000})).drawn);
    LaneBarInput off = Block(480, 272, 1, 3, {0xE000}, {0x6000});
    off.switchedOff = true;
    EXPECT_FALSE(LayOutLaneBar(off).drawn);
    // At 7000 m the simple bar applies, which marks the lanes that exist and not the recommended
    // ones. With an empty lane mask nothing is left to mark, although two lanes are recommended.
    EXPECT_FALSE(LayOutLaneBar(Block(480, 272, 1, 3, {0x0000}, {0x6000}, 7000)).drawn);
}

// Counts from a damaged snapshot are taken as their largest values.
TEST(LaneBar, RowAndLaneCountsAreClamped) {
    // Nine rows become three, and of the 40 lanes eight are shown. Lane 0 is the recommended one,
    // so the window of eight starts at lane 0.
    const LaneBarPicture p = LayOutLaneBar(Block(480, 272, 9, 40, {0xFFFF, 0xFFFF, 0xFFFF}, {0x8000, 0x8000, 0x8000}));
    ASSERT_TRUE(p.drawn);
    EXPECT_EQ(8 * 20 + 8, p.boxWidth);
    // Lane 0 is recommended on all three rows, so its pieces join into one line with two points
    // for each row.
    ASSERT_EQ(1u, p.green.size());
    EXPECT_EQ(6u, p.green[0].size());  // three rows
}

// The test itself asks only that each file was written. How the bar looks is left to the eye;
// exact positions are checked in the tests above.
TEST(LaneBar, PicturesForReview) {
    const std::filesystem::path dir = std::filesystem::current_path() / "review";
    std::filesystem::create_directories(dir);
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{800, 480}, Size{480, 272}, Size{320, 240}, Size{320, 234}}) {
        std::vector<uint16_t> px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h), PackRgb565(200, 220, 200));
        Surface surface;
        // The surface draws straight into px, which WritePng then reads. A row is s.w * 2 bytes
        // because a pixel has 16 bits. The vector must not be resized while the surface is
        // attached.
        surface.Attach(nullptr, px.data(), s.w, s.h, s.w * 2, 0, 0);
        test::RecordingMapDrawer d(&surface);
        // The same block as the case in which lane 3 bends to its right, so bends, dividers and a
        // lane without a green line are all in the picture.
        DrawLaneBar(d, Block(s.w, s.h, 2, 5, {0xE800, 0xF800}, {0x0800, 0x1000}));
        const std::filesystem::path file = dir / ("lanebar_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
        WritePng(file, px, s.w, s.h);
        EXPECT_TRUE(std::filesystem::exists(file));
        surface.Free();
    }
}

}  // namespace
}  // namespace nav
