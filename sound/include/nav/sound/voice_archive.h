// The header and tables of a voice archive (voice.arc), checked once.
//
// Layout (little-endian): a 4096-byte header (voice count V at 12, table
// page count T at 13, prompt count N at 16, decoding growth step at 20,
// key string area size at 24, segment-list length F at 28, segment count
// S at 32, largest segment at 34, total segment bytes at 40; the voices,
// 32 bytes each, from 256), T pages of tables from 4096 (N key offsets,
// N prompt entries of 24-bit first list element and 8-bit segment count,
// the key strings padded to an even size, F 16-bit segment indexes padded
// to 4 bytes, S 32-bit segment offsets, S 16-bit drop counts) and the
// segment data from (T + 1) x 4096: runs of Speex wideband frames, each a
// 16-bit length and that many bytes.
//
// Every count, offset and size is checked against the bytes that hold it
// and the file's size; an archive that fails any check is refused whole.
// Segment-list entries naming a segment S or above are allowed (they are
// skipped when played).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

struct VoiceEntry {
    std::string language;  // "en"
    std::string region;    // "gb"
    uint32_t firstPrompt = 0;
    uint16_t promptCount = 0;
    uint8_t units = 0;  // bit 0 metric, bit 1 miles and feet, bit 2 miles and yards
};

class VoiceArchive final {
public:
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kVoiceTableOffset = 256;
    static constexpr uint32_t kVoiceEntrySize = 32;

    // header: the first 4096 bytes; tables: the T pages after it (as many
    // as the header asks for, or fewer when the file is short); fileSize:
    // the archive's size in bytes. False with a reason when anything is
    // out of bounds.
    bool Parse(std::vector<uint8_t> header, std::vector<uint8_t> tables, uint64_t fileSize,
               std::string* why);

    // The table page count the header asks for (0 before a header is read).
    static uint32_t TablePages(const std::vector<uint8_t>& header);

    bool ok() const { return ok_; }
    int voiceCount() const { return static_cast<int>(voices_.size()); }
    const VoiceEntry& voice(int v) const { return voices_[static_cast<size_t>(v)]; }

    // The prompt entry of a key among a voice's prompts; -1 when the voice
    // lacks it.
    int FindPrompt(int voice, std::string_view key) const;
    // The segment indexes of a prompt entry, in order (values S or above
    // included).
    std::vector<uint16_t> PromptSegments(int entry) const;

    uint32_t segmentCount() const { return segmentCount_; }
    // The segment's position in the file and its size.
    uint64_t SegmentFileOffset(uint32_t segment) const;
    uint32_t SegmentSize(uint32_t segment) const;
    uint16_t DropCount(uint32_t segment) const;
    uint32_t growthStep() const { return growthStep_; }
    uint32_t largestSegment() const { return largestSegment_; }
    uint32_t promptCount() const { return static_cast<uint32_t>(keyOffsets_.size()); }
    std::string_view Key(uint32_t entry) const;

private:
    bool ok_ = false;
    std::vector<VoiceEntry> voices_;
    std::vector<uint32_t> keyOffsets_;
    std::vector<uint32_t> entries_;
    std::string strings_;
    std::vector<uint16_t> segmentLists_;
    std::vector<uint32_t> segmentOffsets_;
    std::vector<uint16_t> dropCounts_;
    uint32_t segmentCount_ = 0;
    uint32_t growthStep_ = 0;
    uint32_t largestSegment_ = 0;
    uint32_t totalSize_ = 0;
    uint64_t dataStart_ = 0;
};

}  // namespace nav
