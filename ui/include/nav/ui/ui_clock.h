// The clock of the user interface: what widget timers count and what the
// screens read as "now". By default it is the real clock (timer threads,
// the system time). A test installs a virtual clock instead: its time only
// moves when the test calls Advance, which posts the timer messages that
// fell due, in the order their times came, so minutes of timers run on the
// real message loop in no time at all.
//
// A timer belongs to the clock that was installed when it was set; install
// a clock before the widgets set their timers and leave it until they are
// gone.
//
// Threads: every call from any thread. The virtual clock's timers, its
// time and its posts are under its own lock; a post is a WmPostMessage, so
// that lock comes before the window manager's.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace nav {

class UiClock {
public:
    virtual ~UiClock() = default;
    // Milliseconds that only ever grow (the starting point means nothing).
    virtual int64_t NowMs() = 0;
    // Seconds since 1970 (UTC).
    virtual int64_t UnixSeconds() = 0;
    // A periodic post of {type, window} every intervalMs that the clock runs
    // itself: an id for RemoveTimer, or -1 when a timer thread should run it.
    virtual int AddTimer(uint32_t type, uint16_t windowId, int32_t intervalMs) = 0;
    virtual void RemoveTimer(int id) = 0;
};

// The installed clock (the real one when none is).
UiClock& GetUiClock();
// Installs a clock (null: the real clock again); the previous one.
UiClock* SetUiClock(UiClock* clock);

class VirtualUiClock final : public UiClock {
public:
    explicit VirtualUiClock(int64_t unixSeconds = 1'700'000'000) : unixBase_(unixSeconds) {}

    int64_t NowMs() override;
    int64_t UnixSeconds() override;
    // Negative intervals never fire; 0 counts as 1 ms.
    int AddTimer(uint32_t type, uint16_t windowId, int32_t intervalMs) override;
    void RemoveTimer(int id) override;

    // Moves the time on by ms, posting every tick due up to the new time in
    // time order (equal times: the older timer first); the next tick of a
    // timer comes one interval after its post.
    void Advance(int64_t ms);
    // Timers running now.
    int TimerCount();

private:
    struct Entry {
        uint32_t type;
        uint16_t windowId;
        int32_t intervalMs;
        int64_t due;
    };
    std::mutex lock_;
    int64_t unixBase_;
    int64_t now_ = 0;
    int nextId_ = 0;
    std::map<int, Entry> timers_;  // by id, so the older timer first
};

// Installs a clock for a scope.
class ScopedUiClock {
public:
    explicit ScopedUiClock(UiClock* clock) : previous_(SetUiClock(clock)) {}
    ~ScopedUiClock() { SetUiClock(previous_); }
    ScopedUiClock(const ScopedUiClock&) = delete;
    ScopedUiClock& operator=(const ScopedUiClock&) = delete;

private:
    UiClock* previous_;
};

}  // namespace nav
