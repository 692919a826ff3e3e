// The map's postcode table (slot 136): one entry per search region, each
// with two sets of postal codes (set 0 with a position per code, set 1
// without). Codes are numbers printed with a fixed count of digits, in one
// part or in two joined by "-" or a space, or short fixed texts.
//
// Section: 0 identifier (16), 16 u16 magic 0x2000, 512 byte R regions,
// 513 byte link flag, 518 R region flags (bit 7: two-part codes are joined
// by "-", else a space; bit 0: the region's postcodes are shown in
// addresses), then at B (518 + R aligned to 4) R x u32 set-0 descriptors,
// R x u32 set-0 offsets, R x u32 set-1 descriptors, R x u32 set-1 offsets,
// u32 trailer offset, and right after it, when the flag is set, the link
// table: u32 total, R x u32 region words (bit 31: the region has records,
// bits 0-30 its first record), then 6-byte records (u16 link word, i16
// tile column, i16 tile row), one per set-0 code of each such region.
// Descriptor: bit 31 numeric, bits 28-30 digits of the second part (0 one
// part), 24-27 digits of the first part, 0-23 code count.
// Set at offset s: byte n groups, their n initials (w bytes each, from
// s + 1, or s + 2 when w = 2 and s + 1 is odd), aligned to 4: n x u32
// first code of each group, set 0: 8 bytes a code (x, y), text codes:
// u32 a code (bits 24-31 length, 0-23 first character), the code data
// (numbers as k-byte little-endian values, k from the digit count; texts
// as characters of w bytes). w is 2 for maps of 16-bit names, else 1.
//
// Every count and offset is checked against the section: a table whose
// region arrays do not fit is refused, a set whose parts do not fit cannot
// be selected, a code outside its set reads as none, a link table that
// runs past the section yields no link where its bytes are missing.
//
// Thread: one thread at a time (each owner opens its own).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/map_text.h"

namespace nav::search {

class PostcodeTable final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr uint8_t kNoRegion = 255;
    // The longest code text.
    static constexpr int kMaxCodeText = 128;

    struct Region {
        uint8_t flags = 0;
        uint32_t descriptor[2] = {};
        uint32_t offset[2] = {};
        uint32_t before[2] = {};  // codes of all earlier regions in each set
        uint32_t count(int kind) const { return descriptor[kind] & 0xFFFFFF; }
    };

    PostcodeTable() = default;
    ~PostcodeTable() { Close(); }
    PostcodeTable(const PostcodeTable&) = delete;
    PostcodeTable& operator=(const PostcodeTable&) = delete;

    // 0, -105 (no section, or an empty one), -101 (magic, or region arrays
    // outside the section) or -104.
    int Open(MapDb* db);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    int regionCount() const { return static_cast<int>(regions_.size()); }
    const Region& region(int r) const { return regions_[static_cast<size_t>(r)]; }
    bool hasLinkTable() const { return linkFlag_ != 0; }

    // Makes set kind (0 or 1) of a region current: 0, or -1 for an empty
    // set, another kind, a region outside the table or a set whose parts
    // do not fit in the section. The same selection again returns at once.
    int SelectSet(int kind, int region);
    // The text of code i of the current set, at most kMaxCodeText and at
    // most maxLength characters: their number, or -1 when i is not below
    // the set's code count (or no set is selected, or the code's bytes are
    // not there).
    int GetCodeText(uint32_t i, int maxLength, char16_t* out);

    // The position (x, y) of code i of set 0: 0, or -1 for set 1, no set
    // or an index outside the set.
    int GetCodePosition(uint32_t i, uint32_t* x, uint32_t* y);
    // The road link of code i of set 0: 0, or -1 when the table has no
    // link table, set 1 (or none) is selected, the region has no records,
    // or the index or its record lies outside the set or the table.
    int GetCodeLink(uint32_t i, int16_t* column, int16_t* row, uint16_t* word);
    // The first code of the first group whose initial's first byte is b:
    // 0, or -1 when there is none (or no set is selected).
    int FindInitial(uint8_t b, uint32_t* first);

    enum FindMode { kFindExact = 0, kFindPrefix = 1 };
    // Prefix mode: 0 collects the codes that begin with the text (unit by
    // unit), 1 those the text begins with (by code point).
    enum PrefixComparison { kTextIsPrefix = 0, kCodeIsPrefix = 1 };
    // Indexes of the codes of the current set that match the typed text,
    // in ascending order, from the group of the text's first UTF-8 byte
    // but not before start, at most maxCount of them: their number (0
    // without such a group or with another mode). Exact mode compares by
    // code point and passes over shorter codes the text begins with (12
    // before 123); every walk ends at the first code the text sorts
    // before.
    int FindCodes(int mode, uint32_t start, const char16_t* text, int length, int maxCount, uint32_t* out,
                  int comparison);

    // The text of a postcode number counted over set 1 of all regions in
    // order (as the link postcode layer stores them): its length, 0 when
    // the number lies beyond the last set or reads as none.
    int GetNumberedCodeText(uint32_t number, int maxLength, char16_t* out);

private:
    std::unique_ptr<MapStream> stream_;
    uint64_t sectionBytes_ = 0;
    int width_ = 1;
    uint8_t linkFlag_ = 0;
    std::vector<Region> regions_;
    // The link table: its records, their total and each region's word
    // (all 0 without a table, or when its head does not fit).
    uint64_t linkRecordsAt_ = 0;
    uint32_t linkTotal_ = 0;
    std::vector<uint32_t> linkWords_;

    // The current set.
    int selRegion_ = kNoRegion;
    int selKind_ = -1;
    bool dash_ = false, numeric_ = false;
    int digits1_ = 0, digits2_ = 0, bytesPerCode_ = 0;
    uint32_t codes_ = 0;
    int groups_ = 0;
    uint64_t initialsAt_ = 0, firstsAt_ = 0, positionsAt_ = 0, refsAt_ = 0, dataAt_ = 0;
};

}  // namespace nav::search
