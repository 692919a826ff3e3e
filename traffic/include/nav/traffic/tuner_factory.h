// Picks, opens and answers the FM tuner driver of the device's platform.
#pragma once

#include <cstdint>

#include "nav/platform/gps_tmc_library.h"
#include "nav/traffic/rds_mgr.h"

namespace nav {

class TmcMgr;

// The program's tuner driver; null when the platform has none.
extern RDSMgr* pgRDSMgr;

enum class TunerDriverKind { kNone, kPortRegisters, kWords, kSerial, kModuleLink, kPortCommands, kGpsModule };

struct TunerChoice {
    TunerDriverKind kind = TunerDriverKind::kNone;
    const char* device = "";  // "RDS1:", "FMT1:", "COM4:", "COM8:", "COM9:"
    uint32_t baudRate = 0;    // serial drivers
};

// The driver and device of a platform code.
TunerChoice ChooseTunerDriver(int platformCode);

// Opens the platform's driver with the manager and the accepted (country,
// LTN) pairs; null when there is none or it does not open (it is deleted).
// On the module-link platforms starts the link with mainWindow and answers
// null. An observer (tools) is given to the driver before it opens.
RDSMgr* CreateRDSMgr(int platformCode, TmcMgr* manager, int count, const uint8_t* pairs,
                     platform::GpsTmcLibrary::WindowSink mainWindow = {},
                     RDSMgr::StateObserver observer = {});

}  // namespace nav
