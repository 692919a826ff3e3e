// MP3 files made at test time by lame from generated WAV files, with the
// reference decoding lame gives of each, and the WAV helpers the media
// tests measure with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav::mp3test {

// Writes generated tones and noise as WAV, has lame encode each one and decode it again, and keeps
// the decoded samples for comparison with a player's output. A test enters through
// NAV_NEED_MP3_FILES, which calls Mp3Files::Get; its first call runs Make, which finds lame,
// writes the sources and runs lame twice per case. If a run fails, Get yields null and the test is
// skipped. Samples travel as an interleaved Wav from ReadWav through ResampleLinear to Rms and Db,
// which reduce two signals to a level difference.
struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

inline void WriteWav(const std::filesystem::path& p, const Wav& w) {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](std::string& s, uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto dataBytes = static_cast<uint32_t>(w.samples.size() * 2);
    std::string h = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // samples. 3 s of stereo at 44100 Hz is 132300 frames, 529200 data bytes, and 529236 here.
    u32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    u32(h, 16);
    u16(h, 1);
    u16(h, static_cast<uint32_t>(w.channels));
    u32(h, static_cast<uint32_t>(w.rate));
    u32(h, static_cast<uint32_t>(w.rate * w.channels * 2));
    u16(h, static_cast<uint32_t>(w.channels * 2));
    u16(h, 16);
    h += "data";
    u32(h, dataBytes);
    std::ofstream out(p, std::ios::binary);
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    for (int16_t s : w.samples) {
        // Going through uint16_t makes the shift bring in zeros for negative samples too: -2
        // becomes 0xFFFE and is written as FE FF.
        const auto v = static_cast<uint16_t>(s);
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        out.write(b, 2);
    }
}

// A 16-bit PCM WAV file, chunk by chunk; empty on anything else.
inline Wav ReadWav(const std::filesystem::path& p) {
    const std::vector<uint8_t> b = test::ReadFileBytes(p);
    auto u32 = [&](size_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    Wav w;
    if (b.size() < 12 || std::string_view(reinterpret_cast<const char*>(b.data()), 4) != "RIFF") return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string_view id(reinterpret_cast<const char*>(b.data() + at), 4);
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            w.channels = static_cast<int>(u16(body + 2));
            w.rate = static_cast<int>(u32(body + 4));
        } else if (id == "data") {
            // A chunk size larger than the file is cut to the bytes present, which keeps u16
            // inside the buffer; an odd last byte is dropped.
            const size_t n = std::min<size_t>(size, b.size() - body) / 2;
            w.samples.resize(n);
            for (size_t i = 0; i < n; ++i) w.samples[i] = static_cast<int16_t>(u16(body + 2 * i));
        }
        // RIFF chunks start at even offsets: a chunk of 5 bytes is followed by one pad byte that
        // its size does not count.
        at = body + size + (size & 1);
    }
    return w;
}

// Takes the interleaved samples as one run, so both sides share one level. No samples give 0
// instead of a division by zero.
inline double Rms(const int16_t* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}
inline double Rms(const std::vector<int16_t>& s) { return Rms(s.data(), s.size()); }
// For amplitude ratios, not power: 0.5 gives about -6 dB. A ratio of 0 gives minus infinity.
inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Stereo at rate by linear interpolation (mono on both sides): a
// reference to measure the decoder's resampled output against, for
// signals well below the lower Nyquist frequency.
inline std::vector<int16_t> ResampleLinear(const Wav& w, int rate) {
    const size_t inFrames = w.frames();
    // Rounds down, so each output frame starts inside the input: 55125 frames at 22050 Hz become
    // 40000 at 16000 Hz. The input's rate must not be 0.
    const auto outFrames = static_cast<size_t>(static_cast<double>(inFrames) * rate / w.rate);
    std::vector<int16_t> out(outFrames * 2);
    for (size_t i = 0; i < outFrames; ++i) {
        // Place of output frame i in the input. From 44100 to 16000 Hz the step is 2.75625, so
        // frame 1 lies 0.75625 of the way from input frame 2 to frame 3.
        const double x = static_cast<double>(i) * w.rate / rate;
        const auto k = static_cast<size_t>(x);
        const double f = x - static_cast<double>(k);
        for (int c = 0; c < 2; ++c) {
            const int src = std::min(c, w.channels - 1);
            const double a = w.samples[k * w.channels + src];
            // The last input frame has no successor, so its value is held.
            const double b = k + 1 < inFrames ? w.samples[(k + 1) * w.channels + src] : a;
            out[i * 2 + c] = static_cast<int16_t>(std::lround(a + (b - a) * f));
        }
    }
    return out;
}

inline std::filesystem::path FindLame() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "lame";
        // With an error code, a PATH entry that cannot be examined counts as having no lame; the
        // other overload would throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        // The last entry has no colon. Without this break, npos + 1 would wrap to 0, erase would
        // remove nothing and the loop would not end.
        if (colon == std::string::npos) break;
        rest.erase(0, colon + 1);
    }
    return {};
}

// One generated source and the MP3 made from it.
struct Mp3Case {
    std::string name;
    std::filesystem::path mp3;
    Wav reference;        // lame --decode of the MP3
    int samplesPerFrame;  // of the MPEG version
};

enum class Mp3Kind { kStereo44, kMono22, kVbr, kTagged };

// The files, made once per test program; null when lame is missing or
// failed (the tests skip then).
class Mp3Files final {
public:
    // The static is initialised by the first call only, and a null result is kept as well, so a
    // failed setup is not tried again for each test.
    static Mp3Files* Get() {
        static std::unique_ptr<Mp3Files> files = Make();
        return files.get();
    }
    // Make returns an object only after filling in all four kinds, so the lookup finds its entry.
    // The reference stays valid as long as the object, since the map is not changed afterwards.
    const Mp3Case& at(Mp3Kind k) const { return cases_.at(k); }
    const std::filesystem::path& dir() const { return temp_.path(); }
    // A file that is no MP3 at all.
    std::filesystem::path Damaged() const { return temp_ / "damaged.mp3"; }

private:
    static std::unique_ptr<Mp3Files> Make() {
        const std::filesystem::path lame = FindLame();
        if (lame.empty()) return nullptr;
        auto f = std::make_unique<Mp3Files>();
        // hz and amp need one entry per channel. An amplitude is a fraction of full scale: 0.5
        // peaks near 16384.
        auto tone = [](int channels, int rate, double seconds, std::vector<double> hz, std::vector<double> amp) {
            Wav w{channels, rate, {}};
            const auto n = static_cast<size_t>(rate * seconds);
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const double v = amp[c] * std::sin(2 * std::numbers::pi * hz[c] * static_cast<double>(i) / rate);
                    w.samples.push_back(static_cast<int16_t>(std::lround(v * 32767)));
                }
            }
            return w;
        };
        // Noise has no period: a piece of it is found at one place only.
        auto noise = [](double seconds) {
            Wav w{2, 44100, {}};
            uint32_t x = 12345;
            const auto n = static_cast<size_t>(44100 * seconds);
            double lp[2][2] = {{0, 0}, {0, 0}};
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 2; ++c) {
                    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every
                    // run. Both sides draw in turn from one sequence, so they differ.
                    x = x * 1664525u + 1013904223u;
                    const double r = (static_cast<double>(x >> 8) / (1u << 24)) * 2 - 1;
                    // Two low passes keep it well below the output's
                    // Nyquist frequency.
                    lp[c][0] += 0.1 * (r - lp[c][0]);
                    lp[c][1] += 0.1 * (lp[c][0] - lp[c][1]);
                    // The gain makes up for what the low passes take away; the clamp keeps the
                    // rounded value within int16_t.
                    const double v = std::clamp(lp[c][1] * 150000, -32767.0, 32767.0);
                    w.samples.push_back(static_cast<int16_t>(std::lround(v)));
                }
            }
            return w;
        };
        const auto& d = f->temp_;
        WriteWav(d / "stereo44.wav", tone(2, 44100, 3.0, {440, 660}, {0.5, 0.3}));
        WriteWav(d / "mono22.wav", tone(1, 22050, 2.5, {523}, {0.4}));
        WriteWav(d / "noise44.wav", noise(4.0));
        WriteWav(d / "tagged.wav", tone(2, 44100, 2.0, {330, 330}, {0.4, 0.4}));
        struct Make {
            Mp3Kind kind;
            std::string name;
            std::vector<std::string> options;
            std::string source;
            int samplesPerFrame;
        };
        const std::vector<Make> makes = {
            {Mp3Kind::kStereo44, "stereo44", {"-b", "128"}, "stereo44.wav", 1152},
            {Mp3Kind::kMono22, "mono22", {"-m", "m", "-b", "64"}, "mono22.wav", 576},
            {Mp3Kind::kVbr, "vbr", {"-V", "4"}, "noise44.wav", 1152},
            {Mp3Kind::kTagged,
             "tagged",
             {"-b", "128", "--tt", "Tagged Title", "--ta", "Some Artist", "--add-id3v2"},
             "tagged.wav",
             1152},
        };
        for (const Make& m : makes) {
            std::vector<std::string> args = {lame.string(), "--quiet"};
            args.insert(args.end(), m.options.begin(), m.options.end());
            const std::filesystem::path mp3 = d / (m.name + ".mp3");
            args.push_back((d / m.source).string());
            args.push_back(mp3.string());
            if (test::RunProgram(args, d / "lame.out").exitCode != 0) return nullptr;
            const std::filesystem::path decoded = d / (m.name + ".decoded.wav");
            // The reference comes from the MP3 and not from the source WAV, because the encoding
            // is lossy and can change the length.
            if (test::RunProgram({lame.string(), "--quiet", "--decode", mp3.string(), decoded.string()}, d / "lame.out")
                    .exitCode != 0) {
                return nullptr;
            }
            f->cases_[m.kind] = {m.name, mp3, ReadWav(decoded), m.samplesPerFrame};
        }
        std::string junk;
        while (junk.size() < 8192) junk += "This is a text file that was given the name of a song. ";
        d.WriteFile("damaged.mp3", junk);
        return f;
    }

    test::TempDir temp_;
    std::map<Mp3Kind, Mp3Case> cases_;
};

// Goes directly in the test body, ahead of any use of mp3Files, which it declares there:
// GTEST_SKIP returns from the function it stands in, so inside a helper it would not stop the
// test.
#define NAV_NEED_MP3_FILES()                                                     \
    ::nav::mp3test::Mp3Files* const mp3Files = ::nav::mp3test::Mp3Files::Get(); \
    if (mp3Files == nullptr) GTEST_SKIP() << "lame is missing (it makes the test MP3s)"

}  // namespace nav::mp3test
