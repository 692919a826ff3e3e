// The voice prompt player: speaks sequences of prompt keys from the voice
// archive and plays the touch beep.
//
// A sequence (up to 16 keys with a caller-chosen type) is decoded from the
// archive's Speex segments into one buffer on the prompt thread and
// streamed, as stereo, into the prompt channel of the sound output while
// the other channels are ducked to 30 %. A newer request replaces the
// queued or playing one unless the refusal rule keeps the current one
// (types 0 and 1 give way only to 2; 2 and 3 only to 2; 5 only to 5;
// 4, 6 and above to anything). The beep thread plays the archive's
// "touch_beep" prompt, at a quarter of its level, on the beep channel.
//
// A missing or damaged archive plays nothing; sequences still come and go.
//
// Threads: PlayPrompts, PlayTouchBeep, GetPlayingId, SetVoice and the
// voice queries from any thread. Decoding runs under the voice lock (so
// SetVoice waits for it); the prompt and beep threads hold their own locks
// only to look at their requests, never while decoding or writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/core/sys_helpers.h"
#include "nav/platform/sync.h"
#include "nav/sound/voice_archive.h"

namespace nav {

class SoundImp;

struct VoicePlayerConfig {
    // Platforms 6 and 7 have no touch beep of ours.
    int32_t platformCode = 0;
    // The host's touch-beep switch, told whenever ours changes.
    std::function<void(bool on)> touchBeepSetting;
};

// Decoded samples, 16-bit mono at 16000 Hz, grown by the archive's growth
// step as a segment needs room.
struct DecodedSamples {
    std::vector<int16_t> samples;  // capacity in samples: samples.size()
    uint32_t lengthBytes = 0;
    uint32_t sampleCount() const { return lengthBytes / 2; }
};

class VoicePlayer final {
public:
    static constexpr int kMaxKeys = 16;
    // Output chunks: 9216 stereo frames.
    static constexpr uint32_t kChunkFrames = 9216;
    // The decoding buffer never grows past this (about 8.7 minutes).
    static constexpr uint32_t kMaxDecodedBytes = 16u << 20;

    explicit VoicePlayer(VoicePlayerConfig config = {});
    // Stops and joins both threads, then closes the archive.
    ~VoicePlayer();
    VoicePlayer(const VoicePlayer&) = delete;
    VoicePlayer& operator=(const VoicePlayer&) = delete;

    // 0 when queued, 1 when refused (the rule above, or more than 16 keys).
    int PlayPrompts(int type, int count, const char* const* keys);
    int PlayPrompts(int type, std::span<const std::string> keys);
    void PlayTouchBeep();
    void SetTouchBeepOn(bool on);
    bool touchBeepOn();
    // The type of the queued or playing sequence, else -1.
    int GetPlayingId();
    // Waits until no sequence is queued or playing (the last chunk handed
    // to the output); false after timeoutMs.
    bool WaitUntilIdle(uint32_t timeoutMs);
    // Appends a key's decoded samples (nothing when the voice lacks it).
    void FillSamples(std::string_view key, DecodedSamples& out);
    // Opens the prompt channel, then the beep channel (primary).
    void AttachSoundOutput(SoundImp* output);
    // Opens the archive at a device path, selects the voice and starts the
    // prompt and beep threads (also when the archive does not open: it
    // then plays nothing). False when the archive could not be used.
    bool OpenArchive(std::string_view devicePath, int voice);
    // A voice outside 0..count - 1 selects voice 0.
    void SetVoice(int voice);

    int voiceIndex();
    int voiceCount();
    // The current voice's entry; empty codes when there is none.
    VoiceEntry CurrentVoice();
    VoiceEntry Voice(int voice);
    // The voice-language index of the current voice.
    int GetLanguageIndex();

private:
    struct SpeexState;

    void PromptThread();
    void BeepThread();
    void SendSequence(ServiceLoop::Hold& hold, const DecodedSamples& decoded);
    bool Grow(DecodedSamples& out, uint32_t needBytes);

    const VoicePlayerConfig config_;

    // The voice lock guards the archive, the file, the decoder and the
    // voice index.
    platform::CriticalSection voiceLock_;
    VoiceArchive archive_;
    FileHandle file_ = kInvalidFileHandle;
    std::vector<uint8_t> segment_;
    std::unique_ptr<SpeexState> speex_;
    int voice_ = 0;

    SoundImp* output_ = nullptr;
    int promptChannel_ = -1;
    int beepChannel_ = -1;

    ServiceLoop prompt_;  // its lock guards the sequence fields
    int type_ = -1;
    int state_ = 0;  // 0 idle, 1 queued, 2 playing
    std::vector<std::string> keys_;

    ServiceLoop beep_;  // its lock guards the beep position
    int32_t beepPosition_ = -1;
    bool touchBeepOn_ = true;
};

// The application's voice player, set while it exists.
extern VoicePlayer* pgVoicePlayer;

}  // namespace nav
