#include "nav/traffic/cam_beeper.h"

#include <algorithm>
#include <cstring>

#include "nav/sound/sound_imp.h"

namespace nav {

CamBeeper* pgCamBeeper = nullptr;

namespace {

class SoundImpOutput final : public BeepSoundOutput {
public:
    explicit SoundImpOutput(SoundImp* s) : s_(s) {}
    uint32_t GetBufferSize() override { return s_->GetBufferSize(); }
    uint32_t GetChannelCapacity() override { return s_->GetChannelCapacity(); }
    int OpenChannel() override { return s_->OpenChannel(false); }
    void CloseChannel(int channel) override { s_->CloseChannel(channel); }
    bool WriteSamples(int channel, const void* bytes, uint32_t length) override {
        return s_->WriteSamples(channel, bytes, length);
    }
    void SetChannelGain(int channel, int32_t gain) override { s_->SetChannelGain(channel, gain); }

private:
    SoundImp* s_;
};

class VoicePlayerSource final : public BeepVoiceSource {
public:
    explicit VoicePlayerSource(VoicePlayer* v) : v_(v) {}
    void FillSamples(std::string_view key, DecodedSamples& out) override { v_->FillSamples(key, out); }
    int GetPlayingId() override { return v_->GetPlayingId(); }

private:
    VoicePlayer* v_;
};

// The voice player's type of a camera announcement.
constexpr int kCameraAnnouncement = 1;

}  // namespace

CamBeeper::CamBeeper() = default;

CamBeeper::~CamBeeper() {
    // The thread goes first: it writes to the channel and reads the buffers.
    loop_.Stop();
    if (output_ != nullptr && channel_ >= 0) output_->CloseChannel(channel_);
}

int CamBeeper::Open(SoundImp* output, VoicePlayer* voices) {
    if (output == nullptr || voices == nullptr) return Open(static_cast<BeepSoundOutput*>(nullptr), nullptr);
    ownedOutput_ = std::make_unique<SoundImpOutput>(output);
    ownedVoices_ = std::make_unique<VoicePlayerSource>(voices);
    return Open(ownedOutput_.get(), ownedVoices_.get());
}

int CamBeeper::Open(BeepSoundOutput* output, BeepVoiceSource* voices) {
    if (loop_.running()) return 0;
    output_ = output;
    voices_ = voices;
    if (output_ != nullptr && voices_ != nullptr) {
        const uint32_t bufferSize = output_->GetBufferSize();
        capacity_ = output_->GetChannelCapacity();
        pieceBytes_ = std::max<uint32_t>(bufferSize, 4);
        if (capacity_ != 0) pieceBytes_ = std::min(pieceBytes_, capacity_);
        Decode("cam_hardbeep", bufferSize, &samples_[kHardBeep]);
        Decode("cam_softbeep", bufferSize, &samples_[kSoftBeep]);
        channel_ = output_->OpenChannel();
    }
    loop_.Start([this] { ThreadProc(); });
    return 0;
}

void CamBeeper::Decode(std::string_view key, uint32_t bufferSize, std::vector<uint8_t>* out) {
    DecodedSamples mono;
    voices_->FillSamples(key, mono);
    const uint32_t count = std::min<uint32_t>(mono.sampleCount(), static_cast<uint32_t>(mono.samples.size()));
    if (count == 0) {
        out->clear();
        return;
    }
    // Each mono sample into both halves of a stereo frame; the rest of the
    // last output buffer stays silent.
    const uint64_t stereo = uint64_t{count} * 4;
    const uint64_t unit = std::max<uint32_t>(bufferSize, 4);
    out->assign(static_cast<size_t>((stereo + unit - 1) / unit * unit), 0);
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t s = mono.samples[i];
        std::memcpy(out->data() + i * 4, &s, 2);
        std::memcpy(out->data() + i * 4 + 2, &s, 2);
    }
}

void CamBeeper::SetSoundOn(int on) {
    soundOn_.store(on != 0);
    if (on == 0) Stop();
}

bool CamBeeper::IsPlaying() {
    ServiceLoop::Hold hold = loop_.Take();
    return period_ >= 0;
}

void CamBeeper::PlayRepeated(int32_t periodMs) {
    if (!soundOn_.load()) return;
    ServiceLoop::Hold hold = loop_.Take();
    if (periodMs == period_) return;
    const bool wasIdle = period_ < 0;
    period_ = periodMs;
    if (wasIdle) Wake();
}

void CamBeeper::Stop() {
    ServiceLoop::Hold hold = loop_.Take();
    period_ = -1;
    ++stops_;
    Wake();
}

void CamBeeper::SetVolume(int32_t volume) {
    if (volume < 0 || volume > 100 || output_ == nullptr || channel_ < 0) return;
    output_->SetChannelGain(channel_, volume);
}

void CamBeeper::SelectSound(int32_t sound) {
    if (sound != kHardBeep && sound != kSoftBeep) return;
    ServiceLoop::Hold hold = loop_.Take();
    selected_ = sound;
}

void CamBeeper::PlayCounted(uint8_t count, int force) {
    if (!soundOn_.load() && force == 0) return;
    ServiceLoop::Hold hold = loop_.Take();
    period_ = 0;
    beepCount_ = count;
    Wake();
}

void CamBeeper::Wake() {
    ++wakes_;
    loop_.NotifyAll();
}

void CamBeeper::ThreadProc() {
    ServiceLoop::Hold hold = loop_.Take();
    while (!loop_.stopping()) {
        if (period_ < 0) {
            loop_.Wait(hold, [&] { return loop_.stopping() || period_ >= 0; });
            continue;
        }
        const int sound = selected_;
        const std::vector<uint8_t>& beep = samples_[sound & 1];
        const int channel = channel_;
        hold.unlock();

        if (voices_ != nullptr && voices_->GetPlayingId() == kCameraAnnouncement) {
            // Never over the announcement itself; look again in a while
            // (a shut-down does not wait for it).
            hold.lock();
            loop_.WaitFor(hold, kAnnouncementPauseMs, [&] { return loop_.stopping(); });
            continue;
        }

        hold.lock();
        const uint8_t count = beepCount_;
        const int32_t period = period_;
        const uint64_t asked = wakes_;
        const uint64_t stops = stops_;
        hold.unlock();
        if (count != 0) {
            uint8_t played = 0;
            while (played < count && channel >= 0 && !beep.empty()) {
                if (!PlayBeep(hold, channel, beep, true, stops)) break;
                ++played;
            }
            hold.lock();
            if (wakes_ == asked) {
                beepCount_ = 0;
                // A period set meanwhile goes on repeating.
                if (period_ == 0) period_ = -1;
            } else if (period_ < 0) {
                beepCount_ = 0;  // stopped meanwhile
            }
            // Otherwise a pattern asked for while these played comes next.
            continue;
        }
        if (channel >= 0 && !beep.empty()) (void)PlayBeep(hold, channel, beep, false, stops);
        hold.lock();
        // A period of 0 without a count would write without a pause; the
        // output's retry interval keeps it from spinning. Any wake ends the
        // wait (a stop and a new start between two looks included).
        const uint32_t wait = static_cast<uint32_t>(std::max<int32_t>(period, static_cast<int32_t>(kRetryMs)));
        const uint64_t seen = wakes_;
        loop_.WaitFor(hold, wait, [&] { return loop_.stopping() || wakes_ != seen; });
    }
}

bool CamBeeper::PlayBeep(ServiceLoop::Hold& hold, int channel, const std::vector<uint8_t>& beep,
                         bool retryStart, uint64_t stops) {
    // The channel takes a write only whole. A beep longer than its ring
    // would never fit, so it goes in as much as the ring holds, and the
    // rest an output buffer at a time as playback makes room; a short beep
    // is one write, as before.
    const uint32_t total = static_cast<uint32_t>(beep.size());
    const uint32_t start = capacity_ == 0 ? total : std::min(total, capacity_);
    uint32_t done = 0;
    while (done < total) {
        const uint32_t piece = done == 0 ? start : std::min(total - done, pieceBytes_);
        if (output_->WriteSamples(channel, beep.data() + done, piece)) {
            done += piece;
            continue;
        }
        if (done == 0 && !retryStart) return false;
        // Waiting on the condition rather than sleeping: a stop, a sound
        // switched off or a shut-down ends the beep at once.
        hold.lock();
        const bool ended =
            loop_.WaitFor(hold, kRetryMs, [&] { return loop_.stopping() || stops_ != stops; });
        hold.unlock();
        if (ended) return false;
    }
    return true;
}

}  // namespace nav
