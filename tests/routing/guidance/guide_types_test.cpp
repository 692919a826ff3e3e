// The guidance records: clearing and the route status copy.
#include <gtest/gtest.h>

#include <memory>

#include "nav/guidance/guide_types.h"

namespace nav {
namespace {

TEST(GuideTypes, StatusCopyOwnsItsTexts) {
    auto source = std::make_unique<RouteStatus>();
    source->routeMatch = 1;
    source->x = 123;
    source->remainingDistance = 4567;
    source->manoeuvreCount = 2;
    source->manoeuvres[1].lineKind[0] = kLineName;
    source->manoeuvres[1].lineLength[0] = 3;
    source->manoeuvres[1].lineText[0][0] = u'A';
    source->lanes.present[2] = 0xE000;
    source->junctionView = 1;
    source->fix.latitude = 47.5;

    auto copy = std::make_unique<RouteStatus>();
    // Assign returns the record it was called on, not the source.
    EXPECT_EQ(&copy->Assign(*source), copy.get());
    EXPECT_EQ(copy->routeMatch, 1);
    EXPECT_EQ(copy->x, 123);
    EXPECT_EQ(copy->remainingDistance, 4567);
    EXPECT_EQ(copy->manoeuvreCount, 2);
    EXPECT_EQ(copy->lanes.present[2], 0xE000);
    EXPECT_EQ(copy->junctionView, 1);
    EXPECT_EQ(copy->fix.latitude, 47.5);

    // The guidance state goes on writing its buffers; the copy keeps its text.
    source->manoeuvres[1].lineText[0][0] = u'Z';
    source.reset();
    EXPECT_EQ(copy->manoeuvres[1].lineText[0][0], u'A');
    EXPECT_EQ(copy->manoeuvres[1].lineCount(), 1);
}

TEST(GuideTypes, ClearingLeavesBuffersButNoLines) {
    ManoeuvreRecord r;
    r.lineKind = {1, 4, 0};
    r.lineLength = {2, 5, 0};
    r.lineRef = {7, 8, 9};
    r.lineDirection = {'N', 0, 0};
    r.distance = 300;
    r.flag = 1;
    r.lineText[0][0] = u'x';
    // Two of the three lines are in use; the third has kind 0 and length 0 and does not count.
    EXPECT_EQ(r.lineCount(), 2);
    r.ClearTexts();
    EXPECT_EQ(r.lineCount(), 0);
    // An unused line has reference -1, while its direction and the other numbers go to 0.
    EXPECT_EQ(r.lineRef[1], -1);
    EXPECT_EQ(r.lineDirection[0], 0);
    EXPECT_EQ(r.distance, 0);
    EXPECT_EQ(r.flag, 0);

    SignpostInfo info;
    info.valid = 1;
    info.variant = 2;
    info.picture = {'G', 'J', 'V', '_', 'a', 'b', 'c'};
    info.country = {'G', 'B'};
    info.further[0] = 'x';
    info.texts.language = 3;
    info.texts.exitLength = 2;
    info.texts.length[1][3] = 9;
    info.texts.text[1][3][0] = u'q';
    // Items are counted by their length: in row 1 just entry 3 has one, so the count is 1.
    EXPECT_EQ(info.texts.ItemCount(1), 1);
    info.Clear();
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.variant, 0);
    EXPECT_EQ(info.picture[0], 0);
    EXPECT_EQ(info.country[0], 0);
    EXPECT_EQ(info.further[0], 0);
    EXPECT_EQ(info.texts.language, 0);
    EXPECT_EQ(info.texts.exitLength, 0);
    // With the lengths at 0 the text left in the buffer no longer counts, so readers must go by
    // the length and not by the characters.
    EXPECT_EQ(info.texts.ItemCount(1), 0);
    EXPECT_EQ(info.texts.text[1][3][0], u'q');  // buffers stay

    LaneRecord lanes;
    lanes.link = 4;
    lanes.present[0] = 0xC000;
    lanes.Clear();
    // A cleared record equals a newly made one, whose link is -1 and not 0.
    EXPECT_EQ(lanes, LaneRecord{});
    EXPECT_EQ(lanes.link, -1);
}

}  // namespace
}  // namespace nav
