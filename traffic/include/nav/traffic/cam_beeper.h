// The camera alert beeper: the short beep that goes with speed-camera
// alerts, either again and again at a fixed period for as long as an alert
// lasts, or a counted one, two or three times.
//
// Two sounds, a hard and a soft beep, come from the voice archive under
// "cam_hardbeep" and "cam_softbeep"; they are decoded once by Open into
// stereo buffers rounded up to whole buffers of the sound output (the rest
// silence) and played on a channel of the beeper's own from its own
// thread. While the voice player speaks a camera announcement (a sequence
// of type 1) no beep is written; the thread looks again every second.
// A beep longer than the channel's ring (a card may carry one) is fed to
// it in pieces as playback makes room; Stop and switching the sound off end
// it at once, as they end any beeping.
//
// Threads: every call from any thread (the user-interface thread, start-up,
// the settings page). One lock guards the period, the count and the
// selected sound; the thread never holds it while it writes or sleeps.
// Destruction stops and joins the thread, then closes the channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/sound/voice_player.h"

namespace nav {

class SoundImp;

// What the beeper needs of the sound output.
class BeepSoundOutput {
public:
    virtual ~BeepSoundOutput() = default;
    virtual uint32_t GetBufferSize() = 0;
    // The most a channel holds at once (bytes), 0 when it has no limit. A
    // beep longer than this can never be taken whole.
    virtual uint32_t GetChannelCapacity() { return 0; }
    // A channel that is not the primary one; -1 when none is free.
    virtual int OpenChannel() = 0;
    virtual void CloseChannel(int channel) = 0;
    // All or nothing.
    virtual bool WriteSamples(int channel, const void* bytes, uint32_t length) = 0;
    virtual void SetChannelGain(int channel, int32_t gain) = 0;
};

// What the beeper needs of the voice player.
class BeepVoiceSource {
public:
    virtual ~BeepVoiceSource() = default;
    virtual void FillSamples(std::string_view key, DecodedSamples& out) = 0;
    // The type of the sequence queued or playing, else -1.
    virtual int GetPlayingId() = 0;
};

class CamBeeper final {
public:
    static constexpr int kHardBeep = 0;
    static constexpr int kSoftBeep = 1;
    // While a camera announcement is spoken the thread looks again after
    // this long.
    static constexpr uint32_t kAnnouncementPauseMs = 1000;
    // A counted beep the output cannot take whole, or the rest of a beep
    // longer than the channel's ring, is offered again after this long.
    static constexpr uint32_t kRetryMs = 10;

    CamBeeper();
    ~CamBeeper();
    CamBeeper(const CamBeeper&) = delete;
    CamBeeper& operator=(const CamBeeper&) = delete;

    // Decodes both beeps, opens the beeper's channel and starts its thread:
    // 0. Once only.
    int Open(SoundImp* output, VoicePlayer* voices);
    // The same over the seams (tests); the beeper does not own them.
    int Open(BeepSoundOutput* output, BeepVoiceSource* voices);

    // 0 stops any beeping and refuses repeated and unforced counted beeps.
    void SetSoundOn(int on);
    bool IsPlaying();
    // One beep now, then one every period ms until Stop. A new period
    // while beeping takes effect after the current wait.
    void PlayRepeated(int32_t periodMs);
    void Stop();
    // 0..100; anything above is ignored.
    void SetVolume(int32_t volume);
    // kHardBeep or kSoftBeep; anything else is ignored.
    void SelectSound(int32_t sound);
    // One, two or three beeps; refused while sound is off unless forced.
    void PlayPattern1(int force) { PlayCounted(1, force); }
    void PlayPattern2(int force) { PlayCounted(2, force); }
    void PlayPattern3(int force) { PlayCounted(3, force); }

    // The channel Open got (-1 before, or when none was free).
    int channel() const { return channel_; }
    // Byte size of a decoded beep's buffer (0 hard, 1 soft).
    uint32_t sampleBytes(int sound) const { return static_cast<uint32_t>(samples_[sound & 1].size()); }

private:
    void PlayCounted(uint8_t count, int force);
    void ThreadProc();
    void Decode(std::string_view key, uint32_t bufferSize, std::vector<uint8_t>* out);
    // Writes one beep, without the lock (hold is let go again before it
    // returns). True when all of it went in; false when the first write
    // was refused and retryStart is not set, or when a stop (stops_ moved
    // on from `stops`) or the shut-down ended it.
    bool PlayBeep(ServiceLoop::Hold& hold, int channel, const std::vector<uint8_t>& beep,
                  bool retryStart, uint64_t stops);

    std::unique_ptr<BeepSoundOutput> ownedOutput_;
    std::unique_ptr<BeepVoiceSource> ownedVoices_;
    BeepSoundOutput* output_ = nullptr;
    BeepVoiceSource* voices_ = nullptr;
    int channel_ = -1;
    uint32_t capacity_ = 0;    // the channel's ring in bytes; 0 no limit
    uint32_t pieceBytes_ = 4;  // what a long beep is fed in once started
    std::vector<uint8_t> samples_[2];
    std::atomic<bool> soundOn_{true};

    ServiceLoop loop_;  // its lock guards the four below
    int32_t period_ = -1;
    uint8_t beepCount_ = 0;
    int32_t selected_ = kHardBeep;
    uint64_t wakes_ = 0;  // counts the thread's wake-ups
    uint64_t stops_ = 0;  // counts Stop calls: a beep under way ends
    void Wake();          // with the lock held
};

// The program's beeper (null before start-up creates it and after
// shut-down).
extern CamBeeper* pgCamBeeper;

}  // namespace nav
