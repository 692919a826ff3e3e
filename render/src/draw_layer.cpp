/*
 * Finds and delivers the data block of one tile from a section of the map database. Open reads the
 * header with the largest block size and the tile range of each level; FetchBlock then goes from
 * the level to a row entry, to a column entry, to the block. It hands out a mapped page where the
 * stream can map the range, and otherwise a copy in a buffer of its own. The layer holds one page
 * and one buffer, so a block's pointer may be used only until the next fetch or Close.
 */
#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/render/draw_layers.h"

namespace nav {

namespace {

// 16 bytes that are skipped, 12 bytes of fields, then 12 bytes for each level.
constexpr uint32_t kHeadSize = 28 + 12 * kDrawLayerLevels;

// Bytes a section holds at most: its pages times the page size.
uint64_t SectionBytes(const MapStream& s) {
    MapDb* db = s.db();
    const ContainerFile* file = s.isExtra() ? db->extraFile(0) : db->mainFile();
    // A size of 0 makes FetchBlock refuse every block.
    if (!file || s.section() >= file->header().sections.size()) return 0;
    return uint64_t{file->header().sections[s.section()].pageCount} << file->pageShift();
}

uint32_t UintLe(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

// Three bytes hold two 12-bit values, each 0 to 4095: the low bytes of x and y, then their high
// halves in one byte. Bytes 0x34 0x78 0x52 give x 0x234 and y 0x578.
void UnpackTilePoints(uint32_t n, const uint8_t* packed, TilePoint16* out) {
    for (uint32_t i = 0; i < n; ++i, packed += 3) {
        out[i].x = static_cast<int16_t>(packed[0] | (packed[2] & 0x0F) << 8);
        out[i].y = static_cast<int16_t>(packed[1] | (packed[2] & 0xF0) << 4);
    }
}

DrawLayer::DrawLayer() = default;

DrawLayer::~DrawLayer() { Close(); }

int DrawLayer::Open(MapDb* db, uint32_t section) {
    Close();
    db_ = db;
    stream_ = OpenMapStream(db, section);
    if (!stream_) return kMapErrMissing;
    uint8_t head[kHeadSize];
    if (stream_->ReadAt(head, sizeof head, 0) != sizeof head) return kMapErrFormat;
    ByteReader r(head, sizeof head);
    r.skip(16);
    const uint16_t magic = r.u16le();
    version_ = r.u16le();
    // The buffer never needs more than the section holds.
    const uint64_t largest = (uint64_t{r.u32le()} + 7) & ~uint64_t{7};
    // Block sizes are stored in units of 8 bytes, hence the rounding up: 1001 becomes 1008.
    largestBlock_ = static_cast<uint32_t>(std::min<uint64_t>(largest, SectionBytes(*stream_)));
    unused24_ = r.u32le();
    for (auto& l : levels_) {
        l.firstColumn = r.i16le();
        l.lastColumn = r.i16le();
        l.firstRow = r.i16le();
        l.lastRow = r.i16le();
        l.rowTable = r.u32le();
    }
    return magic == kMagic ? kMapOk : kMapErrFormat;
}

bool DrawLayer::ReadHeaderBytes(void* out, uint32_t n, uint32_t offset) {
    return stream_ && stream_->ReadAt(out, n, offset) == n;
}

void DrawLayer::DropPage() {
    if (page_ && stream_) stream_->ReleasePage(page_);
    page_ = nullptr;
}

void DrawLayer::Close() {
    // The page is given back through the stream, so this must come before the stream is reset.
    DropPage();
    buffer_.reset();
    bufferSize_ = 0;
    keyLevel_ = 255;
    keyLength_ = 0;
    stream_.reset();
    db_ = nullptr;
}

// Returns 0 with a block that the layer keeps owning, kMapErrNoMemory when the buffer cannot be
// had, and -1 otherwise, be it a tile without data or a failed read.
int DrawLayer::FetchBlock(const uint8_t** block, uint32_t* length, int32_t x, int32_t y, int level) {
    *block = nullptr;
    *length = 0;
    if (!stream_ || level < 0 || level >= kDrawLayerLevels) return -1;
    const LevelRange& l = levels_[static_cast<size_t>(level)];
    if (l.rowTable == kNoRowTable) return -1;
    if (x < l.firstColumn || x > l.lastColumn || y < l.firstRow || y > l.lastRow) return -1;
    // Only copied blocks are found here; a mapped one goes through the tables again.
    if (buffer_ && keyLevel_ == level && keyColumn_ == x && keyRow_ == y) {
        *block = buffer_.get();
        *length = keyLength_;
        return 0;
    }

    uint8_t row[12];
    const uint64_t rowAt = uint64_t{l.rowTable} + uint64_t(y - l.firstRow) * 12;
    if (rowAt > 0xFFFFFFFFu || stream_->ReadAt(row, sizeof row, static_cast<uint32_t>(rowAt)) != sizeof row) {
        return -1;
    }
    ByteReader rr(row, sizeof row);
    const int32_t first = rr.i16le();
    const uint32_t count = rr.u16le();
    const uint32_t packed = rr.u32le();
    const uint32_t base = rr.u32le();
    // Each row has its own run of columns, so a tile within the level's range can still be absent.
    if (x < first || int64_t{x} >= int64_t{first} + count) return -1;
    // With packed 0x50000200 both widths are 2 bytes and the entries start at 0x200, so the fourth
    // column's entry is at 0x20C.
    const uint32_t offWidth = (packed >> 30) + 1;
    const uint32_t sizeWidth = ((packed >> 28) & 3) + 1;
    const uint64_t entryAt = uint64_t{packed & 0x0FFFFFFFu} + uint64_t(x - first) * (offWidth + sizeWidth);
    uint8_t entry[8];
    if (entryAt > 0xFFFFFFFFu ||
        stream_->ReadAt(entry, offWidth + sizeWidth, static_cast<uint32_t>(entryAt)) != offWidth + sizeWidth) {
        return -1;
    }
    // Offset and size count units of 8 bytes: 5 and 3 mean 24 bytes at base + 40. Size 0 marks a
    // tile without a block.
    const uint64_t offset = UintLe(entry, offWidth);
    const uint64_t size = uint64_t{UintLe(entry + offWidth, sizeWidth)} * 8;
    if (size == 0) return -1;
    const uint64_t at = uint64_t{base} + offset * 8;
    // No block is larger than the header says (the buffer is sized by it)
    // nor reaches past the section.
    if (size > largestBlock_ || at + size > SectionBytes(*stream_)) return -1;

    bool isNew = false;
    const uint8_t* p = stream_->MapRange(static_cast<uint32_t>(at), static_cast<size_t>(size), page_, &isNew);
    // If the range is not new, the page already held covers it, and page_ must stay as the pointer
    // to release later.
    if (!p || isNew) {
        DropPage();
        page_ = p;
    }
    if (p) {
        *block = p;
        *length = static_cast<uint32_t>(size);
        return 0;
    }

    if (!buffer_) {
        buffer_.reset(new (std::nothrow) uint8_t[largestBlock_]);
        if (!buffer_) return kMapErrNoMemory;
        bufferSize_ = largestBlock_;
    }
    // The read may fail after overwriting part of the buffer, so the old key is voided first and
    // the new one set only on success.
    keyLevel_ = 255;
    if (stream_->ReadAt(buffer_.get(), static_cast<size_t>(size), static_cast<uint32_t>(at)) != size) return -1;
    keyLevel_ = static_cast<uint8_t>(level);
    keyColumn_ = x;
    keyRow_ = y;
    keyLength_ = static_cast<uint32_t>(size);
    *block = buffer_.get();
    *length = keyLength_;
    return 0;
}

}  // namespace nav
