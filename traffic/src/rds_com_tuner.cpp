#include "nav/traffic/rds_com_tuner.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_pacer.h"
#include "nav/platform/serial_port.h"
#include "tuner_serial_port.h"

namespace nav {

namespace {

constexpr uint8_t kComFrameMark = 0x3F;  // '?' opens and closes a frame
constexpr uint8_t kComCmdTune = 0x73;    // 's'
constexpr uint8_t kComCmdSeekUp = 0x59;
constexpr uint8_t kComCmdSeekDown = 0x58;
constexpr uint8_t kComCodeFrequency = 0x66;  // 'f': the receiver moved on its own
constexpr uint8_t kComSeekValue = 254;
constexpr uint8_t kComQualityPresent = 10;
constexpr uint32_t kComReadTimeoutMs = 100;
constexpr uint32_t kComStartWaitMs = 1000;
constexpr size_t kComReadSize = 256;

// Channel c is 875 + c in 0.1 MHz; the receiver counts channels in a byte.
uint8_t ComChannelOf(int frequency) { return static_cast<uint8_t>((frequency - RDSMgr::kBandLow) & 0xFF); }

}  // namespace

struct RDSComTuner::State : TunerSerialLink {
    // The command awaiting its answer, and what kind of move it was. The
    // user interface sets them, the reader clears them.
    std::mutex commandMutex;
    uint8_t pending = 0;
    bool seeking = false;
    bool upward = false;

    // Frame reception (the reader's, or a test's through FeedBytes).
    bool collecting = false;
    bool skipNext = false;
    int collected = 0;
    uint8_t frame[9] = {};
};

RDSComTuner::RDSComTuner() : s_(new State) {}

RDSComTuner::~RDSComTuner() {
    s_->RequestStop();
    s_->JoinAndClose();
    delete s_;
}

bool RDSComTuner::Open(const std::string& portName, uint32_t baudRate, TmcMgr* manager, int count,
                       const uint8_t* pairs) {
    if (!BindTmcManager(manager, count, pairs)) return false;
    if (!s_->OpenPort(portName, baudRate)) return false;
    SetTuningState(kRdsSearching);
    SetSeekCount(0);
    s_->reader = std::thread([this] { ReaderLoop(); });
    return true;
}

void RDSComTuner::ReaderLoop() {
    platform::PacedSleep(kComStartWaitMs);
    if (s_->stop.load()) return;
    // Start-up may have switched the control off and tuned the user's own
    // frequency meanwhile: a seek now would lose it.
    if (state() != kRdsManual) SeekUp();
    uint8_t buffer[kComReadSize];
    while (!s_->stop.load()) {
        int n = 0;
        // Told before the lock is taken: a simulated receiver may take a
        // while to deliver, and commands from the user interface must not
        // wait for it.
        if (platform::PaceBeforeWait(kComReadTimeoutMs)) {
            std::lock_guard lk(s_->portMutex);
            n = s_->port.Read(buffer, sizeof buffer, kComReadTimeoutMs);
        }
        const uint32_t now = GetUnixTime(nullptr);
        if (n > 0) {
            FeedBytes(buffer, static_cast<size_t>(n), now);
        } else {
            Tick(now);
        }
    }
}

int RDSComTuner::SendCommand(uint8_t command, uint8_t value1, bool seeking, bool upward) {
    const uint8_t bytes[5] = {0xFF, command, value1, 0, command};
    std::lock_guard port(s_->portMutex);
    if (!s_->port.IsOpen()) return 0;
    {
        // Remembered before the write: the answer may come at once.
        std::lock_guard lk(s_->commandMutex);
        s_->pending = command;
        s_->seeking = seeking;
        s_->upward = upward;
    }
    return s_->port.Write(bytes, sizeof bytes) == sizeof bytes ? 1 : 0;
}

int RDSComTuner::SeekUp() { return SendCommand(kComCmdSeekUp, kComSeekValue, true, true); }

int RDSComTuner::SeekDown() { return SendCommand(kComCmdSeekDown, kComSeekValue, true, false); }

int RDSComTuner::StepFrequencyUp() {
    const int f = frequency();
    // From the top of the band, and from below it (nothing tuned yet), the
    // next channel is the band's first step.
    const uint8_t channel = (f >= kBandHigh - 1 || f < kBandLow) ? 1 : ComChannelOf(f + 1);
    return SendCommand(kComCmdTune, channel, false, true);
}

int RDSComTuner::StepFrequencyDown() {
    const int f = frequency();
    const uint8_t channel = f <= kBandLow + 1 ? ComChannelOf(kBandHigh - 1) : ComChannelOf(f - 1);
    return SendCommand(kComCmdTune, channel, false, false);
}

int RDSComTuner::SetFrequency(int frequency) {
    return SendCommand(kComCmdTune, ComChannelOf(frequency), false, false);
}

void RDSComTuner::FeedBytes(const uint8_t* bytes, size_t n, uint32_t now) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (s_->skipNext) {
            s_->skipNext = false;
            continue;
        }
        if (!s_->collecting) {
            if (b == kComFrameMark) {
                s_->collecting = true;
                s_->collected = 0;
            }
            continue;
        }
        s_->frame[s_->collected++] = b;
        if (s_->collected < 9) continue;
        s_->collecting = false;
        if (s_->frame[8] != kComFrameMark) {
            s_->skipNext = true;
            continue;
        }
        HandleFrame(s_->frame, now);
    }
}

void RDSComTuner::HandleFrame(const uint8_t* f, uint32_t now) {
    if (f[0] != 0 || f[1] != 0) {
        const uint16_t a = static_cast<uint16_t>((f[0] << 8) | f[1]);
        const uint16_t b = static_cast<uint16_t>((f[2] << 8) | f[3]);
        const uint16_t c = static_cast<uint16_t>((f[4] << 8) | f[5]);
        const uint16_t d = static_cast<uint16_t>((f[6] << 8) | f[7]);
        OnRdsGroup(now, a, b, c, d, 0, 0, 0, 0);
        RepeatQualitySample();
        // A station that sends without pause leaves no read empty: the
        // decision step follows every group as it follows every report.
        Tick(now);
        return;
    }
    const uint8_t code = f[2];
    bool report = false;
    bool seeking = false;
    bool upward = false;
    {
        std::lock_guard lk(s_->commandMutex);
        if (s_->pending != 0 && code == s_->pending) {
            s_->pending = 0;
            report = code == kComCmdTune;
        } else if (code == kComCodeFrequency) {
            report = true;
        } else if (code == 0 && s_->pending != 0 && f[3] == s_->pending && f[4] == 'E' && f[5] == 'r' &&
                   f[6] == 'r') {
            s_->pending = 0;
        }
        seeking = s_->seeking;
        upward = s_->upward;
    }
    if (!report) return;

    const uint16_t reported = static_cast<uint16_t>(kBandLow + f[3]);
    // Byte 5 = 'U' marks a second kind of station; it counts the same.
    const bool present = f[4] != 0;
    if (seeking && upward && state() == kRdsSearching && reported != frequency()) AddSeekCount(1);
    {
        // Cleared before the decision step: a seek it starts keeps its
        // flags, so that its report counts.
        std::lock_guard lk(s_->commandMutex);
        s_->seeking = false;
        s_->upward = false;
    }
    OnTuned(now, reported);
    AddQualitySample(present ? kComQualityPresent : 0, now);
    Tick(now);
}

}  // namespace nav
