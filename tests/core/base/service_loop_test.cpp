// The service loop: a body served until the stop, the stop waking a body
// that waits, a restart after a stop, a stop that no later state change
// undoes, and waits with a limit.
#include "nav/core/service_loop.h"

#include <gtest/gtest.h>

#include <atomic>

#include "nav/platform/thread.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using test::kLostWakeMs;

// Serves requests (state 1 back to 0) until the stop; counts them.
struct Server {
    ServiceLoop loop;
    int served = 0;  // under the loop's lock
    std::atomic<bool> ended{false};

    bool Start() {
        return loop.Start([this] {
            auto hold = loop.Take();
            for (;;) {
                loop.Wait(hold, [&] { return loop.state() == kRunRequested || loop.stopping(); });
                if (loop.stopping()) break;
                ++served;
                loop.SetState(kRunIdle);
            }
            ended = true;
        });
    }
    // Asks once and waits for the answer; false when none came in time.
    bool Serve() {
        auto hold = loop.Take();
        if (!loop.SetState(kRunRequested)) return false;
        return loop.WaitFor(hold, kLostWakeMs, [&] { return loop.state() == kRunIdle; });
    }
};

TEST(ServiceLoop, ServesUntilStoppedAndStartsAfreshAfterAStop) {
    Server s;
    ASSERT_TRUE(s.Start());
    EXPECT_TRUE(s.loop.running());
    EXPECT_TRUE(s.Serve());
    EXPECT_TRUE(s.Serve());
    s.loop.Stop();
    EXPECT_TRUE(s.ended);
    EXPECT_FALSE(s.loop.running());
    EXPECT_EQ(s.loop.ReadState(), kRunQuit);
    // A stopped loop refuses requests until it is started again; the new
    // thread begins idle and serves.
    EXPECT_FALSE(s.Serve());
    s.ended = false;
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.loop.ReadState(), kRunIdle);
    EXPECT_TRUE(s.Serve());
    s.loop.Stop();
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.served, 3);
}

TEST(ServiceLoop, StopIsNotUndoneByALaterStateChange) {
    ServiceLoop loop;
    auto hold = loop.Take();
    loop.RequestStop();  // with the lock held: it is re-entrant
    EXPECT_FALSE(loop.SetState(kRunRequested));
    EXPECT_EQ(loop.state(), kRunQuit);
    EXPECT_TRUE(loop.stopping());
}

TEST(ServiceLoop, WaitForAnswersFalseWhenTheTimeRunsOut) {
    ServiceLoop loop;
    auto hold = loop.Take();
    EXPECT_FALSE(loop.WaitFor(hold, 0, [] { return false; }));
    EXPECT_FALSE(loop.WaitFor(hold, 20, [&] { return loop.stopping(); }));
    EXPECT_TRUE(loop.WaitFor(hold, 0, [] { return true; }));
}

TEST(ServiceLoop, DestroyingARunningLoopStopsAndJoinsIt) {
    std::atomic<bool> ended{false};
    {
        ServiceLoop loop;
        ASSERT_TRUE(loop.Start([&] {
            auto hold = loop.Take();
            loop.Wait(hold, [&] { return loop.stopping(); });
            ended = true;
        }));
    }
    EXPECT_TRUE(ended);
}

TEST(ServiceLoop, StopFromAnotherThreadWakesATimedWait) {
    ServiceLoop loop;
    std::atomic<bool> woke{false};
    ASSERT_TRUE(loop.Start([&] {
        auto hold = loop.Take();
        woke = loop.WaitFor(hold, kLostWakeMs, [&] { return loop.stopping(); });
    }));
    platform::Thread stopper;
    ASSERT_TRUE(stopper.Start([&] {
        loop.RequestStop();
        return 0u;
    }));
    stopper.Join();
    loop.Join();
    EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace nav
