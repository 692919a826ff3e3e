#include "nav/traffic/wait_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace nav {
namespace {

std::atomic<int> gTimerCalls{0};

void CountCall(void*) { gTimerCalls.fetch_add(1); }

class WaitTimerTest : public ::testing::Test {
protected:
    void SetUp() override { gTimerCalls = 0; }
};

// A long period: the destructor's notification ends the wait, and the
// callback never runs (it would only run after an hour).
TEST_F(WaitTimerTest, DestroyedWhileWaitingCallsNothing) {
    auto timer = std::make_unique<WaitTimer>(3600 * 1000, nullptr, &CountCall);
    EXPECT_EQ(timer->period(), 3600 * 1000);
    timer.reset();
    EXPECT_EQ(gTimerCalls.load(), 0);
}

TEST_F(WaitTimerTest, NegativePeriodNeverCallsBack) {
    auto timer = std::make_unique<WaitTimer>(-1, nullptr, &CountCall);
    timer.reset();
    EXPECT_EQ(gTimerCalls.load(), 0);
}

// A period of 0 still lets the destructor in.
TEST_F(WaitTimerTest, ZeroPeriodCanBeStopped) {
    {
        WaitTimer timer(0, nullptr, &CountCall);
    }
    SUCCEED();
}

struct Repeats {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
};

void CountRepeat(void* user) {
    auto* r = static_cast<Repeats*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    ++r->calls;
    r->changed.notify_all();
}

TEST_F(WaitTimerTest, ShortPeriodCallsBackRepeatedly) {
    Repeats r;
    WaitTimer timer(1, &r, &CountRepeat);
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait(lock, [&] { return r.calls >= 3; });
    EXPECT_GE(r.calls, 3);
}

// The callback blocks until the test lets it go, which happens only once
// the destructor has started; the destructor must not return before the
// callback has finished.
struct Blocking {
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
};

void BlockOnce(void* user) {
    auto* b = static_cast<Blocking*>(user);
    if (b->calls.fetch_add(1) != 0) return;
    b->entered.set_value();
    b->release.wait();
    b->finished = true;
}

TEST_F(WaitTimerTest, DestructorWaitsForARunningCallback) {
    Blocking b;
    std::promise<void> release;
    b.release = release.get_future().share();
    std::future<void> entered = b.entered.get_future();

    auto timer = std::make_unique<WaitTimer>(1, &b, &BlockOnce);
    entered.wait();

    std::promise<void> destroying;
    std::future<void> destroyingStarted = destroying.get_future();
    std::atomic<bool> destroyed{false};
    bool finishedFirst = false;
    std::thread destroyer([&] {
        destroying.set_value();
        timer.reset();
        finishedFirst = b.finished.load();
        destroyed = true;
    });
    destroyingStarted.wait();
    // Whatever the destroyer has reached, it cannot have returned: the
    // callback still runs.
    EXPECT_FALSE(destroyed.load());
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(finishedFirst);
}

}  // namespace
}  // namespace nav
