// A periodic timer with a thread of its own: the thread waits with a
// time-out and calls the callback each time the wait times out, until the
// timer is destroyed. The period runs from the end of the previous wait,
// so the callback's own time adds to the interval. A negative period
// waits without time-out and never calls back.
//
// Thread: the callback runs on the timer's thread with the timer's lock
// held; it may take other locks. The owner must not hold a lock the
// callback takes while it destroys the timer: the destructor waits for a
// running callback to end.
#pragma once

#include <cstdint>

#include "nav/core/service_loop.h"

namespace nav {

class WaitTimer final {
public:
    using Callback = void (*)(void* user);

    // Starts the thread at once.
    WaitTimer(int32_t periodMs, void* user, Callback callback);
    // Ends a wait at once (no callback), or waits for a running callback,
    // and joins the thread.
    ~WaitTimer();
    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;

    int32_t period() const { return period_; }

private:
    void Run();

    Callback callback_;
    void* user_;
    int32_t period_;
    ServiceLoop loop_;
};

}  // namespace nav
