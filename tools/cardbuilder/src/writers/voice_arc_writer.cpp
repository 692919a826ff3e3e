/*
 * Encodes voice prompts with Speex and packs them into one archive: a 4096-byte header page, whole
 * pages of tables, then the segment data. BuildVoiceArc encodes the segments first, because the
 * tables need their offsets and padding, then collects keys and segment lists, and fills the
 * header last from the final sizes. WriteVoiceArc puts the result on disk through a temporary
 * file. UnitFlagsFromKeys works apart from this and derives a voice's unit bits from its prompt
 * keys. Failures come back as false with a text in the optional error string.
 */
#include "nav/cardbuilder/voice_arc_writer.h"

#include <speex/speex.h>

#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

constexpr uint32_t kPage = 4096;

// Returns false in all cases, so a caller can report and leave in one statement; error may be
// null.
bool FailVoiceArc(std::string* error, const std::string& text) {
    if (error) *error = "voice.arc: " + text;
    return false;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One segment as Speex wideband frames (a fresh encoder each, so a
// segment's bytes do not depend on the segments before it) and the bytes
// of padding to drop after decoding.
bool EncodeSegment(const std::vector<int16_t>& samples, int quality, std::vector<uint8_t>* out,
                   uint16_t* drop) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (!encoder) return false;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    // Rounds up, so the last frame may be partly filled. With 320-sample frames, 700 samples take
    // 3 frames; 260 samples are padding and drop becomes 520 bytes. An empty segment gives no
    // frames, no bytes and drop 0.
    const size_t frames = (samples.size() + kVoiceFrameSamples - 1) / kVoiceFrameSamples;
    spx_int16_t frame[kVoiceFrameSamples];
    char bytes[2048];
    bool ok = true;
    for (size_t f = 0; f < frames && ok; ++f) {
        const size_t first = f * kVoiceFrameSamples;
        const size_t n = std::min<size_t>(kVoiceFrameSamples, samples.size() - first);
        // Clearing first makes the unfilled tail of the last frame silence instead of samples left
        // from the previous one.
        std::memset(frame, 0, sizeof frame);
        std::memcpy(frame, samples.data() + first, n * 2);
        // Without the reset, the bits of earlier frames would be written again with this one. Each
        // frame becomes its own packet, led by a 16-bit length.
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame, &bits);
        const int length = speex_bits_write(&bits, bytes, sizeof bytes);
        if (length <= 0 || length > 0xFFFF) {
            ok = false;
            break;
        }
        Append16(*out, static_cast<uint32_t>(length));
        out->insert(out->end(), bytes, bytes + length);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    *drop = static_cast<uint16_t>((frames * kVoiceFrameSamples - samples.size()) * 2);
    return ok;
}

}  // namespace

// Collects bits over all prompts: 1 for keys ending in "meter" or "km", 2 for "feet", 4 for
// "yard". Keys not starting with "after_" are passed over. A closing "_2" is cut off first, so
// "after_300_meter_2" counts as "after_300_meter" and sets 1.
uint8_t UnitFlagsFromKeys(const std::vector<VoiceArcPrompt>& prompts) {
    uint8_t flags = 0;
    for (const VoiceArcPrompt& p : prompts) {
        std::string k = p.key;
        if (EndsWith(k, "_2")) k.resize(k.size() - 2);
        if (k.rfind("after_", 0) != 0) continue;
        if (EndsWith(k, "meter") || EndsWith(k, "km")) flags |= 1;
        if (EndsWith(k, "feet")) flags |= 2;
        if (EndsWith(k, "yard")) flags |= 4;
    }
    return flags;
}

// Every limit checked here comes from the width of a stored field or from the space in the header
// page. The output vector is touched only after the last check, so a failed call leaves it
// unchanged.
bool BuildVoiceArc(const VoiceArcContent& content, std::vector<uint8_t>* out, std::string* error) {
    const size_t voiceCount = content.voices.size();
    // The voice records are 32 bytes each from byte 256 of the header page, which leaves room for
    // (4096 - 256) / 32 = 120.
    if (voiceCount > (kPage - 256) / 32) return FailVoiceArc(error, "too many voices");
    if (content.segments.size() > 0xFFFF) return FailVoiceArc(error, "more than 65535 segments");
    if (content.growthStep == 0) return FailVoiceArc(error, "growth step 0");

    // Segment data.
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    std::vector<uint16_t> drops;
    uint32_t largest = 0;
    for (const auto& samples : content.segments) {
        offsets.push_back(static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> encoded;
        uint16_t drop = 0;
        if (!EncodeSegment(samples, content.speexQuality, &encoded, &drop)) {
            return FailVoiceArc(error, "the Speex encoder failed");
        }
        if (encoded.size() > 0xFFFF) return FailVoiceArc(error, "a segment takes more than 65535 bytes");
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(encoded.size()));
        drops.push_back(drop);
        data.insert(data.end(), encoded.begin(), encoded.end());
        // The header page and at most 255 table pages come before the data. Keeping 256 pages in
        // reserve means the whole archive still fits a 32-bit size.
        if (data.size() > 0xFFFFFFFFu - kPage * 256u) return FailVoiceArc(error, "segment data too large");
    }

    // Keys (each text once), prompt entries and segment lists.
    std::string strings;
    std::map<std::string, uint32_t> keyOffsets;
    std::vector<uint32_t> promptKeys;
    std::vector<uint32_t> promptEntries;
    std::vector<uint16_t> lists;
    for (const VoiceArcVoice& v : content.voices) {
        if (v.language.size() > 2 || v.region.size() > 20) return FailVoiceArc(error, "voice codes too long");
        for (const VoiceArcPrompt& p : v.prompts) {
            if (p.segments.size() > 255) return FailVoiceArc(error, "a prompt of more than 255 segments");
            // Voices share key texts: a key already stored for an earlier voice is reused by its
            // offset, so the string block holds it once.
            auto it = keyOffsets.find(p.key);
            if (it == keyOffsets.end()) {
                it = keyOffsets.emplace(p.key, static_cast<uint32_t>(strings.size())).first;
                strings += p.key;
                strings += '\0';
            }
            if (lists.size() > 0xFFFFFF) return FailVoiceArc(error, "segment lists too long");
            promptKeys.push_back(it->second);
            // The low 24 bits are the index of the prompt's first list element, the top byte the
            // element count: 3 segments starting at 10 give 0x0300000A. This must be taken before
            // the loop below extends the list.
            promptEntries.push_back(static_cast<uint32_t>(lists.size()) |
                                    (static_cast<uint32_t>(p.segments.size()) << 24));
            for (uint32_t s : p.segments) {
                if (s >= content.segments.size()) return FailVoiceArc(error, "a prompt names a missing segment");
                lists.push_back(static_cast<uint16_t>(s));
            }
        }
    }
    // The two prompt tables before the strings are multiples of 4 bytes, so an even string block
    // puts the 16-bit lists on an even position. The padding byte is included in the size at
    // header byte 24.
    if (strings.size() % 2) strings += '\0';

    // The header stores counts and sizes for these tables, not positions, so their order and
    // padding are part of the format. Changing either moves everything behind it.
    std::vector<uint8_t> tables;
    for (uint32_t k : promptKeys) Append32(tables, k);
    for (uint32_t e : promptEntries) Append32(tables, e);
    tables.insert(tables.end(), strings.begin(), strings.end());
    for (uint16_t s : lists) Append16(tables, s);
    while (tables.size() % 4) tables.push_back(0);
    for (uint32_t o : offsets) Append32(tables, o);
    for (uint16_t d : drops) Append16(tables, d);
    // Rounds up to whole pages, so 4097 bytes take 2. The segment data then starts at page 1 +
    // pages.
    const size_t pages = (tables.size() + kPage - 1) / kPage;
    if (pages > 255) return FailVoiceArc(error, "tables need more than 255 pages");
    tables.resize(pages * kPage, 0);

    std::vector<uint8_t> header(kPage, 0);
    // Copies the 12 characters without the closing zero, as byte 12 is the voice count.
    std::memcpy(header.data(), "VOICE.ARC v1", 12);
    header[12] = static_cast<uint8_t>(voiceCount);
    header[13] = static_cast<uint8_t>(pages);
    Put32(header, 16, static_cast<uint32_t>(promptKeys.size()));
    Put32(header, 20, content.growthStep);
    Put32(header, 24, static_cast<uint32_t>(strings.size()));
    Put32(header, 28, static_cast<uint32_t>(lists.size()));
    Put16(header, 32, static_cast<uint32_t>(content.segments.size()));
    Put16(header, 34, largest);
    Put32(header, 40, static_cast<uint32_t>(data.size()));
    // Prompts of all voices lie in one run, voice after voice. Voices with 40 and 25 prompts start
    // at 0 and 40.
    uint32_t firstPrompt = 0;
    for (size_t v = 0; v < voiceCount; ++v) {
        const VoiceArcVoice& voice = content.voices[v];
        // The size checks above keep a zero byte after each text: language fills at most bytes 0
        // and 1, region at most 3 to 22, and the numbers start at 24. The second voice's record is
        // at 288.
        const size_t at = 256 + 32 * v;
        std::memcpy(header.data() + at, voice.language.data(), voice.language.size());
        std::memcpy(header.data() + at + 3, voice.region.data(), voice.region.size());
        Put32(header, at + 24, firstPrompt);
        if (voice.prompts.size() > 0xFFFF) return FailVoiceArc(error, "a voice of more than 65535 prompts");
        Put16(header, at + 28, static_cast<uint32_t>(voice.prompts.size()));
        header[at + 30] = voice.units;
        firstPrompt += static_cast<uint32_t>(voice.prompts.size());
    }

    out->clear();
    out->reserve(header.size() + tables.size() + data.size());
    out->insert(out->end(), header.begin(), header.end());
    out->insert(out->end(), tables.begin(), tables.end());
    out->insert(out->end(), data.begin(), data.end());
    return true;
}

// The bytes go to a ".tmp" file next to the target, which is renamed over it once complete. A
// failed write therefore leaves an existing archive in place, and the temporary file is removed on
// failure.
bool WriteVoiceArc(const std::filesystem::path& path, const VoiceArcContent& content, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!BuildVoiceArc(content, &bytes, error)) return false;
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes the buffer, so an error that shows up only then, such as
        // a full disk, still sets the stream state.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return FailVoiceArc(error, "cannot write " + tmp.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return FailVoiceArc(error, "cannot write " + path.string());
    }
    return true;
}

}  // namespace nav::cardbuilder
