#include <gtest/gtest.h>

#include <memory>

#include "nav/mapdb/geodesy.h"
#include "map_matcher.h"
#include "match_fix_filter.h"
#include "match_history.h"
#include "match_test_util.h"
#include "segment_projector.h"

namespace nav {
namespace {

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMapOrigin(0, 0);
        MatchRecord start;
        start.result = StartMatchResult(MapPoint{});
        history.Init(start);
        filter.Init(&projector, &history, &params, nullptr);
    }
    int Check(const MatchFix& f) { return filter.Check(f, &query); }

    MatchParams params;
    SegmentProjector projector;
    MatchHistory history;
    MatchFixFilter filter;
    MatchQuery query;
};

TEST_F(FilterTest, FirstValidFixReportsTheFixAtAnySpeed) {
    EXPECT_EQ(Check(test::FixEast(0, 90000, 45)), kVerdictFirst);
    const MatchRecord& r = filter.GetResult();
    EXPECT_EQ(r.result.type, kMatchNoRoad);
    MapPoint p;
    DegreesToMap(static_cast<double>(test::FixEast(0, 0).lonDeg), static_cast<double>(test::FixEast(0, 0).latDeg), &p);
    EXPECT_EQ(r.result.point, p);
    EXPECT_EQ(r.result.heading, 45);
    EXPECT_EQ(history.GetLast().result.type, kMatchNoRoad);
}

TEST_F(FilterTest, HoldAcceptAndStandstillVerdicts) {
    struct Step {
        int eastM;
        double speedMph;
        int verdict;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"20 km/h: 4 m held", {{0, 20000, -1}, {4, 20000, -2}}},
        {"20 km/h: 5 m accepted", {{0, 20000, -1}, {5, 20000, 0}}},
        {"5 km/h: 14 m held", {{0, 5000, -1}, {14, 5000, -2}}},
        {"5 km/h: 15 m accepted", {{0, 5000, -1}, {15, 5000, 0}}},
        // Two holds reach STOP_JUDGE: then a slow fix within 30 m is a
        // standstill, a faster one (above 10 km/h) is accepted, and one
        // beyond 30 m is accepted.
        {"standstill after two holds", {{0, 5000, -1}, {3, 5000, -2}, {6, 5000, -2}, {15, 5000, -2}, {30, 5000, -2}}},
        {"fast fix after holds", {{0, 5000, -1}, {3, 5000, -2}, {6, 5000, -2}, {15, 12000, 0}}},
        {"beyond the standstill radius", {{0, 5000, -1}, {3, 5000, -2}, {6, 5000, -2}, {31, 5000, 0}}},
        {"jump restarts", {{0, 5000, -1}, {1001, 5000, 0}}},
        {"no jump test at speed", {{0, 90000, -1}, {5000, 90000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentProjector frame;
        MatchHistory h;
        MatchRecord start;
        start.result = StartMatchResult(MapPoint{});
        h.Init(start);
        auto f = std::make_unique<MatchFixFilter>();
        f->Init(&frame, &h, &params, nullptr);
        for (const Step& s : c.steps) EXPECT_EQ(f->Check(test::FixEast(s.eastM, s.speedMph), &query), s.verdict) << s.eastM;
    }
}

TEST_F(FilterTest, AcceptedFixCarriesBearingAndDistance) {
    Check(test::FixEast(0, 30000, 10));
    ASSERT_EQ(Check(test::FixEast(40, 30000, 10)), kVerdictMatch);
    EXPECT_EQ(query.heading, 90);  // east, from the points, not the course
    EXPECT_DOUBLE_EQ(query.travelledM, 40);
    EXPECT_EQ(filter.holdCount(), 0);
}

// A second apart and close together, two fixes of a moving receiver say
// little by their positions: its course and speed give the heading and the
// distance. Fixes far enough apart keep their bearing; a receiver below
// the standstill speed keeps both.
TEST_F(FilterTest, MovingReceiverCourseAndSpeedBetweenCloseFixes) {
    struct Case {
        const char* name;
        int eastM;
        double speedMph;
        int heading;
        double travelledM;
    };
    const Case cases[] = {
        {"12 m at 36 km/h, course 80", 12, 36000, 80, 10},
        {"40 m at 36 km/h: the bearing", 40, 36000, 90, 10},
        {"16 m at 9 km/h: the points", 16, 9000, 90, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Check(test::FixEast(0, c.speedMph, 80, 0));
        ASSERT_EQ(Check(test::FixEast(c.eastM, c.speedMph, 80, 1)), kVerdictMatch);
        EXPECT_EQ(query.heading, c.heading);
        EXPECT_NEAR(query.travelledM, c.travelledM, 1e-9);
    }
}

TEST_F(FilterTest, JumpRestartsFromTheNewPoint) {
    Check(test::FixEast(0, 5000, 90));
    ASSERT_EQ(Check(test::FixEast(1001, 5000, 270)), kVerdictMatch);
    const MatchRecord& last = history.GetLast();
    EXPECT_EQ(last.result.type, kMatchNoRoad);
    EXPECT_DOUBLE_EQ(last.travelledM, 1001);
    EXPECT_EQ(last.result.point, query.point);
    EXPECT_EQ(query.heading, 270);  // the course, not the bearing of the jump
    EXPECT_DOUBLE_EQ(query.travelledM, 0);
}

TEST_F(FilterTest, InvalidFixes) {
    MatchFix bad = test::FixEast(0, 5000);
    bad.valid = 0;
    EXPECT_EQ(Check(bad), kVerdictFirst);  // before any valid fix
    EXPECT_EQ(Check(test::FixEast(0, 5000)), kVerdictFirst);
    // No roads to reckon along: give up, and stay given up until a valid fix.
    EXPECT_EQ(Check(bad), kVerdictNone);
    EXPECT_EQ(Check(bad), kVerdictNone);
    bad.valid = 2;  // only exactly 1 is valid
    EXPECT_EQ(Check(bad), kVerdictNone);
    EXPECT_EQ(Check(test::FixEast(20, 5000)), kVerdictMatch);
}

TEST_F(FilterTest, FrameIsSetOnTheFirstFixInTileZero) {
    // A fix in tile 0/0 with an untouched frame must still measure.
    MatchFix f;
    f.lonDeg = 0.0001f;
    f.latDeg = 0.0001f;
    f.speedMph = 20000;
    f.valid = 1;
    EXPECT_EQ(Check(f), kVerdictFirst);
    f.lonDeg = 0.0003f;  // about 22 m east
    EXPECT_EQ(Check(f), kVerdictMatch);
    EXPECT_NEAR(query.travelledM, 22, 1.5);
}

}  // namespace
}  // namespace nav
