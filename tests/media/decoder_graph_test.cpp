// The MP3 decoding graph on files made by lame: lengths against lame's own
// decoding, whole plays through the sound output's media channel, seeking,
// pausing, the output level, damaged files and the release of the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "mp3_files.h"
#include "nav/media/media_graph.h"
#include "nav/platform/audio_out.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/sound_imp.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using mp3test::Db;
using mp3test::Mp3Kind;
using mp3test::Rms;

constexpr int kOutRate = 16000;

// A sound output on an unpaced headless sink that keeps what it mixes.
class RecordingOutput {
    std::mutex mutex_;
    std::vector<int16_t> samples_;

public:
    explicit RecordingOutput(platform::SinkPace pace = platform::SinkPace::kAtOnce) {
        auto sink = platform::CreateHeadlessAudioOut({pace, pace == platform::SinkPace::kClock ? &clock : nullptr, {}});
        sink_ = sink.get();
        sink_->SetObserver([this](const int16_t* s, size_t n) {
            std::lock_guard lk(mutex_);
            samples_.insert(samples_.end(), s, s + n);
        });
        sound = std::make_unique<SoundImp>(std::move(sink));
    }
    std::vector<int16_t> samples() {
        std::lock_guard lk(mutex_);
        return samples_;
    }
    uint64_t frames() { return sink_->stats().recordedFrames; }
    void Step() {
        ASSERT_TRUE(sound->WaitForPlaybackSettled(10000));
        clock.Advance(300);
        ASSERT_TRUE(sound->WaitForPlaybackSettled(10000));
    }

    platform::AudioClock clock;
    platform::HeadlessAudioOut* sink_ = nullptr;
    std::unique_ptr<SoundImp> sound;
};

std::string DevicePath(const std::filesystem::path& file) { return "\\" + file.filename().string(); }

// A graph on the file with its completion counted.
struct OpenGraph {
    std::unique_ptr<MediaGraph> graph;
    test::Latch completed;
};

void Render(OpenGraph& g, SoundImp* output, const std::filesystem::path& file) {
    ASSERT_TRUE(platform::DeviceFs::SetRoot(file.parent_path()));
    g.graph = DecoderGraphFactory(output)();
    ASSERT_NE(g.graph, nullptr);
    ASSERT_EQ(g.graph->RenderFile(DevicePath(file)), media::kOk);
    ASSERT_EQ(g.graph->SetNotify([&g] { g.completed.CountDown(); }), media::kOk);
}

double Seconds(int64_t units) { return static_cast<double>(units) / media::kUnitsPerSecond; }

TEST(DecoderGraph, DurationIsWithinOneFrameOfLamesDecoding) {
    NAV_NEED_MP3_FILES();
    RecordingOutput out;
    for (Mp3Kind kind : {Mp3Kind::kStereo44, Mp3Kind::kMono22, Mp3Kind::kVbr, Mp3Kind::kTagged}) {
        const mp3test::Mp3Case& c = mp3Files->at(kind);
        SCOPED_TRACE(c.name);
        OpenGraph g;
        Render(g, out.sound.get(), c.mp3);
        int64_t duration = 0;
        ASSERT_EQ(g.graph->GetDuration(&duration), media::kOk);
        const double reference = static_cast<double>(c.reference.frames()) / c.reference.rate;
        const double frame = static_cast<double>(c.samplesPerFrame) / c.reference.rate;
        EXPECT_NEAR(Seconds(duration), reference, frame);
        EXPECT_GT(reference, 1.5);
        // What the graph plays of it has that length at the output rate.
        std::vector<int16_t> decoded;
        ASSERT_TRUE(media::DecodeMp3File(c.mp3, kOutRate, &decoded));
        EXPECT_NEAR(static_cast<double>(decoded.size() / 2), reference * kOutRate, frame * kOutRate);
    }
}

// A whole play: the completion comes once everything was mixed, the
// recording has the file's length at the output rate and its level (per
// side; mono on both).
TEST(DecoderGraph, PlaysTheWholeFileThroughTheMediaChannelAndCompletes) {
    NAV_NEED_MP3_FILES();
    for (Mp3Kind kind : {Mp3Kind::kStereo44, Mp3Kind::kMono22}) {
        const mp3test::Mp3Case& c = mp3Files->at(kind);
        SCOPED_TRACE(c.name);
        RecordingOutput out;
        OpenGraph g;
        Render(g, out.sound.get(), c.mp3);
        int64_t duration = 0;
        ASSERT_EQ(g.graph->GetDuration(&duration), media::kOk);
        int32_t state = -1;
        ASSERT_EQ(g.graph->GetState(0, &state), media::kOk);
        EXPECT_EQ(state, media::kGraphStopped);
        ASSERT_EQ(g.graph->Run(), media::kOk);
        ASSERT_TRUE(g.completed.Wait());
        int32_t code = 0;
        intptr_t p1 = 0, p2 = 0;
        ASSERT_EQ(g.graph->GetEvent(&code, &p1, &p2, 0), media::kOk);
        EXPECT_EQ(code, media::kEventComplete);
        EXPECT_EQ(g.graph->GetEvent(&code, &p1, &p2, 0), media::kAbort);
        EXPECT_EQ(g.graph->WaitForCompletion(0, &code), media::kOk);
        EXPECT_EQ(code, media::kEventComplete);
        int64_t position = 0;
        ASSERT_EQ(g.graph->GetCurrentPosition(&position), media::kOk);
        EXPECT_NEAR(Seconds(position), Seconds(duration), 0.01);

        ASSERT_TRUE(out.sound->WaitForPlaybackSettled(10000));
        const std::vector<int16_t> got = out.samples();
        const std::vector<int16_t> want = mp3test::ResampleLinear(c.reference, kOutRate);
        const double frame = static_cast<double>(c.samplesPerFrame) * kOutRate / c.reference.rate;
        EXPECT_NEAR(static_cast<double>(got.size() / 2), static_cast<double>(want.size() / 2), frame);
        for (int side = 0; side < 2; ++side) {
            std::vector<int16_t> a, b;
            for (size_t i = side; i < got.size(); i += 2) a.push_back(got[i]);
            for (size_t i = side; i < want.size(); i += 2) b.push_back(want[i]);
            EXPECT_NEAR(Db(Rms(a) / Rms(b)), 0.0, 0.5) << "side " << side;
        }
        if (c.reference.channels == 1) {
            for (size_t i = 0; i + 1 < got.size(); i += 2) ASSERT_EQ(got[i], got[i + 1]) << "frame " << i / 2;
        }
    }
}

// Where a piece of noise lies in the reference (left side), searched
// around a frame.
int64_t FindPiece(const std::vector<int16_t>& piece, const std::vector<int16_t>& ref, int64_t around, int64_t span) {
    const auto n = static_cast<int64_t>(piece.size());
    const auto refFrames = static_cast<int64_t>(ref.size() / 2);
    int64_t best = -1;
    double bestScore = -2;
    for (int64_t o = std::max<int64_t>(0, around - span); o <= std::min(refFrames - n, around + span); ++o) {
        double xy = 0, xx = 0, yy = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double x = piece[static_cast<size_t>(i)];
            const double y = ref[static_cast<size_t>(2 * (o + i))];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        const double score = xy / std::sqrt(xx * yy + 1);
        if (score > bestScore) {
            bestScore = score;
            best = o;
        }
    }
    EXPECT_GT(bestScore, 0.9);
    return best;
}

TEST(DecoderGraph, SeekingToHalfWayLandsWithinATenthOfASecond) {
    NAV_NEED_MP3_FILES();
    const mp3test::Mp3Case& c = mp3Files->at(Mp3Kind::kVbr);
    RecordingOutput out;
    OpenGraph g;
    Render(g, out.sound.get(), c.mp3);
    int64_t duration = 0;
    ASSERT_EQ(g.graph->GetDuration(&duration), media::kOk);
    const int64_t half = duration / 2;
    ASSERT_EQ(g.graph->SetPositions(half), media::kOk);
    int64_t position = 0;
    ASSERT_EQ(g.graph->GetCurrentPosition(&position), media::kOk);
    EXPECT_NEAR(Seconds(position), Seconds(half), 0.1);
    ASSERT_EQ(g.graph->Run(), media::kOk);
    ASSERT_TRUE(g.completed.Wait());
    ASSERT_TRUE(out.sound->WaitForPlaybackSettled(10000));

    const std::vector<int16_t> got = out.samples();
    EXPECT_NEAR(static_cast<double>(got.size() / 2) / kOutRate, Seconds(duration - half), 0.1);
    // A fifth of a second of what was heard, from 0.2 s on, found in the
    // reference: it starts 0.2 s after the half.
    constexpr int64_t kSkip = kOutRate / 5;
    ASSERT_GT(got.size() / 2, static_cast<size_t>(2 * kSkip));
    std::vector<int16_t> piece;
    for (int64_t i = kSkip; i < 2 * kSkip; ++i) piece.push_back(got[static_cast<size_t>(2 * i)]);
    const std::vector<int16_t> ref = mp3test::ResampleLinear(c.reference, kOutRate);
    const int64_t expected = static_cast<int64_t>(Seconds(half) * kOutRate) + kSkip;
    const int64_t found = FindPiece(piece, ref, expected, kOutRate / 3);
    EXPECT_NEAR(static_cast<double>(found - expected) / kOutRate, 0.0, 0.1);
}

// A seek past the end lands at the end: the file completes at once, and
// the completion comes again after a seek back into it.
TEST(DecoderGraph, ASeekPastTheEndCompletesAndASeekBackPlaysAgain) {
    NAV_NEED_MP3_FILES();
    RecordingOutput out;
    OpenGraph g;
    Render(g, out.sound.get(), mp3Files->at(Mp3Kind::kMono22).mp3);
    int64_t duration = 0;
    ASSERT_EQ(g.graph->GetDuration(&duration), media::kOk);
    ASSERT_EQ(g.graph->SetPositions(2 * duration), media::kOk);
    int64_t position = 0;
    ASSERT_EQ(g.graph->GetCurrentPosition(&position), media::kOk);
    EXPECT_NEAR(Seconds(position), Seconds(duration), 0.001);
    ASSERT_EQ(g.graph->Run(), media::kOk);
    ASSERT_TRUE(g.completed.Wait());
    ASSERT_TRUE(out.sound->WaitForPlaybackSettled(10000));
    EXPECT_LT(out.samples().size() / 2, 2u);

    test::Latch again;
    ASSERT_EQ(g.graph->SetNotify([&again] { again.CountDown(); }), media::kOk);
    ASSERT_EQ(g.graph->SetPositions(duration - media::kUnitsPerSecond / 2), media::kOk);
    ASSERT_TRUE(again.Wait());
    ASSERT_TRUE(out.sound->WaitForPlaybackSettled(10000));
    EXPECT_NEAR(static_cast<double>(out.samples().size() / 2) / kOutRate, 0.5, 0.01);
}

// Paused: nothing more is mixed and the position stays; Run goes on.
TEST(DecoderGraph, PauseHoldsThePositionAndRunGoesOn) {
    NAV_NEED_MP3_FILES();
    RecordingOutput out(platform::SinkPace::kClock);
    OpenGraph g;
    Render(g, out.sound.get(), mp3Files->at(Mp3Kind::kStereo44).mp3);
    ASSERT_EQ(g.graph->Run(), media::kOk);
    ASSERT_TRUE(test::WaitUntil([&] { return out.sound->GetChannelFilled(SoundImp::kMediaChannel) > 0; }));
    // The decoder refills the channel on its own thread: each step waits
    // for it first.
    auto fed = [&] { return out.sound->GetChannelFilled(SoundImp::kMediaChannel) > 0; };
    for (int i = 0; i < 40 && out.frames() < 3 * kOutRate / 4; ++i) {
        ASSERT_TRUE(test::WaitUntil(fed));
        out.Step();
    }
    ASSERT_GE(out.frames(), static_cast<uint64_t>(3 * kOutRate / 4));

    ASSERT_TRUE(test::WaitUntil(fed));
    ASSERT_EQ(g.graph->Pause(), media::kOk);
    int32_t state = -1;
    ASSERT_EQ(g.graph->GetState(0, &state), media::kOk);
    EXPECT_EQ(state, media::kGraphPaused);
    out.Step();  // a pass mixed before the pause is written
    const uint64_t frames = out.frames();
    const uint32_t held = out.sound->GetChannelFilled(SoundImp::kMediaChannel);
    int64_t position = 0;
    ASSERT_EQ(g.graph->GetCurrentPosition(&position), media::kOk);
    EXPECT_GT(Seconds(position), 0.5);
    for (int i = 0; i < 6; ++i) out.Step();
    EXPECT_EQ(out.frames(), frames);
    int64_t later = 0;
    ASSERT_EQ(g.graph->GetCurrentPosition(&later), media::kOk);
    EXPECT_EQ(later, position);
    EXPECT_EQ(out.sound->GetChannelFilled(SoundImp::kMediaChannel), held);
    int32_t code = 0;
    EXPECT_EQ(g.graph->WaitForCompletion(0, &code), media::kTimeout);

    ASSERT_EQ(g.graph->Run(), media::kOk);
    for (int i = 0; i < 40 && out.frames() <= frames; ++i) {
        ASSERT_TRUE(test::WaitUntil(fed));
        out.Step();
    }
    EXPECT_GT(out.frames(), frames);
    ASSERT_EQ(g.graph->GetCurrentPosition(&later), media::kOk);
    EXPECT_GT(later, position);
}

// The level in hundredths of a decibel scales the samples: ducking
// measures -12.5 dB, -10000 is silence.
TEST(DecoderGraph, TheLevelScalesTheSamples) {
    NAV_NEED_MP3_FILES();
    const auto play = [&](int32_t level) {
        RecordingOutput out;
        OpenGraph g;
        Render(g, out.sound.get(), mp3Files->at(Mp3Kind::kStereo44).mp3);
        EXPECT_EQ(g.graph->PutVolume(level), media::kOk);
        EXPECT_EQ(g.graph->Run(), media::kOk);
        EXPECT_TRUE(g.completed.Wait());
        EXPECT_TRUE(out.sound->WaitForPlaybackSettled(10000));
        return out.samples();
    };
    const std::vector<int16_t> full = play(0);
    ASSERT_GT(Rms(full), 1000);
    for (int32_t level : {media::kDuckedLevel, -600}) {
        SCOPED_TRACE(level);
        const std::vector<int16_t> got = play(level);
        ASSERT_EQ(got.size(), full.size());
        EXPECT_NEAR(Db(Rms(got) / Rms(full)), level / 100.0, 0.05);
    }
    const std::vector<int16_t> muted = play(media::kSilentLevel);
    ASSERT_EQ(muted.size(), full.size());
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](int16_t s) { return s == 0; }));
}

// A file that is no MP3, or none at all, does not render and keeps no
// channel; the next file plays.
TEST(DecoderGraph, ADamagedFileDoesNotRenderAndTheNextOnePlays) {
    NAV_NEED_MP3_FILES();
    RecordingOutput out;
    ASSERT_TRUE(platform::DeviceFs::SetRoot(mp3Files->dir()));
    const std::filesystem::path empty = mp3Files->dir() / "empty.mp3";
    std::ofstream(empty).close();
    for (const std::string& path : {DevicePath(mp3Files->Damaged()), DevicePath(empty), std::string("\\none.mp3")}) {
        SCOPED_TRACE(path);
        std::unique_ptr<MediaGraph> graph = DecoderGraphFactory(out.sound.get())();
        EXPECT_EQ(graph->RenderFile(path), media::kCannotRender);
        EXPECT_LT(graph->Run(), 0);
        int64_t duration = 0;
        EXPECT_LT(graph->GetDuration(&duration), 0);
    }
    OpenGraph g;
    Render(g, out.sound.get(), mp3Files->at(Mp3Kind::kMono22).mp3);
    ASSERT_EQ(g.graph->Run(), media::kOk);
    EXPECT_TRUE(g.completed.Wait());
}

// The media channel is the graph's while it exists; a stopped graph ends
// a completion wait at once, a running one only within its time-out.
TEST(DecoderGraph, AGraphHoldsTheMediaChannelUntilItIsReleased) {
    NAV_NEED_MP3_FILES();
    RecordingOutput out(platform::SinkPace::kClock);  // nothing plays unless stepped
    OpenGraph g;
    Render(g, out.sound.get(), mp3Files->at(Mp3Kind::kStereo44).mp3);
    std::unique_ptr<MediaGraph> second = DecoderGraphFactory(out.sound.get())();
    EXPECT_LT(second->RenderFile(DevicePath(mp3Files->at(Mp3Kind::kMono22).mp3)), 0);
    EXPECT_EQ(out.sound->OpenMediaChannel(), -1);

    ASSERT_EQ(g.graph->Run(), media::kOk);
    int32_t code = 0;
    EXPECT_EQ(g.graph->WaitForCompletion(20, &code), media::kTimeout);
    ASSERT_EQ(g.graph->Stop(), media::kOk);
    EXPECT_EQ(g.graph->WaitForCompletion(test::kLostWakeMs, &code), media::kOk);
    EXPECT_NE(code, media::kEventComplete);
    g.graph.reset();
    EXPECT_EQ(out.sound->GetChannelFilled(SoundImp::kMediaChannel), 0u);
    EXPECT_EQ(out.sound->OpenMediaChannel(), SoundImp::kMediaChannel);
}

}  // namespace
}  // namespace nav
