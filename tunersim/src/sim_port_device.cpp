// The platform tuner device opened by name: "RDS1:" is a register chip
// that reports six-word records, "COM8:" takes seek, tune and frequency
// commands and reports eleven-byte records. Each period the device
// releases one record for the radio's time; a read takes the oldest
// released record, blocking until there is one.
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "nav/platform/stream_device.h"
#include "sim_device.h"

namespace nav::tunersim {

namespace {

constexpr uint32_t kSimPortIoctlSeek = 0x88B82EE0;
constexpr uint32_t kSimPortIoctlGetFrequency = 0x88B82EE4;
constexpr uint32_t kSimPortIoctlSetFrequency = 0x88B82EE8;
constexpr uint32_t kSimPortIoctlWriteRegisters = 0x88B82EF0;

// Frequencies count tenths of a megahertz, so 875 is 87.5 MHz and 1080 is 108.0 MHz.
constexpr uint16_t kSimPortBandLow = 875;
constexpr uint16_t kSimPortBandHigh = 1080;
// Released records nobody read are dropped beyond this many.
constexpr size_t kSimPortMaxReleased = 64;

// Declared ahead because the shared state points back to the device, while the device in turn
// holds the shared state.
class SimPortDevice;

// What the device and its open handles share.
struct SimPortShared {
    std::mutex mutex;
    std::condition_variable released;
    std::deque<std::vector<uint8_t>> records;
    SimPortDevice* owner = nullptr;  // null once uninstalled
    // Registers 2..6 as last written; the chip starts at 100 kHz spacing.
    uint16_t regs[5] = {0, 0, 0, 0x0010, 0};
    // Both flags stay set until Step puts them into a six-word record, so several seeks between
    // two records show up as one completion.
    bool complete = false;   // a seek or tune ended since the last record
    bool bandLimit = false;  // ... at the band edge or without a station
};

class SimPortDevice final : public SimDevice {
public:
    SimPortDevice(SimRadio& radio, const SimOptions& options, bool byteRecords)
        : SimDevice(radio, options), byteRecords_(byteRecords), shared_(std::make_shared<SimPortShared>()) {
        shared_->owner = this;
    }
    // A second Uninstall does no harm: installed_ keeps it from touching the name registration
    // again, and clearing the shared state twice changes nothing.
    ~SimPortDevice() override { Uninstall(); }

    bool Install(std::string* error) override;
    void Uninstall() override;
    bool Step() override;

    // shared_->mutex held.
    bool IoControlLocked(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity,
                         size_t* returned);

private:
    const char* Name() const { return byteRecords_ ? "COM8:" : "RDS1:"; }
    void SeekLocked(bool up);
    void TuneChannelLocked(uint16_t channel);

    const bool byteRecords_;
    std::shared_ptr<SimPortShared> shared_;
    bool installed_ = false;
};

// One open handle of the device.
class SimPortHandle final : public platform::StreamDevice {
public:
    explicit SimPortHandle(std::shared_ptr<SimPortShared> shared) : shared_(std::move(shared)) {}

    bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                   size_t* returned) override {
        // Held for the whole command, so Uninstall cannot clear owner while the device is working
        // on it.
        std::lock_guard lk(shared_->mutex);
        if (returned != nullptr) *returned = 0;
        if (closed_ || shared_->owner == nullptr) return false;
        // A null buffer is passed on with length 0, so the length checks in IoControlLocked reject
        // it before anything is read or written through it.
        return shared_->owner->IoControlLocked(code, static_cast<const uint8_t*>(in), in == nullptr ? 0 : inLength,
                                               static_cast<uint8_t*>(out), out == nullptr ? 0 : outCapacity,
                                               returned);
    }

    int Read(void* buffer, size_t size) override {
        std::unique_lock lk(shared_->mutex);
        // The condition variable is shared by all handles, so each woken reader checks its own
        // closed_ flag. Closing and uninstalling must end the wait too, or a reader would block
        // with no record ever coming.
        shared_->released.wait(lk, [this] { return closed_ || shared_->owner == nullptr || !shared_->records.empty(); });
        if (closed_ || shared_->owner == nullptr) return -1;
        std::vector<uint8_t> record = std::move(shared_->records.front());
        shared_->records.pop_front();
        // One read consumes one whole record. With an 8-byte buffer, a 12-byte record returns 8
        // and its last 4 bytes are lost; the next read starts at the next record.
        const size_t n = std::min(size, record.size());
        if (n > 0) std::memcpy(buffer, record.data(), n);
        return static_cast<int>(n);
    }

    void Close() override {
        std::lock_guard lk(shared_->mutex);
        closed_ = true;
        // Wakes everyone, since a single wake-up could go to a reader of another handle and leave
        // this one's blocked.
        shared_->released.notify_all();
    }

private:
    std::shared_ptr<SimPortShared> shared_;
    bool closed_ = false;  // guarded by shared_->mutex
};

bool SimPortDevice::Install(std::string* error) {
    (void)error;
    // The registered opener holds only a weak reference, so the registration does not keep the
    // state alive after device and handles are gone.
    std::weak_ptr<SimPortShared> weak = shared_;
    platform::RegisterStreamDevice(Name(), [weak]() -> std::unique_ptr<platform::StreamDevice> {
        auto shared = weak.lock();
        if (!shared) return nullptr;
        {
            std::lock_guard lk(shared->mutex);
            if (shared->owner == nullptr) return nullptr;
        }
        return std::make_unique<SimPortHandle>(shared);
    });
    installed_ = true;
    return true;
}

void SimPortDevice::Uninstall() {
    if (installed_) {
        platform::RegisterStreamDevice(Name(), {});
        installed_ = false;
    }
    std::lock_guard lk(shared_->mutex);
    // From here on commands fail, and readers woken below return -1.
    shared_->owner = nullptr;
    shared_->records.clear();
    shared_->released.notify_all();
}

void SimPortDevice::SeekLocked(bool up) {
    // Read before seeking, since a successful Seek changes the frequency.
    const uint16_t start = radio_.frequency();
    bool wrapped = false;
    const bool found = radio_.Seek(up, &wrapped);
    shared_->complete = true;
    if (!found) {
        shared_->bandLimit = true;
        return;
    }
    // The chip stops at the band edge rather than wrap; a seek that starts
    // at the edge goes on from the other end.
    const uint16_t edge = up ? kSimPortBandHigh : kSimPortBandLow;
    // With no station above, an upward seek from 1010 wraps, so the radio is put at 1080 and the
    // limit reported. The next upward seek starts at 1080 and may keep the station found from the
    // low end.
    if (wrapped && start != edge) {
        radio_.Tune(edge);
        shared_->bandLimit = true;
    }
}

void SimPortDevice::TuneChannelLocked(uint16_t channel) {
    // regs[0] is register 2, so regs[3] is register 5. It gives the band base and the spacing: at
    // the initial 0x0010, channel 126 means 875 + 126 * 1 = 1001; with the spacing bits clear,
    // channel 63 gives the same 1001.
    const uint16_t reg5 = shared_->regs[3];
    const int base = (reg5 & 0x00C0) != 0 ? 760 : 875;
    const int step = (reg5 & 0x0030) != 0 ? 1 : 2;
    radio_.Tune(static_cast<uint16_t>(base + channel * step));
    shared_->complete = true;
}

bool SimPortDevice::IoControlLocked(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                                    size_t outCapacity, size_t* returned) {
    // Logged as the code, high byte first, then the input, before any check, so rejected commands
    // are counted too. An upward seek with input 1 gives 88 B8 2E E0 01.
    std::vector<uint8_t> logged = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                   static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    if (in != nullptr) logged.insert(logged.end(), in, in + inLength);
    LogCommand(HexBytes(logged.data(), logged.size()));

    switch (code) {
        case kSimPortIoctlWriteRegisters: {
            // Ten bytes fill the five registers; more would run past regs. A shorter write starts
            // at register 2 and leaves the later registers as they were.
            if (inLength == 0 || inLength % 2 != 0 || inLength > 10) return false;
            const uint16_t oldReg2 = shared_->regs[0];
            const uint16_t oldReg3 = shared_->regs[1];
            for (size_t i = 0; i < inLength / 2; ++i) {
                // Registers arrive high byte first, unlike the words in the records, which go out
                // low byte first.
                shared_->regs[i] = static_cast<uint16_t>((in[2 * i] << 8) | in[2 * i + 1]);
            }
            const uint16_t reg2 = shared_->regs[0];
            const uint16_t reg3 = shared_->regs[1];
            // The chip acts when the seek or tune bit goes from 0 to 1.
            if ((reg2 & 0x0100) != 0 && (oldReg2 & 0x0100) == 0) {
                // A seek takes precedence when both bits rise in one write. Since all registers
                // are stored before acting, a tune uses a spacing sent in the same write.
                SeekLocked((reg2 & 0x0200) != 0);
            } else if ((reg3 & 0x8000) != 0 && (oldReg3 & 0x8000) == 0) {
                TuneChannelLocked(reg3 & 0x03FF);
            }
            return true;
        }
        case kSimPortIoctlSeek:
            if (inLength != 1) return false;
            SeekLocked(in[0] != 0);
            return true;
        case kSimPortIoctlSetFrequency: {
            if (inLength != 4) return false;
            float mhz = 0;
            std::memcpy(&mhz, in, sizeof mhz);
            // The upper limit keeps ten times the value within 16 bits; Tune then clamps it to the
            // band.
            if (!std::isfinite(mhz) || mhz < 0.0f || mhz > 6553.5f) return false;
            // Rounding matters: 100.1 as a float lies slightly below 100.1, and truncation would
            // tune to 1000 instead of 1001.
            radio_.Tune(static_cast<uint16_t>(std::lround(static_cast<double>(mhz) * 10.0)));
            shared_->complete = true;
            return true;
        }
        case kSimPortIoctlGetFrequency: {
            if (outCapacity < 4) return false;
            const float mhz = static_cast<float>(radio_.frequency() / 10.0);
            std::memcpy(out, &mhz, sizeof mhz);
            if (returned != nullptr) *returned = sizeof mhz;
            return true;
        }
        default:
            return false;
    }
}

bool SimPortDevice::Step() {
    std::lock_guard lk(shared_->mutex);
    if (shared_->owner == nullptr) return false;
    RdsGroup group;
    const bool rds = radio_.GroupNow(&group);
    const uint16_t frequency = radio_.frequency();
    // Level is 0..15, so this gives 0..30 and leaves the status bits above the low byte free.
    const unsigned signal = std::min(255u, radio_.Level() * 2u);
    std::vector<uint8_t> record;
    auto put16 = [&record](unsigned word) {
        record.push_back(static_cast<uint8_t>(word & 0xFF));
        record.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
    };
    if (byteRecords_) {
        // Byte records only carry groups: without RDS nothing comes.
        if (!rds) return false;
        const unsigned channel = static_cast<unsigned>(frequency - kSimPortBandLow) & 0x03FF;
        // The low ten bits hold the channel, with two error bits each for blocks 1 to 3 above it.
        // With four blocks and the signal byte that makes 2 + 8 + 1 = 11 bytes.
        put16(channel | (group.error[1] & 3u) << 14 | (group.error[2] & 3u) << 12 | (group.error[3] & 3u) << 10);
        for (uint16_t block : group.block) put16(block);
        record.push_back(static_cast<uint8_t>(signal));
    } else {
        const uint16_t reg5 = shared_->regs[3];
        const int base = (reg5 & 0x00C0) != 0 ? 760 : 875;
        const int step = (reg5 & 0x0030) != 0 ? 1 : 2;
        // Reverses TuneChannelLocked with the same base and spacing. An odd offset at the wider
        // spacing rounds down: 1002 gives 127 / 2 = 63.
        const unsigned channel = frequency < base ? 0u : static_cast<unsigned>((frequency - base) / step) & 0x03FF;
        unsigned status = signal;
        if (rds) status |= 0x8000u | (group.error[0] & 3u) << 9;
        if (shared_->complete) status |= 0x4000u;
        if (shared_->bandLimit) status |= 0x2000u;
        // Cleared once copied, so a completed seek or tune is reported in a single record.
        shared_->complete = false;
        shared_->bandLimit = false;
        put16(status);
        put16(channel | (rds ? ((group.error[1] & 3u) << 14 | (group.error[2] & 3u) << 12 |
                                (group.error[3] & 3u) << 10)
                             : 0u));
        // Without RDS the blocks are zero but the record is still sent, so the program learns of
        // signal and tuning on a silent frequency.
        for (int i = 0; i < 4; ++i) put16(rds ? group.block[i] : 0u);
    }
    shared_->records.push_back(std::move(record));
    while (shared_->records.size() > kSimPortMaxReleased) shared_->records.pop_front();
    shared_->released.notify_all();
    return true;
}

}  // namespace

std::unique_ptr<SimDevice> MakePortDevice(SimRadio& radio, const SimOptions& options, bool byteRecords) {
    // The device keeps references to radio and options, so both must outlive it.
    return std::make_unique<SimPortDevice>(radio, options, byteRecords);
}

}  // namespace nav::tunersim
