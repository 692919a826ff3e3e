/*
 * Turns lists of prompt keys into speech, and screen touches into a beep, by decoding Speex
 * segments from a voice archive and writing stereo PCM to the sound output. Callers only change
 * state under a lock and notify: one worker thread decodes and sends prompts, another repeats a
 * beep decoded once. The prompt state_ goes from 0 (idle) to 1 (requested) to 2 (being decoded or
 * sent), and setting it back to 1 cuts off the prompt in progress. The archive, its file, the
 * decoder and the voice selection share voiceLock_, which is separate from the two threads' own
 * locks. OpenArchive starts both threads.
 */
#include "nav/sound/voice_player.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

#include "nav/mapdb/tmc_tables.h"
#include "nav/sound/sound_imp.h"

namespace nav {

VoicePlayer* pgVoicePlayer = nullptr;

namespace {

// Four bytes per frame: one 16-bit sample for each of two channels.
constexpr uint32_t kChunkBytes = VoicePlayer::kChunkFrames * 4;
constexpr uint32_t kPromptRetryMs = 25;
constexpr uint32_t kBeepRetryMs = 10;

bool NoTouchBeepPlatform(int32_t code) { return code == 6 || code == 7; }

}  // namespace

// Pairs the Speex bit buffer with a wideband decoder. frameSize is counted in samples and keeps
// 320 unless the decoder reports its own value.
struct VoicePlayer::SpeexState {
    SpeexBits bits;
    void* decoder = nullptr;
    int frameSize = 320;

    SpeexState() {
        speex_bits_init(&bits);
        Restart();
    }
    // Replaces the decoder, because Speex carries prediction state from one frame to the next. On
    // failure decoder is left null, which FillSamples checks before it decodes.
    bool Restart() {
        if (decoder) speex_decoder_destroy(decoder);
        decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        if (decoder) speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
        return decoder != nullptr;
    }
    ~SpeexState() {
        if (decoder) speex_decoder_destroy(decoder);
        speex_bits_destroy(&bits);
    }
};

VoicePlayer::VoicePlayer(VoicePlayerConfig config)
    : config_(std::move(config)), speex_(std::make_unique<SpeexState>()) {
    touchBeepOn_ = !NoTouchBeepPlatform(config_.platformCode);
}

// The threads are stopped before the file is closed, since FillSamples reads file_ from both of
// them.
VoicePlayer::~VoicePlayer() {
    prompt_.Stop();
    beep_.Stop();
    platform::CsLock lk(voiceLock_);
    if (file_ != kInvalidFileHandle) FileClose(file_);
    file_ = kInvalidFileHandle;
}

// Returns 0 when the request is accepted and 1 when it is refused. An accepted request replaces
// the current one, so a count of 0 silences it: the sender sees state_ leave 2 and stops, then
// nothing is decoded and the state returns to idle.
int VoicePlayer::PlayPrompts(int type, int count, const char* const* keys) {
    if (count < 0 || count > kMaxKeys || (count > 0 && keys == nullptr)) return 1;
    auto hold = prompt_.Take();
    // While a prompt is pending or playing, types 0 to 3 give way only to type 2, and type 5 only
    // to another 5. For example, type 1 during type 0 is refused, but type 2 during type 2
    // restarts. Other current types yield to anything.
    if (state_ != 0 && type_ >= 0) {
        const int current = type_;
        if ((current == 0 || current == 1) && type != 2) return 1;
        if ((current == 2 || current == 3) && type != 2) return 1;
        if (current == 5 && type != 5) return 1;
    }
    type_ = type;
    keys_.clear();
    for (int i = 0; i < count; ++i) keys_.emplace_back(keys[i] ? keys[i] : "");
    state_ = 1;
    prompt_.NotifyAll();
    return 0;
}

// The size is checked first because the pointer array is fixed at kMaxKeys. The pointers borrow
// from keys, which is enough since the other overload copies the text into keys_ before it
// returns.
int VoicePlayer::PlayPrompts(int type, std::span<const std::string> keys) {
    if (keys.size() > static_cast<size_t>(kMaxKeys)) return 1;
    const char* pointers[kMaxKeys];
    for (size_t i = 0; i < keys.size(); ++i) pointers[i] = keys[i].c_str();
    return PlayPrompts(type, static_cast<int>(keys.size()), pointers);
}

void VoicePlayer::PlayTouchBeep() {
    auto hold = beep_.Take();
    if (!touchBeepOn_) return;
    beepPosition_ = 0;
    beep_.NotifyAll();
}

void VoicePlayer::SetTouchBeepOn(bool on) {
    // Platforms 6 and 7 stay off whatever is asked, and the callback below receives this corrected
    // value. It is called after the beep lock is released, so it does not run inside it.
    if (NoTouchBeepPlatform(config_.platformCode)) on = false;
    {
        auto hold = beep_.Take();
        touchBeepOn_ = on;
    }
    if (config_.touchBeepSetting) config_.touchBeepSetting(on);
}

bool VoicePlayer::touchBeepOn() {
    auto hold = beep_.Take();
    return touchBeepOn_;
}

int VoicePlayer::GetPlayingId() {
    auto hold = prompt_.Take();
    // type_ keeps its last value after a prompt ends, so only state_ tells whether it still
    // counts.
    return state_ != 0 ? type_ : -1;
}

// A prompt that is replaced goes from 2 to 1 without passing 0, so the wait then covers the
// replacement as well.
bool VoicePlayer::WaitUntilIdle(uint32_t timeoutMs) {
    auto hold = prompt_.Take();
    return prompt_.WaitFor(hold, timeoutMs, [&] { return state_ == 0; });
}

// Makes room for needBytes beyond lengthBytes, adding whole steps and keeping the size even for
// 16-bit samples. With 1000 bytes allocated, 640 used, 640 needed and a step of 500, capacity
// becomes 1500, leaving 860. Past kMaxDecodedBytes it returns false and leaves out unchanged.
bool VoicePlayer::Grow(DecodedSamples& out, uint32_t needBytes) {
    const uint32_t step = archive_.growthStep();
    uint64_t capacity = uint64_t{out.samples.size()} * 2;
    while ((capacity & ~uint64_t{1}) - out.lengthBytes < needBytes) capacity += step;
    capacity &= ~uint64_t{1};
    if (capacity > kMaxDecodedBytes) return false;
    out.samples.resize(static_cast<size_t>(capacity / 2));
    return true;
}

// Appends the prompt's samples to out, so successive keys join into one sequence. An unknown key
// or an unopened archive adds nothing. The lock is held for the whole key, so a voice change takes
// effect from the next key.
void VoicePlayer::FillSamples(std::string_view key, DecodedSamples& out) {
    platform::CsLock lk(voiceLock_);
    if (!archive_.ok() || file_ == kInvalidFileHandle || !speex_->decoder) return;
    const int entry = archive_.FindPrompt(voice_, key);
    if (entry < 0) return;
    const uint32_t frameBytes = static_cast<uint32_t>(speex_->frameSize) * 2;
    for (uint16_t segment : archive_.PromptSegments(entry)) {
        if (segment >= archive_.segmentCount()) continue;
        const int64_t at = static_cast<int64_t>(archive_.SegmentFileOffset(segment));
        const uint32_t size = archive_.SegmentSize(segment);
        // A segment that cannot be reached or read in full is skipped, and the rest of the prompt
        // is still decoded.
        if (FileSeek(file_, at, kFileBegin) != at) continue;
        if (FileRead(file_, segment_.data(), size) != size) continue;
        const uint32_t start = out.lengthBytes;
        // Each segment is a recording of its own: a fresh decoder makes it
        // decode the same whatever was played before it.
        if (!speex_->Restart()) break;
        uint32_t pos = 0;
        // Each frame follows a two-byte length, low byte first. Bytes 46 and 0 at position 0
        // announce a 46-byte frame at 2, and the next length is at 48.
        while (pos + 2 <= size) {
            const uint32_t frameLength = segment_[pos] | (uint32_t{segment_[pos + 1]} << 8);
            pos += 2;
            // A frame that runs past its segment or does not decode ends
            // the segment.
            if (frameLength == 0 || frameLength > size - pos) break;
            if (uint64_t{out.samples.size()} * 2 - out.lengthBytes < frameBytes && !Grow(out, frameBytes)) {
                break;
            }
            speex_bits_read_from(&speex_->bits, reinterpret_cast<char*>(segment_.data() + pos),
                                 static_cast<int>(frameLength));
            if (speex_decode_int(speex_->decoder, &speex_->bits, out.samples.data() + out.lengthBytes / 2) != 0) {
                break;
            }
            out.lengthBytes += frameBytes;
            pos += frameLength;
        }
        // Trims the segment's tail in bytes, rounded down to whole samples: 641 drops 640. The cap
        // at what this segment added keeps the trim from eating into the segment before it.
        const uint32_t drop = std::min<uint32_t>(archive_.DropCount(segment) & ~1u, out.lengthBytes - start);
        out.lengthBytes -= drop;
    }
}

// Takes no lock, so the output has to be attached before OpenArchive starts the threads that read
// output_ and the channels.
void VoicePlayer::AttachSoundOutput(SoundImp* output) {
    output_ = output;
    if (!output_) return;
    promptChannel_ = output_->OpenChannel(false);
    beepChannel_ = output_->OpenChannel(true);
}

// Returns whether the archive is usable, but starts the threads either way; without an archive,
// requests simply pass through to idle in silence. Once the prompt thread runs, a further call is
// refused.
bool VoicePlayer::OpenArchive(std::string_view devicePath, int voice) {
    if (prompt_.running()) return false;
    bool ok = false;
    {
        platform::CsLock lk(voiceLock_);
        file_ = FileOpen(devicePath, kGenericRead, kFileShareRead, kOpenExisting,
                         kFileFlagRandomAccess);
        if (file_ != kInvalidFileHandle) {
            const int64_t size = FileSeek(file_, 0, kFileEnd);
            std::vector<uint8_t> header(VoiceArchive::kPageSize);
            if (size > 0 && FileSeek(file_, 0, kFileBegin) == 0 &&
                FileRead(file_, header.data(), VoiceArchive::kPageSize) == VoiceArchive::kPageSize) {
                // The table size comes from the file's own header, so it is capped at what follows
                // the first page. The full page read above means size is at least kPageSize, and
                // the subtraction cannot wrap.
                const uint64_t tableBytes = uint64_t{VoiceArchive::TablePages(header)} * VoiceArchive::kPageSize;
                std::vector<uint8_t> tables(static_cast<size_t>(
                    std::min<uint64_t>(tableBytes, static_cast<uint64_t>(size) - VoiceArchive::kPageSize)));
                std::string why;
                if (FileRead(file_, tables.data(), static_cast<uint32_t>(tables.size())) == tables.size() &&
                    archive_.Parse(std::move(header), std::move(tables), static_cast<uint64_t>(size), &why)) {
                    segment_.assign(archive_.largestSegment(), 0);
                    ok = true;
                } else {
                    DebugPrintf("voice archive %.*s refused: %s", static_cast<int>(devicePath.size()),
                                devicePath.data(), why.empty() ? "cannot read" : why.c_str());
                }
            }
            if (!ok) {
                FileClose(file_);
                file_ = kInvalidFileHandle;
            }
        }
    }
    // Needs the parsed archive for its voice count, and must precede the threads because
    // BeepThread decodes its beep from the voice selected when it starts.
    SetVoice(voice);
    prompt_.Start([this] { PromptThread(); });
    beep_.Start([this] { BeepThread(); });
    return ok;
}

void VoicePlayer::SetVoice(int voice) {
    platform::CsLock lk(voiceLock_);
    voice_ = (voice >= 0 && voice < archive_.voiceCount()) ? voice : 0;
}

int VoicePlayer::voiceIndex() {
    platform::CsLock lk(voiceLock_);
    return voice_;
}

int VoicePlayer::voiceCount() {
    platform::CsLock lk(voiceLock_);
    return archive_.voiceCount();
}

VoiceEntry VoicePlayer::Voice(int voice) {
    platform::CsLock lk(voiceLock_);
    if (voice < 0 || voice >= archive_.voiceCount()) return {};
    return archive_.voice(voice);
}

VoiceEntry VoicePlayer::CurrentVoice() {
    platform::CsLock lk(voiceLock_);
    // voice_ falls back to 0, which is itself out of range when the archive has no voices.
    if (voice_ >= archive_.voiceCount()) return {};
    return archive_.voice(voice_);
}

int VoicePlayer::GetLanguageIndex() {
    const VoiceEntry v = CurrentVoice();
    return LookupLocaleIndex(v.language.c_str(), v.region.c_str());
}

// Entered and left with hold locked. Mono samples are doubled to both channels, low byte first: -2
// becomes FE FF FE FF. The last chunk is filled up with zeros, as every write has the full chunk
// size.
void VoicePlayer::SendSequence(ServiceLoop::Hold& hold, const DecodedSamples& decoded) {
    std::vector<uint8_t> chunk(kChunkBytes);
    const uint32_t count = decoded.sampleCount();
    output_->SetMasterVolume(promptChannel_, 30);
    for (uint32_t first = 0; first < count && state_ == 2 && !prompt_.stopping(); first += kChunkFrames) {
        const uint32_t n = std::min(kChunkFrames, count - first);
        std::memset(chunk.data(), 0, chunk.size());
        for (uint32_t i = 0; i < n; ++i) {
            const auto s = static_cast<uint16_t>(decoded.samples[first + i]);
            uint8_t* frame = chunk.data() + 4 * i;
            frame[0] = frame[2] = static_cast<uint8_t>(s);
            frame[1] = frame[3] = static_cast<uint8_t>(s >> 8);
        }
        for (;;) {
            // The lock is released during the write so that PlayPrompts can replace the prompt
            // meanwhile; state_ is therefore checked again afterwards. A refused chunk is offered
            // again after a pause that a new request can cut short.
            hold.unlock();
            const bool taken = output_->WriteSamples(promptChannel_, chunk.data(), kChunkBytes);
            hold.lock();
            if (taken || state_ != 2 || prompt_.stopping()) break;
            prompt_.WaitFor(hold, kPromptRetryMs, [&] { return state_ != 2 || prompt_.stopping(); });
        }
    }
}

void VoicePlayer::PromptThread() {
    auto hold = prompt_.Take();
    for (;;) {
        // Reached after each prompt. A request that arrived during playback has already set state_
        // to 1, so this loop is skipped and idle is never announced between the two.
        while (!prompt_.stopping() && state_ != 1) {
            if (output_) output_->SetMasterVolume(promptChannel_, 100);
            if (state_ != 0) {
                state_ = 0;
                prompt_.NotifyAll();
            }
            prompt_.Wait(hold, [&] { return prompt_.stopping() || state_ == 1; });
        }
        if (prompt_.stopping()) break;
        // Copied because PlayPrompts may rewrite keys_ while the lock is released for decoding.
        const std::vector<std::string> keys = keys_;
        state_ = 2;
        hold.unlock();

        DecodedSamples decoded;
        bool abandoned = false;
        for (const std::string& key : keys) {
            FillSamples(key, decoded);
            hold.lock();
            abandoned = prompt_.stopping() || state_ != 2;
            hold.unlock();
            if (abandoned) break;
        }
        hold.lock();
        // The samples decoded so far are dropped. The loop then takes up the newer request or
        // ends.
        if (abandoned) continue;
        if (output_ && decoded.sampleCount() > 0) SendSequence(hold, decoded);
    }
    if (output_) output_->SetMasterVolume(promptChannel_, 100);
}

void VoicePlayer::BeepThread() {
    // The beep of the voice selected now, at a quarter of its level, as
    // stereo frames in whole playback buffers.
    DecodedSamples decoded;
    FillSamples("touch_beep", decoded);
    const uint32_t bufferBytes = SoundImp::kBufferSize;
    const uint32_t maxChunks = SoundImp::kRingBuffers;
    // Rounds up to whole buffers. If a buffer held 4096 bytes, 1500 samples would need 6000 bytes
    // and so two buffers. An empty beep gives 0 chunks, which keeps pending() false, and the
    // thread only sleeps.
    uint32_t chunks = (decoded.sampleCount() * 4 + bufferBytes - 1) / bufferBytes;
    chunks = std::min(chunks, maxChunks);
    std::vector<uint8_t> beep(size_t{chunks} * bufferBytes, 0);
    const uint32_t frames = std::min<uint32_t>(decoded.sampleCount(), static_cast<uint32_t>(beep.size() / 4));
    for (uint32_t i = 0; i < frames; ++i) {
        const auto s = static_cast<uint16_t>(decoded.samples[i] / 4);
        uint8_t* frame = beep.data() + 4 * i;
        frame[0] = frame[2] = static_cast<uint8_t>(s);
        frame[1] = frame[3] = static_cast<uint8_t>(s >> 8);
    }
    const auto c = static_cast<int32_t>(chunks);

    auto hold = beep_.Take();
    auto pending = [&] { return beepPosition_ >= 0 && beepPosition_ < c; };
    for (;;) {
        while (!beep_.stopping() && !pending()) {
            if (output_) output_->SetMasterVolume(promptChannel_, 100);
            beep_.Wait(hold, [&] { return beep_.stopping() || pending(); });
        }
        if (beep_.stopping()) break;
        while (pending() && !beep_.stopping()) {
            hold.unlock();
            const bool taken = output_ && output_->WriteSamples(beepChannel_, beep.data(),
                                                                 static_cast<uint32_t>(beep.size()));
            hold.lock();
            if (taken) {
                // The whole beep goes out in one write, so adding c ends the request. A touch
                // during that write resets the position to 0, which this also moves to c, so the
                // two touches share one beep.
                beepPosition_ += c;
            } else if (!output_) {
                beepPosition_ = -1;
            } else {
                beep_.WaitFor(hold, kBeepRetryMs, [&] { return beep_.stopping(); });
            }
        }
    }
}

}  // namespace nav
