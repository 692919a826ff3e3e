// The name index of a feature type (slot G(t) + 2 of the main map, or
// section 3 of extra file 0 for the POI set of type 128): which entries
// of the type's feature table (one entry per name placement) belong to an
// area row, a region row and a category code, and per region a name trie
// (NameIndexCursor) over the entries' names.
//
// Section: 0 identifier (16), 16 u16 magic 0x2000,
//  512 u32 (bits 24-31 R regions, 0-23 C area rows), 516 u32 B row codes,
//  520 u32 E group units, 524 u32 M entries, 528 u16,
//  536 (C + R) u32 rows: each row's first row code (a row's codes end
//      where the next row's start, the last row's at B); rows 0 to C - 1
//      are area rows, row C + r is region r's;
//   A1 B u16 row codes (category codes; 0xFFFF lists all of the row);
//   A2 = four(A1 + 2B): B u32 group starts in u16 units from A3 (a code's
//      groups end where the next code's start, the last code's at E);
//   A3 E u16 groups: u16 high h, u16 n, n u16 lows, each the entry
//      (h << 16) + low;
//   A4 = four(A3 + 2E): R u32 first entry of each region (a region's
//      entries end at the next region's first, the last region's at M);
//   A4 + 4R: R u32 trie roots (0xFFFFFFFF none); trie entries count from
//      the region's first entry.
//
// A table whose fixed parts do not fit in the section is refused; row
// starts, group starts and group sizes are checked where they are read,
// and entries outside the table or the selected region are not taken:
// damage gives fewer entries, never a read or write outside.
//
// Thread: one thread at a time; each worker opens its own index with its
// own CodePage (the caller selects the region in the page).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_text.h"
#include "nav/search/code_page.h"
#include "nav/search/name_trie.h"

namespace nav::search {

class CategoryIndex;
class FeatureTable;

class NameIndex final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr int kPoiSetType = 128;
    static constexpr int kNoRegion = 255;
    static constexpr uint16_t kAllCodes = 0xFFFF;

    NameIndex() = default;
    ~NameIndex() { Close(); }
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // Feature types 0 to 3, 5 to 7 and 128. The page is borrowed and must
    // outlive the index. 0, -105 (another type, or no section), -101
    // (magic, or fixed parts outside the section) or -104.
    int Open(MapDb* db, int featureType, CodePage* page);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }
    // The borrowed page (the search selects its region there).
    CodePage* page() const { return page_; }

    int regionCount() const { return static_cast<int>(r_); }
    uint32_t areaRowCount() const { return c_; }
    uint32_t entryCount() const { return m_; }
    int selectedRegion() const { return region_; }
    // Additions made by the last Select (an entry reached twice counts
    // twice).
    uint32_t markCount() const { return marks_; }

    // Region r's entries: first and count (0 and 0 for a region not below
    // R).
    void GetRegionRange(int region, uint32_t* first, uint32_t* count) const;

    // Marks the entries of region r to search and positions the trie on
    // the region. Row -1 is the region's own row; with row -1 and code
    // 0xFFFF every entry of the region is marked. Otherwise the entries
    // the row lists under the code, and under every category below it in
    // the category index, each category taken once. 0, or -1 (marks
    // cleared) for a region not below R, a row not below C + R or below
    // -1, or without memory.
    int Select(CategoryIndex& categories, int region, int row, uint16_t code);
    // The next marked entry: with ordinal 0 the first of the region, else
    // the first from `from` on (the caller passes the last one + 1). 0, or
    // -1 when ordinal is not below the number of marks or none is left.
    int NextEntry(uint32_t from, int ordinal, uint32_t* out) const;

    // 0 when the typed codes (encoded with the page) occur in the entry's
    // name or its second text, over their search letters; else -1 (also
    // for an entry not below M).
    int MatchEntryName(FeatureTable& features, int typedCount, const CodedChar* typed, uint32_t entry);
    // Marked entries whose name begins with the typed text: ascending,
    // unique, at most maximum of them into out (a negative maximum: no
    // limit, out then needs room for the region's entry count). The
    // number written; -1 when the index is not open.
    int SearchSorted(FeatureTable& features, int typedCount, const CodedChar* typed, int maximum, uint32_t* out);
    // The same entries set in the caller's bit set: the number of bits
    // set (an entry found twice counts twice); -1 when not open.
    int SearchMarkedToSet(FeatureTable& features, int typedCount, const CodedChar* typed, BitSet* set);
    // As SearchMarkedToSet over every entry of the selected region.
    int SearchToSet(FeatureTable& features, int typedCount, const CodedChar* typed, BitSet* set);

private:
    // What a search does with a qualifying entry.
    enum class Collect { kSorted, kMarkedToSet, kToSet };

    bool ReadU32(uint64_t at, uint32_t* v);
    void ClearMarks();
    // Marks the entries the row codes [rowBegin, rowEnd) list under code
    // (nothing for a code the row lacks); lows is group scratch.
    void AddCodeEntries(uint32_t rowBegin, uint32_t rowEnd, uint16_t code, uint16_t* lows);
    void Mark(uint32_t entry);
    bool Marked(uint32_t entry) const;
    int Search(Collect mode, FeatureTable& features, int typedCount, const CodedChar* typed, int maximum,
               uint32_t* out, BitSet* set);
    // One result's qualifying entries: into block (ascending, at most
    // maximum, negative: no limit) or into the set. The number taken.
    int CollectResult(Collect mode, FeatureTable& features, uint32_t result, int typedCount,
                      const CodedChar* typed, int expandedCount, const CodedChar* expanded, int maximum,
                      std::vector<uint32_t>* block, BitSet* set, uint16_t* lows, uint16_t* attributes);
    bool QualifiesPartial(FeatureTable& features, uint16_t attribute, int tag, int typedCount,
                          const CodedChar* typed, int expandedCount, const CodedChar* expanded, uint32_t entry);

    std::unique_ptr<MapStream> stream_;
    CodePage* page_ = nullptr;
    uint64_t sectionBytes_ = 0;
    uint32_t r_ = 0, c_ = 0, b_ = 0, e_ = 0, m_ = 0;
    uint64_t a1_ = 0, a2_ = 0, a3_ = 0, a4_ = 0;
    std::vector<uint32_t> regionFirst_;
    int region_ = kNoRegion;
    uint32_t rangeFirst_ = 0, rangeCount_ = 0;
    BitSet marked_;  // [first, first + count] of the selected region
    uint32_t marks_ = 0;
    NameIndexCursor cursor_;
    std::array<uint32_t, kTrieMaxResults> results_{};
};

}  // namespace nav::search
