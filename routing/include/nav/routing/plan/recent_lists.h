// The stores of what the driver did last, beside the route plans and own
// routes in user-data records 2 (primary) and 3 (backup):
//
// - RecentDestList: the 40 most recent destinations, newest first
//   ("NORVEL RECENT DESTN", the 8192-byte block at 0 of record 2);
// - LastRoute: the last calculated route, so that it can be resumed after
//   a restart and shown again ("NORVEL RECENT PATH ", at 0x2000), tied to
//   the map it was made on;
// - RecentLists: saves these two and the recent searches (core/userdata)
//   with one read and one write of the record, carrying the plan and
//   own-route blocks along.
//
// They sit beside the plan stores, below the screens, because the map
// screen resumes and stops the last route as well as the destination pages
// that write it.
//
// Block layouts (little-endian, bytes not listed zero, CRC-16 of bytes
// 0..8189 at 8190):
//
//   recent destinations            last route
//    0  20 tag and NUL              0  20 tag and NUL       201   6 startLink
//   20   4 0x4B x 4                20   4 0x4B x 4          207   3 routeOptions
//   24   1 1                       24   1 1                 210   1 packed avoidances
//   25   1 10 (1..9 read too)      25   1 10 (only)         211   1 excludedCount
//   26   1 count (at most 40)      30   1 kind              212  12 two excluded links
//   30  95 x n entries             31  21 mapRegion         224   2 viaCount
//                                  52  21 mapProduct        226 3000 via links
//   entry (95 bytes, version 10)   73   1 dest name length 3226   2 extraCount
//    0 4 longitude x 1e6           74  60 dest name (UTF-16) 3228 3000 extra links
//    4 4 latitude x 1e6           134   1 start name length 6228   1 house number length
//    8 1 name length | flag 0x80  135  60 start name       6229  20 house number
//    9 60 name (30 UTF-16 units)  195   6 destLink         6249   1 destCode
//   69 4 roadNameId                                        6250   1 routeActive
//   73 1 house number length       links: word, column,    6251   4 roadNameId
//   74 20 house number             row (u16 each)          6255   1 roadSide
//   94 1 roadSide                                          6256   1 optionE
//
//   Older recent-destination entries: version 1, 70 bytes (0..68 as
//   above); versions 2..5, 91 bytes (house number length at 70, text at
//   71..90). Packed avoidances: bit 2 mask 0x4000, bit 3 mask 0x8000, bit 4
//   avoidFlag, bit 5 timeRestricted.
//
// Threads: the user-interface and application threads; not locked (the
// UserDataStore serialises its records itself).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class RecentSearches;
class UserDataStore;

// Road side of a destination: 1 right of the road, 2 left, any other
// value (3 by default, also for map points) either side.
inline constexpr uint8_t kRoadSideEither = 3;

struct RecentDestEntry {
    MapPoint position;
    ShortName name;           // bit 7 of the length: the name is a name of its own
    int32_t roadNameId = -1;  // -1 none
    uint8_t houseNumberLen = 0;  // 0..20
    std::array<char, 20> houseNumber{};
    uint8_t roadSide = 0;

    std::string_view HouseNumber() const { return {houseNumber.data(), houseNumberLen}; }
};

class RecentDestList final {
public:
    static constexpr int kCapacity = 40;
    static constexpr size_t kBlockSize = 8192;

    // `store` may be null: an in-memory list whose loads find nothing and
    // whose saves fail.
    explicit RecentDestList(UserDataStore* store);

    int count() const { return count_; }
    // Null when i is outside 0..count-1.
    const RecentDestEntry* GetItem(int i) const;
    // Refuses (false) an entry with an empty name or a name length above
    // 30; the house-number length is cut to 20. An identical entry is
    // moved to the front (prepend) or left where it is (append); a new one
    // goes to the front or the end, the oldest dropped when the list is full.
    bool Add(const RecentDestEntry& entry, bool append);
    bool RemoveAt(int i);
    void Clear() { count_ = 0; }

    // Loads the block (repairing a damaged copy from the good one); true
    // when a copy was valid. Older versions are read. A copy whose count
    // exceeds 40 counts as damaged; an entry whose name length exceeds 30
    // is dropped alone.
    bool Load();
    bool LoadAll() { return Load(); }
    // Writes the block into records 2 and 3 (one read, one write).
    bool Save();
    // Positions are stored to the nearest millionth of a degree and read
    // back to the nearest map unit, so a block this program wrote comes
    // back byte for byte after a load and a save.
    void BuildBlock(std::span<uint8_t, kBlockSize> block) const;
    // Replaces the list with the block's entries; false (list unchanged)
    // when the block is not a valid recent-destination block.
    bool ParseBlock(std::span<const uint8_t, kBlockSize> block);

private:
    UserDataStore* store_;
    int count_ = 0;
    std::array<RecentDestEntry, kCapacity> items_{};
};

struct LastRouteRec {
    static constexpr size_t kMaxExcluded = 2;
    static constexpr size_t kMaxLinks = 500;

    uint8_t kind = 0;  // 0 no last route; 1 a route was remembered
    LinkRef destLink;   // the route's last link
    LinkRef startLink;  // first candidate of the start waypoint
    std::array<uint8_t, 3> routeOptions{};
    uint16_t avoidMask = 0;  // bits 0x4000, 0x8000
    uint8_t avoidFlag = 0;
    uint8_t timeRestricted = 0;
    uint8_t optionE = 0;
    std::vector<LinkRef> excludedLinks;  // at most 2
    std::vector<LinkRef> viaLinks;       // candidates of the via waypoint, at most 500
    std::vector<LinkRef> extraLinks;     // detour links, at most 500
    uint8_t houseNumberLen = 0;
    std::array<char, 20> houseNumber{};
    uint8_t destCode = 0;     // position code of the destination on its link
    uint8_t routeActive = 0;  // 1 while the route is driven: resumed after a restart
    int32_t roadNameId = -1;
    uint8_t roadSide = 0;
    ShortName destName;
    ShortName startName;

    void Clear() { *this = LastRouteRec{}; }
    std::string_view HouseNumber() const { return {houseNumber.data(), houseNumberLen}; }
};

class LastRoute final {
public:
    static constexpr size_t kBlockSize = 8192;
    static constexpr size_t kIdSize = 21;  // up to 20 characters, NUL-padded

    explicit LastRoute(UserDataStore* store);

    // Copies the record, each count cut to its slots and the house number
    // to 20 bytes.
    bool Set(const LastRouteRec& record);
    const LastRouteRec& record() const { return record_; }
    LastRouteRec& record() { return record_; }

    bool Load();
    // Load, then compares the stored map codes: when the load failed or a
    // code differs, kind becomes 0 and the given codes are kept. True only
    // for a matching last route. Nothing is saved.
    bool LoadForMap(std::string_view mapRegion, std::string_view mapProduct);
    bool Save();
    void BuildBlock(std::span<uint8_t, kBlockSize> block) const;
    // Replaces the record and map codes with the block's; false (unchanged)
    // when the block is not valid or its counts exceed their slots (such a
    // copy also counts as damaged for Load). A stored name longer than 30
    // is left empty and makes kind 0.
    bool ParseBlock(std::span<const uint8_t, kBlockSize> block);

    std::string_view MapRegion() const;
    std::string_view MapProduct() const;

private:
    UserDataStore* store_;
    std::array<char, kIdSize> mapRegion_{};
    std::array<char, kIdSize> mapProduct_{};
    LastRouteRec record_;
};

// The three stores of record 2 saved together: one read of record 2, the
// three blocks patched in, one write of records 2 and 3 (the plan and
// own-route blocks travel along). Any pointer may be null (its block is
// then left as read). Waits for the write: true only when both records
// reached the files.
class RecentLists final {
public:
    RecentLists(UserDataStore* store, RecentDestList* dest, LastRoute* last, RecentSearches* searches)
        : store_(store), dest_(dest), last_(last), searches_(searches) {}
    bool SaveAll();

private:
    UserDataStore* store_;
    RecentDestList* dest_;
    LastRoute* last_;
    RecentSearches* searches_;
};

// A position as the user-data blocks keep it (these and the favourites):
// longitude then latitude, little-endian, in millionths of a degree.
// Rounded both ways, so that a block written again is the same byte for
// byte.
void PutStoredPosition(uint8_t* p, MapPoint m);
MapPoint GetStoredPosition(const uint8_t* p);

}  // namespace nav
