// Writer of the places-on-links layer of a place kind: per tile, the
// places (points of interest) that lie on each road link, with the item
// code each is filed under, for the search along a route.
//
// Block of one tile (little-endian):
//    0 u32 place entries P       4 u32 base place number
//    8 u16 item codes C         10 u16 first link covered
//   12 u16 links covered N      14 u16 bits 0-3 w1 (code index width),
//                                      bits 4-8 w2 (place and link-start width)
//   16 C x u16 item codes, ascending
//   then ceil(N w2 / 8) bytes: per covered link its first place entry
//   then ceil(P w2 / 8) bytes: per entry its place number minus the base
//   then ceil(P w1 / 8) bytes: per entry its code's index
// Packed values are least significant bit first; each width is the least
// that holds its values. The section is a block layer of version 0x2000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nav::cardbuilder {

// One place on one link of a tile.
struct PoiLinkEntry {
    uint32_t tileNo = 0;
    uint16_t link = 0;    // the link's index in its tile (14 bits)
    uint32_t place = 0;   // the place's number (its feature index)
    uint16_t code = 0;    // the item code the search filters by
};

// The block of one tile's entries (any order; entries go by link, then
// place, then code). Empty for no entries.
std::vector<uint8_t> BuildPoiLinkBlock(std::vector<PoiLinkEntry> entries);
// The section: one block per tile that has entries.
std::vector<uint8_t> BuildPoiLinkSection(const std::vector<PoiLinkEntry>& entries,
                                         const std::string& name = "poilinks");

}  // namespace nav::cardbuilder
