// The reader thread: port set-up, the three read loops, the clock and the
// day/night state.
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "nav/core/local_time.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/core/system_clock.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/host_gps_hooks.h"
#include "nav/positioning/gps_protocols.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/gps_stream.h"
#include "gps_commands.h"

namespace nav {

namespace {

// Upper limit for one port read in the NMEA loop. FreeSpace lowers it when less room is left in
// the line buffer.
constexpr size_t kNmeaReadMax = 80;
constexpr uint32_t kHostResetControlCode = 0x1B20B0;
// Measured in minutes of fix time, not of the system clock.
constexpr int kSunRecomputeMinutes = 5;
// A fix without the valid flag may still set the clock if its year is at least this one, so an
// earlier start-up date from the receiver is not taken over.
constexpr int kFirstClockYear = 2008;

// Zero means closed. Atomic because the reader thread opens the device during a cold start while
// CloseGpsPort can be called from other threads.
std::atomic<uintptr_t> gGpsDriverHandle{0};

}  // namespace

// ------------------------------------------------------------ host driver

int OpenGpsPort() {
    platform::DebugWrite("Enter StartGpsApi...\n");
    // Stays 7, giving "COM7:", when the registry holds no index.
    uint32_t index = 7;
    if (auto v = platform::QueryHostRegistryDword("Drivers\\BuiltIn\\GPS", "Index")) {
        index = *v;
        char line[64];
        std::snprintf(line, sizeof line, "RegQueryValueEx OK ! %u", index);
        platform::DebugWrite(line);
    } else {
        platform::DebugWrite("RegQueryValueEx Failed ! set to default 7");
    }
    char name[32];
    std::snprintf(name, sizeof name, "COM%u:", index);
    platform::DebugWrite(name);
    // A handle left from an earlier cold start is closed first; the store below would otherwise
    // overwrite it and leak it.
    CloseGpsPort();
    const uintptr_t h = platform::OpenHostControlDevice(name);
    gGpsDriverHandle.store(h);
    if (h == 0) {
        platform::DebugWrite("Unable to open COM7 to establish buffer.\n");
        return 0;
    }
    platform::DebugWrite("Createfile succeeded...\n");
    return 1;
}

// Needs the handle OpenGpsPort stored: after a failed open this answers 0 without calling the
// driver.
int ResetGpsPort() {
    const uintptr_t h = gGpsDriverHandle.load();
    if (h == 0) return 0;
    return platform::HostDeviceIoControl(h, kHostResetControlCode) ? 1 : 0;
}

void CloseGpsPort() {
    // The exchange takes the handle and clears it in one step, so of two callers just one gets to
    // close it and a repeated call does nothing.
    const uintptr_t h = gGpsDriverHandle.exchange(0);
    if (h != 0) platform::CloseHostControlDevice(h);
}

// ------------------------------------------------------------ clock

bool SetClockFromFix(const GpsFix& fix, SharedState* state) {
    // The fix carries UTC, so its fields go to the UTC setter without any zone shift.
    SystemTime t;
    t.year = fix.year;
    t.month = fix.month;
    t.day = fix.day;
    t.hour = fix.hour;
    t.minute = fix.minute;
    t.second = fix.second;
    bool ok;
    {
        platform::CsLock lock(gGpsClockLock);
        ok = SetSystemTimeUtc(t);
    }
    // Raised after a successful set and not lowered here when a later one fails. The shared state
    // is optional.
    if (ok && state != nullptr) state->clockSetFromGps.store(1);
    return ok;
}

// Mode 1 computes with the position of the fix itself, mode 2 with the reference position in the
// loop state. The answer reaches other code through gSunState.
void GpsReceiver::UpdateSunState(const GpsFix& fix, int mode, const LoopState& state) {
    // A negative lastSunMinute_ means nothing has been computed yet, so the first call is not held
    // back.
    if (lastSunMinute_ >= 0) {
        // The added 60 keeps the difference positive over the turn of the hour: from minute 58 to
        // minute 2 it is -56, which becomes 4 and returns; at minute 3 it is 5 and the times are
        // computed again.
        const int elapsed = ((fix.minute - lastSunMinute_) % 60 + 60) % 60;
        if (elapsed < kSunRecomputeMinutes) return;
    }
    const double lat = mode == 1 ? fix.latitude : state.refLatitude;
    const double lon = mode == 1 ? fix.longitude : state.refLongitude;
    double sunrise = 0, sunset = 0;
    // The sun routine is given a two-digit year: 2024 goes in as 24.
    const int day = ComputeSunTimes(fix.year % 100, fix.month, fix.day, fix.hour, fix.minute,
                                    fix.second, lat, lon, &sunrise, &sunset);
    // The first estimate from the reference position is rough; let the
    // next fix compute again.
    if (!(mode == 2 && lastSunMinute_ < 0)) lastSunMinute_ = fix.minute;
    // A sunrise before midnight UTC (east of about 90 degrees) is negative,
    // and a day without sunrise or sunset has no times at all: the answer
    // holds all the same.
    gSunState.store(day);
}

// Runs on the reader thread before StoreFix: sets the clock, keeps the reference position and
// refreshes the sun state. The answer tells whether gSunState changed, and the caller hands it to
// StoreFix to be counted as an event.
bool GpsReceiver::AfterFix(GpsFix& fix, LoopState& st, bool compareHour) {
    if (!st.firstValid && fix.valid) {
        st.clockSet = SetClockFromFix(fix, config_.sharedState);
        // This position replaces the configured reference and serves mode 2 once validity is lost.
        st.refLongitude = fix.longitude;
        st.refLatitude = fix.latitude;
        st.firstValid = true;
    } else if (!st.clockSet && fix.year >= kFirstClockYear) {
        // Reached by a fix that is not valid yet but has a plausible date, or as another try after
        // a failed set. The first valid fix still sets the clock again through the branch above.
        st.clockSet = SetClockFromFix(fix, config_.sharedState);
    } else if (compareHour && fix.valid) {
        // Later drift is corrected by comparing the hour alone: system time 13:59 against a fix at
        // 14:00 sets the clock, 14:01 against 14:03 leaves it.
        SystemTime now;
        GetSystemTimeUtc(&now);
        if (now.hour != fix.hour) SetClockFromFix(fix, config_.sharedState);
    }

    // With the switch off gSunState stays untouched and firstValid is not lowered again, so the
    // branch for the first valid fix runs once per loop.
    if (!sunStateSwitch_) return false;
    // Losing validity re-arms the first branch: the next valid fix sets the clock and moves the
    // reference position to where reception came back.
    if (st.firstValid && !fix.valid) st.firstValid = false;
    const int32_t before = gSunState.load();
    if (st.firstValid) {
        UpdateSunState(fix, 1, st);
    } else if (st.clockSet) {
        // No valid position, but the date and time are usable, so the sun times come from the
        // reference position.
        UpdateSunState(fix, 2, st);
    }
    return gSunState.load() != before;
}

// ------------------------------------------------------------ commands

void GpsReceiver::SendCommand(const uint8_t* bytes, int count) {
    // A builder answers -1 when its buffer is too small; such a command is dropped here, so
    // callers can pass the count on unchecked.
    if (count > 0) port_.Write(bytes, static_cast<size_t>(count));
}

// Sends each of two commands twice. The four pauses hold the calling reader thread for at least
// 400 ms, in which no input is read.
void GpsReceiver::SendPsrf208Sequence() {
    uint8_t buf[kGpsCommandBufferSize];
    for (int i = 0; i < 2; ++i) {
        SendCommand(buf, BuildPsrf208Pair(buf, 0, 0));
        platform::SleepMs(100);
    }
    for (int i = 0; i < 2; ++i) {
        // The builder sends 1 - n, so the argument 1 puts a 0 into the command.
        SendCommand(buf, BuildPsrf208(buf, 1));
        platform::SleepMs(100);
    }
}

// Called by ReadLoop on the reader thread. The configured method picks the route: the host driver,
// a host library, or a command over the receiver's own port chosen by chip kind.
void GpsReceiver::ColdStartNmea() {
    uint8_t buf[kGpsCommandBufferSize];
    switch (config_.coldStartMethod) {
    case kColdStartHostDriver:
        // The open must come before the reset, which works on the handle stored here. That handle
        // stays open until the next OpenGpsPort or until the receiver object is destroyed.
        platform::DebugWrite(OpenGpsPort() ? "**StartGpsApi Success**\r\n"
                                           : "**StartGpsApi FAILED**\r\n");
        platform::DebugWrite(ResetGpsPort() ? "api started - Cold start\r\n"
                                            : "GPS Cold start fail\r\n");
        if (config_.sirfNmeaSetup) SendPsrf208Sequence();
        break;
    case kColdStartHostLibrary:
        platform::CallHostLibraryExport("SystemControl.dll", "GpsColdStart");
        break;
    default:
        switch (config_.chipKind) {
        case kChipSirf:
            SendCommand(buf, BuildPsrf101ColdStart(buf));
            // The same sequence ReadLoop sends at its start is repeated after the restart command.
            if (config_.sirfNmeaSetup) SendPsrf208Sequence();
            break;
        case kChipUblox:
            SendCommand(buf, BuildUbxColdStart(buf));
            break;
        case kChipPgnvs:
            SendCommand(buf, BuildPgnvsColdStart(buf));
            break;
        case kChipSt:
            SendCommand(buf, BuildPstmColdStart(buf));
            break;
        default:
            break;
        }
    }
}

// Sends each frame twice, without waiting for an answer. The SBAS switch sets the mode of both
// DGPS frames, and the SBAS parameters follow just when it is on.
void GpsReceiver::SendSirfBinarySetup() {
    uint8_t buf[kGpsCommandBufferSize];
    const int sbas = config_.sbasOn ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        SendCommand(buf, BuildSirfInitDataSource(buf));
        platform::SleepMs(3);
    }
    for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfDgpsSource(buf, sbas));
    for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfDgpsControl(buf, sbas));
    if (sbas == 1) {
        for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfSbasParams(buf));
    }
    for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfModeControl(buf, true));
    for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfPollVersion(buf));
    for (int i = 0; i < 2; ++i) SendCommand(buf, BuildSirfPollNavParams(buf));
}

void GpsReceiver::ReadFailed() {
    // The log call gets no error code of its own, so the port's saved error is put into errno
    // first.
    errno = port_.lastError();
    LogLastError("read from gps");
}

// ------------------------------------------------------------ the thread

void GpsReceiver::ReaderThread() {
    // An unknown source ends the thread before the port is touched, so the state is not set to
    // running.
    if (config_.source < kGpsSourceSirf || config_.source > kGpsSourceUbx) return;
    if (!port_.Open(config_.portName)) return;
    if (!port_.Configure(config_.baudRate)) {
        port_.Close();
        return;
    }
    // Drops what came in before the port was configured, as it may have been received at another
    // speed.
    port_.PurgeInput();
    {
        platform::CsLock lock(loop_.lock());
        loop_.SetState(kRunRunning);  // not over a stop already asked for
    }
    // Each read loop returns on a stop request and on nothing else, so this loop normally makes
    // one pass.
    while (!StopRequested()) {
        switch (config_.source) {
        case kGpsSourceSirf:
            ReadLoopMode0();
            break;
        case kGpsSourceNmea:
            ReadLoop();
            break;
        default:
            ReadLoopMode2();
            break;
        }
    }
    port_.Close();
    platform::CsLock lock(loop_.lock());
    // Fix waiters wait while the state is 2: this wakes them, as a stop
    // request (99, kept) already has.
    loop_.SetState(kRunIdle);
}

// Reads straight into the buffer's free space, then commits and scans. The room must come from the
// same buffer's FreeSpace, as Commit just advances the fill count and copies nothing.
template <typename Buffer, typename OnUnit>
void GpsReceiver::ReadInto(Buffer& buffer, std::span<uint8_t> room, OnUnit& onUnit) {
    // Zero bytes means the time-out passed. After that, as after an error, control goes back to
    // the loop, which checks for a stop and tries again; bytes already buffered are kept.
    const int n = port_.Read(room.data(), room.size(), config_.readTimeoutMs);
    if (n < 0) {
        ReadFailed();
        return;
    }
    if (n == 0) return;
    buffer.Commit(static_cast<size_t>(n));
    buffer.Scan(onUnit);
}

// The working fix, DOP block and sky table live as long as the loop, because one fix is pieced
// together from several sentences. An RMC sentence publishes it.
void GpsReceiver::ReadLoop() {
    NmeaLineBuffer line;
    GpsFix fix;
    GpsDopBlock dop;
    GpsSkyTable sky;
    LoopState st;
    {
        // The reference is copied once; a later change to the members does not reach a loop
        // already running.
        platform::CsLock lock(loop_.lock());
        st.refLongitude = sunRefLongitude_;
        st.refLatitude = sunRefLatitude_;
    }

    uint8_t cmd[kGpsCommandBufferSize];
    if (config_.sirfNmeaSetup && config_.chipKind == kChipSirf) SendPsrf208Sequence();
    if (config_.chipKind == kChipUblox) {
        SendCommand(cmd, BuildPubxPortConfig(cmd, 1, config_.baudRate, 0));
    }

    auto onSentence = [&](char* sentence) {
        switch (ParseNmeaSentence(sentence, &fix, &dop, &sky)) {
        case kNmeaGsa:
            SetDopBlock(dop);
            break;
        case kNmeaGsv:
            SetSkyTable(sky);
            break;
        case kNmeaBadChecksum: {
            // The counter is read by GetNmeaChecksumErrors on other threads, hence the lock.
            platform::CsLock lock(loop_.lock());
            ++nmeaChecksumErrors_;
            break;
        }
        case kNmeaRmc: {
            // AfterFix goes first so that the sun event is counted under the same lock that
            // publishes the fix.
            const bool sunChanged = AfterFix(fix, st, true);
            StoreFix(fix, sunChanged);
            break;
        }
        default:
            break;  // GGA values wait in the working fix for the next RMC
        }
    };

    while (!StopRequested()) {
        if (TakeColdStartRequest()) {
            // Input from before the restart is dropped in both the port and the line buffer, so
            // that half a sentence is not joined to the new stream.
            port_.PurgeInput();
            line.Clear();
            ColdStartNmea();
            dop = GpsDopBlock{};
            sky = GpsSkyTable{};
            // Publishing the emptied blocks at once keeps the getters from showing satellites from
            // before the cold start.
            SetDopBlock(dop);
            SetSkyTable(sky);
        }
        ReadInto(line, line.FreeSpace(kNmeaReadMax), onSentence);
    }
}

// SiRF binary counterpart of ReadLoop. It passes compareHour as false, so once the clock is set a
// differing hour does not set it again.
void GpsReceiver::ReadLoopMode0() {
    SirfFrameBuffer frames;
    GpsFix fix;
    SirfInfoBlock info;
    SirfTrackerTable tracker;
    LoopState st;
    {
        platform::CsLock lock(loop_.lock());
        st.refLongitude = sunRefLongitude_;
        st.refLatitude = sunRefLatitude_;
    }

    auto onFrame = [&](const uint8_t* payload, size_t length) {
        switch (ParseSirfMessage(length, payload, &fix, &info, &tracker)) {
        case kSirfInfo:
            SetSirfInfo(info);
            break;
        case kSirfTracker:
            SetSirfTracker(tracker);
            break;
        case kSirfFix: {
            const bool sunChanged = AfterFix(fix, st, false);
            StoreFix(fix, sunChanged);
            break;
        }
        default:
            break;
        }
    };

    while (!StopRequested()) {
        if (TakeColdStartRequest()) {
            frames.Clear();
            // A cold start request here sends the whole binary set-up; it is not sent when the
            // loop starts.
            SendSirfBinarySetup();
        }
        ReadInto(frames, frames.FreeSpace(), onFrame);
    }
}

// Sets the clock itself instead of through AfterFix, and so leaves gSunState alone and reports no
// sun change. The three blocks persist between frames because each message fills just its own
// part.
void GpsReceiver::ReadLoopMode2() {
    UbxFrameBuffer frames;
    GpsFix fix;
    UbxNavBlock nav;
    UbxConfigBlock cfg;
    UbxVersionBlock ver;
    // Two flags, since a time from a fix that is not valid may set the clock early: it raises
    // clockSet alone, and the first valid time then sets the clock once more.
    bool validClockSet = false;
    bool clockSet = false;

    auto onFrame = [&](uint8_t cls, uint8_t id, const uint8_t* payload, size_t length) {
        // A non-zero answer means the message gave nothing to apply.
        if (ParseUbxMessage(cls, id, length, payload, &nav, &cfg, &ver) != 0) return;
        switch (ApplyUbxToFix(cls, id, nav, &fix)) {
        case UbxFixEvent::kFixComplete:
            StoreFix(fix, false);
            break;
        case UbxFixEvent::kTime:
            if (!validClockSet && fix.valid) {
                // If setting fails both flags stay false and the next time message tries again.
                validClockSet = clockSet = SetClockFromFix(fix, config_.sharedState);
            } else if (!clockSet && fix.year >= kFirstClockYear) {
                clockSet = SetClockFromFix(fix, config_.sharedState);
            }
            break;
        case UbxFixEvent::kNavBlock:
            SetUbxNavBlock(nav);
            break;
        case UbxFixEvent::kConfig:
            SetNavParams(cfg);
            break;
        case UbxFixEvent::kVersion:
            SetUbxVersion(ver);
            break;
        default:
            break;
        }
    };

    while (!StopRequested()) {
        ReadInto(frames, frames.FreeSpace(), onFrame);
    }
}

}  // namespace nav
