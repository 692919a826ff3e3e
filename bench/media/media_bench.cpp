// MP3 decoding plus resampling to the sound output's rate, as the decoder
// graph does it, on files made by lame once per run (skipped without
// lame). The "realtime" counter is seconds of music per second of work:
// the player needs far more than 1 to leave the device's other work room.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "nav/media/media_graph.h"
#include "nav/sound/sound_imp.h"

extern char** environ;

namespace {

constexpr double kBenchSeconds = 20.0;

// Takes the first regular file called lame in PATH order, or an empty path when there is none.
// With PATH set to /a:/b it tries /a/lame, cuts off "/a:" and tries /b/lame; finding no further
// colon ends the search.
std::filesystem::path BenchLame() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (;;) {
        const size_t colon = rest.find(':');
        const auto candidate = std::filesystem::path(rest.substr(0, colon)) / "lame";
        // The error code form makes an unreadable PATH entry count as "not there" where the other
        // form would throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        if (colon == std::string::npos) return {};
        rest.erase(0, colon + 1);
    }
}

// Runs a program and waits for it; true only for a normal exit with status 0, so death by a signal
// counts as failure. args[0] must be a full path because posix_spawn does not search PATH.
bool BenchRun(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore must not change or grow until
    // the spawn is done. The null entry after them ends the list for the child.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 16-bit WAV of a chord with some noise, channels at rate.
void BenchWav(const std::filesystem::path& p, int channels, int rate) {
    const auto frames = static_cast<uint32_t>(kBenchSeconds * rate);
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    std::string h = "RIFF";
    // WAV numbers are little-endian, so both helpers push the lowest byte first, whatever the
    // host's byte order.
    auto u32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&h](uint32_t v) {
        h.push_back(static_cast<char>(v));
        h.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples. For stereo at 44100 the samples take 20 * 44100 * 2 * 2 = 3528000 bytes.
    u32(36 + dataBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint32_t>(channels * 2));
    u16(16);
    h += "data";
    u32(dataBytes);
    uint32_t x = 1;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // The generator relies on unsigned overflow wrapping. Its fixed start gives the same
            // noise, and so the same WAV, on each run.
            x = x * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(x >> 8) / (1u << 24)) - 0.5;
            // The peaks add up to at most 0.3 + 0.2 + 0.05 = 0.55, about 18022 after scaling, so
            // the 16-bit cast cannot overflow. Channel 0 has its low tone at 220 Hz and channel 1
            // at 330 Hz, which makes stereo channels differ.
            const double v = 0.3 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) +
                             0.2 * std::sin(2 * std::numbers::pi * 1760 * t) + 0.1 * noise;
            u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
        }
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // lame reads it.
    std::ofstream(p, std::ios::binary).write(h.data(), static_cast<std::streamsize>(h.size()));
}

// The MP3 for a case, made on first use; empty without lame.
std::filesystem::path BenchMp3(const std::string& name, int channels, int rate, std::vector<std::string> options) {
    const std::filesystem::path lame = BenchLame();
    if (lame.empty()) return {};
    const auto dir = std::filesystem::temp_directory_path() / "tavrin-media-bench";
    std::filesystem::create_directories(dir);
    const auto wav = dir / (name + ".wav");
    const auto mp3 = dir / (name + ".mp3");
    BenchWav(wav, channels, rate);
    std::vector<std::string> args = {lame.string(), "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(wav.string());
    args.push_back(mp3.string());
    // A failed encoding gives an empty path too, which DecodeAndResample turns into a skip.
    return BenchRun(args) ? mp3 : std::filesystem::path{};
}

void DecodeAndResample(benchmark::State& state, const std::filesystem::path& mp3) {
    if (mp3.empty()) {
        state.SkipWithError("lame is missing: no MP3 to decode");
        return;
    }
    std::vector<int16_t> frames;
    int64_t duration = 0;
    for (auto _ : state) {
        if (!nav::media::DecodeMp3File(mp3, nav::SoundImp::kSampleRate, &frames, &duration)) {
            state.SkipWithError("the MP3 does not decode");
            return;
        }
        benchmark::DoNotOptimize(frames.data());
    }
    const double seconds = static_cast<double>(duration) / nav::media::kUnitsPerSecond;
    // kIsRate divides by the measured time: ten decodes of 20 s of music in 0.5 s give 200 / 0.5 =
    // 400.
    state.counters["realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeStereo44(benchmark::State& state) {
    // The static keeps encoding to once per process; the library may call this function several
    // times while it looks for an iteration count.
    static const auto mp3 = BenchMp3("stereo44", 2, 44100, {"-b", "192"});
    DecodeAndResample(state, mp3);
}
BENCHMARK(BM_DecodeStereo44)->Unit(benchmark::kMillisecond);

void BM_DecodeVbr44(benchmark::State& state) {
    static const auto mp3 = BenchMp3("vbr44", 2, 44100, {"-V", "2"});
    DecodeAndResample(state, mp3);
}
BENCHMARK(BM_DecodeVbr44)->Unit(benchmark::kMillisecond);

void BM_DecodeMono22(benchmark::State& state) {
    static const auto mp3 = BenchMp3("mono22", 1, 22050, {"-m", "m", "-b", "64"});
    DecodeAndResample(state, mp3);
}
BENCHMARK(BM_DecodeMono22)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
