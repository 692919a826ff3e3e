// The program's TMC reception: the tuner driver made at start-up, its
// resume and deletion, the receiver module's messages to the main window,
// and the simulated tuner a host configuration may name.
//
// Threads: StartTmcTuner runs on the application thread; the resume and
// module hooks on the window thread; DeleteTmcTuner on whichever thread
// shuts down first. pgRDSMgr is set, used and cleared under one lock, so
// the window thread never resumes a driver that is being deleted.
#pragma once

#include <cstdint>
#include <string>

namespace nav {
class Settings;
class TmcMgr;
}  // namespace nav

namespace nav::app {

// Opens the platform's tuner on the manager with the map's accepted
// services and starts reception (off with manual tuning, which tunes to
// the stored frequency); the driver becomes pgRDSMgr. False when no
// driver opened.
bool StartTmcTuner(TmcMgr* manager, const Settings& settings);
// On the receiver-module platforms: starts the module's link, which
// reports to the main window.
void StartReceiverModule();
// Deletes pgRDSMgr, when set, with the debug lines around it.
void DeleteTmcTuner();
// After the device resumed: the driver's resume operation.
void ResumeTmcTuner();
// A main-window message the window's own table does not take: the
// module's result, 0 for any other message.
intptr_t HandleReceiverModuleMessage(uint32_t message, uint64_t wParam, int64_t lParam);

// Starts the simulated tuner of the host configuration's band for the
// platform's driver kind, playing in real time. True when there is none to
// start; false with error when the band cannot be read or the simulated
// device not installed.
bool StartSimulatedTuner(std::string* error);
// Ends it; the driver is deleted before.
void StopSimulatedTuner();

}  // namespace nav::app
