// voice.arc as mkcard writes it from prompt sources spoken by espeak-ng,
// read back byte by byte and through the voice player; sayprompts on it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "archive_bytes.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/voice_player.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"


namespace nav {
namespace {

using test::ProgramRun;
using test::RunProgram;
using test::U32;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) { return test::ReadFileBytes(p); }

// Little-endian like U32, and without a bounds check: the caller must know that `at + 1` lies
// inside the buffer. The result is widened to 32 bits so it compares directly with unsigned
// literals and sums.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }

// The 16-bit samples of a WAV file (after its 44-byte header), and its
// channel count.
std::vector<int16_t> WavSamples(const std::filesystem::path& p, int* channels = nullptr, int* rate = nullptr) {
    const auto b = ReadBytes(p);
    std::vector<int16_t> s;
    // Too short for a header: the result is empty, and `channels` and `rate` keep whatever the
    // caller put in them.
    if (b.size() < 44) return s;
    // espeak-ng's files may carry other chunks: find "data".
    size_t at = 12;
    // Chunks start at byte 12, after the RIFF tag, the size and the WAVE tag. Each has a 4-byte
    // name and a 4-byte length before its contents, hence the step of 8 plus the length. If no
    // "data" is found, the walk ends with `at + 8` past the buffer and no samples are read.
    while (at + 8 <= b.size() && std::string(b.begin() + at, b.begin() + at + 4) != "data") {
        at += 8 + U32(b, at + 4);
    }
    // Channel count and rate are read at fixed offsets, which holds only when the format chunk
    // comes first in the file.
    if (channels) *channels = static_cast<int>(U16(b, 22));
    if (rate) *rate = static_cast<int>(U32(b, 24));
    // Reads to the end of the file, not by the chunk's own length, so "data" must be the last
    // chunk. Stereo samples stay interleaved.
    for (size_t i = at + 8; i + 1 < b.size(); i += 2) s.push_back(static_cast<int16_t>(U16(b, i)));
    return s;
}

// Root-mean-square level of each 20 ms window.
std::vector<double> Envelope(const std::vector<int16_t>& s, int rate) {
    // A window is 320 samples at 16000 Hz and 441 at 22050 Hz, so envelopes of recordings with
    // different rates line up window by window. The rate must be at least 50: a window of 0 would
    // never advance the loop below. A tail shorter than one window is left out.
    const size_t w = static_cast<size_t>(rate / 50);
    std::vector<double> e;
    for (size_t i = 0; i + w <= s.size(); i += w) {
        double sum = 0;
        for (size_t k = 0; k < w; ++k) sum += double(s[i + k]) * s[i + k];
        e.push_back(std::sqrt(sum / w));
    }
    return e;
}

// The best Pearson correlation of two envelopes over shifts of up to 10
// windows (the two renderings need not start at the same moment).
double BestCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    // Also the result when no shift gives a usable overlap, so a comparison against a positive
    // threshold then fails.
    double best = -1;
    for (int shift = -10; shift <= 10; ++shift) {
        std::vector<double> x, y;
        for (size_t i = 0; i < a.size(); ++i) {
            // Window i of `a` is paired with window i + shift of `b`, and pairs that fall outside
            // `b` are dropped. Ten windows of 20 ms allow an offset of 200 ms either way.
            const long j = static_cast<long>(i) + shift;
            if (j < 0 || j >= static_cast<long>(b.size())) continue;
            x.push_back(a[i]);
            y.push_back(b[static_cast<size_t>(j)]);
        }
        // An overlap of fewer than 10 windows could match well by chance, so it does not compete
        // for the best value.
        if (x.size() < 10) continue;
        const double n = static_cast<double>(x.size());
        double mx = 0, my = 0;
        for (size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        // A flat envelope has zero variance and would divide by zero. The quotient ignores overall
        // loudness, so the two renderings may differ in volume.
        if (sxx > 0 && syy > 0) best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
}

// A tab separates the key from its text and a bar splits the text into segments. "Turn left"
// occurs in both prompts but is stored once, which gives the test below three segment references
// to two stored segments.
constexpr const char* kTwoPrompts =
    "# two prompts sharing a segment\n"
    "@language en\n"
    "@region gb\n"
    "@espeak gmw/en\n"
    "turn_left\tTurn left\n"
    "turn_left_now\tTurn left | now\n";

class VoiceArcCard : public ::testing::Test {
protected:
    ProgramRun Mkcard(std::vector<std::string> args) {
        // RunProgram takes the whole command line, so the program's path goes in front of the
        // arguments.
        args.insert(args.begin(), NAV_MKCARD_EXE);
        return RunProgram(args, dir_ / "mkcard.txt");
    }
    test::TempDir dir_;
};

// For this small input the header fills the first 4096 bytes, the tables fit in the next 4096 and
// the segment data starts at 8192. The offsets checked below follow from these two prompts:
// another key or segment moves everything after it in the tables.
TEST_F(VoiceArcCard, TwoPromptArchiveFollowsTheLayoutByteByByte) {
    const auto src = dir_.WriteFile("two.txt", kTwoPrompts);
    const auto arc = dir_ / "two.arc";
    const ProgramRun r = Mkcard({"voice", arc.string(), "--voices=" + src.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto b = ReadBytes(arc);
    // The checks below index up to byte 8191 directly, so a shorter file has to stop the test
    // here.
    ASSERT_GE(b.size(), 8192u);

    // Header.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "VOICE.ARC v1");
    EXPECT_EQ(b[12], 1);            // V
    EXPECT_EQ(b[13], 1);            // T
    EXPECT_EQ(U16(b, 14), 0u);
    EXPECT_EQ(U32(b, 16), 2u);      // N
    EXPECT_GT(U32(b, 20), 0u);      // growth step
    // 9 + 1 bytes for the first key and 13 + 1 for the second, each with its terminating zero.
    EXPECT_EQ(U32(b, 24), 24u);     // "turn_left\0turn_left_now\0"
    EXPECT_EQ(U32(b, 28), 3u);      // F: [0] and [0, 1]
    EXPECT_EQ(U16(b, 32), 2u);      // S: "Turn left" once, "now"
    const uint32_t total = U32(b, 40);
    EXPECT_EQ(b.size(), 8192u + total);
    EXPECT_EQ(U32(b, 36), 0u);
    for (size_t i = 44; i < 256; ++i) ASSERT_EQ(b[i], 0) << i;
    const std::vector<uint8_t> voice0 = {'e', 'n', 0, 'g', 'b', 0};
    EXPECT_TRUE(std::equal(voice0.begin(), voice0.end(), b.begin() + 256));
    for (size_t i = 262; i < 280; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(U32(b, 280), 0u);  // first prompt
    EXPECT_EQ(U16(b, 284), 2u);  // prompt count
    EXPECT_EQ(b[286], 0);        // no distance keys: no unit flags
    for (size_t i = 287; i < 4096; ++i) ASSERT_EQ(b[i], 0) << i;

    // Tables.
    EXPECT_EQ(U32(b, 4096), 0u);
    // The second key starts 10 bytes into the key text, after "turn_left" and its zero.
    EXPECT_EQ(U32(b, 4100), 10u);
    // The low 24 bits are the prompt's first position in the segment reference list, the top byte
    // is how many references it has: turn_left takes one from position 0, turn_left_now two from
    // position 1.
    EXPECT_EQ(U32(b, 4104), 0u | (1u << 24));
    EXPECT_EQ(U32(b, 4108), 1u | (2u << 24));
    // The explicit length keeps the embedded zeros; without it the string would end after
    // "turn_left".
    EXPECT_EQ(std::string(b.begin() + 4112, b.begin() + 4136), std::string("turn_left\0turn_left_now\0", 24));
    EXPECT_EQ(U16(b, 4136), 0u);
    EXPECT_EQ(U16(b, 4138), 0u);
    EXPECT_EQ(U16(b, 4140), 1u);
    EXPECT_EQ(U16(b, 4142), 0u);  // padding to 4
    EXPECT_EQ(U32(b, 4144), 0u);  // segment offsets
    // Segment 1 starts where segment 0 ends, so its offset is also the size of segment 0.
    const uint32_t size0 = U32(b, 4148);
    // Decoded bytes, not samples, that each segment leaves out of its whole frames.
    const uint32_t drop0 = U16(b, 4152), drop1 = U16(b, 4154);
    for (size_t i = 4156; i < 8192; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(U16(b, 34), std::max(size0, total - size0));  // largest segment

    // Segment data: whole frames, exactly filling each segment.
    uint32_t frames[2] = {0, 0};
    const uint32_t ends[2] = {size0, total};
    size_t at = 8192;
    for (int s = 0; s < 2; ++s) {
        // Each frame is a 2-byte length followed by that many bytes. Landing exactly on the
        // segment's end shows that no frame crosses into the next segment; a zero length is
        // refused.
        while (at < 8192 + ends[s]) {
            const uint32_t len = U16(b, at);
            ASSERT_GT(len, 0u);
            at += 2 + len;
            ++frames[s];
        }
        ASSERT_EQ(at, 8192 + ends[s]);
        // A decoded frame is 320 samples of 2 bytes, so a drop of 640 or more would be a whole
        // needless frame, and an odd one would split a sample.
        EXPECT_LT(drop0, 640u);
        EXPECT_LT(drop1, 640u);
        EXPECT_EQ((s == 0 ? drop0 : drop1) % 2, 0u);
    }

    // Each key decodes to 320 x frames less the drop.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir_.path()));
    VoicePlayer player;
    ASSERT_TRUE(player.OpenArchive("\\two.arc", 0));
    DecodedSamples first, both;
    player.FillSamples("turn_left", first);
    player.FillSamples("turn_left_now", both);
    // The drop is halved to turn bytes into samples: 10 frames with a drop of 200 bytes give 3200
    // - 100 = 3100 samples.
    const uint32_t n0 = 320 * frames[0] - drop0 / 2;
    const uint32_t n1 = 320 * frames[1] - drop1 / 2;
    EXPECT_EQ(first.sampleCount(), n0);
    // The longer prompt is the shared segment followed by "now", so its length is the sum of both.
    EXPECT_EQ(both.sampleCount(), n0 + n1);

    // The decoded speech follows espeak-ng's own rendering of the text.
    const auto ref = dir_ / "ref.wav";
    const ProgramRun spoken = RunProgram({"/usr/bin/espeak-ng", "-v", "gmw/en", "-w", ref.string(), "Turn left"},
                                  dir_ / "espeak.txt");
    ASSERT_EQ(spoken.exitCode, 0) << spoken.out;
    int rate = 0;
    // The reference's rate comes from its own header, as it need not be the 16000 Hz of the
    // decoded prompt.
    const auto refSamples = WavSamples(ref, nullptr, &rate);
    const std::vector<int16_t> decoded(first.samples.begin(), first.samples.begin() + first.sampleCount());
    const double r0 = BestCorrelation(Envelope(decoded, 16000), Envelope(refSamples, rate));
    EXPECT_GT(r0, 0.8);
    platform::DeviceFs::ClearRoot();

    // The same espeak-ng gives the same bytes.
    const auto again = dir_ / "again.arc";
    ASSERT_EQ(Mkcard({"voice", again.string(), "--voices=" + src.string()}).exitCode, 0);
    EXPECT_EQ(ReadBytes(again), b);
}

TEST_F(VoiceArcCard, AMissingEspeakVoiceIsAnErrorAndWritesNothing) {
    std::string text = kTwoPrompts;
    // The 6 is the length of "gmw/en" and must change with it.
    text.replace(text.find("gmw/en"), 6, "xx/none");
    const auto src = dir_.WriteFile("bad.txt", text);
    const auto arc = dir_ / "bad.arc";
    const ProgramRun r = Mkcard({"voice", arc.string(), "--voices=" + src.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("no voice 'xx/none'"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(arc));
    // A failed run must not leave its temporary file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.arc.tmp"));
}

// Every prompt key guidance uses, and the touch beep.
std::set<std::string> PromptKeys() {
    std::set<std::string> k;
    const char* distances[] = {"after_2mile",   "after_1mile",    "after_900yard",  "after_800yard",
                               "after_700yard", "after_600yard",  "after_500yard",  "after_400yard",
                               "after_300yard", "after_200yard",  "after_2km",      "after_1km",
                               "after_900meter", "after_800meter", "after_700meter", "after_600meter",
                               "after_500meter", "after_400meter", "after_300meter", "after_200meter",
                               "after_p9mile",  "after_p8mile",   "after_p7mile",   "after_p6mile",
                               "after_halfmile", "after_p4mile",  "after_p3mile",   "after_quartermile",
                               "after_p2mile",  "after_900feet",  "after_800feet",  "after_700feet",
                               "after_600feet", "after_500feet"};
    // Each distance also has a second key ending in "_2".
    for (const char* d : distances) {
        k.insert(d);
        k.insert(std::string(d) + "_2");
    }
    for (const char* m : {"now", "sharp_left", "turn_left", "slight_left", "go_straight", "slight_right",
                          "turn_right", "sharp_right", "uturn", "uturn_dead", "keep_left", "keep_center",
                          "keep_right", "exit_left", "exit_right", "follow_left", "follow_right", "prepare_left",
                          "prepare_right", "ramp_left", "ramp_right", "roundabout_left", "roundabout_right",
                          "roundabout_exit", "boat_ferry", "rail_ferry", "destination", "join_motorway",
                          "guide_prefix", "next_prefix", "and", "and_then", "motorway_exit", "join",
                          "right_destination", "left_destination", "path_in", "num", "direction",
                          "dironsign_e", "dironsign_n", "dironsign_s", "dironsign_w", "touch_beep"}) {
        k.insert(m);
    }
    for (int i = 1; i <= 12; ++i) k.insert("roundabout_" + std::to_string(i));
    for (int i = 1; i <= 19; ++i) k.insert("num_" + std::to_string(i));
    // Tens from 20 to 90; the loop below adds the round hundreds and thousands up to 9000.
    for (int i = 2; i <= 9; ++i) k.insert("num_" + std::to_string(i * 10));
    for (int i = 1; i <= 9; ++i) {
        k.insert("num_" + std::to_string(i * 100));
        k.insert("num_" + std::to_string(i * 1000));
    }
    for (char c = 'a'; c <= 'z'; ++c) k.insert(std::string("alph_") + c);
    return k;
}

// The card's archive, built once (espeak-ng speaks a few hundred prompts).
TEST_F(VoiceArcCard, TheCardArchiveSpeaksEveryPromptKeyInEnglishAndFrenchAndSayPromptsPlaysIt) {
    const auto card = dir_ / "card";
    const auto arc = card / "tavrin" / "app" / "voice.arc";
    std::filesystem::create_directories(arc.parent_path());
    // Without --voices, mkcard uses its own prompt sources.
    const ProgramRun built = Mkcard({"voice", arc.string()});
    ASSERT_EQ(built.exitCode, 0) << built.out;

    ASSERT_TRUE(platform::DeviceFs::SetRoot(card));
    {
        VoicePlayer player;
        ASSERT_TRUE(player.OpenArchive("\\tavrin\\app\\voice.arc", 0));
        ASSERT_EQ(player.voiceCount(), 2);
        EXPECT_EQ(player.Voice(0).language, "en");
        EXPECT_EQ(player.Voice(0).region, "gb");
        EXPECT_EQ(player.Voice(1).language, "fr");
        EXPECT_EQ(player.Voice(1).region, "fr");
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(player.Voice(v).units, 7);
            player.SetVoice(v);
            for (const std::string& key : PromptKeys()) {
                // FillSamples appends to what is already there, so each key needs a fresh object
                // for its own count.
                DecodedSamples d;
                player.FillSamples(key, d);
                // More than one 320-sample frame, that is, over 20 ms of sound.
                EXPECT_GT(d.sampleCount(), 320u) << "voice " << v << " key " << key;
                // Headroom: the decoded speech never reaches full scale,
                // where it would have been clipped.
                int full = 0;
                for (size_t i = 0; i < d.sampleCount(); ++i) full += d.samples[i] >= 32767 || d.samples[i] <= -32767;
                EXPECT_EQ(full, 0) << "voice " << v << " key " << key;
            }
        }
    }
    platform::DeviceFs::ClearRoot();

    const auto wav = dir_ / "say.wav";
    auto say = [&](std::vector<std::string> args) {
        args.insert(args.begin(), NAV_SAYPROMPTS_EXE);
        return RunProgram(args, dir_ / "say.txt");
    };
    // An unknown key is named in the output and skipped; the run still succeeds and counts two
    // keys.
    const ProgramRun r = say({card.string(), "en-gb", "after_500meter", "turn_left", "nosuchkey", "--wav", wav.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const size_t at = r.out.find("keys=2 samples=");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nosuchkey"), std::string::npos);
    // 15 is the length of "keys=2 samples="; stoul stops at the first character after the digits.
    const uint32_t samples = static_cast<uint32_t>(std::stoul(r.out.substr(at + 15)));
    EXPECT_NE(r.out.find(" rate=16000"), std::string::npos);
    int channels = 0, rate = 0;
    const auto s = WavSamples(wav, &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 16000);
    // Two channels, padded up to a multiple of 9216 frames: 20000 samples would round up to 3 x
    // 9216 = 27648 frames, or 55296 values.
    ASSERT_EQ(s.size(), 2u * ((samples + 9215) / 9216 * 9216));
    ASSERT_TRUE(platform::DeviceFs::SetRoot(card));
    VoicePlayer player;
    ASSERT_TRUE(player.OpenArchive("\\tavrin\\app\\voice.arc", 0));
    DecodedSamples d;
    player.FillSamples("after_500meter", d);
    // Filled into the same object, so the two prompts follow each other as they do in the WAV
    // file.
    player.FillSamples("turn_left", d);
    ASSERT_EQ(d.sampleCount(), samples);
    for (size_t f = 0; f < s.size() / 2; ++f) {
        // Past the speech the padding must be silence, and both channels must carry the same
        // sample.
        const int16_t expected = f < samples ? d.samples[f] : 0;
        ASSERT_EQ(s[2 * f], expected) << f;
        ASSERT_EQ(s[2 * f + 1], expected) << f;
    }
    platform::DeviceFs::ClearRoot();

    // Exit code 1 is for a language the archive lacks or a card that is not there. Code 2 is for
    // bad arguments: no keys, seventeen keys, or a volume of 101.
    EXPECT_EQ(say({card.string(), "de", "turn_left"}).exitCode, 1);
    EXPECT_EQ(say({(dir_ / "nothing").string(), "en", "turn_left"}).exitCode, 1);
    EXPECT_EQ(say({card.string(), "en"}).exitCode, 2);
    std::vector<std::string> many = {card.string(), "en"};
    for (int i = 0; i < 17; ++i) many.push_back("turn_left");
    EXPECT_EQ(say(many).exitCode, 2);
    EXPECT_EQ(say({card.string(), "en", "turn_left", "--volume", "101"}).exitCode, 2);
}

}  // namespace
}  // namespace nav
