/*
 * Manages the life of the TMC tuner driver behind the global pgRDSMgr, and of a simulated tuner
 * that can stand in for its hardware. StartTmcTuner publishes the driver, ResumeTmcTuner uses it
 * and DeleteTmcTuner withdraws it, with one mutex guarding the pointer between threads. The
 * simulated tuner must be running before the driver opens and may stop only after the driver is
 * deleted. Receiver-module messages take another path: a callback posts them to the main window,
 * and HandleReceiverModuleMessage passes them on from there.
 */
#include "tmc_reception.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/main_window.h"
#include "nav/shell/platform_profile.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/tuner_sim.h"
#include "nav/userdata/settings.h"

namespace nav::app {

namespace {

// Guards the pgRDSMgr pointer and the resume call made through it; creating and deleting the
// driver happen outside the lock.
std::mutex gTunerMutex;

// Window thread only.
std::unique_ptr<tunersim::TunerSim> gTunerSim;

// Writes out only when it returns true, so the caller must test the result before reading the
// kind. A driver kind missing from the switch counts as having no simulation.
bool SimKindOf(TunerDriverKind kind, tunersim::SimKind* out) {
    switch (kind) {
        case TunerDriverKind::kPortRegisters: *out = tunersim::SimKind::kPort; return true;
        case TunerDriverKind::kPortCommands: *out = tunersim::SimKind::kPortCmd; return true;
        case TunerDriverKind::kWords: *out = tunersim::SimKind::kWords; return true;
        case TunerDriverKind::kSerial: *out = tunersim::SimKind::kSerial; return true;
        case TunerDriverKind::kGpsModule: *out = tunersim::SimKind::kSirf; return true;
        case TunerDriverKind::kModuleLink:
        case TunerDriverKind::kNone: return false;
    }
    return false;
}

}  // namespace

bool StartTmcTuner(TmcMgr* manager, const Settings& settings) {
    const std::vector<uint8_t> pairs = manager->GetServicePairs();
    // The list holds two bytes a service: six bytes are passed as a count of three.
    RDSMgr* driver = CreateRDSMgr(gPlatformCode, manager, static_cast<int>(pairs.size() / 2), pairs.data());
    {
        std::lock_guard lk(gTunerMutex);
        pgRDSMgr = driver;
    }
    if (driver == nullptr) return false;
    const bool manual = settings.TunerManual() != 0;
    driver->SetActive(!manual);
    if (manual) driver->SetFrequency(settings.TunerFrequency());
    return true;
}

void StartReceiverModule() {
    platform::MainWindow* window = gAppRecord.mainWindow;
    // The window pointer is captured now, so a main window set later is not seen and a null one
    // drops each message. Posting moves the handling to the window's own message loop.
    CreateRDSMgr(gPlatformCode, nullptr, 0, nullptr, [window](uint32_t message, uint64_t wParam, int64_t lParam) {
        if (window == nullptr) return;
        platform::WindowMessage m;
        m.kind = platform::WindowMessageKind::kHostMessage;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        window->PostMessage(m);
    });
}

void DeleteTmcTuner() {
    RDSMgr* driver = nullptr;
    {
        // Taking and clearing the pointer in one step means a resume either finishes before the
        // delete or finds null, and a second call returns without deleting again.
        std::lock_guard lk(gTunerMutex);
        driver = pgRDSMgr;
        pgRDSMgr = nullptr;
    }
    if (driver == nullptr) return;
    DebugPrintf("Before delete pgRDSMgr");
    delete driver;
    DebugPrintf("After delete pgRDSMgr");
}

void ResumeTmcTuner() {
    std::lock_guard lk(gTunerMutex);
    if (pgRDSMgr != nullptr) pgRDSMgr->OnResume();
}

intptr_t HandleReceiverModuleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    intptr_t result = 0;
    // The result counts only when the link reports the message as its own.
    return HandleGpsTmcMessage(message, wParam, lParam, &result) ? result : 0;
}

bool StartSimulatedTuner(std::string* error) {
    const std::string named = platform::GetHostConfig().tunerBand;
    if (named.empty()) return true;
    tunersim::SimKind kind;
    // A platform without a matching simulation is no error: the band file is not even read.
    if (!SimKindOf(ChooseTunerDriver(gPlatformCode).kind, &kind)) {
        DebugPrintf("tuner band %s: platform %d has no FM tuner", named.c_str(), static_cast<int>(gPlatformCode));
        return true;
    }
    std::filesystem::path path(named);
    if (path.is_relative()) path = platform::DeviceFs::GetRoot() / path;
    tunersim::Band band;
    std::string why;
    if (!tunersim::Band::Load(path.string(), &band, &why)) {
        if (error) *error = "tuner band " + path.string() + ": " + why;
        return false;
    }
    // Counted here because the band is moved into the simulation below.
    const size_t stations = band.stations.size();
    tunersim::SimOptions options;
    options.paced = false;
    gTunerSim = tunersim::TunerSim::Start(kind, std::move(band), std::move(options), &why);
    if (!gTunerSim) {
        if (error) *error = "simulated tuner: " + why;
        return false;
    }
    DebugPrintf("simulated tuner on the band %s (%zu stations)", path.string().c_str(), stations);
    return true;
}

void StopSimulatedTuner() { gTunerSim.reset(); }

}  // namespace nav::app
