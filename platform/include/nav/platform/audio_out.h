// The wave-out device: the program's sound leaves through one of these.
//
// The owner hands whole buffers to the device (Write) and learns when each
// has been consumed: the device sets the buffer's done mark and then calls
// the done function, which may run on any thread and must only signal.
// The owner keeps a buffer alive and unchanged from Write until it is done
// (Reset and Close mark every written buffer done at once).
//
// Back ends:
//   - the SDL2 default audio device (CreateSdlAudioOut), when one exists;
//   - the headless sink (CreateHeadlessAudioOut) for tests, headless runs
//     and machines without a device: it marks buffers done at once, paced
//     at the format's byte rate, or on an AudioClock that the test moves,
//     and can append what it is given (not the priming silence) to a
//     16-bit PCM WAV file; a paced sink records on its clock's timeline,
//     the quiet time between buffers and up to Close as silence.
//
// Volume: the device volume (SetVolume) and the host's system mixer value
// (SetSystemVolume) both scale the samples as the device takes them; each
// is two 16-bit halves, left in the low half, 0xFFFF full.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace nav::platform {

struct AudioFormat {
    uint32_t sampleRate = 16000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;  // signed 16-bit little-endian only
    uint32_t BytesPerSecond() const { return sampleRate * channels * (bitsPerSample / 8u); }
};

// One buffer as a wave-out header.
struct WaveBuffer {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Silence written only to start the device; a recording leaves it out.
    bool priming = false;
    std::atomic<bool> done{true};
};

// A clock that tests move by hand. A headless sink paced on it finishes
// buffers when the clock passes their time; other waits on it (the sound
// output's idle timer) watch it through listeners.
class AudioClock final {
public:
    uint64_t NowMs() const;
    // Moves the clock on, then calls every listener (outside the clock's
    // lock, on the caller's thread).
    void Advance(uint64_t ms);
    // A listener called after each move; answers an id for RemoveListener.
    int AddListener(std::function<void()> listener);
    // After it returns the listener is not running and is never called again.
    void RemoveListener(int id);

private:
    mutable std::mutex mutex_;
    std::mutex callMutex_;  // held while listeners run
    uint64_t now_ = 0;
    int nextId_ = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
};

class AudioOut {
public:
    using DoneFn = std::function<void()>;

    virtual ~AudioOut() = default;

    // Opens the device for the format; false when it cannot play it.
    virtual bool Open(const AudioFormat& format, DoneFn done) = 0;
    // Queues a buffer after those written before; clears its done mark.
    // False (and the buffer marked done) when the device is not open.
    virtual bool Write(WaveBuffer* buffer) = 0;
    // The device volume applied to buffers written from now on.
    virtual void SetVolume(uint32_t leftRight) = 0;
    // Stops playing: every written buffer is done.
    virtual void Reset() = 0;
    // Reset, then closes the device. Open may follow.
    virtual void Close() = 0;
    // The clock the device is paced on; null for real time.
    virtual AudioClock* clock() { return nullptr; }
};

// How the headless sink finishes buffers.
enum class SinkPace {
    kAtOnce,    // done inside Write
    kRealTime,  // done at the format's byte rate on the real clock
    kClock,     // done at the format's byte rate on an AudioClock
};

struct HeadlessAudioOptions {
    SinkPace pace = SinkPace::kRealTime;
    AudioClock* clock = nullptr;       // for kClock; must outlive the sink
    std::filesystem::path wavPath;     // host path of the recording; empty for none
};

// What a headless sink has been given so far.
struct SinkStats {
    uint64_t buffers = 0;         // written, priming included
    uint64_t primingBuffers = 0;
    uint64_t recordedFrames = 0;  // frames of the non-priming buffers
};

class HeadlessAudioOut : public AudioOut {
public:
    // Called on the writer's thread for every non-priming buffer, with
    // the samples as the device takes them (volumes applied).
    using Observer = std::function<void(const int16_t* samples, size_t count)>;

    virtual SinkStats stats() const = 0;
    virtual void SetObserver(Observer observer) = 0;
    // False when a recording was asked for and could not be written.
    virtual bool recordingOk() const = 0;
};

std::unique_ptr<HeadlessAudioOut> CreateHeadlessAudioOut(const HeadlessAudioOptions& options);

// The SDL2 default output device, or null when the machine has none.
// The device is opened by Open.
std::unique_ptr<AudioOut> CreateSdlAudioOut();

// The host's system mixer value (the volume of "no device"), full at
// start. Every back end applies it. Setting it fails, leaving the value
// as it was, when the host's mixer refuses (HostConfig::mixerRefuses).
uint32_t GetSystemVolume();
bool SetSystemVolume(uint32_t leftRight);

// Scales interleaved stereo samples by a device volume and the system
// volume (two 16-bit halves each; 0xFFFF leaves a sample unchanged).
void ApplyVolume(int16_t* samples, size_t count, uint16_t channels, uint32_t deviceVolume,
                 uint32_t systemVolume);

}  // namespace nav::platform
