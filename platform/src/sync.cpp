/*
 * Builds auto-reset and manual-reset events from a flag, a mutex and a condition variable, and
 * adds a sleep and a millisecond clock. Both Wait methods share WaitOn, which tests the flag under
 * the event's lock.
 */
#include "nav/platform/sync.h"

#include <thread>

namespace nav::platform {

namespace {

// The predicate covers spurious wake-ups and a Set that came before the wait. A time-out of 0 just
// tests the flag.
template <typename Pred>
WaitResult WaitOn(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                  uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == kInfinite) {
        cv.wait(lk, pred);
        return WaitResult::Signaled;
    }
    if (cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), pred)) {
        return WaitResult::Signaled;
    }
    return WaitResult::Timeout;
}

}  // namespace

void AutoResetEvent::Set() {
    {
        std::lock_guard lk(m_);
        set_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lk(m_);
    set_ = false;
}

WaitResult AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lk(m_);
    WaitResult r = WaitOn(lk, cv_, timeoutMs, [this] { return set_; });
    if (r == WaitResult::Signaled) {
        // Cleared under the same lock that saw it set, so one Set releases one waiter. Several
        // Sets before a Wait count as one.
        set_ = false;
    }
    return r;
}

bool AutoResetEvent::IsSet() const {
    std::lock_guard lk(m_);
    return set_;
}

void ManualResetEvent::Set() {
    {
        std::lock_guard lk(m_);
        set_ = true;
    }
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lk(m_);
    set_ = false;
}

WaitResult ManualResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lk(m_);
    return WaitOn(lk, cv_, timeoutMs, [this] { return set_; });
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lk(m_);
    return set_;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Counts from the first call, not from system start. The steady clock is not affected by changes
// to the wall clock.
uint64_t MonotonicMs() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives correct shorter
// intervals.
uint32_t GetTickCount() { return static_cast<uint32_t>(MonotonicMs()); }

}  // namespace nav::platform
