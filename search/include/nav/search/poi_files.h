// The point-of-interest files of a POI set in the POI-index form: an extra
// file of the map database whose sections 0 to 3 hold the tile index, the
// POI file (records, names, detail texts), the detail file (the name list
// grouped by search key) and the tile blocks (each tile's points).
//
// Section 0, tile index: 0 identifier (16), 16 u16 magic 0x1200,
//  20 i16 xmin, xmax, ymin, ymax, 28 u32 T tiles, 32 u32 tile table offset;
//  512 u32 per row y (from ymin): offset of the row record (u16 first x,
//  u16 count, u32 tile number per x, 0xFFFFFFFF none); tile table: u16 x,
//  u16 y per tile.
// Section 3, tile blocks: a block layer (magic and version 0x1200) whose
//  block of tile n is u32 first record (0xFFFFFFFF none), u16 count, then
//  count x (i16 x, i16 y) points from the tile's origin; entry i is record
//  first + i.
// Section 1, POI file: 0 identifier, 16 u16 magic 0x1200, 512 u32 N,
//  516 u32 name area bytes, 520 u32; 524 u32 x N tile numbers, u16 x N
//  entry indexes, N code page bytes; four-aligned P: u32 x N record name
//  references (bits 26-31 length, 0-25 offset), u32 x N record of each list
//  position, u32 x N list name references, the name area; four-aligned Q:
//  12 bytes x N detail records (u32 text offset, eight length bytes), then
//  the detail texts (default single-byte code page).
// Section 2, detail file: 0 identifier, 16 u16 magic 0x1200, 512 u32
//  entries, 516 u8 G groups, 520 u32 x G group words (bit 31 flag, 24-30
//  key, 0-23 count), then the entries group after group (bits 0-23 a list
//  position).
//
// Every count, offset and reference read from a file is checked against
// its section and table before it is used: damage gives fewer or empty
// results, never a read or write outside.
//
// The set's tiles are numbered like the main map's but from the set's own
// origin (MapDb::GetExtraFileOffset); only PoiFile::ReadRecord adds the
// offset, the other reads answer the set's own tile coordinates.
//
// Thread: each object belongs to one thread; workers open their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/mapdb/map_db.h"

namespace nav::search {

inline constexpr uint16_t kPoiMagic = 0x1200;
inline constexpr uint32_t kPoiNoRecord = 0xFFFFFFFFu;
// A name has at most this many characters (its length has six bits).
inline constexpr size_t kPoiNameMax = 64;
inline constexpr int kPoiTextCount = 8;
// The characters kept of each detail text.
inline constexpr std::array<uint8_t, kPoiTextCount> kPoiTextLimits = {31, 31, 31, 63, 63, 15, 19, 63};

class PoiTileIndex final {
public:
    PoiTileIndex() = default;
    ~PoiTileIndex() { Close(); }
    PoiTileIndex(const PoiTileIndex&) = delete;
    PoiTileIndex& operator=(const PoiTileIndex&) = delete;

    // 0, -105 (no such extra file or section), -101 (magic, or a row or
    // tile table outside the section) or -104.
    int Open(MapDb* db, int extraIndex);
    void Close();
    bool isOpen() const { return db_ != nullptr; }

    void GetRange(int16_t* xmin, int16_t* ymin, int16_t* xmax, int16_t* ymax) const;
    // The tile number at x/y of the set, or -1 (outside the range, no row
    // entry, none stored, or a stored number not below T).
    int32_t FindTile(int32_t x, int32_t y);
    // 1, or 0 when the number is not below T.
    int GetTileXY(int32_t tile, int16_t* x, int16_t* y) const;
    uint32_t tileCount() const { return t_; }

private:
    MapDb* db_ = nullptr;
    int extra_ = 0;
    int16_t xmin_ = 0, xmax_ = -1, ymin_ = 0, ymax_ = -1;
    uint32_t t_ = 0;
    uint64_t sectionBytes_ = 0;
    std::vector<uint32_t> tileXY_;  // x | y << 16 per tile
};

class PoiTileReader final {
public:
    PoiTileReader() = default;
    ~PoiTileReader() { Close(); }
    PoiTileReader(const PoiTileReader&) = delete;
    PoiTileReader& operator=(const PoiTileReader&) = delete;

    // The index is borrowed and must stay open while tiles load. 0, -105
    // or -101 (not a block layer of magic and version 0x1200).
    int Open(PoiTileIndex* index, MapDb* db, int extraIndex);
    void Close();

    // 0; -1 for a tile outside the index or without a block (a block
    // larger than the layer's largest block counts as none); -104 when
    // the copy buffer cannot be had. A tile whose first record is none
    // loads with no entries.
    int LoadTile(int32_t tile);
    int LoadTileAt(int32_t x, int32_t y);
    // 0, or -1 with no tile loaded or i not below the entry count.
    int GetEntry(uint32_t i, int16_t* x, int16_t* y) const;

    int32_t loadedTile() const { return loaded_ ? tile_ : -1; }
    // The tile index the reader was opened on (null when closed).
    PoiTileIndex* tileIndex() const { return index_; }
    int16_t tileX() const { return tileX_; }
    int16_t tileY() const { return tileY_; }
    uint32_t firstRecord() const { return first_; }
    uint32_t entryCount() const { return static_cast<uint32_t>(points_.size()); }
    uint32_t largestBlockSize() const { return largest_; }

private:
    // Reads the tile's block into the copy buffer: its size, 0 for none,
    // -1 for a missing stream or -104.
    int64_t ReadBlock(MapStream& s, int32_t tile);

    PoiTileIndex* index_ = nullptr;
    MapDb* db_ = nullptr;
    int extra_ = 0;
    uint32_t largest_ = 0;
    std::unique_ptr<uint8_t[]> copy_;
    int32_t tile_ = -1;
    bool loaded_ = false;    // a tile with a block is current
    bool attempted_ = false; // tile_ was looked up
    int16_t tileX_ = 0, tileY_ = 0;
    uint32_t first_ = kPoiNoRecord;
    std::vector<std::array<int16_t, 2>> points_;
};

// One POI as the record pages show it.
struct PoiRecord {
    int16_t x = 0, y = 0;            // tile in the main map's numbering
    int16_t pointX = 0, pointY = 0;  // from the tile's origin
    std::array<uint8_t, kPoiTextCount> textLength{};
    std::array<std::array<char16_t, 64>, kPoiTextCount> texts{};  // zero-terminated
    uint8_t nameLength = 0;  // as stored
    std::array<char16_t, kPoiNameMax + 1> name{};
};

class PoiFile final {
public:
    PoiFile() = default;
    ~PoiFile() { Close(); }
    PoiFile(const PoiFile&) = delete;
    PoiFile& operator=(const PoiFile&) = delete;

    // The tile reader is borrowed. 0, -105, -101 (magic, or tables that
    // do not fit in the section) or -104.
    int Open(MapDb* db, int extraIndex, PoiTileReader* tiles);
    void Close();
    bool isOpen() const { return general_ != nullptr; }
    uint32_t count() const { return n_; }

    // The code page byte of record r; 255 when r is not below N.
    uint8_t GetCodePage(uint32_t r);
    // The record's stored name length and the name, decoded in its code
    // page and zero-terminated in out (cut to what out holds): 1, or -1.
    int GetNameRef(uint32_t r, uint8_t* length, std::span<char16_t> out);
    // The 26-bit name offset: 1, or -1.
    int GetNameOffset(uint32_t r, uint32_t* offset);
    // The record at list position p: 1, or -1.
    int GetListRecord(uint32_t p, uint32_t* record);
    // With code page 255 the name of the record at position p; otherwise
    // the position's own name form decoded with that code page. 1, or -1.
    int GetListName(uint32_t p, uint8_t* length, std::span<char16_t> out, uint8_t codePage);
    // The record's tile (the set's numbering) and point: 0, or -1.
    int GetPosition(uint32_t r, int16_t* tileX, int16_t* tileY, int16_t* pointX, int16_t* pointY);
    // 1, or -1 (record out of range or its tile or point missing).
    int ReadRecord(uint32_t r, PoiRecord* out);

private:
    bool U32At(MapStream& s, uint64_t at, uint32_t* v);
    // Decodes a name reference with a code page into out.
    void DecodeName(uint32_t ref, int codePage, uint8_t* length, std::span<char16_t> out);

    MapDb* db_ = nullptr;
    PoiTileReader* tiles_ = nullptr;
    std::unique_ptr<MapStream> general_, listNames_, names_, details_;
    uint64_t sectionBytes_ = 0;
    uint32_t n_ = 0, nameBytes_ = 0;
    int charWidth_ = 1;
    int32_t offsetX_ = 0, offsetY_ = 0;
    uint64_t tilesAt_ = 0, entriesAt_ = 0, pagesAt_ = 0, refsAt_ = 0, listAt_ = 0, listRefsAt_ = 0,
             nameAreaAt_ = 0, detailsAt_ = 0, textsAt_ = 0;
};

class PoiDetailFile final {
public:
    PoiDetailFile() = default;
    ~PoiDetailFile() { Close(); }
    PoiDetailFile(const PoiDetailFile&) = delete;
    PoiDetailFile& operator=(const PoiDetailFile&) = delete;

    // 0, -105, -101 (magic, or groups and entries outside the section) or
    // -104.
    int Open(MapDb* db, int extraIndex);
    void Close();
    uint32_t entryCount() const { return entries_; }
    int groupCount() const { return static_cast<int>(groups_.size()); }

    // 0, or -1 when i is not below the entry count.
    int GetEntry(uint32_t i, uint32_t* word);
    // The entry count of the group of key & 0x7F (mode 1: only a flagged
    // one), 0 when none; remembers its start. A group reaching past the
    // entries counts only the entries there are.
    uint32_t FindGroup(uint32_t key, int mode);
    // The entries from max(from, start) up to start + count of the group
    // found last (none past the file's entries, none past out): the start
    // into *groupStart and the number of words read.
    uint32_t ReadGroupEntries(uint32_t from, uint32_t* groupStart, uint32_t count, std::span<uint32_t> out);

private:
    std::unique_ptr<MapStream> stream_;
    uint32_t entries_ = 0;
    std::vector<uint32_t> groups_;
    uint64_t entriesAt_ = 0;
    uint32_t foundStart_ = 0;
};

}  // namespace nav::search
