// One service thread: the thread, the lock, the condition and the
// run-state word that every long-lived worker keeps, in one object, so a
// service writes only its body and its requests.
//
// The owner starts the loop on a body; the body runs on the loop's thread
// and returns when it sees the stop request (run state 99). Stop sets 99
// under the lock, wakes every wait and joins. The lock also guards what
// the service shares between its thread and its callers; waits re-test
// their condition after every wake, so a stale or early wake is harmless.
//
// Run states: 0 idle, 1 requested, 2 running, 3 cancel, 99 quit (see
// RunState); services that need fewer use fewer. A stop request is final
// until the next Start: SetState does not overwrite it.
//
// Threads: Start, Join and Stop from the owner's thread, never from the
// body; RequestStop from any thread; the state, SetState, NotifyAll and
// the waits with the lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "nav/core/check.h"
#include "nav/core/cond_var.h"
#include "nav/core/worker_thread.h"
#include "nav/platform/sync.h"

namespace nav {

class ServiceLoop final {
public:
    // The loop's lock held for a scope; it may be let go (unlock) and
    // taken again (lock) inside it, and is left at the end of the scope.
    using Hold = std::unique_lock<platform::CriticalSection>;

    ServiceLoop() = default;
    // Stops and joins a loop still running. Owners stop it in their own
    // destructor, before the members their body uses go.
    ~ServiceLoop();
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;

    // Clears a stop left from an earlier run (99 becomes 0; any other
    // state, such as a request made before the start, stays) and starts
    // the thread on the body. False when the thread cannot be created;
    // running() then answers true until Join, as WorkerThread does. Not
    // while running.
    bool Start(std::function<void()> body);
    // Sets run state 99 and wakes every wait; returns at once. The lock
    // may be held or not.
    void RequestStop();
    // Waits for the body's end (a real join). Not from the body.
    void Join();
    // RequestStop, then Join.
    void Stop();
    // From Start until Join (owner's thread).
    bool running() const { return thread_.running(); }

    platform::CriticalSection& lock() { return lock_; }
    Hold Take() { return Hold(lock_); }

    // ---- With the lock held -------------------------------------------
    int32_t state() const { return state_; }
    bool stopping() const { return state_ == kRunQuit; }
    // Sets the run state and wakes every wait. False, changing nothing,
    // once a stop has been requested.
    bool SetState(int32_t state);
    // Wakes every wait, for changes of what the waits test besides the
    // run state.
    void NotifyAll() { cond_.NotifyAll(); }
    // Waits until done() holds; done is tested under the lock, first
    // before any wait. The hold must be of this loop's lock, entered once.
    template <typename Done>
    void Wait(Hold& hold, Done done);
    // As Wait for at most timeoutMs in all (platform::kInfinite: no limit);
    // answers done() at the end, so false means the time ran out.
    template <typename Done>
    bool WaitFor(Hold& hold, uint32_t timeoutMs, Done done);

    // ---- Taking the lock for one look ---------------------------------
    int32_t ReadState();
    bool StopRequested() { return ReadState() == kRunQuit; }

private:
    static uint32_t Entry(void* self);
    void CheckHold(const Hold& hold) const;
    // One wait of at most timeoutMs; true when it timed out.
    bool WaitOnce(uint32_t timeoutMs) { return cond_.WaitFor(lock_, timeoutMs); }
    static uint64_t NowMs();

    platform::CriticalSection lock_;
    CondVar cond_;
    int32_t state_ = kRunIdle;
    std::function<void()> body_;
    WorkerThread thread_;
};

template <typename Done>
void ServiceLoop::Wait(Hold& hold, Done done) {
    CheckHold(hold);
    while (!done()) WaitOnce(platform::kInfinite);
}

template <typename Done>
bool ServiceLoop::WaitFor(Hold& hold, uint32_t timeoutMs, Done done) {
    if (timeoutMs == platform::kInfinite) {
        Wait(hold, done);
        return true;
    }
    CheckHold(hold);
    const uint64_t deadline = NowMs() + timeoutMs;
    while (!done()) {
        const uint64_t now = NowMs();
        if (now >= deadline) return false;
        WaitOnce(static_cast<uint32_t>(deadline - now));
    }
    return true;
}

}  // namespace nav
