// GpsReceiver: life cycle, fix hand-over and status blocks. The reader
// thread and its loops are in gps_read_loops.cpp.
#include "nav/positioning/gps_receiver.h"

#include <algorithm>

#include "nav/platform/sync.h"

namespace nav {

int gGpsSbasOn = 0;
int gGpsSirfNmeaSetup = 0;
// Holds 1 until the first sun computation stores its answer.
std::atomic<int32_t> gSunState{1};

namespace {

// Pause for callers that ask for a fix while no reader runs, so their polling loops do not spin.
constexpr uint32_t kNoReaderSleepMs = 1000;

}  // namespace

GpsReceiver::GpsReceiver(bool sunStateSwitch, const GpsReceiverConfig& config) : config_(config) {
    // Must be set before StartReader, as the new thread reads it in AfterFix.
    sunStateSwitch_ = sunStateSwitch ? 1 : 0;
    StartReader();
}

GpsReceiver::~GpsReceiver() {
    // The reader goes first: a cold start still in progress could open the driver handle again
    // after it was closed.
    StopAndJoin();
    CloseGpsPort();
}

void GpsReceiver::StartReader() {
    // The port keeps the stop request from StopAndJoin; without clearing it a restarted reader
    // could not read.
    port_.ClearStop();
    loop_.Start([this] { ReaderThread(); });
}

void GpsReceiver::StopAndJoin() {
    // Comes before the port's stop so that a reader woken from its read finds the request in its
    // loop test instead of reading again.
    loop_.RequestStop();
    // Wakes a read that is waiting on the port, so the join does not wait
    // for the read time-out.
    port_.RequestStop();
    loop_.Join();
}

void GpsReceiver::Stop() { StopAndJoin(); }

// Sun events and the checksum error count survive. Sequence numbers start again from 0; waiters
// compare for inequality, so an old, higher number still sees the next fix as new.
void GpsReceiver::ClearState() {
    platform::CsLock lock(loop_.lock());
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
}

int GpsReceiver::Restart() {
    // The reader must be gone before the state is cleared, or it could store one more fix from the
    // old run.
    StopAndJoin();
    ClearState();
    StartReader();
    return 0;
}

// The sequence is both input and output: the caller passes the number it saw last and blocks until
// it differs. With 4 passed in and fix 5 stored, the call returns at once and hands back 5. The
// answer is 1 for a new fix and 0 when no reader runs.
int GpsReceiver::ReadFix(int lastValid, GpsFix* fix, uint32_t* sequence, int* changed) {
    auto hold = loop_.Take();
    if (changed) {
        if (sunEvents_ >= 1) {
            *changed = 1;
            // Several changes since the last call are reported as one. The test comes before the
            // wait, so a change arriving with the awaited fix shows up in the next call.
            sunEvents_ = 0;
        } else {
            *changed = 0;
        }
    }
    // The reader leaves state 2 when it ends or is stopped and every waiter
    // is woken then, so a wait cannot outlive the reader.
    loop_.Wait(hold, [&] { return !ReaderReading() || Sequence(lastValid) != *sequence; });
    if (ReaderReading()) {
        CopyFix(lastValid, fix, sequence);
        return 1;
    }
    // Without a reader the last valid fix is handed out, whichever kind was asked for.
    CopyFix(1, fix, sequence);
    // Released before the pause, as sleeping with the lock would block every getter.
    hold.unlock();
    platform::SleepMs(kNoReaderSleepMs);
    return 0;
}

// ReadFix with a time limit and without the sun event. On a time-out it answers 0 and leaves the
// fix and sequence as they were.
int GpsReceiver::WaitFix(int lastValid, GpsFix* fix, uint32_t* sequence, uint32_t timeoutMs) {
    const uint64_t start = platform::MonotonicMs();
    auto hold = loop_.Take();
    if (!loop_.WaitFor(hold, timeoutMs,
                       [&] { return !ReaderReading() || Sequence(lastValid) != *sequence; })) {
        return 0;
    }
    if (ReaderReading()) {
        CopyFix(lastValid, fix, sequence);
        return 1;
    }
    CopyFix(1, fix, sequence);
    hold.unlock();
    // The pause without a reader keeps polling callers from spinning, but
    // within their limit: a caller that waits in slices sees its own stop.
    const uint64_t spent = platform::MonotonicMs() - start;
    // With a limit of 300 ms and 20 ms spent, 280 ms remain and are slept; with a limit of 5000 ms
    // the pause ends at 1000.
    const uint64_t left = spent < timeoutMs ? timeoutMs - spent : 0;
    platform::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(kNoReaderSleepMs, left)));
    return 0;
}

bool GpsReceiver::ReaderReading() const { return loop_.state() == kRunRunning; }

// Callers hold the loop lock. A fix and its number are copied under one hold and so belong
// together.
uint32_t GpsReceiver::Sequence(int lastValid) const {
    return lastValid ? lastValidSequence_ : fixCount_;
}

void GpsReceiver::CopyFix(int lastValid, GpsFix* fix, uint32_t* sequence) const {
    *fix = lastValid ? lastValidFix_ : currentFix_;
    *sequence = Sequence(lastValid);
}

// Does not wait. False means no such fix has been stored since the last clear.
bool GpsReceiver::GetFix(int lastValid, GpsFix* fix) {
    platform::CsLock lock(loop_.lock());
    if (lastValid) {
        *fix = lastValidFix_;
        return lastValidSequence_ != 0;
    }
    *fix = currentFix_;
    return fixCount_ != 0;
}

void GpsReceiver::RequestColdStart() {
    platform::CsLock lock(loop_.lock());
    // A flag, not a count: requests made before the reader takes one merge into a single cold
    // start.
    coldStartRequest_ = 1;
}

// Testing and clearing under one lock keeps a request made in between from being lost.
bool GpsReceiver::TakeColdStartRequest() {
    platform::CsLock lock(loop_.lock());
    const bool requested = coldStartRequest_ != 0;
    coldStartRequest_ = 0;
    return requested;
}

void GpsReceiver::StoreFix(const GpsFix& fix, bool sunChanged) {
    platform::CsLock lock(loop_.lock());
    if (sunChanged) ++sunEvents_;
    currentFix_ = fix;
    ++fixCount_;
    if (fix.valid) {
        lastValidFix_ = fix;
        // Valid fixes share the numbering of all fixes: if fix 3 is valid and fix 4 is not, this
        // stays 3 while fixCount_ is 4.
        lastValidSequence_ = fixCount_;
    }
    // Wakes all waiters, as some wait for any fix and others for a valid one; each tests its own
    // condition again.
    loop_.NotifyAll();
}

// This getter and those below copy the whole block under the loop lock, so a caller does not see
// one half replaced by the reader thread.
void GpsReceiver::GetStatusBlock(SirfInfoBlock* out) {
    platform::CsLock lock(loop_.lock());
    *out = sirfInfo_;
}

void GpsReceiver::GetSatellites(SirfTrackerTable* out) {
    platform::CsLock lock(loop_.lock());
    *out = sirfTracker_;
}

void GpsReceiver::SetDopBlock(const GpsDopBlock& dop) {
    platform::CsLock lock(loop_.lock());
    dop_ = dop;
}

void GpsReceiver::GetDopBlock(GpsDopBlock* out) {
    platform::CsLock lock(loop_.lock());
    *out = dop_;
}

void GpsReceiver::SetSkyTable(const GpsSkyTable& sky) {
    platform::CsLock lock(loop_.lock());
    sky_ = sky;
}

void GpsReceiver::GetSkyTable(GpsSkyTable* out) {
    platform::CsLock lock(loop_.lock());
    *out = sky_;
}

void GpsReceiver::SetUbxNavBlock(const UbxNavBlock& nav) {
    platform::CsLock lock(loop_.lock());
    ubxNav_ = nav;
}

void GpsReceiver::GetUbxNavBlock(UbxNavBlock* out) {
    platform::CsLock lock(loop_.lock());
    *out = ubxNav_;
}

void GpsReceiver::SetNavParams(const UbxConfigBlock& config) {
    platform::CsLock lock(loop_.lock());
    ubxConfig_ = config;
}

void GpsReceiver::GetNavParams(UbxConfigBlock* out) {
    platform::CsLock lock(loop_.lock());
    *out = ubxConfig_;
}

void GpsReceiver::SetUbxVersion(const UbxVersionBlock& version) {
    platform::CsLock lock(loop_.lock());
    ubxVersion_ = version;
}

void GpsReceiver::GetUbxVersion(UbxVersionBlock* out) {
    platform::CsLock lock(loop_.lock());
    *out = ubxVersion_;
}

void GpsReceiver::SetSirfInfo(const SirfInfoBlock& info) {
    platform::CsLock lock(loop_.lock());
    sirfInfo_ = info;
}

void GpsReceiver::SetSirfTracker(const SirfTrackerTable& tracker) {
    platform::CsLock lock(loop_.lock());
    sirfTracker_ = tracker;
}

bool GpsReceiver::IsReaderRunning() {
    platform::CsLock lock(loop_.lock());
    return ReaderReading();
}

uint32_t GpsReceiver::GetFixCount() {
    platform::CsLock lock(loop_.lock());
    return fixCount_;
}

uint32_t GpsReceiver::GetNmeaChecksumErrors() {
    platform::CsLock lock(loop_.lock());
    return nmeaChecksumErrors_;
}

bool GpsReceiver::StopRequested() { return loop_.StopRequested(); }

}  // namespace nav
