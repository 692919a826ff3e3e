// The platform port tuner (register chip or command device) and the
// word-command tuner: their device protocols against scripted devices,
// and both against the simulated tuner.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/system_clock.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/device_pacer.h"
#include "nav/platform/p2p_queue.h"
#include "nav/platform/stream_device.h"
#include "nav/traffic/rds_port_tuner.h"
#include "nav/traffic/tea599x_tuner.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/rds_encoder.h"
#include "nav/tunersim/tuner_sim.h"

namespace nav {
namespace {

using platform::P2PQueue;

// ---------------------------------------------------------------------------
// Shared helpers

// The program clock stands still in the scripted-device tests, so that the
// reception control never finds a station poor while a test runs.
constexpr int64_t kPtClockMs = 1767225600000;
int64_t PtFrozenClock() { return kPtClockMs; }
constexpr uint32_t kPtNow = 1767225600;
// The word tuner's reader runs its first decision step while open is
// still talking to the tuner; 5 s after the epoch, that step does not yet
// find the (never tuned) station poor, so it starts no seek of its own.
int64_t PtEarlyClock() { return 5000; }

const uint8_t kPtPairs[] = {13, 1};  // country 13 (PI 0xD...), LTN 1

// Waits (real time, generously bounded) until pred holds.
bool PtWaitFor(const std::function<bool()>& pred, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PtManager : public TmcMgr {
public:
    int SelectService(int, int, int, uint32_t, int, const TmcGroupRecord*) override {
        handed.fetch_add(1);
        return 1;
    }
    std::atomic<int> handed{0};
};

// Lets a driver thread pass its wait once per grant; Sleep only counts.
// Opened, every wait answers "nothing came" at once.
class PtGatePacer : public platform::DevicePacer {
public:
    bool BeforeWait(uint32_t) override {
        std::unique_lock lk(mutex_);
        ++blocked_;
        changed_.notify_all();
        changed_.wait(lk, [this] { return permits_ > 0 || open_; });
        --blocked_;
        if (permits_ > 0) {
            --permits_;
            return true;
        }
        return false;
    }
    void Sleep(uint32_t ms) override {
        std::lock_guard lk(mutex_);
        sleeps_.push_back(ms);
    }
    void Grant() {
        std::lock_guard lk(mutex_);
        ++permits_;
        changed_.notify_all();
    }
    // Until the driver thread has used every pass and waits again.
    bool WaitIdle() {
        std::unique_lock lk(mutex_);
        return changed_.wait_for(lk, std::chrono::seconds(30), [this] { return (blocked_ > 0 && permits_ == 0) || open_; });
    }
    void Open() {
        std::lock_guard lk(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<uint32_t> sleeps() const {
        std::lock_guard lk(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int blocked_ = 0;
    bool open_ = false;
    std::vector<uint32_t> sleeps_;
};

// Keeps this process's message queues apart from those of tests running
// beside it: queue names carry the device root.
class PtQueueRoot {
public:
    PtQueueRoot() {
        previous_ = platform::DeviceFs::GetRoot();
        char pattern[] = "/tmp/pt_queues_XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir != nullptr) {
            dir_ = dir;
            platform::DeviceFs::SetRoot(dir_);
        }
    }
    ~PtQueueRoot() {
        if (previous_.empty()) {
            platform::DeviceFs::ClearRoot();
        } else {
            platform::DeviceFs::SetRoot(previous_);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// ---------------------------------------------------------------------------
// Port tuner against a scripted device

struct PtIoCall {
    uint32_t code;
    std::vector<uint8_t> in;
};

struct PtPortState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> records;
    std::vector<PtIoCall> calls;
    float mhz = 90.9f;
    bool closed = false;
    PtGatePacer* pacer = nullptr;
};

class PtPortHandle : public platform::StreamDevice {
public:
    explicit PtPortHandle(std::shared_ptr<PtPortState> s) : s_(std::move(s)) {}
    bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                   size_t* returned) override {
        std::lock_guard lk(s_->mutex);
        *returned = 0;
        if (s_->closed) return false;
        const auto* bytes = static_cast<const uint8_t*>(in);
        s_->calls.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? inLength : 0))});
        if (code == RDSPortTuner::kIoctlGetFrequency) {
            if (outCapacity < 4) return false;
            std::memcpy(out, &s_->mhz, 4);
            *returned = 4;
        } else if (code == RDSPortTuner::kIoctlSetFrequency && inLength == 4) {
            std::memcpy(&s_->mhz, in, 4);
        }
        return true;
    }
    int Read(void* buffer, size_t size) override {
        std::unique_lock lk(s_->mutex);
        s_->changed.wait(lk, [this] { return s_->closed || !s_->records.empty(); });
        if (s_->closed) return -1;
        std::vector<uint8_t> r = std::move(s_->records.front());
        s_->records.pop_front();
        const size_t n = std::min(size, r.size());
        std::memcpy(buffer, r.data(), n);
        return static_cast<int>(n);
    }
    void Close() override {
        std::lock_guard lk(s_->mutex);
        s_->closed = true;
        s_->changed.notify_all();
        // The processor may sit in the pacer: let it see the stop.
        if (s_->pacer != nullptr) s_->pacer->Open();
    }

private:
    std::shared_ptr<PtPortState> s_;
};

std::vector<uint8_t> PtLeWords(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

constexpr const char* kPtPortName = "PTPORT1:";

class PortTunerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostClockSource(&PtFrozenClock);
        state_->pacer = &pacer_;
        platform::SetDevicePacer(&pacer_);
        auto s = state_;
        platform::RegisterStreamDevice(kPtPortName, [s] { return std::make_unique<PtPortHandle>(s); });
    }
    void TearDown() override {
        tuner_.reset();
        platform::SetDevicePacer(nullptr);
        platform::RegisterStreamDevice(kPtPortName, {});
        SetHostClockSource(nullptr);
        RDSPortTuner::SetRegisterAccess(true);
        RDSPortTuner::SetByteRecords(false);
    }

    void OpenTuner(bool registers, bool byteRecords) {
        RDSPortTuner::SetRegisterAccess(registers);
        RDSPortTuner::SetByteRecords(byteRecords);
        tuner_ = std::make_unique<RDSPortTuner>();
        ASSERT_TRUE(tuner_->Open(kPtPortName, &manager_, 1, kPtPairs));
    }
    std::vector<PtIoCall> Calls() {
        std::lock_guard lk(state_->mutex);
        return state_->calls;
    }
    void ClearCalls() {
        std::lock_guard lk(state_->mutex);
        state_->calls.clear();
    }
    // A record the reader reads and the processor handles.
    void Deliver(std::vector<uint8_t> record, bool toProcessor = true) {
        {
            std::lock_guard lk(state_->mutex);
            state_->records.push_back(std::move(record));
            state_->changed.notify_all();
        }
        if (toProcessor) {
            pacer_.Grant();
            ASSERT_TRUE(pacer_.WaitIdle());
        }
    }
    void SetMhz(float mhz) {
        std::lock_guard lk(state_->mutex);
        state_->mhz = mhz;
    }
    void Process(uint16_t status, uint16_t channel, uint16_t a = 0, uint16_t b = 0) {
        const uint16_t record[6] = {status, channel, a, b, 0, 0};
        tuner_->ProcessRecord(record, kPtNow);
    }
    uint16_t Reg(int number) {
        uint16_t regs[5];
        tuner_->CopyRegisters(regs);
        return regs[number - 2];
    }

    std::shared_ptr<PtPortState> state_ = std::make_shared<PtPortState>();
    PtGatePacer pacer_;
    PtManager manager_;
    std::unique_ptr<RDSPortTuner> tuner_;
};

TEST_F(PortTunerTest, OpenWritesTheChipSetupThenTunesTo909) {
    OpenTuner(true, false);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) EXPECT_EQ(c.code, RDSPortTuner::kIoctlWriteRegisters);
    EXPECT_EQ(calls[0].in, (std::vector<uint8_t>{0x08, 0x01, 0x00, 0x00, 0xD8, 0x04, 0x10, 0x10, 0x02, 0x00}));
    EXPECT_EQ(calls[1].in, (std::vector<uint8_t>{0x08, 0x01, 0x00, 0x00}));  // seek and tune bits cleared
    EXPECT_EQ(calls[2].in, (std::vector<uint8_t>{0x08, 0x01, 0x80, 0x22}));  // tune, channel 34 = 90.9 MHz
    uint16_t regs[5];
    tuner_->CopyRegisters(regs);
    EXPECT_EQ(regs[0], 0x0801);
    EXPECT_EQ(regs[1], 0x8022);
    EXPECT_EQ(regs[2], 0xD804);
    EXPECT_EQ(regs[3], 0x1010);
    EXPECT_EQ(regs[4], 0x0200);
    EXPECT_EQ(tuner_->state(), kRdsSearching);
    EXPECT_EQ(tuner_->seekCount(), 0);
}

TEST_F(PortTunerTest, OpenFailsWithoutTheDevice) {
    RDSPortTuner tuner;
    EXPECT_FALSE(tuner.Open("PTNONE:", &manager_, 1, kPtPairs));
}

TEST_F(PortTunerTest, SetFrequencyWritesTheChannelWithTheTuneBit) {
    OpenTuner(true, false);
    struct Case {
        int frequency;
        uint16_t reg3;
    } const cases[] = {{1080, 0x80CD}, {875, 0x8000}, {876, 0x8001}, {870, 0x8000}};
    for (const Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(tuner_->SetFrequency(c.frequency), 1);
        const auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().in, (std::vector<uint8_t>{0x08, 0x01, static_cast<uint8_t>(c.reg3 >> 8),
                                                         static_cast<uint8_t>(c.reg3 & 0xFF)}))
            << c.frequency;
        EXPECT_EQ(Reg(3), c.reg3) << c.frequency;
    }
}

TEST_F(PortTunerTest, CompletionStatusEndsTheSeekAndABandLimitSeeksOn) {
    struct Case {
        bool up;
        bool active;
        uint16_t status;
        uint16_t reg2After;
        bool busyAfter;
        int seekCount;
    } const cases[] = {
        {true, true, 0x6000, 0x0B01, true, 1},    // upward seek at the band edge: seek up again, counted
        {false, true, 0x6000, 0x0901, true, 1},   // downward: seek down again
        {true, true, 0x4000, 0x0A01, false, 0},   // plain completion: seek bit cleared, not busy
        {true, true, 0x2000, 0x0B01, true, 1},    // band limit alone
        {true, false, 0x6000, 0x0B01, true, 0},   // manual tuning: seeks on, nothing counted
    };
    OpenTuner(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << std::hex << c.status << (c.up ? " up" : " down"));
        tuner_->SetActive(c.active);
        tuner_->SetSeekCount(0);
        EXPECT_EQ(c.up ? tuner_->SeekUp() : tuner_->SeekDown(), 1);
        EXPECT_TRUE(tuner_->busy());
        EXPECT_EQ(Reg(2) & 0x0300, c.up ? 0x0300 : 0x0100);
        ClearCalls();
        Process(c.status, 34);
        EXPECT_EQ(Reg(2), c.reg2After);
        EXPECT_EQ(Reg(3) & 0x8000, 0);
        EXPECT_EQ(tuner_->busy(), c.busyAfter);
        EXPECT_EQ(tuner_->seekCount(), c.seekCount);
        // The first write after the record ends the seek.
        const auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].in, (std::vector<uint8_t>{static_cast<uint8_t>(c.up ? 0x0A : 0x08), 0x01, 0x00, 0x22}));
    }
}

TEST_F(PortTunerTest, ErrorLevelsOfEachBlockReachTheDecoder) {
    OpenTuner(true, false);
    // A group with a new PI changes the station's PI only when no block
    // has an error: the decoder sees every error level.
    struct Case {
        uint16_t statusBits;
        uint16_t channelBits;
        bool accepted;
    } const cases[] = {
        {0, 0, true},            {3u << 9, 0, false}, {1u << 9, 0, false}, {0, 3u << 14, false},
        {0, 2u << 12, false},    {0, 1u << 10, false},
    };
    uint16_t channel = 40;
    for (const Case& c : cases) {
        ++channel;  // a new frequency each time: PI back to 0
        Process(static_cast<uint16_t>(0x8000 | c.statusBits), static_cast<uint16_t>(channel | c.channelBits), 0xD301,
                0x0000);
        EXPECT_EQ(tuner_->frequency(), 875 + channel);
        EXPECT_EQ(tuner_->current().pi, c.accepted ? 0xD301 : 0) << std::hex << c.statusBits << " " << c.channelBits;
    }
    // Error level 3 in block A of a group whose block A is the current PI
    // is kept.
    const uint32_t before = tuner_->current().lastGroupTime;
    EXPECT_EQ(before, 0u);
    ++channel;
    Process(0x8000, channel, 0xD301, 0x0000);
    Process(static_cast<uint16_t>(0x8000 | (3u << 9)), channel, 0xD301, 0x0000);
    EXPECT_EQ(tuner_->current().pi, 0xD301);
    EXPECT_EQ(tuner_->current().lastGroupTime, kPtNow);
}

TEST_F(PortTunerTest, SignalStrengthHalvedGivesTheQuality) {
    OpenTuner(true, false);
    struct Case {
        uint16_t signal;
        uint8_t quality;
    } const cases[] = {{40, 15}, {31, 15}, {29, 14}, {20, 10}, {1, 0}, {0, 0}, {255, 15}};
    for (const Case& c : cases) {
        Process(c.signal, 34);
        EXPECT_EQ(tuner_->current().lastQuality, c.quality) << c.signal;
    }
    EXPECT_EQ(tuner_->current().qualityCount, std::size(cases));
}

// The device delivers its words little-endian, and the reader hands the
// record to the processor thread.
TEST_F(PortTunerTest, WordRecordsAreReadLittleEndian) {
    OpenTuner(true, false);
    Deliver(PtLeWords({0x8000 | 24, 75, 0xD301, 0x0000, 0, 0}));
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->current().pi == 0xD301; }));
    EXPECT_EQ(tuner_->frequency(), 950);
    EXPECT_EQ(tuner_->current().lastQuality, 12);
}

TEST_F(PortTunerTest, AFailedReadPausesBeforeTheRetry) {
    OpenTuner(true, false);
    Deliver({1, 2, 3, 4, 5}, false);  // too short for a record
    ASSERT_TRUE(PtWaitFor([&] { return !pacer_.sleeps().empty(); }));
    EXPECT_EQ(pacer_.sleeps()[0], 100u);
    Deliver(PtLeWords({20, 75, 0, 0, 0, 0}));
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->frequency() == 950; }));
}

TEST_F(PortTunerTest, ByteRecordsWithDeviceCommands) {
    OpenTuner(false, true);
    // Open tunes with the tune command and asks the device where it is.
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, RDSPortTuner::kIoctlSetFrequency);
    float mhz = 0;
    ASSERT_EQ(calls[0].in.size(), 4u);
    std::memcpy(&mhz, calls[0].in.data(), 4);
    EXPECT_FLOAT_EQ(mhz, 90.9f);
    EXPECT_EQ(calls[1].code, RDSPortTuner::kIoctlGetFrequency);
    EXPECT_EQ(tuner_->frequency(), 909);
    EXPECT_FALSE(tuner_->busy());

    // Eleven bytes: channel, blocks A..D little-endian, signal.
    std::vector<uint8_t> record = PtLeWords({75, 0xD301, 0x0000, 0x1234, 0x5678});
    record.push_back(24);
    Deliver(record);
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->current().pi == 0xD301; }));
    EXPECT_EQ(tuner_->frequency(), 950);
    EXPECT_EQ(tuner_->current().lastQuality, 12);

    struct Case {
        bool up;
        uint8_t direction;
    } const seeks[] = {{true, 1}, {false, 0}};
    for (const auto& s : seeks) {
        ClearCalls();
        SetMhz(s.up ? 100.0f : 88.0f);
        EXPECT_EQ(s.up ? tuner_->SeekUp() : tuner_->SeekDown(), 1);
        calls = Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].code, RDSPortTuner::kIoctlSeek);
        EXPECT_EQ(calls[0].in, std::vector<uint8_t>{s.direction});
        EXPECT_EQ(calls[1].code, RDSPortTuner::kIoctlGetFrequency);
        EXPECT_EQ(tuner_->frequency(), s.up ? 1000 : 880);
        EXPECT_FALSE(tuner_->busy());
    }
}

TEST_F(PortTunerTest, QueriedFrequencyIsRounded) {
    OpenTuner(false, true);
    struct Case {
        float mhz;
        int result;
        uint16_t frequency;
    } const cases[] = {
        {90.9f, 1, 909},
        {87.6f, 1, 876},    // 87.5999985 as a float
        {107.9f, 1, 1079},
        {88.7f, 1, 887},    // 88.6999969
        {std::numeric_limits<float>::quiet_NaN(), 0, 887},  // no frequency: nothing changes
        {-3.0f, 0, 887},
    };
    for (const Case& c : cases) {
        SetMhz(c.mhz);
        EXPECT_EQ(tuner_->SeekUp(), c.result) << c.mhz;
        EXPECT_EQ(tuner_->frequency(), c.frequency) << c.mhz;
    }
}

TEST(PortTunerLifecycle, DestroyedWhileReaderAndProcessorWait) {
    // No pacer: the processor waits for real on the mailbox and the reader
    // blocks in its read.
    SetHostClockSource(&PtFrozenClock);
    auto state = std::make_shared<PtPortState>();
    platform::RegisterStreamDevice(kPtPortName, [state] { return std::make_unique<PtPortHandle>(state); });
    PtManager manager;
    for (bool byteRecords : {false, true}) {
        RDSPortTuner::SetRegisterAccess(!byteRecords);
        RDSPortTuner::SetByteRecords(byteRecords);
        auto tuner = std::make_unique<RDSPortTuner>();
        ASSERT_TRUE(tuner->Open(kPtPortName, &manager, 1, kPtPairs));
        tuner.reset();  // returns: the close ends the read, the stop ends the wait
        std::lock_guard lk(state->mutex);
        EXPECT_TRUE(state->closed);
        state->closed = false;
    }
    RDSPortTuner::SetRegisterAccess(true);
    RDSPortTuner::SetByteRecords(false);
    platform::RegisterStreamDevice(kPtPortName, {});
    SetHostClockSource(nullptr);
}

// ---------------------------------------------------------------------------
// Word-command tuner against a scripted device and the two queues

enum class PtReply { kGood, kWrongId, kWrongCount, kOddLength, kTooLong, kFail };

struct PtWordsState {
    std::mutex mutex;
    std::vector<std::vector<uint16_t>> commands;  // input words of each transaction
    uint16_t frequencyRaw = 68;                   // 931 answer
    uint16_t levelRaw = 0;                        // 131 answer
    bool refuseFrequency = false;
    PtReply reply = PtReply::kGood;
    bool closed = false;
};

class PtWordsHandle : public platform::StreamDevice {
public:
    explicit PtWordsHandle(std::shared_ptr<PtWordsState> s) : s_(std::move(s)) {}
    bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                   size_t* returned) override {
        const auto* b = static_cast<const uint8_t*>(in);
        std::lock_guard lk(s_->mutex);
        *returned = 0;
        if (s_->closed || code != TEA599XTuner::kIoctlCommand || inLength < 2) return false;
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 1 < inLength; i += 2) words.push_back(static_cast<uint16_t>((b[i] << 8) | b[i + 1]));
        s_->commands.push_back(words);
        const int id = words[0] >> 3;
        if (id == 931 && s_->refuseFrequency) return false;
        std::vector<uint16_t> reply = {static_cast<uint16_t>(id << 3)};
        if (id == 931 || id == 131) {
            reply[0] = static_cast<uint16_t>(reply[0] + 1);
            reply.push_back(id == 931 ? s_->frequencyRaw : s_->levelRaw);
        }
        size_t length = reply.size() * 2;
        switch (s_->reply) {
            case PtReply::kGood: break;
            case PtReply::kWrongId: reply[0] = static_cast<uint16_t>(reply[0] + 8); break;
            case PtReply::kWrongCount: reply[0] = static_cast<uint16_t>(reply[0] + 1); break;
            case PtReply::kOddLength: length -= 1; break;
            case PtReply::kTooLong: length = 18; break;
            case PtReply::kFail: return false;
        }
        uint8_t* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < reply.size() && 2 * i + 1 < outCapacity; ++i) {
            o[2 * i] = static_cast<uint8_t>(reply[i] >> 8);
            o[2 * i + 1] = static_cast<uint8_t>(reply[i] & 0xFF);
        }
        *returned = length;
        return true;
    }
    int Read(void*, size_t) override { return 0; }
    void Close() override {
        std::lock_guard lk(s_->mutex);
        s_->closed = true;
    }

private:
    std::shared_ptr<PtWordsState> s_;
};

constexpr const char* kPtWordsName = "PTWORDS1:";

class WordTunerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostClockSource(&PtEarlyClock);
        platform::SetDevicePacer(&pacer_);
        auto s = state_;
        platform::RegisterStreamDevice(kPtWordsName, [s] { return std::make_unique<PtWordsHandle>(s); });
        interrupts_ = P2PQueue::Open("TEA599X_INTX", false);
        records_ = P2PQueue::Open("TEA599X_RDS", false);
        ASSERT_NE(interrupts_, nullptr);
        ASSERT_NE(records_, nullptr);
    }
    void TearDown() override {
        // The reader thread may sit in the pacer: every wait now ends empty.
        pacer_.Open();
        tuner_.reset();
        platform::SetDevicePacer(nullptr);
        platform::RegisterStreamDevice(kPtWordsName, {});
        interrupts_.reset();
        records_.reset();
        SetHostClockSource(nullptr);
    }

    // Opens and completes the first seek.
    void OpenTuner() {
        tuner_ = std::make_unique<TEA599XTuner>();
        ASSERT_TRUE(tuner_->Open(kPtWordsName, &manager_, 1, kPtPairs));
        ASSERT_EQ(tuner_->pendingCommand(), 995);
        ASSERT_TRUE(pacer_.WaitIdle());
        Interrupt(1);
        ASSERT_EQ(tuner_->pendingCommand(), 0);
        ASSERT_EQ(tuner_->frequency(), 909);
    }
    // One interrupt message, and one pass of the reader's wait.
    void Interrupt(uint16_t flags) {
        const uint8_t msg[2] = {static_cast<uint8_t>(flags & 0xFF), static_cast<uint8_t>(flags >> 8)};
        ASSERT_TRUE(interrupts_->Write(msg, 2));
        pacer_.Grant();
        ASSERT_TRUE(pacer_.WaitIdle());
    }
    std::vector<std::vector<uint16_t>> Commands() {
        std::lock_guard lk(state_->mutex);
        return state_->commands;
    }
    void ClearCommands() {
        std::lock_guard lk(state_->mutex);
        state_->commands.clear();
    }
    int CountCommand(int id) {
        int n = 0;
        for (const auto& c : Commands()) n += (c[0] >> 3) == id ? 1 : 0;
        return n;
    }
    template <typename F>
    void Script(F f) {
        std::lock_guard lk(state_->mutex);
        f(*state_);
    }

    PtQueueRoot root_;
    std::shared_ptr<PtWordsState> state_ = std::make_shared<PtWordsState>();
    PtGatePacer pacer_;
    PtManager manager_;
    std::unique_ptr<P2PQueue> interrupts_;
    std::unique_ptr<P2PQueue> records_;
    std::unique_ptr<TEA599XTuner> tuner_;
};

TEST_F(WordTunerTest, OpenSendsTheSetupThenSeeksUp) {
    OpenTuner();
    const auto cmds = Commands();
    // The reader's level queries interleave; keep the rest in order.
    std::vector<std::vector<uint16_t>> rest;
    for (const auto& c : cmds) {
        if ((c[0] >> 3) != 131) rest.push_back(c);
    }
    ASSERT_GE(rest.size(), 8u);
    const std::vector<std::vector<uint16_t>> expected = {
        {35 << 3 | 3, 0, 0, 0}, {67 << 3 | 1, 1}, {1315 << 3 | 1, 0}, {675 << 3 | 1, 2}, {835 << 3 | 1, 1},
        {931 << 3},              {995 << 3 | 2, 0, 384}, {931 << 3}};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rest[i], expected[i]) << i;
    EXPECT_EQ(tuner_->frequency(), 909);
    EXPECT_EQ(tuner_->state(), kRdsSearching);
}

TEST_F(WordTunerTest, SetFrequencySendsTheTuneWord) {
    OpenTuner();
    struct Case {
        int frequency;
        uint16_t arg;
    } const cases[] = {{876, 2}, {1080, 410}, {875, 0}};
    for (const Case& c : cases) {
        ClearCommands();
        EXPECT_EQ(tuner_->SetFrequency(c.frequency), 1);
        EXPECT_EQ(tuner_->pendingCommand(), 963);
        EXPECT_EQ(CountCommand(963), 1);
        for (const auto& cmd : Commands()) {
            if ((cmd[0] >> 3) == 963) {
                EXPECT_EQ(cmd, (std::vector<uint16_t>{963 << 3 | 1, c.arg}));
            }
        }
        Interrupt(1);
        EXPECT_EQ(tuner_->pendingCommand(), 0);
    }
    EXPECT_EQ(tuner_->SetFrequency(874), 0);
    EXPECT_EQ(tuner_->SetFrequency(1081), 0);
}

TEST_F(WordTunerTest, CompletionQueriesTheFrequency) {
    OpenTuner();
    struct Case {
        uint16_t raw;
        uint16_t frequency;
    } const cases[] = {{68, 909}, {0, 875}, {410, 1080}, {251, 1000}};
    for (const Case& c : cases) {
        Script([&](PtWordsState& s) { s.frequencyRaw = c.raw; });
        ASSERT_EQ(tuner_->SetFrequency(950), 1);
        Interrupt(1);
        EXPECT_EQ(tuner_->pendingCommand(), 0);
        EXPECT_EQ(tuner_->frequency(), c.frequency) << c.raw;
    }
}

TEST_F(WordTunerTest, LevelGivesTheQuality) {
    OpenTuner();
    struct Case {
        uint16_t raw;
        uint8_t quality;
    } const cases[] = {{200, 8}, {400, 15}, {24, 1}, {0, 0}, {360, 15}};
    for (const Case& c : cases) {
        Script([&](PtWordsState& s) { s.levelRaw = c.raw; });
        Interrupt(0);  // wakes the reader, which asks the level each pass
        EXPECT_EQ(tuner_->current().lastQuality, c.quality) << c.raw;
    }
}

TEST_F(WordTunerTest, SeekCompletionCountsTheSearchedBand) {
    OpenTuner();
    struct Case {
        bool up;
        int from;
        int to;
        uint16_t flags;
        int added;
    } const cases[] = {
        {true, 1070, 880, 1, 1},   // wrapped past the top
        {true, 1070, 880, 2, 2},   // the whole band without a station
        {true, 1070, 1075, 1, 0},  // found above
        {false, 900, 1000, 1, 1},  // wrapped past the bottom
        {false, 900, 890, 1, 0},
    };
    for (const Case& c : cases) {
        tuner_->SetSeekCount(0);
        Script([&](PtWordsState& s) { s.frequencyRaw = static_cast<uint16_t>((c.from - 875) * 2); });
        ASSERT_EQ(c.up ? tuner_->SeekUp() : tuner_->SeekDown(), 1);
        const auto cmds = Commands();
        EXPECT_EQ(cmds.back(), (std::vector<uint16_t>{995 << 3 | 2, static_cast<uint16_t>(c.up ? 0 : 1), 384}));
        Script([&](PtWordsState& s) { s.frequencyRaw = static_cast<uint16_t>((c.to - 875) * 2); });
        Interrupt(c.flags);
        EXPECT_EQ(tuner_->pendingCommand(), 0);
        EXPECT_EQ(tuner_->frequency(), c.to);
        EXPECT_EQ(tuner_->seekCount(), c.added) << c.from << "->" << c.to << " flags " << c.flags;
    }
}

TEST_F(WordTunerTest, PendingCommandGatesOthers) {
    OpenTuner();
    ASSERT_EQ(tuner_->SeekUp(), 1);
    ASSERT_EQ(tuner_->pendingCommand(), 995);
    struct Case {
        int id;
        int results;
        bool allowed;
    } const whileSeeking[] = {{131, 1, false}, {963, 0, false}, {931, 1, true}, {129, 0, true}, {35, 0, false}};
    for (const Case& c : whileSeeking) {
        ClearCommands();
        uint16_t out[7] = {};
        const uint16_t arg = 2;
        EXPECT_EQ(tuner_->Transact(c.id, c.id == 963 ? &arg : nullptr, c.id == 963 ? 1 : 0, c.results, out), c.allowed)
            << c.id;
        // A refused command never reaches the device.
        EXPECT_EQ(CountCommand(c.id), c.allowed ? 1 : 0) << c.id;
        EXPECT_EQ(tuner_->pendingCommand(), 995);
    }
    // A tune waits for the stopped seek.
    std::thread tune([&] { EXPECT_EQ(tuner_->SetFrequency(1000), 1); });
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->pendingCommand() == 899; }));
    EXPECT_EQ(CountCommand(899), 1);
    Interrupt(1);
    tune.join();
    EXPECT_EQ(tuner_->pendingCommand(), 963);
    // While a tune runs even the frequency query is refused.
    uint16_t out[7] = {};
    EXPECT_FALSE(tuner_->Transact(931, nullptr, 0, 1, out));
}

TEST_F(WordTunerTest, MalformedRepliesFailTheTransaction) {
    OpenTuner();
    const PtReply cases[] = {PtReply::kWrongId, PtReply::kWrongCount, PtReply::kOddLength, PtReply::kTooLong,
                             PtReply::kFail};
    for (PtReply r : cases) {
        Script([&](PtWordsState& s) { s.reply = r; });
        uint16_t out[7] = {};
        EXPECT_FALSE(tuner_->Transact(931, nullptr, 0, 1, out)) << static_cast<int>(r);
        const uint16_t arg = 2;
        EXPECT_FALSE(tuner_->Transact(963, &arg, 1, 0, out)) << static_cast<int>(r);
        EXPECT_EQ(tuner_->pendingCommand(), 0);
    }
    Script([](PtWordsState& s) { s.reply = PtReply::kGood; });
    uint16_t out[7] = {};
    EXPECT_TRUE(tuner_->Transact(931, nullptr, 0, 1, out));
    EXPECT_EQ(out[0], 68);
}

TEST_F(WordTunerTest, CompletionGivesUpOnATunerThatNeverAnswers) {
    OpenTuner();
    ASSERT_EQ(tuner_->frequency(), 909);
    ASSERT_EQ(tuner_->SetFrequency(1000), 1);
    ClearCommands();
    Script([](PtWordsState& s) { s.refuseFrequency = true; });
    Interrupt(1);
    // Bounded: one query of 100 attempts 10 ms apart, and the frequency
    // stays.
    EXPECT_EQ(tuner_->pendingCommand(), 0);
    EXPECT_EQ(CountCommand(931), 100);
    const auto sleeps = pacer_.sleeps();
    EXPECT_EQ(sleeps.size(), 99u);
    for (uint32_t ms : sleeps) EXPECT_EQ(ms, 10u);
    EXPECT_EQ(tuner_->frequency(), 909);
    // The tuner answers again: the next completion tunes.
    Script([](PtWordsState& s) {
        s.refuseFrequency = false;
        s.frequencyRaw = 250;
    });
    ASSERT_EQ(tuner_->SetFrequency(1000), 1);
    Interrupt(1);
    EXPECT_EQ(tuner_->frequency(), 1000);
}

TEST_F(WordTunerTest, RdsRecordsReachTheDecoderUnlessABlockIsLost) {
    OpenTuner();
    auto record = [](uint16_t a, uint8_t e8, uint8_t e9, uint8_t e10, uint8_t e11) {
        std::vector<uint8_t> r = {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a & 0xFF), 0, 0, 0, 0, 0, 0,
                                  e8, e9, e10, e11};
        return r;
    };
    // Error bytes: 9 block A, 8 block B, 11 block C, 10 block D. Level 3
    // anywhere drops the record; level 1 in block A still reaches the
    // decoder, which then keeps the group only for the current PI.
    const std::vector<uint8_t> records[] = {
        record(0xD301, 0, 0, 0, 3), record(0xD301, 0, 0, 3, 0), record(0xD301, 3, 0, 0, 0),
        record(0xD301, 0, 3, 0, 0), record(0xD301, 0, 1, 0, 0), record(0xD301, 0, 0, 0, 0),
    };
    const uint32_t before = tuner_->groupsSeen();
    for (const auto& r : records) ASSERT_TRUE(records_->Write(r.data(), r.size()));
    Interrupt(8);
    // Of the six records, the four with a lost block never arrived; the
    // one with level 1 in block A did but changed nothing.
    EXPECT_EQ(tuner_->groupsSeen() - before, 2u);
    EXPECT_EQ(tuner_->current().pi, 0xD301);
}

TEST(WordTunerLifecycle, DestroyedWhileTheReaderWaits) {
    PtQueueRoot root;
    SetHostClockSource(&PtEarlyClock);
    auto state = std::make_shared<PtWordsState>();
    platform::RegisterStreamDevice(kPtWordsName, [state] { return std::make_unique<PtWordsHandle>(state); });
    PtManager manager;
    auto tuner = std::make_unique<TEA599XTuner>();
    ASSERT_TRUE(tuner->Open(kPtWordsName, &manager, 1, kPtPairs));
    // No pacer: the reader waits for real on the interrupt queue.
    tuner.reset();
    {
        std::lock_guard lk(state->mutex);
        EXPECT_TRUE(state->closed);
    }
    platform::RegisterStreamDevice(kPtWordsName, {});
    SetHostClockSource(nullptr);
}

TEST(WordTunerLifecycle, OpenFailsWithoutTheDevice) {
    PtQueueRoot root;
    PtManager manager;
    TEA599XTuner tuner;
    EXPECT_FALSE(tuner.Open("PTNONE:", &manager, 1, kPtPairs));
}

// ---------------------------------------------------------------------------
// Against the simulated tuner

// A band with a plain station above 90.9 MHz and the TMC station below
// it: the first seek finds the plain station, the next one wraps.
tunersim::Band PtBand() {
    tunersim::Band band;
    std::vector<tunersim::GroupLine> lines;
    std::string error;
    const std::string script =
        "station pi=0xD301 ltn=1 sid=40 afi=0\n"
        "msg loc=12345 event=101 dir=1 ext=2\n"
        "msg loc=12346 event=401\n";
    EXPECT_TRUE(tunersim::EncodeRdsScript(script, 3, 1767225600.0, tunersim::EncodeFaults{}, &lines, &error))
        << error;
    tunersim::SimStation tmc;
    tmc.frequency = 880;
    tmc.level = 12;
    for (const auto& l : lines) {
        if (!l.tune) tmc.groups.push_back(l.group);
    }
    tunersim::SimStation plain;
    plain.frequency = 1000;
    plain.level = 10;
    band.stations = {tmc, plain};
    return band;
}

struct PtSimCase {
    tunersim::SimKind kind;
    const char* name;
};

class PtSimTest : public ::testing::TestWithParam<PtSimCase> {
protected:
    void SetUp() override {
        tunersim::SimOptions options;
        options.paced = true;
        options.commandLog = [this](const std::string& text) {
            std::lock_guard lk(logMutex_);
            log_.push_back(text);
        };
        std::string error;
        sim_ = tunersim::TunerSim::Start(GetParam().kind, PtBand(), options, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    void TearDown() override {
        tuner_.reset();
        sim_.reset();
        RDSPortTuner::SetRegisterAccess(true);
        RDSPortTuner::SetByteRecords(false);
    }
    void OpenDriver() {
        switch (GetParam().kind) {
            case tunersim::SimKind::kPort:
            case tunersim::SimKind::kPortCmd: {
                const bool cmd = GetParam().kind == tunersim::SimKind::kPortCmd;
                RDSPortTuner::SetRegisterAccess(!cmd);
                RDSPortTuner::SetByteRecords(cmd);
                auto t = std::make_unique<RDSPortTuner>();
                ASSERT_TRUE(t->Open(cmd ? "COM8:" : "RDS1:", &manager_, 1, kPtPairs));
                tuner_ = std::move(t);
                break;
            }
            default: {
                auto t = std::make_unique<TEA599XTuner>();
                ASSERT_TRUE(t->Open("FMT1:", &manager_, 1, kPtPairs));
                tuner_ = std::move(t);
                break;
            }
        }
    }

    std::string Describe() {
        std::string out = "state " + std::to_string(tuner_->state()) + " at " + std::to_string(tuner_->frequency()) +
                          " busy " + std::to_string(tuner_->busy()) + " seeks " + std::to_string(tuner_->seekCount()) +
                          " sim at " + std::to_string(sim_->frequency()) + " clock " + std::to_string(sim_->NowMs());
        if (auto* words = dynamic_cast<TEA599XTuner*>(tuner_.get())) {
            out += " pending " + std::to_string(words->pendingCommand());
        }
        std::lock_guard lk(logMutex_);
        for (size_t i = log_.size() > 12 ? log_.size() - 12 : 0; i < log_.size(); ++i) out += "\n  " + log_[i];
        return out;
    }

    PtQueueRoot root_;
    PtManager manager_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    std::unique_ptr<tunersim::TunerSim> sim_;
    std::unique_ptr<RDSMgr> tuner_;
};

TEST_P(PtSimTest, LocksOnTheTmcStationAndHandsOverMessages) {
    OpenDriver();
    ASSERT_TRUE(PtWaitFor([&] {
        return tuner_->state() == kRdsLocked && tuner_->frequency() == 880 && manager_.handed.load() >= 2;
    }, 60)) << "state " << tuner_->state() << " at " << tuner_->frequency() << " sim at " << sim_->frequency();
    EXPECT_EQ(sim_->frequency(), 880);
    RdsStatus status;
    tuner_->CopyStatus(&status);
    ASSERT_EQ(status.services.size(), 1u);
    EXPECT_EQ(status.services[0].country, 13);
    EXPECT_EQ(status.services[0].ltn, 1);
    EXPECT_EQ(status.services[0].sid, 40);
    EXPECT_GT(sim_->commandCount(), 0u);
    std::lock_guard lk(logMutex_);
    EXPECT_FALSE(log_.empty());
}

// A user thread tunes and seeks while the driver's threads run, and a third
// thread copies the status.
TEST_P(PtSimTest, UserCommandsWhileTheDriverRuns) {
    OpenDriver();
    std::atomic<bool> done{false};
    std::thread status([&] {
        RdsStatus s;
        while (!done.load()) {
            tuner_->CopyStatus(&s);
            EXPECT_LE(s.stations.size(), 16u);
        }
    });
    std::thread user([&] {
        const int frequencies[] = {880, 1000, 950, 1080};
        for (int i = 0; i < 40; ++i) {
            if (i % 3 == 0) {
                tuner_->SeekUp();
            } else {
                tuner_->SetFrequency(frequencies[i % 4]);
            }
            tuner_->SetActive(i % 5 != 4);
        }
        done.store(true);
    });
    user.join();
    status.join();
    tuner_->SetActive(true);
    // The driver still works: it comes back to the TMC station.
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->state() == kRdsLocked && tuner_->frequency() == 880; }, 60))
        << Describe();
}

TEST_P(PtSimTest, DestroyedWhileRunning) {
    OpenDriver();
    ASSERT_TRUE(PtWaitFor([&] { return tuner_->groupsSeen() > 0; }, 60));
    tuner_.reset();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PtSimTest,
                         ::testing::Values(PtSimCase{tunersim::SimKind::kPort, "Registers"},
                                           PtSimCase{tunersim::SimKind::kPortCmd, "Commands"},
                                           PtSimCase{tunersim::SimKind::kWords, "Words"}),
                         [](const ::testing::TestParamInfo<PtSimCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nav
