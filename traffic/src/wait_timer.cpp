#include "nav/traffic/wait_timer.h"

namespace nav {

WaitTimer::WaitTimer(int32_t periodMs, void* user, Callback callback)
    // A zero period would never leave the lock between callbacks, so the
    // destructor could not get in to stop the thread: the shortest period
    // is 1 ms.
    : callback_(callback), user_(user), period_(periodMs == 0 ? 1 : periodMs) {
    loop_.Start([this] { Run(); });
}

WaitTimer::~WaitTimer() {
    // Wakes a wait at once; a running callback ends first, since the stop
    // request needs the lock the callback runs under.
    loop_.Stop();
}

void WaitTimer::Run() {
    ServiceLoop::Hold hold = loop_.Take();
    const auto stopping = [this] { return loop_.stopping(); };
    while (!loop_.stopping()) {
        if (period_ < 0) {
            loop_.Wait(hold, stopping);
        } else if (!loop_.WaitFor(hold, static_cast<uint32_t>(period_), stopping)) {
            // Timed out: the period runs again from here, after the call.
            if (callback_) callback_(user_);
        }
    }
}

}  // namespace nav
