// The last route as the save file keeps it (the "NORVEL RECENT PATH "
// block of user-data records 2 and 3): what the map screen needs to offer
// an interrupted route again at start-up and to calculate it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/tile_grid.h"

namespace nav {

inline constexpr size_t kLastRouteBlockSize = 8192;
inline constexpr size_t kLastRouteExcludedSlots = 2;
inline constexpr size_t kLastRouteViaSlots = 500;

struct LastRouteRecord {
    uint8_t kind = 0;  // 1: a route was remembered
    LinkRef destLink;
    LinkRef startLink;
    std::array<uint8_t, 3> routeOptions{};
    uint16_t avoidMask = 0;  // bits 0x4000 and 0x8000
    uint8_t avoidFlag = 0;
    uint8_t timeRestricted = 0;
    uint8_t optionE = 0;
    std::vector<LinkRef> excludedLinks;
    std::vector<LinkRef> viaLinks;
    std::vector<LinkRef> detourLinks;
    uint8_t destCode = 0;
    uint8_t routeActive = 0;  // 1 while it was being guided
    int32_t roadNameId = -1;
    uint8_t roadSide = 0;
    std::u16string destName;
    std::u16string startName;
};

// Decodes a whole block. False, with the record left empty (kind 0), when
// the frame, the version or the checksum is wrong, or when a count is
// larger than the array that holds its links: such a record offers no
// resumption.
bool ReadLastRouteRecord(const uint8_t* block, size_t size, LastRouteRecord* out);

}  // namespace nav
