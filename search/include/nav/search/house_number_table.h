// The map's street table (slot 138): per region the streets (street index =
// the name's number in the road-name layer) with the road links each is
// made of, grouped by tile, and the house numbers along those links; per
// place (city or postcode area) the streets in it and its position link;
// and a name trie over the street names.
//
// Section (little-endian, offsets from its start):
//     0 identifier (16)    16 u16 magic 0x2000
//   512 u32 C cities  516 u32 P postcode areas  520 u32 L (place-street
//       table, u16 units)  524 u32 -  528 u16 T (most tiles of a street)
//   530 u16 -  532 byte R regions  533 7 bytes -
//   540 R u32 region block offsets (all bits set: none)
//       (C + P) x 6 place records {i16 column, i16 row, u16 link}, all 0
//       for no position; four-aligned: (C + P) u32 place list starts (u16
//       units); L u16 place-street table, groups {u16 high, u16 n, n lows};
//       four-aligned A3: R u32 first street index of each region; at
//       A3 + 4R the street-name trie roots (R u32) and their tries.
// Region block: i16 origin column, i16 origin row, then one u32 per street
// of the region: its record's offset (all bits set: no record).
// Street record: head H (bits 7-6 tile coding: 0 the origin tile alone, 1
// signed byte dx, dy, 2 three bytes, 3 absolute i16 pairs; 5 house
// numbers; 4 one-byte link counts; 3-2 bytes of the tile count), the tile
// count, the tiles, the link counts, the link lists (ascending, as deltas
// of one byte, or two with bit 7 of the first set), and with bit 5 the
// number flag byte F, one or two bitmaps of (S + 7) / 8 bytes over the
// street's S links and the number data of the flagged links.
//
// Map types 1 and 4 (variant A): F bit 7 says the links' number data begin
// with a set-kind byte. Map type 2 (variant B): F bit 7 says a second
// bitmap follows, whose bits say which links begin with a set-count byte.
//
// Every count, bitmap, offset and skip is checked against the section: a
// damaged record gives fewer tiles or links and a walk that runs out ends
// the link's data; nothing is read outside the section or written past
// the caller's room.
//
// Thread: one thread at a time; the street list worker opens its own
// table with its own CodePage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/code_page.h"
#include "nav/search/house_numbers.h"
#include "nav/search/name_trie.h"

namespace nav {
class RoadNameLayer;
}

namespace nav::search {

// The links of one street, tile by tile, in the order the table lists
// them (which numbers the street's links 0 to S - 1).
struct StreetLinks {
    struct Tile {
        int16_t column = 0, row = 0;
    };
    std::vector<Tile> tiles;
    std::vector<uint32_t> counts;             // links per tile
    std::vector<std::vector<uint16_t>> lists;  // link numbers per tile (14 bits)
    uint32_t linkCount() const;
    void clear();
};

class HouseNumberTable final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr uint8_t kNoRegion = 255;
    static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
    // The most results a name search takes from the trie, and the widest
    // place-street group.
    static constexpr int kMaxTrieResults = kTrieMaxResults;

    HouseNumberTable() = default;
    ~HouseNumberTable() { Close(); }
    HouseNumberTable(const HouseNumberTable&) = delete;
    HouseNumberTable& operator=(const HouseNumberTable&) = delete;

    // The page is borrowed and must outlive the table; totalStreets is the
    // road-name layer's name count. 0, -105 (no section or an empty one),
    // -101 (magic, or the fixed parts do not fit the section) or -104.
    int Open(MapDb* db, CodePage* page, uint32_t totalStreets);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    int mapType() const { return mapType_; }
    int regionCount() const { return r_; }
    uint32_t cityCount() const { return c_; }
    uint32_t postcodeCount() const { return p_; }
    // The most tiles of any street (T).
    int largestTileCount() const { return t_; }
    uint32_t totalStreets() const { return totalStreets_; }

    // Makes region r current here and in the page: 0, or -1 for a region
    // not below R, one without a block or one the page cannot select (the
    // current region stays).
    int SelectRegion(int r);
    int currentRegion() const { return region_; }
    // The current region's first street index and street count: 0, or -1
    // without a current region.
    int GetRegionStreets(int32_t* first, int32_t* count) const;

    // Selects the streets of a place of the region (city flag: place is a
    // city, else a postcode area; -1: every street of the region): 0, or
    // -1 when the region cannot be selected or the place is not in the
    // table.
    int SelectPlaceStreets(int region, bool city, int32_t place);
    uint32_t selectedCount() const { return selectedCount_; }
    const BitSet& selection() const { return selection_; }
    // The next selected street at or after start (from the selection's low
    // end when step is 0) that has a record: 0, or -1 when step is not
    // below the selected count, the scan reaches the selection's high end,
    // or the street found has no record (its bit is cleared then).
    int NextStreet(int32_t start, int step, int32_t* street);
    // The position link of a place: 0 (place -1: 0, nothing written), or
    // -1 when the place is not in the table or its record does not fit.
    int GetPlaceLink(bool city, int32_t place, LinkRef* out);

    // The tiles and link lists of a street of the current region (at most
    // T tiles): the tile count, 0 when street is -1, outside the region or
    // has no record. Reads the street's house-number bitmaps.
    int ReadStreetLinks(int32_t street, StreetLinks* out);
    // The street's link count S with the ordinal of link among them (-1
    // when the street does not hold it); selects the region and reads the
    // street's bitmaps. 0 without writing when street is -1; -1 when the
    // region cannot be selected.
    int FindLinkInStreet(int region, int32_t street, const LinkRef& link, int32_t* ordinal);

    // Adds to result the streets of the current selection whose names
    // match the typed characters (search letters; encoded here) through
    // the trie: kind 0 every entry, 1 only entries of a name's first word,
    // 2 only entries of a later word; limit (negative: none) caps what
    // each trie result adds; filters, when given, must hold the street.
    // The number added, -1 without a trie cursor.
    int FindStreetsByName(RoadNameLayer& names, int kind, int typedCount, const CodedChar* typed, int limit,
                          BitSet* result, const BitSet* filter1, const BitSet* filter2);
    // 0 when the street's name (or its second text) holds the typed
    // codes as one run from a character, else -1.
    int VerifyStreetName(RoadNameLayer& names, int typedCount, const CodedChar* typedCodes, int32_t street);

    // ---- House numbers of the current street ----

    // Reads the number flag byte and the bitmaps at a position for a
    // street of linkCount links (the record's number part).
    void ReadNumberBitmaps(uint64_t position, uint32_t linkCount);
    void FreeNumberBitmaps();
    bool streetHasNumbers() const { return numberData_ != kNoPosition; }
    uint32_t streetLinkCount() const { return streetLinks_; }
    // Whether link k of the current street is flagged in the first
    // (second) bitmap.
    bool LinkHasNumbers(uint32_t k) const;
    bool LinkHasSetByte(uint32_t k) const;

    // The number sets of link k of the current street: true when it has at
    // least one (the block's set count is 0 otherwise).
    bool ReadLinkNumbers(uint32_t k, LinkNumberBlock* out);

    // Position-level reading: each returns the section position after
    // what it read, or -1 when the data runs out of the section.
    int64_t FindLinkNumbers(uint32_t k);
    int64_t ReadNumberSets(int64_t position, LinkNumberBlock* block, bool hasSetByte);
    int64_t ReadRangePair(int64_t position, HouseNumberRange* firstSide, HouseNumberRange* secondSide);
    // Decodes one range whose parity (stored code) is already set; size
    // code 0 reads a head byte. reference: the first-side range of the
    // pair for the relative coding of the second side (null for none).
    int64_t ReadRange(int64_t position, HouseNumberRange* range, const HouseNumberRange* reference, int sizeCode);
    int64_t ReadExtensionRef(int64_t position, HouseNumberRange* range);
    int64_t SkipNumberSets(int64_t position, bool hasSetByte);
    int64_t SkipRangePair(int64_t position);
    int64_t SkipRange(int64_t position, int storedParity, int sizeCode);
    int64_t SkipExtension(int64_t position, HouseNumberRange* range, int* itemCount);
    int64_t SkipExtensionItem(int64_t position, int form, int sizeCode);
    // Decodes the payload of one extension item of a form and size code
    // into item (form, first = last = its number; forms 14 and 15 their
    // mark and part in firstMark and firstPart; form 22 its text in
    // firstText); the position after it.
    int64_t ReadExtensionItem(int64_t position, int form, int sizeCode, HouseNumberRange* item);
    // The little-endian unsigned of n bytes (0 to 4) at a position: false
    // when the bytes are not in the section.
    bool ReadUnsigned(int64_t position, int n, uint32_t* value);
    bool ReadByte(int64_t position, uint8_t* value);

    // ---- Matching a typed house number (house_number_match.cpp) ----

    // 1 when the typed text (UTF-8, terminated) matches the range in the
    // mode (HouseNumberMatchMode), else 0. Mode 0 needs a distance;
    // nearest, when given, gets the range with both ends at the nearest
    // number (mode 2).
    int MatchNumber(const char* typed, const HouseNumberRange& range, int* position, int mode, int32_t* distance,
                    HouseNumberRange* nearest);
    // Whether the typed text is exactly one of the single numbers of the
    // extension list at the field's position, with the item's position.
    bool MatchExtension(const char* typed, uint32_t extension, int* position);

private:
    static constexpr uint64_t kNoPosition = ~uint64_t{0};

    // Reads n bytes at a section offset through a small window, so that
    // walks over a street's number data do not go to the stream per byte.
    bool Read(uint64_t at, void* out, size_t n);
    bool ReadU16(uint64_t at, uint16_t* v);
    bool ReadU32(uint64_t at, uint32_t* v);
    // The offset of a street's record, kNoRecord when it has none (or the
    // street is outside the current region).
    uint32_t StreetRecordOffset(int32_t street);
    // Reads the record at offset; lists only when wanted. The tile count,
    // 0 when the record is damaged. With find, ordinal gets that link's
    // ordinal in the street (-1 when it is not there).
    int ReadRecord(uint32_t offset, StreetLinks* out, bool keepLists, const LinkRef* find, int32_t* ordinal);
    // expanded: the typed entries (one per search code) the trie walked.
    int CollectResult(RoadNameLayer& names, uint32_t result, int kind, int typedCount, const CodedChar* encoded,
                      int expandedCount, const CodedChar* expanded, int limit, BitSet* out, const BitSet* filter1,
                      const BitSet* filter2, uint16_t* lows, uint16_t* attributes);
    bool variantA() const { return mapType_ == 1 || mapType_ == 4; }
    bool variantB() const { return mapType_ == 2; }

    std::unique_ptr<MapStream> stream_;
    uint64_t sectionBytes_ = 0;
    MapDb* db_ = nullptr;
    CodePage* page_ = nullptr;
    int mapType_ = 0;
    int r_ = 0;
    uint32_t c_ = 0, p_ = 0, l_ = 0;
    int t_ = 0;
    uint32_t totalStreets_ = 0;
    uint64_t placeRecordsAt_ = 0, placeStartsAt_ = 0, placeStreetsAt_ = 0,
             regionFirstsAt_ = 0;
    int region_ = kNoRegion;
    int32_t regionFirst_ = 0, regionCount_ = 0;
    uint32_t selectedCount_ = 0;
    BitSet selection_;
    NameIndexCursor cursor_;
    bool hasCursor_ = false;
    std::array<uint32_t, kTrieMaxResults> results_{};
    int16_t originColumn_ = 0, originRow_ = 0;
    uint64_t streetOffsetsAt_ = 0;

    // The current street's numbers.
    bool setKindBytes_ = false;
    uint32_t streetLinks_ = 0;
    std::vector<uint8_t> bitmap1_, bitmap2_;
    bool hasBitmap2_ = false;
    uint64_t numberData_ = kNoPosition;

    // Read window.
    static constexpr size_t kWindow = 4096;
    std::array<uint8_t, kWindow> window_{};
    uint64_t windowAt_ = 0;
    size_t windowSize_ = 0;
};

}  // namespace nav::search
