// Writes the sections of a POI set in the POI-index form: 0 the tile
// index, 1 the POI file (records, names, detail texts), 2 the detail file
// (the name list by search key) and 3 the tile blocks, all with magic
// 0x1200. Layouts:
//
//  tile index: 0 identifier (16), 16 u16 0x1200, 20 i16 xmin, xmax, ymin,
//    ymax, 28 u32 T, 32 u32 tile table offset; 512 u32 row offset per row
//    from ymin, the row records (u16 first x, u16 count, u32 tile number
//    per x or 0xFFFFFFFF), then the tile table (u16 x, u16 y per tile).
//  tile blocks: a block layer (magic and version 0x1200); tile n's block
//    is u32 first record (0xFFFFFFFF none), u16 count, count x (i16 x,
//    i16 y), then any padding.
//  POI file: 0 identifier, 16 u16 0x1200, 512 u32 N, 516 u32 name area
//    bytes, 520 u32 0; 524 u32 x N tiles, u16 x N entries, N code pages;
//    four-aligned: u32 x N record name references (length << 26 |
//    offset), u32 x N list records, u32 x N list name references, the name
//    area (each distinct name once: equal names share one offset); four-aligned: 12 bytes x N detail records (u32 text offset,
//    eight length bytes), the detail texts.
//  detail file: 0 identifier, 16 u16 0x1200, 512 u32 entries, 516 u8 G,
//    520 u32 x G group words (flag << 31 | key << 24 | count), the entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"

namespace nav::cardbuilder {

inline constexpr uint16_t kPoiSetMagic = 0x1200;

struct PoiSetTile {
    int16_t x = 0, y = 0;
    bool hasBlock = true;
    uint32_t firstRecord = 0xFFFFFFFFu;          // none
    std::vector<std::array<int16_t, 2>> points;  // from the tile's origin
    uint32_t padding = 0;                        // zero bytes after the points
};

struct PoiSetRecord {
    uint32_t tile = 0;
    uint16_t entry = 0;  // within the tile's block
    uint8_t codePage = 0;
    std::vector<uint8_t> name;  // bytes in the name area (charWidth per character)
    std::array<std::vector<uint8_t>, 8> texts;  // at most 255 bytes each
};

struct PoiSetListEntry {
    uint32_t record = 0;
    std::vector<uint8_t> name;  // the position's own name form
};

struct PoiSetGroup {
    uint8_t key = 0;  // 0 to 127
    bool flag = false;
    std::vector<uint32_t> entries;  // list positions, with flag bits above bit 23
};

struct PoiSetSpec {
    std::string identifier = "poi set";
    int charWidth = 1;  // 2 for maps of two-byte name characters
    std::vector<PoiSetTile> tiles;  // tile n is tiles[n]
    // The stored range; by default the tiles' own.
    std::optional<std::array<int16_t, 4>> range;  // xmin, xmax, ymin, ymax
    std::vector<PoiSetRecord> records;
    std::vector<PoiSetListEntry> list;  // as many as records
    std::vector<PoiSetGroup> groups;
    uint32_t largestBlockSize = 0;  // 0: computed
};

struct PoiSetSections {
    std::vector<uint8_t> tileIndex, poiFile, details, blocks;
};

PoiSetSections BuildPoiSetSections(const PoiSetSpec& spec);
// The set's container: the four sections in their order.
std::vector<uint8_t> BuildPoiSetContainer(const PoiSetSpec& spec, const ContainerOptions& options = {});

}  // namespace nav::cardbuilder
