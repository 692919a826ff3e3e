/*
 * Runs a radio tuner behind a stream device, sending it commands and feeding its records to the
 * shared reception logic. A reader thread blocks on the device, turns each record into six words
 * and leaves it in a one-slot mailbox. A processor thread empties the slot and reports frequency,
 * quality and RDS data, after which the reception logic may seek or tune again through this same
 * object. Commands go out either as register writes or as ready-made seek and tune controls, as
 * chosen at Open. The port lock covers the register copy and the controls, while reads run outside
 * it; the mailbox has its own lock.
 */
#include "nav/traffic/rds_port_tuner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_pacer.h"
#include "nav/platform/stream_device.h"

namespace nav {

namespace {

// Open reads both switches, so a later change reaches only drivers opened afterwards.
std::atomic<bool> gPortRegisterAccess{true};
std::atomic<bool> gPortByteRecords{false};

// Register copy indexes (registers 2..6).
constexpr int kPortReg2 = 0;
constexpr int kPortReg3 = 1;
// An index is the register number minus 2, so register 5 is entry 3.
constexpr int kPortReg5 = 3;

constexpr uint16_t kPortSeekUpBit = 1u << 9;   // register 2
constexpr uint16_t kPortSeekBit = 1u << 8;     // register 2
constexpr uint16_t kPortTuneBit = 1u << 15;    // register 3
constexpr uint16_t kPortChannelMask = 0x03FF;  // register 3, record channel word

constexpr uint16_t kPortRdsReady = 1u << 15;
constexpr uint16_t kPortComplete = 1u << 14;
constexpr uint16_t kPortBandLimit = 1u << 13;

// Six words, or five words followed by a single status byte.
constexpr size_t kPortWordRecordBytes = 12;
constexpr size_t kPortByteRecordBytes = 11;
constexpr uint32_t kPortRetryPauseMs = 100;

uint16_t PortLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A device's float MHz as 0.1 MHz, rounded: a float such as 87.6 is stored
// as 87.5999985, which truncation would turn into 875. Values that cannot
// be a frequency (not finite, negative, too large) are refused.
bool PortMhzToTenths(float mhz, uint16_t* out) {
    if (!std::isfinite(mhz)) return false;
    const double tenths = std::round(static_cast<double>(mhz) * 10.0);
    // The range is checked after rounding and before the cast, which would be undefined for a
    // value that does not fit. On refusal *out stays untouched.
    if (tenths < 0.0 || tenths > 65535.0) return false;
    *out = static_cast<uint16_t>(tenths);
    return true;
}

}  // namespace

struct RDSPortTuner::State {
    // Guards the register copy and every device control.
    mutable std::mutex portMutex;
    std::unique_ptr<platform::StreamDevice> device;
    // Updated before each write, so after a refused write it holds what was asked for, not what
    // the device accepted.
    uint16_t regs[5] = {};
    bool registerAccess = true;
    bool byteRecords = false;

    // The one-record mailbox from the reader to the processor.
    std::mutex boxMutex;
    // Serves both directions: the reader waits for an empty slot, the processor for a full one,
    // and both for the stop.
    std::condition_variable boxChanged;
    uint16_t box[6] = {};
    bool boxFull = false;

    std::atomic<bool> stop{false};
    std::thread processor;
    std::thread reader;

    // The port lock held.
    bool WriteRegistersLocked(int count) {
        if (!device) return false;
        uint8_t bytes[10];
        for (int i = 0; i < count; ++i) {
            // High byte first, so 0xD804 goes out as D8 04. A write starts at register 2, so
            // reaching register 3 takes a count of 2; the buffer limits the count to 5.
            bytes[2 * i] = static_cast<uint8_t>(regs[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(regs[i] & 0xFF);
        }
        size_t returned = 0;
        return device->IoControl(kIoctlWriteRegisters, bytes, static_cast<size_t>(count) * 2, nullptr, 0, &returned);
    }

    // The port lock held. True with the tuned frequency in 0.1 MHz.
    bool QueryFrequencyLocked(uint16_t* tenths) {
        if (!device) return false;
        uint8_t out[4] = {};
        size_t returned = 0;
        // A short answer counts as a failure, since a partly filled float would still look like a
        // number.
        if (!device->IoControl(kIoctlGetFrequency, nullptr, 0, out, sizeof out, &returned) || returned != sizeof out) {
            return false;
        }
        float mhz = 0;
        std::memcpy(&mhz, out, sizeof mhz);
        return PortMhzToTenths(mhz, tenths);
    }
};

void RDSPortTuner::SetRegisterAccess(bool on) { gPortRegisterAccess.store(on); }
bool RDSPortTuner::RegisterAccess() { return gPortRegisterAccess.load(); }
void RDSPortTuner::SetByteRecords(bool on) { gPortByteRecords.store(on); }
bool RDSPortTuner::ByteRecords() { return gPortByteRecords.load(); }

RDSPortTuner::RDSPortTuner() : s_(new State) {
    s_->registerAccess = RegisterAccess();
    s_->byteRecords = ByteRecords();
}

RDSPortTuner::~RDSPortTuner() {
    // Set before the Close, so that the reader sees it when its read fails and leaves without the
    // retry pause.
    s_->stop.store(true);
    // Closing ends a blocked read; the notification ends the mailbox waits.
    platform::StreamDevice* device = nullptr;
    {
        std::lock_guard lk(s_->portMutex);
        device = s_->device.get();
    }
    if (device != nullptr) device->Close();
    {
        // A waiter holds this lock from testing the stop flag until it sleeps. Taking it here
        // keeps the notification from falling into that gap, where the processor could sleep on
        // for its full timeout.
        std::lock_guard lk(s_->boxMutex);
        s_->boxChanged.notify_all();
    }
    if (s_->processor.joinable()) s_->processor.join();
    if (s_->reader.joinable()) s_->reader.join();
    {
        // Only now can the device go: the reader uses a plain pointer to it without the port lock.
        std::lock_guard lk(s_->portMutex);
        s_->device.reset();
    }
    delete s_;
}

bool RDSPortTuner::Open(const std::string& portName, TmcMgr* manager, int count, const uint8_t* pairs) {
    if (!BindTmcManager(manager, count, pairs)) return false;
    // The process-wide choices hold for this driver's whole life.
    s_->registerAccess = RegisterAccess();
    s_->byteRecords = ByteRecords();
    auto device = platform::OpenStreamDevice(portName);
    if (!device) return false;
    {
        std::lock_guard lk(s_->portMutex);
        s_->device = std::move(device);
        if (s_->registerAccess) {
            // With 0x1010 in register 5, SetFrequency computes with a base of 875 and a step of 1.
            const uint16_t initial[5] = {0x0801, 0x0000, 0xD804, 0x1010, 0x0200};
            std::copy(std::begin(initial), std::end(initial), s_->regs);
            if (!s_->WriteRegistersLocked(5)) {
                s_->device->Close();
                s_->device.reset();
                return false;
            }
        }
    }
    // Searching with a count of 0 lets the reception logic seek onwards if the first frequency
    // proves poor.
    SetTuningState(kRdsSearching);
    SetSeekCount(0);
    // 90.9 MHz, merely a starting point: a failed tune does not make Open fail.
    SetFrequency(909);
    // The threads start last because the reader fetches the device pointer once and uses it
    // without a null check.
    s_->processor = std::thread([this] { ProcessorLoop(); });
    s_->reader = std::thread([this] { ReaderLoop(); });
    return true;
}

void RDSPortTuner::CopyRegisters(uint16_t out[5]) const {
    std::lock_guard lk(s_->portMutex);
    std::copy(std::begin(s_->regs), std::end(s_->regs), out);
}

// Clears the seek and tune bits so that the chip takes the next command;
// the busy flag falls when the chip took the write.
bool RDSPortTuner::EndSeekOrTune() {
    bool ok = false;
    {
        std::lock_guard lk(s_->portMutex);
        s_->regs[kPortReg2] = static_cast<uint16_t>(s_->regs[kPortReg2] & ~kPortSeekBit);
        s_->regs[kPortReg3] = static_cast<uint16_t>(s_->regs[kPortReg3] & ~kPortTuneBit);
        // The direction bit is left alone, which lets ProcessRecord find out later which way the
        // seek went.
        ok = s_->WriteRegistersLocked(2);
    }
    if (ok) SetBusy(false);
    return ok;
}

// With register access this returns once the write is accepted, and the end of the seek arrives
// later as a flag in a record. Otherwise the frequency is queried straight after the control, and
// the result is reported here.
int RDSPortTuner::Seek(bool up) {
    if (s_->registerAccess) {
        // Takes the seek bit down first, so that the write below raises it afresh. Its result is
        // ignored because the second write decides.
        EndSeekOrTune();
        bool ok = false;
        {
            std::lock_guard lk(s_->portMutex);
            uint16_t reg2 = static_cast<uint16_t>(s_->regs[kPortReg2] | kPortSeekBit);
            reg2 = up ? static_cast<uint16_t>(reg2 | kPortSeekUpBit) : static_cast<uint16_t>(reg2 & ~kPortSeekUpBit);
            s_->regs[kPortReg2] = reg2;
            s_->regs[kPortReg3] = static_cast<uint16_t>(s_->regs[kPortReg3] & ~kPortTuneBit);
            ok = s_->WriteRegistersLocked(2);
        }
        // A refused write leaves no seek running.
        SetBusy(ok);
        return ok ? 1 : 0;
    }
    SetBusy(true);
    uint16_t tenths = 0;
    bool ok = false;
    {
        std::lock_guard lk(s_->portMutex);
        if (s_->device) {
            const uint8_t direction = up ? 1 : 0;
            size_t returned = 0;
            // Success is judged by the frequency query that follows, not by this control's own
            // result.
            s_->device->IoControl(kIoctlSeek, &direction, 1, nullptr, 0, &returned);
            ok = s_->QueryFrequencyLocked(&tenths);
        }
    }
    // Called after the port lock is released, like the other calls into the reception logic.
    if (ok) OnTuned(GetUnixTime(nullptr), tenths);
    SetBusy(false);
    return ok ? 1 : 0;
}

int RDSPortTuner::SeekUp() { return Seek(true); }
int RDSPortTuner::SeekDown() { return Seek(false); }

int RDSPortTuner::SetFrequency(int frequency) {
    if (s_->registerAccess) {
        EndSeekOrTune();
        bool ok = false;
        {
            std::lock_guard lk(s_->portMutex);
            const uint16_t reg5 = s_->regs[kPortReg5];
            const int base = (reg5 & 0x00C0) != 0 ? 760 : 875;
            const int step = (reg5 & 0x0030) != 0 ? 1 : 2;
            // With base 875 and step 1, 909 gives channel 34. With step 2 the division rounds
            // down, so 878 gives channel 1, as 877 does. Anything below the base becomes channel
            // 0.
            const int channel = frequency < base ? 0 : (frequency - base) / step;
            s_->regs[kPortReg2] = static_cast<uint16_t>(s_->regs[kPortReg2] & ~kPortSeekBit);
            // Replaces the whole register, whereas Seek changes only its tune bit.
            s_->regs[kPortReg3] = static_cast<uint16_t>(kPortTuneBit | (channel & kPortChannelMask));
            ok = s_->WriteRegistersLocked(2);
        }
        if (ok) SetBusy(false);
        return ok ? 1 : 0;
    }
    uint16_t tenths = 0;
    bool ok = false;
    {
        std::lock_guard lk(s_->portMutex);
        if (s_->device) {
            const float mhz = static_cast<float>(frequency * 0.1);
            uint8_t in[4];
            std::memcpy(in, &mhz, sizeof in);
            size_t returned = 0;
            s_->device->IoControl(kIoctlSetFrequency, in, sizeof in, nullptr, 0, &returned);
            ok = s_->QueryFrequencyLocked(&tenths);
        }
    }
    if (ok) OnTuned(GetUnixTime(nullptr), tenths);
    SetBusy(false);
    return ok ? 1 : 0;
}

// Runs on the processor thread. Tick comes last so that its judgement already includes this
// record's frequency, quality and group.
void RDSPortTuner::ProcessRecord(const uint16_t record[6], uint32_t now) {
    const uint16_t status = record[0];
    const uint16_t channel = record[1];
    OnTuned(now, static_cast<uint16_t>(kBandLow + (channel & kPortChannelMask)));
    // The low status byte is halved and capped: 20 gives 10, and 30 or more gives 15.
    AddQualitySample(static_cast<uint8_t>(std::min(15, (status & 0xFF) / 2)), now);
    if (s_->registerAccess && (status & (kPortComplete | kPortBandLimit)) != 0) {
        bool wasUp = false;
        {
            // Held just for this look, because EndSeekOrTune and Seek take the same lock and it is
            // not recursive.
            std::lock_guard lk(s_->portMutex);
            wasUp = (s_->regs[kPortReg2] & kPortSeekUpBit) != 0;
        }
        EndSeekOrTune();
        if ((status & kPortBandLimit) != 0) {
            // The seek ran into the band edge (or found nothing): go on
            // the same way; each such pass counts towards a searched band.
            Seek(wasUp);
            // After two counted passes a poor station no longer leads to another seek; the
            // reception logic tries known stations instead.
            if (state() == kRdsSearching) AddSeekCount(1);
        }
    }
    if ((status & kPortRdsReady) != 0) {
        const uint8_t errorA = static_cast<uint8_t>((status >> 9) & 3);
        // The channel word carries three error values above its ten channel bits: 0x6C22 means
        // channel 34 with errors 1, 2 and 3 for B, C and D.
        const uint8_t errorB = static_cast<uint8_t>((channel >> 14) & 3);
        const uint8_t errorC = static_cast<uint8_t>((channel >> 12) & 3);
        const uint8_t errorD = static_cast<uint8_t>((channel >> 10) & 3);
        OnRdsGroup(now, record[2], record[3], record[4], record[5], errorA, errorB, errorC, errorD);
    }
    // May seek or tune on this very thread, so no lock of this class may be held here.
    Tick(now);
}

void RDSPortTuner::ReaderLoop() {
    platform::StreamDevice* device = nullptr;
    {
        std::lock_guard lk(s_->portMutex);
        device = s_->device.get();
    }
    // The device object lives until both threads have ended; Close (any
    // thread) ends a blocked read.
    while (!s_->stop.load()) {
        uint16_t record[6] = {};
        if (!s_->byteRecords) {
            uint8_t bytes[kPortWordRecordBytes];
            const int n = device->Read(bytes, sizeof bytes);
            if (n != static_cast<int>(sizeof bytes)) {
                if (s_->stop.load()) break;
                // A failing device would otherwise be polled without pause.
                platform::PacedSleep(kPortRetryPauseMs);
                continue;
            }
            // The device delivers its words little-endian.
            for (int i = 0; i < 6; ++i) record[i] = PortLe16(bytes + 2 * i);
        } else {
            uint8_t bytes[kPortByteRecordBytes];
            const int n = device->Read(bytes, sizeof bytes);
            if (n != static_cast<int>(sizeof bytes)) {
                if (s_->stop.load()) break;
                platform::PacedSleep(kPortRetryPauseMs);
                continue;
            }
            // Builds the status word that the longer record would carry. A byte of 20 gives
            // 0x8014: group ready, quality 10, no error in A, and neither the complete nor the
            // band limit flag.
            record[0] = static_cast<uint16_t>(kPortRdsReady + bytes[10]);
            for (int i = 0; i < 5; ++i) record[1 + i] = PortLe16(bytes + 2 * i);
        }
        std::unique_lock lk(s_->boxMutex);
        // Waits about a second at most for the slot to empty. A wake-up without a free slot also
        // uses up a try.
        for (int tries = 0; tries < 10 && s_->boxFull && !s_->stop.load(); ++tries) {
            s_->boxChanged.wait_for(lk, std::chrono::milliseconds(100));
        }
        if (s_->stop.load()) break;
        // The record already in the slot stays; the newer one is lost.
        if (s_->boxFull) continue;  // the processor is stuck: drop the record
        std::copy(std::begin(record), std::end(record), s_->box);
        s_->boxFull = true;
        s_->boxChanged.notify_all();
    }
}

void RDSPortTuner::ProcessorLoop() {
    while (!s_->stop.load()) {
        // Silence for this long counts as poor reception, so the tuner moves on even when the
        // device delivers nothing. While an alternative frequency is being checked, patience is
        // shorter.
        const uint32_t timeoutMs = state() == kRdsCheckingAf ? 2000 : 5000;
        const bool wait = platform::PaceBeforeWait(timeoutMs);
        uint16_t record[6] = {};
        bool have = false;
        {
            std::unique_lock lk(s_->boxMutex);
            if (wait) {
                s_->boxChanged.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                        [this] { return s_->boxFull || s_->stop.load(); });
            }
            // Tested before the slot, so a record still waiting at shutdown is discarded.
            if (s_->stop.load()) break;
            if (s_->boxFull) {
                std::copy(std::begin(s_->box), std::end(s_->box), record);
                // The slot is freed before the record is processed, so the reader can deliver the
                // next one during a slow seek or tune.
                s_->boxFull = false;
                have = true;
                s_->boxChanged.notify_all();
            }
        }
        const uint32_t now = GetUnixTime(nullptr);
        if (have) {
            ProcessRecord(record, now);
        } else {
            OnPoorReception(now);
        }
    }
}

}  // namespace nav
