// The headless sink, the hand-moved clock and the volume arithmetic.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>

#include "nav/platform/audio_out.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/host_device.h"
#include "nav/platform/sync.h"
#include "nav/platform/thread.h"

namespace nav::platform {

namespace {

// Holds two 16-bit levels, left in the low half and right in the high half, both full at the
// start. It is shared by the whole process, and each recorded buffer reads it once when it is
// written.
std::atomic<uint32_t> gSystemVolume{0xFFFFFFFFu};

// Full level is 0xFFFF and returns the sample untouched. The product fits in 32 bits even at the
// extreme: -32768 * 65534 is -2147418112. The division rounds toward zero, so 1000 at 0x8000 gives
// 500 and -1000 gives -500.
int16_t Scale(int16_t s, uint32_t v16) {
    if (v16 == 0xFFFF) return s;
    return static_cast<int16_t>(static_cast<int32_t>(s) * static_cast<int32_t>(v16) / 0xFFFF);
}

// Writes byte by byte, so the file is little-endian whatever the host's byte order.
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 16-bit PCM WAV file whose sizes are brought up to date after every
// append, so an interrupted run still leaves a readable file.
class WavWriter {
public:
    bool Open(const std::filesystem::path& path, const AudioFormat& format) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) return false;
        uint8_t h[44] = {};
        std::memcpy(h, "RIFF", 4);
        // The RIFF size counts everything after its own field: the 44-byte header less 8 is 36, to
        // which Append adds the data bytes.
        PutLe32(h + 4, 36);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutLe32(h + 16, 16);
        PutLe16(h + 20, 1);
        PutLe16(h + 22, format.channels);
        PutLe32(h + 24, format.sampleRate);
        PutLe32(h + 28, format.BytesPerSecond());
        PutLe16(h + 32, static_cast<uint16_t>(format.channels * (format.bitsPerSample / 8)));
        PutLe16(h + 34, format.bitsPerSample);
        std::memcpy(h + 36, "data", 4);
        PutLe32(h + 40, 0);
        ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
        return ok_;
    }
    void Append(const int16_t* samples, size_t count) {
        if (!file_ || !ok_) return;
        std::vector<uint8_t> bytes(count * 2);
        for (size_t i = 0; i < count; ++i) PutLe16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
        // The RIFF size, 36 plus the data, must fit in 32 bits. An append that would pass the
        // limit is dropped whole and ends the recording, leaving the sizes last written in step
        // with the data.
        if (dataBytes_ + bytes.size() > 0xFFFFFFFFu - 36) {
            ok_ = false;
            return;
        }
        ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
        dataBytes_ += bytes.size();
        // Both size fields are patched in place: 200 bytes of data in all give 236 at offset 4 and
        // 200 at offset 40. The final seek to the end is needed because the next append writes at
        // the current position.
        uint8_t n[4];
        PutLe32(n, static_cast<uint32_t>(36 + dataBytes_));
        ok_ = ok_ && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(n, 1, 4, file_) == 4;
        PutLe32(n, static_cast<uint32_t>(dataBytes_));
        ok_ = ok_ && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(n, 1, 4, file_) == 4;
        ok_ = ok_ && std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
    }
    void Close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    bool ok() const { return ok_; }

private:
    FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    bool ok_ = true;
};

// Plays nothing: Write scales and records the samples at once, then works out when a device would
// have finished the buffer. Depending on the pace, the buffer is completed inside Write, by the
// pacer thread, or by a listener on the hand-moved clock; the last two go through FinishDue. The
// mutex guards the queue and the timeline, and the done callback is called with it released, so
// the callback may write the next buffer.
class Sink final : public HeadlessAudioOut {
public:
    explicit Sink(const HeadlessAudioOptions& options) : options_(options) {
        // Without a clock the kClock pace cannot work. Falling back here lets the other methods
        // use options_.clock unchecked whenever the pace is kClock.
        if (options_.pace == SinkPace::kClock && options_.clock == nullptr) {
            options_.pace = SinkPace::kAtOnce;
        }
    }
    ~Sink() override { Close(); }

    bool Open(const AudioFormat& format, DoneFn done) override {
        if (format.bitsPerSample != 16 || format.channels == 0 || format.sampleRate == 0) {
            return false;
        }
        // Comes after the format check, so a refused format leaves a session that is already open
        // running.
        Close();
        {
            std::lock_guard lk(mutex_);
            format_ = format;
            done_ = std::move(done);
            open_ = true;
            // Must be cleared before the pacer starts, or PaceLoop would return at once.
            stop_ = false;
            lastDueUs_ = 0;
            recordedUntilUs_ = NowUs();
        }
        // A file that cannot be created does not fail Open; playback goes on and recordingOk
        // reports it.
        if (!options_.wavPath.empty() && !wav_.Open(options_.wavPath, format)) {
            DebugWrite("audio: cannot write " + options_.wavPath.string());
            wavFailed_ = true;
        }
        if (options_.pace == SinkPace::kRealTime) {
            pacer_ = std::make_unique<Thread>();
            pacer_->Start([this] {
                PaceLoop();
                return 0u;
            });
        } else if (options_.pace == SinkPace::kClock) {
            listener_ = options_.clock->AddListener([this] { FinishDue(); });
        }
        return true;
    }

    bool Write(WaveBuffer* buffer) override {
        std::unique_lock lk(mutex_);
        if (!open_) {
            // Marked done so that nobody waits for a buffer that was never queued.
            buffer->done = true;
            return false;
        }
        buffer->done = false;
        ++stats_.buffers;
        const uint64_t now = NowUs();
        // A buffer starts when the one before it ends, or now if the queue has run dry. With 100
        // ms buffers written together at 5000 ms, the first is due at 5100 ms and the second at
        // 5200 ms.
        const uint64_t start = lastDueUs_ > now ? lastDueUs_ : now;
        // A priming buffer takes up time but leaves recordedUntilUs_ alone, so under a timed pace
        // the next recorded buffer fills that time with silence.
        if (buffer->priming) {
            ++stats_.primingBuffers;
        } else {
            const size_t count = buffer->length / 2;
            stats_.recordedFrames += count / format_.channels;
            if (options_.wavPath.empty() && !observer_) {
                // nothing records the samples
            } else {
                // The volume is applied to a copy; the caller's samples stay as they were.
                scratch_.resize(count);
                std::memcpy(scratch_.data(), buffer->data, count * 2);
                ApplyVolume(scratch_.data(), count, format_.channels, volume_, GetSystemVolume());
                // The recording keeps the device's timeline: the quiet
                // time before the buffer plays is recorded as silence.
                RecordSilenceUntil(start);
                wav_.Append(scratch_.data(), count);
                recordedUntilUs_ = std::max(recordedUntilUs_, start + DurationUs(buffer->length));
                // Runs with the mutex held, so an observer must not call back into the sink's
                // locking methods.
                if (observer_) observer_(scratch_.data(), count);
            }
        }
        if (options_.pace == SinkPace::kAtOnce) {
            buffer->done = true;
            DoneFn done = done_;
            lk.unlock();
            if (done) done();
            return true;
        }
        lastDueUs_ = start + DurationUs(buffer->length);
        // Only the pointer is queued; the buffer must stay valid until it is marked done.
        queue_.push_back({buffer, lastDueUs_});
        lk.unlock();
        if (options_.pace == SinkPace::kRealTime) {
            wake_.notify_all();
        } else {
            // A buffer of zero length is due already and would otherwise wait for the next
            // Advance.
            FinishDue();
        }
        return true;
    }

    // Affects only buffers written afterwards, since scaling happens in Write.
    void SetVolume(uint32_t leftRight) override {
        std::lock_guard lk(mutex_);
        volume_ = leftRight;
    }

    void Reset() override {
        DoneFn done;
        bool any = false;
        {
            std::lock_guard lk(mutex_);
            for (Pending& p : queue_) p.buffer->done = true;
            any = !queue_.empty();
            queue_.clear();
            // Forgets the dropped buffers' time, so the next buffer starts now. Samples already
            // recorded stay in the file.
            lastDueUs_ = 0;
            done = done_;
        }
        if (any && done) done();
    }

    void Close() override {
        Reset();
        bool wasOpen = false;
        {
            std::lock_guard lk(mutex_);
            wasOpen = open_;
            stop_ = true;
            open_ = false;
        }
        wake_.notify_all();
        // Joined without the mutex, which PaceLoop needs in order to see stop_ and leave.
        if (pacer_) {
            pacer_->Join();
            pacer_.reset();
        }
        if (listener_ != 0) {
            options_.clock->RemoveListener(listener_);
            listener_ = 0;
        }
        {
            // The recording lasts as long as the device was open.
            std::lock_guard lk(mutex_);
            // wasOpen keeps a repeated Close from adding more silence.
            if (wasOpen && !options_.wavPath.empty()) RecordSilenceUntil(NowUs());
        }
        wav_.Close();
    }

    AudioClock* clock() override { return options_.pace == SinkPace::kClock ? options_.clock : nullptr; }

    SinkStats stats() const override {
        std::lock_guard lk(mutex_);
        return stats_;
    }
    void SetObserver(Observer observer) override {
        std::lock_guard lk(mutex_);
        observer_ = std::move(observer);
    }
    // A failed fopen leaves the writer's own ok() true, hence the separate flag.
    bool recordingOk() const override { return !wavFailed_ && wav_.ok(); }

private:
    struct Pending {
        WaveBuffer* buffer;
        uint64_t dueUs;
    };

    uint64_t NowUs() const {
        if (options_.pace == SinkPace::kClock) return options_.clock->NowMs() * 1000;
        return MonotonicMs() * 1000;
    }

    // Widened to 64 bits before multiplying: 17640 bytes times 1000000 overflows 32 bits. At
    // 176400 bytes per second the result is 100000 us.
    uint64_t DurationUs(uint32_t bytes) const { return uint64_t{bytes} * 1000000u / format_.BytesPerSecond(); }

    // Silence in the recording from where it ends up to the time given;
    // a sink that finishes buffers at once has no timeline. Caller holds
    // the mutex.
    void RecordSilenceUntil(uint64_t us) {
        // The comparison also keeps the unsigned subtraction below from wrapping.
        if (options_.pace == SinkPace::kAtOnce || us <= recordedUntilUs_ || format_.channels == 0) return;
        uint64_t frames = (us - recordedUntilUs_) * format_.sampleRate / 1000000u;
        recordedUntilUs_ = us;
        // One second of silence is reused for longer gaps: 2.5 s at 8000 Hz is 20000 frames,
        // appended as 8000, 8000 and 4000.
        const std::vector<int16_t> quiet(size_t{format_.sampleRate} * format_.channels, 0);
        while (frames > 0 && wav_.ok()) {
            const uint64_t n = std::min<uint64_t>(frames, format_.sampleRate);
            wav_.Append(quiet.data(), static_cast<size_t>(n) * format_.channels);
            frames -= n;
        }
    }

    // Marks every buffer whose time has come done, then signals once.
    void FinishDue() {
        DoneFn done;
        bool any = false;
        {
            std::lock_guard lk(mutex_);
            const uint64_t now = NowUs();
            // Due times never decrease along the queue, so checking the front is enough. Several
            // buffers may finish under one signal, so the receiver has to look at each buffer's
            // done flag.
            while (!queue_.empty() && queue_.front().dueUs <= now) {
                queue_.front().buffer->done = true;
                queue_.pop_front();
                any = true;
            }
            done = done_;
        }
        if (any && done) done();
    }

    void PaceLoop() {
        std::unique_lock lk(mutex_);
        while (!stop_) {
            if (queue_.empty()) {
                // The lock is held from the stop_ test until the wait begins, so Close's wake-up
                // cannot be missed. Each wake-up, spurious or not, goes back to test everything
                // again.
                wake_.wait(lk);
                continue;
            }
            const uint64_t due = queue_.front().dueUs;
            const uint64_t now = NowUs();
            if (due > now) {
                wake_.wait_for(lk, std::chrono::microseconds(due - now));
                continue;
            }
            // FinishDue takes the same non-recursive mutex itself.
            lk.unlock();
            FinishDue();
            lk.lock();
        }
    }

    HeadlessAudioOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    AudioFormat format_;
    DoneFn done_;
    Observer observer_;
    bool open_ = false;
    bool stop_ = false;
    uint32_t volume_ = 0xFFFFFFFFu;
    uint64_t lastDueUs_ = 0;
    uint64_t recordedUntilUs_ = 0;  // where the recording ends on the sink's clock
    std::deque<Pending> queue_;
    std::vector<int16_t> scratch_;
    SinkStats stats_;
    WavWriter wav_;
    bool wavFailed_ = false;
    std::unique_ptr<Thread> pacer_;
    int listener_ = 0;
};

}  // namespace

uint64_t AudioClock::NowMs() const {
    std::lock_guard lk(mutex_);
    return now_;
}

// Listeners run from a copy, outside mutex_, because a sink's Write reads NowMs while holding the
// sink's mutex, and FinishDue takes that mutex; holding both here could deadlock. Time moves in
// one step, so everything due within it finishes together.
void AudioClock::Advance(uint64_t ms) {
    std::lock_guard call(callMutex_);
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lk(mutex_);
        now_ += ms;
        for (auto& [id, fn] : listeners_) listeners.push_back(fn);
    }
    for (auto& fn : listeners) fn();
}

int AudioClock::AddListener(std::function<void()> listener) {
    std::lock_guard lk(mutex_);
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void AudioClock::RemoveListener(int id) {
    // Waits for an Advance in progress on another thread, so after the return the listener is no
    // longer running and what it captured may be destroyed. The lock order matches Advance.
    std::lock_guard call(callMutex_);
    std::lock_guard lk(mutex_);
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

std::unique_ptr<HeadlessAudioOut> CreateHeadlessAudioOut(const HeadlessAudioOptions& options) {
    return std::make_unique<Sink>(options);
}

uint32_t GetSystemVolume() { return gSystemVolume.load(); }
bool SetSystemVolume(uint32_t leftRight) {
    if (GetHostConfig().mixerRefuses) return false;
    gSystemVolume.store(leftRight);
    return true;
}

// Samples are interleaved starting with the left one. Only two-channel sound uses the right level;
// any other channel count takes the left level throughout. The two volumes multiply: 1000 with
// both at 0x8000 becomes 500, then 250.
void ApplyVolume(int16_t* samples, size_t count, uint16_t channels, uint32_t deviceVolume,
                 uint32_t systemVolume) {
    if (deviceVolume == 0xFFFFFFFFu && systemVolume == 0xFFFFFFFFu) return;
    for (size_t i = 0; i < count; ++i) {
        const bool right = channels == 2 && (i & 1) != 0;
        const uint32_t dv = right ? deviceVolume >> 16 : deviceVolume & 0xFFFF;
        const uint32_t sv = right ? systemVolume >> 16 : systemVolume & 0xFFFF;
        samples[i] = Scale(Scale(samples[i], dv), sv);
    }
}

}  // namespace nav::platform
