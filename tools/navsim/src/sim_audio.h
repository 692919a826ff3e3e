// The simulated drive's sound: the voice player speaks into the sound
// output, whose headless sink runs on a clock that only the drive moves.
// Every buffer the output hands over is placed on the drive's timeline (at
// the clock's time, or right after the buffer before it), so the recording
// holds each announcement at the moment of the drive it was spoken, and a
// run gives the same bytes every time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/guidance/guide_state.h"
#include "nav/platform/audio_out.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"

namespace nav::navsim {

class SimAudio final {
public:
    static constexpr uint32_t kFramesPerMs = 16;  // 16000 Hz

    SimAudio();
    ~SimAudio();
    SimAudio(const SimAudio&) = delete;
    SimAudio& operator=(const SimAudio&) = delete;

    // Opens the card's voice archive (the device root is set) with the
    // voice; false when there is no archive.
    bool OpenVoices(const char* devicePath);
    VoicePlayer& player() { return player_; }

    // Waits until the voice player has handed its sequence to the output,
    // or cannot hand more until the clock moves, and the playback thread
    // rests.
    void Settle();
    // Moves the clock to ms (from the drive's start), in steps short
    // enough that the output never runs dry while the player has more.
    void AdvanceTo(uint64_t ms);
    // Milliseconds of the drive.
    uint64_t nowMs() const { return clock_.NowMs() - origin_; }
    // Moves on until everything spoken has been played.
    void PlayOut();
    // 16-bit stereo 16 kHz PCM of the timeline, at least up to the clock.
    bool WriteWav(const std::string& path);

private:
    void Place(const int16_t* samples, size_t count);
    // Frames the output has been given beyond the clock.
    uint64_t FramesAhead();

    platform::AudioClock clock_;
    std::mutex timelineMutex_;
    std::vector<int16_t> timeline_;  // interleaved stereo
    uint64_t endFrame_ = 0;
    uint64_t origin_ = 0;  // the clock at the drive's start
    std::unique_ptr<SoundImp> sound_;
    VoicePlayer player_;
};

// What the engine and the recalculation speak through: each list goes to
// the player once it has settled, so whether it is taken does not depend
// on how fast the threads ran; taken lists are kept for the report.
class PromptLog final : public PromptSink {
public:
    explicit PromptLog(SimAudio& audio) : audio_(audio) {}
    int PlayPrompts(int type, int count, const char* const* keys) override;
    // The lists taken since the last call, in order.
    std::vector<std::vector<std::string>> Take();

private:
    SimAudio& audio_;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> taken_;
};

}  // namespace nav::navsim
