// Writer of a feature type's name index: which entries (name placements of
// the feature table) belong to each area row, region row and category
// code, each region's first entry, and one name trie per region (the
// shared trie writer). Takes a plain description and lays the bytes out
// from the format; the OSM builder fills the description, tests fill it
// by hand for what OSM never produces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"

namespace nav::cardbuilder {

// One code of a row: a category code (0xFFFF too) and its entries, kept in
// the given order. Entries go into groups of one high part each (a new
// group wherever the high part changes or 65535 lows are held).
struct NameIndexRowCode {
    uint16_t code = 0xFFFF;
    std::vector<uint32_t> entries;  // absolute entry numbers
};

struct NameIndexSpec {
    std::string name = "names";
    // C area rows, then one row per region (R rows); the reader takes row
    // C + r as region r's.
    std::vector<std::vector<NameIndexRowCode>> areaRows;
    std::vector<std::vector<NameIndexRowCode>> regionRows;
    uint32_t entryCount = 0;               // M
    std::vector<uint32_t> regionFirst;     // R: each region's first entry
    // R tries (missing or empty: the region has none, root 0xFFFFFFFF);
    // their entries count from the region's first entry.
    std::vector<std::vector<NameTrieEntry>> tries;
};

// The section:
//    0 name (16)  16 u16 0x2000
//  512 u32 (R << 24 | C)  516 u32 B row codes  520 u32 E group units
//  524 u32 M entries  528 u16 0
//  536 (C + R) u32 first row code of each row
//   A1 B u16 row codes
//   A2 = four(A1 + 2B): B u32 group starts (u16 units from A3)
//   A3 E u16 groups (u16 high, u16 n, n u16 lows)
//   A4 = four(A3 + 2E): R u32 first entries, R u32 trie roots, the tries.
std::vector<uint8_t> BuildNameIndexSection(const NameIndexSpec& spec);

}  // namespace nav::cardbuilder
