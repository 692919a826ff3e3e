// Writers of the search sections: the name trie shared by the name index,
// the area table and the house-number table, and the area table. Each
// takes a plain description and lays out the bytes from the format; the
// OSM builder fills the descriptions, tests fill them by hand for what
// OSM never produces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nav::cardbuilder {

// ---- Name trie ----

// One entry reached along a path of token labels from the root. The
// writer lists the entry at every position of its path (so an entry whose
// name has two paths through one position is listed twice there).
struct NameTrieEntry {
    std::vector<uint16_t> labels;  // token indexes (0..511), 1 or more
    uint32_t entry = 0;            // as stored: the reader adds its base
    // Attribute bits kept at every position (bit 15: reached from a
    // later word of the name).
    uint16_t flags = 0;
    // The token of the name's next code after the path (a path cut
    // short), or -1 when the name ends with the path (check the whole
    // name).
    int tailToken = -1;
};

// The trie record (the root record at offset 0; the caller places it at
// a multiple of 4 in its section). Positions breadth first, siblings by
// ascending label; count bytes where a child range is followed by a leaf.
// Empty input gives an empty vector (the caller writes no root).
std::vector<uint8_t> BuildNameTrie(const std::vector<NameTrieEntry>& entries);

// ---- Area table ----

struct AreaEntrySpec {
    uint32_t text = 0;    // name-table text index (23 bits)
    uint8_t nameClass = 0;
    uint8_t slot = 0;     // language slot (6 bits)
    bool flag = false;    // bit 23
    uint32_t reference = 0;
};

struct AreaTableSpec {
    std::string name = "areas";
    uint8_t mode = 0;                               // 2 bits
    std::vector<std::vector<uint32_t>> regionKeys;  // R regions: keys, the first stands for the region
    // Place words (E): kind << 28 | index. With explicit references
    // (F < E) reference i is placeRefs[i] (count << 24 | first word);
    // without them (written as F = E) reference i is word i.
    std::vector<uint32_t> placeWords;
    bool explicitRefs = false;
    std::vector<uint32_t> placeRefs;
    std::vector<AreaEntrySpec> entries;             // A
    // Per region its part of the region entry list (written when R >= 2).
    std::vector<std::vector<uint32_t>> regionLists;
    // R + 1 tries: regions 0 to R - 1, then all regions; empty = none.
    std::vector<std::vector<NameTrieEntry>> tries;
};

std::vector<uint8_t> BuildAreaTableSection(const AreaTableSpec& spec);

}  // namespace nav::cardbuilder
