// One running widget timer: a thread that posts a message of the timer's
// type to the widget's window every interval until it is stopped.
#pragma once

#include <cstdint>

#include "nav/core/service_loop.h"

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
    void Run();

    uint32_t type_;
    uint16_t windowId_;
    int32_t intervalMs_;  // negative: never fires
    ServiceLoop loop_;    // run state 99 ends the timer
};

}  // namespace nav
