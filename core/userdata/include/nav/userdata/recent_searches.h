// The recent-search store: what the destination search remembers across
// restarts. Three recent 16-bit codes (countries, or point-of-interest
// categories with bit 15 for feature set B), for each of two search kinds
// (0 cities, 1 postcodes) the three most recent places, each with its
// three most recent items (streets) and their details (house number or
// crossing), and the option bytes of the region step. The store is tied
// to the map it was made on: a different map's region or product code
// empties it at load.
//
// Kept as the 8192-byte block at 0x4000 of user-data records 2 and 3
// (kRecentSearchBlock):
//
//    0  20  "NORVEL RECENT SEARC" and NUL     72  kind1Flag
//   20   4  0x4B x 4                          73  kind1Region
//   24   1  1                                 74  kind1RegionSet
//   25   1  10 (the only version read)        75  kind0Flag
//   30  21  map region code, NUL-padded       76  kind0Region
//   51  21  map product code, NUL-padded      77  six places of 137 bytes:
//  923   6  the three codes (u16 each)            kind 0's three, then kind 1's
//  929   1  reservedByte                    8190  CRC-16 of bytes 0..8189
//
//   place (137): 0 key, 1 placeId (i32), 5 three sub-entries of 44 bytes
//   sub-entry (44): 0 itemId (i32), 4 itemByte1, 5 itemByte2,
//     6 itemValue (i32), 10 detailKind, 11 textLen, 12 text (20 bytes),
//     32 detailValue (i32), 36 link (word, column, row: u16 each),
//     42 detailByte1, 43 detailByte2
//
// Little-endian throughout; bytes not listed are zero.
//
// The meanings of the generic fields lie with the search engine, the only
// writer and reader besides the search form. For streets: itemId = name
// id, itemByte1 = part flag, itemByte2 = area type, itemValue = area id;
// for their details: detailKind 1 house number / 2 crossing, text = the
// house number, detailValue = the cross street's name id (-1 for a house
// number), detailByte1 = percent along the link, detailByte2 = side.
//
// Threads: the user-interface / application thread only; not locked (the
// UserDataStore serialises its records itself).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nav {

class UserDataStore;

// A road link as the store keeps it: level-0 tile column and row and the
// link word (index in bits 0-13, direction in bits 14-15). The same
// fields as the map's link reference, which lives in a layer above.
struct RecentLink {
    int16_t column = 0;
    int16_t row = 0;
    uint16_t word = 0;

    bool operator==(const RecentLink&) const = default;
};

// The four fields that identify an item under a place.
struct RecentItemKey {
    int32_t itemId = -1;  // -1: empty
    uint8_t itemByte1 = 0;
    uint8_t itemByte2 = 0;
    int32_t itemValue = 0;

    bool operator==(const RecentItemKey&) const = default;
};

// An item's details as GetSubEntry hands them out.
struct RecentDetails {
    uint8_t detailKind = 0;  // 0: no details stored
    uint8_t textLen = 0;     // 0..20
    std::array<char, 20> text{};
    int32_t detailValue = 0;
    RecentLink link;
    uint8_t detailByte1 = 0;
    uint8_t detailByte2 = 0;

    std::string_view Text() const { return {text.data(), textLen}; }
};

// One recent item (sub-entry): its key, then its details. A new item keeps
// the detail fields the slot held, with detailKind 0.
struct RecentSubEntry {
    RecentItemKey key;
    RecentDetails details;
};

struct RecentPlace {
    uint8_t key = 0;       // the search kind (bits 0-6) and a flag (bit 7)
    int32_t placeId = -1;  // -1: empty
    std::array<RecentSubEntry, 3> entries{};
};

class RecentSearches final {
public:
    static constexpr size_t kBlockSize = 8192;
    static constexpr int kKindCount = 2;
    static constexpr int kPlaceCount = 3;
    static constexpr int kEntryCount = 3;
    static constexpr int kCodeCount = 3;
    static constexpr size_t kTextSize = 20;
    // Map identifiers: up to 20 characters, NUL-padded to 21 bytes.
    static constexpr size_t kIdSize = 21;
    static constexpr uint8_t kNoRegion = 255;
    static constexpr uint16_t kNoCode = 0xFFFF;
    static constexpr uint8_t kPlaceFlag = 0x80;

    // Starts empty (as after Reset), kind0Region 255, enabled 1, unchanged.
    // `store` may be null: loads then find nothing and saves fail, which
    // gives an in-memory store.
    explicit RecentSearches(UserDataStore* store);
    RecentSearches(const RecentSearches&) = delete;
    RecentSearches& operator=(const RecentSearches&) = delete;

    // Stores `enabled`, loads the block (with repair of a damaged copy).
    // True when it loaded and both map codes (each cut to 20 characters)
    // equal the stored ones; otherwise Reset (so changed), the given codes
    // are kept, and false.
    bool Load(std::string_view mapRegion, std::string_view mapProduct, uint8_t enabled);
    // Clears the changed flag and writes the block into records 2 and 3;
    // false when the record read or the write fails. Callers save only
    // when IsChanged().
    bool Save();
    // The block of the current contents (framed, CRC set).
    void BuildBlock(std::span<uint8_t, kBlockSize> block) const;

    // Empties every place (key 0, placeId -1, each item's itemId -1 and
    // itemByte1 0), the codes (0xFFFF) and the option bytes (kind0Region
    // 255, the others and reservedByte 0). Keeps the map codes; marks the
    // store changed.
    void Reset();

    // Moves the code to the front of the three (inserting it, dropping the
    // last, when absent). Always true.
    bool TouchCountry(uint16_t code);
    // Code i (0..2): false when the store is not enabled, i is outside
    // 0..2, or the slot is empty.
    bool GetCountry(int i, uint16_t* code) const;

    // kind not 0 (set 1): kind1Flag = 1 - flag; region 255 stores region 0
    // with kind1RegionSet 0, any other region itself with kind1RegionSet 1.
    // kind 0 (set 0): kind0Flag = 1 - flag, kind0Region = region.
    bool SetOptions(uint8_t kind, uint8_t flag, uint8_t region);

    // Move-to-front of the place (key = kind with bit 7 when flag is not
    // 0, placeId) in the list of kind & 0x7F; a new place comes with three
    // empty items. False (nothing changed) for a kind other than 0 or 1.
    bool TouchPlace(uint8_t kind, uint8_t flag, int32_t placeId);
    bool TouchPlaceDefault(uint8_t kind, int32_t placeId) { return TouchPlace(kind, 0, placeId); }
    // Place i (0..2) of kind 0's list: its kind (key bits 0-6), flag (bit
    // 7) and id. False when i is outside 0..2 or the place is empty
    // (placeId -1 without the flag).
    bool GetPlace(int i, uint8_t* kind, uint8_t* flag, int32_t* placeId) const;
    // Place i (0..2) of kind 1's list: its whole key and id. False when i
    // is outside 0..2 or placeId is -1.
    bool GetPlaceInfo(int i, uint8_t* key, int32_t* placeId) const;

    // Move-to-front of the item among the items of the kind's first place
    // with `placeId` (place 0 when none has it). A new item has detailKind 0.
    // False (nothing changed) for a kind other than 0 or 1.
    bool AddItem(uint8_t kind, int32_t placeId, const RecentItemKey& item);
    // Stores the details of `item`, which must be among the items of the
    // kind's most recent place (place 0). The text is cut to 20 bytes (at
    // a UTF-8 character boundary). False when the item is not there.
    bool AddSubEntry(uint8_t kind, const RecentItemKey& item, uint8_t detailKind,
                     std::string_view text, int32_t detailValue, RecentLink link,
                     uint8_t detailByte1, uint8_t detailByte2);
    // Item subIndex (0..2) of the kind's place with `placeId`. False when
    // no place of the kind has that id, the id is -1, or the item is empty.
    bool GetEntry(uint8_t kind, int32_t placeId, int subIndex, RecentItemKey* item) const;
    // The details of item subIndex of the kind's first place with
    // `placeId`: true only when that item's key equals `item` and it has
    // details (detailKind not 0).
    bool GetSubEntry(uint8_t kind, int32_t placeId, const RecentItemKey& item, int subIndex,
                     RecentDetails* details) const;

    // ---- Option bytes, flags and identifiers ----
    uint8_t Kind1Flag() const { return kind1Flag_; }
    uint8_t Kind1Region() const { return kind1Region_; }
    uint8_t Kind1RegionSet() const { return kind1RegionSet_; }
    uint8_t Kind0Flag() const { return kind0Flag_; }
    uint8_t Kind0Region() const { return kind0Region_; }
    uint8_t ReservedByte() const { return reservedByte_; }
    // Set by every change, cleared by Save.
    bool IsChanged() const { return changed_ != 0; }
    // After the block was written by a joint save of record 2.
    void MarkSaved() { changed_ = 0; }
    uint8_t Enabled() const { return enabled_; }
    std::string_view MapRegion() const;
    std::string_view MapProduct() const;

    // Place i (0..2) of list `kind` (0 or 1) as stored, for inspection.
    const RecentPlace& Place(int kind, int i) const;

private:
    void UnpackBlock(std::span<const uint8_t, kBlockSize> block);
    RecentPlace* FindPlace(uint8_t kind, int32_t placeId);
    const RecentPlace* FindPlace(uint8_t kind, int32_t placeId) const;

    UserDataStore* store_;
    std::array<char, kIdSize> mapRegion_{};
    std::array<char, kIdSize> mapProduct_{};
    uint8_t kind1Flag_ = 0;
    uint8_t kind1Region_ = 0;
    uint8_t kind1RegionSet_ = 0;
    uint8_t kind0Flag_ = 0;
    uint8_t kind0Region_ = kNoRegion;
    uint8_t reservedByte_ = 0;
    std::array<std::array<RecentPlace, kPlaceCount>, kKindCount> places_{};
    std::array<uint16_t, kCodeCount> codes_{};
    uint8_t changed_ = 0;
    uint8_t enabled_ = 1;
};

}  // namespace nav
