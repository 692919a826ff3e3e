#include "nav/core/cond_var.h"

#include "nav/core/check.h"

namespace nav {

CondVar::CondVar() = default;

CondVar::~CondVar() {
    // A waiter still blocked here would wake on a destroyed event.
    NAV_CHECK_MSG(slotMask_ == 0, "condition destroyed while a thread waits on it");
}

int CondVar::ClaimSlot() {
    for (int slot = 0; slot < kMaxWaiters; ++slot) {
        uint8_t bit = static_cast<uint8_t>(1u << slot);
        if ((slotMask_ & bit) != 0) {
            continue;
        }
        slotMask_ |= bit;
        // Slots are taken lowest first, so every slot below this one has
        // its event already and the new one is the next to create.
        if (!events_[slot]) {
            events_[slot] = std::make_unique<platform::AutoResetEvent>();
            ++eventCount_;
        }
        return slot;
    }
    NAV_CHECK_MSG(false, "more than five threads wait on one condition");
    return -1;
}

void CondVar::Wait(platform::CriticalSection& cs) {
    WaitFor(cs, platform::kInfinite);
}

bool CondVar::WaitFor(platform::CriticalSection& cs, uint32_t timeoutMs) {
    int slot = ClaimSlot();
    platform::AutoResetEvent* event = events_[slot].get();
    cs.Leave();
    // A NotifyAll between Leave and Wait finds the claimed slot and sets
    // the event, which stays set until this wait consumes it.
    platform::WaitResult r = event->Wait(timeoutMs);
    cs.Enter();
    slotMask_ &= static_cast<uint8_t>(~(1u << slot));
    return r == platform::WaitResult::Timeout;
}

void CondVar::NotifyAll() {
    for (int slot = 0; slot < kMaxWaiters; ++slot) {
        if ((slotMask_ & (1u << slot)) != 0 && events_[slot]) {
            events_[slot]->Set();
        }
    }
}

}  // namespace nav
