// The map's area table (slot 137): the searchable areas (cities, towns and
// other named places) of the city lists, grouped by region, with a name
// trie per region and one over all regions. Areas of the same name follow
// one another in each region's order, so that one row of a list stands for
// all of them.
//
// Section: 0 identifier (16), 16 u16 magic 0x2000,
//  512 u16 (bits 9-15 R regions, 2-8 D region keys, 0-1 mode), 514 u16,
//  516 u32 F references, 520 u32 E place words, 524 u32 A areas, 528 u32,
//  532 R bytes: each region's first index in the key table (a region's
//      keys end where the next region's start, the last region's at D);
//      four-aligned: D u32 keys (a region's first key stands for it);
//      F u32 place-list references (bits 24-31 count, 0-23 first word),
//      present only when F < E (else reference i is place word i);
//      E u32 place words (bits 28-31 kind, 0-23 index);
//      A x 8 bytes areas: u32 (bits 30-31 class, 24-29 language slot,
//      23 flag, 0-22 name text), u32 reference;
//      when R >= 2: R u32 first list position of each region, then A u32
//      region entry list (area indexes, region after region);
//      R + 1 u32 trie roots (regions, then all), 0xFFFFFFFF none.
// Trie groups hold area indexes as they stand; attribute bit 15 marks an
// entry of the second kind.
//
// A table whose fixed parts do not fit in the section is refused; every
// value read from them is checked where it is used (key starts against D,
// references and place words against E, list positions and list values
// against A): damage gives fewer results, never a read or write outside.
//
// Thread: one thread at a time; workers open their own table with their
// own CodePage, since selecting a region changes the CodePage's row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/map_text.h"
#include "nav/search/code_page.h"
#include "nav/search/name_trie.h"

namespace nav {
class PlaceTable;
}  // namespace nav

namespace nav::search {

class NameTable;

class AreaTable final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr uint8_t kAllRegions = 255;
    static constexpr uint32_t kNoKey = 0xFFFFFFFFu;

    struct Area {
        uint32_t text = 0;  // name-table text index
        uint8_t nameClass = 0;
        uint8_t slot = 0;   // language slot
        bool flag = false;
        uint32_t reference = 0;
    };

    AreaTable() = default;
    ~AreaTable() { Close(); }
    AreaTable(const AreaTable&) = delete;
    AreaTable& operator=(const AreaTable&) = delete;

    // The page is borrowed and must outlive the table. 0, -105 (no
    // section, or an empty one), -101 (magic, or fixed parts outside the
    // section) or -104.
    // Afterwards all regions are selected in the table (not in the page).
    int Open(MapDb* db, CodePage* page);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    int mode() const { return mode_; }
    int regionCount() const { return static_cast<int>(r_); }
    uint32_t areaCount() const { return a_; }
    int selectedRegion() const { return selected_; }

    // Selects a region (255: all) here and in the page: 0, or -1 for a
    // region not below R (or one the page cannot select); the selection
    // stays then.
    int SelectRegion(int region);
    // The selected region's part of the region entry list; position 0 and
    // A with all regions selected or without a list.
    void GetRegionRange(uint32_t* first, uint32_t* count) const;
    // The area at a position of the region entry list (the position itself
    // with all regions or without a list): -1 outside the list or for a
    // stored area not below A.
    int64_t GetEntryAt(uint32_t position);
    // GetEntryAt calls since Open: how tests see that a list filled from
    // elsewhere (recent cities) walked no region list.
    uint64_t entryLookups() const { return entryLookups_; }

    // Both words of an area: 0, or -1 for an entry not below A.
    int GetAreaEntry(uint32_t entry, Area* out);
    int GetArea(uint32_t entry, uint32_t* text, int* nameClass, int* slot, bool* flag);
    int GetNameRef(uint32_t entry, uint32_t* text);

    // The number of place words of a reference (those inside the table).
    int GetPlaceCount(uint32_t reference);
    // The place words of a reference split into index and kind, at most
    // limit of them (0: all, GetPlaceCount). The number written.
    int GetPlaces(uint32_t reference, uint32_t* indexes, uint8_t* kinds, int limit);

    // The areas from entry on that follow it in the selected region's
    // order with the same name text, entry included: their references into
    // out and their number; -1 when entry is not in the selected region.
    int ListSameName(uint32_t entry, std::vector<uint32_t>* out);

    // 0 when the typed codes occur in the area's name or its second text
    // (over their search letters), else -1 (also for an entry not below A).
    int MatchAreaName(NameTable& names, int typedCount, const CodedChar* typed, uint32_t entry);

    // In maps of type 2: 1 when the area's name text is in the list, else
    // it is appended and the answer is 0. Always 0 in other maps.
    int IsDuplicateName(uint32_t entry, std::vector<uint32_t>* texts);

    // Areas of the selected region whose name begins with the typed text:
    // ascending, unique, at most maximum of them into out. Kind filter 0
    // keeps all, 1 only entries of the first kind, 2 only those of the
    // second. The number written; -1 when the table is not open.
    int SearchAreas(NameTable& names, int kindFilter, int typedCount, const CodedChar* typed, int maximum,
                    uint32_t* out);

    // The key that stands for region r (its first key), kNoKey when there
    // is none.
    uint32_t GetAreaKey(int region);
    // The first region whose key lies in the home country (the top place
    // above the key has that ISO 3166 numeric code); 0 when none does.
    // A damaged place table whose parents form a cycle ends the climb
    // after as many steps as it has places.
    int FindCurrentArea(PlaceTable& places, uint16_t homeCountry);
    // The key table split by region, one list a region.
    void ReadRegionLists(std::vector<std::vector<uint32_t>>* out);

private:
    bool ReadU32(uint64_t at, uint32_t* v);
    // The place words of a reference: their number and the first.
    int PlaceRange(uint32_t reference, uint32_t* first);
    // A result's qualifying areas, at most maximum, ascending into block.
    int CollectResult(NameTable& names, uint32_t result, int kindFilter, int typedCount, const CodedChar* typed,
                      int expandedCount, const CodedChar* expanded, int maximum, uint32_t* block,
                      uint16_t* lows, uint16_t* attributes);
    bool QualifiesPartial(NameTable& names, uint16_t attribute, int tag, int typedCount, const CodedChar* typed,
                          int expandedCount, const CodedChar* expanded, uint32_t entry);
    // The region's part of the key table as [begin, end), both within D.
    void KeyRange(int region, uint32_t* begin, uint32_t* end) const;

    std::unique_ptr<MapStream> stream_;
    CodePage* page_ = nullptr;
    uint64_t sectionBytes_ = 0;
    bool duplicatesDropped_ = false;  // maps of type 2
    int mode_ = 0;
    uint32_t r_ = 0, d_ = 0, f_ = 0, e_ = 0, a_ = 0;
    std::vector<uint8_t> keyStarts_;
    std::vector<uint32_t> regionFirst_;  // list position of each region
    uint64_t keysAt_ = 0, refsAt_ = 0, wordsAt_ = 0, entriesAt_ = 0, listAt_ = 0, rootsAt_ = 0;
    bool explicitRefs_ = false, hasList_ = false;
    int selected_ = kAllRegions;
    uint32_t rangeFirst_ = 0, rangeCount_ = 0;
    uint64_t entryLookups_ = 0;
    NameIndexCursor cursor_;
    std::array<uint32_t, kTrieMaxResults> results_{};
};

}  // namespace nav::search
