// The MP3 graph: libmpg123 decodes (gapless, after a full scan, so the
// length is exact and seeking lands on the sample), libsyn123 resamples to
// the sound output's rate, and a decoding thread of the graph's own keeps
// the media channel a little ahead of the mixer.
//
// The lead is kept short on purpose: a level change (ducking under a voice
// prompt, mute) is applied as samples are made, so it is heard once the
// samples already written have played.
#include <fcntl.h>
#include <mpg123.h>
#include <syn123.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "nav/media/media_graph.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/sound_imp.h"

namespace nav {

namespace {

constexpr uint32_t kDecLeadMs = 300;  // written ahead of the mixer
constexpr uint32_t kDecPollMs = 5;    // how often a full or draining channel is looked at
constexpr size_t kDecChunkFrames = 4608;
constexpr uint32_t kDecFrameBytes = 4;  // 16-bit stereo

float DecLevelToGain(int32_t level) {
    if (level <= media::kSilentLevel) return 0.0f;
    if (level >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, level / 2000.0));
}

// One open MP3 stream turned into 16-bit stereo frames at the output rate.
// Not thread-safe: its owner serialises the calls.
class Mp3Stream final {
public:
    explicit Mp3Stream(uint32_t outRate) : outRate_(outRate) {}
    ~Mp3Stream() {
        if (mh_ != nullptr) {
            mpg123_close(mh_);
            mpg123_delete(mh_);
        }
        if (syn_ != nullptr) syn123_del(syn_);
        if (fd_ >= 0) ::close(fd_);
    }
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    // Takes the descriptor (closed with the stream). False when the file
    // has no decodable frame.
    bool Open(int fd) {
        fd_ = fd;
        if (fd_ < 0 || outRate_ == 0) return false;
        int err = MPG123_OK;
        mh_ = mpg123_new(nullptr, &err);
        if (mh_ == nullptr) return false;
        mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0);
        // Native rates only (the resampler is ours); mono comes out on
        // both sides.
        mpg123_format_none(mh_);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh_, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_open_fd(mh_, fd_) != MPG123_OK) return false;
        if (mpg123_scan(mh_) != MPG123_OK) return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels != 2 ||
            encoding != MPG123_ENC_FLOAT_32) {
            return false;
        }
        inRate_ = rate;
        const off_t length = mpg123_length(mh_);
        if (length <= 0) return false;
        length_ = static_cast<int64_t>(length);
        inBuf_.resize(kDecChunkFrames * 2);
        if (inRate_ != static_cast<long>(outRate_)) {
            syn_ = syn123_new(outRate_, 2, MPG123_ENC_FLOAT_32, 0, &err);
            if (syn_ == nullptr || !SetUpResampler()) return false;
            outBuf_.resize(syn123_resample_count(inRate_, outRate_, kDecChunkFrames) * 2 + 2);
        }
        // A frame must decode, not only parse.
        size_t frames = 0;
        if (!Decode(&frames) || frames == 0) return false;
        return Seek(0);
    }

    int64_t length() const { return length_; }  // input frames
    long inRate() const { return inRate_; }
    int64_t DurationUnits() const { return length_ * media::kUnitsPerSecond / inRate_; }

    // Moves to an input frame; the resampler starts afresh.
    bool Seek(int64_t inFrame) {
        inFrame = std::clamp<int64_t>(inFrame, 0, length_);
        if (mpg123_seek(mh_, static_cast<off_t>(inFrame), SEEK_SET) < 0) return false;
        ended_ = false;
        return syn_ == nullptr || SetUpResampler();
    }

    // The next piece as 16-bit stereo at the output rate, scaled by gain;
    // an empty piece at the end of the stream (also after a decoding
    // error, which ends what can be played).
    const std::vector<int16_t>& Next(float gain) {
        pcm_.clear();
        size_t frames = 0;
        while (!ended_ && frames == 0) {
            if (!Decode(&frames)) ended_ = true;
        }
        if (frames == 0) return pcm_;
        const float* src = inBuf_.data();
        size_t outFrames = frames;
        if (syn_ != nullptr) {
            outFrames = syn123_resample(syn_, outBuf_.data(), inBuf_.data(), frames);
            src = outBuf_.data();
        }
        pcm_.resize(outFrames * 2);
        for (size_t i = 0; i < outFrames * 2; ++i) {
            const float v = std::clamp(src[i] * gain * 32768.0f, -32768.0f, 32767.0f);
            pcm_[i] = static_cast<int16_t>(std::lrint(v));
        }
        return pcm_;
    }

private:
    bool SetUpResampler() {
        syn123_setup_resample(syn_, 0, 0, 0, 0, 0);  // clears the history
        return syn123_setup_resample(syn_, inRate_, outRate_, 2, 0, 0) == SYN123_OK;
    }

    // False at the end or on an error.
    bool Decode(size_t* frames) {
        size_t bytes = 0;
        const int r = mpg123_read(mh_, inBuf_.data(), inBuf_.size() * sizeof(float), &bytes);
        *frames = bytes / (2 * sizeof(float));
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) return true;
        return *frames > 0;  // the last piece; the next call ends
    }

    const uint32_t outRate_;
    int fd_ = -1;
    mpg123_handle* mh_ = nullptr;
    syn123_handle* syn_ = nullptr;
    long inRate_ = 0;
    int64_t length_ = 0;
    bool ended_ = false;
    std::vector<float> inBuf_;
    std::vector<float> outBuf_;
    std::vector<int16_t> pcm_;
};

struct DecoderGraphEvent {
    int32_t code;
    intptr_t param1;
    intptr_t param2;
};

class DecoderGraph final : public MediaGraph {
public:
    explicit DecoderGraph(SoundImp* output)
        : output_(output),
          outRate_(output->GetSampleRate()),
          leadBytes_(outRate_ * kDecLeadMs / 1000 * kDecFrameBytes) {}

    ~DecoderGraph() override {
        {
            std::lock_guard lk(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (channel_ >= 0) output_->CloseChannel(channel_);  // flushes what is left
    }

    int32_t RenderFile(std::string_view devicePath) override {
        std::unique_lock lk(mutex_);
        if (stream_) return media::kFail;  // one file per graph
        auto stream = std::make_unique<Mp3Stream>(outRate_);
        if (!stream->Open(platform::DeviceFs::OpenFile(devicePath, O_RDONLY))) return media::kCannotRender;
        channel_ = output_->OpenMediaChannel();
        if (channel_ < 0) return media::kFail;
        output_->SetChannelHold(channel_, 1);
        stream_ = std::move(stream);
        thread_ = std::thread([this] { DecodeThread(); });
        return media::kOk;
    }

    int32_t Run() override { return SetState(media::kGraphRunning); }
    int32_t Pause() override { return SetState(media::kGraphPaused); }
    int32_t Stop() override { return SetState(media::kGraphStopped); }

    int32_t GetState(uint32_t /*timeoutMs*/, int32_t* state) override {
        // Changes take effect inside the calls: the state is always settled.
        std::lock_guard lk(mutex_);
        if (state != nullptr) *state = state_;
        return media::kOk;
    }

    int32_t PutVolume(int32_t level) override {
        if (level < media::kSilentLevel || level > 0) return media::kFail;
        gain_.store(DecLevelToGain(level));
        return media::kOk;
    }

    int32_t GetDuration(int64_t* duration) override {
        std::lock_guard lk(mutex_);
        if (!stream_ || duration == nullptr) return media::kFail;
        *duration = stream_->DurationUnits();
        return media::kOk;
    }

    int32_t GetCurrentPosition(int64_t* position) override {
        std::lock_guard lk(mutex_);
        if (!stream_ || position == nullptr) return media::kFail;
        const int64_t waiting = output_->GetChannelFilled(channel_) / kDecFrameBytes;
        const int64_t heard = baseOut_ + std::max<int64_t>(0, written_ - waiting);
        *position = std::min(heard * media::kUnitsPerSecond / outRate_, stream_->DurationUnits());
        return media::kOk;
    }

    int32_t SetPositions(int64_t current) override {
        std::lock_guard lk(mutex_);
        if (!stream_) return media::kFail;
        current = std::clamp<int64_t>(current, 0, stream_->DurationUnits());
        const int64_t inFrame = current * stream_->inRate() / media::kUnitsPerSecond;
        if (!stream_->Seek(inFrame)) return media::kFail;
        output_->FlushChannel(channel_);
        pending_.clear();
        baseOut_ = inFrame * outRate_ / stream_->inRate();
        written_ = 0;
        endOfStream_ = false;
        completed_ = false;
        changed_.notify_all();
        return media::kOk;
    }

    int32_t SetNotify(std::function<void()> notify) override {
        std::lock_guard lk(mutex_);
        notify_ = std::move(notify);
        return media::kOk;
    }

    int32_t GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t timeoutMs) override {
        std::unique_lock lk(mutex_);
        if (!changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !events_.empty(); })) {
            return media::kAbort;
        }
        const DecoderGraphEvent e = events_.front();
        events_.pop_front();
        if (code != nullptr) *code = e.code;
        if (param1 != nullptr) *param1 = e.param1;
        if (param2 != nullptr) *param2 = e.param2;
        return media::kOk;
    }

    int32_t FreeEventParams(int32_t, intptr_t, intptr_t) override { return media::kOk; }

    int32_t WaitForCompletion(uint32_t timeoutMs, int32_t* code) override {
        std::unique_lock lk(mutex_);
        const bool ended = changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                             [&] { return completed_ || state_ == media::kGraphStopped; });
        if (!ended) return media::kTimeout;
        if (code != nullptr) *code = completed_ ? media::kEventComplete : 0;
        return media::kOk;
    }

private:
    int32_t SetState(int32_t state) {
        std::lock_guard lk(mutex_);
        if (!stream_) return media::kFail;
        // Paused and stopped both hold what is buffered: nothing more is
        // heard and the position stays where it is.
        output_->SetChannelHold(channel_, state == media::kGraphRunning ? 0 : 1);
        // A stopped graph run again at its end completes again.
        if (state == media::kGraphStopped) completed_ = false;
        state_ = state;
        changed_.notify_all();
        return media::kOk;
    }

    void DecodeThread() {
        std::unique_lock lk(mutex_);
        while (!quit_) {
            if (state_ != media::kGraphRunning || completed_) {
                changed_.wait(lk);
                continue;
            }
            if (!pending_.empty() || !endOfStream_) {
                if (output_->GetChannelFilled(channel_) < leadBytes_ && Feed()) continue;
            } else if (output_->GetChannelFilled(channel_) == 0) {
                // Everything written has been mixed: the file has ended.
                completed_ = true;
                events_.push_back({media::kEventComplete, 0, 0});
                changed_.notify_all();
                const std::function<void()> notify = notify_;
                lk.unlock();
                if (notify) notify();
                lk.lock();
                continue;
            }
            changed_.wait_for(lk, std::chrono::milliseconds(kDecPollMs));
        }
    }

    // Decodes the next piece when none waits and hands it to the channel;
    // false when the channel had no room.
    bool Feed() {
        if (pending_.empty()) {
            pending_ = stream_->Next(gain_.load());
            if (pending_.empty()) {
                endOfStream_ = true;
                return true;
            }
        }
        const auto bytes = static_cast<uint32_t>(pending_.size() * sizeof(int16_t));
        if (!output_->WriteSamples(channel_, pending_.data(), bytes)) return false;
        written_ += bytes / kDecFrameBytes;
        pending_.clear();
        return true;
    }

    SoundImp* const output_;
    const uint32_t outRate_;
    const uint32_t leadBytes_;
    std::atomic<float> gain_{1.0f};

    std::mutex mutex_;
    std::condition_variable changed_;  // state, position, events, quit
    std::thread thread_;
    // Guarded by mutex_.
    std::unique_ptr<Mp3Stream> stream_;
    int channel_ = -1;
    int32_t state_ = media::kGraphStopped;
    bool quit_ = false;
    bool endOfStream_ = false;
    bool completed_ = false;
    int64_t baseOut_ = 0;  // output frame of the last seek
    int64_t written_ = 0;  // output frames handed to the channel since
    std::vector<int16_t> pending_;
    std::deque<DecoderGraphEvent> events_;
    std::function<void()> notify_;
};

}  // namespace

MediaGraphFactory DecoderGraphFactory(SoundImp* output) {
    return [output]() -> std::unique_ptr<MediaGraph> {
        if (output == nullptr) return nullptr;
        return std::make_unique<DecoderGraph>(output);
    };
}

namespace media {

bool DecodeMp3File(const std::filesystem::path& hostPath, uint32_t outRate, std::vector<int16_t>* frames,
                   int64_t* durationUnits) {
    Mp3Stream stream(outRate);
    if (!stream.Open(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC))) return false;
    if (durationUnits != nullptr) *durationUnits = stream.DurationUnits();
    if (frames != nullptr) frames->clear();
    for (;;) {
        const std::vector<int16_t>& piece = stream.Next(1.0f);
        if (piece.empty()) break;
        if (frames != nullptr) frames->insert(frames->end(), piece.begin(), piece.end());
    }
    return true;
}

}  // namespace media

}  // namespace nav
