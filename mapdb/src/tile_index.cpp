#include <cstring>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

// Tile index section:
//    0 char[16] name   16 u16 version 0x2000   18 u16 unread
//   20 i16 smallest column   22 i16 largest column
//   24 i16 smallest row      26 i16 largest row
//   28 u32 tile count        32 u32 offset of the tile records
//  512 u32 per row: offset of the row record
// Row record: i16 first column, u16 column count, u32 tile number per
// column (0xFFFFFFFF: none).
// Tile record (24 bytes): i16 column, i16 row, u16 link counts of levels
// 0 to 4, u16 node counts of levels 0 to 4.
namespace {

constexpr size_t kHeadSize = 36;
constexpr uint32_t kNoTile = 0xFFFFFFFFu;

// Bytes the section can hold at most: its pages times the page size.
uint64_t SectionBytes(MapDb* db, uint32_t section) {
    const ContainerFile* file = db->mainFile();
    if (!file || section >= file->header().sections.size()) return 0;
    return uint64_t{file->header().sections[section].pageCount} << file->pageShift();
}

bool ReadExact(MapStream& s, uint64_t at, void* out, size_t n) {
    if (at > 0xFFFFFFFFu) return false;
    s.position = static_cast<uint32_t>(at);
    return s.Read(out, n) == n;
}

}  // namespace

int TileIndex::Open(MapDb* db) { return OpenSection(db, db->layers().Section(kSlotTileIndex)); }

int TileIndex::OpenSection(MapDb* db, uint32_t section) {
    Close();
    db_ = db;
    rows_ = OpenMapStream(db, section);
    records_ = OpenMapStream(db, section);
    if (!rows_ || !records_) {
        Close();
        return kMapErrMissing;
    }
    uint8_t head[kHeadSize];
    if (!ReadExact(*rows_, 0, head, sizeof head)) return kMapErrFormat;
    ByteReader r(head, sizeof head);
    r.bytes(name_.data(), 16);
    version_ = r.u16le();
    r.skip(2);
    minColumn_ = r.i16le();
    maxColumn_ = r.i16le();
    minRow_ = r.i16le();
    maxRow_ = r.i16le();
    tileCount_ = r.u32le();
    recordOffset_ = r.u32le();
    if (version_ != kVersion) return kMapErrFormat;
    // Callers size tables by the tile count (the route search's closed
    // set, per tile), so it counts only records the section really holds.
    if (uint64_t{recordOffset_} + uint64_t{kTileRecordSize} * tileCount_ > SectionBytes(db, section)) {
        Close();
        return kMapErrFormat;
    }
    return kMapOk;
}

void TileIndex::Close() {
    CloseMapStream(rows_);
    CloseMapStream(records_);
    db_ = nullptr;
    name_.fill(0);
    version_ = 0;
    minColumn_ = maxColumn_ = minRow_ = maxRow_ = 0;
    tileCount_ = 0;
    recordOffset_ = 0;
}

int32_t TileIndex::FindTile(int32_t column, int32_t row) {
    if (!rows_ || row < minRow_ || row > maxRow_) return -1;
    uint8_t word[4];
    if (!ReadExact(*rows_, kRowTableOffset + uint64_t(row - minRow_) * 4, word, 4)) return -1;
    const uint32_t rowAt = ByteReader(word, 4).u32le();
    if (!ReadExact(*rows_, rowAt, word, 4)) return -1;
    ByteReader rowHead(word, 4);
    const int32_t first = rowHead.i16le();
    const int32_t count = rowHead.u16le();
    if (count == 0 || column < first || column >= first + count) return -1;
    if (!ReadExact(*rows_, rowAt + uint64_t(column - first + 1) * 4, word, 4)) return -1;
    const uint32_t tile = ByteReader(word, 4).u32le();
    // Only numbers inside the index name a tile; the rest would index the
    // layer directories out of range.
    if (tile == kNoTile || tile >= tileCount_) return -1;
    return static_cast<int32_t>(tile);
}

int TileIndex::ReadTile(int32_t tileNo, int16_t* column, int16_t* row,
                        std::array<uint16_t, kRoadLevels>* linkCounts,
                        std::array<uint16_t, kRoadLevels>* nodeCounts) {
    if (!records_ || tileNo < 0 || static_cast<uint32_t>(tileNo) >= tileCount_) return 0;
    uint8_t rec[kTileRecordSize];
    if (!ReadExact(*records_, recordOffset_ + uint64_t{kTileRecordSize} * uint32_t(tileNo), rec,
                   sizeof rec)) {
        return 0;
    }
    ByteReader r(rec, sizeof rec);
    *column = r.i16le();
    *row = r.i16le();
    const LeArray<uint16_t> links = r.array<uint16_t>(kRoadLevels);
    const LeArray<uint16_t> nodes = r.array<uint16_t>(kRoadLevels);
    for (size_t l = 0; l < kRoadLevels; ++l) {
        if (linkCounts) (*linkCounts)[l] = links[l];
        if (nodeCounts) (*nodeCounts)[l] = nodes[l];
    }
    return 1;
}

}  // namespace nav
