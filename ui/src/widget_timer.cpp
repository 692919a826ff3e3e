/*
 * Supplies the time source for the UI and the timers that post messages at intervals. A
 * WidgetTimer first offers itself to the current clock. The virtual clock accepts and posts ticks
 * only from Advance, while the real clock declines and the timer runs a thread of its own.
 */
#include "widget_timer.h"

#include <atomic>
#include <chrono>

#include "nav/ui/ui_clock.h"
#include "nav/ui/wnd_mgr.h"

namespace nav {

namespace {

class RealUiClock final : public UiClock {
public:
    int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    int64_t UnixSeconds() override {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
    // A negative id tells WidgetTimer::Start to use its own thread.
    int AddTimer(uint32_t, uint16_t, int32_t) override { return -1; }
    void RemoveTimer(int) override {}
};

RealUiClock gRealClock;
std::atomic<UiClock*> gClock{nullptr};

}  // namespace

UiClock& GetUiClock() {
    UiClock* c = gClock.load();
    return c != nullptr ? *c : gRealClock;
}

// Returns the clock set before, so the caller can put it back. Null selects the real clock again.
UiClock* SetUiClock(UiClock* clock) { return gClock.exchange(clock); }

// ---- Virtual clock ----

int64_t VirtualUiClock::NowMs() {
    std::lock_guard<std::mutex> hold(lock_);
    return now_;
}

int64_t VirtualUiClock::UnixSeconds() {
    std::lock_guard<std::mutex> hold(lock_);
    return unixBase_ + now_ / 1000;
}

int VirtualUiClock::AddTimer(uint32_t type, uint16_t windowId, int32_t intervalMs) {
    std::lock_guard<std::mutex> hold(lock_);
    const int id = nextId_++;
    // An interval of 0 would leave the due time unchanged after each tick, and Advance would never
    // finish.
    const int32_t interval = intervalMs == 0 ? 1 : intervalMs;
    timers_[id] = Entry{type, windowId, interval, interval < 0 ? -1 : now_ + interval};
    return id;
}

void VirtualUiClock::RemoveTimer(int id) {
    std::lock_guard<std::mutex> hold(lock_);
    timers_.erase(id);
}

int VirtualUiClock::TimerCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(timers_.size());
}

// Fires ticks in order of due time, moving now_ to each one. With intervals of 100 and 250 set at
// time 0, Advance(300) posts at 100, 200, 250 and 300, as a tick due exactly at the end still
// fires. A negative ms counts as 0.
void VirtualUiClock::Advance(int64_t ms) {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t end = now_ + (ms > 0 ? ms : 0);
    for (;;) {
        Entry* next = nullptr;
        for (auto& [id, e] : timers_) {
            if (e.intervalMs < 0 || e.due > end) continue;
            if (next == nullptr || e.due < next->due) next = &e;
        }
        if (next == nullptr) break;
        now_ = next->due;
        next->due = now_ + next->intervalMs;
        WndMsg m;
        m.type = next->type;
        m.windowId = next->windowId;
        WmPostMessage(&m);
    }
    now_ = end;
}

// ---- Timer ----

WidgetTimer::WidgetTimer(uint32_t type, uint16_t windowId, int32_t intervalMs)
    : type_(type), windowId_(windowId), intervalMs_(intervalMs) {}

bool WidgetTimer::Start() {
    // Kept so that the destructor removes the timer from the clock that issued the id, even if
    // another clock has been set since.
    clock_ = &GetUiClock();
    clockTimer_ = clock_->AddTimer(type_, windowId_, intervalMs_);
    if (clockTimer_ >= 0) return true;
    return loop_.Start([this] { Run(); });
}

WidgetTimer::~WidgetTimer() {
    if (clockTimer_ >= 0) clock_->RemoveTimer(clockTimer_);
    loop_.Stop();
}

void WidgetTimer::Run() {
    auto hold = loop_.Take();
    const auto stopping = [this] { return loop_.stopping(); };
    if (intervalMs_ < 0) {
        // Never posts, but the thread still has to wait here for the stop.
        loop_.Wait(hold, stopping);
        return;
    }
    // Not a fixed rate: the next interval starts after the post.
    while (!loop_.WaitFor(hold, static_cast<uint32_t>(intervalMs_), stopping)) {
        WndMsg m;
        m.type = type_;
        m.windowId = windowId_;
        WmPostMessage(&m);
    }
}

}  // namespace nav
