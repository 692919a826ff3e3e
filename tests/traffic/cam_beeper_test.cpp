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

}  // namespace
}  // namespace nav
