// The name trie shared by the name index, the area table and the house
// number table: per region a trie whose edges are labelled with tokens of
// the region's row in the character table, and whose positions list the
// entries whose names pass through them.
//
// Trie record at P (offsets from P):
//    0 u32 G (entry groups, u16 units)  4 u32 (bits 0-23 K positions)
//    8 u32 children of the root (positions 0 onwards)
//   12 K u16 labels (bits 0-8 token index)
//    Q = four(P + 12 + 2K): K u32 child starts (bits 0-23 first child,
//      0xFFFFFF a leaf; bits 24-31 count byte), K u32 group starts (u16
//      units from Q + 8K), G u16 entry groups (u16 high, u16 count - 1,
//      count u16 lows), G u16 attribute groups (u16 high, u16 low of the
//      group word, one u16 attribute per entry: bit 14 check the whole
//      name, bits 5-13 the token of the name's next code, 511 none;
//      bit 15 belongs to the owner).
// Children of p run from its child start to that of p + 1; when p + 1 is
// a leaf their number is (count byte of p) << 8 | (count byte of p + 1);
// the last position's run to K.
//
// Typed text is walked as one entry per search code (ExpandTypedCodes),
// so a character of two codes (ß: S, S) is two entries; counts consumed
// and result tags count entries.
//
// Every count and offset read from the card is checked against the
// section: damage gives fewer results, never a read outside.
//
// Thread: one thread at a time (each owner has its own cursor).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/search/code_page.h"

namespace nav {
class MapStream;
}

namespace nav::search {

// A trie result: bits 0-23 the position reached, bits 24-30 the index of
// the last typed entry consumed, bit 31 set when the trie ended (a leaf)
// before the typed text did.
inline constexpr uint32_t kTriePositionMask = 0xFFFFFF;
inline constexpr uint32_t kTrieEndedEarly = 0x80000000u;
inline uint32_t TrieResultPosition(uint32_t r) { return r & kTriePositionMask; }
inline int TrieResultTag(uint32_t r) { return static_cast<int>((r >> 24) & 0x7F); }

// Attribute bits of a trie entry.
inline constexpr uint16_t kTrieCheckWholeName = 0x4000;
inline constexpr uint16_t kTrieSecondKind = 0x8000;
inline constexpr int kTrieNoToken = 511;
inline int TrieAttributeToken(uint16_t a) { return (a >> 5) & 0x1FF; }

// A search holds at most this many trie results, and a group at most
// this many lows.
inline constexpr int kTrieMaxResults = 512;
inline constexpr int kTrieMaxGroup = 65536;

// Spreads encoded typed characters into one entry per search code: each
// entry keeps its character, a count of 1 and the one code. Answers the
// number of entries (at most capacity).
int ExpandTypedCodes(const CodedChar* typed, int n, CodedChar* out, int capacity);

class NameIndexCursor final {
public:
    static constexpr int kSlots = 256;
    static constexpr uint32_t kNoRoot = 0xFFFFFFFFu;

    NameIndexCursor() = default;

    // The section offset of the table of region roots (R + 1 u32 for the
    // area table).
    void Init(uint64_t rootTable);
    // The stream the trie is read from (borrowed) and the section's size.
    void SetSource(MapStream* stream, uint64_t sectionBytes);
    void Free();

    // Reads region r's root record; firstEntry is added to every entry
    // read (0 for tables whose groups hold entries as they stand). 0, or
    // -1 when the region has no trie or its record does not fit.
    int SetRegion(int region, int64_t firstEntry);
    bool hasRegion() const { return root_ >= 0; }
    int64_t firstEntry() const { return firstEntry_; }

    // Walks the trie with n typed entries (ExpandTypedCodes) under the
    // page's selected row: the number of results written to out (at most
    // maxResults, itself at most kTrieMaxResults); 0 when n is 0. A result
    // whose tag would not fit its 7 bits (past entry 127) is not given.
    int Search(const CodePage& page, int n, const CodedChar* entries, int maxResults, uint32_t* out);

    // A position's entry groups, in u16 units (0 and 0 outside).
    void GetEntryGroups(uint32_t position, uint32_t* start, uint32_t* size);
    // The group at start: its high part and lows (room for kTrieMaxGroup),
    // the number of lows; -1 without a region or when the group does not
    // fit. The entry of low i is firstEntry() + (high << 16) + low.
    int ReadGroup(uint32_t start, uint32_t* high, uint16_t* lows);
    // As ReadGroup, with each entry's attribute; keeps the group word.
    int ReadGroupWithAttributes(uint32_t start, uint32_t* high, uint16_t* lows, uint16_t* attributes);
    // The group word of the attribute group last read.
    uint32_t groupWord() const { return groupWord_; }

private:
    // Entries a walk looks at: tags are 7 bits, and a token reads at most
    // 8 codes past the last entry a tag can name.
    static constexpr int kMaxTag = 127;
    static constexpr int kCodeRoom = kMaxTag + 1 + 8;

    int Walk(const CodePage& page, const uint16_t* codes, int n, int tagBase, uint32_t first, uint32_t count,
             int maxResults, uint32_t* out);
    // 1 with the children of a position, 0 for a leaf, -1 when the
    // position or its range is not sound.
    int ChildRange(uint32_t position, uint32_t* first, uint32_t* count);
    // The label's token index; 0xFFFF when it cannot be read.
    uint16_t ReadLabel(uint32_t position);
    bool Read(uint64_t at, void* out, size_t n);
    bool ReadU32(uint64_t at, uint32_t* v);
    void ClearRegion();

    MapStream* stream_ = nullptr;
    uint64_t sectionBytes_ = 0;
    uint64_t rootTable_ = 0;
    int64_t firstEntry_ = -1;
    int64_t root_ = -1;
    uint32_t g_ = 0, k_ = 0, rootChildren_ = 0;
    uint64_t labelsAt_ = 0, childAt_ = 0, groupStartAt_ = 0, groupsAt_ = 0, attributesAt_ = 0;
    int slotsUsed_ = 0;
    std::array<uint32_t, kSlots> slots_{};
    std::array<uint8_t, kSlots> slotConsumed_{};
    TokenMatch match_{};  // one level's tokens; used before it descends
    uint32_t groupWord_ = 0;
};

// A typed text walked through a region's trie, as the name index, the
// area table and the street table search it: the typed characters encoded
// under the page's selected row, spread into one entry per code, the
// walk's results, and scratch for reading the results' entry groups.
// Thread: the owner's.
struct TrieQuery {
    std::vector<CodedChar> encoded, expanded;
    int expandedCount = 0;
    std::unique_ptr<uint16_t[]> lows, attributes;  // kTrieMaxGroup each

    // The number of trie results written to results (room for
    // kTrieMaxResults); 0 when a character cannot be encoded or the walk
    // finds nothing. Throws std::bad_alloc.
    int Run(NameIndexCursor& cursor, const CodePage& page, int typedCount, const CodedChar* typed,
            uint32_t* results);
};

// Inserts value into the ascending array of count elements with room for
// capacity (negative: no limit): when full, the last element is dropped
// for a smaller value and a value above all is not kept. The new count.
int InsertSortedCapped(int capacity, int count, uint32_t* array, uint32_t value);

// Whether the typed codes occur as one run in the name's codes, starting
// at a character of the name: the typed count when they do (namePosition
// gets the name character where the run ended), else -1.
int MatchCodesInName(int typedCount, const CodedChar* typed, int nameCount, const CodedChar* name,
                     int* namePosition);

// What an entry's attribute says of a trie result that ended before the
// typed text did: the word after the path must begin with the next typed
// code, and a text typed further on is checked against the whole name.
// tag: the last typed entry the trie consumed; expanded: the typed
// entries (ExpandTypedCodes).
enum class TrieTail { kFails, kHolds, kCheckName };
TrieTail CheckTrieTail(const CodePage& page, uint16_t attribute, int tag, int expandedCount,
                       const CodedChar* expanded);

// Whether the typed codes occur in a text over its search letters only
// (spaces and punctuation are not typed, so they do not break a run); the
// first kTextLetterRoom letters count.
inline constexpr int kTextLetterRoom = 256;
bool TextHoldsTyped(const CodePage& page, const char16_t* text, int n, int typedCount, const CodedChar* typed);

}  // namespace nav::search
