// Pacing of device drivers by a simulated device.
//
// A driver thread that waits for its device (a read with a time-out, a
// queue wait, a condition wait for the next record) first tells the pacer;
// a fixed pause of a driver goes through it too. Without a pacer nothing
// changes: the wait happens as written and pauses sleep in real time. A
// simulated device that plays faster than real time installs a pacer: it
// moves its clock on and delivers what falls due, so that a run repeats
// exactly and takes a fraction of the simulated time.
#pragma once

#include <cstdint>

namespace nav::platform {

class DevicePacer {
public:
    virtual ~DevicePacer() = default;
    // The calling driver thread is about to wait up to timeoutMs for data.
    // True when data waits (the caller waits as usual and finds it at
    // once); false when the wait would end empty: the pacer has moved its
    // clock past the time-out and the caller goes on as if it had timed
    // out, without waiting.
    virtual bool BeforeWait(uint32_t timeoutMs) = 0;
    // A driver's fixed pause of ms.
    virtual void Sleep(uint32_t ms) = 0;
};

// Installs the process's pacer (nullptr: none). Set before the driver
// opens and cleared after it is deleted.
void SetDevicePacer(DevicePacer* pacer);

// What drivers call: true without a pacer.
bool PaceBeforeWait(uint32_t timeoutMs);
// SleepMs without a pacer.
void PacedSleep(uint32_t ms);

}  // namespace nav::platform
