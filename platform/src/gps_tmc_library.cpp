/*
 * Holds one process-wide library pointer, null until set, atomic and never deleted here.
 */
#include "nav/platform/gps_tmc_library.h"

#include <atomic>

namespace nav::platform {

namespace {
std::atomic<GpsTmcLibrary*> gLibrary{nullptr};
}  // namespace

void SetGpsTmcLibrary(GpsTmcLibrary* library) { gLibrary.store(library); }
GpsTmcLibrary* GetGpsTmcLibrary() { return gLibrary.load(); }

}  // namespace nav::platform
