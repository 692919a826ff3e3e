// A paged container file opened read-only: a 4096-byte header, an optional
// page table, and fixed-size pages stored plainly or as one zlib stream
// each, grouped into numbered sections. The bytes come from a byte source:
// a card file, or bytes in memory (tests, fuzzing).
//
// Thread: Open and Close run alone; once open, any thread may read pages
// at any time. Seek-and-read pairs are serialised on the file lock;
// inflation runs outside every lock on a scratch buffer the reading
// thread claims for the call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/platform/byte_source.h"
#include "nav/platform/sync.h"

namespace nav {

struct ContainerSection {
    uint32_t firstPage = 0;
    uint32_t pageCount = 0;
};

// The header fields, decoded from the 4096 bytes at file offset 0.
// Coordinates are in 1e-5 degree.
struct ContainerHeader {
    uint8_t layoutA = 0;
    uint8_t layoutB = 0;
    std::string regionCode;
    std::string editionTag;
    uint32_t defaultPlace = 0;
    int32_t originLon = 0, originLat = 0;
    int32_t lowerLeftLon = 0, lowerLeftLat = 0;
    int32_t upperRightLon = 0, upperRightLat = 0;
    int32_t startLon = 0, startLat = 0;
    uint32_t sectionCount = 0;
    uint32_t pageCount = 0;
    uint8_t pageShift = 0;  // low byte of the stored word
    uint32_t tablePages = 0;
    uint32_t endOfData = 0;
    std::vector<ContainerSection> sections;
};

class ContainerFile final {
public:
    static constexpr uint32_t kMagic = 0x2F458728;
    static constexpr size_t kHeaderSize = 4096;
    static constexpr size_t kTablePageSize = 4096;
    static constexpr size_t kSectionTableOffset = 536;
    static constexpr size_t kSectionEntrySize = 16;
    // Section entries that fit between the table start and the closing magic.
    static constexpr uint32_t kMaxSections =
        static_cast<uint32_t>((kHeaderSize - 4 - kSectionTableOffset) / kSectionEntrySize);

    // Page reads and inflations done so far, for tests and benchmarks.
    struct Stats {
        uint64_t pagesInflated = 0;
        uint64_t pagesReadPlain = 0;
        uint64_t scratchWaits = 0;
    };

    explicit ContainerFile(int scratchCount);
    ~ContainerFile();
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;

    // 0, -105 (cannot open), -104 (no memory) or -101 (bad header or a
    // table that does not fit the file). The path is a device path.
    int Open(const std::string& path);
    // The same for a host file, for the tools that inspect cards.
    int OpenHostFile(const std::filesystem::path& hostPath);
    // The same over any byte source (-105 for none); the debug log names
    // the container by `name`.
    int OpenSource(std::unique_ptr<platform::ByteSource> source, const std::string& name);
    // The same over container bytes in memory.
    int OpenMemory(std::vector<uint8_t> bytes, const std::string& name = "memory");
    void Close();

    // Copies up to count consecutive pages of a section, from page on,
    // into dest (count pages of room). Answers the pages copied, or -1.
    int ReadSectionPage(uint32_t section, uint32_t page, uint32_t count, uint8_t* dest);

    bool isOpen() const { return file_ != nullptr; }
    const ContainerHeader& header() const { return header_; }
    // The raw 4096 header bytes (empty when not open).
    std::span<const uint8_t> headerBytes() const;
    bool flaggedLayout() const { return flagged_; }
    uint8_t pageShift() const { return header_.pageShift; }
    uint32_t pageSize() const { return uint32_t{1} << header_.pageShift; }
    uint32_t pageDataStart() const { return pageDataStart_; }
    // One past the largest file page any section covers: the cache key range.
    uint32_t SpannedPageCount() const;
    Stats stats() const;

    // Inner operations, public for the tests of the page table.
    bool IsPageCompressed(uint32_t filePage) const;
    // Stored size of a page, or -1 when the table gives an impossible one.
    int64_t GetPageSpan(uint32_t filePage) const;

private:
    int64_t ReadRaw(uint8_t* dest, size_t length, uint64_t fileOffset);
    int TakeScratch();
    void FreeScratch(int index);
    int ReadCompressedPage(uint32_t first, uint32_t count, uint8_t* dest);
    int ReadPlainPage(uint32_t first, uint32_t count, uint8_t* dest);
    uint32_t PageOffset(uint32_t filePage) const;
    int OpenResolved(const std::filesystem::path& hostPath, const std::string& shownPath);
    int ReadHeaderAndTable(const std::string& path);
    int Refuse(const std::string& path, const char* why);

    ContainerHeader header_;
    std::vector<uint8_t> headerCopy_;
    // Offset table and bit map (T x 4096 bytes), then the scratch pages.
    std::unique_ptr<uint8_t[]> tableBlock_;
    LeArray<uint32_t> offsets_;   // one word per page
    PackedArray compressedBits_;  // one bit per page, bit-map layout only
    platform::CriticalSection scratchLock_;
    std::condition_variable_any scratchFree_;
    std::vector<uint8_t*> scratch_;
    std::vector<uint8_t> scratchBusy_;
    uint32_t pageDataStart_ = 0;
    platform::CriticalSection fileLock_;
    std::unique_ptr<platform::ByteSource> file_;
    bool flagged_ = false;
    std::atomic<uint64_t> inflated_{0};
    std::atomic<uint64_t> readPlain_{0};
    std::atomic<uint64_t> scratchWaits_{0};
};

}  // namespace nav
