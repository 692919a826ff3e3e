// GpsReceiver: life cycle, fix hand-over and status blocks. The reader
// thread and its loops are in gps_read_loops.cpp.
#include "nav/positioning/gps_receiver.h"


namespace nav {

int gGpsSbasOn = 0;
int gGpsSirfNmeaSetup = 0;
std::atomic<int32_t> gSunState{1};

namespace {

constexpr uint32_t kNoReaderSleepMs = 1000;

}  // namespace

GpsReceiver::GpsReceiver(bool sunStateSwitch, const GpsReceiverConfig& config) : config_(config) {
    sunStateSwitch_ = sunStateSwitch ? 1 : 0;
    StartReader();
}

GpsReceiver::~GpsReceiver() {
    StopAndJoin();
    CloseGpsPort();
}

void GpsReceiver::StartReader() {
    port_.ClearStop();
    thread_.Start(&GpsReceiver::ReaderThreadProc, this);
}

void GpsReceiver::StopAndJoin() {
    {
        platform::CsLock lock(lock_);
        stop_ = 1;
    }
    // Wakes a read that is waiting on the port, so the join does not wait
    // for the read time-out.
    port_.RequestStop();
    thread_.Join();
}

void GpsReceiver::Stop() { StopAndJoin(); }

void GpsReceiver::ClearState() {
    platform::CsLock lock(lock_);
    fixCount_ = 0;
    lastValidSequence_ = 0;
    coldStartRequest_ = 0;
    currentFix_ = GpsFix{};
    lastValidFix_ = GpsFix{};
    sirfInfo_ = SirfInfoBlock{};
    sirfTracker_ = SirfTrackerTable{};
    dop_ = GpsDopBlock{};
    sky_ = GpsSkyTable{};
    ubxNav_ = UbxNavBlock{};
    ubxConfig_ = UbxConfigBlock{};
    ubxVersion_ = UbxVersionBlock{};
    stop_ = 0;
    readerRunning_ = 0;
}

int GpsReceiver::Restart() {
    StopAndJoin();
    ClearState();
    StartReader();
    return 0;
}

int GpsReceiver::ReadFix(int lastValid, GpsFix* fix, uint32_t* sequence, int* changed) {
    lock_.Enter();
    if (changed) {
        if (sunEvents_ >= 1) {
            *changed = 1;
            sunEvents_ = 0;
        } else {
            *changed = 0;
        }
    }
    // The reader clears its running flag and wakes every waiter when it
    // ends, so a wait cannot outlive the reader.
    while (readerRunning_) {
        const uint32_t current = lastValid ? lastValidSequence_ : fixCount_;
        if (current != *sequence) {
            *fix = lastValid ? lastValidFix_ : currentFix_;
            *sequence = current;
            lock_.Leave();
            return 1;
        }
        fixCondition_.Wait(lock_);
    }
    *fix = lastValidFix_;
    *sequence = lastValidSequence_;
    lock_.Leave();
    platform::SleepMs(kNoReaderSleepMs);
    return 0;
}

int GpsReceiver::WaitFix(int lastValid, GpsFix* fix, uint32_t* sequence, uint32_t timeoutMs) {
    lock_.Enter();
    while (readerRunning_) {
        const uint32_t current = lastValid ? lastValidSequence_ : fixCount_;
        if (current != *sequence) {
            *fix = lastValid ? lastValidFix_ : currentFix_;
            *sequence = current;
            lock_.Leave();
            return 1;
        }
        if (fixCondition_.WaitFor(lock_, timeoutMs)) {
            lock_.Leave();
            return 0;
        }
    }
    *fix = lastValidFix_;
    *sequence = lastValidSequence_;
    lock_.Leave();
    platform::SleepMs(kNoReaderSleepMs);
    return 0;
}

bool GpsReceiver::GetFix(int lastValid, GpsFix* fix) {
    platform::CsLock lock(lock_);
    if (lastValid) {
        *fix = lastValidFix_;
        return lastValidSequence_ != 0;
    }
    *fix = currentFix_;
    return fixCount_ != 0;
}

void GpsReceiver::RequestColdStart() {
    platform::CsLock lock(lock_);
    coldStartRequest_ = 1;
}

bool GpsReceiver::TakeColdStartRequest() {
    platform::CsLock lock(lock_);
    const bool requested = coldStartRequest_ != 0;
    coldStartRequest_ = 0;
    return requested;
}

void GpsReceiver::StoreFix(const GpsFix& fix, bool sunChanged) {
    platform::CsLock lock(lock_);
    if (sunChanged) ++sunEvents_;
    currentFix_ = fix;
    ++fixCount_;
    if (fix.valid) {
        lastValidFix_ = fix;
        lastValidSequence_ = fixCount_;
    }
    fixCondition_.NotifyAll();
}

void GpsReceiver::GetStatusBlock(SirfInfoBlock* out) {
    platform::CsLock lock(lock_);
    *out = sirfInfo_;
}

void GpsReceiver::GetSatellites(SirfTrackerTable* out) {
    platform::CsLock lock(lock_);
    *out = sirfTracker_;
}

void GpsReceiver::SetDopBlock(const GpsDopBlock& dop) {
    platform::CsLock lock(lock_);
    dop_ = dop;
}

void GpsReceiver::GetDopBlock(GpsDopBlock* out) {
    platform::CsLock lock(lock_);
    *out = dop_;
}

void GpsReceiver::SetSkyTable(const GpsSkyTable& sky) {
    platform::CsLock lock(lock_);
    sky_ = sky;
}

void GpsReceiver::GetSkyTable(GpsSkyTable* out) {
    platform::CsLock lock(lock_);
    *out = sky_;
}

void GpsReceiver::SetUbxNavBlock(const UbxNavBlock& nav) {
    platform::CsLock lock(lock_);
    ubxNav_ = nav;
}

void GpsReceiver::GetUbxNavBlock(UbxNavBlock* out) {
    platform::CsLock lock(lock_);
    *out = ubxNav_;
}

void GpsReceiver::SetNavParams(const UbxConfigBlock& config) {
    platform::CsLock lock(lock_);
    ubxConfig_ = config;
}

void GpsReceiver::GetNavParams(UbxConfigBlock* out) {
    platform::CsLock lock(lock_);
    *out = ubxConfig_;
}

void GpsReceiver::SetUbxVersion(const UbxVersionBlock& version) {
    platform::CsLock lock(lock_);
    ubxVersion_ = version;
}

void GpsReceiver::GetUbxVersion(UbxVersionBlock* out) {
    platform::CsLock lock(lock_);
    *out = ubxVersion_;
}

void GpsReceiver::SetSirfInfo(const SirfInfoBlock& info) {
    platform::CsLock lock(lock_);
    sirfInfo_ = info;
}

void GpsReceiver::SetSirfTracker(const SirfTrackerTable& tracker) {
    platform::CsLock lock(lock_);
    sirfTracker_ = tracker;
}

bool GpsReceiver::IsReaderRunning() {
    platform::CsLock lock(lock_);
    return readerRunning_ != 0;
}

uint32_t GpsReceiver::GetFixCount() {
    platform::CsLock lock(lock_);
    return fixCount_;
}

uint32_t GpsReceiver::GetNmeaChecksumErrors() {
    platform::CsLock lock(lock_);
    return nmeaChecksumErrors_;
}

bool GpsReceiver::StopRequested() {
    platform::CsLock lock(lock_);
    return stop_ != 0;
}

}  // namespace nav
