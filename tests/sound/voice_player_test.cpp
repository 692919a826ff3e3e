// The voice player on archives of Speex-coded tones written by the card
// builder's voice.arc writer: refusal rule, voices, decoding, sequences
// and the touch beep in the sink, and damaged archives.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>

#include "archive_bytes.h"
#include "nav/cardbuilder/voice_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/voice_player.h"
#include "nav/test/temp_dir.h"
#include "sound_rig.h"

namespace nav {
namespace {

using cardbuilder::VoiceArcContent;
using test::U32;

// Sample i is amplitude * sin(2πi·hz/16000), so a second of tone is 16000 samples and 2000 Hz
// repeats every 8. The amplitude has to stay within int16_t, as the cast doesn't clamp.
std::vector<int16_t> Tone(size_t n, double hz, double amplitude = 8000) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 16000)));
    }
    return s;
}

// Segments: 0 3000 samples, 1 1234, 2 the beep of 1000, 3 5000, 4 a long
// 60000. Voice 0 (en, gb) and voice 1 (fr, fr).
VoiceArcContent TwoVoices() {
    VoiceArcContent c;
    c.segments = {Tone(3000, 440), Tone(1234, 660), Tone(1000, 2000), Tone(5000, 550), Tone(60000, 300)};
    // The order of the prompts matters: their lists are laid end to end, tone_a at element 0,
    // tone_b at 1 and 2, touch_beep at 3, long at 4, gap at 5 and 6. ArchiveBytes patches element
    // 6 by number.
    c.voices.push_back({"en", "gb", 1, {{"tone_a", {0}}, {"tone_b", {1, 0}}, {"touch_beep", {2}},
                                        {"long", {4}}, {"gap", {0, 1}}}});
    // Its tone_a names another segment than voice 0's, so the decoded length, 5000 or 3000, tells
    // which voice answered.
    c.voices.push_back({"fr", "fr", 1, {{"tone_a", {3}}, {"touch_beep", {2}}}});
    c.growthStep = 4000;
    return c;
}

// Overwrites four bytes in place, lowest first: 0x40000000 becomes 00 00 00 40. The vector isn't
// grown, so at + 4 must lie within it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Where the tables of an archive lie, from its header.
struct Layout {
    size_t keys, entries, strings, lists, offsets, drops, data;
    uint32_t n, f, s;
    // Reads the header fields as they stand, so a damage that needs table positions builds its
    // Layout before it changes any bytes.
    explicit Layout(const std::vector<uint8_t>& b) {
        n = U32(b, 16);
        f = U32(b, 28);
        s = b[32] | (b[33] << 8);
        keys = 4096;
        entries = keys + 4 * n;
        strings = entries + 4 * n;
        // The string area is padded to an even length because the lists hold 16-bit elements: 7
        // bytes of strings take up 8.
        lists = strings + ((U32(b, 24) + 1) & ~1u);
        // Rounds up to a multiple of 4 for the 32-bit offsets: a list area ending at 4102 puts
        // them at 4104.
        offsets = (lists + 2 * f + 3) & ~size_t{3};
        drops = offsets + 4 * s;
        // Byte 13 counts the 4096-byte pages of tables, and the added one is the header's page:
        // with 2 table pages the data starts at 12288.
        data = (size_t{b[13]} + 1) * 4096;
    }
};

std::vector<uint8_t> ArchiveBytes() {
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(cardbuilder::BuildVoiceArc(TwoVoices(), &bytes, &error)) << error;
    // The second segment of "gap" (list element 6) names segment S.
    Layout l(bytes);
    // Segments are numbered from 0, so the count itself is the first number that names none. With
    // the five of TwoVoices that is 5.
    Put16(bytes, l.lists + 2 * 6, l.s);
    return bytes;
}

// A sound output whose sink finishes buffers at once.
class QuickRig {
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::vector<int16_t>> buffers_;

public:
    QuickRig() {
        auto sink = platform::CreateHeadlessAudioOut({platform::SinkPace::kAtOnce, nullptr, {}});
        // The observer copies the samples, as it is handed only a pointer, and n counts single
        // int16_t values, not frames. It is set before the sink moves into SoundImp, and it holds
        // this, so the rig must not move.
        sink->SetObserver([this](const int16_t* s, size_t n) {
            std::lock_guard lk(mutex_);
            buffers_.emplace_back(s, s + n);
            cv_.notify_all();
        });
        sound = std::make_unique<SoundImp>(std::move(sink));
    }
    bool WaitBuffers(size_t n) {
        std::unique_lock lk(mutex_);
        // The condition is tested under the lock before sleeping, so buffers that came before the
        // call count too. Answers false after 20 seconds with fewer than n.
        return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return buffers_.size() >= n; });
    }
    // Every recorded frame, left and right interleaved.
    std::vector<int16_t> Samples() {
        std::lock_guard lk(mutex_);
        std::vector<int16_t> all;
        for (const auto& b : buffers_) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    // Declared last and so destroyed first: the observer's mutex, condition and buffers are still
    // there while the output shuts down.
    std::unique_ptr<SoundImp> sound;
};

class VoicePlayerTest : public ::testing::Test {
protected:
    // Makes the temp folder the device's root, so that the tests' "\\voice.arc" finds the file
    // WriteArchive puts there.
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(dir_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }
    void WriteArchive(const std::vector<uint8_t>& bytes) { dir_.WriteFile("voice.arc", bytes); }

    test::TempDir dir_;
};

// Starts from an empty DecodedSamples on each call, so a key that yields nothing answers 0 and not
// the count of an earlier key.
uint32_t Decoded(VoicePlayer& p, const char* key) {
    DecodedSamples d;
    p.FillSamples(key, d);
    return d.sampleCount();
}

// ---- Refusal rule -------------------------------------------------------

bool Refused(int current, int next) {
    // The expected rule, spelled out apart from the player: types 0 to 3 give way only to 2, type
    // 5 only to another 5, and 4 and 6 to everything. So 5 then 2 is refused, 2 then 2 is not.
    return ((current == 0 || current == 1) && next != 2) || ((current == 2 || current == 3) && next != 2) ||
           (current == 5 && next != 5);
}

// Without an open archive no thread takes the queued sequence, so the
// current type stays put for the second request.
TEST(VoicePlayerRule, RefusalMatrix) {
    const char* key[] = {"tone_a"};
    for (int current = -1; current <= 6; ++current) {
        for (int next = 0; next <= 6; ++next) {
            // A new player for each pair, as the type left by one pair would decide the answer to
            // the next.
            VoicePlayer p;
            ASSERT_EQ(p.GetPlayingId(), -1);
            ASSERT_EQ(p.PlayPrompts(current, 1, key), 0) << "idle accepts " << current;
            const int expected = current >= 0 && Refused(current, next) ? 1 : 0;
            EXPECT_EQ(p.PlayPrompts(next, 1, key), expected) << current << " then " << next;
            // A refusal must leave the current type alone: 5 then 2 answers 1 and stays 5, while 4
            // then 0 answers 0 and becomes 0.
            EXPECT_EQ(p.GetPlayingId(), expected ? current : next) << current << " then " << next;
        }
    }
}

TEST(VoicePlayerRule, MoreThanSixteenKeysAreRefused) {
    VoicePlayer p;
    std::vector<const char*> keys(17, "tone_a");
    // The player is idle and would take type 4, so only the number of keys can be the cause of
    // this refusal. The 16 keys below are the largest count accepted.
    EXPECT_EQ(p.PlayPrompts(4, 17, keys.data()), 1);
    EXPECT_EQ(p.GetPlayingId(), -1);
    EXPECT_EQ(p.PlayPrompts(4, 16, keys.data()), 0);
}

// ---- Voices and decoding ------------------------------------------------

TEST_F(VoicePlayerTest, SelectsVoicesAndDecodesEachSegmentToItsLength) {
    WriteArchive(ArchiveBytes());
    VoicePlayer p;
    ASSERT_TRUE(p.OpenArchive("\\voice.arc", 1));
    EXPECT_EQ(p.voiceCount(), 2);
    EXPECT_EQ(p.voiceIndex(), 1);
    EXPECT_EQ(p.GetLanguageIndex(), 1);  // fr, fr
    EXPECT_EQ(Decoded(p, "tone_a"), 5000u);
    // Going from voice 1 to an index one past the last shows that a bad index selects voice 0 and
    // doesn't merely keep the current voice.
    p.SetVoice(2);  // = V
    EXPECT_EQ(p.voiceIndex(), 0);
    EXPECT_EQ(p.GetLanguageIndex(), 0);  // en, gb
    p.SetVoice(-1);
    EXPECT_EQ(p.voiceIndex(), 0);
    EXPECT_EQ(Decoded(p, "tone_a"), 3000u);
    // A prompt's segments are decoded one after the other into the same samples, so their lengths
    // add up to 4234.
    EXPECT_EQ(Decoded(p, "tone_b"), 1234u + 3000u);
    EXPECT_EQ(Decoded(p, "gap"), 3000u);  // its segment S is skipped
    EXPECT_EQ(Decoded(p, "missing"), 0u);
    EXPECT_EQ(p.CurrentVoice().region, "gb");
    EXPECT_EQ(p.CurrentVoice().units, 1);
}

TEST_F(VoicePlayerTest, ASequencePlaysAsStereoInWholeChunksAndThenTheIdIsMinusOne) {
    WriteArchive(ArchiveBytes());
    QuickRig rig;
    VoicePlayer p;
    p.AttachSoundOutput(rig.sound.get());
    ASSERT_TRUE(p.OpenArchive("\\voice.arc", 0));
    // The unknown key adds nothing and doesn't stop the sequence: 3000 + (1234 + 3000) + 0 = 7234
    // samples.
    const char* keys[] = {"tone_a", "tone_b", "nothing"};
    ASSERT_EQ(p.PlayPrompts(3, 3, keys), 0);
    ASSERT_TRUE(p.WaitUntilIdle(20000));
    EXPECT_EQ(p.GetPlayingId(), -1);
    // 7234 samples: one chunk of 9216 stereo frames, in two buffers.
    ASSERT_TRUE(rig.WaitBuffers(2));
    // The player is idle once it has handed over its samples; the output must run dry as well
    // before the recording is compared as a whole.
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kIdleTimer, 20000));
    const auto s = rig.Samples();
    ASSERT_EQ(s.size(), 2u * VoicePlayer::kChunkFrames);
    double energy = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        ASSERT_EQ(s[i], s[i + 1]);
        // Past the 7234 samples the chunk must be filled with silence. Before that, a sine of
        // amplitude 8000 averages about 5090 in absolute value, far above the limit of 1000 below.
        if (i / 2 < 7234) energy += std::abs(s[i]);
        if (i / 2 >= 7234) {
            ASSERT_EQ(s[i], 0);
        }
    }
    EXPECT_GT(energy / 7234, 1000);
}

TEST_F(VoicePlayerTest, TheTouchBeepPlaysAsStereoFramesAtAQuarterLevel) {
    WriteArchive(ArchiveBytes());
    QuickRig rig;
    VoicePlayer p;
    p.AttachSoundOutput(rig.sound.get());
    ASSERT_TRUE(p.OpenArchive("\\voice.arc", 0));
    p.PlayTouchBeep();
    ASSERT_TRUE(rig.WaitBuffers(1));
    ASSERT_TRUE(rig.sound->WaitForPlaybackWait(SoundImp::Waiting::kIdleTimer, 20000));
    // kBufferSize is in bytes, hence half as many 16-bit samples.
    const auto s = rig.Samples();
    // 1000 samples as 1000 frames: one playback buffer.
    ASSERT_EQ(s.size(), SoundImp::kBufferSize / 2);
    size_t lastSound = 0;
    int peak = 0;
    for (size_t f = 0; f < s.size() / 2; ++f) {
        ASSERT_EQ(s[2 * f], s[2 * f + 1]) << "frame " << f;
        if (s[2 * f] != 0) lastSound = f;
        peak = std::max(peak, std::abs(static_cast<int>(s[2 * f])));
    }
    // Tells frames from samples: had the 1000 mono samples been taken as left and right pairs, the
    // sound would end by frame 499.
    EXPECT_GE(lastSound, 900u);
    EXPECT_LT(lastSound, 1000u);
    EXPECT_GT(peak, 1000);
    EXPECT_LT(peak, 3000);  // 8000 / 4 and a little coding noise

    p.SetTouchBeepOn(false);
    EXPECT_FALSE(p.touchBeepOn());
}

TEST(VoicePlayerRule, TouchBeepStaysOffOnPlatforms6And7) {
    std::vector<bool> told;
    VoicePlayerConfig config;
    config.platformCode = 6;
    config.touchBeepSetting = [&](bool on) { told.push_back(on); };
    VoicePlayer p(config);
    EXPECT_FALSE(p.touchBeepOn());
    p.SetTouchBeepOn(true);
    EXPECT_FALSE(p.touchBeepOn());
    // Construction and the attempt to switch on together report the setting once, as off.
    EXPECT_EQ(told, std::vector<bool>({false}));
}

TEST_F(VoicePlayerTest, AType2RequestCutsAPlayingType0SequenceShort) {
    WriteArchive(ArchiveBytes());
    test::SoundRig rig;  // the clock stands still: the output drains nothing
    VoicePlayer p;
    p.AttachSoundOutput(rig.sound.get());
    ASSERT_TRUE(p.OpenArchive("\\voice.arc", 0));
    // 16 times 60000 samples is a minute of sound at 16 kHz, so with the clock standing still the
    // sequence is still playing when the next requests come.
    std::vector<const char*> keys(16, "long");
    ASSERT_EQ(p.PlayPrompts(0, 16, keys.data()), 0);
    const char* other[] = {"tone_a"};
    EXPECT_EQ(p.PlayPrompts(1, 1, other), 1);
    EXPECT_EQ(p.PlayPrompts(2, 1, other), 0);
    EXPECT_EQ(p.GetPlayingId(), 2);
    EXPECT_EQ(p.PlayPrompts(0, 1, other), 1);
    // The short sequence finishes once the output takes it.
    bool idle = false;
    // Each short wait gives the player's thread time to hand over sound, and Step then lets the
    // output move on. The 400 rounds of 50 ms bound the waiting to about 20 seconds.
    for (int i = 0; i < 400 && !idle; ++i) {
        idle = p.WaitUntilIdle(50);
        if (!idle) rig.Step();
    }
    EXPECT_TRUE(idle);
    EXPECT_EQ(p.GetPlayingId(), -1);
}

// ---- Damaged archives -----------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

std::vector<Damage> Damages() {
    return {
        {"voice count 121", [](auto& b) { b[12] = 121; }},
        {"table pages past the file", [](auto& b) { b[13] = 200; }},
        {"prompt count larger than the tables", [](auto& b) { Put32(b, 16, 0x40000000); }},
        {"growth step 0", [](auto& b) { Put32(b, 20, 0); }},
        {"string area larger than the tables", [](auto& b) { Put32(b, 24, 0x7FFFFFFF); }},
        {"segment lists larger than the tables", [](auto& b) { Put32(b, 28, 0x7FFFFFFF); }},
        {"segment count larger than the tables", [](auto& b) { Put16(b, 32, 0xFFFF); }},
        {"read buffer smaller than a segment", [](auto& b) { Put16(b, 34, 10); }},
        {"segment data past the file", [](auto& b) { Put32(b, 40, static_cast<uint32_t>(b.size())); }},
        {"key offset outside the strings", [](auto& b) { Put32(b, 4096, 0xFFFFFF); }},
        {"key without its terminator",
         [](auto& b) {
             Layout l(b);
             const uint32_t size = U32(b, 24);
             // Fills the whole string area, so that no key finds a zero byte before its end.
             for (uint32_t i = 0; i < size; ++i) b[l.strings + i] = 'x';
         }},
        {"prompt entry past the lists",
         [](auto& b) {
             Layout l(b);
             // Only the first prompt's entry is changed, yet the test expects silence from every
             // key of both voices.
             b[l.entries + 3] = 255;
         }},
        {"segment offsets running backwards",
         [](auto& b) {
             Layout l(b);
             // Puts the first offset one past the third, so the first segment would end before it
             // starts.
             Put32(b, l.offsets, U32(b, l.offsets + 8) + 1);
         }},
        {"voice prompts past the prompt count", [](auto& b) { Put16(b, 256 + 28, 100); }},
        {"language code without terminator", [](auto& b) { b[256] = b[257] = b[258] = 'x'; }},
        {"file cut inside the tables", [](auto& b) { b.resize(4096 + 100); }},
        {"file cut inside the header", [](auto& b) { b.resize(100); }},
        {"every first frame running past its segment",
         [](auto& b) {
             Layout l(b);
             for (uint32_t s = 0; s < l.s; ++s) Put16(b, l.data + U32(b, l.offsets + 4 * s), 0xFFFF);
         }},
        // The long segment decodes to more than 65535 bytes: its first
        // frame is damaged instead.
        {"drop counts above the decoded length",
         [](auto& b) {
             Layout l(b);
             for (uint32_t s = 0; s < l.s; ++s) Put16(b, l.drops + 2 * s, 0xFFFF);
             // 60000 samples are 120000 bytes, more than a 16-bit drop count can exceed; the 10000
             // bytes of segment 3 are well below it.
             Put16(b, l.data + U32(b, l.offsets + 4 * 4), 0xFFFF);
         }},
    };
}

TEST_F(VoicePlayerTest, DamagedArchivesPlayNothing) {
    const std::vector<uint8_t> good = ArchiveBytes();
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        // Each damage is applied to a new copy of the good archive, so that they don't add up.
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        WriteArchive(bytes);
        QuickRig rig;
        VoicePlayer p;
        p.AttachSoundOutput(rig.sound.get());
        // The answer isn't checked, because what counts here is that nothing is decoded or played,
        // whether or not the archive opens.
        p.OpenArchive("\\voice.arc", 0);
        for (int v = 0; v < 2; ++v) {
            p.SetVoice(v);
            for (const char* key : {"tone_a", "tone_b", "touch_beep", "long", "gap"}) {
                EXPECT_EQ(Decoded(p, key), 0u) << key;
            }
        }
        p.SetVoice(0);
        const char* keys[] = {"tone_a", "tone_b", "long"};
        // The request itself is still accepted; the sequence must then end by itself without a
        // single buffer reaching the sink.
        ASSERT_EQ(p.PlayPrompts(0, 3, keys), 0);
        ASSERT_TRUE(p.WaitUntilIdle(20000));
        ASSERT_TRUE(rig.sound->WaitForPlaybackSettled(20000));
        EXPECT_TRUE(rig.Samples().empty());
    }
}

}  // namespace
}  // namespace nav
