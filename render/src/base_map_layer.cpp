/*
 * Walks the four kinds of drawing record (areas, lines, symbols, place labels) in one map tile at
 * a time. A section must be opened first, which checks the version and sizes the point buffer from
 * the section's header. SelectTile then fetches the tile's block and sets one cursor per kind, and
 * the Next methods each decode one record at their cursor and move it on. The four walks may be
 * interleaved, but areas and lines unpack their points into the same buffer, so those of one
 * record last only until the next area or line is read.
 */
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/render/draw_layers.h"
#include "record_bytes.h"

namespace nav {

// Area display section after the common header:
//   256 1024 bytes kept for other readers   1280 u32 largest record points
// Block: u8 flags (bit 0 areas, 1 lines, 2 symbols, 3 place labels,
// bit 5 two-byte counts, bits 6-7 offset width - 1), then count and offset
// of each present section. A record that does not fit in the block, or has
// more points than the point buffer holds, ends its section.
namespace {

constexpr uint32_t kTableAt = 256;
constexpr uint32_t kAreaMaxPointsAt = 1280;
// 255 rings of at most 32767 points: more is no record of this format.
constexpr uint32_t kMaxRecordPoints = 255u * 32767u;

// The values serve both as bit numbers in the block's flag byte and as indexes into counts_,
// starts_ and cursors_, so they must keep the order of the block's head.
enum Section { kAreas = 0, kLines = 1, kSymbols = 2, kLabels = 3 };

}  // namespace

// Bit 15 is not part of the size: a stored 0x8005 is a ring of 5 points. NextArea applies the same
// mask when it adds up the rings, and the two must agree or the rings would not match the unpacked
// points.
uint16_t AreaRecord::RingSize(int i) const {
    return static_cast<uint16_t>(Le16(ringSizes + 2 * i) & 0x7FFF);
}

BaseMapLayer::BaseMapLayer() = default;

BaseMapLayer::~BaseMapLayer() { Close(); }

// A null database or an absent slot returns before anything is closed, so a layer that was already
// open stays open.
int BaseMapLayer::Open(MapDb* db) {
    const uint8_t section = db ? db->layers().Section(kSlotRendererTable2) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent) return kMapErrMissing;
    return OpenSection(db, section);
}

int BaseMapLayer::OpenSection(MapDb* db, uint32_t section) {
    Close();
    int err = DrawLayer::Open(db, section);
    if (err != kMapOk) return err;
    if (version() != kVersion) return kMapErrFormat;
    uint8_t word[4];
    if (!ReadHeaderBytes(table_.data(), 1024, kTableAt) || !ReadHeaderBytes(word, 4, kAreaMaxPointsAt)) {
        return kMapErrFormat;
    }
    maxPoints_ = ByteReader(word, 4).u32le();
    // Tested before the allocation, so that a damaged header cannot ask for more than 8,355,585
    // points.
    if (maxPoints_ > kMaxRecordPoints) return kMapErrFormat;
    points_.reset(new (std::nothrow) TilePoint16[maxPoints_ + 1]);
    if (!points_) return kMapErrNoMemory;
    return kMapOk;
}

// block_ points into memory that DrawLayer holds, so it is cleared before the base class gives up
// its page and buffer.
void BaseMapLayer::Close() {
    points_.reset();
    maxPoints_ = 0;
    block_ = nullptr;
    blockLength_ = 0;
    selLevel_ = -1;
    counts_.fill(0);
    starts_.fill(0);
    cursors_.fill({});
    DrawLayer::Close();
}

int BaseMapLayer::SelectTile(int32_t column, int32_t row, int level) {
    // Selecting the same tile again leaves the cursors where they stand; a caller that wants the
    // records from the beginning passes restart to the Next methods.
    if (block_ && selLevel_ == level && selColumn_ == column && selRow_ == row) return 0;
    // FetchBlock may release the page or overwrite the buffer behind the old block. With block_
    // null, the Next methods return false if this selection fails, whatever counts are left.
    block_ = nullptr;
    blockLength_ = 0;
    selLevel_ = -1;
    const uint8_t* block = nullptr;
    uint32_t length = 0;
    const int err = FetchBlock(&block, &length, column, row, level);
    if (err != 0) return err;

    ByteReader r(block, length);
    // Flags 0x63, for example, mean areas and lines with two-byte counts and two-byte offsets, a
    // head of 9 bytes in all.
    const uint8_t flags = r.u8();
    const uint32_t countWidth = (flags & 0x20) ? 2 : 1;
    const uint32_t offsetWidth = ((flags >> 6) & 3) + 1;
    for (int s = 0; s < 4; ++s) {
        counts_[s] = 0;
        starts_[s] = 0;
        cursors_[s] = {};
        // An absent section takes no bytes in the head, so the fields of the next present one
        // follow directly.
        if (!(flags & (1u << s))) continue;
        counts_[s] = countWidth == 2 ? r.u16le() : r.u8();
        switch (offsetWidth) {
            case 1: starts_[s] = r.u8(); break;
            case 2: starts_[s] = r.u16le(); break;
            case 3: starts_[s] = r.u24le(); break;
            default: starts_[s] = r.u32le(); break;
        }
        // Only a section with records must start inside the block; the offset of an empty one is
        // not checked.
        if (counts_[s] != 0 && starts_[s] >= length) r.seek(length + 1);  // marks the block damaged
        cursors_[s].at = starts_[s];
    }
    // One bad section refuses the whole tile.
    if (r.failed()) {
        counts_.fill(0);
        return -1;
    }
    block_ = block;
    blockLength_ = length;
    selLevel_ = level;
    selColumn_ = column;
    selRow_ = row;
    return 0;
}

bool BaseMapLayer::NextArea(AreaRecord* out, uint32_t* totalPoints, bool restart) {
    Cursor& c = cursors_[kAreas];
    if (restart) c = {starts_[kAreas], 0};
    if (!block_ || c.done >= counts_[kAreas]) return false;
    ByteReader r(block_, blockLength_);
    r.seek(c.at);
    const uint8_t type = r.u8();
    const uint8_t rings = r.u8();
    const size_t sizesAt = r.pos();
    uint32_t total = 0;
    for (int i = 0; i < rings; ++i) total += r.u16le() & 0x7FFFu;
    // The next record's place is known only from this one's size, so a bad record ends the walk.
    // Marking all as done keeps later calls returning false until a restart.
    if (r.failed() || total > maxPoints_) {
        c.done = counts_[kAreas];
        return false;
    }
    const std::span<const uint8_t> packed = r.take(size_t{total} * 3);
    if (r.failed()) {
        c.done = counts_[kAreas];
        return false;
    }
    UnpackTilePoints(total, packed.data(), points_.get());
    size_t next = r.pos();
    // Area records start at even offsets in the block: one ring of 5 points at offset 10 takes 19
    // bytes, ends at 29, and the next record starts at 30.
    if (next & 1) ++next;
    c.at = static_cast<uint32_t>(next);
    ++c.done;
    out->type = type;
    out->ringCount = rings;
    // Points into the block itself, so it is valid only while this tile stays selected.
    out->ringSizes = block_ + sizesAt;
    out->points = points_.get();
    *totalPoints = total;
    return true;
}

bool BaseMapLayer::NextLine(LineRecord* out, bool restart) {
    Cursor& c = cursors_[kLines];
    if (restart) c = {starts_[kLines], 0};
    if (!block_ || c.done >= counts_[kLines]) return false;
    ByteReader r(block_, blockLength_);
    r.seek(c.at);
    const uint8_t type = r.u8();
    const uint8_t n = r.u8();
    const std::span<const uint8_t> packed = r.take(size_t{n} * 3);
    // The count is one byte, but the buffer is sized from the header and may hold fewer than 255
    // points.
    if (r.failed() || n > maxPoints_) {
        c.done = counts_[kLines];
        return false;
    }
    UnpackTilePoints(n, packed.data(), points_.get());
    // Unlike areas, lines are not padded: 4 points take 14 bytes and the next record follows at
    // once.
    c.at = static_cast<uint32_t>(r.pos());
    ++c.done;
    out->type = type;
    out->pointCount = n;
    out->points = points_.get();
    return true;
}

bool BaseMapLayer::NextSymbol(SymbolRecord* out, bool restart) {
    Cursor& c = cursors_[kSymbols];
    if (restart) c = {starts_[kSymbols], 0};
    if (!block_ || c.done >= counts_[kSymbols]) return false;
    ByteReader r(block_, blockLength_);
    r.seek(c.at);
    const int16_t type = r.i16le();
    const std::span<const uint8_t> packed = r.take(3);
    if (r.failed()) {
        c.done = counts_[kSymbols];
        return false;
    }
    out->type = type;
    // The point goes straight into the caller's record, so reading symbols leaves the points of
    // the last area or line intact.
    UnpackTilePoints(1, packed.data(), &out->point);
    c.at = static_cast<uint32_t>(r.pos());
    ++c.done;
    return true;
}

bool BaseMapLayer::NextPlaceLabel(PlaceLabelRecord* out, bool restart) {
    Cursor& c = cursors_[kLabels];
    if (restart) c = {starts_[kLabels], 0};
    if (!block_ || c.done >= counts_[kLabels]) return false;
    ByteReader r(block_, blockLength_);
    r.seek(c.at);
    const uint8_t head = r.u8();
    const std::span<const uint8_t> packed = r.take(3);
    // Filled aside and copied out at the end, so a record that is cut short leaves the caller's
    // unchanged.
    PlaceLabelRecord rec;
    rec.isNameRef = (head & 0x80) != 0;
    rec.labelClass = head & 7;
    if (rec.isNameRef) {
        rec.nameId = r.u32le();
    } else {
        rec.codePage = r.u8();
        rec.textLength = r.u8();
        const std::span<const uint8_t> text = r.take(rec.textLength);
        rec.text = text.data();
    }
    if (r.failed()) {
        c.done = counts_[kLabels];
        return false;
    }
    UnpackTilePoints(1, packed.data(), &rec.point);
    // Text is a pointer into the block with a length and no terminator; an empty text is given as
    // null.
    if (rec.textLength == 0) rec.text = nullptr;
    *out = rec;
    c.at = static_cast<uint32_t>(r.pos());
    ++c.done;
    return true;
}

}  // namespace nav
