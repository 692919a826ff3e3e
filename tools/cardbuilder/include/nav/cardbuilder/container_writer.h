// Writes paged container files (the road map and point-of-interest sets):
// a 4096-byte header, a page table, and sections cut into fixed-size
// pages stored plainly or as one zlib stream each.
//
// Byte layout written (little-endian):
//   header   0 u32 magic 0x2F458728, 4 layout byte A, 5 layout byte B,
//            8 region text (20), 32 edition text (20), 52 u32 default place,
//            128..159 eight i32 coordinates (1e-5 degree),
//            512 u32 sections, 516 u32 pages, 520 u32 page shift,
//            524 u32 table pages T, 528 u32 end of page data,
//            536 16 bytes per section (u32 first page, u32 page count, 8 zero),
//            4092 u32 magic again.
//   table    from 4096, T pages: u32 offset per page (from the page data
//            start), then in the bit-map layout one compression bit per page.
//   pages    from (T + 1) x 4096, back to back in page order.
// With no table (T = 0) page n lies plainly at 4096 + n x page size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace nav::cardbuilder {

inline constexpr uint32_t kContainerMagic = 0x2F458728;

enum class ContainerLayout {
    kBitMap,         // layout bytes 2/0: a compression bit map after the offsets
    kFlaggedOffset,  // layout bytes 1/2: bit 31 of an offset marks compression
    kNoTable,        // T = 0: plain pages only
};

enum class PageCoding {
    kAuto,   // zlib when it makes the page smaller, else plain
    kPlain,
    kZlib,   // zlib even when the stream is not smaller
};

struct ContainerOptions {
    ContainerLayout layout = ContainerLayout::kBitMap;
    uint8_t pageShift = 12;
    std::string regionCode = "gb";
    std::string editionTag = "Q7310E4F";
    uint32_t defaultPlace = 0;
    int32_t originLon = 0, originLat = 0;
    int32_t lowerLeftLon = 0, lowerLeftLat = 0;
    int32_t upperRightLon = 0, upperRightLat = 0;
    int32_t startLon = 0, startLat = 0;
    // Table pages to declare; 0 = as many as the table needs (ignored for
    // kNoTable). More than needed leaves the rest zero.
    uint32_t tablePages = 0;
    // Overrides of the layout bytes for files that pick their own pair;
    // -1 keeps the layout's pair.
    int layoutByteA = -1;
    int layoutByteB = -1;
    // Bytes of page data the file may hold at most; 0 (or more than the
    // format allows) = what the layout's 32-bit words can address: 2 GiB
    // in the flagged layout, whose bit 31 marks compression, else 4 GiB - 1.
    // Tests force a small limit.
    uint64_t dataLimit = 0;
};

class ContainerWriter final {
public:
    explicit ContainerWriter(ContainerOptions options = {});

    // Appends a section of these bytes, cut into pages (the last one padded
    // with zeros). Answers the section number.
    uint32_t AddSection(std::span<const uint8_t> bytes, PageCoding coding = PageCoding::kAuto);
    // Changes how one page of a section is stored.
    void SetPageCoding(uint32_t section, uint32_t page, PageCoding coding);

    uint32_t pageSize() const { return uint32_t{1} << options_.pageShift; }
    uint32_t sectionCount() const { return static_cast<uint32_t>(sections_.size()); }

    // The file's bytes; false (with the reason in *error) when the page
    // data is more than the layout can address.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    // The same for containers known to fit; a refusal aborts.
    std::vector<uint8_t> Build() const;
    // Writes the file; false with *error when it cannot be built or written
    // (nothing is written then).
    bool WriteFile(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    struct Section {
        uint32_t firstPage = 0;
        std::vector<std::vector<uint8_t>> pages;  // each one page, padded
        std::vector<PageCoding> coding;
    };

    ContainerOptions options_;
    std::vector<Section> sections_;
    uint32_t pageCount_ = 0;
};

// zlib stream of a page at the best compression.
std::vector<uint8_t> DeflatePage(std::span<const uint8_t> page);

}  // namespace nav::cardbuilder
