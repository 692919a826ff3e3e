// A condition built from at most five auto-reset events, used with the
// owner's critical section.
//
// Protocol: the waiter holds the owner's lock, tests its condition and
// calls Wait/WaitFor while it does not hold; the slot is claimed under the
// lock, so a NotifyAll made between leaving the lock and starting to wait
// still sets the slot's event and is not lost. Notifiers hold the owner's
// lock when they call NotifyAll. Waiters re-test their condition on wake.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "nav/platform/sync.h"

namespace nav {

class CondVar final {
public:
    static constexpr int kMaxWaiters = 5;

    CondVar();
    ~CondVar();
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // Caller holds cs (entered once). Leaves it while waiting.
    void Wait(platform::CriticalSection& cs);
    // As Wait with a limit; true when the wait timed out, false when
    // signalled. A limit of 0 answers true at once unless already signalled.
    bool WaitFor(platform::CriticalSection& cs, uint32_t timeoutMs);
    // Caller holds the owner's lock.
    void NotifyAll();

    // For tests: claimed slots and events created so far.
    uint8_t slotMask() const { return slotMask_; }
    uint8_t eventCount() const { return eventCount_; }

private:
    int ClaimSlot();

    uint8_t slotMask_ = 0;
    uint8_t eventCount_ = 0;
    std::array<std::unique_ptr<platform::AutoResetEvent>, kMaxWaiters> events_;
};

// Run-state words that owners keep beside their condition.
enum RunState : int32_t {
    kRunIdle = 0,
    kRunRequested = 1,
    kRunRunning = 2,
    kRunCancel = 3,
    kRunQuit = 99,
};

}  // namespace nav
