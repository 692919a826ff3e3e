// One running widget timer: a post of the timer's type to the widget's
// window every interval until it is stopped. The installed UI clock runs it
// when it can (a virtual clock), else a thread of its own does.
#pragma once

#include <cstdint>

#include "nav/core/service_loop.h"

namespace nav {

class UiClock;

class WidgetTimer final {
public:
    WidgetTimer(uint32_t type, uint16_t windowId, int32_t intervalMs);
    // Stops the timer; a thread is waited for until it has ended.
    ~WidgetTimer();
    WidgetTimer(const WidgetTimer&) = delete;
    WidgetTimer& operator=(const WidgetTimer&) = delete;

    bool Start();

private:
    void Run();

    uint32_t type_;
    uint16_t windowId_;
    int32_t intervalMs_;  // negative: never fires
    UiClock* clock_ = nullptr;
    int clockTimer_ = -1;  // the clock's id when the clock runs it
    ServiceLoop loop_;     // run state 99 ends the timer
};

}  // namespace nav
