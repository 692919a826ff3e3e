/*
 * Checks a voice archive's header and tables once and copies them into vectors, so that lookups
 * need no file access. A caller sizes its table read with TablePages, passes both blocks to Parse,
 * and then goes from a key through FindPrompt and PromptSegments to the offset, size and drop
 * count of each segment. The lookups index without further checks of the tables because Parse has
 * proved the ranges.
 */
#include "nav/sound/voice_archive.h"

#include <cstring>

#include "nav/core/byte_reader.h"

namespace nav {

namespace {

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A zero-terminated text inside [begin, begin + room) of the bytes.
bool TerminatedText(const std::vector<uint8_t>& bytes, size_t begin, size_t room, std::string* out) {
    for (size_t i = 0; i < room && begin + i < bytes.size(); ++i) {
        if (bytes[begin + i] == 0) {
            out->assign(reinterpret_cast<const char*>(bytes.data() + begin), i);
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t VoiceArchive::TablePages(const std::vector<uint8_t>& header) {
    return header.size() > 13 ? header[13] : 0;
}

// Starts from an empty archive and sets ok_ as its last step. After a failure some tables may be
// filled, but FindPrompt then finds nothing.
bool VoiceArchive::Parse(std::vector<uint8_t> header, std::vector<uint8_t> tables, uint64_t fileSize,
                         std::string* why) {
    *this = VoiceArchive();
    if (header.size() != kPageSize) return Fail(why, "short header");
    ByteReader h(header.data(), header.size());
    const uint32_t v = h.u8At(12);
    const uint32_t t = h.u8At(13);
    const uint32_t n = h.u32leAt(16);
    growthStep_ = h.u32leAt(20);
    const uint32_t stringBytes = h.u32leAt(24);
    const uint32_t f = h.u32leAt(28);
    segmentCount_ = h.u16leAt(32);
    largestSegment_ = h.u16leAt(34);
    totalSize_ = h.u32leAt(40);

    // The voice table must fit in the rest of the header page: (4096 - 256) / 32 allows 120
    // voices.
    if (v > (kPageSize - kVoiceTableOffset) / kVoiceEntrySize) return Fail(why, "voice count");
    if (growthStep_ == 0) return Fail(why, "growth step 0");
    if (tables.size() != uint64_t{t} * kPageSize) return Fail(why, "tables cut short");
    dataStart_ = (uint64_t{t} + 1) * kPageSize;
    if (dataStart_ + totalSize_ > fileSize) return Fail(why, "segment data past the end of the file");

    ByteReader r(tables.data(), tables.size());
    const LeArray<uint32_t> keyOffsets = r.array<uint32_t>(n);
    const LeArray<uint32_t> entries = r.array<uint32_t>(n);
    const std::span<const uint8_t> strings = r.take(stringBytes);
    // The order of reads and paddings is the file layout. With 2 prompts, 7 string bytes and 3
    // list elements, the strings end at 23, the lists run from 24 to 30 and the offsets start at
    // 32.
    r.align(2);
    const LeArray<uint16_t> lists = r.array<uint16_t>(f);
    r.align(4);
    const LeArray<uint32_t> offsets = r.array<uint32_t>(segmentCount_);
    const LeArray<uint16_t> drops = r.array<uint16_t>(segmentCount_);
    if (r.failed()) return Fail(why, "tables larger than their pages");

    strings_.assign(reinterpret_cast<const char*>(strings.data()), strings.size());
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t off = keyOffsets[k];
        // The terminator must lie inside the strings, because Key reads from the offset up to the
        // next zero.
        if (off >= strings_.size() || strings_.find('\0', off) == std::string::npos) {
            return Fail(why, "key offset");
        }
        const uint32_t entry = entries[k];
        // The low 24 bits are the first list element and the high 8 the count: 0x03000010 means 3
        // elements from 16, so f must be at least 19.
        if (uint64_t{entry & 0xFFFFFF} + (entry >> 24) > f) return Fail(why, "segment list of a prompt");
        keyOffsets_.push_back(off);
        entries_.push_back(entry);
    }
    for (uint32_t i = 0; i < f; ++i) segmentLists_.push_back(lists[i]);
    for (uint32_t s = 0; s < segmentCount_; ++s) {
        segmentOffsets_.push_back(offsets[s]);
        dropCounts_.push_back(drops[s]);
    }
    for (uint32_t s = 0; s < segmentCount_; ++s) {
        // A segment ends where the next begins, and the last at the total size: offsets 0, 100 and
        // 250 with a total of 300 give sizes 100, 150 and 50. Equal neighbours make an empty
        // segment, which passes.
        const uint64_t end = s + 1 < segmentCount_ ? segmentOffsets_[s + 1] : totalSize_;
        if (segmentOffsets_[s] > end || end > totalSize_) return Fail(why, "segment offsets");
        if (end - segmentOffsets_[s] > largestSegment_) return Fail(why, "segment larger than the read buffer");
    }
    for (uint32_t i = 0; i < v; ++i) {
        const size_t at = kVoiceTableOffset + i * kVoiceEntrySize;
        VoiceEntry e;
        // The room includes the terminator, which leaves 2 characters for the language and 20 for
        // the region.
        if (!TerminatedText(header, at, 3, &e.language) || !TerminatedText(header, at + 3, 21, &e.region)) {
            return Fail(why, "voice codes");
        }
        e.firstPrompt = h.u32leAt(at + 24);
        e.promptCount = h.u16leAt(at + 28);
        e.units = h.u8At(at + 30);
        // Summed in 64 bits, so a huge first prompt cannot wrap round and pass.
        if (uint64_t{e.firstPrompt} + e.promptCount > n) return Fail(why, "prompts of a voice");
        voices_.push_back(std::move(e));
    }
    ok_ = true;
    return true;
}

// Searches the voice's range in order, so the first of two equal keys wins. The result counts from
// the start of the archive's prompts, not the voice's, as PromptSegments expects.
int VoiceArchive::FindPrompt(int voice, std::string_view key) const {
    if (!ok_ || voice < 0 || voice >= voiceCount()) return -1;
    const VoiceEntry& v = voices_[static_cast<size_t>(voice)];
    for (uint32_t k = v.firstPrompt; k < v.firstPrompt + v.promptCount; ++k) {
        if (Key(k) == key) return static_cast<int>(k);
    }
    return -1;
}

// The view points into strings_, so it must not outlive the archive or another Parse.
std::string_view VoiceArchive::Key(uint32_t entry) const {
    if (entry >= keyOffsets_.size()) return {};
    return std::string_view(strings_.c_str() + keyOffsets_[entry]);
}

std::vector<uint16_t> VoiceArchive::PromptSegments(int entry) const {
    std::vector<uint16_t> out;
    if (entry < 0 || static_cast<size_t>(entry) >= entries_.size()) return out;
    const uint32_t e = entries_[static_cast<size_t>(entry)];
    const uint32_t first = e & 0xFFFFFF;
    for (uint32_t i = 0; i < (e >> 24); ++i) out.push_back(segmentLists_[first + i]);
    return out;
}

// 0 marks an unknown segment and cannot be a real position, as segment data starts at 4096 or
// later.
uint64_t VoiceArchive::SegmentFileOffset(uint32_t segment) const {
    return segment < segmentCount_ ? dataStart_ + segmentOffsets_[segment] : 0;
}

uint32_t VoiceArchive::SegmentSize(uint32_t segment) const {
    if (segment >= segmentCount_) return 0;
    const uint32_t end = segment + 1 < segmentCount_ ? segmentOffsets_[segment + 1] : totalSize_;
    return end - segmentOffsets_[segment];
}

uint16_t VoiceArchive::DropCount(uint32_t segment) const {
    return segment < segmentCount_ ? dropCounts_[segment] : 0;
}

}  // namespace nav
