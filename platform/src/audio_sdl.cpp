// The SDL2 default audio device. SDL pulls samples from its own thread;
// written buffers wait in a queue (copied with the volumes applied) and
// each is marked done once the device has taken its last byte.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "nav/platform/audio_out.h"
#include "nav/platform/debug_out.h"

namespace nav::platform {

namespace {

// The mutex guards the queue, format, volume and done callback, which callers share with SDL's
// audio thread. The callback is copied under the lock but called after it is released, so it may
// call Write or SetVolume without deadlocking on the non-recursive mutex.
class SdlAudioOut final : public AudioOut {
public:
    ~SdlAudioOut() override {
        // The device must be gone before the subsystem quits, since its pull callback uses this
        // object.
        Close();
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool InitSubsystem() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        // Set before the driver check, so the destructor undoes the init even when this method
        // then returns false.
        subsystem_ = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver == nullptr || SDL_strcasecmp(driver, "dummy") == 0 ||
            SDL_strcasecmp(driver, "disk") == 0) {
            return false;
        }
        // SDL returns -1 when it cannot list the devices; that still counts as usable, only a
        // definite zero does not.
        return SDL_GetNumAudioDevices(0) != 0;
    }

    bool Open(const AudioFormat& format, DoneFn done) override {
        // Checked before Close, so an unsupported format leaves an already open device playing.
        if (format.bitsPerSample != 16) return false;
        Close();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.sampleRate);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = 1024;
        want.callback = &SdlAudioOut::Pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // With no allowed changes (the last 0), SDL converts to the wanted format itself, so
        // "have" needs no check.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            DebugWrite(std::string("audio: SDL_OpenAudioDevice: ") + SDL_GetError());
            return false;
        }
        {
            // A new device starts paused, so format and callback are in place before the first
            // pull.
            std::lock_guard lk(mutex_);
            format_ = format;
            done_ = std::move(done);
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // Keeps the caller's pointer until the buffer is marked done, so the WaveBuffer must live that
    // long. Without a device it is marked done at once and the callback is not called.
    bool Write(WaveBuffer* buffer) override {
        std::lock_guard lk(mutex_);
        if (device_ == 0) {
            buffer->done = true;
            return false;
        }
        buffer->done = false;
        Queued q;
        q.buffer = buffer;
        q.samples.resize(buffer->length / 2);
        std::memcpy(q.samples.data(), buffer->data, q.samples.size() * 2);
        // Volumes are mixed in here, so a later SetVolume does not change buffers already queued.
        ApplyVolume(q.samples.data(), q.samples.size(), format_.channels, volume_, GetSystemVolume());
        queue_.push_back(std::move(q));
        return true;
    }

    void SetVolume(uint32_t leftRight) override {
        std::lock_guard lk(mutex_);
        volume_ = leftRight;
    }

    // Gives back every queued buffer unplayed, with one callback for the whole batch and none if
    // the queue was empty.
    void Reset() override {
        DoneFn done;
        bool any = false;
        {
            std::lock_guard lk(mutex_);
            for (Queued& q : queue_) q.buffer->done = true;
            any = !queue_.empty();
            queue_.clear();
            done = done_;
        }
        if (any && done) done();
    }

    void Close() override {
        if (device_ != 0) {
            // Waits for a running pull to end.
            SDL_CloseAudioDevice(device_);
        }
        Reset();
        std::lock_guard lk(mutex_);
        device_ = 0;
    }

private:
    struct Queued {
        WaveBuffer* buffer = nullptr;
        std::vector<int16_t> samples;
        size_t taken = 0;
    };

    static void Pull(void* self, Uint8* stream, int len) {
        static_cast<SdlAudioOut*>(self)->Fill(stream, static_cast<size_t>(len));
    }

    void Fill(Uint8* stream, size_t len) {
        size_t filled = 0;
        bool anyDone = false;
        DoneFn done;
        {
            std::lock_guard lk(mutex_);
            // Copies whole 16-bit samples, across buffers if needed. With len 4096 and a front
            // buffer of 1000 samples, 2000 bytes are copied, the buffer is popped and the next one
            // supplies up to 2096.
            while (filled + 1 < len && !queue_.empty()) {
                Queued& q = queue_.front();
                const size_t left = (q.samples.size() - q.taken) * 2;
                const size_t n = std::min(left, (len - filled) & ~size_t{1});
                std::memcpy(stream + filled, reinterpret_cast<const uint8_t*>(q.samples.data()) + q.taken * 2, n);
                filled += n;
                q.taken += n / 2;
                if (q.taken >= q.samples.size()) {
                    q.buffer->done = true;
                    queue_.pop_front();
                    anyDone = true;
                }
            }
            done = done_;
        }
        // Whatever the queue could not fill becomes silence.
        if (filled < len) std::memset(stream + filled, 0, len - filled);
        if (anyDone && done) done();
    }

    std::mutex mutex_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    AudioFormat format_;
    DoneFn done_;
    uint32_t volume_ = 0xFFFFFFFFu;
    std::deque<Queued> queue_;
};

}  // namespace

std::unique_ptr<AudioOut> CreateSdlAudioOut() {
    auto out = std::make_unique<SdlAudioOut>();
    if (!out->InitSubsystem()) return nullptr;
    return out;
}

}  // namespace nav::platform
