/*
 * Turns a platform code into a running traffic receiver. The code first selects a driver kind, a
 * device name and a rate; then the matching driver is built, given the observer and opened. The
 * caller receives a driver that is already open and must delete it, or null. Null covers an
 * unlisted code and a failed open, but also the module link, which is started through OpenGpsTmc
 * and has no driver object.
 */
#include "nav/traffic/tuner_factory.h"

#include <memory>

#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/rds_com_tuner.h"
#include "nav/traffic/rds_port_tuner.h"
#include "nav/traffic/sirf_tmc_tuner.h"
#include "nav/traffic/tea599x_tuner.h"

namespace nav {

RDSMgr* pgRDSMgr = nullptr;

TunerChoice ChooseTunerDriver(int platformCode) {
    switch (platformCode) {
        case 1:
        case 5:
        case 10:
        case 13: return {TunerDriverKind::kPortRegisters, "RDS1:", 0};
        case 2: return {TunerDriverKind::kWords, "FMT1:", 0};
        case 6:
        // The rate reaches a driver only for the kSerial and kGpsModule kinds; the zeros in the
        // other rows are not read.
        case 7: return {TunerDriverKind::kSerial, "COM4:", 38400};
        case 9:
        case 11:
        case 12: return {TunerDriverKind::kModuleLink, "", 0};
        case -5: return {TunerDriverKind::kPortCommands, "COM8:", 0};
        case -4: return {TunerDriverKind::kGpsModule, "COM9:", 38400};
        default: return {};
    }
}

namespace {

// Makes the driver, gives it the observer and opens it; null (the driver
// deleted) when the open fails.
template <typename Driver, typename OpenFn>
RDSMgr* OpenTunerDriverF(const RDSMgr::StateObserver& observer, OpenFn open) {
    auto driver = std::make_unique<Driver>();
    // Attached before the open, so the observer is already in place for whatever the open reports.
    if (observer) driver->SetStateObserver(observer);
    if (!open(*driver)) return nullptr;
    return driver.release();
}

}  // namespace

RDSMgr* CreateRDSMgr(int platformCode, TmcMgr* manager, int count, const uint8_t* pairs,
                     platform::GpsTmcLibrary::WindowSink mainWindow, RDSMgr::StateObserver observer) {
    const TunerChoice choice = ChooseTunerDriver(platformCode);
    const std::string device = choice.device;
    switch (choice.kind) {
        case TunerDriverKind::kNone: return nullptr;
        case TunerDriverKind::kModuleLink:
            OpenGpsTmc(std::move(mainWindow));
            return nullptr;
        case TunerDriverKind::kPortRegisters:
        case TunerDriverKind::kPortCommands: {
            // Both port kinds share one driver class, told apart by two class-wide switches that
            // are set before the driver exists. Code 5 gives register access without byte records,
            // code -5 the reverse.
            const bool registers = choice.kind == TunerDriverKind::kPortRegisters;
            RDSPortTuner::SetRegisterAccess(registers);
            RDSPortTuner::SetByteRecords(!registers);
            return OpenTunerDriverF<RDSPortTuner>(observer, [&](RDSPortTuner& t) {
                return t.Open(device, manager, count, pairs);
            });
        }
        case TunerDriverKind::kWords:
            return OpenTunerDriverF<TEA599XTuner>(observer, [&](TEA599XTuner& t) {
                return t.Open(device, manager, count, pairs);
            });
        case TunerDriverKind::kSerial:
            return OpenTunerDriverF<RDSComTuner>(observer, [&](RDSComTuner& t) {
                return t.Open(device, choice.baudRate, manager, count, pairs);
            });
        case TunerDriverKind::kGpsModule:
            return OpenTunerDriverF<SirfTmcTuner>(observer, [&](SirfTmcTuner& t) {
                return t.Open(device, choice.baudRate, manager, count, pairs);
            });
    }
    return nullptr;
}

}  // namespace nav
