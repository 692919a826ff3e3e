// A sound output on a headless sink paced by a hand-moved clock, with
// every mixed buffer kept for inspection.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "nav/platform/audio_out.h"
#include "nav/sound/sound_imp.h"

namespace nav::test {

class SoundRig {
    // Declared first: the playback thread writes them until the output goes.
    std::mutex mutex_;
    std::vector<std::vector<int16_t>> buffers_;
    platform::HeadlessAudioOut* sink_ = nullptr;

public:
    // One device buffer of 0x4800 bytes lasts 288 ms at 64000 bytes/s.
    static constexpr uint64_t kBufferMs = 288;

    explicit SoundRig(SoundOutputConfig config = {}) {
        auto sink = platform::CreateHeadlessAudioOut({platform::SinkPace::kClock, &clock, {}});
        sink_ = sink.get();
        sink_->SetObserver([this](const int16_t* s, size_t n) {
            std::lock_guard lk(mutex_);
            buffers_.emplace_back(s, s + n);
        });
        sound = std::make_unique<SoundImp>(std::move(sink), std::move(config));
    }

    // Lets the playback thread come to rest, then moves the clock.
    void Step(uint64_t ms = kBufferMs) {
        ASSERT_TRUE(sound->WaitForPlaybackSettled(10000));
        clock.Advance(ms);
        ASSERT_TRUE(sound->WaitForPlaybackSettled(10000));
    }

    // Steps until n mixed buffers have been written (at most limit steps).
    void PumpBuffers(size_t n, int limit = 200) {
        for (int i = 0; i < limit && buffers().size() < n; ++i) Step();
        ASSERT_GE(buffers().size(), n);
    }

    std::vector<std::vector<int16_t>> buffers() {
        std::lock_guard lk(mutex_);
        return buffers_;
    }
    platform::SinkStats stats() const { return sink_->stats(); }

    platform::AudioClock clock;
    std::unique_ptr<SoundImp> sound;
};

// n stereo frames with the same value in both halves.
inline std::vector<int16_t> Constant(size_t frames, int16_t value) {
    return std::vector<int16_t>(frames * 2, value);
}

inline constexpr size_t kFramesPerBuffer = SoundImp::kBufferSize / 4;

}  // namespace nav::test
