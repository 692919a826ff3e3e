#include "nav/traffic/tea599x_tuner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_pacer.h"
#include "nav/platform/p2p_queue.h"
#include "nav/platform/stream_device.h"

namespace nav {

namespace {

constexpr int kTeaCmdTune = 963;
constexpr int kTeaCmdSeek = 995;
constexpr int kTeaCmdSeekOther = 1027;
constexpr int kTeaCmdStop = 899;
constexpr int kTeaCmdFrequency = 931;
constexpr int kTeaCmdLevel = 131;
constexpr int kTeaCmdAlwaysAllowed = 129;
constexpr uint16_t kTeaSeekArgument = 384;

constexpr uint16_t kTeaIntDone = 1u << 0;
constexpr uint16_t kTeaIntBandSearched = 1u << 1;
constexpr uint16_t kTeaIntRds = 1u << 3;

constexpr int kTeaQueryAttempts = 100;
constexpr uint32_t kTeaRetryPauseMs = 10;
constexpr uint32_t kTeaStopWaitMs = 3000;

// Commands the tuner completes later through an interrupt.
bool TeaIsPendingCommand(int id) {
    switch (id) {
        case 65: case 98: case 899: case 963: case 995: case 1027: case 1091: case 1123: case 1187: case 1219:
            return true;
        default:
            return false;
    }
}

// Commands after whose completion the tuned frequency is asked for.
bool TeaMovesFrequency(int id) {
    return id == 899 || id == 963 || id == 995 || id == 1027 || id == 1219;
}

bool TeaIsSeek(int id) { return id == kTeaCmdSeek || id == kTeaCmdSeekOther; }

uint16_t TeaBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

struct TEA599XTuner::State {
    std::unique_ptr<platform::StreamDevice> device;
    std::unique_ptr<platform::P2PQueue> interrupts;
    std::unique_ptr<platform::P2PQueue> rdsRecords;

    // Serialises transactions; guards the pending command and the seek
    // start. The condition tells a waiting stop that a command completed.
    std::mutex cmdMutex;
    std::condition_variable completed;
    int pending = 0;
    uint16_t seekStart = 0;
    uint8_t seekDown = 0;

    std::atomic<bool> stop{false};
    // Set under cmdMutex once the open's own commands and first seek have
    // gone out; the reader waits for it (with `completed`) so that its
    // first queries and decisions never interleave with them.
    bool openDone = false;
    std::thread reader;
    std::atomic<std::thread::id> readerId{};
    // Told of the busy flag under cmdMutex, so that a completion's "not
    // busy" always follows the command's "busy".
    std::function<void(bool)> setBusy;

    // cmdMutex held.
    bool TransactLocked(int id, const uint16_t* args, int argCount, int resultCount, uint16_t* out) {
        if (id <= 0 || id >= (1 << 13) || argCount < 0 || argCount > 7 || resultCount < 0 || resultCount > 7) {
            return false;
        }
        if (pending != 0) {
            const bool allowed = id == kTeaCmdAlwaysAllowed ||
                                 ((id == kTeaCmdStop || id == kTeaCmdFrequency) && TeaIsSeek(pending));
            if (!allowed) return false;
        }
        if (!device) return false;
        uint8_t in[16];
        const uint16_t head = static_cast<uint16_t>((id << 3) + argCount);
        in[0] = static_cast<uint8_t>(head >> 8);
        in[1] = static_cast<uint8_t>(head & 0xFF);
        for (int i = 0; i < argCount; ++i) {
            in[2 + 2 * i] = static_cast<uint8_t>(args[i] >> 8);
            in[3 + 2 * i] = static_cast<uint8_t>(args[i] & 0xFF);
        }
        uint8_t reply[16] = {};
        size_t returned = 0;
        if (!device->IoControl(kIoctlCommand, in, static_cast<size_t>(2 + 2 * argCount), reply, sizeof reply,
                               &returned)) {
            return false;
        }
        if (returned == 0 || returned % 2 != 0 || returned > sizeof reply) return false;
        const uint16_t replyHead = TeaBe16(reply);
        if ((replyHead >> 3) != id || (replyHead & 7) != resultCount) return false;
        // The reply must hold the words it announces.
        if (returned < static_cast<size_t>(2 + 2 * resultCount)) return false;
        for (int i = 0; i < resultCount; ++i) {
            if (out != nullptr) out[i] = TeaBe16(reply + 2 + 2 * i);
        }
        if (TeaIsPendingCommand(id)) {
            pending = id;
            // The reception control must not start another seek on top of
            // a running one.
            if (TeaMovesFrequency(id) && setBusy) setBusy(true);
        }
        return true;
    }

    bool Transact(int id, const uint16_t* args, int argCount, int resultCount, uint16_t* out) {
        std::lock_guard lk(cmdMutex);
        return TransactLocked(id, args, argCount, resultCount, out);
    }

    // The tuned frequency, 0 when the tuner never answered.
    uint16_t QueryFrequency() {
        for (int attempt = 0; attempt < kTeaQueryAttempts; ++attempt) {
            uint16_t result = 0;
            if (Transact(kTeaCmdFrequency, nullptr, 0, 1, &result)) {
                return static_cast<uint16_t>(result / 2 + 875);
            }
            if (stop.load() || attempt + 1 == kTeaQueryAttempts) break;
            platform::PacedSleep(kTeaRetryPauseMs);
        }
        return 0;
    }

    // Stops a running seek and waits for the tuner to confirm; false when
    // it does not.
    bool StopRunningSeek() {
        std::unique_lock lk(cmdMutex);
        if (!TeaIsSeek(pending)) return true;
        while (!TransactLocked(kTeaCmdStop, nullptr, 0, 0, nullptr)) {
            // The seek may have ended by itself meanwhile: nothing to stop.
            if (!TeaIsSeek(pending)) return true;
            if (stop.load()) return false;
            lk.unlock();
            platform::PacedSleep(kTeaRetryPauseMs);
            lk.lock();
        }
        // The reader thread handles the confirmation itself: waiting here
        // would only time out. The seek or tune is not started; the
        // reception control asks again once the stop has completed.
        if (std::this_thread::get_id() == readerId.load()) return false;
        while (pending == kTeaCmdStop) {
            if (stop.load()) return false;
            if (!completed.wait_for(lk, std::chrono::milliseconds(kTeaStopWaitMs),
                                    [this] { return pending != kTeaCmdStop || stop.load(); })) {
                return false;
            }
        }
        return !stop.load();
    }
};

TEA599XTuner::TEA599XTuner() : s_(new State) {}

TEA599XTuner::~TEA599XTuner() {
    s_->stop.store(true);
    if (s_->interrupts) s_->interrupts->Interrupt();
    {
        std::lock_guard lk(s_->cmdMutex);
        s_->completed.notify_all();
    }
    if (s_->reader.joinable()) s_->reader.join();
    {
        std::lock_guard lk(s_->cmdMutex);
        if (s_->device) s_->device->Close();
        s_->device.reset();
    }
    if (s_->interrupts) s_->interrupts->Close();
    if (s_->rdsRecords) s_->rdsRecords->Close();
    delete s_;
}

bool TEA599XTuner::Open(const std::string& portName, TmcMgr* manager, int count, const uint8_t* pairs) {
    if (!BindTmcManager(manager, count, pairs)) return false;
    auto device = platform::OpenStreamDevice(portName);
    if (!device) return false;
    auto interrupts = platform::P2PQueue::Open("TEA599X_INTX", true);
    auto rdsRecords = platform::P2PQueue::Open("TEA599X_RDS", true);
    if (!interrupts || !rdsRecords) {
        device->Close();
        return false;
    }
    {
        std::lock_guard lk(s_->cmdMutex);
        s_->device = std::move(device);
    }
    s_->interrupts = std::move(interrupts);
    s_->rdsRecords = std::move(rdsRecords);
    s_->setBusy = [this](bool busy) { SetBusy(busy); };
    s_->reader = std::thread([this] {
        s_->readerId.store(std::this_thread::get_id());
        ReaderLoop();
    });

    const uint16_t args35[3] = {0, 0, 0};
    const uint16_t one = 1;
    const uint16_t zero = 0;
    const uint16_t two = 2;
    s_->Transact(35, args35, 3, 0, nullptr);
    s_->Transact(67, &one, 1, 0, nullptr);
    s_->Transact(1315, &zero, 1, 0, nullptr);
    s_->Transact(675, &two, 1, 0, nullptr);
    s_->Transact(835, &one, 1, 0, nullptr);

    SetTuningState(kRdsSearching);
    SetSeekCount(0);
    SeekUp();
    {
        std::lock_guard lk(s_->cmdMutex);
        s_->openDone = true;
    }
    s_->completed.notify_all();
    return true;
}

bool TEA599XTuner::Transact(int id, const uint16_t* args, int argCount, int resultCount, uint16_t* out) {
    return s_->Transact(id, args, argCount, resultCount, out);
}

int TEA599XTuner::pendingCommand() const {
    std::lock_guard lk(s_->cmdMutex);
    return s_->pending;
}

int TEA599XTuner::Seek(bool down) {
    if (!s_->StopRunningSeek()) return 0;
    const uint16_t start = s_->QueryFrequency();
    if (start == 0) return 0;
    std::lock_guard lk(s_->cmdMutex);
    s_->seekDown = down ? 1 : 0;
    s_->seekStart = start;
    const uint16_t args[2] = {static_cast<uint16_t>(down ? 1 : 0), kTeaSeekArgument};
    return s_->TransactLocked(kTeaCmdSeek, args, 2, 0, nullptr) ? 1 : 0;
}

int TEA599XTuner::SeekUp() { return Seek(false); }
int TEA599XTuner::SeekDown() { return Seek(true); }

int TEA599XTuner::SetFrequency(int frequency) {
    // Outside the band the argument word would wrap to a foreign value.
    if (frequency < kBandLow || frequency > kBandHigh) return 0;
    if (!s_->StopRunningSeek()) return 0;
    const uint16_t arg = static_cast<uint16_t>(frequency * 2 - 1750);
    return s_->Transact(kTeaCmdTune, &arg, 1, 0, nullptr) ? 1 : 0;
}

void TEA599XTuner::HandleInterrupt(uint16_t flags, uint32_t now) {
    if ((flags & kTeaIntRds) != 0) {
        uint8_t record[platform::P2PQueue::kMaxMessage];
        size_t length = 0;
        while (!s_->stop.load() && s_->rdsRecords->Read(record, sizeof record, &length)) {
            if (length != 12) continue;
            // Error bytes: 9 block A, 8 block B, 11 block C, 10 block D.
            const uint8_t errA = record[9] & 3;
            const uint8_t errB = record[8] & 3;
            const uint8_t errC = record[11] & 3;
            const uint8_t errD = record[10] & 3;
            if (errA == 3 || errB == 3 || errC == 3 || errD == 3) continue;
            OnRdsGroup(now, TeaBe16(record), TeaBe16(record + 2), TeaBe16(record + 4), TeaBe16(record + 6), errA,
                       errB, errC, errD);
        }
    }
    if ((flags & (kTeaIntDone | kTeaIntBandSearched)) == 0) return;
    int command = 0;
    uint16_t seekStart = 0;
    bool seekDown = false;
    {
        std::lock_guard lk(s_->cmdMutex);
        command = s_->pending;
        s_->pending = 0;
        if (command != 0) SetBusy(false);
        seekStart = s_->seekStart;
        seekDown = s_->seekDown != 0;
    }
    if (TeaMovesFrequency(command)) {
        // One bounded query: a tuner that never answers must not hold the
        // reader thread for good; the next report corrects the frequency.
        const uint16_t frequency = s_->QueryFrequency();
        if (frequency != 0) OnTuned(now, frequency);
        if (command == kTeaCmdSeek && state() == kRdsSearching) {
            if ((flags & kTeaIntBandSearched) != 0) {
                AddSeekCount(2);
            } else if (frequency != 0 &&
                       ((!seekDown && frequency < seekStart) || (seekDown && frequency > seekStart))) {
                AddSeekCount(1);
            }
        }
    }
    std::lock_guard lk(s_->cmdMutex);
    s_->completed.notify_all();
}

void TEA599XTuner::ReaderLoop() {
    {
        std::unique_lock lk(s_->cmdMutex);
        s_->completed.wait(lk, [this] { return s_->openDone || s_->stop.load(); });
    }
    while (!s_->stop.load()) {
        const uint32_t now = GetUnixTime(nullptr);
        uint8_t message[platform::P2PQueue::kMaxMessage];
        size_t length = 0;
        while (!s_->stop.load() && s_->interrupts->Read(message, sizeof message, &length)) {
            if (length != 2) continue;
            HandleInterrupt(static_cast<uint16_t>(message[0] | (message[1] << 8)), now);
        }
        if (s_->stop.load()) break;
        uint16_t level = 0;
        if (s_->Transact(kTeaCmdLevel, nullptr, 0, 1, &level)) {
            AddQualitySample(static_cast<uint8_t>(std::min(15, level / 24)), now);
        }
        Tick(now);
        if (s_->stop.load()) break;
        const uint32_t timeoutMs = state() == kRdsCheckingAf ? 2000 : 5000;
        if (platform::PaceBeforeWait(timeoutMs)) s_->interrupts->WaitReadable(timeoutMs);
    }
}

}  // namespace nav
