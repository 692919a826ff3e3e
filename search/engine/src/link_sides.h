// Link references with side bits, as the street steps pass them around:
// bit 0x4000 names a link's first side, 0x8000 its second.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/link_places.h"
#include "nav/mapdb/tile_grid.h"

namespace nav::search::link_sides {

inline constexpr uint16_t kFirst = 0x4000;
inline constexpr uint16_t kSecond = 0x8000;
inline constexpr uint16_t kBoth = 0xC000;

// Tile and link index: side bits do not make another link.
inline bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

// The link with these side bits for its own.
inline LinkRef WithSides(LinkRef link, uint16_t sides) {
    link.word = static_cast<uint16_t>((link.word & kLinkIndexMask) | (sides & kBoth));
    return link;
}

// Of a link's two side places, the one on the side its bits name: the
// first for 0x4000, else the second.
inline int32_t SidePlace(const LinkRef& link, int32_t first, int32_t second) {
    return (link.direction() & kFirst) ? first : second;
}

// A link's place entries on both sides, padded with -1 to one length:
// their number, 0 when none read.
inline int PlaceEntries(const LinkPlaceLayer& layer, uint32_t link, std::vector<int32_t>* first,
                        std::vector<int32_t>* second) {
    for (int capacity = 16; capacity <= 4096; capacity *= 4) {
        first->assign(static_cast<size_t>(capacity), -1);
        second->assign(static_cast<size_t>(capacity), -1);
        const int n = layer.GetPlacesEx(link, first->data(), second->data(), capacity);
        if (n >= 0) return n;
    }
    return 0;
}

}  // namespace nav::search::link_sides
