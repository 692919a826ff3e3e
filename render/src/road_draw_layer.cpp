/*
 * Reads the road display block of one tile at a time and hands out its roads and labels.
 * SelectTile fetches a block, checks it whole and stores the offset of each part; the getters then
 * read straight from the block by those offsets with little checking of their own. They therefore
 * depend on a successful SelectTile, and a failed one leaves the layer with no roads and no
 * labels. Unpacked road points go through one buffer, sized from the section header when the
 * section is opened.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/render/draw_layers.h"
#include "record_bytes.h"

namespace nav {

// Road display section after the common header: 256 u8 largest road point
// count. Block: u8 G (groups, at most 5), u8 B (labels), u16 T (text bytes),
// u16 P (points), G u16 road counts, N u16 first-point indexes, (N + 1) / 2
// attribute nibble bytes, P packed points; with labels, padding to 4, B u32
// label words, T text bytes, B packed positions, B angle bytes. The layout
// and every road's point range are checked when a tile is selected.
namespace {

constexpr uint32_t kRoadMaxPointsAt = 256;

}  // namespace

RoadDrawLayer::RoadDrawLayer() = default;

RoadDrawLayer::~RoadDrawLayer() { Close(); }

int RoadDrawLayer::Open(MapDb* db) {
    const uint8_t section = db ? db->layers().Section(kSlotRendererTable1) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent) return kMapErrMissing;
    return OpenSection(db, section);
}

int RoadDrawLayer::OpenSection(MapDb* db, uint32_t section) {
    Close();
    const int err = DrawLayer::Open(db, section);
    if (err != kMapOk) return err;
    if (version() != kVersion) return kMapErrFormat;
    uint8_t n = 0;
    if (!ReadHeaderBytes(&n, 1, kRoadMaxPointsAt)) return kMapErrFormat;
    maxPoints_ = n;
    // Sized for the largest road the header announces; SelectTile refuses blocks with a longer
    // one. The extra entry keeps the array from being empty when the count is 0.
    points_.reset(new (std::nothrow) TilePoint16[maxPoints_ + 1]);
    if (!points_) return kMapErrNoMemory;
    return kMapOk;
}

// Drops the block pointer and the counts before the base class closes, so the getters find nothing
// to read afterwards. OpenSection calls it first and can thus be used to reopen.
void RoadDrawLayer::Close() {
    points_.reset();
    maxPoints_ = 0;
    block_ = nullptr;
    blockLength_ = 0;
    selLevel_ = -1;
    groups_ = 0;
    labels_ = 0;
    roads_ = 0;
    DrawLayer::Close();
}

// Returns 0 on success, FetchBlock's error, or -1 for a block that fails the checks. Asking again
// for the tile already selected costs nothing.
int RoadDrawLayer::SelectTile(int32_t column, int32_t row, int level) {
    if (block_ && selLevel_ == level && selColumn_ == column && selRow_ == row) return 0;
    // Forget the old tile before fetching, so that a failure below cannot leave old offsets paired
    // with another block.
    block_ = nullptr;
    blockLength_ = 0;
    selLevel_ = -1;
    groups_ = 0;
    labels_ = 0;
    roads_ = 0;
    const uint8_t* block = nullptr;
    uint32_t length = 0;
    const int err = FetchBlock(&block, &length, column, row, level);
    if (err != 0) return err;

    ByteReader r(block, length);
    const uint32_t g = r.u8();
    const uint32_t b = r.u8();
    const uint32_t t = r.u16le();
    const uint32_t p = r.u16le();
    if (r.failed() || g > kMaxGroups) return -1;
    // Running sums of the group counts: groups of 3 and 4 roads give 0, 3, 7, and the unused
    // groups repeat 7, which makes them empty. The last entry is thus the number of roads in the
    // block.
    std::array<uint32_t, kMaxGroups + 1> first{};
    for (uint32_t i = 0; i < g; ++i) first[i + 1] = first[i] + r.u16le();
    for (uint32_t i = g; i < kMaxGroups; ++i) first[i + 1] = first[i];
    const uint32_t n = first[kMaxGroups];
    const size_t firstPointsAt = r.pos();
    r.skip(size_t{n} * 2);
    // Two roads share a byte, so an odd count rounds up: 5 roads take 3 bytes.
    const size_t nibblesAt = r.pos();
    r.skip((size_t{n} + 1) / 2);
    const size_t pointsAt = r.pos();
    r.skip(size_t{p} * 3);
    size_t wordsAt = 0, textAt = 0, positionsAt = 0, anglesAt = 0;
    if (b > 0) {
        r.align(4);
        wordsAt = r.pos();
        r.skip(size_t{b} * 4);
        textAt = r.pos();
        r.skip(t);
        positionsAt = r.pos();
        r.skip(size_t{b} * 3);
        anglesAt = r.pos();
        r.skip(b);
    }
    // One test serves for all the reads and skips above, and it must come before the loop below,
    // which reads the block directly.
    if (r.failed()) return -1;
    // Every road's points lie inside the block's and fit the point buffer.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t from = Le16(block + firstPointsAt + 2 * i);
        const uint32_t to = i + 1 < n ? Le16(block + firstPointsAt + 2 * (i + 1)) : p;
        if (from > to || to > p || to - from > maxPoints_) return -1;
    }

    // Members are set only now that everything has passed.
    block_ = block;
    blockLength_ = length;
    selLevel_ = level;
    selColumn_ = column;
    selRow_ = row;
    groups_ = static_cast<int>(g);
    labels_ = b;
    textBytes_ = t;
    pointTotal_ = p;
    roads_ = n;
    firstRoad_ = first;
    firstPointsAt_ = static_cast<uint32_t>(firstPointsAt);
    nibblesAt_ = static_cast<uint32_t>(nibblesAt);
    pointsAt_ = static_cast<uint32_t>(pointsAt);
    labelWordsAt_ = static_cast<uint32_t>(wordsAt);
    labelTextAt_ = static_cast<uint32_t>(textAt);
    labelPositionsAt_ = static_cast<uint32_t>(positionsAt);
    labelAnglesAt_ = static_cast<uint32_t>(anglesAt);
    return 0;
}

// Returns 0 for a bad group or when no tile is selected; the road getters use this as their range
// check.
int RoadDrawLayer::GroupRoadCount(int group) const {
    if (!block_ || group < 0 || group >= groups_) return 0;
    return static_cast<int>(firstRoad_[static_cast<size_t>(group) + 1] - firstRoad_[static_cast<size_t>(group)]);
}

// Turns a group and road into the block-wide road number. It checks nothing, so callers test the
// road against GroupRoadCount first.
uint32_t RoadDrawLayer::RoadIndex(int group, int road) const {
    return firstRoad_[static_cast<size_t>(group)] + static_cast<uint32_t>(road);
}

// One past the last road gives the point total, so every road's count is a plain difference. With
// 10 points and first indexes 0, 4 and 7, the counts are 4, 3 and 3.
uint32_t RoadDrawLayer::FirstPoint(uint32_t i) const {
    return i < roads_ ? Le16(block_ + firstPointsAt_ + 2 * i) : pointTotal_;
}

bool RoadDrawLayer::GetRoadAttributes(int group, int road, int* kind, bool* flag1, bool* flag2) const {
    if (road < 0 || road >= GroupRoadCount(group)) return false;
    const uint32_t i = RoadIndex(group, road);
    // Even roads use the low nibble and odd ones the high: road 5 is the high nibble of byte 2. A
    // nibble of 13 means kind 1 with both flags set.
    const uint8_t byte = block_[nibblesAt_ + i / 2];
    const uint8_t nibble = (i & 1) ? byte >> 4 : byte & 0x0F;
    *kind = nibble & 3;
    *flag1 = (nibble & 4) != 0;
    *flag2 = (nibble & 8) != 0;
    return true;
}

uint32_t RoadDrawLayer::GetRoadPointCount(int group, int road) const {
    if (road < 0 || road >= GroupRoadCount(group)) return 0;
    const uint32_t i = RoadIndex(group, road);
    return FirstPoint(i + 1) - FirstPoint(i);
}

// Returns the shared buffer, which the next call overwrites. A bad group or road leaves its
// contents as they were, so callers need GetRoadPointCount to know how many entries count.
const TilePoint16* RoadDrawLayer::GetRoadPoints(int group, int road) {
    if (road < 0 || road >= GroupRoadCount(group)) return points_.get();
    const uint32_t i = RoadIndex(group, road);
    const uint32_t from = FirstPoint(i);
    UnpackTilePoints(FirstPoint(i + 1) - from, block_ + pointsAt_ + 3 * from, points_.get());
    return points_.get();
}

// text gets no terminating zero and needs room for 63 bytes, the most the length field can state.
// Without own text the length is 0, codePage is left untouched and the name has to be found
// through nameId.
bool RoadDrawLayer::GetRoadLabel(uint32_t label, RoadLabel* out, uint8_t* codePage, uint32_t* length,
                                 uint8_t* text) const {
    if (!block_ || label >= labels_) return false;
    const uint8_t* w = block_ + labelWordsAt_ + 4 * label;
    const uint32_t word = uint32_t{w[0]} | uint32_t{w[1]} << 8 | uint32_t{w[2]} << 16 | uint32_t{w[3]} << 24;
    RoadLabel rec;
    rec.nameId = word & 0x3FFFFFFFu;
    rec.ownText = (word & 0x40000000u) != 0;
    *length = 0;
    if (rec.ownText) {
        *codePage = static_cast<uint8_t>((word >> 23) & 0x7F);
        // With bit 22 set the word points into the text bytes: 0x40450010 is 5 bytes from offset
        // 16, in code page 0. With it clear, the low 21 bits are a number to print, at most
        // 2097151 and so 7 digits.
        if (word & 0x00400000u) {
            const uint32_t n = (word >> 16) & 0x3F;
            const uint32_t at = word & 0xFFFF;
            if (textBytes_ == 0 || at + n > textBytes_) return false;
            std::memcpy(text, block_ + labelTextAt_ + at, n);
            *length = n;
        } else {
            char digits[16];
            const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(word & 0x1FFFFF));
            std::memcpy(text, digits, static_cast<size_t>(n));
            *length = static_cast<uint32_t>(n);
        }
    }
    UnpackTilePoints(1, block_ + labelPositionsAt_ + 3 * label, &rec.position);
    rec.angle = block_[labelAnglesAt_ + label];
    *out = rec;
    return true;
}

}  // namespace nav
