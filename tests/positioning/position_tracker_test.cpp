/*
 * Checks PositionTracker in two ways. Some tests hand results or fixes straight to TakeResult and
 * HandleFix on the test's own thread; others call Start, whose thread pulls fixes from a scripted
 * source and posts events to a sink. Source and sink are locked because both threads reach them,
 * and they are declared before the tracker so that they outlive its thread, which the destructor
 * joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "nav/positioning/position_tracker.h"
#include "nav/test/wait.h"
#include "map_matcher.h"

namespace nav {
namespace {

// Has no lock: the tests that use it never call Start, so the calls arrive on the test's own
// thread.
class CountingListener final : public PositionListener {
public:
    void SetPosition(const MatchedPosition& p, int real) override {
        ++calls;
        lastType = p.matchType;
        lastReal = real;
    }
    int calls = 0;
    int lastType = 0;
    int lastReal = 0;
};

class RecordingSink final : public PositionEventSink {
public:
    void PostPositionEvent(const PositionEvent& e) override {
        std::lock_guard<std::mutex> g(m);
        events.push_back(e);
    }
    // Locks because the tracker thread may be growing the vector while the test polls its size.
    size_t count() {
        std::lock_guard<std::mutex> g(m);
        return events.size();
    }
    std::mutex m;
    std::vector<PositionEvent> events;
};

// Hands out scripted fixes, then waits (in slices) like a quiet receiver:
// the sleep stands for the receiver's wait for its next fix.
class ScriptedSource final : public FixSource {
public:
    // Returns 1 with a fix, 0 when none came in time and -1 once the source has ended. The end is
    // checked first, so fixes still queued then are not handed out.
    int NextFix(GpsFix* fix, int* sunChanged, uint32_t timeoutMs) override {
        {
            std::lock_guard<std::mutex> g(m);
            if (ended) return -1;
            if (!fixes.empty()) {
                *fix = fixes.front();
                fixes.pop_front();
                *sunChanged = 0;
                return 1;
            }
        }
        // Sleeps after the lock is released and for 20 ms at most, so a long timeout doesn't hold
        // up the thread when the tracker is being destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(timeoutMs, 20)));
        // Counted once the sleep is over; atomic because the test polls it without the lock.
        ++waits;
        return 0;
    }
    std::mutex m;
    std::deque<GpsFix> fixes;
    bool ended = false;
    std::atomic<int> waits{0};
};

// Gives every field its own recognisable value. The listed candidates start at column 0, so they
// can't be mistaken for the result's own link in column 7.
MatchResult Result(int8_t type, int candidates = 0) {
    MatchResult r;
    r.type = type;
    r.point = MapPoint{100, 200};
    r.heading = 33;
    r.link = LinkRef{7, 8, 0x8009};
    r.remainingM = 55;
    r.distanceM = 4;
    for (int i = 0; i < candidates; ++i) {
        r.candidates.push_back(ResultCandidate{static_cast<int16_t>(i), 1, static_cast<uint16_t>(0x4000 | i), 50, -1, i});
    }
    return r;
}

TEST(PositionTracker, BeforeTheFirstFixThePositionIsZero) {
    PositionTracker t;
    MatchedPosition p;
    // A leftover value, so the test fails if the call returns without writing the position.
    p.x = 5;
    EXPECT_EQ(t.GetMatchedPosition(&p), 1);
    EXPECT_EQ(p, MatchedPosition{});
}

TEST(PositionTracker, ResultTypesBecomeMatchTypes) {
    struct Case {
        int8_t type;
        int candidates;
        int matchType;
        int count;
        int headingState;
    };
    // The count doesn't simply follow the candidates passed in: firm and dead-reckoned results
    // give 1 whether the list holds three or none, nine competing ones are cut to 7, and no road
    // gives 0 despite four.
    const Case cases[] = {
        {kMatchFirm, 3, 1, 1, 2},   {kMatchDeadReckon, 0, 1, 1, 2}, {kMatchCompeting, 9, 2, 7, 2},
        {kMatchNearEnd, 2, 3, 2, 2}, {kMatchUnmatched, 4, -1, 4, 1}, {kMatchNoRoad, 4, -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MatchTypeCode(c.type));
        // A new tracker for each case, so that heading history and listener counts don't carry
        // over.
        PositionTracker t;
        CountingListener camera;
        t.SetCameraListener(&camera);
        t.TakeResult(Result(c.type, c.candidates));
        MatchedPosition p;
        t.GetMatchedPosition(&p);
        EXPECT_EQ(p.matchType, c.matchType);
        EXPECT_EQ(p.candidateCount, c.count);
        EXPECT_EQ(p.headingState, c.headingState);
        EXPECT_EQ(p.x, 100);
        EXPECT_EQ(p.heading, 33);
        EXPECT_EQ(camera.calls, 1);
        EXPECT_EQ(camera.lastReal, 1);
        // With match type 1 the single candidate is built from the result's own link, remaining
        // length and distance, not from its candidate list.
        if (c.matchType == 1) {
            EXPECT_TRUE(LinkRefEqual(p.candidate(0), (LinkRef{7, 8, 0x8009})));
            EXPECT_EQ(p.candidateRemaining[0], 55);
            EXPECT_EQ(p.candidateDistances[0], 4);
        }
        if (c.type == kMatchDeadReckon) {
            EXPECT_EQ(p.fix.valid, 1u);
        }
    }
}

TEST(PositionTracker, HoldKeepsThePreviousPositionWithTheNewFix) {
    PositionTracker t;
    CountingListener camera, restriction;
    t.SetCameraListener(&camera);
    t.SetRestrictionListener(&restriction);
    t.TakeResult(Result(kMatchFirm));
    MatchedPosition before;
    t.GetMatchedPosition(&before);
    MatchResult hold = Result(kMatchHold);
    // A point far from the first one, so that taking it over by mistake would be seen in x.
    hold.point = MapPoint{999, 999};
    t.TakeResult(hold);
    MatchedPosition after;
    t.GetMatchedPosition(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.matchType, 1);
    // Still 1 from the firm result: a hold does not call the listeners again.
    EXPECT_EQ(camera.calls, 1);
    EXPECT_EQ(restriction.calls, 1);
}

TEST(PositionTracker, SteadyHeadingAcrossNorth) {
    PositionTracker t;
    // The steps are 7, 6 and 6 degrees when taken the short way round; a plain difference would
    // make 355 to 2 a turn of 353. The state reaches 2 on the fourth heading.
    const int headings[] = {355, 2, 8, 14};
    const int states[] = {1, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        // A result without a road is needed here, as matched types report heading state 2 from the
        // first result on.
        MatchResult r = Result(kMatchNoRoad);
        r.heading = headings[i];
        t.TakeResult(r);
        MatchedPosition p;
        t.GetMatchedPosition(&p);
        EXPECT_EQ(p.headingState, states[i]) << headings[i];
    }
    // A turn starts the count again.
    EXPECT_EQ(t.CheckSteadyHeading(90), 1);
}

// The thread matches every fix and posts one event each; the day/night
// change is reported once.
TEST(PositionTracker, ThreadMatchesFixesAndPostsEvents) {
    ScriptedSource source;
    RecordingSink sink;
    {
        PositionTracker t;
        t.SetFixSource(&source);
        t.SetEventSink(&sink);
        t.SetPositionEvent(PositionEvent{kMsgPositionUpdate, 42, 0});
        // The queue is filled without the lock, which works only because the thread doesn't start
        // until later.
        for (int i = 0; i < 3; ++i) {
            GpsFix f;
            f.valid = 1;
            f.longitude = 16.37 + i * 0.001;
            f.latitude = 48.2;
            f.speedMph = 50000;
            f.year = 2024;
            f.month = 6;
            f.day = 14;
            f.second = i;
            source.fixes.push_back(f);
        }
        ASSERT_EQ(t.Start(nullptr, MapPoint{}), 1);
        test::WaitUntil([&] { return sink.count() >= 3; });
        // Checked again after the wait, whose outcome is not looked at; more than three events
        // would fail here as well.
        ASSERT_EQ(sink.count(), 3u);
        EXPECT_EQ(sink.events[0].type, kMsgPositionUpdate);
        EXPECT_EQ(sink.events[0].window, 42u);
        MatchedPosition p;
        // Starts at 5 to prove that the call writes the 0 itself.
        int changed = 5;
        t.GetMatchedPosition(&p, &changed);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(p.matchType, -1);  // no roads: the fix itself
        // The last of the three fixes: 16.37 + 2 * 0.001.
        EXPECT_DOUBLE_EQ(p.fix.longitude, 16.372);
        // With the fixes used up the thread goes on asking the source; the
        // destructor then ends the waiting thread before the matcher goes.
        test::WaitUntil([&] { return source.waits.load() > 0; });
    }
    EXPECT_GT(source.waits.load(), 0);
}

TEST(PositionTracker, DayNightChangeIsReportedOnce) {
    PositionTracker t;
    // Setup prepares the tracker without a thread, so HandleFix can be called directly and no
    // source is needed.
    t.Setup(nullptr, MapPoint{});
    GpsFix f;
    f.valid = 1;
    f.longitude = 16.37;
    f.latitude = 48.2;
    // The 1 is the day/night change flag, which a source otherwise hands over through sunChanged.
    t.HandleFix(f, 1);
    MatchedPosition p;
    int changed = 0;
    // A page that only wants the position leaves the switch to the map.
    ASSERT_EQ(t.PeekMatchedPosition(&p), 1);
    EXPECT_DOUBLE_EQ(p.fix.longitude, 16.37);
    // Reading the flag uses it up: the first call gets 1, the next 0. The peek before it must not
    // have taken it.
    t.GetMatchedPosition(&p, &changed);
    EXPECT_EQ(changed, 1);
    t.GetMatchedPosition(&p, &changed);
    EXPECT_EQ(changed, 0);
}

TEST(PositionTracker, EndedSourceEndsTheThread) {
    ScriptedSource source;
    source.ended = true;
    PositionTracker t;
    t.SetFixSource(&source);
    // Start still succeeds: the end only shows when the thread asks for its first fix and gets -1.
    ASSERT_EQ(t.Start(nullptr, MapPoint{}), 1);
    // Nothing more to do: destruction joins a thread that has already ended.
}

TEST(PositionTracker, StartNeedsASource) {
    PositionTracker t;
    EXPECT_EQ(t.Start(nullptr, MapPoint{}), 0);
}

}  // namespace
}  // namespace nav
