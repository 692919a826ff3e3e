// The serial RDS receiver driver and the GPS-module tuner driver: their
// bytes on the wire, their parsing, and whole runs against the simulated
// tuner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/platform/device_pacer.h"
#include "nav/platform/pty.h"
#include "nav/traffic/rds_com_tuner.h"
#include "nav/traffic/sirf_tmc_tuner.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/rds_encoder.h"
#include "nav/tunersim/tuner_sim.h"

namespace nav {
namespace {

// Checks two drivers that share the RDSMgr base, one speaking ten-byte frames and five-byte
// commands, the other text sentences with a checksum. The wire and parsing tests open a driver on
// a pseudo-terminal through SerWire, hold its reader thread in the start pause and either read
// what the driver wrote or feed it input directly. The last tests let the reader run against a
// TunerSim and wait for the driver to reach a state. Since the reader works on its own thread,
// results there are polled with SerWaitFor and shared counters are atomic or locked.
constexpr uint32_t kSerNow = 1767225600;

// Stands in for the message manager and just counts the messages handed on. The count is atomic
// because the driver's reader raises it while the test's thread polls it.
class SerFakeManager : public TmcMgr {
public:
    int SelectService(int, int, int, uint32_t, int, const TmcGroupRecord*) override {
        calls.fetch_add(1);
        return 1;
    }
    std::atomic<int> calls{0};
};

// Holds a driver's reader in its start pause until released, so that a
// test owns the wire; after that the reader waits in real time.
class SerHoldingPacer : public platform::DevicePacer {
public:
    // The count tells a test that the reader has passed its start-up commands and reached the read
    // loop.
    bool BeforeWait(uint32_t) override {
        waits.fetch_add(1);
        return true;
    }
    void Sleep(uint32_t) override {
        std::unique_lock lk(mutex_);
        // The requested time is ignored: the call blocks until Release and returns at once ever
        // after. The predicate also covers a Release that came before the reader got here.
        changed_.wait(lk, [&] { return released_; });
    }
    void Release() {
        {
            // The flag changes under the mutex, so a reader between its check and its wait cannot
            // miss the wake-up.
            std::lock_guard lk(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::atomic<int> waits{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Polls a condition with a generous real-time bound.
bool SerWaitFor(const std::function<bool()>& done, int realMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Reads n bytes the driver wrote to the terminal.
std::string SerReadWire(platform::Pty& pty, size_t n) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[256];
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        // No more than the missing bytes are requested, so anything the driver wrote beyond n
        // stays on the wire for the next read. A timeout yields 0 and the loop goes on until the
        // deadline; the caller then compares a short string and fails with what did arrive.
        const int got = pty.Read(buf, std::min(sizeof buf, n - out.size()), 200);
        if (got < 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

std::string SerHex(const std::string& bytes) {
    std::string out;
    // Holds a space, two digits and the terminating zero.
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

// A sentence with its checksum, in upper or lower case hex.
std::string SerSentence(const std::string& body, bool lowerCase = false) {
    unsigned sum = 0;
    // The checksum is the XOR of the characters after the dollar sign, so the loop starts at 1.
    // For "$PSRF100" this gives 0x26. No line end is added, because ParseSentence takes the
    // sentence without one.
    for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, lowerCase ? "*%02x" : "*%02X", sum);
    return body + tail;
}

// A driver opened on a pseudo-terminal the test reads and writes, with
// reception control off and the reader held until Release.
template <typename Driver>
struct SerWire {
    explicit SerWire(uint32_t baud) {
        // The pacer must be in place before Open, since the reader thread begins with the pause
        // that holds it.
        platform::SetDevicePacer(&pacer);
        pty = platform::Pty::Open();
        // An ASSERT cannot be used in a constructor, so failures are recorded here and kept in
        // opened, which each test asserts before it touches the driver.
        EXPECT_NE(pty, nullptr);
        driver = std::make_unique<Driver>();
        opened = pty != nullptr && driver->Open(pty->terminalPath(), baud, &manager, 0, nullptr);
        EXPECT_TRUE(opened);
        // Comes while the reader is still held, so the reader finds the control off and sends no
        // seek of its own unless the test switches it on again.
        driver->SetActive(false);
    }
    ~SerWire() {
        // The order matters: deleting the driver joins its reader, which would hang if the reader
        // still sat in the held pause. The global pacer is taken away last, when no reader can use
        // it any more.
        pacer.Release();
        driver.reset();
        platform::SetDevicePacer(nullptr);
    }
    SerHoldingPacer pacer;
    SerFakeManager manager;
    std::unique_ptr<platform::Pty> pty;
    std::unique_ptr<Driver> driver;
    bool opened = false;
};

// ---------------------------------------------------------------- serial

std::vector<uint8_t> SerFrame(std::initializer_list<uint8_t> eight, uint8_t end = 0x3F) {
    // Ten bytes: the mark 0x3F, eight bytes of content and 0x3F again. Another end byte makes a
    // broken frame on purpose.
    std::vector<uint8_t> f;
    f.reserve(10);
    f.push_back(0x3F);
    for (uint8_t b : eight) f.push_back(b);
    f.push_back(end);
    return f;
}

TEST(RdsComTunerWire, CommandsAreFiveBytesWithChannels) {
    // A command is FF, the command byte, a channel or FE, 00 and the command byte again. The
    // channel is the frequency minus 875: 1080 gives 205 or CD, 889 gives 14 or 0E. Steps wrap
    // between channels 1 and 204, so from 107.9 the next step up is 87.6, although 108.0 can still
    // be tuned directly.
    struct Case {
        const char* name;
        uint8_t tunedChannel;  // reported first through a 0x66 frame; 0: nothing tuned
        std::function<int(RDSComTuner&)> op;
        const char* bytes;
    } cases[] = {
        {"set 108.0", 0, [](RDSComTuner& t) { return t.SetFrequency(1080); }, "FF 73 CD 00 73"},
        {"set 88.9", 0, [](RDSComTuner& t) { return t.SetFrequency(889); }, "FF 73 0E 00 73"},
        {"step up at 107.9 wraps", 204, [](RDSComTuner& t) { return t.StepFrequencyUp(); }, "FF 73 01 00 73"},
        {"step up at 100.0", 125, [](RDSComTuner& t) { return t.StepFrequencyUp(); }, "FF 73 7E 00 73"},
        {"step down at 87.6 wraps", 1, [](RDSComTuner& t) { return t.StepFrequencyDown(); }, "FF 73 CC 00 73"},
        {"step down at 100.0", 125, [](RDSComTuner& t) { return t.StepFrequencyDown(); }, "FF 73 7C 00 73"},
        {"step up with nothing tuned", 0, [](RDSComTuner& t) { return t.StepFrequencyUp(); }, "FF 73 01 00 73"},
        {"seek up", 0, [](RDSComTuner& t) { return t.SeekUp(); }, "FF 59 FE 00 59"},
        {"seek down", 0, [](RDSComTuner& t) { return t.SeekDown(); }, "FF 58 FE 00 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerWire<RDSComTuner> w(9600);
        ASSERT_TRUE(w.opened);
        if (c.tunedChannel != 0) {
            // A report the driver did not ask for: 0x66, the channel, then whether there is a
            // station. It sets the frequency from which the step is calculated, for example 875 +
            // 125 = 1000.
            const auto f = SerFrame({0, 0, 0x66, c.tunedChannel, 1, 0, 0, 0});
            w.driver->FeedBytes(f.data(), f.size(), kSerNow);
            ASSERT_EQ(w.driver->frequency(), 875 + c.tunedChannel);
        }
        EXPECT_EQ(c.op(*w.driver), 1);
        EXPECT_EQ(SerHex(SerReadWire(*w.pty, 5)), c.bytes);
    }
}

TEST(RdsComTunerWire, ReaderStartsWithASeekAndEndsWhileWaiting) {
    SerWire<RDSComTuner> w(9600);
    ASSERT_TRUE(w.opened);
    // Must come before Release, because the reader decides about its first seek after the pause.
    w.driver->SetActive(true);
    w.pacer.Release();
    EXPECT_EQ(SerHex(SerReadWire(*w.pty, 5)), "FF 59 FE 00 59");
    // The reader is in its read loop; deleting the driver wakes and joins it.
    ASSERT_TRUE(SerWaitFor([&] { return w.pacer.waits.load() > 0; }));
    w.driver.reset();
}

TEST(RdsComTunerFrames, FramesDecodeAgainstThePendingCommand) {
    struct Case {
        const char* name;
        std::function<void(RDSComTuner&)> command;
        // Each entry is fed in a separate call, so noise, single bytes and frames can be mixed
        // freely.
        std::vector<std::vector<uint8_t>> bytes;
        uint16_t frequency;
        // A frame with a station gives a sample of 10 and one without gives 0. Both count as
        // samples, so a missing station pulls the average down.
        uint8_t lastQuality;
        uint32_t samples;
        int seekCount;
    } cases[] = {
        {"tune answer reports 88.9 with a station",
         [](RDSComTuner& t) { t.SetFrequency(889); },
         {SerFrame({0, 0, 0x73, 0x0E, 1, 0, 0, 0})}, 889, 10, 1, 0},
        {"tune answer without a station",
         [](RDSComTuner& t) { t.SetFrequency(889); },
         {SerFrame({0, 0, 0x73, 0x0E, 0, 0, 0, 0})}, 889, 0, 1, 0},
        {"second kind of station counts as present",
         [](RDSComTuner& t) { t.SetFrequency(889); },
         {SerFrame({0, 0, 0x73, 0x0E, 2, 'U', 0, 0})}, 889, 10, 1, 0},
        {"tune answer with no command pending is ignored", nullptr,
         {SerFrame({0, 0, 0x73, 0x0E, 1, 0, 0, 0})}, 0, 0, 0, 0},
        {"answer taken once",
         [](RDSComTuner& t) { t.SetFrequency(889); },
         {SerFrame({0, 0, 0x73, 0x0E, 1, 0, 0, 0}), SerFrame({0, 0, 0x73, 0x20, 1, 0, 0, 0})}, 889, 10, 1, 0},
        {"unsolicited report leaves a pending tune in place",
         [](RDSComTuner& t) { t.SetFrequency(900); },
         {SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0}), SerFrame({0, 0, 0x73, 0x19, 1, 0, 0, 0})}, 900, 10, 1, 0},
        {"Err answer clears the pending command",
         [](RDSComTuner& t) { t.SetFrequency(900); },
         {SerFrame({0, 0, 0, 0x73, 'E', 'r', 'r', 0}), SerFrame({0, 0, 0x73, 0x19, 1, 0, 0, 0})}, 0, 0, 0, 0},
        {"Err for another command is ignored",
         [](RDSComTuner& t) { t.SetFrequency(900); },
         {SerFrame({0, 0, 0, 0x59, 'E', 'r', 'r', 0}), SerFrame({0, 0, 0x73, 0x19, 1, 0, 0, 0})}, 900, 10, 1, 0},
        {"seek answer then unsolicited report counts a seek step",
         [](RDSComTuner& t) {
             // SerWire switched the control off, so the state is set to Searching by hand before
             // the seek.
             t.SetTuningState(kRdsSearching);
             t.SeekUp();
         },
         {SerFrame({0, 0, 0x59, 0x0E, 1, 0, 0, 0}), SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0})}, 889, 10, 1, 1},
        {"unsolicited report during a seek counts the step too",
         [](RDSComTuner& t) {
             t.SetTuningState(kRdsSearching);
             t.SeekUp();
         },
         {SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0})}, 889, 10, 1, 1},
        {"downward seek counts nothing",
         [](RDSComTuner& t) {
             t.SetTuningState(kRdsSearching);
             t.SeekDown();
         },
         {SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0})}, 889, 10, 1, 0},
        {"wrong end byte drops the frame and the next byte", nullptr,
         {SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0}, 'X'), SerFrame({0, 0, 0x66, 0x10, 1, 0, 0, 0})}, 0, 0, 0, 0},
        {"resynchronised on the next mark", nullptr,
         {SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0}, 'X'), {'Z'}, SerFrame({0, 0, 0x66, 0x10, 1, 0, 0, 0})}, 891, 10,
         1, 0},
        {"noise before a frame is skipped", nullptr,
         {{0x00, 0x12, 0xFF}, SerFrame({0, 0, 0x66, 0x10, 1, 0, 0, 0})}, 891, 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerWire<RDSComTuner> w(9600);
        ASSERT_TRUE(w.opened);
        if (c.command) c.command(*w.driver);
        // With a wrong end byte the frame is dropped together with the byte after it. If that byte
        // is the next frame's opening mark, that frame is lost too, and its closing mark is then
        // taken for an opening one. The stray 'Z' in the following case takes the loss instead,
        // and 0x10 is read as 875 + 16 = 891.
        for (const auto& b : c.bytes) w.driver->FeedBytes(b.data(), b.size(), kSerNow);
        const RdsCurrentStation cur = w.driver->current();
        EXPECT_EQ(cur.frequency, c.frequency);
        EXPECT_EQ(cur.lastQuality, c.lastQuality);
        EXPECT_EQ(cur.qualityCount, c.samples);
        EXPECT_EQ(w.driver->seekCount(), c.seekCount);
    }
}

TEST(RdsComTunerFrames, GroupFramesGoToTheDecoderWithTheLastSampleRepeated) {
    SerWire<RDSComTuner> w(9600);
    ASSERT_TRUE(w.opened);
    // The report in front sets the last sample to 10. The two group frames carry no quality
    // themselves and each repeat it, which gives 3 samples with a total of 30.
    std::vector<uint8_t> bytes = SerFrame({0, 0, 0x66, 0x0E, 1, 0, 0, 0});
    // PI D123, a 0A group, fed one byte at a time across two frames.
    const auto g = SerFrame({0xD1, 0x23, 0x00, 0x00, 0xE0, 0xCD, 0x20, 0x20});
    for (int copy = 0; copy < 2; ++copy) {
        for (uint8_t b : g) bytes.push_back(b);
    }
    // Single bytes force the driver to keep a partly received frame between calls, as it must when
    // a read ends in the middle of one.
    for (uint8_t b : bytes) w.driver->FeedBytes(&b, 1, kSerNow);
    EXPECT_EQ(w.driver->groupsSeen(), 2u);
    const RdsCurrentStation cur = w.driver->current();
    EXPECT_EQ(cur.pi, 0xD123);
    EXPECT_EQ(cur.qualityCount, 3u);
    EXPECT_EQ(cur.qualityTotal, 30u);
}

// ---------------------------------------------------------------- module

TEST(SirfTmcTunerWire, SentencesCarryNumberArgumentsAndChecksum) {
    // Message 122 tunes, with the frequency written in megahertz and one decimal, so 909 becomes
    // 90.9. Message 123 takes the direction first, 1 for up, and then 1 for a seek or 0 for a
    // single step. Some checksums are written out, so that an error shared by SerSentence and the
    // driver would still show.
    struct Case {
        const char* name;
        std::function<int(SirfTmcTuner&)> op;
        std::string sentence;
    } cases[] = {
        {"set 90.9", [](SirfTmcTuner& t) { return t.SetFrequency(909); }, "$PSRF122,90.9*14\r\n"},
        {"set 108.0", [](SirfTmcTuner& t) { return t.SetFrequency(1080); }, "$PSRF122,108.0*2D\r\n"},
        {"seek up", [](SirfTmcTuner& t) { return t.SeekUp(); }, "$PSRF123,1,1*27\r\n"},
        {"seek down", [](SirfTmcTuner& t) { return t.SeekDown(); }, SerSentence("$PSRF123,0,1")},
        {"step up", [](SirfTmcTuner& t) { return t.StepFrequencyUp(); }, SerSentence("$PSRF123,1,0")},
        {"step down", [](SirfTmcTuner& t) { return t.StepFrequencyDown(); }, SerSentence("$PSRF123,0,0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerWire<SirfTmcTuner> w(38400);
        ASSERT_TRUE(w.opened);
        std::string expected = c.sentence;
        if (expected.back() != '\n') expected += "\r\n";
        EXPECT_EQ(c.op(*w.driver), 1);
        EXPECT_EQ(SerReadWire(*w.pty, expected.size()), expected);
    }
    EXPECT_EQ(SirfTmcTuner::FormatSentence(121, "0"), "$PSRF121,0*39\r\n");
    EXPECT_EQ(SirfTmcTuner::FormatSentence(100, ""), "$PSRF100*26\r\n");
}

TEST(SirfTmcTunerWire, ReaderResumesTheModuleSeeksAndEndsWhileWaiting) {
    SerWire<SirfTmcTuner> w(38400);
    ASSERT_TRUE(w.opened);
    w.driver->SetActive(true);
    w.pacer.Release();
    std::string expected;
    // The three set-up sentences are expected twice in the same order, and the seek follows once
    // after the second round. Reading the exact length also checks that nothing comes in between.
    for (int round = 0; round < 2; ++round) {
        expected += SirfTmcTuner::FormatSentence(121, "0");
        expected += SirfTmcTuner::FormatSentence(126, "0");
        expected += SirfTmcTuner::FormatSentence(128, "1,1");
    }
    expected += SirfTmcTuner::FormatSentence(123, "1,1");
    EXPECT_EQ(SerReadWire(*w.pty, expected.size()), expected);
    ASSERT_TRUE(SerWaitFor([&] { return w.pacer.waits.load() > 0; }));
    w.driver.reset();
}

// With manual tuning start-up tunes the stored frequency while the reader
// still pauses: its first seek must not move the tuner away from it.
TEST(SerialTunersStart, ManualTuningKeepsTheUsersFrequency) {
    {
        SerWire<RDSComTuner> w(9600);  // control off, as with manual tuning
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.driver->SetFrequency(1003), 1);
        EXPECT_EQ(SerHex(SerReadWire(*w.pty, 5)), "FF 73 80 00 73");
        w.pacer.Release();
        // Reaching the read loop proves that the reader is past the point where its first seek
        // would go out. Only then does silence on the wire mean anything.
        ASSERT_TRUE(SerWaitFor([&] { return w.pacer.waits.load() > 0; }));
        char extra[8];
        // A result of 0 means 200 ms passed without a byte; an error would be negative and fail as
        // well.
        EXPECT_EQ(w.pty->Read(extra, sizeof extra, 200), 0);  // no seek followed
    }
    {
        SerWire<SirfTmcTuner> w(38400);
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.driver->SetFrequency(1003), 1);
        const std::string tune = SirfTmcTuner::FormatSentence(122, "100.3");
        EXPECT_EQ(SerReadWire(*w.pty, tune.size()), tune);
        w.pacer.Release();
        std::string resume;
        for (int round = 0; round < 2; ++round) {
            resume += SirfTmcTuner::FormatSentence(121, "0");
            resume += SirfTmcTuner::FormatSentence(126, "0");
            resume += SirfTmcTuner::FormatSentence(128, "1,1");
        }
        // Manual tuning holds back the seek but not the set-up sentences, without which the module
        // would not be resumed.
        EXPECT_EQ(SerReadWire(*w.pty, resume.size()), resume);
        ASSERT_TRUE(SerWaitFor([&] { return w.pacer.waits.load() > 0; }));
        char extra[8];
        EXPECT_EQ(w.pty->Read(extra, sizeof extra, 200), 0);
    }
}

TEST(SirfTmcTunerParse, SentencesAreCheckedAndDecoded) {
    struct Case {
        const char* name;
        std::function<void(SirfTmcTuner&)> before;
        std::vector<std::string> sentences;
        uint16_t frequency;
        // The quality is twice the reported level, held at 15: level 3 gives 6 and level 9 would
        // give 18. Level 128 doubles to 256, which would become 0 in a byte if the limit came
        // after the narrowing.
        uint8_t lastQuality;
        uint32_t samples;
        // A refused seek adds 2, the count at which the control regards the band as searched. A
        // tuner that cannot seek thus moves on to the known stations instead of asking forever.
        // The refusal must name message 123 and there must be a seek pending, which the first
        // refusal uses up.
        int seekCount;
        uint32_t groups;
        // Zero by default, so the cases without a group can leave it out. A value wider than 16
        // bits keeps its low part: 1D123 is read as D123.
        uint16_t pi = 0;
    } cases[] = {
        {"87.6 at level 3", nullptr, {SerSentence("$RTRDS,87.6,3")}, 876, 6, 1, 0, 0},
        {"level 9 is capped at 15", nullptr, {SerSentence("$RTRDS,87.6,9")}, 876, 15, 1, 0, 0},
        {"a large level stays at 15", nullptr, {SerSentence("$RTRDS,87.6,128")}, 876, 15, 1, 0, 0},
        {"whole megahertz", nullptr, {SerSentence("$RTRDS,90,4")}, 900, 8, 1, 0, 0},
        {"checksum in lower case (6d)", nullptr, {SerSentence("$RTRDS,87.6,9", true)}, 876, 15, 1, 0, 0},
        {"checksum in upper case (6D)", nullptr, {"$RTRDS,87.6,9*6D"}, 876, 15, 1, 0, 0},
        {"two points dropped", nullptr, {SerSentence("$RTRDS,87.6.1,3")}, 0, 0, 0, 0, 0},
        {"letter in the frequency dropped", nullptr, {SerSentence("$RTRDS,8a.6,3")}, 0, 0, 0, 0, 0},
        {"missing level dropped", nullptr, {SerSentence("$RTRDS,87.6")}, 0, 0, 0, 0, 0},
        {"wrong checksum dropped", nullptr, {"$RTRDS,87.6,3*66"}, 0, 0, 0, 0, 0},
        {"no checksum dropped", nullptr, {"$RTRDS,87.6,3"}, 0, 0, 0, 0, 0},
        {"upward seek report counts a step",
         [](SirfTmcTuner& t) {
             t.SetTuningState(kRdsSearching);
             t.SeekUp();
         },
         {SerSentence("$RTRDS,90.9,6")}, 909, 12, 1, 1, 0},
        {"step report counts nothing",
         [](SirfTmcTuner& t) {
             t.SetTuningState(kRdsSearching);
             t.StepFrequencyUp();
         },
         {SerSentence("$RTRDS,90.9,6")}, 909, 12, 1, 0, 0},
        {"refused seek counts the band as searched",
         [](SirfTmcTuner& t) {
             t.SetTuningState(kRdsSearching);
             t.SeekUp();
         },
         {SerSentence("$PSRFTXT,Nak Input 123")}, 0, 0, 0, 2, 0},
        {"other text names no message and counts nothing",
         [](SirfTmcTuner& t) { t.SeekUp(); },
         {SerSentence("$PSRFTXT,Busy")}, 0, 0, 0, 0, 0},
        {"refusal is taken once, then the seek is over",
         [](SirfTmcTuner& t) { t.SeekUp(); },
         {SerSentence("$PSRFTXT,Nak Input 123"), SerSentence("$PSRFTXT,Nak Input 123")}, 0, 0, 0, 2, 0},
        {"accepted seek counts nothing",
         [](SirfTmcTuner& t) { t.SeekUp(); },
         {SerSentence("$PSRFTXT,Ack Input 123")}, 0, 0, 0, 0, 0},
        {"refusal of another message counts nothing",
         [](SirfTmcTuner& t) { t.SeekUp(); },
         {SerSentence("$PSRFTXT,Nak Input 122")}, 0, 0, 0, 0, 0},
        {"refusal without a seek counts nothing", nullptr, {SerSentence("$PSRFTXT,Nak Input 123")}, 0, 0, 0, 0, 0},
        {"group in either case",
         nullptr,
         {SerSentence("$RTRDS,87.6,3"), SerSentence("$RTTMC,1,D123,0000,e0cd,2020")}, 876, 6, 2, 0, 1, 0xD123},
        {"group value kept to 16 bits", nullptr, {SerSentence("$RTTMC,1,1D123,0,0,0")}, 0, 0, 1, 0, 1, 0xD123},
        {"group with a missing block dropped", nullptr, {SerSentence("$RTTMC,1,D123,0000,E0CD")}, 0, 0, 0, 0, 0},
        {"group with an empty block dropped", nullptr, {SerSentence("$RTTMC,1,D123,,E0CD,2020")}, 0, 0, 0, 0, 0},
        {"other sentences ignored", nullptr, {SerSentence("$GPGGA,1,2,3")}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerWire<SirfTmcTuner> w(38400);
        ASSERT_TRUE(w.opened);
        if (c.before) c.before(*w.driver);
        // Called on the test's own thread while the reader is still held, so no other input can
        // come between the sentences.
        for (const std::string& s : c.sentences) w.driver->ParseSentence(s.c_str(), kSerNow);
        const RdsCurrentStation cur = w.driver->current();
        EXPECT_EQ(cur.frequency, c.frequency);
        EXPECT_EQ(cur.lastQuality, c.lastQuality);
        EXPECT_EQ(cur.qualityCount, c.samples);
        EXPECT_EQ(w.driver->seekCount(), c.seekCount);
        EXPECT_EQ(w.driver->groupsSeen(), c.groups);
        EXPECT_EQ(cur.pi, c.pi);
    }
}

TEST(SirfTmcTunerParse, LinesAreTakenFromTheStreamAndAnOverlongLineIsDropped) {
    SerWire<SirfTmcTuner> w(38400);
    ASSERT_TRUE(w.opened);
    // Here the reader itself has to cut the stream into lines, so it is let go before anything is
    // written.
    w.pacer.Release();
    const std::string sentence = SerSentence("$RTRDS,90.9,6") + "\r\n";
    // 300 bytes without a line end fill the buffer and are dropped; the
    // line after them arrives in two writes.
    const std::string junk = "noise$" + std::string(299, 'A') + sentence.substr(0, 8);
    ASSERT_EQ(w.pty->Write(junk.data(), junk.size(), 5000), junk.size());
    const std::string rest = sentence.substr(8);
    ASSERT_EQ(w.pty->Write(rest.data(), rest.size(), 5000), rest.size());
    EXPECT_TRUE(SerWaitFor([&] { return w.driver->frequency() == 909; }));
}

// ---------------------------------------------------------------- opening

TEST(SerialTunersOpen, FailsWithoutAUsableTerminal) {
    SerFakeManager manager;
    // A COM name with no device behind it, a file that opens but is not a terminal, and a path
    // that does not exist. Open has to report each as false.
    const char* ports[] = {"COM77:", "/dev/null", "/nonexistent/tty"};
    for (const char* port : ports) {
        SCOPED_TRACE(port);
        RDSComTuner com;
        EXPECT_FALSE(com.Open(port, 9600, &manager, 0, nullptr));
        SirfTmcTuner sirf;
        EXPECT_FALSE(sirf.Open(port, 38400, &manager, 0, nullptr));
    }
    // A rate the host does not know.
    auto pty = platform::Pty::Open();
    ASSERT_NE(pty, nullptr);
    RDSComTuner com;
    EXPECT_FALSE(com.Open(pty->terminalPath(), 1234, &manager, 0, nullptr));
}

// ---------------------------------------------------------------- simulated tuner

struct SerSimKind {
    const char* name;
    tunersim::SimKind kind;
    const char* port;
    uint32_t baud;
    // make and open of one row belong together: open casts the RDSMgr back to the type that make
    // created, so rows must not be mixed.
    std::function<std::unique_ptr<RDSMgr>()> make;
    std::function<bool(RDSMgr&, const std::string&, TmcMgr*, int, const uint8_t*)> open;
    const char* firstCommand;
};

// The first command is given in the form the simulator logs it, hex bytes for the serial receiver
// and a sentence without its line end for the module.
std::vector<SerSimKind> SerSimKinds() {
    return {
        {"serial", tunersim::SimKind::kSerial, "COM4:", 9600, [] { return std::make_unique<RDSComTuner>(); },
         [](RDSMgr& d, const std::string& p, TmcMgr* m, int n, const uint8_t* pairs) {
             return static_cast<RDSComTuner&>(d).Open(p, 9600, m, n, pairs);
         },
         "FF 59 FE 00 59"},
        {"module", tunersim::SimKind::kSirf, "COM9:", 38400, [] { return std::make_unique<SirfTmcTuner>(); },
         [](RDSMgr& d, const std::string& p, TmcMgr* m, int n, const uint8_t* pairs) {
             return static_cast<SirfTmcTuner&>(d).Open(p, 38400, m, n, pairs);
         },
         "$PSRF121,0*39"},
    };
}

// A station without RDS below a TMC station (PI D123: country 13, LTN 1).
tunersim::Band SerTmcBand() {
    const char* script =
        "station pi=0xD123 ltn=1 sid=5\n"
        "msg loc=1000 event=101\n"
        "msg loc=2000 event=102 add=1:3\n";
    std::vector<tunersim::GroupLine> lines;
    std::string error;
    EXPECT_TRUE(tunersim::EncodeRdsScript(script, 4, kSerNow, tunersim::EncodeFaults{}, &lines, &error)) << error;
    tunersim::Band band;
    // No groups, so a seek stops here but finds no service. The control has to move on without
    // entering 89.0 in its station table.
    band.stations.push_back({890, 9, {}});
    tunersim::SimStation tmc{1005, 12, {}};
    for (const auto& l : lines) {
        // Lines that stand for a tuning change carry no group for the station and are left out.
        if (!l.tune) tmc.groups.push_back(l.group);
    }
    band.stations.push_back(tmc);
    return band;
}

TEST(SerialTunersSim, SeeksPastASilentStationAndLocksOnTheTmcStation) {
    for (const SerSimKind& k : SerSimKinds()) {
        SCOPED_TRACE(k.name);
        std::mutex logMutex;
        std::vector<std::string> log;
        tunersim::SimOptions options;
        options.startUnix = kSerNow;
        // The simulator calls this from its own thread, hence the mutex. The log and the mutex are
        // declared before the simulator so that they outlive it.
        options.commandLog = [&](const std::string& c) {
            std::lock_guard lk(logMutex);
            log.push_back(c);
        };
        std::string error;
        // Has to run before the driver opens its port, because the port name leads to the
        // simulator.
        auto sim = tunersim::TunerSim::Start(k.kind, SerTmcBand(), options, &error);
        ASSERT_NE(sim, nullptr) << error;
        SerFakeManager manager;
        // One pair of country and LTN, 13 and 1, which fits PI 0xD123 in the band. It makes the
        // station's service an accepted one; without that the control would not lock.
        const uint8_t pairs[] = {13, 1};
        std::unique_ptr<RDSMgr> driver = k.make();
        ASSERT_TRUE(k.open(*driver, k.port, &manager, 1, pairs));
        // Being locked is not enough: the user groups and a message handed to the manager show
        // that the data went the whole way through the decoder.
        EXPECT_TRUE(SerWaitFor([&] {
            return driver->state() == kRdsLocked && driver->userGroupCount() > 0 && manager.calls.load() > 0;
        })) << "state " << driver->state() << " at " << driver->frequency() << ", user groups "
            << driver->userGroupCount() << ", messages " << manager.calls.load();
        EXPECT_EQ(driver->frequency(), 1005);
        EXPECT_EQ(sim->frequency(), 1005);
        RdsStatus status;
        driver->CopyStatus(&status);
        EXPECT_EQ(status.current.pi, 0xD123);
        ASSERT_EQ(status.stations.size(), 1u);
        EXPECT_EQ(status.stations[0].frequency, 1005);
        // The driver goes first so that its reader has ended before the log is examined. The lock
        // taken next is released before the simulator is destroyed, since locals are torn down in
        // reverse order.
        driver.reset();
        std::lock_guard lk(logMutex);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), k.firstCommand);
    }
}

TEST(SerialTunersSim, LocksInRealTimeToo) {
    for (const SerSimKind& k : SerSimKinds()) {
        SCOPED_TRACE(k.name);
        tunersim::Band band = SerTmcBand();
        // With one station left, the first seek already ends on 100.5 and the run stays short even
        // without pacing.
        band.stations.erase(band.stations.begin());  // only the TMC station
        tunersim::SimOptions options;
        options.paced = false;
        std::string error;
        auto sim = tunersim::TunerSim::Start(k.kind, band, options, &error);
        ASSERT_NE(sim, nullptr) << error;
        SerFakeManager manager;
        const uint8_t pairs[] = {13, 1};
        std::unique_ptr<RDSMgr> driver = k.make();
        ASSERT_TRUE(k.open(*driver, k.port, &manager, 1, pairs));
        EXPECT_TRUE(SerWaitFor([&] { return driver->state() == kRdsLocked && manager.calls.load() > 0; }))
            << "state " << driver->state() << " at " << driver->frequency();
        EXPECT_EQ(driver->frequency(), 1005);
        driver.reset();
    }
}

TEST(SerialTunersSim, UserCommandsWhileTheReaderRunsAllReachTheTuner) {
    constexpr int kRounds = 30;
    // The rows must stand in the order of SerSimKinds, because both are read with the same index
    // n.
    struct Expected {
        const char* kind;
        // 0x82 is channel 130, that is 1005, and 0x0F is channel 15, that is 890. The module's
        // strings end with the asterisk, so the match covers the whole frequency and leaves out
        // just the checksum digits.
        std::string tuneHigh, tuneLow, seek;
    } const expected[] = {
        {"serial", "FF 73 82 00 73", "FF 73 0F 00 73", "FF 59 FE 00 59"},
        {"module", "$PSRF122,100.5*" , "$PSRF122,89.0*", "$PSRF123,1,1*27"},
    };
    const std::vector<SerSimKind> kinds = SerSimKinds();
    for (size_t n = 0; n < kinds.size(); ++n) {
        const SerSimKind& k = kinds[n];
        SCOPED_TRACE(k.name);
        std::mutex logMutex;
        int tuneHigh = 0, tuneLow = 0, seeks = 0;
        // Stays false during start-up, so the reader's own first seek is not counted as one of the
        // user's. It is guarded by logMutex together with the three counters.
        bool counting = false;
        tunersim::SimOptions options;
        options.startUnix = kSerNow;
        options.commandLog = [&](const std::string& c) {
            std::lock_guard lk(logMutex);
            if (!counting) return;
            // The module's tunes are matched up to the checksum.
            if (c.rfind(expected[n].tuneHigh, 0) == 0) ++tuneHigh;
            if (c.rfind(expected[n].tuneLow, 0) == 0) ++tuneLow;
            if (c == expected[n].seek) ++seeks;
        };
        std::string error;
        auto sim = tunersim::TunerSim::Start(k.kind, SerTmcBand(), options, &error);
        ASSERT_NE(sim, nullptr) << error;
        SerFakeManager manager;
        const uint8_t pairs[] = {13, 1};
        std::unique_ptr<RDSMgr> driver = k.make();
        ASSERT_TRUE(k.open(*driver, k.port, &manager, 1, pairs));
        // Once the reader's own first seek has been answered, the control
        // is switched off so that only the user's commands go out.
        ASSERT_TRUE(SerWaitFor([&] { return driver->frequency() != 0; }));
        driver->SetActive(false);
        {
            std::lock_guard lk(logMutex);
            counting = true;
        }
        std::atomic<bool> done{false};
        std::thread ui([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Even rounds tune 1005 and odd ones 890, so 30 rounds give 15 of each and 30
                // seeks. The return value 1 says that the command went out.
                EXPECT_EQ(driver->SetFrequency(i % 2 == 0 ? 1005 : 890), 1);
                EXPECT_EQ(driver->SeekUp(), 1);
            }
            done.store(true);
        });
        // Copies the status without pause until the user thread is done, so that commands, the
        // reader and status copies compete for the driver's shared state.
        std::thread status([&] {
            RdsStatus s;
            while (!done.load()) driver->CopyStatus(&s);
        });
        ui.join();
        status.join();
        // Every command arrives whole: none lost or torn by the reader's
        // reads.
        EXPECT_TRUE(SerWaitFor([&] {
            std::lock_guard lk(logMutex);
            return tuneHigh >= kRounds / 2 && tuneLow >= kRounds / 2 && seeks >= kRounds;
        }));
        driver.reset();
        std::lock_guard lk(logMutex);
        // The wait above accepts more than the expected number. Comparing again after the driver
        // is gone also catches a tune that was sent twice.
        EXPECT_EQ(tuneHigh, kRounds / 2);
        EXPECT_EQ(tuneLow, kRounds / 2);
    }
}

}  // namespace
}  // namespace nav
