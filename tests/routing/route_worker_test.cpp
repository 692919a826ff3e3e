// The route worker on its own thread and map session: progress then the
// result, cancels before and during a search, a newer request replacing a
// running one, shut-down during a search, and a session that cannot open.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "link_refs.h"
#include "nav/platform/sync.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/routing/search_params.h"
#include "nav/test/named_code.h"
#include "nav/test/route_card.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using test::Grid;
using test::MakeGrid;
using test::MakeRequest;
using RouteCode = test::NamedCode<RouteErrorName>;
using test::F;

constexpr uint16_t kResultWindow = 7;
// Differs from the result window so that the tests can tell which one a message was sent to. A
// request with 0 here gets no progress messages.
constexpr uint16_t kProgressWindow = 8;

// Collects the posts; with hold set, the worker thread waits inside its
// first progress post until the test releases it.
class Sink {
public:
    // Runs on the worker's thread. The message is stored before any hold, so the test can already
    // see a held result in the list. Waiting on the condition gives up the mutex, which is what
    // lets the test call the other methods meanwhile.
    void Post(const RouteWorkerMessage& m) {
        std::unique_lock<std::mutex> lock(mutex_);
        messages_.push_back(m);
        changed_.notify_all();
        if ((m.type == kMsgRouteProgress && hold_) || (m.type == kMsgRouteCalculated && holdResult_)) {
            holding_ = true;
            changed_.notify_all();
            // Waits for both flags to clear, so a wake-up caused by something else does not let
            // the worker go early.
            changed_.wait(lock, [&] { return !hold_ && !holdResult_; });
            holding_ = false;
        }
    }
    // Call it before the request is made; otherwise the first progress post may already have gone
    // through.
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    // Returns once the worker is really parked inside Post, so what the test does next falls in
    // the middle of the calculation. The time limit turns a lost post into a failure instead of a
    // hang.
    void WaitHolding() {
        std::unique_lock<std::mutex> lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; }));
    }
    // The same inside the first result's post.
    void HoldResult() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdResult_ = true;
    }
    // Clears both holds, whichever was set, because the waiting post needs both to be off.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        holdResult_ = false;
        changed_.notify_all();
    }
    // Waits until n results have arrived.
    std::vector<RouteWorkerMessage> WaitResults(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // On a timeout the messages so far are still returned, so callers check the size before
        // they index. The copies share their route pointers with the sink, which keeps ownership.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return Results() >= n; });
        return messages_;
    }
    std::vector<RouteWorkerMessage> Messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Frees the routes without taking the lock, so the worker has to be gone by now. It also ends
    // the life of the routes in every list handed out earlier.
    ~Sink() {
        for (const auto& m : messages_) FreeRoute(m.route);
    }

private:
    // Call with mutex_ held. It does not lock by itself, because WaitResults calls it from inside
    // its wait and a std::mutex cannot be locked twice by one thread.
    size_t Results() const {
        size_t n = 0;
        for (const auto& m : messages_) n += m.type == kMsgRouteCalculated;
        return n;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RouteWorkerMessage> messages_;
    bool hold_ = false;
    bool holdResult_ = false;
    // Set by the worker's thread while it is parked; the two flags above are set by the test.
    bool holding_ = false;
};

struct WorkerFixture : ::testing::Test {
    void SetUp() override {
        grid = MakeGrid(5, 5);
        ASSERT_TRUE(card.Open(grid.g));
        // The worker is made here but not started, so a test can queue or cancel a request before
        // there is a thread to take it.
        worker = std::make_unique<RouteWorker>([this](const RouteWorkerMessage& m) { sink.Post(m); });
    }
    void Start() {
        ContainerFile* files[] = {card.file()};
        ASSERT_TRUE(worker->Start(files, 1, card.db().layers(), tables.get()));
    }
    // The raw pointer passes to the worker with the request and comes back owned by the route in
    // the result, so a test may compare it but must not delete it.
    RouteRequest* Request() {
        return MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(3, 4), F, 50}}});
    }
    // Drops the progress messages, so index i is the i-th finished calculation however many
    // progress posts came between.
    std::vector<RouteWorkerMessage> Results(const std::vector<RouteWorkerMessage>& all) {
        std::vector<RouteWorkerMessage> out;
        for (const auto& m : all)
            if (m.type == kMsgRouteCalculated) out.push_back(m);
        return out;
    }

    Grid grid;
    test::RouteCard card;
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    // Members are destroyed in reverse order: the worker goes first and its thread ends, then the
    // sink it posts to, then the tables and the card it reads. Keep the worker last.
    Sink sink;
    std::unique_ptr<RouteWorker> worker;
};

TEST_F(WorkerFixture, PostsProgressThenTheRouteWhole) {
    Start();
    RouteRequest* rq = Request();
    // Held before the request, so the pending kind can be read while the search is certain to be
    // unfinished.
    sink.Hold();
    EXPECT_EQ(worker->Request(42, rq, kResultWindow, kMsgRouteCalculated, kProgressWindow), 1);
    sink.WaitHolding();
    EXPECT_EQ(worker->GetPendingKind(), 42);
    sink.Release();
    auto all = sink.WaitResults(1);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front().type, kMsgRouteProgress);
    EXPECT_EQ(all.front().windowId, kProgressWindow);
    // The last message before the result must report 100, so the progress display is complete when
    // the route arrives.
    EXPECT_EQ(all[all.size() - 2].progress, 100);
    const RouteWorkerMessage& result = all.back();
    EXPECT_EQ(result.type, kMsgRouteCalculated);
    EXPECT_EQ(result.windowId, kResultWindow);
    ASSERT_NE(result.route, nullptr);
    EXPECT_EQ(result.route->request.get(), rq);  // the pointer arrives whole
    EXPECT_EQ(result.route->status, 0);
    EXPECT_GT(result.route->linkCount(), 0);
    EXPECT_EQ(worker->GetPendingKind(), 0);
}

// A script waits on Busy for a calculation to end: it must not read idle
// while the result is still on its way to the sink.
TEST_F(WorkerFixture, BusyUntilTheResultIsHandedOver) {
    // The gap under test is between the end of the search and the return of the result's post.
    // Holding that post makes the gap last as long as the checks need.
    Start();
    EXPECT_FALSE(worker->Busy());
    sink.HoldResult();
    worker->Request(1, Request(), kResultWindow, kMsgRouteCalculated, 0);
    EXPECT_TRUE(worker->Busy());
    sink.WaitHolding();
    // The pending kind is already 0 while the result is being posted, so it cannot serve as the
    // sign that all is done; Busy still says true.
    EXPECT_EQ(worker->GetPendingKind(), 0);
    EXPECT_TRUE(worker->Busy());
    sink.Release();
    // Busy falls only after the post has returned on the other thread, a little after Release,
    // hence the polling.
    EXPECT_TRUE(test::WaitUntil([&] { return !worker->Busy(); }));
    EXPECT_EQ(Results(sink.Messages()).size(), 1u);
}

TEST_F(WorkerFixture, NoProgressWindowMeansNoProgressMessages) {
    Start();
    worker->Request(1, Request(), kResultWindow, kMsgRouteCalculated, 0);
    auto all = sink.WaitResults(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].route->status, 0);
}

TEST_F(WorkerFixture, CancelBeforeTheThreadTakesTheRequest) {
    EXPECT_EQ(worker->Cancel(), 0);  // idle: nothing to cancel
    // There is no thread yet, so the request just stays queued and the cancel is sure to reach it
    // first.
    worker->Request(3, Request(), kResultWindow, kMsgRouteCalculated, kProgressWindow);
    EXPECT_EQ(worker->Cancel(), 1);
    Start();
    auto all = sink.WaitResults(1);
    ASSERT_EQ(all.size(), 1u);  // no progress for a search that never ran
    // A cancelled request still gets its one result, with the cancelled status and no links, so
    // whoever asked is not left waiting.
    EXPECT_EQ(RouteCode{all[0].route->status}, RouteCode{kRouteCancelled});
    EXPECT_EQ(all[0].route->linkCount(), 0);
    EXPECT_EQ(worker->Cancel(), 0);
    EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST_F(WorkerFixture, CancelDuringTheSearch) {
    Start();
    sink.Hold();
    worker->Request(5, Request(), kResultWindow, kMsgRouteCalculated, kProgressWindow);
    sink.WaitHolding();
    // The worker is parked in its first progress post, so the cancel arrives in mid-search and
    // takes effect after Release.
    EXPECT_EQ(worker->Cancel(), 1);
    sink.Release();
    auto results = Results(sink.WaitResults(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(RouteCode{results[0].route->status}, RouteCode{kRouteCancelled});
    EXPECT_EQ(results[0].route->linkCount(), 0);
    EXPECT_EQ(worker->GetPendingKind(), 0);
}

TEST_F(WorkerFixture, NewRequestReplacesTheRunningOne) {
    Start();
    RouteRequest* first = Request();
    RouteRequest* second = MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(1, 1), F, 50}}});
    sink.Hold();
    worker->Request(1, first, kResultWindow, kMsgRouteCalculated, kProgressWindow);
    sink.WaitHolding();
    worker->Request(2, second, kResultWindow, kMsgRouteCalculated, kProgressWindow);
    // The new kind shows at once, while the old search is still parked and has not yet posted its
    // result.
    EXPECT_EQ(worker->GetPendingKind(), 2);
    sink.Release();
    // Both requests are answered, the replaced one first and as cancelled. The request pointers
    // below prove which result belongs to which.
    auto results = Results(sink.WaitResults(2));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].route->request.get(), first);
    EXPECT_EQ(RouteCode{results[0].route->status}, RouteCode{kRouteCancelled});
    EXPECT_EQ(results[1].route->request.get(), second);
    EXPECT_EQ(results[1].route->status, 0);
}

TEST_F(WorkerFixture, ShutDownDuringASearchJoinsWithoutPosting) {
    Start();
    sink.Hold();
    worker->Request(1, Request(), kResultWindow, kMsgRouteCalculated, kProgressWindow);
    sink.WaitHolding();
    // Taken before the reset, since the unique_ptr is emptied on another thread. The object stays
    // alive behind w because its destructor cannot finish while the worker's thread is held in the
    // sink.
    RouteWorker* w = worker.get();
    // The destructor waits for the worker's thread, and that thread waits for Release. Called on
    // the test's own thread it would never return, as nobody could release the sink.
    std::thread destroyer([&] { worker.reset(); });
    // The destructor has asked the thread to quit while the search runs.
    test::WaitUntil([&] { return w->runState() == kRunQuit; });
    // Read once more because WaitUntil may also have ended by running out of time. Releasing
    // before the quit state is set could let the search finish and post a result.
    EXPECT_EQ(w->runState(), kRunQuit);
    sink.Release();
    destroyer.join();
    EXPECT_TRUE(Results(sink.Messages()).empty());
}

TEST(RouteWorkerTest, SessionThatCannotOpenFailsEachRouteCleanly) {
    Sink sink;
    auto tables = BuildRouteCostTables(nullptr);
    {
        // The inner block ends the worker and its thread before the messages are examined, and the
        // sink outlives both.
        RouteWorker worker([&](const RouteWorkerMessage& m) { sink.Post(m); });
        // Start succeeds even with no files: the failed session shows in the status of each route,
        // not here.
        ASSERT_TRUE(worker.Start(nullptr, 0, LayerNumbering{}, tables.get()));
        Grid grid = MakeGrid(2, 2);
        for (int i = 0; i < 2; ++i) {
            worker.Request(1, MakeRequest(grid.g, {{{grid.East(0, 0), F, 50}}, {{grid.East(0, 1), F, 50}}}),
                           kResultWindow, kMsgRouteCalculated, kProgressWindow);
            // Waits for result i + 1 before the next request. Without this the second request
            // could replace the first, and its failure would be a cancel and not the session's.
            sink.WaitResults(static_cast<size_t>(i + 1));
        }
    }
    auto all = sink.Messages();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& m : all) {
        ASSERT_NE(m.route, nullptr);
        EXPECT_LT(m.route->status, 0);
        EXPECT_EQ(m.route->linkCount(), 0);
    }
}

}  // namespace
}  // namespace nav
