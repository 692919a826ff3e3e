// The camera alert beeper over a recording sound output and a voice
// source whose beeps and playing sequence the test sets: decoding into
// whole output buffers, repeated and counted beeping, the sound switch,
// camera announcements, refused writes, and shut-down.
#include "nav/traffic/cam_beeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "nav/test/wait.h"

namespace nav {
namespace {

using namespace std::chrono_literals;

class RecordingOutput final : public BeepSoundOutput {
public:
    struct Write {
        int channel;
        std::vector<uint8_t> bytes;
    };
    uint32_t GetBufferSize() override { return 0x4800; }
    int OpenChannel() override { return freeChannel; }
    void CloseChannel(int channel) override {
        std::lock_guard<std::mutex> lock(m);
        closed.push_back(channel);
    }
    bool WriteSamples(int channel, const void* bytes, uint32_t length) override {
        std::lock_guard<std::mutex> lock(m);
        if (refuse > 0) {
            --refuse;
            ++refused;
            return false;
        }
        const auto* p = static_cast<const uint8_t*>(bytes);
        writes.push_back({channel, std::vector<uint8_t>(p, p + length)});
        cv.notify_all();
        return true;
    }
    void SetChannelGain(int channel, int32_t gain) override {
        std::lock_guard<std::mutex> lock(m);
        gains.emplace_back(channel, gain);
    }

    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return writes.size();
    }
    // Waits until at least n beeps were written; false after the time.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [&] { return writes.size() >= n; });
    }

    int freeChannel = 2;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Write> writes;
    std::vector<int> closed;
    std::vector<std::pair<int, int32_t>> gains;
    int refuse = 0;
    int refused = 0;
};

class FakeVoices final : public BeepVoiceSource {
public:
    void FillSamples(std::string_view key, DecodedSamples& out) override {
        const uint32_t n = key == "cam_hardbeep" ? hardCount : key == "cam_softbeep" ? softCount : 0;
        const int16_t value = key == "cam_hardbeep" ? 1000 : -2000;
        out.samples.assign(n, value);
        out.lengthBytes = n * 2;
    }
    int GetPlayingId() override { return playing.load(); }

    uint32_t hardCount = 1000;
    uint32_t softCount = 5000;
    std::atomic<int> playing{-1};
};

int16_t SampleAt(const std::vector<uint8_t>& bytes, size_t frame, int half) {
    int16_t s = 0;
    std::memcpy(&s, bytes.data() + frame * 4 + static_cast<size_t>(half) * 2, 2);
    return s;
}

TEST(CamBeeper, BeepsAreStereoInWholeOutputBuffersWithSilenceAfter) {
    RecordingOutput out;
    FakeVoices voices;
    CamBeeper beeper;
    ASSERT_EQ(beeper.Open(&out, &voices), 0);
    EXPECT_EQ(beeper.channel(), 2);
    // 1000 mono samples are 4000 stereo bytes: one buffer; 5000 are 20000: two.
    EXPECT_EQ(beeper.sampleBytes(CamBeeper::kHardBeep), 0x4800u);
    EXPECT_EQ(beeper.sampleBytes(CamBeeper::kSoftBeep), 2u * 0x4800u);

    beeper.PlayPattern1(0);
    ASSERT_TRUE(out.WaitFor(1));
    const std::vector<uint8_t> hard = out.writes[0].bytes;
    EXPECT_EQ(out.writes[0].channel, 2);
    EXPECT_EQ(SampleAt(hard, 0, 0), 1000);
    EXPECT_EQ(SampleAt(hard, 999, 1), 1000);
    EXPECT_EQ(SampleAt(hard, 1000, 0), 0);
    EXPECT_EQ(SampleAt(hard, 0x4800 / 4 - 1, 1), 0);

    beeper.SelectSound(CamBeeper::kSoftBeep);
    beeper.SelectSound(7);  // ignored
    beeper.PlayPattern1(0);
    ASSERT_TRUE(out.WaitFor(2));
    EXPECT_EQ(out.writes[1].bytes.size(), 2u * 0x4800u);
    EXPECT_EQ(SampleAt(out.writes[1].bytes, 4999, 0), -2000);
}

TEST(CamBeeper, RepeatedBeepingStartsAtOnceAndEndsWithStop) {
    RecordingOutput out;
    FakeVoices voices;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    EXPECT_FALSE(beeper.IsPlaying());
    beeper.PlayRepeated(30);
    EXPECT_TRUE(beeper.IsPlaying());
    ASSERT_TRUE(out.WaitFor(4));
    beeper.Stop();
    EXPECT_FALSE(beeper.IsPlaying());
    std::this_thread::sleep_for(100ms);
    const size_t stopped = out.Count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(out.Count(), stopped);
}

TEST(CamBeeper, ANewPeriodWaitsForTheCurrentWait) {
    RecordingOutput out;
    FakeVoices voices;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    beeper.PlayRepeated(60000);
    ASSERT_TRUE(out.WaitFor(1));
    // Not woken: the ten-second alert period is not cut short.
    beeper.PlayRepeated(20);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(out.Count(), 1u);
    // A stop wakes it at once, and a new start beeps at once.
    beeper.Stop();
    beeper.PlayRepeated(20);
    EXPECT_TRUE(out.WaitFor(3));
}

TEST(CamBeeper, SoundSwitchRefusesAllButForcedPatterns) {
    RecordingOutput out;
    FakeVoices voices;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    beeper.PlayRepeated(20);
    ASSERT_TRUE(out.WaitFor(1));
    beeper.SetSoundOn(0);  // stops the repeating
    EXPECT_FALSE(beeper.IsPlaying());
    std::this_thread::sleep_for(100ms);
    const size_t before = out.Count();
    beeper.PlayRepeated(20);
    beeper.PlayPattern2(0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(out.Count(), before);
    EXPECT_FALSE(beeper.IsPlaying());

    beeper.PlayPattern2(1);
    ASSERT_TRUE(out.WaitFor(before + 2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(out.Count(), before + 2);
    EXPECT_FALSE(beeper.IsPlaying());
}

TEST(CamBeeper, CountedBeepsRetryARefusedWrite) {
    RecordingOutput out;
    FakeVoices voices;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    out.refuse = 3;
    beeper.PlayPattern3(0);
    ASSERT_TRUE(out.WaitFor(3));
    EXPECT_EQ(out.refused, 3);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(out.Count(), 3u);
    EXPECT_FALSE(beeper.IsPlaying());

    // A pattern asked for while another still plays is not lost.
    {
        std::lock_guard<std::mutex> lock(out.m);
        out.refuse = 1000000;
    }
    beeper.PlayPattern1(0);
    std::this_thread::sleep_for(50ms);  // the single beep is being retried
    beeper.PlayPattern2(0);
    {
        std::lock_guard<std::mutex> lock(out.m);
        out.refuse = 0;
    }
    ASSERT_TRUE(out.WaitFor(6));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(out.Count(), 6u);
    EXPECT_FALSE(beeper.IsPlaying());
}

TEST(CamBeeper, NoBeepOverACameraAnnouncement) {
    RecordingOutput out;
    FakeVoices voices;
    voices.playing = 1;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    beeper.PlayPattern1(0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(out.Count(), 0u);
    // Another kind of sequence does not hold the beep back.
    voices.playing = 2;
    EXPECT_TRUE(out.WaitFor(1, 3s));
}

TEST(CamBeeper, VolumeAndChannelRules) {
    RecordingOutput out;
    FakeVoices voices;
    {
        CamBeeper beeper;
        beeper.Open(&out, &voices);
        beeper.SetVolume(25);
        beeper.SetVolume(101);
        beeper.SetVolume(100);
        ASSERT_EQ(out.gains.size(), 2u);
        EXPECT_EQ(out.gains[0], std::make_pair(2, 25));
        EXPECT_EQ(out.gains[1], std::make_pair(2, 100));
    }
    // Destruction closed the channel it opened.
    EXPECT_EQ(out.closed, std::vector<int>{2});

    // Without a free channel nothing plays and a pattern ends at once.
    RecordingOutput full;
    full.freeChannel = -1;
    CamBeeper none;
    none.Open(&full, &voices);
    none.PlayPattern2(1);
    const auto start = std::chrono::steady_clock::now();
    while (none.IsPlaying() && std::chrono::steady_clock::now() - start < 3s) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(none.IsPlaying());
    EXPECT_EQ(full.Count(), 0u);
}

TEST(CamBeeper, DestroyedWhileBeepingOrWaitingForAnAnnouncement) {
    RecordingOutput out;
    FakeVoices voices;
    for (const int playing : {-1, 1}) {
        voices.playing = playing;
        const auto start = std::chrono::steady_clock::now();
        {
            CamBeeper beeper;
            beeper.Open(&out, &voices);
            beeper.PlayRepeated(10000);
            std::this_thread::sleep_for(50ms);
        }
        // Neither the alert period nor the announcement pause holds it up.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    }
}

// A channel as the sound output has it: a ring of eight output buffers
// that takes a write only whole. Playback is simulated: each refused write
// lets one buffer drain when `draining` is set, so the beeper's retries
// pace it and no clock is involved.
class RingOutput final : public BeepSoundOutput {
public:
    static constexpr uint32_t kBuffer = 0x4800;
    static constexpr uint32_t kCapacity = 8 * kBuffer;

    uint32_t GetBufferSize() override { return kBuffer; }
    uint32_t GetChannelCapacity() override { return kCapacity; }
    int OpenChannel() override { return 1; }
    void CloseChannel(int) override {}
    void SetChannelGain(int, int32_t) override {}
    bool WriteSamples(int, const void* bytes, uint32_t length) override {
        std::lock_guard<std::mutex> lock(m);
        if (length > kCapacity - filled) {
            ++refused;
            if (draining) filled -= std::min(filled, kBuffer);
            return false;
        }
        filled += length;
        const auto* p = static_cast<const uint8_t*>(bytes);
        played.insert(played.end(), p, p + length);
        writes.push_back(length);
        return true;
    }
    void Empty() {
        std::lock_guard<std::mutex> lock(m);
        filled = 0;
    }
    size_t PlayedBytes() {
        std::lock_guard<std::mutex> lock(m);
        return played.size();
    }
    int Refused() {
        std::lock_guard<std::mutex> lock(m);
        return refused;
    }

    std::mutex m;
    uint32_t filled = 0;
    bool draining = true;
    int refused = 0;
    std::vector<uint8_t> played;
    std::vector<uint32_t> writes;
};

// The decoded beep of `samples` mono samples of `value`, as the beeper
// hands it on: stereo, padded with silence to whole output buffers.
std::vector<uint8_t> ExpectedBeep(uint32_t samples, int16_t value) {
    const size_t unit = RingOutput::kBuffer;
    const size_t bytes = (samples * 4u + unit - 1) / unit * unit;
    std::vector<uint8_t> out(bytes, 0);
    for (uint32_t i = 0; i < samples; ++i) {
        std::memcpy(out.data() + i * 4, &value, 2);
        std::memcpy(out.data() + i * 4 + 2, &value, 2);
    }
    return out;
}

// 12 output buffers: half as long again as the channel's ring.
constexpr uint32_t kLongBeepSamples = 55000;

struct LongBeepCase {
    const char* name;
    bool repeated;  // else two counted beeps
    int beeps;
};

void PrintTo(const LongBeepCase& c, std::ostream* os) { *os << c.name; }

class CamBeeperLongBeep : public ::testing::TestWithParam<LongBeepCase> {};

// A beep longer than the ring is fed to it as it drains and is heard
// whole, in counted and in repeated mode.
TEST_P(CamBeeperLongBeep, IsPlayedWholeAsTheRingDrains) {
    const LongBeepCase& c = GetParam();
    RingOutput out;
    FakeVoices voices;
    voices.hardCount = kLongBeepSamples;
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    const std::vector<uint8_t> beep = ExpectedBeep(kLongBeepSamples, 1000);
    ASSERT_EQ(beeper.sampleBytes(CamBeeper::kHardBeep), beep.size());
    ASSERT_GT(beep.size(), RingOutput::kCapacity);

    if (c.repeated) beeper.PlayRepeated(600000);
    else beeper.PlayPattern2(1);
    const size_t total = beep.size() * static_cast<size_t>(c.beeps);
    ASSERT_TRUE(test::WaitUntil([&] { return out.PlayedBytes() >= total; }));
    if (c.repeated) beeper.Stop();
    else ASSERT_TRUE(test::WaitUntil([&] { return !beeper.IsPlaying(); }));

    std::lock_guard<std::mutex> lock(out.m);
    ASSERT_EQ(out.played.size(), total);
    for (int i = 0; i < c.beeps; ++i) {
        const auto at = out.played.begin() + static_cast<std::ptrdiff_t>(i * beep.size());
        EXPECT_TRUE(std::equal(beep.begin(), beep.end(), at)) << "beep " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CamBeeperLongBeep,
                         ::testing::Values(LongBeepCase{"Counted", false, 2},
                                           LongBeepCase{"Repeated", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    void (*stop)(CamBeeper&);
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CamBeeperLongBeepStop : public ::testing::TestWithParam<StopCase> {};

// Nothing drains the ring: the long beep cannot finish. Stop and the sound
// switch still end it at once, and the beeper serves the next pattern.
TEST_P(CamBeeperLongBeepStop, EndsABeepTheRingCannotTake) {
    RingOutput out;
    out.draining = false;
    FakeVoices voices;
    voices.hardCount = kLongBeepSamples;
    voices.softCount = 1000;  // one output buffer
    CamBeeper beeper;
    beeper.Open(&out, &voices);
    beeper.PlayPattern3(1);
    // The beeper is retrying what the full ring refuses.
    ASSERT_TRUE(test::WaitUntil([&] { return out.Refused() >= 2; }));

    GetParam().stop(beeper);
    EXPECT_FALSE(beeper.IsPlaying());
    beeper.SelectSound(CamBeeper::kSoftBeep);
    out.Empty();
    beeper.PlayPattern1(1);

    const std::vector<uint8_t> soft = ExpectedBeep(1000, -2000);
    ASSERT_TRUE(test::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(out.m);
        const auto tail = static_cast<std::ptrdiff_t>(soft.size());
        return out.played.size() >= soft.size() &&
               std::equal(soft.begin(), soft.end(), out.played.end() - tail);
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return !beeper.IsPlaying(); }));
    // The long beep was cut, not finished later: at most one more piece
    // went in between the stop and the thread noticing it.
    EXPECT_LE(out.PlayedBytes(), RingOutput::kCapacity + RingOutput::kBuffer + soft.size());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CamBeeperLongBeepStop,
    ::testing::Values(StopCase{"Stop", [](CamBeeper& b) { b.Stop(); }},
                      StopCase{"SoundOff", [](CamBeeper& b) { b.SetSoundOn(0); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nav
