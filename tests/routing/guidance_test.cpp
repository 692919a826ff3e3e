// Guidance: the announcement windows, the link-time formula, exit
// sixteenths, the route tracker's limits and the key lists a drive hears,
// on small hand-drawn maps.
#include <gtest/gtest.h>

#include <algorithm>

#include "guidance_fixture.h"
#include "nav/guidance/announce_windows.h"
#include "nav/guidance/guide_state.h"
#include "nav/guidance/instruction_text.h"
#include "nav/guidance/junction_data.h"
#include "nav/guidance/route_tracker.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_layer.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/search/code_page.h"

namespace nav {
namespace {

using guidetest::Card;
using guidetest::Map;
using guidetest::P;
using guidetest::Recorder;
using guidetest::Road;

TEST(AnnounceWindowsTest, RowsByUnitsAndRoad) {
    struct Case {
        int units;
        bool motorway;
        int d;
        int phrase;  // -1: no row
        int next;
    };
    const Case cases[] = {
        {0, false, 520, 16, 34}, {0, false, 540, -1, 0}, {0, false, 490, -1, 0}, {0, false, 420, 17, 34},
        {0, false, 90, 34, -1},  {0, false, 100, -1, 0}, {0, false, 30, -1, 0},  {0, false, 101, -1, 0},
        {0, true, 2000, 10, 11}, {0, true, 1000, 11, 34}, {0, true, 2200, -1, 0}, {0, true, 101, 34, -1},
        {1, true, 1500, 1, 4},   {1, false, 200, 9, -1},  {1, false, 50, 34, -1},  {2, true, 800, 24, 34},
        {2, true, 200, 34, -1},  {2, true, 99, -1, 0},    {2, false, 280, 29, -1}, {2, false, 160, 33, -1},
        // Any other unit system reads the metric tables.
        {7, false, 520, 16, 34},
    };
    for (const Case& c : cases) {
        const AnnounceWindow* w = FindAnnounceWindow(c.units, c.motorway, c.d);
        SCOPED_TRACE(testing::Message() << "units " << c.units << " motorway " << c.motorway << " d " << c.d);
        if (c.phrase < 0) {
            EXPECT_EQ(nullptr, w);
        } else {
            ASSERT_NE(nullptr, w);
            EXPECT_EQ(c.phrase, w->phrase);
            EXPECT_EQ(c.next, w->next);
        }
    }
}

TEST(GuidePhaseTest, PhasesByRemainingDistance) {
    EXPECT_EQ(kPhaseEnRoute, NextPhase(kPhaseEnRoute, 1000));
    EXPECT_EQ(kPhaseNear, NextPhase(kPhaseEnRoute, 999));
    EXPECT_EQ(kPhaseNear, NextPhase(kPhaseEnRoute, 20));
    EXPECT_EQ(kPhaseArrived, NextPhase(kPhaseEnRoute, 19));
    EXPECT_EQ(kPhaseArrived, NextPhase(kPhaseArrived, 500));  // only a reset leaves it
}

TEST(GuidePhaseTest, CloseFollow) {
    struct Case {
        uint8_t first, second;
        int32_t distance;
        bool together;
    };
    const Case cases[] = {
        {6, 2, 500, true},   {6, 2, 501, false}, {kInstrBoatFerry, 2, 300, false}, {kInstrRailFerry, 6, 10, false},
        {21, 21, 100, false}, {21, 6, 100, true}, {kInstrNoWayOn, 6, 100, false},
    };
    for (const Case& c : cases) {
        ManoeuvreRecord a, b;
        a.instruction.code = c.first;
        b.instruction.code = c.second;
        b.distance = c.distance;
        EXPECT_EQ(c.together, AnnounceTogether(a, b)) << int(c.first) << "/" << int(c.second) << " " << c.distance;
    }
}

TEST(LinkTimeTest, FormulaFromTheTimeTable) {
    uint32_t scale = 0;
    auto tables = BuildRouteCostTables(&scale);
    ASSERT_TRUE(tables);
    RouteInstruction in;
    in.classInfo = (4 << 4) | (2 << 1) | 1;  // class 3, bits 1-2 = 2, motorway
    in.level = 2;
    const int index = FactorIndex(1, 2, 4, 2);
    for (int selector : {0, 1}) {
        const uint64_t f = tables->Table(selector ? 5 : 4)[index];
        EXPECT_EQ(static_cast<uint32_t>(((1001 * f) >> 7) * 26 + 1), LinkTime(tables.get(), selector, 26, in, 1000));
    }
    EXPECT_EQ(1u, LinkTime(nullptr, 0, 26, in, 1000));
}

TEST(ExitSixteenthsTest, Cases) {
    struct Case {
        uint32_t total;
        std::vector<uint32_t> metres;
        bool lastZero;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        // (d + total/32) x 16 / total.
        {320, {40, 120, 200}, false, {2, 6, 10}},
        // A leading 0 becomes 1, a trailing 16 becomes 15.
        {320, {0, 315}, false, {1, 15}},
        // Equal neighbours are pulled apart: the earlier one down.
        {320, {100, 100, 300}, false, {4, 5, 15}},
        // ... or, with no room below, the later one up.
        {320, {0, 0, 200}, false, {1, 2, 10}},
        {320, {40, 120}, true, {2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.metres.size());
        ExitSixteenths(c.total, static_cast<int>(c.metres.size()), c.metres.data(), c.lastZero, out.data());
        EXPECT_EQ(c.expect, out);
    }
}

// A road north from 1 to a junction at 2, 1500 m on, where the route turns
// right to 3; a side road leaves west to 4.
Card& Straight() {
    static Card* card = new Card({{1, {0, 0}}, {2, {0, 1500}}, {3, {600, 1500}}, {4, {-300, 1500}}},
                                 {Road({1, 2}), Road({2, 3}), Road({2, 4})});
    return *card;
}

struct Tracked {
    RoutePtr route;
    RouteTracker tracker;
};

TEST(RouteTrackerTest, DistanceHeadingStandStillJumpAndProgress) {
    Card& card = Straight();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, 20}, {500, 1500}});
    ASSERT_TRUE(route);
    ASSERT_EQ(2, route->linkCount());
    RouteTracker t;
    t.Init(&card.cmd().view(), route.get());
    EXPECT_EQ(kLocateOff, t.state());

    // The first fix: a full search.
    t.Locate(Map({0, 300}), 0, 50000);
    EXPECT_EQ(kLocateOn, t.state());
    EXPECT_EQ(0, t.currentLink());
    EXPECT_NEAR(1200, t.remaining(), 3);
    EXPECT_EQ(0, t.routeHeading());

    // 60 m beside the route: no link within 50 m.
    t.Locate(Map({60, 330}), 0, 50000);
    EXPECT_EQ(kLocateOff, t.state());
    // Back on it: found again.
    t.Locate(Map({0, 360}), 0, 50000);
    EXPECT_EQ(kLocateOn, t.state());

    // Standing: 2 m (threshold 3) and 25 m at 14000 m/h hold; 25 m at
    // 15000 m/h does not.
    t.Locate(Map({0, 362}), 0, 50000);
    EXPECT_EQ(kLocateHolding, t.state());
    t.Locate(Map({0, 385}), 0, 14000);
    EXPECT_EQ(kLocateHolding, t.state());
    t.Locate(Map({0, 410}), 0, 15000);
    EXPECT_NE(kLocateHolding, t.state());

    // Progress: 50 m back keeps the state, 60 m back leaves the route, and
    // from there only more than 20 m forward brings it back.
    t.Locate(Map({0, 700}), 0, 50000);  // a 290 m jump: full search
    EXPECT_EQ(kLocateOn, t.state());
    EXPECT_NEAR(800, t.remaining(), 3);
    t.Locate(Map({0, 660}), 180, 50000);
    EXPECT_EQ(kLocateOn, t.state());
    t.Locate(Map({0, 600}), 180, 50000);  // 100 m behind the last confirmed place
    EXPECT_EQ(kLocateOff, t.state());
    t.Locate(Map({0, 619}), 0, 50000);
    EXPECT_EQ(kLocateOff, t.state());
    t.Locate(Map({0, 650}), 0, 50000);
    EXPECT_EQ(kLocateOn, t.state());
}

TEST(RouteTrackerTest, HeadingTestOnLinksAhead) {
    Card& card = Straight();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, 20}, {500, 1500}});
    ASSERT_TRUE(route);
    // Link 1 runs east (bearing 90). A fix just past the junction is
    // taken on it when the heading is 40 degrees off, and left on link 0
    // when it is 41 degrees off.
    for (int off : {40, 41}) {
        RouteTracker t;
        t.Init(&card.cmd().view(), route.get());
        t.Locate(Map({0, 1460}), 0, 50000);
        ASSERT_EQ(0, t.currentLink());
        t.Locate(Map({30, 1501}), 90 + off, 50000);
        EXPECT_EQ(off == 40 ? 1 : 0, t.currentLink()) << off;
    }
}

// Drives fixes every 10 m along a path and records what is said where.
struct Heard {
    std::string keys;
    double d;  // metres before the junction
};

// A drive north along the first road from a start point, then east after
// the junction to the destination: every key list heard and the distance
// before the junction where it was heard.
std::vector<Heard> DriveStraight(Card& card, Route* route, double startNorth, GuideState* g) {
    Recorder rec;
    g->SetPromptSink(&rec);
    GuideReaders readers;
    readers.text.roads = &card.cmd().view();
    EXPECT_EQ(0, g->Init(readers, 0, kSideUnknown, 0, route, true, true));
    std::vector<Heard> heard;
    size_t seen = 0;
    auto fix = [&](P p, int heading, double d) {
        g->OnFix(Map(p), heading, 50000);
        for (; seen < rec.lists.size(); ++seen) heard.push_back({rec.lists[seen], d});
    };
    for (double n = startNorth; n <= 1500; n += 10) fix({0, n}, 0, 1500 - n);
    for (double e = 10; e <= 520; e += 10) fix({e, 1500}, 90, -e);
    g->SetPromptSink(nullptr);
    return heard;
}

TEST(GuideStateTest, RightTurnKeyListsAndArrival) {
    Card& card = Straight();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, 20}, {500, 1500}});
    ASSERT_TRUE(route);
    // From 520 m: the 500 m window; at 420 m nothing (only "now" may
    // follow), "now" under 100 m, then the arrival.
    {
        GuideState g(false);
        const std::vector<Heard> heard = DriveStraight(card, route.get(), 980, &g);
        ASSERT_EQ(4u, heard.size());
        EXPECT_EQ("path_in", heard[0].keys);
        EXPECT_EQ("guide_prefix,after_500meter,turn_right", heard[1].keys);
        EXPECT_EQ(520, heard[1].d);
        EXPECT_EQ("now,turn_right", heard[2].keys);
        EXPECT_GT(heard[2].d, 30);
        EXPECT_LT(heard[2].d, 100);
        EXPECT_EQ("guide_prefix,destination", heard[3].keys);
        EXPECT_EQ(kPhaseArrived, g.phase());
        EXPECT_EQ(0, g.GetRemainingDistance());
        EXPECT_EQ(0, g.GetRemainingTime());
    }
    // From further away the 600 m window speaks first, and "now" may
    // follow it directly.
    {
        GuideState g(false);
        const std::vector<Heard> heard = DriveStraight(card, route.get(), 40, &g);
        ASSERT_EQ(4u, heard.size());
        EXPECT_EQ("guide_prefix,after_600meter,turn_right", heard[1].keys);
        EXPECT_GT(heard[1].d, 590);
        EXPECT_LE(heard[1].d, 640);  // nominal; the route measures a metre less
        EXPECT_EQ("now,turn_right", heard[2].keys);
    }
}

TEST(GuideStateTest, StartPromptRetriedUntilAcceptedAndNeverWithoutTheFlag) {
    Card& card = Straight();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, 20}, {500, 1500}});
    ASSERT_TRUE(route);
    for (bool flag : {true, false}) {
        GuideState g(false);
        Recorder rec;
        rec.refuse = true;
        g.SetPromptSink(&rec);
        GuideReaders readers;
        readers.text.roads = &card.cmd().view();
        g.Init(readers, 0, kSideUnknown, 0, route.get(), true, flag);
        g.OnFix(Map({0, 100}), 0, 50000);
        g.OnFix(Map({0, 120}), 0, 50000);
        EXPECT_EQ(!flag, g.startDone());
        rec.refuse = false;
        g.OnFix(Map({0, 140}), 0, 50000);
        EXPECT_TRUE(g.startDone());
        EXPECT_EQ(flag ? std::vector<std::string>{"path_in"} : std::vector<std::string>{}, rec.lists);
    }
}

TEST(GuideStateTest, DestinationSideFollowsTheLastLinkDirection) {
    Card& card = Straight();
    ASSERT_TRUE(card.ok());
    GuideReaders readers;
    readers.text.roads = &card.cmd().view();
    // Both directions over the first road; the side is swapped for the
    // one that drives its last link against the digitising.
    for (auto [from, to] : {std::pair<P, P>{{0, 1400}, {0, 300}}, std::pair<P, P>{{0, 300}, {0, 1400}}}) {
        RoutePtr route = card.Calc({from, to});
        ASSERT_TRUE(route);
        GuideState g(true);
        g.Init(readers, 0, kSideRight, 0, route.get(), true, true);
        const bool backwards = route->links.back().direction() == kDirEndToStart;
        EXPECT_EQ(backwards ? kSideLeft : kSideRight, g.destinationSide());
        // The destination point lies where the route ends.
        const MapPoint dest = g.destinationPoint();
        const MapPoint want = Map(to);
        EXPECT_NEAR(want.y, dest.y, 40);
    }
}

// A roundabout of radius 40 m driven anticlockwise, entered from the
// south; arms leave east, north and west.
Card& Roundabout() {
    static Card* card = new Card({{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {10, {0, -900}},
                                  {11, {600, 0}}, {12, {0, 600}}, {13, {-600, 0}}},
                                 {Road({1, 2, 3, 4, 1}, "primary", {{"junction", "roundabout"}}), Road({10, 1}),
                                  Road({2, 11}), Road({3, 12}), Road({4, 13})});
    return *card;
}

TEST(GuideStateTest, RoundaboutExitNumberPositionsAndKeys) {
    Card& card = Roundabout();
    ASSERT_TRUE(card.ok());
    struct Case {
        P to;
        int exit;
        const char* key;
    };
    const Case cases[] = {{{500, 0}, 1, "roundabout_1"}, {{0, 500}, 2, "roundabout_2"}, {{-500, 0}, 3, "roundabout_3"}};
    for (const Case& c : cases) {
        RoutePtr route = card.Calc({{0, -800}, c.to});
        ASSERT_TRUE(route);
        GuideState g(false);
        Recorder rec;
        g.SetPromptSink(&rec);
        g.SetStartPromptSwitch(false);
        GuideReaders readers;
        readers.text.roads = &card.cmd().view();
        ASSERT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), true, true));
        g.OnFix(Map({0, -360}), 0, 50000);
        ASSERT_GE(g.manoeuvreCount(), 1) << c.exit;
        const ManoeuvreRecord& m = g.manoeuvre(0);
        EXPECT_EQ(kInstrRoundaboutEnter, m.instruction.code);
        EXPECT_EQ(c.exit, m.junction[1]);
        ASSERT_EQ(c.exit, m.junction[0]);
        // Exits a quarter of the ring apart, in order.
        for (int k = 0; k < c.exit; ++k) {
            EXPECT_NEAR(4 * (k + 1), m.junction[2 + k], 1) << "exit " << k;
            if (k > 0) {
                EXPECT_LT(m.junction[1 + k], m.junction[2 + k]);
            }
        }
        ASSERT_EQ(1u, rec.lists.size());
        EXPECT_EQ(std::string("guide_prefix,after_300meter,") + c.key, rec.lists[0]);
    }
}

// The first manoeuvre and the key lists heard when the guidance takes one
// fix at a point with a heading on a route between two fixture points.
struct Seen {
    ManoeuvreRecord m;
    int count = 0;
    std::vector<std::string> heard;
};

Seen FirstManoeuvreAt(Card& card, P from, P to, P at, int heading) {
    Seen seen;
    RoutePtr route = card.Calc({from, to});
    EXPECT_TRUE(route);
    if (!route) return seen;
    // Forks are told apart by the map's guidance information.
    guidetest::Session session(card.path());
    EXPECT_TRUE(session.ok());
    TileIndex tiles;
    GuidanceInfoLayer guidance;
    EXPECT_EQ(0, tiles.Open(session.db()));
    EXPECT_EQ(0, guidance.Open(&tiles, session.db()));
    GuideState g(false);
    Recorder rec;
    g.SetPromptSink(&rec);
    g.SetStartPromptSwitch(false);
    GuideReaders readers;
    readers.text.roads = &card.cmd().view();
    readers.text.guidance = &guidance;
    EXPECT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), true, true));
    g.OnFix(Map(at), heading, 50000);
    seen.count = g.manoeuvreCount();
    if (seen.count > 0) seen.m = g.manoeuvre(0);
    seen.heard = rec.lists;
    return seen;
}

// A road north that forks 500 m on: the main road bends 10 degrees left
// and goes on, a link road leaves 15 degrees right.
Card& Fork() {
    static Card* card = new Card({{1, {0, 0}}, {2, {0, 500}}, {3, {-90, 1000}}, {4, {-90, 1700}}, {5, {130, 1000}},
                                  {6, {600, 1100}}},
                                 {Road({1, 2}, "primary"), Road({2, 3, 4}, "primary"),
                                  Road({2, 5, 6}, "primary_link")});
    return *card;
}

TEST(GuideStateTest, ForkContinuesStraightOnOnlyAlongThePlainRoad) {
    Card& card = Fork();
    ASSERT_TRUE(card.ok());
    // Staying on the main road past a link road: keep left, then straight on.
    {
        const Seen s = FirstManoeuvreAt(card, {0, 20}, {-90, 1600}, {0, 180}, 0);
        ASSERT_GE(s.count, 1);
        EXPECT_EQ(kInstrKeepLeft, s.m.code());
        EXPECT_EQ(kForkStraightOn, s.m.junction[0]);
        ASSERT_EQ(1u, s.heard.size());
        EXPECT_EQ("guide_prefix,after_300meter,keep_left,and,go_straight", s.heard[0]);
    }
    // Taking the link road: nothing follows.
    {
        const Seen s = FirstManoeuvreAt(card, {0, 20}, {500, 1079}, {0, 180}, 0);
        ASSERT_GE(s.count, 1);
        EXPECT_EQ(kInstrKeepRight, s.m.code());
        EXPECT_EQ(kForkNothing, s.m.junction[0]);
        ASSERT_EQ(1u, s.heard.size());
        EXPECT_EQ("guide_prefix,after_300meter,keep_right", s.heard[0]);
    }
}

// The same fork on a motorway: the motorway bends 10 degrees left and goes
// on, its exit ramp leaves 15 degrees right. The motorway outranks its ramp
// (a larger importance on the card).
TEST(GuideStateTest, MotorwayForkWeighsTheArmsByImportance) {
    static Card* card =
        new Card({{1, {0, 0}}, {2, {0, 500}}, {3, {-90, 1000}}, {4, {-90, 1700}}, {5, {130, 1000}}, {6, {600, 1100}}},
                 {Road({1, 2}, "motorway"), Road({2, 3, 4}, "motorway"),
                  Road({2, 5, 6}, "motorway_link", {{"oneway", "yes"}})});
    ASSERT_TRUE(card->ok());
    struct Row {
        const char* what;
        P to;
        uint8_t fork;
    };
    const Row rows[] = {
        {"staying on the motorway past its exit", {-90, 1600}, kForkStraightOn},
        {"taking the ramp beside the more important motorway", {500, 1079}, kForkNoFollowUp},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Seen s = FirstManoeuvreAt(*card, {0, 20}, r.to, {0, 180}, 0);
        ASSERT_GE(s.count, 1);
        EXPECT_EQ(r.fork, s.m.junction[0]);
    }
}

TEST(GuideStateTest, RoundaboutExitSideOnTheRing) {
    // On the ring between its north and west nodes, driving anticlockwise:
    // the west exit lies on the outer side (neither), an exit into the
    // island on the inner, left side.
    Card& card = Roundabout();
    ASSERT_TRUE(card.ok());
    const Seen outer = FirstManoeuvreAt(card, {0, -800}, {-500, 0}, {-20, 20}, 225);
    ASSERT_GE(outer.count, 1);
    EXPECT_EQ(kInstrRoundaboutLeave, outer.m.code());
    EXPECT_EQ(kExitSideNone, outer.m.junction[0]);

    static Card* island = new Card({{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {10, {0, -900}},
                                    {11, {600, 0}}, {12, {0, 600}}, {14, {-15, 0}}},
                                   {Road({1, 2, 3, 4, 1}, "primary", {{"junction", "roundabout"}}), Road({10, 1}),
                                    Road({2, 11}), Road({3, 12}), Road({4, 14})});
    ASSERT_TRUE(island->ok());
    const Seen inner = FirstManoeuvreAt(*island, {0, -800}, {-20, 0}, {-20, 20}, 225);
    ASSERT_GE(inner.count, 1);
    EXPECT_EQ(kInstrRoundaboutLeave, inner.m.code());
    EXPECT_EQ(kExitSideLeft, inner.m.junction[0]);
    // Entered from the south, the exit into the island is counted by its side.
    const Seen entry = FirstManoeuvreAt(*island, {0, -800}, {-20, 0}, {0, -360}, 0);
    ASSERT_GE(entry.count, 1);
    EXPECT_EQ(kInstrRoundaboutEnter, entry.m.code());
    EXPECT_EQ(kExitSideLeft, entry.m.junction[1]);
}

// A motorway exit approached at steady speeds, one fix a second: the
// metric motorway windows speak "after 2 km", then "after 1 km", then
// only "now" (after_1km allows nothing but "now" to follow), each inside
// its window, at town and motorway speeds alike; no window is skipped.
TEST(GuideStateTest, MotorwayExitWindowsAtEverySpeed) {
    static Card* card = new Card({{1, {0, 0}}, {2, {0, 3000}}, {3, {0, 4500}}, {5, {60, 3300}}, {6, {400, 3500}}},
                                 {Road({1, 2, 3}, "motorway"), Road({2, 5, 6}, "motorway_link", {{"oneway", "yes"}})});
    ASSERT_TRUE(card->ok());
    RoutePtr route = card->Calc({{0, 20}, {390, 3494}});
    ASSERT_TRUE(route);
    struct Row {
        int kmh;
        std::vector<std::string> phrases;
    };
    const Row rows[] = {
        {80, {"after_2km", "after_1km", "now"}},
        {100, {"after_2km", "after_1km", "now"}},
        {142, {"after_2km", "after_1km", "now"}},
        {180, {"after_2km", "after_1km", "now"}},
    };
    const std::map<std::string, std::pair<double, double>> windows = {
        {"after_2km", {1800, 2200}}, {"after_1km", {990, 1170}}, {"now", {100, 250}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kmh << " km/h");
        GuideState g(false);
        Recorder rec;
        g.SetPromptSink(&rec);
        g.SetStartPromptSwitch(false);
        GuideReaders readers;
        readers.text.roads = &card->cmd().view();
        ASSERT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), true, true));
        std::vector<std::pair<std::string, double>> heard;
        size_t seen = 0;
        const double step = row.kmh / 3.6;
        for (double n = 300; n < 3000; n += step) {
            g.OnFix(Map({0, n}), 0, row.kmh * 1000);
            for (; seen < rec.lists.size(); ++seen) heard.push_back({rec.lists[seen], 3000 - n});
        }
        std::vector<std::string> phrases;
        for (const auto& [keys, d] : heard) {
            std::string phrase;
            for (const auto& [name, w] : windows) {
                if (keys.find(name + ",") != std::string::npos) phrase = name;
            }
            ASSERT_FALSE(phrase.empty()) << keys;
            EXPECT_NE(std::string::npos, keys.find("exit_right")) << keys;
            // The fix's distance to the junction, a few metres off the
            // route's own measure.
            EXPECT_GT(d, windows.at(phrase).first - 10) << keys;
            EXPECT_LT(d, windows.at(phrase).second + 10) << keys;
            phrases.push_back(phrase);
        }
        EXPECT_EQ(row.phrases, phrases);
    }
}

// A ramp that runs on past a branch the car may not take: a parking
// aisle, a private road, a road closed to traffic. Such a branch is no
// fork, so no "keep" is said there; an open branch still makes one.
TEST(GuideStateTest, BranchesTheVehicleMayNotEnterMakeNoFork) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tags;
        bool fork;
    };
    const std::vector<Case> cases = {
        {"open service road", {}, true},
        {"parking aisle", {{"service", "parking_aisle"}}, false},
        {"private road", {{"access", "private"}}, false},
        {"closed road", {{"access", "no"}}, false},
        {"closed to motor vehicles", {{"motor_vehicle", "no"}}, false},
    };
    for (const Case& c : cases) {
        Card card({{1, {0, 0}}, {2, {0, 500}}, {3, {-90, 1000}}, {4, {-90, 1700}}, {5, {130, 1000}},
                   {6, {600, 1100}}},
                  {Road({1, 2}, "motorway_link", {{"oneway", "yes"}}),
                   Road({2, 3, 4}, "motorway_link", {{"oneway", "yes"}}), Road({2, 5, 6}, "service", c.tags)});
        ASSERT_TRUE(card.ok()) << c.what;
        const Seen s = FirstManoeuvreAt(card, {0, 20}, {-90, 1600}, {0, 180}, 0);
        const bool keep = s.count >= 1 && (s.m.code() == kInstrKeepLeft || s.m.code() == kInstrKeepRight);
        EXPECT_EQ(c.fork, keep) << c.what << ": code " << (s.count ? int{s.m.code()} : -1);
        const std::string heard = s.heard.empty() ? "" : s.heard[0];
        EXPECT_EQ(c.fork, heard.find("keep_") != std::string::npos) << c.what << ": " << heard;
    }
}

TEST(GuideStateTest, DualCarriagewayExitCountsHalfARingLinkOn) {
    // The east arm is a dual carriageway whose two one-way halves meet the
    // ring at the same node: its exit is placed half a ring link on, and
    // when the route leaves there the last position is 0.
    static Card* card = new Card({{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {10, {0, -900}},
                                  {21, {600, -10}}, {22, {600, 10}}, {12, {0, 600}}, {13, {-600, 0}}},
                                 {Road({1, 2, 3, 4, 1}, "primary", {{"junction", "roundabout"}}), Road({10, 1}),
                                  Road({2, 21}, "trunk", {{"oneway", "yes"}}),
                                  Road({22, 2}, "trunk", {{"oneway", "yes"}}), Road({3, 12}), Road({4, 13})});
    ASSERT_TRUE(card->ok());
    const Seen east = FirstManoeuvreAt(*card, {0, -800}, {500, -9}, {0, -360}, 0);
    ASSERT_GE(east.count, 1);
    EXPECT_EQ(kInstrRoundaboutEnter, east.m.code());
    EXPECT_EQ(1, east.m.junction[1]);
    ASSERT_EQ(1, east.m.junction[0]);
    EXPECT_EQ(0, east.m.junction[2]);
    // Going on to the north exit, the carriageway exit counts half a ring
    // link past its node (6 sixteenths rather than 4), the north one at 8.
    const Seen north = FirstManoeuvreAt(*card, {0, -800}, {0, 500}, {0, -360}, 0);
    ASSERT_GE(north.count, 1);
    EXPECT_EQ(2, north.m.junction[1]);
    ASSERT_EQ(2, north.m.junction[0]);
    EXPECT_NEAR(6, north.m.junction[2], 1);
    EXPECT_NEAR(8, north.m.junction[3], 1);
    EXPECT_LT(north.m.junction[2], north.m.junction[3]);
}

TEST(GuideStateTest, LeftHandRingCountsExitsClockwise) {
    // On a left-hand traffic card the ring runs clockwise: entered from the
    // south, west is the first exit, north the second, east the third.
    static Card* card = new Card({{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {10, {0, -900}},
                                  {11, {600, 0}}, {12, {0, 600}}, {13, {-600, 0}}, {14, {15, 0}}},
                                 {Road({1, 4, 3, 2, 1}, "primary", {{"junction", "roundabout"}}), Road({10, 1}),
                                  Road({2, 11}), Road({3, 12}), Road({4, 13}), Road({2, 14})},
                                 "gb");
    ASSERT_TRUE(card->ok());
    struct Case {
        P to;
        int exit;
    };
    for (const Case& c : {Case{{-500, 0}, 1}, Case{{0, 500}, 2}, Case{{500, 0}, 3}}) {
        const Seen s = FirstManoeuvreAt(*card, {0, -800}, c.to, {0, -360}, 0);
        ASSERT_GE(s.count, 1) << c.exit;
        EXPECT_EQ(kInstrRoundaboutEnter, s.m.code());
        EXPECT_EQ(c.exit, s.m.junction[1]);
        ASSERT_EQ(c.exit, s.m.junction[0]);
        for (int k = 0; k < c.exit; ++k) EXPECT_NEAR(4 * (k + 1), s.m.junction[2 + k], 1) << "exit " << k;
        ASSERT_EQ(1u, s.heard.size());
        EXPECT_EQ("guide_prefix,after_300meter,roundabout_" + std::to_string(c.exit), s.heard[0]);
    }
    // The exit into the island lies on the inner, right side of a
    // clockwise ring: side 51 on the ring, and as the exit number.
    const Seen entry = FirstManoeuvreAt(*card, {0, -800}, {20, 0}, {0, -360}, 0);
    ASSERT_GE(entry.count, 1);
    EXPECT_EQ(kExitSideRight, entry.m.junction[1]);
    const Seen inner = FirstManoeuvreAt(*card, {0, -800}, {20, 0}, {20, 20}, 135);
    ASSERT_GE(inner.count, 1);
    EXPECT_EQ(kInstrRoundaboutLeave, inner.m.code());
    EXPECT_EQ(kExitSideRight, inner.m.junction[0]);
    // An exit on the outer side is neither.
    const Seen outer = FirstManoeuvreAt(*card, {0, -800}, {0, 500}, {-20, 20}, 45);
    ASSERT_GE(outer.count, 1);
    EXPECT_EQ(kInstrRoundaboutLeave, outer.m.code());
    EXPECT_EQ(kExitSideNone, outer.m.junction[0]);
}

// A road north with a 300 m tunnel from 500 m to 800 m.
Card& Tunnel() {
    static Card* card =
        new Card({{1, {0, 0}}, {2, {0, 500}}, {3, {0, 800}}, {4, {0, 1500}}},
                 {Road({1, 2}, "primary"), Road({2, 3}, "primary", {{"tunnel", "yes"}, {"layer", "-1"}}),
                  Road({3, 4}, "primary")});
    return *card;
}

TEST(GuideStateTest, TunnelCrossedAtTheLastSpeed) {
    Card& card = Tunnel();
    ASSERT_TRUE(card.ok());
    RoutePtr route = card.Calc({{0, 20}, {0, 1400}});
    ASSERT_TRUE(route);
    GuideState g(false);
    GuideReaders readers;
    readers.text.roads = &card.cmd().view();
    ASSERT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), false, false));
    // 200 m before the tunnel: no stretch within 100 m.
    g.OnFix(Map({0, 300}), 0, 36000);
    ASSERT_EQ(kLocateOn, g.tracker().state());
    EXPECT_FALSE(g.FindMarkedStretch());
    // 80 m before it: found; the position moves on 10 m (36 km/h for a
    // second) each step until the tunnel's last link is left.
    g.OnFix(Map({0, 420}), 0, 36000);
    ASSERT_TRUE(g.FindMarkedStretch());
    g.StartDeadReckoning();
    ASSERT_TRUE(g.deadReckoning());
    EXPECT_EQ(10, g.advancePerStep());
    int steps = 0;
    int32_t lastRemaining = g.GetRemainingDistance();
    while (g.StepDeadReckoning() && steps < 200) {
        ++steps;
        const int32_t remaining = g.GetRemainingDistance();
        if (steps > 1) {
            EXPECT_NEAR(10, lastRemaining - remaining, 2) << "step " << steps;
        }
        lastRemaining = remaining;
    }
    g.StopDeadReckoning();
    // From 420 m to the tunnel's end at 800 m.
    EXPECT_NEAR(38, steps, 2);
    const MapPoint end = g.tracker().matchedPoint();
    EXPECT_NEAR(Map({0, 800}).y, end.y, 20);
}

// A motorway exit whose number stands only on the junction node and whose
// ramp signs a destination with an airport pictogram, in a country whose
// signs are not in English.
struct SignCase {
    const char* country;
    int language;        // of the country's signs
    const char* symbolWord;  // the pictogram's word in that language
};

TEST(JunctionViewCard, ExitNumberFromTheJunctionNodeAndPictogramWordsInTheCountrysLanguage) {
    const SignCase cases[] = {{"ad", 2, "Aeroport"}, {"de", 9, "Flughafen"}, {"gb", 0, "Airport"}};
    for (const SignCase& c : cases) {
        SCOPED_TRACE(c.country);
        Card card({{1, {0, 0}}, {2, {0, 1000}}, {3, {0, 2000}}, {4, {250, 1400}}, {5, {700, 1500}}},
                  {Road({1, 2, 3}, "motorway", {{"oneway", "yes"}}),
                   Road({2, 4}, "motorway_link",
                        {{"oneway", "yes"}, {"destination", "Nordstadt"}, {"destination:symbol", "none;airport"}}),
                   Road({4, 5}, "primary")},
                  c.country, {{2, {{"highway", "motorway_junction"}, {"ref", "7"}}}});
        ASSERT_TRUE(card.ok());
        RoutePtr route = card.Calc({{0, 100}, {650, 1490}});
        ASSERT_TRUE(route);
        // The sign texts are stored as codes of the card's character table.
        ContainerFile file(1);
        ASSERT_EQ(0, file.OpenHostFile(card.path() + "/tavrin/db/navimap.zfs"));
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        // The route command of the next card opens its map without one.
        struct Unregister {
            ~Unregister() { SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr); }
        } unregister;
        MapDb db;
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        ASSERT_EQ(0, db.Open(&file, 4 << 20));
        const MapHeader* header = GetMapHeader(&db);
        ASSERT_NE(nullptr, header);
        NumberMapLayersFor(db.layers(), *header, false);
        TileIndex tiles;
        GuidanceInfoLayer guidance;
        ASSERT_EQ(0, tiles.Open(&db));
        ASSERT_EQ(0, guidance.Open(&tiles, &db));
        GuidanceReaders readers;
        readers.roads = &card.cmd().view();
        readers.guidance = &guidance;
        readers.header = header;
        SignpostInfo info;
        for (int32_t k = 0; k + 1 < route->linkCount() && info.valid != 1; ++k) {
            UpdateJunctionView(readers, *route, k, &info);
        }
        ASSERT_EQ(1, info.valid);
        EXPECT_EQ(u"7", std::u16string(info.texts.exit.data(), info.texts.exitLength));
        ASSERT_EQ(2, info.texts.ItemCount(1));
        auto item = [&](int k) {
            return std::u16string(info.texts.text[1][static_cast<size_t>(k)].data(),
                                  info.texts.length[1][static_cast<size_t>(k)]);
        };
        EXPECT_EQ(u"Nordstadt", item(0));
        std::u16string word;
        for (const char* p = c.symbolWord; *p; ++p) word += static_cast<char16_t>(static_cast<unsigned char>(*p));
        EXPECT_EQ(word, item(1));
        EXPECT_EQ(c.language, info.texts.language);
    }
}

}  // namespace
}  // namespace nav
