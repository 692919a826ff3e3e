// Scale levels and the lookup rules of the draw styles.
#include <gtest/gtest.h>

#include "test_styles.h"

namespace nav {
namespace {

// A level's upper bound belongs to it: 3000000 is still level 1 and 3000001 already level 0.
// Larger scales give lower levels, and scales below the last level's, even 0, stay at level 9.
TEST(ScaleLevelsTest, FindLevel) {
    test::TestStyles s;
    struct Case {
        uint32_t scale;
        int level;
    };
    const Case cases[] = {{5000000, 0}, {3000001, 0}, {3000000, 1}, {1000000, 1}, {750000, 2},
                          {20000, 6},   {15000, 7},   {7500, 8},    {2500, 9},    {1, 9},
                          {0, 9},       {UINT32_MAX, 0}};
    for (const Case& c : cases) EXPECT_EQ(s.FindLevel(c.scale), c.level) << c.scale;
}

TEST(ScaleLevelsTest, ScalesAndDetailLevels) {
    test::TestStyles s;
    // There are ten levels, so 12 is past the end and answers with the last level's scale.
    EXPECT_EQ(s.GetScale(12), 2500u);
    EXPECT_EQ(s.GetScale(0), 5000000u);
    EXPECT_EQ(s.GetLevelCount(), 10);
    // Each limit is tested on both sides, because the limit itself belongs to the finer detail
    // level: 35000 is detail 0 and 35001 is detail 1.
    const struct {
        uint32_t scale;
        int detail;
    } cases[] = {{35000, 0}, {35001, 1}, {175000, 1}, {175001, 2}, {750000, 2},
                 {750001, 3}, {3000000, 3}, {3000001, 4}, {2500, 0}};
    for (const auto& c : cases) {
        s.SetScale(c.scale);
        EXPECT_EQ(s.GetDetailLevel(), c.detail) << c.scale;
    }
}

TEST(DrawStylesTest, IndexesBeyondATableGetItsDefault) {
    test::TestStyles s;
    s.SetScale(20000);
    const MapLineStyle* road = nullptr;
    s.GetRoadStyle(0, &road);
    EXPECT_EQ(road->width, 4);
    // The one-way class lies beyond the five road classes.
    s.GetRoadStyle(kOneWayRoadClass, &road);
    // The pointers are compared, not the contents: an index below the table and one beyond it must
    // lead to the same default entry.
    const MapLineStyle* fallback = nullptr;
    s.GetRoadStyle(-1, &fallback);
    EXPECT_EQ(road, fallback);
    EXPECT_EQ(road->width, 0);
    const MapFillStyle* area = nullptr;
    const MapFillStyle* other = nullptr;
    // The area table ends at 63, so 64 and 1000 share the default while 63 has an entry of its
    // own.
    s.GetAreaStyle(64, &area);
    s.GetAreaStyle(1000, &other);
    EXPECT_EQ(area, other);
    s.GetAreaStyle(63, &other);
    EXPECT_NE(area, other);
}

TEST(DrawStylesTest, OutlinesOnlyWhereWiderThanTheRoad) {
    test::TestStyles s;
    s.SetScale(20000);
    EXPECT_TRUE(s.HasRoadOutline(0));
    EXPECT_FALSE(s.HasRoadOutline(1));  // as wide as the road
    EXPECT_FALSE(s.HasRoadOutline(2));
    // Class 5 is the first beyond the table and -1 lies before it; neither may report an outline.
    EXPECT_FALSE(s.HasRoadOutline(5));
    EXPECT_FALSE(s.HasRoadOutline(-1));
}

TEST(DrawStylesTest, RoadLabelFrameBeyondTheTable) {
    test::TestStyles s;
    const MapLabelFrame* frame = nullptr;
    const MapTextStyle* text = nullptr;
    // Beyond the table the frame stays null until a default is set, whereas the text style is
    // there from the start. Callers therefore have to check the frame.
    s.GetRoadLabelStyle(9, &frame, &text);
    EXPECT_EQ(frame, nullptr);
    ASSERT_NE(text, nullptr);
    MapLabelFrame box;
    box.kind = kLabelFrameBox;
    s.SetDefaultLabelFrame(box);
    s.GetRoadLabelStyle(9, &frame, &text);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->kind, kLabelFrameBox);
}

TEST(DrawStylesTest, IconTablesAnswerBySize) {
    test::TestStyles s;
    // The answer depends on the table sizes alone: ten feature icons make 9 the last valid index,
    // eighteen sign icons 17, and an empty table has not even index 0.
    EXPECT_TRUE(s.HasFeatureIcon(9));
    EXPECT_FALSE(s.HasFeatureIcon(10));
    EXPECT_TRUE(s.HasSignIcon(17));
    EXPECT_FALSE(s.HasSignIcon(18));
    EXPECT_FALSE(s.HasExtraIcon(0));
}

}  // namespace
}  // namespace nav
