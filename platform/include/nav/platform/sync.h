// Locks, events, sleeps and the tick, on the standard library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace nav::platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A re-entrant lock: the owner may enter it again, and must leave it as
// often as it entered. Satisfies BasicLockable (lock/unlock) so it works
// with std::lock_guard and std::condition_variable_any.
class CriticalSection final {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex mutex_;
};

// Scoped Enter/Leave.
class CsLock final {
public:
    explicit CsLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CsLock() { cs_.Leave(); }
    CsLock(const CsLock&) = delete;
    CsLock& operator=(const CsLock&) = delete;

private:
    CriticalSection& cs_;
};

enum class WaitResult { Signaled, Timeout };

// An auto-reset event: Set wakes exactly one waiter (or the next one to
// arrive) and clears itself when that waiter returns.
class AutoResetEvent final {
public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits until set or timeoutMs passes (kInfinite: no limit, 0: test only).
    WaitResult Wait(uint32_t timeoutMs = kInfinite);
    // True when set, without consuming it; for tests and diagnostics.
    bool IsSet() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool set_;
};

// A manual-reset event: stays set until Reset; wakes every waiter.
class ManualResetEvent final {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    WaitResult Wait(uint32_t timeoutMs = kInfinite);
    bool IsSet() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool set_;
};

void SleepMs(uint32_t ms);

// Milliseconds since an arbitrary start, monotonic; wraps like the
// device's 32-bit tick.
uint32_t GetTickCount();

// A steady clock in milliseconds, 64-bit, for code that must not wrap.
uint64_t MonotonicMs();

}  // namespace nav::platform
