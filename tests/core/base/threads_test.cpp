#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "nav/core/cond_var.h"
#include "nav/core/worker_thread.h"
#include "nav/platform/sync.h"
#include "nav/platform/thread.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using platform::CriticalSection;
using platform::CsLock;
using test::kLostWakeMs;

// Waits until the owner-guarded slot mask equals want.
bool WaitForSlotMask(CriticalSection& cs, CondVar& cv, uint8_t want) {
    return test::WaitUntil([&] {
        CsLock lock(cs);
        return cv.slotMask() == want;
    });
}

// A one-item mailbox handed between producers and consumers on one
// condition, the way the service objects use it.
struct Mailbox {
    CriticalSection cs;
    CondVar cv;
    bool full = false;
    int64_t item = 0;
    int64_t consumedSum = 0;
    int consumedCount = 0;
    int lostWakes = 0;  // waits that ran into kLostWakeMs
};

TEST(CondVar, NoLostWakeupUnderProducerConsumerStress) {
    constexpr int kProducers = 2;
    constexpr int kConsumers = 3;  // five waiters at most, the limit
    constexpr int kItemsPerProducer = 5000;
    constexpr int kTotal = kProducers * kItemsPerProducer;
    Mailbox box;

    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (int p = 0; p < kProducers; ++p) {
        auto t = std::make_unique<platform::Thread>();
        ASSERT_TRUE(t->Start([&box, p] {
            for (int i = 1; i <= kItemsPerProducer; ++i) {
                CsLock lock(box.cs);
                while (box.full) {
                    if (box.cv.WaitFor(box.cs, kLostWakeMs) && box.full) {
                        ++box.lostWakes;
                    }
                }
                box.item = static_cast<int64_t>(p) * kItemsPerProducer + i;
                box.full = true;
                box.cv.NotifyAll();
            }
            return 0u;
        }));
        threads.push_back(std::move(t));
    }
    for (int c = 0; c < kConsumers; ++c) {
        auto t = std::make_unique<platform::Thread>();
        ASSERT_TRUE(t->Start([&box] {
            CsLock lock(box.cs);
            for (;;) {
                while (!box.full && box.consumedCount < kTotal) {
                    if (box.cv.WaitFor(box.cs, kLostWakeMs) && !box.full) {
                        ++box.lostWakes;
                    }
                }
                if (box.consumedCount == kTotal) {
                    return 0u;
                }
                box.consumedSum += box.item;
                ++box.consumedCount;
                box.full = false;
                box.cv.NotifyAll();
            }
        }));
        threads.push_back(std::move(t));
    }
    for (auto& t : threads) {
        t->Join();
    }
    const int64_t n = kTotal;
    EXPECT_EQ(box.consumedCount, kTotal);
    EXPECT_EQ(box.consumedSum, n * (n + 1) / 2);
    EXPECT_EQ(box.lostWakes, 0);
    CsLock lock(box.cs);
    EXPECT_EQ(box.cv.slotMask(), 0);
    EXPECT_LE(box.cv.eventCount(), CondVar::kMaxWaiters);
}

TEST(CondVar, WaitForZeroTimesOutAtOnceAndFreesItsSlot) {
    CriticalSection cs;
    CondVar cv;
    CsLock lock(cs);
    uint64_t start = platform::MonotonicMs();
    EXPECT_TRUE(cv.WaitFor(cs, 0));
    EXPECT_LT(platform::MonotonicMs() - start, 1000u);
    EXPECT_EQ(cv.slotMask(), 0);
    EXPECT_EQ(cv.eventCount(), 1);
    EXPECT_TRUE(cv.WaitFor(cs, 0));
    EXPECT_EQ(cv.eventCount(), 1);  // reused, not created again
}

TEST(CondVar, NotifyAllWithoutWaitersSetsNothing) {
    CriticalSection cs;
    CondVar cv;
    CsLock lock(cs);
    EXPECT_TRUE(cv.WaitFor(cs, 0));  // creates slot 0's event
    cv.NotifyAll();                  // no slot claimed: no event set
    EXPECT_TRUE(cv.WaitFor(cs, 0));
}

// Leaves slot 0's event set with no waiter: the waiter times out while the
// owner holds the lock, and the owner notifies before letting it back in.
// Retries when the waiter was too slow to time out first. The waiter's
// time-out inside the condition cannot be seen from outside, so the owner
// holds the lock for a while; the retries make the outcome independent of
// how long the waiter really took.
void LeaveStaleSignalInSlotZero(CriticalSection& cs, CondVar& cv) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::atomic<bool> timedOut{false};
        platform::Thread waiter;
        ASSERT_TRUE(waiter.Start([&] {
            CsLock lock(cs);
            timedOut = cv.WaitFor(cs, 20);
            return 0u;
        }));
        ASSERT_TRUE(WaitForSlotMask(cs, cv, 1));
        {
            CsLock lock(cs);
            platform::SleepMs(200);  // the waiter's 20 ms pass meanwhile
            cv.NotifyAll();          // its slot is still claimed
        }
        waiter.Join();
        if (timedOut) {
            return;
        }
        // The waiter was still waiting and consumed the signal; again.
    }
    FAIL() << "could not time a waiter out under the lock";
}

TEST(CondVar, WaitForZeroAnswersSignalledWhenEventAlreadySet) {
    CriticalSection cs;
    CondVar cv;
    LeaveStaleSignalInSlotZero(cs, cv);
    CsLock lock(cs);
    EXPECT_FALSE(cv.WaitFor(cs, 0));  // consumes the stale signal
    EXPECT_TRUE(cv.WaitFor(cs, 0));
}

TEST(CondVar, StaleSignalWakesNextWaiterAtOnceAndOwnerLoopReTests) {
    CriticalSection cs;
    CondVar cv;
    LeaveStaleSignalInSlotZero(cs, cv);

    bool ready = false;
    int wakes = 0;
    platform::Thread owner;
    ASSERT_TRUE(owner.Start([&] {
        CsLock lock(cs);
        while (!ready) {
            cv.Wait(cs);
            ++wakes;
        }
        return 0u;
    }));
    // The first wake came from the stale signal and found ready false; the
    // loop waits again in the same slot.
    ASSERT_TRUE(WaitForSlotMask(cs, cv, 1));
    test::WaitUntil([&] {
        CsLock lock(cs);
        return wakes == 1;
    });
    {
        CsLock lock(cs);
        EXPECT_EQ(wakes, 1);
        ready = true;
        cv.NotifyAll();
    }
    owner.Join();
    EXPECT_EQ(wakes, 2);
}

struct FiveWaiters {
    CriticalSection cs;
    CondVar cv;
    int round = 0;
    int woken = 0;
};

void RunFiveWaiterRound(FiveWaiters& s) {
    int myRound;
    {
        CsLock lock(s.cs);
        myRound = s.round;
    }
    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (int i = 0; i < CondVar::kMaxWaiters; ++i) {
        auto t = std::make_unique<platform::Thread>();
        ASSERT_TRUE(t->Start([&s, myRound] {
            CsLock lock(s.cs);
            while (s.round == myRound) {
                s.cv.Wait(s.cs);
            }
            ++s.woken;
            return 0u;
        }));
        threads.push_back(std::move(t));
    }
    ASSERT_TRUE(WaitForSlotMask(s.cs, s.cv, 0x1F));
    {
        CsLock lock(s.cs);
        ++s.round;
        s.cv.NotifyAll();  // one notification for all five
    }
    for (auto& t : threads) {
        t->Join();
    }
}

TEST(CondVar, OneNotifyAllWakesFiveWaitersAndSlotsAreReused) {
    FiveWaiters s;
    RunFiveWaiterRound(s);
    {
        CsLock lock(s.cs);
        EXPECT_EQ(s.woken, 5);
        EXPECT_EQ(s.cv.slotMask(), 0);
        EXPECT_EQ(s.cv.eventCount(), 5);
    }
    RunFiveWaiterRound(s);
    CsLock lock(s.cs);
    EXPECT_EQ(s.woken, 10);
    EXPECT_EQ(s.cv.slotMask(), 0);
    EXPECT_EQ(s.cv.eventCount(), 5);
}

TEST(CondVarDeathTest, SixthWaiterIsABrokenInvariant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FiveWaiters s;
            std::vector<std::unique_ptr<platform::Thread>> threads;
            for (int i = 0; i < CondVar::kMaxWaiters; ++i) {
                auto t = std::make_unique<platform::Thread>();
                t->Start([&s] {
                    CsLock lock(s.cs);
                    s.cv.Wait(s.cs);
                    return 0u;
                });
                threads.push_back(std::move(t));
            }
            WaitForSlotMask(s.cs, s.cv, 0x1F);
            CsLock lock(s.cs);
            s.cv.WaitFor(s.cs, 0);
        },
        "more than five threads");
}

TEST(WorkerThread, JoinOnEndedThreadAnswersExitCode) {
    std::atomic<int> threadId{0};
    WorkerThread w;
    ASSERT_TRUE(w.Start(
        [](void* arg) -> uint32_t {
            static_cast<std::atomic<int>*>(arg)->store(test::ThisThreadId());
            return 0xC0DEu;
        },
        &threadId));
    EXPECT_TRUE(w.running());
    ASSERT_TRUE(test::WaitUntil([&] { return threadId != 0; }));
    ASSERT_TRUE(test::WaitUntilEnded(threadId));
    EXPECT_EQ(w.Join(), 0xC0DEu);
    EXPECT_FALSE(w.running());
}

TEST(WorkerThread, JoinWithoutStartAnswersZero) {
    WorkerThread w;
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.Join(), 0u);
    EXPECT_FALSE(w.running());
}

TEST(WorkerThread, JoinWaitsForTheEnd) {
    platform::ManualResetEvent go;
    const int joinerId = test::ThisThreadId();
    WorkerThread w;
    ASSERT_TRUE(w.Start(
        [](void* arg) -> uint32_t {
            static_cast<platform::ManualResetEvent*>(arg)->Wait();
            return 5;
        },
        &go));
    platform::Thread releaser;
    ASSERT_TRUE(releaser.Start([&go, joinerId] {
        // Once the joining thread sleeps it is inside Join.
        EXPECT_TRUE(test::WaitUntilBlocked(joinerId));
        go.Set();
        return 0u;
    }));
    EXPECT_EQ(w.Join(), 5u);
    EXPECT_TRUE(go.IsSet());
    releaser.Join();
}

// The owner's stopping sequence: run state 99 under the lock, notify,
// join. The worker serves requests until then.
struct Service {
    CriticalSection cs;
    CondVar cv;
    int32_t runState = kRunIdle;
    int served = 0;
    WorkerThread worker;

    static uint32_t Proc(void* arg) {
        auto* s = static_cast<Service*>(arg);
        CsLock lock(s->cs);
        for (;;) {
            while (s->runState != kRunRequested && s->runState != kRunQuit) {
                s->cv.Wait(s->cs);
            }
            if (s->runState == kRunQuit) {
                return static_cast<uint32_t>(s->served);
            }
            ++s->served;
            s->runState = kRunIdle;
            s->cv.NotifyAll();
        }
    }
};

TEST(WorkerThread, OwnerStopsServiceWithRunStateQuit) {
    Service s;
    ASSERT_TRUE(s.worker.Start(&Service::Proc, &s));
    for (int i = 0; i < 3; ++i) {
        CsLock lock(s.cs);
        s.runState = kRunRequested;
        s.cv.NotifyAll();
        while (s.runState != kRunIdle) {
            if (s.cv.WaitFor(s.cs, kLostWakeMs) && s.runState != kRunIdle) {
                ADD_FAILURE() << "request never answered";
                break;
            }
        }
    }
    {
        CsLock lock(s.cs);
        s.runState = kRunQuit;
        s.cv.NotifyAll();
    }
    EXPECT_EQ(s.worker.Join(), 3u);
    EXPECT_FALSE(s.worker.running());
}

}  // namespace
}  // namespace nav
