/*
 * Links the GPS TMC library to the traffic manager. A background thread opens the library with
 * retries and publishes the outcome, while the library's messages are handled on the caller's
 * thread: one asks for the map's service tables, others announce events, which are read from a
 * byte buffer and passed to the manager. The start state has its own mutex; a second one guards
 * the manager pointer during message handling. Closing ends the start thread before the library is
 * shut down, and a new open first waits for the previous start to finish.
 */
#include "nav/traffic/gps_tmc_link.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <vector>

#include "nav/platform/device_pacer.h"
#include "nav/platform/host_device.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav {

namespace {

constexpr int kGpsTmcInitTries = 4;
constexpr uint32_t kGpsTmcRetryMs = 500;
constexpr int kGpsTmcPort = 6;
constexpr int kGpsTmcBaud = 38400;
constexpr int kGpsTmcBufferSize = 7936;

// Where the library's event buffer keeps its fields.
constexpr size_t kGpsTmcLocationAt = 116;
constexpr size_t kGpsTmcEventsAt = 118;
// The codes are 16-bit words, so the five slots fill bytes 118 to 127 of the buffer.
constexpr int kGpsTmcEventSlots = 5;
constexpr size_t kGpsTmcDirectionAt = 152;
constexpr size_t kGpsTmcCountryAt = 154;
constexpr size_t kGpsTmcExtentAt = 155;
constexpr size_t kGpsTmcDurationAt = 156;
constexpr size_t kGpsTmcLtnAt = 158;

// The mutex guards thread, running and result; stop is atomic so that a close can signal the
// thread without the lock. A finished start leaves result at 1 for success, or -1 for failure and
// for a start that was stopped.
struct GpsTmcStartL {
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;
    bool running = false;
    int result = 0;
    std::atomic<bool> stop{false};
};

GpsTmcStartL& GpsTmcStart() {
    static GpsTmcStartL start;
    return start;
}

std::mutex gGpsTmcManagerMutex;
// Under gGpsTmcManagerMutex: the tables went to the library.
bool gGpsTmcTablesGiven = false;

uint16_t GpsTmcWordAt(const uint8_t* buffer, size_t at) {
    return static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8);
}

void GpsTmcStartThread(platform::GpsTmcLibrary::WindowSink window) {
    GpsTmcStartL& s = GpsTmcStart();
    int result = -1;
    bool stopped = false;
    for (int attempt = 0; attempt < kGpsTmcInitTries; ++attempt) {
        if (s.stop.load()) {
            stopped = true;
            break;
        }
        platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary();
        if (library != nullptr && library->InitV4(window, kGpsTmcPort, kGpsTmcBaud, kGpsTmcBufferSize) == 0) {
            result = 1;
            break;
        }
        // Runs after the last failed try too, so four failures ask for 2000 ms of sleep in all.
        platform::PacedSleep(kGpsTmcRetryMs);
    }
    // A close during the tries is no open error.
    if (result < 0 && !stopped && !s.stop.load()) {
        platform::ShowMessageBox("TMC Open Error", "TAVRIN",
                                 platform::kMbIconHand | platform::kMbSetForeground | platform::kMbTopmost);
    }
    {
        // Published only after the message box call has returned, so waiters in WaitGpsTmcOpen are
        // held until then.
        std::lock_guard lk(s.mutex);
        s.result = result;
        s.running = false;
    }
    s.ended.notify_all();
}

void JoinGpsTmcStart() {
    GpsTmcStartL& s = GpsTmcStart();
    std::thread thread;
    {
        // Only the move happens under the lock: the start thread needs this mutex to publish its
        // result, so joining while holding it would deadlock.
        std::lock_guard lk(s.mutex);
        thread = std::move(s.thread);
    }
    if (thread.joinable()) thread.join();
}

// The map's service tables as the library takes them: (country << 8) + LTN.
void GiveGpsTmcTables(platform::GpsTmcLibrary& library, TmcMgr& manager) {
    const std::vector<uint8_t> pairs = manager.GetServicePairs();
    std::vector<uint16_t> values;
    // The pairs lie flat as country, LTN: country 13 with LTN 1 becomes 0x0D01, or 3329. An odd
    // byte at the end is ignored.
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        values.push_back(static_cast<uint16_t>((pairs[k] << 8) + pairs[k + 1]));
    }
    library.DefineValidLtns(values.data(), static_cast<int>(values.size()));
}

void ReadGpsTmcEvent(platform::GpsTmcLibrary& library, TmcMgr* manager, uint64_t wParam, int64_t lParam) {
    uint8_t buffer[platform::GpsTmcLibrary::kEventBufferSize] = {};
    if (library.ReadTmcData(lParam, buffer, wParam) == 0 || manager == nullptr) return;
    GpsTmcEvent event;
    event.location = GpsTmcWordAt(buffer, kGpsTmcLocationAt);
    event.direction = buffer[kGpsTmcDirectionAt];
    event.country = buffer[kGpsTmcCountryAt];
    event.extent = buffer[kGpsTmcExtentAt];
    event.duration = buffer[kGpsTmcDurationAt];
    event.table = buffer[kGpsTmcLtnAt];
    for (int k = 0; k < kGpsTmcEventSlots; ++k) {
        event.event = GpsTmcWordAt(buffer, kGpsTmcEventsAt + 2 * static_cast<size_t>(k));
        // A zero slot is skipped without ending the loop. One buffer can thus yield up to five
        // entries that share location, direction, extent and duration.
        if (event.event != 0) manager->AddRdsMessage(event);
    }
}

}  // namespace

void OpenGpsTmc(platform::GpsTmcLibrary::WindowSink mainWindow) {
    // A start left from an earlier open ends first.
    JoinGpsTmcStart();
    {
        std::lock_guard lk(gGpsTmcManagerMutex);
        gGpsTmcTablesGiven = false;
    }
    GpsTmcStartL& s = GpsTmcStart();
    std::lock_guard lk(s.mutex);
    s.stop.store(false);
    s.result = 0;
    // Set before the thread exists, so that WaitGpsTmcOpen cannot take the new start for one that
    // has already ended.
    s.running = true;
    s.thread = std::thread(GpsTmcStartThread, std::move(mainWindow));
}

bool HandleGpsTmcMessage(uint32_t message, uint64_t wParam, int64_t lParam, intptr_t* result) {
    switch (message) {
        case kGpsTmcMsgWantTables: {
            std::lock_guard lk(gGpsTmcManagerMutex);
            platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary();
            if (!gGpsTmcTablesGiven && library != nullptr && pgTmcMgr != nullptr) {
                GiveGpsTmcTables(*library, *pgTmcMgr);
                gGpsTmcTablesGiven = true;
            }
            break;
        }
        case kGpsTmcMsgEvent:
        case kGpsTmcMsgEventUpdate: {
            std::lock_guard lk(gGpsTmcManagerMutex);
            if (platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary()) {
                ReadGpsTmcEvent(*library, pgTmcMgr, wParam, lParam);
            }
            break;
        }
        case kGpsTmcMsgStarted:
        case kGpsTmcMsgStatus:
        case kGpsTmcMsgStation: break;
        default: return false;
    }
    if (result != nullptr) *result = 1;
    return true;
}

void CloseGpsTmc() {
    GpsTmcStart().stop.store(true);
    // Must precede Uninit, or an InitV4 could still be in progress. The thread checks stop only
    // between tries, so the join can last one try plus its sleep.
    JoinGpsTmcStart();
    if (platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary()) library->Uninit();
}

// Hold this while replacing or deleting the manager. A std::mutex is not recursive, so the holder
// must not call HandleGpsTmcMessage.
std::mutex& GpsTmcManagerLock() { return gGpsTmcManagerMutex; }

int GetGpsTmcFrequency() {
    platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary();
    int frequency = 0;
    if (library == nullptr || library->GetTunerFrequency(&frequency) == 0) return -1;
    return frequency;
}

std::string FormatGpsTmcStation() {
    platform::GpsTmcLibrary* library = platform::GetGpsTmcLibrary();
    const int health = library != nullptr ? library->GetRdsHealth() : 0;
    uint16_t word = 0;
    char16_t name[platform::GpsTmcLibrary::kStationNameCapacity] = {};
    char text[64];
    if (library != nullptr && library->GetRdsStation(&word, name) == 1) {
        char narrow[10] = {};
        for (size_t k = 0; k < 9 && name[k] != 0; ++k) narrow[k] = static_cast<char>(name[k] & 0xFF);
        std::snprintf(text, sizeof text, "%s [%d]", narrow, health);
    } else {
        std::snprintf(text, sizeof text, "[%d]", health);
    }
    return text;
}

int GpsTmcOpenResult() {
    GpsTmcStartL& s = GpsTmcStart();
    std::lock_guard lk(s.mutex);
    return s.result;
}

int WaitGpsTmcOpen() {
    GpsTmcStartL& s = GpsTmcStart();
    std::unique_lock lk(s.mutex);
    // Returns at once when no start is under way, with result 0 if nothing was ever opened.
    s.ended.wait(lk, [&s] { return !s.running; });
    return s.result;
}

}  // namespace nav
