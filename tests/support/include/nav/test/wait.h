// Waiting in tests for what another thread or process does. Every wait is
// for the event itself and ends as soon as it happens; the deadline is
// only there so that a lost event fails the test instead of hanging it,
// and is generous enough for a loaded two-core machine running sanitizers.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace nav::test {

// Long enough never to run out on a healthy run, however slow the machine.
inline constexpr std::chrono::milliseconds kWaitTimeout{30000};

// A wait limit (in milliseconds) handed to the code under test that a
// healthy run never reaches: a wait that reaches it means a notification
// was lost.
inline constexpr uint32_t kLostWakeMs = 5000;

// Tests `done` about every millisecond until it holds or the timeout has
// passed; answers its last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWaitTimeout);

// A count-down fired by workers, fakes or callbacks and waited for by the
// test.
class Latch final {
public:
    explicit Latch(int count = 1) : count_(count) {}
    void CountDown();
    bool IsDone();
    // True once the count has reached zero, false when the timeout passed.
    bool Wait(std::chrono::milliseconds timeout = kWaitTimeout);

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_;
};

// The kernel's id of the calling thread.
int ThisThreadId();
// The ids of the process's threads.
std::vector<int> ThreadIds();

// Waits until the thread sleeps in the kernel and stays asleep over two
// looks: it is blocked in a wait (a lock, a condition, poll or a read). Used
// to be sure a thread is inside the blocking call a test is about; the
// thread takes its id just before that call, so that call is the only one
// it can be blocked in.
bool WaitUntilBlocked(int threadId, std::chrono::milliseconds timeout = kWaitTimeout);

// Waits until the thread has ended (its routine has returned), joined or
// not.
bool WaitUntilEnded(int threadId, std::chrono::milliseconds timeout = kWaitTimeout);

}  // namespace nav::test
