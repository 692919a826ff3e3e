#include "sim_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace nav::navsim {

namespace {

constexpr uint64_t kStepMs = 100;
// A buffer of the output: 0x4800 bytes of stereo frames.
constexpr uint64_t kBufferFrames = SoundImp::kBufferSize / 4;
// Real time a busy player is given to decode and hand over its sequence.
constexpr uint32_t kHandOverMs = 100;
constexpr uint32_t kSettleLimitMs = 20000;

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SimAudio::SimAudio() {
    auto sink = platform::CreateHeadlessAudioOut({platform::SinkPace::kClock, &clock_, {}});
    sink->SetObserver([this](const int16_t* s, size_t n) { Place(s, n); });
    sound_ = std::make_unique<SoundImp>(std::move(sink));
    player_.AttachSoundOutput(sound_.get());
    // The output starts its device with silence that the recording leaves
    // out; the drive's time starts once the device has played it, so the
    // first words are not held back behind it.
    for (int i = 0; i < SoundImp::kDeviceBuffers; ++i) {
        sound_->WaitForPlaybackSettled(kSettleLimitMs);
        clock_.Advance(kBufferFrames / kFramesPerMs);
    }
    sound_->WaitForPlaybackSettled(kSettleLimitMs);
    origin_ = clock_.NowMs();
}

SimAudio::~SimAudio() = default;

bool SimAudio::OpenVoices(const char* devicePath) { return player_.OpenArchive(devicePath, 0); }

void SimAudio::Place(const int16_t* samples, size_t count) {
    // Called by the sink as it takes a buffer: the buffer plays from the
    // clock's time, or after the one before it when that has not ended.
    std::lock_guard lk(timelineMutex_);
    const uint64_t start = std::max(endFrame_, (clock_.NowMs() - origin_) * kFramesPerMs);
    const size_t at = static_cast<size_t>(start * 2);
    if (timeline_.size() < at + count) timeline_.resize(at + count, 0);
    std::memcpy(timeline_.data() + at, samples, count * sizeof(int16_t));
    endFrame_ = start + count / 2;
}

uint64_t SimAudio::FramesAhead() {
    std::lock_guard lk(timelineMutex_);
    const uint64_t now = (clock_.NowMs() - origin_) * kFramesPerMs;
    return endFrame_ > now ? endFrame_ - now : 0;
}

void SimAudio::Settle() {
    // A player that is still busy once the output holds three buffers
    // ahead of the clock waits for room; it is given a moment to hand over
    // what fits, then the clock may move.
    for (uint32_t waited = 0; waited < kSettleLimitMs; waited += kHandOverMs) {
        if (player_.WaitUntilIdle(0)) break;
        const bool full = FramesAhead() >= 3 * kBufferFrames;
        if (player_.WaitUntilIdle(kHandOverMs)) break;
        if (full) break;
    }
    sound_->WaitForPlaybackSettled(kSettleLimitMs);
}

void SimAudio::AdvanceTo(uint64_t ms) {
    while (nowMs() < ms) {
        Settle();
        clock_.Advance(std::min(kStepMs, ms - nowMs()));
    }
    Settle();
}

void SimAudio::PlayOut() {
    // At most two minutes past the end.
    for (int i = 0; i < 1200; ++i) {
        Settle();
        if (player_.WaitUntilIdle(0) && FramesAhead() == 0) break;
        AdvanceTo(nowMs() + kStepMs);
    }
}

bool SimAudio::WriteWav(const std::string& path) {
    std::vector<int16_t> samples;
    {
        std::lock_guard lk(timelineMutex_);
        samples = timeline_;
    }
    samples.resize(std::max<size_t>(samples.size(), static_cast<size_t>(nowMs() * kFramesPerMs * 2)), 0);
    const uint64_t dataBytes = samples.size() * 2;
    if (dataBytes > 0xFFFFFFFFu - 36) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, 2);
    PutLe32(h + 24, 16000);
    PutLe32(h + 28, 64000);
    PutLe16(h + 32, 4);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, static_cast<uint32_t>(dataBytes));
    std::vector<uint8_t> bytes(static_cast<size_t>(dataBytes));
    for (size_t i = 0; i < samples.size(); ++i) PutLe16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int PromptLog::PlayPrompts(int type, int count, const char* const* keys) {
    audio_.Settle();
    if (audio_.player().PlayPrompts(type, count, keys) != 0) return 1;
    std::vector<std::string> list(keys, keys + count);
    std::lock_guard lk(mutex_);
    taken_.push_back(std::move(list));
    return 0;
}

std::vector<std::vector<std::string>> PromptLog::Take() {
    std::lock_guard lk(mutex_);
    return std::exchange(taken_, {});
}

}  // namespace nav::navsim
