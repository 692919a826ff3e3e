#include <gtest/gtest.h>

#include <cmath>

#include "map_matcher.h"
#include "match_history.h"
#include "match_selector.h"
#include "segment_projector.h"

namespace nav {
namespace {

// Map units are metres here: an identity frame.
class ScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const double identity[4] = {1, 0, 0, 1};
        projector.SetSegment(identity);
        MatchRecord start;
        start.result = StartMatchResult(MapPoint{});
        history.Init(start);
        scorer.Init(&projector, &history, &params);
        selector.Init(&projector, &history, &params);
    }
    ScoredCandidate Line(std::vector<MapPoint> pts, LinkRef ref = {5, 5, 0x8001}) {
        ScoredCandidate c;
        c.column = ref.column;
        c.row = ref.row;
        c.word = ref.word;
        c.points = std::move(pts);
        return c;
    }
    float ScoreOf(ScoredCandidate c, MapPoint p, int heading, MapPoint previous = {}) {
        MatchQuery q;
        q.point = p;
        q.previous = previous;
        q.heading = heading;
        std::vector<ScoredCandidate> v{std::move(c)};
        scorer.Score(q, &v, 0);
        last = v[0];
        return v[0].score;
    }

    MatchParams params;
    SegmentProjector projector;
    MatchHistory history;
    MatchScorer scorer;
    MatchSelector selector;
    ScoredCandidate last;
};

TEST_F(ScoreTest, DistanceAgainstHeading) {
    struct Case {
        const char* name;
        MapPoint p;
        int heading;
        float score;
    };
    // A road due north along x = 0; the fix's distance is its x.
    const Case cases[] = {
        {"30 m away, 30 degrees off", {30, 500}, 30, 50.0f},
        {"on the road, on course", {0, 500}, 0, 100.0f},
        {"61 m away", {61, 500}, 0, -1.0f},
        {"10 m away, 61 degrees off", {10, 500}, 61, -300.0f},
        {"heading across north", {0, 500}, 350, 0.5f * 100 + 0.5f * 100 * (1 - 10.0f / 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ScoreOf(Line({{0, 0}, {0, 1000}}), c.p, c.heading), c.score, 0.01);
    }
}

// Zero thresholds (the scorer's parameters come from outside) admit only
// an exact fit: no score may be NaN, which every comparison lets through.
TEST_F(ScoreTest, ZeroThresholdsGiveNumbersNotNaN) {
    struct Case {
        const char* name;
        int32_t distTh;
        uint16_t angleTh;
        MapPoint p;
        int heading;
        float score;
    };
    const Case cases[] = {
        {"distance threshold 0, on the road", 0, 60, {0, 500}, 0, 100.0f},
        {"distance threshold 0, 1 m away", 0, 60, {1, 500}, 0, -1.0f},
        {"angle threshold 0, on course", 60, 0, {0, 500}, 0, 100.0f},
        {"angle threshold 0, 10 degrees off", 60, 0, {0, 500}, 10, -300.0f},
        {"both 0, exact", 0, 0, {0, 500}, 0, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.idenDistTh = c.distTh;
        params.idenAngleTh = c.angleTh;
        const float score = ScoreOf(Line({{0, 0}, {0, 1000}}), c.p, c.heading);
        EXPECT_FALSE(std::isnan(score));
        EXPECT_EQ(score, c.score);
    }
}

TEST_F(ScoreTest, AnchorLinkKeepsARunningMean) {
    const LinkRef link{3, 4, 0x8007};
    MatchRecord anchor;
    anchor.result.type = kMatchFirm;
    anchor.result.link = link;
    history.SetAnchor(anchor);
    ScoredCandidate c = Line({{0, 0}, {0, 1000}}, link);
    c.scoreSum = 140;  // earlier scores 60 and 80
    c.scoreCount = 1;
    // 30 m off and 42 degrees off: a new score of 40.
    EXPECT_NEAR(ScoreOf(c, {30, 500}, 42), 0.25f * 70 + 0.75f * 40, 0.01);
    EXPECT_NEAR(last.scoreSum, 180, 0.01);
    EXPECT_EQ(last.scoreCount, 2);
}

TEST_F(ScoreTest, LastSegmentAllowsOneMetreBeyondItsEnd) {
    // A 100 m segment towards (60, 80); along-road position of (61, 80) is
    // 100.6 m, of (61, 81) 101.4 m.
    ScoreOf(Line({{0, 0}, {60, 80}}), {61, 80}, 37);
    EXPECT_EQ(last.projects, 1);
    ScoreOf(Line({{0, 0}, {60, 80}}), {61, 81}, 37);
    EXPECT_EQ(last.projects, 0);
}

TEST_F(ScoreTest, ShortWrongWaySegmentIsForgiven) {
    // Going north; a kink that points back south lies between the previous
    // fix and the nearest segment.
    const MapPoint previous{0, 10};
    EXPECT_GT(ScoreOf(Line({{0, 0}, {0, 50}, {0, 48}, {0, 100}}), {3, 80}, 0, previous), 0);
    EXPECT_EQ(ScoreOf(Line({{0, 0}, {0, 52}, {0, 48}, {0, 100}}), {3, 80}, 0, previous), -300);
}

struct ChoiceRow {
    float score;
    float headingDiff;
    float along;
    uint8_t roadWalk;
    float trackMean;
};

class ChooseTest : public ScoreTest {
protected:
    MatchChoice Choose(const std::vector<ChoiceRow>& rows, int mode, int anchorRow = -1) {
        selector.scored().clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            ScoredCandidate c = Line({{0, 0}, {0, 100}}, LinkRef{1, 1, static_cast<uint16_t>(0x8000 | (i + 1))});
            c.score = rows[i].score;
            c.headingDiff = rows[i].headingDiff;
            c.alongDiffM = rows[i].along;
            c.roadWalk = rows[i].roadWalk;
            c.trackMean = rows[i].trackMean;
            c.projects = 1;
            if (static_cast<int>(i) == anchorRow) {
                MatchRecord anchor;
                anchor.result.type = kMatchFirm;
                anchor.result.link = c.ref();
                history.SetAnchor(anchor);
            }
            selector.scored().push_back(c);
        }
        return selector.Choose(mode);
    }
};

TEST_F(ChooseTest, Table) {
    struct Case {
        const char* name;
        std::vector<ChoiceRow> rows;
        int mode;
        int anchorRow;
        int answer;
        int index;
    };
    const Case cases[] = {
        {"clear winner from the tile scan", {{90, 0, 1000, 0, 0}, {40, 0, 1000, 0, 0}}, 0, -1, 1, 0},
        {"two close scores, similar headings", {{80, 10, 1000, 0, 0}, {70, 30, 1000, 0, 0}}, 0, -1, 0, 0},
        {"road walk prefers the better placed", {{80, 10, 30, 1, 0}, {60, 20, 5, 1, 0}}, 0, -1, 2, 1},
        {"kept link placed too far", {{35, 0, 25, 1, 0}}, 0, 0, 0, 0},
        {"kept link placed well", {{35, 0, 15, 1, 0}}, 0, 0, 1, 0},
        {"near a junction", {{50, 0, 1000, 1, 0}, {20, 0, 1000, 1, 0}}, 1, -1, 3, 0},
        {"sorted by score first", {{40, 0, 1000, 0, 0}, {90, 0, 1000, 0, 0}}, 0, -1, 1, 0},
        {"nothing sure", {{25, 0, 1000, 0, 0}}, 0, -1, 0, 0},
        {"two unsure, headings apart", {{70, 0, 1000, 0, 0}, {60, 90, 1000, 0, 0}}, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const MatchChoice ch = Choose(c.rows, c.mode, c.anchorRow);
        EXPECT_EQ(ch.answer, c.answer);
        EXPECT_EQ(ch.index, c.index);
    }
}

TEST(SecondsBetween, Dates) {
    struct Case {
        MatchDateTime a, b;
        int64_t seconds;
    };
    const Case cases[] = {
        {{2024, 6, 14, 8, 0, 0}, {2024, 6, 14, 8, 10, 1}, 601},
        {{2024, 2, 28, 23, 59, 59}, {2024, 3, 1, 0, 0, 0}, 86401},  // leap day
        {{2023, 12, 31, 23, 59, 59}, {2024, 1, 1, 0, 0, 0}, 1},
        {{2024, 1, 1, 0, 0, 0}, {2023, 1, 1, 0, 0, 0}, 0},  // b's year earlier
        {{2000, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, 0},  // invalid year
        {{2024, 13, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SecondsBetween(c.a, c.b), c.seconds);
}

TEST_F(ScoreTest, PlacesTheFootAndMeasuresWhatRemains) {
    const FootPlacement f = PlaceOnPolyline({{0, 0}, {0, 100}, {100, 100}}, {10, 60});
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.foot, (MapPoint{0, 60}));
    EXPECT_EQ(f.heading, 0);
    EXPECT_EQ(f.remainingM, 40 + 100);
}

// What remains of a link of many short segments is its whole length, as
// the scorer measures it, not the sum of whole metres per segment (a
// hundred 1.4 m steps would count as 100 m).
TEST_F(ScoreTest, RemainingLengthOfManyShortSegments) {
    std::vector<MapPoint> stairs;
    for (int i = 0; i <= 100; ++i) stairs.push_back({i, i});
    const FootPlacement f = PlaceOnPolyline(stairs, {0, 0});
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.remainingM, 141);
}

// Firm matches teach the offset between fixes and road; the unmatched
// fixes of a run are moved by it until the run is older than 600 s.
TEST_F(ScoreTest, OffsetIsLearnedAndAgesOut) {
    auto query = [](MapPoint p, int second) {
        MatchQuery q;
        q.point = p;
        q.previous = MapPoint{p.x, p.y - 10};
        q.heading = 0;
        q.travelledM = 10;
        q.time = MatchDateTime{2024, 6, 14, 8, static_cast<uint8_t>(second / 60 % 60), static_cast<uint8_t>(second % 60)};
        return q;
    };
    auto road = [&](int x, uint16_t word) {
        MatchCandidate c;
        c.column = 1;
        c.row = 1;
        c.word = word;
        c.points = {{x, 0}, {x, 2000}};
        return c;
    };
    // The road lies 4 m west of every fix.
    for (int i = 0; i < 3; ++i) {
        const MatchRecord r = selector.Select(query({4, 100 + 10 * i}, i), {road(0, 0x8001)}, 0);
        ASSERT_EQ(r.result.type, kMatchFirm);
        EXPECT_EQ(r.result.point, (MapPoint{0, 100 + 10 * i}));
    }
    EXPECT_DOUBLE_EQ(selector.meanOffsetX(), -4);
    // Two parallel roads 10 m either side at similar scores: unmatched.
    auto twoRoads = [&] { return std::vector<MatchCandidate>{road(-6, 0x8002), road(14, 0x8003)}; };
    MatchRecord r = selector.Select(query({4, 400}, 10), twoRoads(), 0);
    ASSERT_EQ(r.result.type, kMatchUnmatched);
    EXPECT_EQ(r.result.point, (MapPoint{0, 400}));  // moved by the offset
    r = selector.Select(query({4, 410}, 11), twoRoads(), 0);
    EXPECT_EQ(r.result.point, (MapPoint{0, 410}));
    r = selector.Select(query({4, 420}, 10 + 601), twoRoads(), 0);
    EXPECT_EQ(r.result.point, (MapPoint{4, 420}));  // too old: no offset
}

// A fix whose only candidate is too weak to keep ends with no road: its
// foot point, 55 m off, is no sample of the offset, and the next firm
// match finds the mean as the firm matches left it.
TEST_F(ScoreTest, NoRoadResultLeavesTheOffsetAlone) {
    auto query = [](MapPoint p, int second, int heading) {
        MatchQuery q;
        q.point = p;
        q.previous = MapPoint{p.x, p.y - 10};
        q.heading = heading;
        q.travelledM = 10;
        q.time = MatchDateTime{2024, 6, 14, 8, 0, static_cast<uint8_t>(second)};
        return q;
    };
    auto road = [&](int x, uint16_t word) {
        MatchCandidate c;
        c.column = 1;
        c.row = 1;
        c.word = word;
        c.points = {{x, 0}, {x, 2000}};
        return c;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(selector.Select(query({4, 100 + 10 * i}, i, 0), {road(0, 0x8001)}, 0).result.type, kMatchFirm);
    ASSERT_DOUBLE_EQ(selector.meanOffsetX(), -4);
    // 55 m from a road 30 degrees off the heading: a score of 29, weak.
    const MatchRecord weak = selector.Select(query({55, 400}, 10, 30), {road(0, 0x8002)}, 0);
    ASSERT_EQ(weak.result.type, kMatchNoRoad);
    EXPECT_EQ(weak.result.point, (MapPoint{55, 400}));
    ASSERT_EQ(selector.Select(query({4, 500}, 11, 0), {road(0, 0x8001)}, 0).result.type, kMatchFirm);
    EXPECT_DOUBLE_EQ(selector.meanOffsetX(), -4);
}

}  // namespace
}  // namespace nav
