#include "widget_timer.h"

#include "nav/ui/wnd_mgr.h"

namespace nav {

namespace {
constexpr int32_t kTimerQuit = 1;
}

WidgetTimer::WidgetTimer(uint32_t type, uint16_t windowId, int32_t intervalMs)
    : type_(type), windowId_(windowId), intervalMs_(intervalMs) {}

bool WidgetTimer::Start() { return thread_.Start(&WidgetTimer::ThreadProc, this); }

WidgetTimer::~WidgetTimer() {
    {
        platform::CsLock guard(lock_);
        runState_ = kTimerQuit;
        cond_.NotifyAll();
    }
    thread_.Join();
}

uint32_t WidgetTimer::ThreadProc(void* arg) { return static_cast<WidgetTimer*>(arg)->Run(); }

uint32_t WidgetTimer::Run() {
    platform::CsLock guard(lock_);
    while (runState_ != kTimerQuit) {
        if (intervalMs_ < 0) {
            cond_.Wait(lock_);
            continue;
        }
        // Not a fixed rate: the next interval starts after the post.
        const bool timedOut = cond_.WaitFor(lock_, static_cast<uint32_t>(intervalMs_));
        if (timedOut && runState_ != kTimerQuit) {
            WndMsg m;
            m.type = type_;
            m.windowId = windowId_;
            WmPostMessage(&m);
        }
    }
    return 0;
}

}  // namespace nav
