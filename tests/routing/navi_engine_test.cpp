// The navigation engine on a small map: run states, routes held while
// cleared, the alternative route's totals, stops ahead, the cut of the
// first manoeuvre to the destination, the demo drive, the snapshot and a
// stop while the receiver is silent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "queue_fix_source.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/mapdb/map_db.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/reroute.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav {
namespace {

using guidetest::Card;
using guidetest::Geo;
using guidetest::Map;
using guidetest::P;
using guidetest::Recorder;
using guidetest::Road;

// Fixes handed over one at a time; silent (time-outs) when none is queued.
class QueueSource : public test::QueueFixSource {
public:
    void Push(P p, int course, int speed = 50000) {
        const route::GeoPoint g = Geo(p);
        PushFix(g.lat, g.lon, course, speed);
    }
};

// Counts the tracking passes.
class Passes : public PositionEventSink {
public:
    void PostPositionEvent(const PositionEvent&) override {
        std::lock_guard<std::mutex> lock(m);
        ++count;
        cv.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
};

Card& Town() {
    // A road north from 1 to a junction at 2, 1500 m on, right to 3, left
    // to 4; a second road east from 3 over 5 to 6.
    static Card* card = new Card({{1, {0, 0}}, {2, {0, 1500}}, {3, {600, 1500}}, {4, {-300, 1500}},
                                  {5, {600, 2200}}, {6, {1400, 2200}}},
                                 {Road({1, 2}), Road({2, 3}), Road({2, 4}), Road({3, 5}), Road({5, 6})});
    return *card;
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Town().ok());
        session_ = std::make_unique<guidetest::Session>(Town().path());
        ASSERT_TRUE(session_->ok());
        tables_ = BuildRouteCostTables(&scale_);
        engine_.SetVoicePlayer(&voice_);
        engine_.SetFixSource(&source_);
        engine_.SetEventSink(&passes_);
        ASSERT_EQ(0, engine_.Open(false, session_->db(), tables_.get(), 26.0));
    }
    Route* Calc(const std::vector<P>& points) { return Town().Calc(points).release(); }

    std::unique_ptr<guidetest::Session> session_;
    uint32_t scale_ = 0;
    std::unique_ptr<RouteCostTables> tables_;
    Recorder voice_;
    QueueSource source_;
    Passes passes_;
    NaviEngine engine_;
};

TEST_F(EngineTest, RunStatesAndAStopWithASilentReceiver) {
    engine_.StartGuidance();  // no route: nothing
    EXPECT_EQ(0, engine_.runState());
    engine_.StopGuidance();  // idle: returns at once
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), true, 0, kSideUnknown, 0, true, true));
    for (int i = 0; i < 200 && engine_.runState() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(2, engine_.runState());
    EXPECT_TRUE(engine_.IsGuiding());
    // Nothing arrives from the source: the stop is still seen.
    const auto t0 = std::chrono::steady_clock::now();
    engine_.StopGuidance();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(0, engine_.runState());
    EXPECT_FALSE(engine_.IsGuiding());
    // Restarting while running restarts.
    engine_.StartGuidance();
    engine_.StartGuidance();
    for (int i = 0; i < 200 && engine_.runState() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(2, engine_.runState());
}

TEST_F(EngineTest, TrackingFillsTheStatusAndSpeaks) {
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), true, 0, kSideUnknown, 0, true, true));
    RouteStatus s;
    engine_.GetRouteStatus(&s);
    EXPECT_EQ(-1, s.routeMatch);
    EXPECT_EQ(0, s.onRoute);
    source_.Push({0, 980}, 0);
    ASSERT_TRUE(passes_.WaitFor(1));
    engine_.GetRouteStatus(&s);
    EXPECT_EQ(1, s.routeMatch);
    EXPECT_EQ(1, s.onRoute);
    EXPECT_EQ(0, s.currentLinkIndex);
    EXPECT_NEAR(520, s.remainingOnLink, 3);
    ASSERT_EQ(1, s.manoeuvreCount);  // the destination is not shown without the arrival mode
    EXPECT_EQ(6, s.manoeuvres[0].instruction.code);
    EXPECT_NEAR(520, s.manoeuvres[0].distance, 3);
    EXPECT_NEAR(1020, s.remainingDistance, 5);
    EXPECT_GT(s.remainingTime, 0);
    ASSERT_EQ(2u, voice_.lists.size());
    EXPECT_EQ("path_in", voice_.lists[0]);
    EXPECT_EQ("guide_prefix,after_500meter,turn_right", voice_.lists[1]);
    // 60 m off the route: route match 0, no manoeuvres.
    source_.Push({60, 1000}, 0);
    ASSERT_TRUE(passes_.WaitFor(2));
    engine_.GetRouteStatus(&s);
    EXPECT_EQ(0, s.routeMatch);
    EXPECT_EQ(0, s.manoeuvreCount);
    EXPECT_EQ(1, s.onRoute);  // off-route passes leave it
}

TEST_F(EngineTest, FirstManoeuvreIsCutToTheRemainingDistance) {
    // With the arrival mode the destination is the first manoeuvre; it lies
    // at the end of the last link, beyond the destination point.
    engine_.SetArrivalMode(true);
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {300, 1500}}), true, 0, kSideUnknown, 0, true, true));
    source_.Push({50, 1500}, 90);
    ASSERT_TRUE(passes_.WaitFor(1));
    RouteStatus s;
    engine_.GetRouteStatus(&s);
    ASSERT_EQ(1, s.manoeuvreCount);
    EXPECT_EQ(kInstrDestination, s.manoeuvres[0].instruction.code);
    EXPECT_NEAR(550, s.remainingOnLink, 5);
    EXPECT_NEAR(250, s.remainingDistance, 5);
    EXPECT_EQ(s.remainingDistance, s.manoeuvres[0].distance);
}

TEST_F(EngineTest, ClearRouteWaitsForReleaseAndRefusesItsOwnHolder) {
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), false, 0, kSideUnknown, 0, true, true));
    {
        RouteHold hold(engine_);
        ASSERT_NE(nullptr, hold.route());
        EXPECT_TRUE(engine_.IsRouteInUse());
        // The holder itself cannot clear: it would wait for itself.
        EXPECT_EQ(0, engine_.ClearRoute());
        EXPECT_TRUE(engine_.HasRoute());
    }
    std::promise<void> held, release;
    std::thread screen([&] {
        RouteHold hold(engine_);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto cleared = std::async(std::launch::async, [&] { return engine_.ClearRoute(); });
    EXPECT_EQ(std::future_status::timeout, cleared.wait_for(std::chrono::milliseconds(200)));
    EXPECT_TRUE(engine_.HasRoute());
    release.set_value();
    screen.join();
    EXPECT_EQ(1, cleared.get());
    EXPECT_FALSE(engine_.HasRoute());
    EXPECT_FALSE(engine_.IsRouteInUse());
}

// A painter draws the alternative while it holds the current route: the
// alternative is not replaced or dropped under it.
TEST_F(EngineTest, AlternativeRouteWaitsForTheRouteHolders) {
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), false, 0, kSideUnknown, 0, true, true));
    ASSERT_EQ(0, engine_.SetAlternativeRoute(Calc({{0, 20}, {1400, 2200}}), 0));
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "replace");
        std::promise<void> held, release;
        std::thread painter([&] {
            RouteHold hold(engine_);
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        Route* next = drop ? nullptr : Calc({{0, 20}, {1400, 2200}});
        auto changed = std::async(std::launch::async, [&] {
            if (drop) {
                engine_.DropAlternativeRoute();
            } else {
                engine_.SetAlternativeRoute(next, 0);
            }
        });
        EXPECT_EQ(std::future_status::timeout, changed.wait_for(std::chrono::milliseconds(200)));
        release.set_value();
        painter.join();
        changed.get();
        EXPECT_EQ(!drop, engine_.HasAlternativeRoute());
    }
    {
        // The holder's own thread does not wait for itself...
        RouteHold hold(engine_);
        ASSERT_EQ(0, engine_.SetAlternativeRoute(Calc({{0, 20}, {1400, 2200}}), 0));
        engine_.DropAlternativeRoute();
        EXPECT_FALSE(engine_.HasAlternativeRoute());
    }
    // ...but it waits for a painter on another thread that draws the
    // alternative beside the current route.
    ASSERT_EQ(0, engine_.SetAlternativeRoute(Calc({{0, 20}, {1400, 2200}}), 0));
    std::promise<void> held, release;
    std::thread painter([&] {
        RouteHold own(engine_);
        held.set_value();
        release.get_future().wait();
        const Route* alternative = engine_.GetAlternativeRoute(nullptr);
        ASSERT_NE(nullptr, alternative);
        EXPECT_FALSE(alternative->links.empty());
    });
    held.get_future().wait();
    auto dropped = std::async(std::launch::async, [&] {
        RouteHold screen(engine_);
        engine_.DropAlternativeRoute();
    });
    EXPECT_EQ(std::future_status::timeout, dropped.wait_for(std::chrono::milliseconds(200)));
    release.set_value();
    painter.join();
    dropped.get();
    EXPECT_FALSE(engine_.HasAlternativeRoute());
}

// Installing over a route that another thread reads waits for that
// reader; installing the route already installed frees nothing; a thread
// that holds the route cannot have another installed over it.
TEST_F(EngineTest, InstallRouteFreesNoRouteAReaderHolds) {
    Route* first = Calc({{0, 20}, {500, 1500}});
    ASSERT_EQ(1, engine_.InstallRoute(first, 0, kSideUnknown, 0, true));
    ASSERT_EQ(1, engine_.InstallRoute(first, 0, kSideUnknown, 0, true));
    {
        RouteHold hold(engine_);
        ASSERT_EQ(first, hold.route());
        EXPECT_EQ(first->links.size(), static_cast<size_t>(engine_.GetRouteLinkCount()));
        EXPECT_EQ(1, engine_.InstallRoute(first, 0, kSideUnknown, 0, true));
        RoutePtr other(Calc({{0, 20}, {1400, 2200}}));
        EXPECT_EQ(0, engine_.InstallRoute(other.get(), 0, kSideUnknown, 0, true));
        EXPECT_EQ(first, hold.route());
    }

    std::promise<void> held, release;
    size_t linksRead = 0;
    std::thread reader([&] {
        RouteHold hold(engine_);
        held.set_value();
        release.get_future().wait();
        linksRead = hold.route()->links.size();
    });
    held.get_future().wait();
    const size_t links = first->links.size();
    Route* second = Calc({{0, 20}, {1400, 2200}});
    auto installed = std::async(std::launch::async,
                                [&] { return engine_.InstallRoute(second, 0, kSideUnknown, 0, true); });
    EXPECT_EQ(std::future_status::timeout, installed.wait_for(std::chrono::milliseconds(200)));
    release.set_value();
    reader.join();
    EXPECT_EQ(1, installed.get());
    EXPECT_EQ(links, linksRead);
    RouteHold hold(engine_);
    EXPECT_EQ(second, hold.route());
}

// The client channel clears the route while the user-interface thread
// sets one: the clear waits until the new route is installed and
// announced, so the listener reads it whole.
class BlockingListener : public RouteListener {
public:
    void SetRoute(const Route* route) override {
        if (route == nullptr) {
            ++clears;
            return;
        }
        announcing.set_value();
        proceed.get_future().wait();
        linksSeen = route->links.size();
    }
    std::promise<void> announcing, proceed;
    std::atomic<int> clears{0};
    size_t linksSeen = 0;
};

TEST_F(EngineTest, AClearFromAnotherThreadWaitsForTheRouteBeingSet) {
    BlockingListener listener;
    engine_.SetRouteListener(&listener);
    Route* route = Calc({{0, 20}, {500, 1500}});
    const size_t links = route->links.size();
    auto set = std::async(std::launch::async, [&] {
        return engine_.SetRoute(route, true, 0, kSideUnknown, 0, true, true);
    });
    listener.announcing.get_future().wait();
    const int clearsBefore = listener.clears.load();
    auto cleared = std::async(std::launch::async, [&] { return engine_.ClearRoute(); });
    EXPECT_EQ(std::future_status::timeout, cleared.wait_for(std::chrono::milliseconds(200)));
    EXPECT_EQ(clearsBefore, listener.clears.load());
    listener.proceed.set_value();
    EXPECT_EQ(1, set.get());
    EXPECT_EQ(1, cleared.get());
    EXPECT_EQ(links, listener.linksSeen);
    EXPECT_FALSE(engine_.HasRoute());
    engine_.SetRouteListener(nullptr);
}

TEST_F(EngineTest, AlternativeRouteTotals) {
    Route* alt = Calc({{0, 20}, {1400, 2200}});
    ASSERT_NE(nullptr, alt);
    uint32_t length = 0;
    uint64_t time = 0;
    for (const RouteInstruction& in : alt->instructions) {
        length += in.length;
        time += LinkTime(tables_.get(), 0, 26, in, in.length);
    }
    EXPECT_EQ(0, engine_.SetAlternativeRoute(alt, 0));
    EXPECT_TRUE(engine_.HasAlternativeRoute());
    EXPECT_EQ(static_cast<int32_t>(length), engine_.GetAlternativeDistance());
    EXPECT_EQ(static_cast<int32_t>(time >> 10), engine_.GetAlternativeTime());
    EXPECT_GT(engine_.GetAlternativeTime(), 0);
    // Activated, it is the current route (freed once, by the engine).
    EXPECT_EQ(1, engine_.ActivateAlternativeRoute(alt, false, 0, kSideUnknown, 0));
    EXPECT_FALSE(engine_.HasAlternativeRoute());
    EXPECT_EQ(alt->linkCount(), engine_.GetRouteLinkCount());
}

TEST_F(EngineTest, CountStopsAhead) {
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), false, 0, kSideUnknown, 0, true, true));
    EXPECT_EQ(0, engine_.CountStopsAhead(Map({0, 20})));
    // Two via points, the vehicle (not yet on the route) near the start.
    Route* r = Calc({{0, 20}, {300, 1500}, {600, 1800}, {1000, 2200}});
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(4, r->request->waypointCount());
    ASSERT_EQ(1, engine_.SetRoute(r, true, 0, kSideUnknown, 0, true, true));
    // Before the first via point: both ahead.
    source_.Push({0, 100}, 0);
    ASSERT_TRUE(passes_.WaitFor(1));
    EXPECT_EQ(2, engine_.CountStopsAhead(Map({0, 100})));
    // Past the second: none.
    source_.Push({1000, 2200}, 90);
    ASSERT_TRUE(passes_.WaitFor(2));
    RouteStatus s;
    engine_.GetRouteStatus(&s);
    ASSERT_EQ(1, s.routeMatch);
    EXPECT_EQ(0, engine_.CountStopsAhead(Map({1000, 2200})));
}

TEST_F(EngineTest, FindRouteLinkIndexSearchesAheadOfTheCursorFirst) {
    Route* r = Calc({{0, 20}, {1400, 2200}});
    ASSERT_NE(nullptr, r);
    const std::vector<LinkRef> links = r->links;
    ASSERT_GE(links.size(), 3u);
    ASSERT_EQ(1, engine_.SetRoute(r, false, 0, kSideUnknown, 0, true, true));
    EXPECT_TRUE(engine_.FindRouteLinkIndex(1, &links[2]));
    const LinkRef both[2] = {links[0], links[2]};
    // From the cursor at 2 the link at 2 is found before the one at 0.
    EXPECT_TRUE(engine_.FindRouteLinkIndex(2, both));
    EXPECT_EQ(2, engine_.IndexOfRouteLink(links[2]));
    EXPECT_TRUE(engine_.FindRouteLinkIndex(1, &links[0]));
    EXPECT_EQ(-1, engine_.IndexOfRouteLink(LinkRef{99, 99, 1}));
}

TEST_F(EngineTest, DemoDriveStepsTenMetresToTheEnd) {
    Route* r = Calc({{0, 20}, {500, 1500}});
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1, engine_.SetRoute(r, false, 0, kSideUnknown, 0, true, true));
    engine_.StartDemoDrive();
    RouteStatus s;
    int steps = 0;
    int32_t lastRemaining = 1 << 30;
    while (engine_.StepDemoDrive(MapPoint{}, &s) == 1 && steps < 1000) {
        ++steps;
        EXPECT_EQ(1, s.routeMatch);
        EXPECT_EQ(0u, s.fix.valid);
        EXPECT_LE(s.remainingDistance, lastRemaining);
        lastRemaining = s.remainingDistance;
    }
    // 1500 m north and 600 m east, 10 m a step.
    EXPECT_NEAR(210, steps, 3);
    EXPECT_EQ(kPhaseArrived, engine_.GetDemoArrivalPhase());
    EXPECT_FALSE(voice_.lists.empty());
    engine_.StopDemoDrive();
}

TEST_F(EngineTest, SnapshotNeverSpeaksNorTouchesTheStatus) {
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), false, 0, kSideUnknown, 0, true, true));
    RouteStatus before, snap, after;
    engine_.GetRouteStatus(&before);
    ASSERT_EQ(1, engine_.CopyGuidanceSnapshot(Map({0, 1000}), &snap));
    ASSERT_EQ(1, snap.manoeuvreCount);
    EXPECT_EQ(6, snap.manoeuvres[0].instruction.code);
    EXPECT_NEAR(500, snap.manoeuvres[0].distance, 3);
    engine_.GetRouteStatus(&after);
    EXPECT_EQ(before.routeMatch, after.routeMatch);
    EXPECT_EQ(before.manoeuvreCount, after.manoeuvreCount);
    EXPECT_TRUE(voice_.lists.empty());
}

// The instruction texts the screens ask for follow the text language the
// engine was given: with language 13 the exit word leads the roundabout's
// ordinal.
TEST_F(EngineTest, InstructionTextsFollowTheTextLanguage) {
    test::TempDir dir;
    std::string error;
    const std::filesystem::path src = NAV_CARD_TEXTS_DIR;
    std::filesystem::create_directories(dir.path() / "app");
    ASSERT_TRUE(cardbuilder::WriteStringArc(dir.path() / "app" / "string.arc", {src / "en.txt"}, &error)) << error;
    FreeTextTable();
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);

    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), false, 0, kSideUnknown, 0, true, true));
    ManoeuvreRecord r;
    r.linkIndex = 0;
    ASSERT_TRUE(engine_.GetRouteLink(&r.link, 0));
    r.instruction.code = kInstrRoundaboutEnter;
    r.junction[0] = 4;
    r.junction[1] = 3;
    const auto firstLine = [&] {
        EXPECT_GE(engine_.BuildInstructionText(0, &r), 1);
        return Utf16ToUtf8String(std::u16string_view(r.lineText[0].data(), r.lineLength[0]));
    };
    EXPECT_EQ(firstLine(), "3rd Exit");
    engine_.SetTextLanguage(13);
    EXPECT_EQ(firstLine(), "Exit 3rd");
    engine_.SetTextLanguage(0);
    EXPECT_EQ(firstLine(), "3rd Exit");

    FreeTextTable();
    SetStringArchivePath("");
    platform::DeviceFs::ClearRoot();
}

TEST_F(EngineTest, OffRouteRecalculationReplacesTheRoute) {
    std::mutex m;
    std::condition_variable cv;
    Route* result = nullptr;
    RouteWorker worker([&](const RouteWorkerMessage& msg) {
        if (msg.type != kRerouteResultEvent) return;
        std::lock_guard<std::mutex> lock(m);
        result = msg.route;
        cv.notify_all();
    });
    ContainerFile* files[] = {session_->file()};
    ASSERT_TRUE(worker.Start(files, 1, session_->db()->layers(), tables_.get()));
    RoadView view;
    ASSERT_EQ(0, view.Open(session_->db()));
    Recorder screenVoice;
    OffRouteRecalc recalc(engine_, worker, view, &screenVoice, 7);

    // Guided north towards the right turn; the car turns left instead.
    ASSERT_EQ(1, engine_.SetRoute(Calc({{0, 20}, {500, 1500}}), true, 0, kSideUnknown, 0, true, true));
    source_.Push({0, 1400}, 0);
    ASSERT_TRUE(passes_.WaitFor(1));
    MatchedPosition on;
    on.candidateCount = 1;
    {
        RouteStatus s;
        engine_.GetRouteStatus(&s);
        on.candidateWords[0] = s.currentLink.word;
        on.candidateColumns[0] = s.currentLink.column;
        on.candidateRows[0] = s.currentLink.row;
        on.x = s.x;
        on.y = s.y;
    }
    // On the route: nothing.
    EXPECT_FALSE(recalc.CheckOffRoute(on));
    source_.Push({-150, 1500}, 270);
    ASSERT_TRUE(passes_.WaitFor(2));
    RouteStatus s;
    engine_.GetRouteStatus(&s);
    ASSERT_EQ(0, s.routeMatch);
    MatchedPosition off;
    off.candidateCount = 1;
    {
        route::SnappedPoint snapped;
        ASSERT_TRUE(Town().cmd().Snap(Geo({-150, 1500}), &snapped));
        off.candidateWords[0] = static_cast<uint16_t>(snapped.link.index() | kDirEndToStart);
        off.candidateColumns[0] = snapped.link.column;
        off.candidateRows[0] = snapped.link.row;
        const MapPoint p = Map({-150, 1500});
        off.x = p.x;
        off.y = p.y;
    }
    ASSERT_TRUE(recalc.CheckOffRoute(off));
    EXPECT_TRUE(recalc.recalculating());
    EXPECT_EQ(std::vector<std::string>{"path_out"}, screenVoice.lists);
    // Nothing more while one is pending.
    EXPECT_FALSE(recalc.CheckOffRoute(off));
    Route* r = nullptr;
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return result != nullptr; }));
        r = result;
    }
    ASSERT_EQ(0, r->status);
    const LinkRef first = r->links.front();
    EXPECT_EQ(1, recalc.OnRerouteResult(r));
    EXPECT_FALSE(recalc.recalculating());
    LinkRef installed;
    ASSERT_TRUE(engine_.GetRouteLink(&installed, 0));
    EXPECT_TRUE(LinkRefEqual(first, installed));
    EXPECT_EQ(off.candidateColumns[0], installed.column);
    // A failed answer keeps the route.
    Route* failed = CreateRoute(nullptr);
    failed->status = -201;
    EXPECT_EQ(0, recalc.OnRerouteResult(failed));
    EXPECT_TRUE(engine_.HasRoute());
}

}  // namespace
}  // namespace nav
