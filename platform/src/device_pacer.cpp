/*
 * Routes waits and sleeps through one optional process-wide pacer; without one, waits go ahead and
 * sleeps are plain SleepMs calls. The pointer is not owned.
 */
#include "nav/platform/device_pacer.h"

#include <atomic>

#include "nav/platform/sync.h"

namespace nav::platform {

namespace {
std::atomic<DevicePacer*> gPacer{nullptr};
}  // namespace

void SetDevicePacer(DevicePacer* pacer) { gPacer.store(pacer); }

bool PaceBeforeWait(uint32_t timeoutMs) {
    DevicePacer* p = gPacer.load();
    return p == nullptr || p->BeforeWait(timeoutMs);
}

void PacedSleep(uint32_t ms) {
    DevicePacer* p = gPacer.load();
    if (p != nullptr) {
        p->Sleep(ms);
    } else {
        SleepMs(ms);
    }
}

}  // namespace nav::platform
