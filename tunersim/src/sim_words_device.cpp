// The word-command tuner behind "FMT1:": commands as big-endian words
// through one device control, completions and RDS data through the
// queues "TEA599X_INTX" (2-byte flag words) and "TEA599X_RDS" (12-byte
// group records). A command that runs (tune, seek, stop) completes on the
// next period; until then the tuner refuses other commands as the
// program's driver expects.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "nav/platform/p2p_queue.h"
#include "nav/platform/stream_device.h"
#include "sim_device.h"

namespace nav::tunersim {

namespace {

constexpr uint32_t kSimWordsIoctl = 0x40034;
constexpr const char* kSimWordsDeviceName = "FMT1:";
constexpr const char* kSimWordsIntQueue = "TEA599X_INTX";
constexpr const char* kSimWordsRdsQueue = "TEA599X_RDS";
// Messages held back while the program has no reader attached.
constexpr size_t kSimWordsMaxHeld = 64;

class SimWordsDevice;

// Owned jointly by the device and its handles. A handle may outlive the device, so it reaches the
// device only through owner, under a mutex that lives here and not in the device.
struct SimWordsShared {
    std::mutex mutex;
    SimWordsDevice* owner = nullptr;  // null once uninstalled
};

// A command arrives through a handle's IoControl and is answered at once by CommandLocked, which
// may leave a completion pending. The next Step turns that into an interrupt message, adds the
// current RDS group and flushes both queues. The command and Step paths run under shared_->mutex.
class SimWordsDevice final : public SimDevice {
public:
    SimWordsDevice(SimRadio& radio, const SimOptions& options)
        : SimDevice(radio, options), shared_(std::make_shared<SimWordsShared>()) {
        shared_->owner = this;
    }
    ~SimWordsDevice() override { Uninstall(); }

    bool Install(std::string* error) override;
    void Uninstall() override;
    bool Step() override;

    // shared_->mutex held.
    bool CommandLocked(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* returned);

private:
    // shared_->mutex held. True when at least one interrupt went out.
    bool FlushLocked();
    static void HoldLocked(std::deque<std::vector<uint8_t>>* held, std::vector<uint8_t> message);

    std::shared_ptr<SimWordsShared> shared_;
    bool installed_ = false;
    std::unique_ptr<platform::P2PQueue> interrupts_;
    std::unique_ptr<platform::P2PQueue> rdsRecords_;
    // Messages wait in these two queues, oldest first, until they can be written to the reader.
    std::deque<std::vector<uint8_t>> heldInterrupts_;
    std::deque<std::vector<uint8_t>> heldRecords_;
    int pending_ = 0;             // the command that runs, 0 none
    uint16_t pendingFlags_ = 0;   // the flags its completion reports
};

class SimWordsHandle final : public platform::StreamDevice {
public:
    explicit SimWordsHandle(std::shared_ptr<SimWordsShared> shared) : shared_(std::move(shared)) {}

    bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                   size_t* returned) override {
        // Held for the whole command, so Uninstall cannot take the owner away while CommandLocked
        // runs on it.
        std::lock_guard lk(shared_->mutex);
        if (returned != nullptr) *returned = 0;
        if (closed_ || shared_->owner == nullptr || code != kSimWordsIoctl || in == nullptr) return false;
        return shared_->owner->CommandLocked(static_cast<const uint8_t*>(in), inLength, static_cast<uint8_t*>(out),
                                             out == nullptr ? 0 : outCapacity, returned);
    }
    // Everything comes through the queues.
    int Read(void*, size_t) override {
        // 0 means no data for a live handle; -1 tells the reader that the handle is closed or the
        // device gone.
        std::lock_guard lk(shared_->mutex);
        return closed_ || shared_->owner == nullptr ? -1 : 0;
    }
    void Close() override {
        std::lock_guard lk(shared_->mutex);
        closed_ = true;
    }

private:
    std::shared_ptr<SimWordsShared> shared_;
    bool closed_ = false;  // guarded by shared_->mutex
};

// Both queues are opened before the device name is registered, so a failure leaves no name behind
// and a program that opens the device finds the queues in place.
bool SimWordsDevice::Install(std::string* error) {
    auto interrupts = platform::P2PQueue::Open(kSimWordsIntQueue, false);
    auto records = platform::P2PQueue::Open(kSimWordsRdsQueue, false);
    if (!interrupts || !records) {
        if (error != nullptr) *error = "cannot open the tuner's message queues";
        return false;
    }
    {
        std::lock_guard lk(shared_->mutex);
        interrupts_ = std::move(interrupts);
        rdsRecords_ = std::move(records);
    }
    // The registered factory holds only a weak reference, so the registration does not keep the
    // shared state alive after the device and its handles are gone.
    std::weak_ptr<SimWordsShared> weak = shared_;
    platform::RegisterStreamDevice(kSimWordsDeviceName, [weak]() -> std::unique_ptr<platform::StreamDevice> {
        auto shared = weak.lock();
        if (!shared) return nullptr;
        {
            std::lock_guard lk(shared->mutex);
            if (shared->owner == nullptr) return nullptr;
        }
        return std::make_unique<SimWordsHandle>(shared);
    });
    installed_ = true;
    return true;
}

// May run twice, as it does when TunerSim uninstalls the device and then destroys it: installed_
// guards the registration, and the rest has no effect on an already emptied state. Clearing owner
// makes handles that are still open fail from then on.
void SimWordsDevice::Uninstall() {
    if (installed_) {
        platform::RegisterStreamDevice(kSimWordsDeviceName, {});
        installed_ = false;
    }
    std::lock_guard lk(shared_->mutex);
    shared_->owner = nullptr;
    if (interrupts_) interrupts_->Close();
    if (rdsRecords_) rdsRecords_->Close();
    interrupts_.reset();
    rdsRecords_.reset();
    heldInterrupts_.clear();
    heldRecords_.clear();
}

// When the limit is passed the oldest message is dropped, so a reader that attaches late gets the
// most recent ones.
void SimWordsDevice::HoldLocked(std::deque<std::vector<uint8_t>>* held, std::vector<uint8_t> message) {
    held->push_back(std::move(message));
    while (held->size() > kSimWordsMaxHeld) held->pop_front();
}

bool SimWordsDevice::FlushLocked() {
    // Records before their interrupt, so that a reader woken by the
    // interrupt finds them.
    while (rdsRecords_ && !heldRecords_.empty() && rdsRecords_->HasReader() &&
           rdsRecords_->Write(heldRecords_.front().data(), heldRecords_.front().size())) {
        heldRecords_.pop_front();
    }
    bool sent = false;
    // A message is removed only after its write succeeded; a refused one stays in front and the
    // order is kept. Only interrupts count for the result, since records alone do not end a
    // driver's wait.
    while (interrupts_ && !heldInterrupts_.empty() && interrupts_->HasReader() &&
           interrupts_->Write(heldInterrupts_.front().data(), heldInterrupts_.front().size())) {
        heldInterrupts_.pop_front();
        sent = true;
    }
    return sent;
}

bool SimWordsDevice::CommandLocked(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity,
                                   size_t* returned) {
    // One head word and at most seven argument words make 2 to 16 bytes.
    if (inLength < 2 || inLength > 16 || inLength % 2 != 0) return false;
    LogCommand(HexBytes(in, inLength));
    // The head holds the command in its upper 13 bits and the argument count in the lower 3.
    // Command 963 with one argument is 963 * 8 + 1 = 7705, sent as 1E 19, and must be four bytes
    // long in all.
    const uint16_t head = static_cast<uint16_t>((in[0] << 8) | in[1]);
    const int id = head >> 3;
    const size_t argCount = head & 7;
    if (inLength != 2 + 2 * argCount) return false;
    uint16_t args[7] = {};
    for (size_t i = 0; i < argCount; ++i) args[i] = static_cast<uint16_t>((in[2 + 2 * i] << 8) | in[3 + 2 * i]);

    // A running command keeps the tuner busy; a seek may be stopped or
    // asked where it is.
    if (pending_ != 0) {
        // While a tune or a stop is pending, 899 and 931 are refused as well.
        const bool seeking = pending_ == 995 || pending_ == 1027;
        if (!(id == 129 || ((id == 899 || id == 931) && seeking))) return false;
    }

    uint16_t results[7] = {};
    size_t resultCount = 0;
    switch (id) {
        case 35: case 67: case 1315: case 675: case 835:
            break;
        case 963: {
            if (argCount != 1) return false;
            // The argument counts half units of 0.1 MHz above 87.5 MHz: 284 gives (284 + 1750) / 2
            // = 1017. Command 931 does the reverse, (1017 - 875) * 2 = 284, so the two must be
            // changed together.
            radio_.Tune(static_cast<uint16_t>((args[0] + 1750) / 2));
            // The radio has already moved at this point; only the completion waits for the next
            // Step.
            pending_ = id;
            pendingFlags_ = 1;
            break;
        }
        case 995: {
            if (argCount != 2) return false;
            bool wrapped = false;
            // A first argument of 0 seeks up, anything else down.
            const bool found = radio_.Seek(args[0] == 0, &wrapped);
            pending_ = id;
            pendingFlags_ = found ? 1 : 2;  // bit 1: the whole band without a station
            break;
        }
        case 899:
            if (argCount != 0) return false;
            // A seek that already ended leaves nothing to stop: the
            // program takes the seek's completion for the stop's.
            if (pending_ != 0) {
                // The busy check above lets only a pending seek get here. Overwriting it means one
                // completion is reported for seek and stop together, with flags 1 even if the seek
                // had found nothing. The frequency the seek reached is kept.
                pending_ = id;
                pendingFlags_ = 1;
            }
            break;
        case 931:
            results[0] = static_cast<uint16_t>((radio_.frequency() - 875) * 2);
            resultCount = 1;
            break;
        case 131:
            results[0] = static_cast<uint16_t>(radio_.Level() * 24);
            resultCount = 1;
            break;
        default:
            return false;
    }
    const size_t length = 2 + 2 * resultCount;
    if (out == nullptr || outCapacity < length) return false;
    // The reply repeats the command number with the count of result words in the low three bits:
    // 931 with one result is 931 * 8 + 1 = 7449, or 1D 19.
    const uint16_t replyHead = static_cast<uint16_t>((id << 3) + resultCount);
    out[0] = static_cast<uint8_t>(replyHead >> 8);
    out[1] = static_cast<uint8_t>(replyHead & 0xFF);
    for (size_t i = 0; i < resultCount; ++i) {
        out[2 + 2 * i] = static_cast<uint8_t>(results[i] >> 8);
        out[3 + 2 * i] = static_cast<uint8_t>(results[i] & 0xFF);
    }
    if (returned != nullptr) *returned = length;
    return true;
}

bool SimWordsDevice::Step() {
    // The radio's own mutex is taken inside this one, here and in CommandLocked. Code that takes
    // both must keep that order.
    std::lock_guard lk(shared_->mutex);
    if (shared_->owner == nullptr) return false;
    if (pending_ != 0) {
        // Flag words go out low byte first, unlike the big-endian command words: flags 1 become 01
        // 00.
        HoldLocked(&heldInterrupts_, {static_cast<uint8_t>(pendingFlags_ & 0xFF), static_cast<uint8_t>(pendingFlags_ >> 8)});
        pending_ = 0;
        pendingFlags_ = 0;
    }
    RdsGroup group;
    if (radio_.GroupNow(&group)) {
        std::vector<uint8_t> record(12);
        for (int i = 0; i < 4; ++i) {
            record[2 * i] = static_cast<uint8_t>(group.block[i] >> 8);
            record[2 * i + 1] = static_cast<uint8_t>(group.block[i] & 0xFF);
        }
        // The error levels are stored swapped within each pair of blocks, two bits apiece: levels
        // 0, 1, 2, 3 for blocks 0 to 3 become the bytes 1, 0, 3, 2.
        record[8] = group.error[1] & 3;
        record[9] = group.error[0] & 3;
        record[10] = group.error[3] & 3;
        record[11] = group.error[2] & 3;
        HoldLocked(&heldRecords_, std::move(record));
        // One interrupt with flag 0x0008 is queued for the record just held.
        HoldLocked(&heldInterrupts_, {0x08, 0x00});
    }
    // True ends the loop in SimDevice::BeforeWait, so a paced wait returns as soon as an interrupt
    // went out.
    return FlushLocked();
}

}  // namespace

std::unique_ptr<SimDevice> MakeWordsDevice(SimRadio& radio, const SimOptions& options) {
    return std::make_unique<SimWordsDevice>(radio, options);
}

}  // namespace nav::tunersim
