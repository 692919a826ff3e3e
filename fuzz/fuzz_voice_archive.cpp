// The voice archive (voice.arc): its header and tables, and the Speex
// frames of the segments it hands out, decoded by the voice player from
// the file as the program plays prompts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media_inputs.h"
#include "nav/sound/voice_archive.h"
#include "nav/sound/voice_player.h"

namespace {

constexpr int kMaxVoices = 3;
constexpr uint32_t kMaxKeysPerVoice = nav::VoicePlayer::kMaxKeys;

// The header and table pages as the player reads them from the file.
bool ParseAsRead(const uint8_t* data, size_t size, nav::VoiceArchive* archive) {
    if (size < nav::VoiceArchive::kPageSize) return false;
    std::vector<uint8_t> header(data, data + nav::VoiceArchive::kPageSize);
    const size_t tableBytes = std::min<size_t>(size_t{nav::VoiceArchive::TablePages(header)} *
                                                   nav::VoiceArchive::kPageSize,
                                               size - nav::VoiceArchive::kPageSize);
    std::vector<uint8_t> tables(data + nav::VoiceArchive::kPageSize,
                                data + nav::VoiceArchive::kPageSize + tableBytes);
    std::string why;
    return archive->Parse(std::move(header), std::move(tables), size, &why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::VoiceArchive archive;
    if (!ParseAsRead(data, size, &archive)) return 0;

    // What the archive hands out stays inside the file and its tables.
    for (uint32_t e = 0; e < std::min<uint32_t>(archive.promptCount(), 256); ++e) {
        (void)archive.Key(e).size();
        for (uint16_t s : archive.PromptSegments(static_cast<int>(e))) {
            if (s >= archive.segmentCount()) continue;
            if (archive.SegmentFileOffset(s) + archive.SegmentSize(s) > size ||
                archive.SegmentSize(s) > archive.largestSegment()) {
                std::abort();
            }
            (void)archive.DropCount(s);
        }
    }

    static nav::fuzz::TempDeviceRoot root;
    const std::string path = root.Write("voice.arc", {data, size});
    if (path.empty()) return 0;
    nav::VoicePlayer player;
    if (!player.OpenArchive(path, 0)) std::abort();  // the same bytes parsed above
    for (int v = 0; v < std::min(archive.voiceCount(), kMaxVoices); ++v) {
        player.SetVoice(v);
        const nav::VoiceEntry& voice = archive.voice(v);
        // One sequence of the voice's first keys, decoded into one buffer
        // as the prompt thread does.
        nav::DecodedSamples decoded;
        const uint32_t keys = std::min<uint32_t>(voice.promptCount, kMaxKeysPerVoice);
        for (uint32_t k = 0; k < keys; ++k) {
            const std::string key(archive.Key(voice.firstPrompt + k));
            player.FillSamples(key, decoded);
            if (decoded.lengthBytes > decoded.samples.size() * 2 ||
                decoded.lengthBytes > nav::VoicePlayer::kMaxDecodedBytes) {
                std::abort();
            }
        }
        nav::fuzz::TouchEnds(decoded.samples.data(), decoded.sampleCount());
    }
    return 0;
}
