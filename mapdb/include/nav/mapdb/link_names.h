// The names of the road links: per tile, the name entries of every link
// (LinkNameLayer), and the name records themselves (RoadNameLayer).
//
// Link-name block (one per tile, offsets from the block start):
//    0 u16 E entries   2 byte flags: bits 0-4 link index width W,
//      bit 7 nibble table, bit 6 label pool, bit 5 trailing part
//    3 E attribute bytes
//    align 4: E x u32 name entries (bits 0-29 name id, 0x3FFFFFFF none;
//      bit 30 label entry; bit 31 another entry of the link follows)
//    nibble table: u16 D, byte (bits 0-4 width V), D packed entry
//      positions of V bits (ascending), D nibble bytes
//    label pool: align 2, u16 L, L bytes
//    link index: packed, one W-bit entry position per link of the tile
//    trailing part: the rest (not read)
// Attribute byte: bits 0-1 direction (1 = 0x4000, 2 = 0x8000, else both),
// bit 2 nibble byte present, bit 3 flag, bit 4 flag (reported inverted),
// bits 5-6 name kind. Label entry: bits 23-29 label kind; bit 22 set: pool
// text of length bits 16-21 at offset bits 0-15, else the decimal number
// of bits 0-20.
//
// Road-name section: 0 name (16), 16 u16 version 0x2000, 512 u32 S
// streets, 516 u32 and 520 4 bytes not read, 528 S x u32 record offsets
// (the name id of each street index), at 528 + 4S the region table (u32
// words: bits 25-31 region, bits 0-24 street index), then the records,
// reached only through their offsets.
// Name record at offset a (c = character width):
//   a u32 lead: bits 25-31 count, bits 0-24 first word of the name's run
//     in the region table   a+4 length   a+5 prefix (bits 0-5 length, bit 6
//   no separator after it)   a+6 suffix (bits 0-5, bit 6 no separator
//   before it)   a+7 affixes (bits 4-7 leading, 0-3 trailing code)
//   a+8 c bytes: bits 0-5 code page (language slot), 6-7 name class
//   then length x c bytes of text; for a slot whose language carries a
//   second part: c bytes count, count x c bytes.
//
// Thread: a reader belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/link_table_layer.h"
#include "nav/mapdb/map_text.h"

namespace nav {

class MapHeader;

inline constexpr uint32_t kNoNameId = 0x3FFFFFFF;

// One name entry of a link as GetNames delivers it.
struct LinkName {
    uint32_t id = kNoNameId;
    uint16_t direction = 0;  // 0x4000, 0x8000 or 0xC000; 0 for labels
    uint8_t kind = 0;        // 0-3; 255 for labels
    uint8_t flag3 = 0;       // usable in instruction texts
    uint8_t highNibble = 0;  // direction code of a road number
    uint8_t lowNibble = 0;
    uint8_t label = 0;       // 1 for a label entry
    uint8_t labelKind = 0;
    uint8_t invertedFlag4 = 0;
    std::string labelText;   // pool bytes, or the decimal number
};

class LinkNameLayer final : public LinkTableLayer {
public:
    static constexpr uint16_t kVersion = 0x2000;

    LinkNameLayer() = default;
    ~LinkNameLayer() override = default;

    // Section of slot 131: 0, -105 or -101.
    int Open(TileIndex* index, MapDb* db);
    // The largest number of names of one link (sizes callers' arrays).
    uint8_t maxNames() const { return maxNames_; }

    // Names of a link of the current tile: 0 when it has none (or only
    // the no-name entry), or when the link lies outside the tile.
    int CountNames(uint32_t link) const;
    // Up to capacity names into out; answers how many.
    int GetNames(uint32_t link, LinkName* out, int capacity) const;
    // 1 when an ordinary name of the link has kind 2.
    int HasKind2Name(uint32_t link) const;

    uint16_t entryCount() const { return static_cast<uint16_t>(entries_.size()); }

protected:
    int Parse() override;
    void ClearParts() override;

private:
    // The link's first entry position, or -1 when it has none.
    int64_t FirstEntry(uint32_t link) const;

    uint8_t maxNames_ = 0;
    unsigned indexWidth_ = 0;
    std::span<const uint8_t> attrs_;
    LeArray<uint32_t> entries_;
    PackedArray nibbleIndex_;
    std::span<const uint8_t> nibbles_;
    std::span<const uint8_t> pool_;
    std::span<const uint8_t> linkIndex_;
    std::span<const uint8_t> trailing_;
};

// The text of a direction affix code (0 to 15), empty for 0 and others.
const char* GetDirectionAffix(int code);

class RoadNameLayer final {
public:
    static constexpr uint16_t kVersion = 0x2000;
    static constexpr uint32_t kOffsetTable = 528;

    RoadNameLayer() = default;
    ~RoadNameLayer() { Close(); }
    RoadNameLayer(const RoadNameLayer&) = delete;
    RoadNameLayer& operator=(const RoadNameLayer&) = delete;

    // Section of slot 133: 0, -105, -101 or -104.
    int Open(MapDb* db);
    void Close();

    // Makes the record at a section offset current: 0, or -1 when no
    // whole record lies there (no record is current then).
    int ReadAt(uint32_t offset);
    // The record of a name number (through the offset table): 0 or -1.
    int ReadById(uint32_t number);

    // The street index that the name (a record offset) has in a region,
    // from the name's run in the region table; -1 when the run has no
    // entry for the region, or reaches outside the section. Leaves the
    // current record as it is.
    int32_t GetStreetIndex(int region, uint32_t nameId) const;
    // The name id (record offset) of a name number, which is also the
    // street index of the street table: -1 for a number outside the table.
    int64_t NameIdOf(uint32_t number) const;

    bool hasRecord() const { return record_ != nullptr; }
    uint32_t nameCount() const { return count_; }
    int width() const { return decoder_.width(); }
    // On the current record (0 when none):
    int length() const { return length_; }
    uint8_t prefixByte() const { return prefix_; }
    uint8_t suffixByte() const { return suffix_; }
    uint8_t affixByte() const { return affix_; }
    int codePage() const { return codePage_ & 0x3F; }
    int nameClass() const { return codePage_ >> 6; }
    // The map type of the open layer's map (0 when closed).
    int mapType() const;
    // The header of the open layer's map (null when closed).
    const MapHeader* header() const { return header_; }
    // The core's length and start; never negative (a record too short for
    // its prefix, suffix and separators has an empty core).
    int GetCoreLength(int* start) const;
    // The suffix's length, start and whether no separator precedes it.
    int GetSuffixInfo(bool* noSeparator, int* start) const;
    // Decodes count characters from start (cut to the text) into out and
    // answers how many; with both second-part outs also the second part
    // (at most 256 units into secondOut).
    int GetNameText(int start, int count, char16_t* out, int* secondCount = nullptr,
                    char16_t* secondOut = nullptr) const;
    // The whole stored text of the current record.
    std::u16string Text() const;
    int secondCount() const { return secondCount_; }

private:
    void Forget();

    MapDb* db_ = nullptr;
    std::unique_ptr<MapStream> stream_;
    const MapHeader* header_ = nullptr;
    MapTextDecoder decoder_;
    uint64_t sectionBytes_ = 0;
    uint32_t count_ = 0;
    int64_t currentNumber_ = -1;
    int64_t currentOffset_ = -1;
    const uint8_t* held_ = nullptr;      // page held for the record in place
    const uint8_t* record_ = nullptr;    // body from a + 4
    std::vector<uint8_t> copy_;
    std::vector<uint8_t> second_;
    int length_ = 0;
    uint8_t prefix_ = 0, suffix_ = 0, affix_ = 0, codePage_ = 0;
    int secondCount_ = 0;
};

// Whether the record last read is of class 2 (class 3): only maps of type 1
// or 4 give their names these classes; on other maps both are false.
bool IsNameClass2(const RoadNameLayer& names);
bool IsNameClass3(const RoadNameLayer& names);

}  // namespace nav
