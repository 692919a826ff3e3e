// sayprompts CARD LANG KEY... [--wav OUT.wav] [--volume 0-100]
//
// Speaks prompt keys of CARD/tavrin/app/voice.arc as one sequence through
// the voice player and the sound output: into a WAV file (16-bit stereo,
// 16000 Hz) or on the audio device.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "nav/platform/audio_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/sync.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"

namespace {

// Turns prompt keys into sound in one pass through main. The arguments are read first, then the
// device root is set to the card so that the archive path resolves inside it. An output, either a
// recorder or the audio device, is handed to the sound object, which the voice player feeds. The
// keys are decoded once just to count them and then played as one sequence. The waits at the end
// must stay in their order, player before output, or main would return and tear both down with
// sound still pending.
constexpr const char* kArchive = "\\tavrin\\app\\voice.arc";

int Usage() {
    std::fputs(
        "usage: sayprompts CARD LANG KEY... [--wav OUT.wav] [--volume 0-100]\n"
        "  CARD        a storage card folder (its tavrin/app/voice.arc is read)\n"
        "  LANG        the voice: the first whose language ('en') or language and\n"
        "              region ('en-gb') is LANG\n"
        "  KEY...      up to 16 prompt keys, spoken as one sequence\n"
        "  --wav FILE  write the sound to FILE (16-bit PCM stereo, 16000 Hz)\n"
        "              instead of playing it on the audio device\n"
        "  --volume N  output volume in percent (100)\n"
        "prints: keys=<keys found> samples=<decoded mono samples> rate=16000\n"
        "exit: 0 done, 1 no archive or no such voice, 2 usage\n",
        stderr);
    return 2;
}

// The casts matter: tolower is undefined for negative values, which a plain char above 0x7F can
// have.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string wavPath;
    int volume = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            // Usage's own result, 2, is dropped here because asking for help counts as success.
            Usage();
            return 0;
        } else if (a == "--wav") {
            if (++i >= argc) return Usage();
            wavPath = argv[i];
        } else if (a == "--volume") {
            if (++i >= argc) return Usage();
            char* end = nullptr;
            const long v = std::strtol(argv[i], &end, 10);
            // Refuses text without a number, trailing characters as in "50%", and values outside 0
            // to 100.
            if (end == argv[i] || *end != '\0' || v < 0 || v > 100) return Usage();
            volume = static_cast<int>(v);
        } else if (a.rfind("--", 0) == 0) {
            return Usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 3) return Usage();
    const std::vector<std::string> keys(positional.begin() + 2, positional.end());
    if (keys.size() > static_cast<size_t>(nav::VoicePlayer::kMaxKeys)) {
        std::fprintf(stderr, "sayprompts: at most %d keys\n", nav::VoicePlayer::kMaxKeys);
        return 2;
    }
    if (!nav::platform::DeviceFs::SetRoot(positional[0])) {
        std::fprintf(stderr, "sayprompts: %s is not a folder\n", positional[0].c_str());
        return 1;
    }

    std::unique_ptr<nav::platform::AudioOut> device;
    nav::platform::HeadlessAudioOut* sink = nullptr;
    if (!wavPath.empty()) {
        auto s = nav::platform::CreateHeadlessAudioOut({nav::platform::SinkPace::kAtOnce, nullptr, wavPath});
        // Keeps a plain pointer for the recording check at the end, since ownership moves on to
        // the sound object.
        sink = s.get();
        device = std::move(s);
    } else {
        device = nav::platform::CreateSdlAudioOut();
        if (!device) {
            std::fputs("sayprompts: no audio device (use --wav)\n", stderr);
            // Without a device the run goes on silently, so the counts are still printed. sink
            // stays null, which skips the recording check.
            device = nav::platform::CreateHeadlessAudioOut({nav::platform::SinkPace::kAtOnce, nullptr, {}});
        }
    }
    // Multiplying before dividing keeps the precision: 50 gives 3276750 / 100 = 32767, and 100
    // gives 65535.
    const uint32_t v = static_cast<uint32_t>(volume) * 65535u / 100u;
    // The same level goes into both 16-bit halves, so 50 percent becomes 0x7FFF7FFF. The
    // configuration takes its address, so it is declared before the sound object and outlives it.
    std::atomic<uint32_t> outputVolume{v | (v << 16)};
    nav::SoundOutputConfig soundConfig;
    soundConfig.outputVolume = &outputVolume;
    nav::SoundImp sound(std::move(device), soundConfig);

    // Declared after the sound object, so it is destroyed first, while the output it was attached
    // to still exists.
    nav::VoicePlayer player;
    player.AttachSoundOutput(&sound);
    if (!player.OpenArchive(kArchive, 0)) {
        std::fprintf(stderr, "sayprompts: no voice archive in %s\n", positional[0].c_str());
        return 1;
    }
    int voice = -1;
    for (int i = 0; i < player.voiceCount() && voice < 0; ++i) {
        const nav::VoiceEntry e = player.Voice(i);
        // The loop stops at the first match, so "en" takes the first English voice of whatever
        // region, while "en-gb" needs both parts.
        if (EqualNoCase(positional[1], e.language) || EqualNoCase(positional[1], e.language + "-" + e.region)) {
            voice = i;
        }
    }
    if (voice < 0) {
        std::fprintf(stderr, "sayprompts: no voice '%s'\n", positional[1].c_str());
        return 1;
    }
    player.SetVoice(voice);

    int found = 0;
    nav::DecodedSamples all;
    for (const std::string& key : keys) {
        // Decoded samples are appended to one buffer, so an unchanged length means the key gave no
        // sound. Such a key is reported but does not end the run.
        const uint32_t before = all.lengthBytes;
        player.FillSamples(key, all);
        if (all.lengthBytes == before) {
            std::fprintf(stderr, "sayprompts: no prompt '%s'\n", key.c_str());
        } else {
            ++found;
        }
    }
    std::printf("keys=%d samples=%u rate=16000\n", found, all.sampleCount());
    // Flushed now so that the counts appear before the playback, which may take a while.
    std::fflush(stdout);

    // Gets the full key list, including keys reported above; the buffer decoded for counting is
    // not what is played.
    if (player.PlayPrompts(0, keys) != 0) return 1;
    // The sequence is handed over once the player is idle again; it has
    // been played once the output has nothing left to mix.
    player.WaitUntilIdle(nav::platform::kInfinite);
    sound.WaitForPlaybackWait(nav::SoundImp::Waiting::kIdleTimer, 60000);
    if (!sink && wavPath.empty()) {
        // Let the device play out its last buffers.
        nav::platform::SleepMs(nav::SoundImp::kDeviceBuffers * 300);
    }
    if (sink && !sink->recordingOk()) {
        std::fprintf(stderr, "sayprompts: cannot write %s\n", wavPath.c_str());
        return 1;
    }
    return 0;
}
