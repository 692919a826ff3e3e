/*
 * Pins down the basic threading contracts: an event that one wait consumes, a thread whose exit
 * code can be asked for repeatedly, and a lock its holder may take again.
 */
#include "nav/platform/sync.h"
#include "nav/platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace nav::platform {
namespace {

TEST(AutoResetEvent, WakesOneWaiterAndClearsItself) {
    AutoResetEvent ev;
    // A time-out of 0 only polls, so the state can be checked without blocking.
    EXPECT_EQ(ev.Wait(0), WaitResult::Timeout);
    ev.Set();
    EXPECT_EQ(ev.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(ev.Wait(0), WaitResult::Timeout);
}

TEST(AutoResetEvent, SetBeforeWaitIsNotLost) {
    AutoResetEvent ev;
    Thread t;
    ASSERT_TRUE(t.Start([&] {
        ev.Set();
        return 7u;
    }));
    // Joining first guarantees that Set has finished before anyone waits, so the infinite wait
    // returns only if the signal was kept.
    EXPECT_EQ(t.Join(), 7u);
    EXPECT_EQ(ev.Wait(kInfinite), WaitResult::Signaled);
}

TEST(Thread, JoinAnswersExitCodeAgainAndAfterEnd) {
    Thread t;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(t.Start(
        [](void* arg) -> uint32_t {
            static_cast<std::atomic<bool>*>(arg)->store(true);
            return 42;
        },
        &ran));
    EXPECT_FALSE(t.Start([] { return 1u; }));  // still owns the first
    EXPECT_EQ(t.Join(), 42u);
    EXPECT_EQ(t.Join(), 42u);
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(t.IsAlive());
}

TEST(Thread, JoinOfNeverStartedAnswersZero) {
    Thread t;
    EXPECT_EQ(t.Join(), 0u);
}

TEST(CriticalSection, IsReentrant) {
    CriticalSection cs;
    cs.Enter();
    // Each successful TryEnter adds a level that needs its own Leave, hence two below.
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
    cs.Leave();
}

}  // namespace
}  // namespace nav::platform
