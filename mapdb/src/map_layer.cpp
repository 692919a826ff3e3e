/*
 * Gives access to the data block of one current tile of a block layer section. Opening checks the
 * section head; loading a tile takes its position and counts from the tile index, then finds the
 * block through a directory and an offset table. A block within one page is used in place in the
 * page cache, one that crosses a page edge is copied. The block pointer holds until another tile
 * is loaded or the layer is closed. A tile whose block lookup failed stays current without a
 * block, so asking for it again fails at once.
 */
#include "nav/mapdb/map_layer.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

// Block layer section:
//    0 char[16] name   16 u16 magic 0x1500   18 u16 version
//   20 u32 largest block size   24 u32 layer word
//  256 layer-specific header
// 4096 directory, 8 bytes per group of 256 tiles:
//      u32 descriptor (bits 30-31 offset width - 1, bits 0-27 table offset)
//      u32 group base (0xFFFFFFFF: no tile of the group has a block)
// A group's table holds 257 offsets in 8-byte units from the group base;
// tile t's block runs from entry t % 256 to entry t % 256 + 1.
namespace {

constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
constexpr size_t kLayerHeadSize = 28;

// A little-endian value of width bytes (1 to 4).
uint32_t UintLe(ByteReader& r, uint32_t width) {
    switch (width) {
        case 1: return r.u8();
        case 2: return r.u16le();
        case 3: return r.u24le();
        default: return r.u32le();
    }
}

}  // namespace

MapLayer::~MapLayer() { Close(); }

void MapLayer::Clear() {
    Close();
    db_ = nullptr;
    name_.fill(0);
    magic_ = 0;
    version_ = 0;
    largestBlock_ = 0;
    layerWord_ = 0;
}

// Clear, which Open uses, keeps the tile index and the last counts; this drops them as well.
void MapLayer::Reset() {
    Clear();
    tileIndex_ = nullptr;
    linkCounts_.fill(0);
    nodeCounts_.fill(0);
}

// A wrong magic leaves the stream open and the head fields filled, so a caller that gives up on
// the section has to call Close.
int MapLayer::Open(MapDb* db, uint32_t section, bool fromExtraFile) {
    Clear();
    db_ = db;
    stream_ = fromExtraFile ? OpenExtraMapStream(db, 0, section) : OpenMapStream(db, section);
    if (!stream_) return kMapErrMissing;
    uint8_t head[kLayerHeadSize];
    if (stream_->ReadAt(head, sizeof head, 0) != sizeof head) return kMapErrFormat;
    ByteReader r(head, sizeof head);
    r.bytes(name_.data(), 16);
    magic_ = r.u16le();
    version_ = r.u16le();
    // Rounded up to whole 8-byte units, 1001 to 1008. The sum is 64-bit and capped, as 0xFFFFFFFF
    // would otherwise wrap round to 0.
    largestBlock_ = static_cast<uint32_t>(
        std::min<uint64_t>((uint64_t{r.u32le()} + 7) & ~uint64_t{7}, 0xFFFFFFF8u));
    layerWord_ = r.u32le();
    return magic_ == kMagic ? kMapOk : kMapErrFormat;
}

int MapLayer::OpenIndexed(TileIndex* index, MapDb* db, uint32_t section, bool fromExtraFile) {
    const int err = Open(db, section, fromExtraFile);
    tileIndex_ = index;
    return err;
}

void MapLayer::DropMappedPage() {
    if (mapped_ && stream_) stream_->ReleasePage(mapped_);
    mapped_ = nullptr;
}

// The mapped page goes back through the stream, so it must be released before the stream is reset.
void MapLayer::Close() {
    DropMappedPage();
    copy_.reset();
    copyTile_ = -1;
    stream_.reset();
    tile_ = -1;
    column_ = 0;
    row_ = 0;
    block_ = nullptr;
    blockSize_ = 0;
}

int MapLayer::LoadBlock(int32_t tileNo, int16_t column, int16_t row) {
    if (tileNo == tile_) return block_ ? 0 : -1;
    tile_ = tileNo;
    column_ = column;
    row_ = row;
    block_ = nullptr;
    blockSize_ = 0;
    if (!stream_ || tileNo < 0) return -1;
    // The copy outlives visits to tiles that were mapped in place, so coming back to its tile
    // needs no read.
    if (copyTile_ == tileNo) {
        block_ = copy_.get();
        blockSize_ = copySize_;
        return block_ ? 0 : -1;
    }

    uint8_t entry[8];
    // Tile 1000 lies in group 3, so its directory entry starts 24 bytes into the directory. Within
    // the group it is entry 232, which for 2-byte offsets starts 464 bytes into the table.
    const uint32_t dirAt = kDirectoryOffset + (static_cast<uint32_t>(tileNo) >> 8) * 8;
    if (stream_->ReadAt(entry, sizeof entry, dirAt) != sizeof entry) return -1;
    ByteReader e(entry, sizeof entry);
    const uint32_t descriptor = e.u32le();
    const uint32_t groupBase = e.u32le();
    if (groupBase == kNoGroup) return -1;
    const uint32_t width = (descriptor >> 30) + 1;
    const uint64_t tableAt = uint64_t{descriptor & 0x0FFFFFFFu} + (tileNo & 0xFF) * width;
    uint8_t offsets[8] = {};
    if (tableAt > 0xFFFFFFFFu ||
        stream_->ReadAt(offsets, 2 * width, static_cast<uint32_t>(tableAt)) != 2 * width) {
        return -1;
    }
    ByteReader o(offsets, 2 * width);
    const uint32_t start = UintLe(o, width);
    const uint32_t end = UintLe(o, width);
    // Equal offsets mean that the tile has no block.
    if (end <= start) return -1;
    const uint64_t at = uint64_t{groupBase} + uint64_t{start} * 8;
    const uint64_t length = uint64_t{end - start} * 8;
    if (at + length > 0xFFFFFFFFu) return -1;

    bool isNew = false;
    const uint8_t* p =
        stream_->MapRange(static_cast<uint32_t>(at), static_cast<size_t>(length), mapped_, &isNew);
    // If the range lies in the page already held, the old hold stays in mapped_ and only block_
    // moves. Otherwise the old page is released before the new one takes its place.
    if (!p || isNew) {
        DropMappedPage();
        mapped_ = p;
    }
    if (p) {
        block_ = p;
        blockSize_ = static_cast<uint32_t>(length);
        return 0;
    }

    // The block crosses a page edge: copy it. No block may be larger than
    // the layer says, nor than its section.
    if (length > largestBlock_ || length > SectionBytesOf(*stream_)) return -1;
    // Allocated once at the largest size a block may have and reused until Close; the length check
    // above keeps each copy inside it.
    if (!copy_) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(largestBlock_, SectionBytesOf(*stream_)));
        copy_.reset(new (std::nothrow) uint8_t[size]);
        if (!copy_) return kMapErrNoMemory;
    }
    // The read overwrites the old copy even if it fails halfway, so its tile number is withdrawn
    // first.
    copyTile_ = -1;
    if (stream_->ReadAt(copy_.get(), static_cast<size_t>(length), static_cast<uint32_t>(at)) != length) {
        return -1;
    }
    copyTile_ = tileNo;
    copySize_ = static_cast<uint32_t>(length);
    block_ = copy_.get();
    blockSize_ = copySize_;
    return 0;
}

// The counts are stored only after the block is there. A tile number the index does not know
// leaves the current tile as it was.
int MapLayer::LoadTileNo(int32_t tileNo) {
    if (tileNo == tile_) return block_ ? 0 : -1;
    int16_t column = 0;
    int16_t row = 0;
    std::array<uint16_t, kRoadLevels> links{};
    std::array<uint16_t, kRoadLevels> nodes{};
    if (!tileIndex_ || tileIndex_->ReadTile(tileNo, &column, &row, &links, &nodes) != 1) return -1;
    const int err = LoadBlock(tileNo, column, row);
    if (err != 0) return err;
    linkCounts_ = links;
    nodeCounts_ = nodes;
    return 0;
}

// Needs no tile index, as the caller supplies position and level range. The range is set after
// ResetTile and before the load.
int MapLayer::SelectTile(int32_t tileNo, int16_t column, int16_t row, const LevelTileRange& range) {
    if (tileNo == tile_) return block_ ? 0 : -1;
    ResetTile();
    levelRange_ = range;
    return LoadBlock(tileNo, column, row);
}

}  // namespace nav
