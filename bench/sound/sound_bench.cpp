// Speex decoding of the demo voices, the mixing rate of the sound output
// with four busy channels, and the latency from a prompt request to the
// first buffer the device receives.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "nav/cardbuilder/voice_sources.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"

namespace {

// The card's voice archive (English and French), spoken once per run into
// a temporary device root.
const std::filesystem::path& DemoRoot() {
    // The lambda runs once per process, on the first call, and later calls reuse the archive. The
    // || chain stops at the first step that fails, so the printed error belongs to that step.
    static const std::filesystem::path root = [] {
        const auto dir = std::filesystem::temp_directory_path() / "tavrin-sound-bench";
        std::filesystem::create_directories(dir);
        std::vector<nav::cardbuilder::VoiceSource> sources(2);
        std::string error;
        nav::cardbuilder::VoiceArcContent content;
        if (!nav::cardbuilder::LoadVoiceSource(std::filesystem::path(NAV_VOICES_DIR) / "en.txt", &sources[0], &error) ||
            !nav::cardbuilder::LoadVoiceSource(std::filesystem::path(NAV_VOICES_DIR) / "fr.txt", &sources[1], &error) ||
            !nav::cardbuilder::BuildVoiceContent(sources, &content, &error) ||
            !nav::cardbuilder::WriteVoiceArc(dir / "voice.arc", content, &error)) {
            std::fprintf(stderr, "sound_bench: %s\n", error.c_str());
            std::abort();
        }
        return dir;
    }();
    return root;
}

// Only the English source is read, and its keys are used for both voices. BM_DecodeDemoVoices
// calls this after DemoRoot, which aborts when the same source cannot be loaded.
std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    nav::cardbuilder::VoiceSource src;
    std::string error;
    nav::cardbuilder::LoadVoiceSource(std::filesystem::path(NAV_VOICES_DIR) / "en.txt", &src, &error);
    for (const auto& p : src.prompts) keys.push_back(p.key);
    return keys;
}

void BM_DecodeDemoVoices(benchmark::State& state) {
    // The root must be set before OpenArchive, whose path is relative to it.
    nav::platform::DeviceFs::SetRoot(DemoRoot());
    nav::VoicePlayer player;
    player.OpenArchive("\\voice.arc", 0);
    const auto keys = AllKeys();
    uint64_t samples = 0;
    for (auto _ : state) {
        for (int v = 0; v < 2; ++v) {
            player.SetVoice(v);
            for (const std::string& k : keys) {
                nav::DecodedSamples d;
                player.FillSamples(k, d);
                samples += d.sampleCount();
            }
        }
    }
    // The samples of all iterations are added up, at 16,000 per second: 80,000 samples are 5
    // seconds of speech. If decoding them took 0.1 seconds, x_realtime would be 50.
    const double seconds = samples / 16000.0;
    state.counters["audio_s"] = benchmark::Counter(seconds);
    // Seconds of speech decoded per second of work: times real time.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeDemoVoices)->Unit(benchmark::kMillisecond);

// A sink that finishes buffers at once, counting them.
struct CountingOutput {
    std::mutex m;
    std::condition_variable cv;
    uint64_t buffers = 0;
    std::chrono::steady_clock::time_point first{};
    // Declared last and so destroyed first: the sink it owns calls an observer that uses the
    // mutex, the condition variable and the counters above.
    std::unique_ptr<nav::SoundImp> sound;

    CountingOutput() {
        auto sink = nav::platform::CreateHeadlessAudioOut({nav::platform::SinkPace::kAtOnce, nullptr, {}});
        sink->SetObserver([this](const int16_t*, size_t) {
            std::lock_guard lk(m);
            // The old count is compared, so only the very first buffer sets the time.
            if (buffers++ == 0) first = std::chrono::steady_clock::now();
            cv.notify_all();
        });
        sound = std::make_unique<nav::SoundImp>(std::move(sink));
    }
    // n is a total since construction, not a number of further buffers. A total already reached
    // returns at once, so a buffer that came before the call is not missed.
    void WaitFor(uint64_t n) {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return buffers >= n; });
    }
};

void BM_MixFourBusyChannels(benchmark::State& state) {
    CountingOutput out;
    const int32_t gains[4] = {50, 70, 80, 90};
    for (int i = 0; i < 4; ++i) {
        out.sound->OpenChannel(false);
        out.sound->SetChannelGain(i, gains[i]);
    }
    // kBufferSize is in bytes, as WriteSamples takes it, hence half as many 16-bit samples.
    std::vector<int16_t> block(nav::SoundImp::kBufferSize / 2);
    // A sawtooth between -10000 and 9999: index 0 gives -10000, index 1 gives -9963. The
    // subtraction is unsigned and wraps, and the cast to 16 bits brings the negative value back.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    uint64_t passes = 0;
    for (auto _ : state) {
        // Eight buffers on every channel: eight mixed passes.
        for (int b = 0; b < 8; ++b) {
            for (int ch = 0; ch < 4; ++ch) {
                // A refused write is tried again until the channel takes it, first waiting for at
                // least one buffer of this round to be finished.
                while (!out.sound->WriteSamples(ch, block.data(), nav::SoundImp::kBufferSize)) {
                    out.WaitFor(passes + 1);
                }
            }
        }
        passes += 8;
        out.WaitFor(passes);
    }
    state.counters["passes_per_s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
// Wall time is used because this thread sleeps in WaitFor while buffers are finished, which its
// CPU time would not show.
BENCHMARK(BM_MixFourBusyChannels)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PromptToFirstBuffer(benchmark::State& state) {
    nav::platform::DeviceFs::SetRoot(DemoRoot());
    for (auto _ : state) {
        // A new output for each iteration, since first is recorded only once per object. It is
        // declared before the player, so it outlives the player that was given its sound pointer.
        CountingOutput out;
        nav::VoicePlayer player;
        player.AttachSoundOutput(out.sound.get());
        player.OpenArchive("\\voice.arc", 0);
        const char* keys[] = {"after_500meter", "turn_left"};
        // Opening the archive lies before the start, so the latency covers only the request up to
        // the first buffer.
        const auto start = std::chrono::steady_clock::now();
        player.PlayPrompts(0, 2, keys);
        out.WaitFor(1);
        std::chrono::steady_clock::time_point first;
        {
            // The observer writes first under this mutex, and WaitFor has already released it.
            std::lock_guard lk(out.m);
            first = out.first;
        }
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
        // Lets the prompts finish before player and output are destroyed; manual time keeps this
        // wait out of the result.
        player.WaitUntilIdle(nav::platform::kInfinite);
    }
}
BENCHMARK(BM_PromptToFirstBuffer)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
