/*
 * Mixes several sample rings into one 16-bit stereo stream on a playback thread and hands it to
 * the audio device block by block. Callers fill the rings from their own threads and wake the
 * mixer through a counter guarded by the loop lock. A pass of the thread mixes what the rings
 * hold, waits for the next device header to come free, reports changes of activity and writes the
 * block; an empty pass leads into the idle waits instead. Channels, ducking level and counters
 * share that lock, which is released around activity callbacks, host reports and device writes.
 */
#include "nav/sound/sound_imp.h"

#include <algorithm>
#include <cstring>

#include "nav/platform/debug_out.h"

namespace nav {

SoundImp* pSoundImp = nullptr;

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < SoundImp::kChannelCount; }

}  // namespace

SoundImp::SoundImp(std::unique_ptr<platform::AudioOut> device, SoundOutputConfig config)
    : config_(std::move(config)), device_(std::move(device)) {
    if (!device_) device_ = platform::CreateHeadlessAudioOut({platform::SinkPace::kAtOnce, nullptr, {}});
    for (auto& s : scratch_) s = std::make_unique<int16_t[]>(kBufferSize / 2);
    for (Header& h : headers_) {
        h.bytes = std::make_unique<uint8_t[]>(kBufferSize);
        h.wave.data = h.bytes.get();
    }
    clock_ = device_->clock();
    // With a clock, ticks are counted under the loop lock and wake the waits, so time limits
    // follow this clock and not real time.
    if (clock_ != nullptr) {
        clockListener_ = clock_->AddListener([this] {
            auto hold = loop_.Take();
            ++clockTicks_;
            loop_.NotifyAll();
        });
    }
    // Started last, because the thread uses the headers, scratch buffers and clock set up above.
    loop_.Start([this] { PlaybackThread(); });
}

SoundImp::~SoundImp() {
    {
        auto hold = loop_.Take();
        // The thread copies the callback under this lock before calling it, so clearing it
        // prevents new calls; a copy taken earlier may still run until the loop stops.
        activity_ = nullptr;
    }
    // The rings go only after the thread that reads them has ended.
    loop_.Stop();
    if (clockListener_ != 0) clock_->RemoveListener(clockListener_);
    for (auto& r : rings_) r.reset();
}

void SoundImp::SetActivityCallback(std::function<void(int)> callback) {
    auto hold = loop_.Take();
    activity_ = std::move(callback);
}

int SoundImp::OpenChannel(bool primary) {
    auto hold = loop_.Take();
    for (int i = 0; i < kChannelCount; ++i) {
        if (rings_[i]) continue;
        rings_[i] = std::make_shared<SampleRing>(kRingBuffers * kBufferSize);
        if (primary) primary_ = i;
        return i;
    }
    return -1;
}

int SoundImp::OpenMediaChannel() {
    auto hold = loop_.Take();
    if (rings_[kMediaChannel]) return -1;
    rings_[kMediaChannel] = std::make_shared<SampleRing>(kRingBuffers * kBufferSize);
    media_ = kMediaChannel;
    return kMediaChannel;
}

void SoundImp::CloseChannel(int channel) {
    if (!ValidChannel(channel)) return;
    auto hold = loop_.Take();
    if (!rings_[channel]) return;
    rings_[channel]->Flush();
    rings_[channel].reset();
    if (primary_ == channel) primary_ = -1;
    if (media_ == channel) media_ = -1;
}

// Hands out shared ownership, so a caller can go on using the ring without the loop lock while
// CloseChannel drops the table's reference.
std::shared_ptr<SampleRing> SoundImp::Ring(int channel) {
    if (!ValidChannel(channel)) return nullptr;
    auto hold = loop_.Take();
    return rings_[channel];
}

bool SoundImp::WriteSamples(int channel, const void* bytes, uint32_t length) {
    std::shared_ptr<SampleRing> ring = Ring(channel);
    // The ring takes the whole block or nothing, so false means that no sample was queued.
    if (!ring || ring->Write(bytes, length) != length) return false;
    auto hold = loop_.Take();
    // The samples are in the ring before the flag is read. A busy mixer makes another pass by
    // itself; an idle one cleared the flag under the same hold as its empty pass, so a wake cannot
    // get lost between its look and its wait.
    if (!busy_) Signal();
    return true;
}

uint32_t SoundImp::WriteSamplesNoWake(int channel, const void* bytes, uint32_t length) {
    std::shared_ptr<SampleRing> ring = Ring(channel);
    return ring ? ring->Write(bytes, length) : 0;
}

uint32_t SoundImp::GetChannelFilled(int channel) {
    std::shared_ptr<SampleRing> ring = Ring(channel);
    return ring ? ring->filled() : 0;
}

void SoundImp::FlushChannel(int channel) {
    if (std::shared_ptr<SampleRing> ring = Ring(channel)) ring->Flush();
}

void SoundImp::SetChannelGain(int channel, int32_t gain) {
    if (!ValidChannel(channel)) return;
    auto hold = loop_.Take();
    if (rings_[channel]) rings_[channel]->gain = gain;
}

int32_t SoundImp::GetChannelGain(int channel) {
    if (!ValidChannel(channel)) return 0;
    auto hold = loop_.Take();
    return rings_[channel] ? rings_[channel]->gain : 0;
}

void SoundImp::SetMasterVolume(int exemptChannel, int32_t level) {
    auto hold = loop_.Take();
    // A return to 100 is a climb that MixPass makes in steps of 2. Any other request calls off a
    // climb under way and sets the target that the level falls towards.
    if (level == 100 && level_ < 100) {
        target_ = 100;
        rising_ = true;
    } else {
        rising_ = false;
        target_ = level;
    }
    exempt_ = exemptChannel;
    Signal();
}

void SoundImp::SetChannelPriority(int channel, uint8_t value) {
    if (!ValidChannel(channel)) return;
    auto hold = loop_.Take();
    if (rings_[channel]) rings_[channel]->priority = value;
}

uint8_t SoundImp::GetChannelPriority(int channel) {
    if (!ValidChannel(channel)) return 0;
    auto hold = loop_.Take();
    return rings_[channel] ? rings_[channel]->priority : 0;
}

void SoundImp::SetChannelHold(int channel, int hold) {
    std::shared_ptr<SampleRing> ring = Ring(channel);
    if (!ring) return;
    ring->SetHeld(hold == 1);
    // What was held may be all there is to play: an idle mixer must look.
    if (hold != 1) {
        auto lock = loop_.Take();
        if (!busy_) Signal();
    }
}

int32_t SoundImp::duckLevel() {
    auto hold = loop_.Take();
    return level_;
}

// True once the thread sits in this kind of wait and has seen every wake and tick so far.
// Comparing the counters rules out a thread that was signalled but has not run yet, whose recorded
// wait is stale.
bool SoundImp::WaitForPlaybackWait(Waiting kind, uint32_t timeoutMs) {
    auto hold = loop_.Take();
    return waitingChanged_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return waiting_ == kind && enteredWakes_ == wakes_ && enteredTicks_ == clockTicks_;
    });
}

bool SoundImp::WaitForPlaybackSettled(uint32_t timeoutMs) {
    auto hold = loop_.Take();
    return waitingChanged_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return waiting_ != Waiting::kNone && enteredWakes_ == wakes_ && enteredTicks_ == clockTicks_;
    });
}

void SoundImp::Signal() {
    ++wakes_;
    loop_.NotifyAll();
}

void SoundImp::NoteWaiting(Waiting kind) {
    waiting_ = kind;
    enteredWakes_ = wakes_;
    enteredTicks_ = clockTicks_;
    waitingChanged_.notify_all();
}

uint32_t SoundImp::OutputVolume() const {
    return config_.outputVolume ? config_.outputVolume->load() : 0xFFFFFFFFu;
}

// Platform 13 is 10's twin in every host table: its launcher expects the
// same reports.
bool SoundImp::ReportsToHost() const {
    const int32_t p = config_.platformCode;
    return (p == -5 || p == 10 || p == 13) && config_.notifyVoiceGuidance;
}

// Queues each device header with a full buffer of silence, marked as priming. Call it without the
// loop lock, which the callback given to the device takes.
void SoundImp::Prime() {
    for (Header& h : headers_) {
        std::memset(h.bytes.get(), 0, kBufferSize);
        h.wave.length = kBufferSize;
        h.wave.priming = true;
        if (config_.platformCode != -5) device_->SetVolume(OutputVolume());
        device_->Write(&h.wave);
    }
}

int SoundImp::MixPass(int16_t* mix, bool* nonPrimaryPlayed, bool* counted) {
    std::memset(mix, 0, kBufferSize);
    // Falls by 2 a pass and stops at the target: 100 to 30 takes 35 passes.
    if (!rising_ && target_ < level_) level_ = std::max(level_ - 2, target_);
    bool raised = false;
    int length = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        SampleRing* ring = rings_[ch].get();
        const uint32_t n = ring ? ring->Read(scratch_[ch].get(), kBufferSize) : 0;
        if (n < 2) {
            // The climb waits until the exempt channel gives no samples, so the others stay ducked
            // until it has run dry.
            if (rising_ && level_ < 100 && ch == exempt_) {
                level_ += 2;
                raised = true;
                if (level_ >= 100) {
                    level_ = 100;
                    rising_ = false;
                }
            }
            continue;
        }
        if (ch != primary_ && ch != media_) *nonPrimaryPlayed = true;
        if (ch != media_) *counted = true;
        // Gain and level are percentages that multiply: gain 80 at level 30 gives 24, so a sample
        // of 1000 adds 240 to the mix.
        int32_t gain = ring->gain;
        // The music has its own, single ducking (its player's level).
        if (level_ < 100 && ch != exempt_ && ch != media_) gain = gain * level_ / 100;
        const int count = static_cast<int>(n / 2);
        // A channel with priority 1 or gain 0 is still drained and counts towards the length, so
        // it keeps pace while adding nothing.
        if (ring->priority != 1 && gain != 0) {
            const int16_t* in = scratch_[ch].get();
            for (int i = 0; i < count; ++i) {
                int32_t s = in[i];
                if (gain != 100) s = s * gain / 100;
                // Clamped after each channel, not at the end: 30000 + 10000 gives 32767, and -5000
                // from a third channel then gives 27767.
                mix[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[i] + s, -32768, 32767));
            }
        }
        length = std::max(length, count);
    }
    // With no exempt channel there is nothing to wait for, so the level climbs on each pass.
    if (rising_ && exempt_ == -1 && level_ < 100 && !raised) {
        level_ += 2;
        if (level_ >= 100) {
            level_ = 100;
            rising_ = false;
        }
    }
    // Counted in single 16-bit samples, two to a stereo frame, and set by the longest channel; 0
    // tells the thread that no ring had anything.
    return length;
}

// Waits until the wake counter leaves seenWake, the loop stops or the time runs out; only the last
// gives false. A wake is tested before the deadline, so it wins when both have come.
bool SoundImp::WaitForWake(ServiceLoop::Hold& hold, uint32_t ms, uint64_t seenWake) {
    auto woken = [&] { return wakes_ != seenWake || loop_.stopping(); };
    if (clock_ == nullptr) {
        NoteWaiting(Waiting::kIdleTimer);
        const bool woke = loop_.WaitFor(hold, ms, woken);
        NoteWaiting(Waiting::kNone);
        return woke;
    }
    const uint64_t deadline = clock_->NowMs() + ms;
    for (;;) {
        if (woken()) break;
        if (clock_->NowMs() >= deadline) {
            NoteWaiting(Waiting::kNone);
            return false;
        }
        // Read while holding the lock that the tick listener needs. A tick after the time check
        // above can be counted only once this thread sleeps, and it then differs from this value,
        // so the deadline is not slept through.
        const uint64_t ticks = clockTicks_;
        NoteWaiting(Waiting::kIdleTimer);
        loop_.Wait(hold, [&] { return woken() || clockTicks_ != ticks; });
    }
    NoteWaiting(Waiting::kNone);
    return true;
}

// A tick ends the inner wait just to record the new tick count; without that, WaitForPlaybackWait
// would go on taking the thread for unsettled.
void SoundImp::WaitForWakeUnlimited(ServiceLoop::Hold& hold, uint64_t seenWake) {
    while (wakes_ == seenWake && !loop_.stopping()) {
        const uint64_t ticks = clockTicks_;
        NoteWaiting(Waiting::kIdle);
        loop_.Wait(hold, [&] { return wakes_ != seenWake || loop_.stopping() || clockTicks_ != ticks; });
    }
    NoteWaiting(Waiting::kNone);
}

void SoundImp::ReportToHost(int kind) {
    if (ReportsToHost()) config_.notifyVoiceGuidance(kind);
}

void SoundImp::PlaybackThread() {
    platform::AudioFormat format;  // stereo, 16-bit
    format.sampleRate = kSampleRate;
    if (!device_->Open(format, [this] {
            auto hold = loop_.Take();
            Signal();
        })) {
        platform::DebugWrite("sound: the audio device does not open; output is discarded");
    }
    bool primed = false;
    // On platform 3 the silence is queued later, right before the first real block.
    if (config_.platformCode != 3) {
        Prime();
        primed = true;
    }
    auto mix = std::make_unique<int16_t[]>(kBufferSize / 2);
    int next = 0;

    auto hold = loop_.Take();
    while (!loop_.stopping()) {
        bool nonPrimaryPlayed = false;
        bool counted = false;
        const int length = MixPass(mix.get(), &nonPrimaryPlayed, &counted);
        if (length == 0) {
            // Nothing is sounding, so the fall can skip its steps.
            if (!rising_ && target_ < level_) level_ = target_;
            busy_ = false;
            // Read under the same hold as the empty pass and used for both waits below: a wake
            // that arrives while a callback runs unlocked ends the second wait at once.
            const uint64_t seen = wakes_;
            if (!WaitForWake(hold, kIdleReportMs, seen) && !loop_.stopping()) {
                if (!idleReported_) {
                    idleReported_ = true;
                    std::function<void(int)> callback = activity_;
                    // Released because the callback may call methods of this object, such as
                    // SetMasterVolume, that take the same lock.
                    hold.unlock();
                    if (callback) callback(1);
                    hold.lock();
                }
                if (ReportsToHost()) {
                    const bool allDone = std::all_of(headers_.begin(), headers_.end(),
                                                     [](const Header& h) { return h.wave.done.load(); });
                    // The rings can be empty while the device still plays queued blocks, so the
                    // host is told of silence after all headers have come back.
                    if (!allDone) {
                        busy_ = true;
                        continue;  // look again after another idle period
                    }
                    if (hostReport_ != -1) {
                        hostReport_ = -1;
                        hold.unlock();
                        ReportToHost(0);
                        hold.lock();
                    }
                }
                WaitForWakeUnlimited(hold, seen);
            }
            busy_ = true;
            continue;
        }

        if (!primed) {
            hold.unlock();
            Prime();
            hold.lock();
            primed = true;
        }
        Header& header = headers_[next];
        // Headers are used in rotation, so this is the one queued longest ago. Its bytes must stay
        // untouched until the device is done with them.
        while (!header.wave.done && !loop_.stopping()) {
            const uint64_t seen = wakes_;
            const uint64_t ticks = clockTicks_;
            NoteWaiting(Waiting::kDeviceBuffer);
            loop_.Wait(hold, [&] {
                return header.wave.done || loop_.stopping() || wakes_ != seen || clockTicks_ != ticks;
            });
        }
        NoteWaiting(Waiting::kNone);
        if (loop_.stopping()) break;

        // Music alone is silence to the activity report: it would
        // otherwise duck itself. Its frames measure the quiet time.
        bool wasIdle = false;
        bool nowIdle = false;
        if (counted) {
            wasIdle = idleReported_;
            idleReported_ = false;
            mediaOnlyFrames_ = 0;
        } else {
            mediaOnlyFrames_ += static_cast<uint64_t>(length) / 2;
            if (!idleReported_ && mediaOnlyFrames_ >= uint64_t{kSampleRate} * kIdleReportMs / 1000) {
                idleReported_ = true;
                nowIdle = true;
            }
        }
        std::function<void(int)> callback = activity_;
        hold.unlock();
        // Called before the block is written, so a listener can act before the device gets the new
        // sound.
        if (wasIdle && callback) callback(0);
        if (nowIdle && callback) callback(1);
        // The host hears of prompts and sounds, never of the music: under
        // music alone the output counts as idle once the quiet time passed.
        if (ReportsToHost()) {
            if (counted) {
                const int kind = nonPrimaryPlayed ? 1 : 3;
                // From idle either kind is reported. From 3, a non-primary sound moves the state
                // to 1, which then stands until idle is reported.
                if (hostReport_ == -1 || hostReport_ == 3) {
                    ReportToHost(kind);
                    hostReport_ = kind;
                }
            } else if (nowIdle && hostReport_ != -1) {
                hostReport_ = -1;
                ReportToHost(0);
            }
        }
        std::memcpy(header.bytes.get(), mix.get(), static_cast<size_t>(length) * 2);
        header.wave.length = static_cast<uint32_t>(length) * 2;
        header.wave.priming = false;
        if (config_.platformCode != -5) device_->SetVolume(OutputVolume());
        device_->Write(&header.wave);
        // Moves on after the write, so a pass that found nothing to play does not use up a header.
        next = (next + 1) % kDeviceBuffers;
        hold.lock();
    }
    // Both ways out of the loop arrive here with the lock held.
    NoteWaiting(Waiting::kNone);
    hold.unlock();
    device_->Close();
}

}  // namespace nav
