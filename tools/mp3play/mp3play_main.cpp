// mp3play FOLDER --wav OUT.wav [--from N] [--shuffle] [--repeat 0|1|2]
//         [--mute] [--duck] [--seconds S]
//
// Runs the music player with the MP3 decoding graph on a folder of music:
// the sound goes to a headless, unpaced sound output that records OUT.wav
// (16-bit stereo at the output's rate). The player keeps its settings in a
// scratch store that is removed afterwards. It plays from position N of the
// play order to the end of the list (repeat mode 2 unless asked), or until
// S seconds have been recorded, and stops.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "nav/media/media_graph.h"
#include "nav/media/media_player.h"
#include "nav/platform/audio_out.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/sound_imp.h"
#include "nav/text/text.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace {

constexpr uint32_t kNotifyMessage = 1124;

int Usage() {
    std::fputs(
        "usage: mp3play FOLDER --wav OUT.wav [--from N] [--shuffle] [--repeat 0|1|2]\n"
        "               [--mute] [--duck] [--seconds S]\n"
        "  FOLDER       a folder of MP3 files (sub-folders too), played as the\n"
        "               card's music folder\n"
        "  --wav FILE   record the sound (16-bit PCM stereo at the output's rate)\n"
        "  --from N     start at position N of the play order (0)\n"
        "  --shuffle    shuffled play order\n"
        "  --repeat M   0 the whole list, 1 the current track, 2 to the end (2);\n"
        "               0 and 1 play until --seconds\n"
        "  --mute       muted (-100 dB), --duck ducked (-12.5 dB)\n"
        "  --seconds S  stop once S seconds have been recorded\n"
        "prints: track position=<p> name=\"<name>\" duration_ms=<d> at each track\n"
        "        start, played tracks=<n> frames=<WAV frames> rate=<Hz> at the end\n"
        "exit: 0 played, 1 nothing playable or the WAV cannot be written, 2 usage\n",
        stderr);
    return 2;
}

bool ParseInt(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// A scratch device folder for the settings store, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mp3play-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The graph's notify messages, posted from its thread and handled on the
// main thread (handling one may release the graph that posted it).
class NotifyQueue {
public:
    void Post(uint32_t message) {
        {
            std::lock_guard lk(mutex_);
            messages_.push_back(message);
        }
        changed_.notify_all();
    }
    void Wake() {
        {
            std::lock_guard lk(mutex_);
            woken_ = true;
        }
        changed_.notify_all();
    }
    // A message, or false when woken without one.
    bool Wait(uint32_t* message) {
        std::unique_lock lk(mutex_);
        changed_.wait(lk, [&] { return !messages_.empty() || woken_; });
        woken_ = false;
        if (messages_.empty()) return false;
        *message = messages_.front();
        messages_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint32_t> messages_;
    bool woken_ = false;
};

// Passes everything to the decoder graph and counts the files it opened:
// each is a track start.
class CountingGraph final : public nav::MediaGraph {
public:
    CountingGraph(std::unique_ptr<nav::MediaGraph> inner, std::atomic<int>* opened)
        : inner_(std::move(inner)), opened_(opened) {}
    int32_t RenderFile(std::string_view devicePath) override {
        const int32_t r = inner_->RenderFile(devicePath);
        if (r >= 0) opened_->fetch_add(1);
        return r;
    }
    int32_t Run() override { return inner_->Run(); }
    int32_t Pause() override { return inner_->Pause(); }
    int32_t Stop() override { return inner_->Stop(); }
    int32_t GetState(uint32_t timeoutMs, int32_t* state) override { return inner_->GetState(timeoutMs, state); }
    int32_t PutVolume(int32_t level) override { return inner_->PutVolume(level); }
    int32_t GetDuration(int64_t* duration) override { return inner_->GetDuration(duration); }
    int32_t GetCurrentPosition(int64_t* position) override { return inner_->GetCurrentPosition(position); }
    int32_t SetPositions(int64_t current) override { return inner_->SetPositions(current); }
    int32_t SetNotify(std::function<void()> notify) override { return inner_->SetNotify(std::move(notify)); }
    int32_t GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t timeoutMs) override {
        return inner_->GetEvent(code, param1, param2, timeoutMs);
    }
    int32_t FreeEventParams(int32_t code, intptr_t param1, intptr_t param2) override {
        return inner_->FreeEventParams(code, param1, param2);
    }
    int32_t WaitForCompletion(uint32_t timeoutMs, int32_t* code) override {
        return inner_->WaitForCompletion(timeoutMs, code);
    }

private:
    std::unique_ptr<nav::MediaGraph> inner_;
    std::atomic<int>* opened_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string wavPath;
    long from = 0;
    long repeat = 2;
    bool shuffle = false;
    bool mute = false;
    bool duck = false;
    double seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--wav") {
            const char* v = value();
            if (v == nullptr || *v == '\0') return Usage();
            wavPath = v;
        } else if (a == "--from") {
            const char* v = value();
            if (v == nullptr || !ParseInt(v, 0, 1000000, &from)) return Usage();
        } else if (a == "--repeat") {
            const char* v = value();
            if (v == nullptr || !ParseInt(v, 0, 2, &repeat)) return Usage();
        } else if (a == "--seconds") {
            const char* v = value();
            char* end = nullptr;
            if (v == nullptr) return Usage();
            seconds = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(seconds > 0) || seconds > 1e6) return Usage();
        } else if (a == "--shuffle") {
            shuffle = true;
        } else if (a == "--mute") {
            mute = true;
        } else if (a == "--duck") {
            duck = true;
        } else if (a.rfind("--", 0) == 0 || !folder.empty()) {
            return Usage();
        } else {
            folder = a;
        }
    }
    if (folder.empty() || wavPath.empty()) return Usage();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "mp3play: %s is not a folder\n", folder.c_str());
        return 1;
    }

    // The settings store lives in a scratch device root; its files stay
    // open when the root then becomes the music folder.
    ScratchDir scratch;
    if (scratch.path().empty() || !nav::platform::DeviceFs::SetRoot(scratch.path())) {
        std::fputs("mp3play: no scratch folder for the settings\n", stderr);
        return 1;
    }
    nav::UserDataStore store;
    if (!store.Open("\\ext", "\\bext")) {
        std::fputs("mp3play: the scratch settings store does not open\n", stderr);
        return 1;
    }
    nav::Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
    if (!settings.Load()) settings.SetDefaults();
    settings.SetMediaModes(shuffle ? 1 : 0, static_cast<uint8_t>(repeat));
    if (!nav::platform::DeviceFs::SetRoot(folder)) {
        std::fprintf(stderr, "mp3play: %s is not a folder\n", folder.c_str());
        return 1;
    }

    NotifyQueue queue;
    const uint64_t frameLimit =
        seconds > 0 ? static_cast<uint64_t>(seconds * nav::SoundImp::kSampleRate) : UINT64_MAX;
    std::atomic<uint64_t> recorded{0};
    std::atomic<bool> limitReached{false};
    auto sink = nav::platform::CreateHeadlessAudioOut({nav::platform::SinkPace::kAtOnce, nullptr, wavPath});
    nav::platform::HeadlessAudioOut* sinkView = sink.get();
    std::unique_ptr<nav::SoundImp> sound;
    // The unpaced output runs far ahead of the main thread: at the limit
    // the music channel is held at once, from the output's own thread (it
    // calls this outside the output's lock), so the recording ends within
    // the buffer that reached it.
    sinkView->SetObserver([&](const int16_t*, size_t count) {
        if (recorded.fetch_add(count / 2) + count / 2 < frameLimit || limitReached.exchange(true)) return;
        sound->SetChannelHold(nav::SoundImp::kMediaChannel, 1);
        queue.Wake();
    });
    sound = std::make_unique<nav::SoundImp>(std::move(sink));

    std::atomic<int> opened{0};
    nav::MediaPlayer::Config config;
    const nav::MediaGraphFactory decoder = nav::DecoderGraphFactory(sound.get());
    config.graphs = [&decoder, &opened]() -> std::unique_ptr<nav::MediaGraph> {
        std::unique_ptr<nav::MediaGraph> inner = decoder();
        if (!inner) return nullptr;
        return std::make_unique<CountingGraph>(std::move(inner), &opened);
    };
    config.settings = &settings;
    auto player = std::make_unique<nav::MediaPlayer>(std::move(config));
    player->Open("\\", u"music", [&queue](uint32_t message) { queue.Post(message); }, kNotifyMessage);
    if (mute) player->SetMuted(true);
    if (duck) player->SetDucked(true);

    int tracks = 0;
    int seen = 0;
    // A file opened since the last look is a track start.
    auto reportStart = [&] {
        const int now = opened.load();
        if (now == seen) return;
        seen = now;
        ++tracks;
        std::lock_guard hold(player->Lock());
        const int position = player->GetCurrentIndex();
        const std::u16string* name = player->GetPlaylist()->GetCurrentName();
        std::printf("track position=%d name=\"%s\" duration_ms=%lld\n", position,
                    name ? nav::Utf16ToUtf8String(*name).c_str() : "",
                    static_cast<long long>(player->duration() / 10000));
        std::fflush(stdout);
    };

    int count = 0;
    {
        std::lock_guard hold(player->Lock());
        count = player->GetPlaylist()->count();
    }
    bool played = false;
    if (count > 0 && from < count) played = player->Play(static_cast<int>(from));
    if (played) {
        reportStart();
        while (player->GetState() == nav::MediaPlayer::kStatePlaying && !limitReached.load()) {
            uint32_t message = 0;
            if (!queue.Wait(&message)) continue;
            if (message == kNotifyMessage) player->OnGraphEvent(0, 0);
            reportStart();
        }
        player->Stop();
    }
    player.reset();
    sound->WaitForPlaybackSettled(10000);
    const uint64_t frames = sinkView->stats().recordedFrames;
    const bool wavOk = sinkView->recordingOk();
    sound.reset();  // closes the recording
    std::printf("played tracks=%d frames=%llu rate=%u\n", tracks, static_cast<unsigned long long>(frames),
                nav::SoundImp::kSampleRate);
    if (!wavOk) {
        std::fprintf(stderr, "mp3play: cannot write %s\n", wavPath.c_str());
        return 1;
    }
    if (!played) {
        std::fprintf(stderr, "mp3play: nothing playable in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
