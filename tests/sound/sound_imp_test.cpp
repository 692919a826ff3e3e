// The sample rings and the sound output: mixing, ducking, the idle report
// and the channel table, on a headless sink paced by a hand-moved clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "nav/sound/sample_ring.h"
#include "sound_rig.h"

namespace nav {
namespace {

using test::Constant;
using test::kFramesPerBuffer;
using test::SoundRig;

// What the output reported through a callback (activity, or the host's
// voice report), from its playback thread.
class Reports {
public:
    std::function<void(int)> Sink() {
        return [this](int value) {
            std::lock_guard lk(m_);
            values_.push_back(value);
        };
    }
    std::vector<int> Seen() {
        std::lock_guard lk(m_);
        return values_;
    }

private:
    std::mutex m_;
    std::vector<int> values_;
};

// ---- Sample ring ------------------------------------------------------

TEST(SampleRing, TakesAllOrNothingUpToItsSize) {
    SampleRing ring(8 * SoundImp::kBufferSize);
    EXPECT_EQ(ring.capacity(), 0x24001u);
    std::vector<uint8_t> bytes(0x24001, 7);
    EXPECT_EQ(ring.Write(bytes.data(), 0x24001), 0u);
    EXPECT_EQ(ring.filled(), 0u);
    EXPECT_EQ(ring.Write(bytes.data(), 0x24000), 0x24000u);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0u);
    EXPECT_EQ(ring.filled(), 0x24000u);
}

TEST(SampleRing, WrapsAtItsEnd) {
    SampleRing ring(9);  // capacity 10
    char out[16] = {};
    EXPECT_EQ(ring.Write("abcdefgh", 8), 8u);
    EXPECT_EQ(ring.Read(out, 6), 6u);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_EQ(ring.Write("ijklmno", 7), 7u);  // runs over the end
    EXPECT_EQ(ring.Write("x", 1), 0u);       // 9 held: full
    EXPECT_EQ(ring.Read(out, 16), 9u);
    EXPECT_EQ(std::string(out, 9), "ghijklmno");
    EXPECT_EQ(ring.Read(out, 16), 0u);
}

TEST(SampleRing, HeldRingKeepsItsSamplesAndFlushDropsThem) {
    SampleRing ring(16);
    char out[16] = {};
    ring.Write("abcd", 4);
    ring.SetHeld(true);
    EXPECT_EQ(ring.Read(out, 4), 0u);
    ring.SetHeld(false);
    EXPECT_EQ(ring.Read(out, 2), 2u);
    ring.Flush();
    EXPECT_EQ(ring.Read(out, 4), 0u);
    ring.Write("ef", 2);
    EXPECT_EQ(ring.Read(out, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "ef");
}

// A writer, the reader and a third thread flushing: every read is a whole
// block of one writer's block (never bytes of two, never stale ones).
TEST(SampleRing, FlushWhileWriterAndReaderCopyKeepsBlocksWhole) {
    constexpr uint32_t kBlock = 64;
    SampleRing ring(kBlock * 8);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint8_t block[kBlock];
        for (uint32_t n = 1; !stop; ++n) {
            std::memset(block, static_cast<int>(n & 0xFF), kBlock);
            ring.Write(block, kBlock);
        }
    });
    std::thread flusher([&] {
        while (!stop) {
            ring.Flush();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    uint8_t out[kBlock];
    int blocks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (blocks < 2000 && std::chrono::steady_clock::now() < end) {
        const uint32_t n = ring.Read(out, kBlock);
        if (n == 0) continue;
        ASSERT_EQ(n, kBlock);
        for (uint32_t k = 1; k < kBlock; ++k) ASSERT_EQ(out[k], out[0]);
        ++blocks;
    }
    stop = true;
    writer.join();
    flusher.join();
    EXPECT_GT(blocks, 0);
}

// ---- Sound output -----------------------------------------------------

TEST(SoundImp, OpensFourChannelsAndReusesAClosedOne) {
    SoundRig rig;
    EXPECT_EQ(rig.sound->OpenChannel(false), 0);
    EXPECT_EQ(rig.sound->OpenChannel(true), 1);
    EXPECT_EQ(rig.sound->OpenChannel(false), 2);
    EXPECT_EQ(rig.sound->OpenChannel(false), 3);
    EXPECT_EQ(rig.sound->OpenChannel(false), -1);
    rig.sound->CloseChannel(2);
    EXPECT_EQ(rig.sound->OpenChannel(false), 2);
    EXPECT_EQ(rig.sound->GetBufferSize(), 0x4800u);
    EXPECT_FALSE(rig.sound->WriteSamples(4, "x", 1));
}

// The channel capacity the output reports is what a channel takes at
// once: writers with longer sounds feed them in pieces by it.
TEST(SoundImp, AChannelTakesItsCapacityWholeAndNotAFrameMore) {
    SoundRig rig;
    const int ch = rig.sound->OpenChannel(false);
    ASSERT_GE(ch, 0);
    rig.sound->SetChannelHold(ch, 1);  // nothing is played away meanwhile
    const uint32_t capacity = rig.sound->GetChannelCapacity();
    ASSERT_EQ(capacity % rig.sound->GetBufferSize(), 0u);
    const std::vector<uint8_t> bytes(capacity + 4, 0);
    EXPECT_FALSE(rig.sound->WriteSamples(ch, bytes.data(), capacity + 4));
    EXPECT_TRUE(rig.sound->WriteSamples(ch, bytes.data(), capacity));
    EXPECT_FALSE(rig.sound->WriteSamples(ch, bytes.data(), 4));
}

struct MixCase {
    int32_t gain0, gain1;
    uint8_t priority0;
    int16_t s0, s1;
    int16_t expected;
};

class SoundMix : public ::testing::TestWithParam<MixCase> {};

// One pass of two channels: the sum is clamped, a gain other than 100
// scales with integer division, a priority-1 channel is consumed but not
// heard.
TEST_P(SoundMix, MixesOnePassOfTwoChannels) {
    const MixCase c = GetParam();
    SoundRig rig;
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_EQ(rig.sound->OpenChannel(false), 1);
    rig.sound->SetChannelGain(0, c.gain0);
    rig.sound->SetChannelGain(1, c.gain1);
    rig.sound->SetChannelPriority(0, c.priority0);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto a = Constant(kFramesPerBuffer, c.s0);
    const auto b = Constant(kFramesPerBuffer, c.s1);
    ASSERT_EQ(rig.sound->WriteSamplesNoWake(0, a.data(), SoundImp::kBufferSize), SoundImp::kBufferSize);
    ASSERT_TRUE(rig.sound->WriteSamples(1, b.data(), SoundImp::kBufferSize));
    rig.PumpBuffers(1);
    const auto out = rig.buffers().at(0);
    ASSERT_EQ(out.size(), kFramesPerBuffer * 2);
    for (int16_t s : out) ASSERT_EQ(s, c.expected);
    // The priority-1 channel was drained: a full ring fits again.
    const auto full = Constant(8 * kFramesPerBuffer, 1);
    EXPECT_TRUE(rig.sound->WriteSamples(0, full.data(), 8 * SoundImp::kBufferSize));
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundMix,
                         ::testing::Values(MixCase{100, 100, 0, 30000, 30000, 32767},
                                           MixCase{100, 100, 0, -30000, -30000, -32768},
                                           MixCase{50, 100, 0, 1001, 0, 500},
                                           MixCase{33, 100, 0, -1000, 0, -330},
                                           MixCase{100, 0, 0, 1000, 9999, 1000},
                                           MixCase{100, 100, 1, 10000, 7, 7}));

// Keeps channel 0's ring full of a constant and steps until n buffers.
void PumpWithChannel0(SoundRig& rig, size_t n, int16_t value) {
    const auto one = Constant(kFramesPerBuffer, value);
    for (int i = 0; i < 400 && rig.buffers().size() < n; ++i) {
        while (rig.sound->WriteSamplesNoWake(0, one.data(), SoundImp::kBufferSize) != 0) {
        }
        rig.Step();
    }
    ASSERT_GE(rig.buffers().size(), n);
}

TEST(SoundImp, DucksTo30PercentBy2PerPassAndRampsBackWhenTheExemptChannelIsSilent) {
    SoundRig rig;
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_EQ(rig.sound->OpenChannel(false), 1);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto full = Constant(8 * kFramesPerBuffer, 10000);
    ASSERT_TRUE(rig.sound->WriteSamples(0, full.data(), 8 * SoundImp::kBufferSize));
    // The first pass is mixed and waits for the device; the duck applies
    // from the next one.
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kDeviceBuffer, 10000));
    rig.sound->SetMasterVolume(1, 30);
    PumpWithChannel0(rig, 40, 10000);
    auto out = rig.buffers();
    for (size_t k = 0; k < 40; ++k) {
        const int level = std::max(100 - 2 * static_cast<int>(k), 30);
        ASSERT_EQ(out[k][0], 100 * level) << "pass " << k;
        ASSERT_EQ(out[k].back(), 100 * level) << "pass " << k;
    }
    EXPECT_EQ(rig.sound->duckLevel(), 30);

    // Back to 100: no rise while the exempt channel 1 plays (its two
    // buffers add 1000), then 2 per pass. The pass already mixed when the
    // level is set still has 30.
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kDeviceBuffer, 10000));
    rig.sound->SetMasterVolume(1, 100);
    const auto exempt = Constant(2 * kFramesPerBuffer, 1000);
    ASSERT_EQ(rig.sound->WriteSamplesNoWake(1, exempt.data(), 2 * SoundImp::kBufferSize),
              2 * SoundImp::kBufferSize);
    PumpWithChannel0(rig, 40 + 42, 10000);
    out = rig.buffers();
    std::vector<int> expected = {3000, 4000, 4000};
    for (int level = 30; level <= 100; level += 2) expected.push_back(100 * level);
    while (expected.size() < 42) expected.push_back(10000);
    for (size_t k = 0; k < 42; ++k) ASSERT_EQ(out[40 + k][0], expected[k]) << "pass " << k;
}

TEST(SoundImp, ALevelSetWhileNothingPlaysAppliesAtOnce) {
    SoundRig rig;
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    rig.sound->SetMasterVolume(1, 30);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    EXPECT_EQ(rig.sound->duckLevel(), 30);
}

TEST(SoundImp, ReportsIdleOnceAfter500MsAndActiveAtTheNextSound) {
    Reports reports;
    SoundRig rig;
    rig.sound->SetActivityCallback(reports.Sink());
    auto seen = [&] { return reports.Seen(); };
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto one = Constant(kFramesPerBuffer, 500);
    ASSERT_TRUE(rig.sound->WriteSamples(0, one.data(), SoundImp::kBufferSize));
    // Four priming buffers and the sound: done at 288 ms steps.
    for (int i = 0; i < 5; ++i) rig.Step();
    EXPECT_EQ(rig.stats().recordedFrames, kFramesPerBuffer);
    rig.Step(499);
    EXPECT_TRUE(seen().empty());
    rig.clock.Advance(2);
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kIdle, 10000));
    EXPECT_EQ(seen(), std::vector<int>({1}));
    rig.Step(5000);
    EXPECT_EQ(seen(), std::vector<int>({1}));
    ASSERT_TRUE(rig.sound->WriteSamples(0, one.data(), SoundImp::kBufferSize));
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    EXPECT_EQ(seen(), std::vector<int>({1, 0}));
}

TEST(SoundImp, TellsTheHostOfVoiceActivityOnPlatform10) {
    Reports reports;
    SoundOutputConfig config;
    config.platformCode = 10;
    config.notifyVoiceGuidance = reports.Sink();
    SoundRig rig(config);
    auto seen = [&] { return reports.Seen(); };
    const int primary = rig.sound->OpenChannel(true);
    const int voice = rig.sound->OpenChannel(false);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto two = Constant(2 * kFramesPerBuffer, 100);
    // Only the primary channel: every pass reports 3.
    ASSERT_TRUE(rig.sound->WriteSamples(primary, two.data(), 2 * SoundImp::kBufferSize));
    rig.PumpBuffers(2);
    // Idle: once every device buffer is done and 500 ms have passed, 0.
    for (int i = 0; i < 12; ++i) rig.Step(300);
    EXPECT_EQ(seen(), std::vector<int>({3, 3, 0}));
    // A voice channel: 1, once.
    ASSERT_TRUE(rig.sound->WriteSamples(voice, two.data(), 2 * SoundImp::kBufferSize));
    rig.PumpBuffers(4);
    EXPECT_EQ(seen(), std::vector<int>({3, 3, 0, 1}));
}

TEST(SoundImp, AppliesTheOutputVolumeToWhatItWrites) {
    std::atomic<uint32_t> volume{0x80008000u};  // about half, both sides
    SoundOutputConfig config;
    config.outputVolume = &volume;
    SoundRig rig(config);
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto one = Constant(kFramesPerBuffer, 30000);
    ASSERT_TRUE(rig.sound->WriteSamples(0, one.data(), SoundImp::kBufferSize));
    rig.PumpBuffers(1);
    EXPECT_EQ(rig.buffers()[0][0], static_cast<int16_t>(30000 * 0x8000 / 0xFFFF));
}

// ---- The media channel --------------------------------------------------

TEST(SoundImp, TheMediaChannelIsTheLastOneAndOpensOnce) {
    SoundRig rig;
    EXPECT_EQ(rig.sound->GetSampleRate(), 16000u);
    EXPECT_EQ(rig.sound->OpenMediaChannel(), 3);
    EXPECT_EQ(rig.sound->OpenMediaChannel(), -1);
    // Ordinary channels take the others and never the media one.
    EXPECT_EQ(rig.sound->OpenChannel(false), 0);
    EXPECT_EQ(rig.sound->OpenChannel(true), 1);
    EXPECT_EQ(rig.sound->OpenChannel(false), 2);
    EXPECT_EQ(rig.sound->OpenChannel(false), -1);
    rig.sound->CloseChannel(3);
    EXPECT_EQ(rig.sound->OpenMediaChannel(), 3);
}

// The voice prompt ducks the other channels to 30 %, but not the music:
// the music's player ducks it once itself.
TEST(SoundImp, SetMasterVolumeLeavesTheMediaChannelAlone) {
    SoundRig rig;
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    ASSERT_EQ(rig.sound->OpenChannel(false), 1);
    const int media = rig.sound->OpenMediaChannel();
    ASSERT_EQ(media, 3);
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    rig.sound->SetMasterVolume(1, 30);  // nothing plays: applies at once
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    ASSERT_EQ(rig.sound->duckLevel(), 30);
    const auto music = Constant(2 * kFramesPerBuffer, 10000);
    const auto other = Constant(2 * kFramesPerBuffer, 100);
    ASSERT_EQ(rig.sound->WriteSamplesNoWake(0, other.data(), 2 * SoundImp::kBufferSize), 2 * SoundImp::kBufferSize);
    // The write wakes the mixer, which may take its first buffer at once:
    // what it holds is judged by the buffers it played.
    ASSERT_TRUE(rig.sound->WriteSamples(media, music.data(), 2 * SoundImp::kBufferSize));
    rig.PumpBuffers(2);
    for (const auto& out : rig.buffers()) {
        ASSERT_EQ(out.size(), kFramesPerBuffer * 2);
        for (int16_t s : out) ASSERT_EQ(s, 10000 + 30);
    }
    EXPECT_EQ(rig.sound->GetChannelFilled(media), 0u);
}

// A paused player holds its channel full; released, what it holds plays
// without another write to wake the mixer.
TEST(SoundImp, ReleasingAHeldChannelPlaysWhatItHolds) {
    SoundRig rig;
    const int media = rig.sound->OpenMediaChannel();
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    rig.sound->SetChannelHold(media, 1);
    const auto music = Constant(kFramesPerBuffer, 700);
    ASSERT_TRUE(rig.sound->WriteSamples(media, music.data(), SoundImp::kBufferSize));
    for (int i = 0; i < 6; ++i) rig.Step();
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kIdle, 10000));
    EXPECT_EQ(rig.stats().recordedFrames, 0u);
    rig.sound->SetChannelHold(media, 0);
    rig.PumpBuffers(1, 10);
    EXPECT_EQ(rig.buffers().at(0).at(0), 700);
}

// Music alone is silence to the activity report (it would duck itself):
// it neither ends an idle report nor delays one; a voice over it does.
TEST(SoundImp, TheActivityReportDoesNotCountTheMediaChannel) {
    Reports reports;
    SoundRig rig;
    rig.sound->SetActivityCallback(reports.Sink());
    auto seen = [&] { return reports.Seen(); };
    ASSERT_EQ(rig.sound->OpenChannel(false), 0);
    const int media = rig.sound->OpenMediaChannel();
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    // The priming buffers end on the way; the idle report follows.
    for (int i = 0; i < 12 && seen().empty(); ++i) rig.Step();
    ASSERT_EQ(seen(), std::vector<int>({1}));

    // Music starts after the idle report: still idle.
    const auto music = Constant(kFramesPerBuffer, 2000);
    auto feedMusic = [&] {
        while (rig.sound->WriteSamplesNoWake(media, music.data(), SoundImp::kBufferSize) != 0) {
        }
    };
    ASSERT_TRUE(rig.sound->WriteSamples(media, music.data(), SoundImp::kBufferSize));
    for (int i = 0; i < 8; ++i) {
        feedMusic();
        rig.Step();
    }
    ASSERT_GE(rig.buffers().size(), 3u);
    EXPECT_EQ(seen(), std::vector<int>({1}));

    // A voice over the music: active; once it has ended, two passes of
    // music alone (over 500 ms) make the output idle again.
    const auto voice = Constant(kFramesPerBuffer, 300);
    ASSERT_TRUE(rig.sound->WriteSamples(0, voice.data(), SoundImp::kBufferSize));
    for (int i = 0; i < 8 && seen().size() < 3; ++i) {
        feedMusic();
        rig.Step();
    }
    EXPECT_EQ(seen(), std::vector<int>({1, 0, 1}));
}

// The host's voice report (platform 10) hears of the music neither as a
// voice nor as the primary channel, and a voice over the music ends with
// its 0 while the music plays on.
TEST(SoundImp, TheHostReportLeavesTheMusicOut) {
    Reports reports;
    SoundOutputConfig config;
    config.platformCode = 10;
    config.notifyVoiceGuidance = reports.Sink();
    SoundRig rig(config);
    auto seen = [&] { return reports.Seen(); };
    const int voice = rig.sound->OpenChannel(false);
    const int media = rig.sound->OpenMediaChannel();
    ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(10000));
    const auto music = Constant(kFramesPerBuffer, 2000);
    auto feedMusic = [&] {
        while (rig.sound->WriteSamplesNoWake(media, music.data(), SoundImp::kBufferSize) != 0) {
        }
    };
    ASSERT_TRUE(rig.sound->WriteSamples(media, music.data(), SoundImp::kBufferSize));
    for (int i = 0; i < 8; ++i) {
        feedMusic();
        rig.Step();
    }
    EXPECT_EQ(seen(), std::vector<int>({}));
    const auto prompt = Constant(kFramesPerBuffer, 300);
    ASSERT_TRUE(rig.sound->WriteSamples(voice, prompt.data(), SoundImp::kBufferSize));
    for (int i = 0; i < 10 && seen().size() < 2; ++i) {
        feedMusic();
        rig.Step();
    }
    EXPECT_EQ(seen(), std::vector<int>({1, 0}));
}

TEST(SoundImp, DeletingTheOutputWhileItPlaysJoinsTheThreadFirst) {
    for (int round = 0; round < 20; ++round) {
        auto sound = std::make_unique<SoundImp>(
            platform::CreateHeadlessAudioOut({platform::SinkPace::kAtOnce, nullptr, {}}));
        const int ch = sound->OpenChannel(false);
        const auto data = Constant(8 * kFramesPerBuffer, 1234);
        sound->WriteSamples(ch, data.data(), 8 * SoundImp::kBufferSize);
        sound.reset();
    }
}

}  // namespace
}  // namespace nav
