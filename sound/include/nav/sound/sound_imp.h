// The sound output: the program's only way to the loudspeaker.
//
// Up to four channels (sample rings of eight playback buffers each) are
// mixed on the playback thread into 16-bit stereo at 16000 samples per
// second and handed to the audio device in four buffers of 0x4800 bytes.
// A channel may duck all others: SetMasterVolume(exempt, level) moves the
// level of every other channel toward the given percentage, by 2 per mixed
// pass (at once while nothing plays), and brings it back by 2 per pass once
// the exempt channel gives nothing. The activity callback hears 1 after
// 500 ms of silence and 0 when sound starts again.
//
// The last channel may be opened as the media channel (music). It is
// heard like any other but is never ducked by SetMasterVolume (the music
// is ducked by its own player) and never counts as activity for the
// activity callback (that callback is what ducks the music).
//
// Channel data is 16-bit stereo frames (4 bytes each, left then right).
//
// Threads: writers (one per channel) call WriteSamples from their own
// thread; every other call may come from any thread. The playback thread
// is the only reader of the rings. The device's done notices only signal.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>

#include "nav/core/service_loop.h"
#include "nav/platform/audio_out.h"
#include "nav/sound/sample_ring.h"

namespace nav {

struct SoundOutputConfig {
    // The platform code: 3 primes the device at the first sound; -5 never
    // sets the device volume; -5, 10 and 13 report voice activity to the
    // host.
    int32_t platformCode = 0;
    // The wave-out volume the output applies to each buffer it writes
    // (two 16-bit halves, left low); null for full volume.
    const std::atomic<uint32_t>* outputVolume = nullptr;
    // The host report of voice activity (platforms -5, 10, 13): 1 when a
    // channel other than the primary one played, 3 when only the primary
    // one did, 0 once the output has gone idle.
    std::function<void(int kind)> notifyVoiceGuidance;
};

class SoundImp final {
public:
    static constexpr uint32_t kBufferSize = 0x4800;
    static constexpr uint32_t kRingBuffers = 8;
    static constexpr int kChannelCount = 4;
    static constexpr int kDeviceBuffers = 4;
    static constexpr uint32_t kIdleReportMs = 500;
    static constexpr uint32_t kSampleRate = 16000;
    static constexpr int kMediaChannel = kChannelCount - 1;

    // Starts the playback thread, which opens the device.
    SoundImp(std::unique_ptr<platform::AudioOut> device, SoundOutputConfig config = {});
    // Stops and joins the playback thread (which closes the device), then
    // frees the rings.
    ~SoundImp();
    SoundImp(const SoundImp&) = delete;
    SoundImp& operator=(const SoundImp&) = delete;

    // 0 when output starts after an idle period, 1 after 500 ms of silence.
    // Called on the playback thread without the output's lock.
    void SetActivityCallback(std::function<void(int)> callback);

    // The lowest free channel 0..3 (with primary set it becomes the
    // primary channel); -1 when all four are open.
    int OpenChannel(bool primary);
    // The media channel (kMediaChannel); -1 when that channel is open.
    int OpenMediaChannel();
    void CloseChannel(int channel);
    uint32_t GetBufferSize() const { return kBufferSize; }
    // Frames per second of every channel and of the device.
    uint32_t GetSampleRate() const { return kSampleRate; }
    // Bytes written to the channel and not yet mixed; 0 for a closed one.
    uint32_t GetChannelFilled(int channel);
    // What one channel holds at once: a longer write is never taken.
    uint32_t GetChannelCapacity() const { return kRingBuffers * kBufferSize; }
    // All or nothing; wakes the playback thread unless it is mixing.
    bool WriteSamples(int channel, const void* bytes, uint32_t length);
    // As WriteSamples without the wake; the length taken (0 or all).
    uint32_t WriteSamplesNoWake(int channel, const void* bytes, uint32_t length);
    void FlushChannel(int channel);
    void SetChannelGain(int channel, int32_t gain);
    int32_t GetChannelGain(int channel);
    // The exempt channel is never ducked; the others move toward level.
    void SetMasterVolume(int exemptChannel, int32_t level);
    void SetChannelPriority(int channel, uint8_t value);
    uint8_t GetChannelPriority(int channel);
    // 1 holds the channel (its samples stay buffered); anything else
    // releases it.
    void SetChannelHold(int channel, int hold);

    // ---- Observation (tests, benchmarks) ----------------------------------
    int32_t duckLevel();
    // Where the playback thread waits.
    enum class Waiting { kNone, kDeviceBuffer, kIdleTimer, kIdle };
    // Waits (real time) until the playback thread has entered a wait of
    // this kind after the call began, or already sits in one that nothing
    // has woken since; false after timeoutMs.
    bool WaitForPlaybackWait(Waiting kind, uint32_t timeoutMs);
    // As WaitForPlaybackWait for any of the waits.
    bool WaitForPlaybackSettled(uint32_t timeoutMs);

private:
    struct Header {
        platform::WaveBuffer wave;
        std::unique_ptr<uint8_t[]> bytes;
    };

    void PlaybackThread();
    // counted: a channel other than the media channel gave samples.
    int MixPass(int16_t* mix, bool* nonPrimaryPlayed, bool* counted);
    void Prime();
    // Waits for a wake (or quit) for at most ms on the device's clock;
    // false when the time ran out.
    bool WaitForWake(ServiceLoop::Hold& hold, uint32_t ms, uint64_t seenWake);
    void WaitForWakeUnlimited(ServiceLoop::Hold& hold, uint64_t seenWake);
    void Signal();  // with the lock held
    void NoteWaiting(Waiting kind);
    uint32_t OutputVolume() const;
    bool ReportsToHost() const;
    void ReportToHost(int kind);
    std::shared_ptr<SampleRing> Ring(int channel);

    const SoundOutputConfig config_;
    std::unique_ptr<platform::AudioOut> device_;
    platform::AudioClock* clock_ = nullptr;
    int clockListener_ = 0;

    ServiceLoop loop_;  // its lock is the output lock
    std::condition_variable_any waitingChanged_;
    // Guarded by the loop's lock.
    std::array<std::shared_ptr<SampleRing>, kChannelCount> rings_{};
    int primary_ = -1;
    int media_ = -1;
    int exempt_ = -1;
    int32_t level_ = 100;
    int32_t target_ = 100;
    bool rising_ = false;
    bool busy_ = true;
    uint64_t wakes_ = 0;
    uint64_t clockTicks_ = 0;
    Waiting waiting_ = Waiting::kNone;
    uint64_t enteredWakes_ = 0;  // wakes_ and clockTicks_ when the wait began
    uint64_t enteredTicks_ = 0;
    std::function<void(int)> activity_;

    // Playback thread only.
    std::array<Header, kDeviceBuffers> headers_;
    std::array<std::unique_ptr<int16_t[]>, kChannelCount> scratch_;
    bool idleReported_ = false;
    // Frames mixed with only the media channel heard since the last
    // counted sound.
    uint64_t mediaOnlyFrames_ = 0;
    int hostReport_ = -1;
};

// The application's sound output, set while it exists.
extern SoundImp* pSoundImp;

}  // namespace nav
