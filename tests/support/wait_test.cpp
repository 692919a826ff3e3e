// The test waits: each ends when its event happens, and answers false only
// when the time ran out; a thread is seen blocked only while it sleeps in a
// wait, not while it runs.
#include "nav/test/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace nav::test {
namespace {

using namespace std::chrono_literals;

TEST(WaitTest, WaitUntilEndsWithTheEventOrTheTimeout) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(WaitUntil([&] { return flag.load(); }));
    setter.join();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitUntil([] { return false; }, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
}

TEST(WaitTest, LatchOpensAtZero) {
    Latch latch(2);
    latch.CountDown();
    EXPECT_FALSE(latch.IsDone());
    EXPECT_FALSE(latch.Wait(10ms));
    std::thread last([&] { latch.CountDown(); });
    EXPECT_TRUE(latch.Wait());
    last.join();
    latch.CountDown();  // past zero: stays open
    EXPECT_TRUE(latch.IsDone());
}

TEST(WaitTest, ThreadIsBlockedOnlyWhileItWaits) {
    std::mutex m;
    std::condition_variable cv;
    std::atomic<int> phase{0};
    std::atomic<int> id{0};
    std::thread t([&] {
        id = ThisThreadId();
        while (phase.load() == 0) {
        }  // running, never asleep
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return phase.load() == 2; });
    });
    ASSERT_TRUE(WaitUntil([&] { return id != 0; }));
    EXPECT_FALSE(WaitUntilBlocked(id, 50ms));
    phase = 1;
    EXPECT_TRUE(WaitUntilBlocked(id));
    {
        std::lock_guard lk(m);
        phase = 2;
    }
    cv.notify_all();
    t.join();
    EXPECT_TRUE(WaitUntilEnded(id));
}

TEST(WaitTest, ThreadEndsWhenItsRoutineReturns) {
    std::atomic<bool> go{false};
    std::atomic<int> id{0};
    std::thread t([&] {
        id = ThisThreadId();
        while (!go.load()) std::this_thread::yield();
    });
    ASSERT_TRUE(WaitUntil([&] { return id != 0; }));
    EXPECT_FALSE(WaitUntilEnded(id, 20ms));
    go = true;
    EXPECT_TRUE(WaitUntilEnded(id));  // before the join
    t.join();
}

}  // namespace
}  // namespace nav::test
