// One running widget timer: a thread that posts a message of the timer's
// type to the widget's window every interval until it is stopped.
#pragma once

#include <cstdint>

#include "nav/core/cond_var.h"
#include "nav/core/worker_thread.h"
#include "nav/platform/sync.h"

namespace nav {

class WidgetTimer final {
public:
    WidgetTimer(uint32_t type, uint16_t windowId, int32_t intervalMs);
    // Stops the thread and waits for its end.
    ~WidgetTimer();
    WidgetTimer(const WidgetTimer&) = delete;
    WidgetTimer& operator=(const WidgetTimer&) = delete;

    bool Start();

private:
    static uint32_t ThreadProc(void* arg);
    uint32_t Run();

    uint32_t type_;
    uint16_t windowId_;
    int32_t intervalMs_;
    WorkerThread thread_;
    platform::CriticalSection lock_;
    CondVar cond_;
    int32_t runState_ = 0;  // 1 = quit
};

}  // namespace nav
