/*
 * Parses the shape block of one road level and answers lookups on it: a node's position within the
 * tile, and a link's shape steps, attribute byte and bit. Open checks the layer version and reads
 * the head words; Parse then cuts the tables out of the selected block and sets parsed_ once its
 * checks have passed. Link and node numbers are turned into table positions by subtracting the
 * first number in levelRange_, except in GetShapeOffset, which takes such a position directly.
 */
#include "nav/mapdb/road_geom_level.h"

#include "nav/core/byte_reader.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/mapdb/road_net_level.h"

namespace nav {

RoadGeomLevel::RoadGeomLevel() { Reset(); }

RoadGeomLevel::~RoadGeomLevel() { Close(); }

int RoadGeomLevel::Open(MapDb* db, uint32_t section) {
    Reset();
    const int err = MapLayer::Open(db, section, false);
    if (err != 0) return err;
    if (version() != kRoadLayerVersion) return kMapErrFormat;
    uint8_t head[6];
    if (stream()->ReadAt(head, sizeof head, 256) != sizeof head) return kMapErrFormat;
    ByteReader r(head, sizeof head);
    for (uint16_t& w : headWords_) w = r.u16le();
    return kMapOk;
}

void RoadGeomLevel::Reset() {
    parsed_ = false;
    attrCount_ = 0;
    hasBitA_ = false;
    w1_ = 0;
    attrs_ = {};
    bitA_ = {};
    offsetBytes_ = {};
    offsetWords_ = {};
    nodes_ = {};
    shapes_ = {};
}

int RoadGeomLevel::Parse() {
    const uint32_t n = levelRange_.linkCount;
    const uint32_t m = levelRange_.nodeCount;
    ByteReader r(block(), blockSize());
    const uint16_t w0 = r.u16le();
    w1_ = r.u16le();
    // The low 14 bits count the attribute bytes and the top bit announces bit set A: 0x8005 means
    // five bytes and a bit set.
    attrCount_ = w0 & 0x3FFF;
    hasBitA_ = w0 & 0x8000;
    attrs_ = r.array<uint8_t>(attrCount_);
    if (hasBitA_) bitA_ = r.packed(n, 1);
    // The point total w1 picks the offset width, and GetShapeOffset repeats the same test, so both
    // must change together.
    if (w1_ != 0 && w1_ < 256) offsetBytes_ = r.array<uint8_t>(n);
    if (w1_ >= 256) offsetWords_ = r.array<uint16_t>(n);
    nodes_ = r.records(m, 3);
    shapes_ = r.array<uint8_t>(2 * size_t{w1_});
    if (r.failed() || attrCount_ > n) return kMapErrFormat;
    // Offsets must rise and stay within the points.
    if (w1_ != 0) {
        int prev = 0;
        // Position n is included because it yields w1, the end of the last link. Offsets 0, 3, 3
        // with w1 = 5 give the links 3, 0 and 2 points.
        for (uint32_t k = 0; k <= n; ++k) {
            const int off = GetShapeOffset(k);
            if (off < prev || off > w1_) return kMapErrFormat;
            prev = off;
        }
    }
    parsed_ = true;
    return kMapOk;
}

// The third byte holds the high four bits of both coordinates: bytes 0x10, 0x20, 0x31 give x = 16
// + 256 = 272 and y = 32 + 768 = 800. A node outside the level gives a default TilePoint.
TilePoint RoadGeomLevel::GetNodeTilePos(uint32_t n) const {
    TilePoint p;
    if (!HoldsNode(n)) return p;
    ByteReader b = nodes_[n - levelRange_.firstNode];
    const int32_t xLow = b.u8();
    const int32_t yLow = b.u8();
    const uint8_t high = b.u8();
    p.x = xLow + 256 * (high & 15);
    p.y = yLow + 256 * (high >> 4);
    return p;
}

// Position is level-relative here (0 to N).
int RoadGeomLevel::GetShapeOffset(uint32_t position) const {
    if (w1_ == 0 || !(offsetBytes_.present() || offsetWords_.present())) return -1;
    if (position >= levelRange_.linkCount) return w1_;
    return w1_ < 256 ? offsetBytes_[position] : offsetWords_[position];
}

int RoadGeomLevel::CountShapePoints(uint32_t i) const {
    if (!HoldsLink(i) || w1_ == 0) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    return GetShapeOffset(k + 1) - GetShapeOffset(k);
}

const uint8_t* RoadGeomLevel::GetShapePoints(uint32_t i) const {
    if (CountShapePoints(i) <= 0) return nullptr;
    // Inside the steps: the offsets were checked against w1 at parse.
    return shapes_.bytes().data() + 2 * GetShapeOffset(i - levelRange_.firstLink);
}

// Returns the link's full count even when maxCount cuts the copy short, so a caller can tell that
// its buffer was too small.
int RoadGeomLevel::GetLinkShapePoints(uint32_t i, ShapeStep* out, int maxCount) const {
    const int count = CountShapePoints(i);
    const uint8_t* p = GetShapePoints(i);
    for (int k = 0; p && k < count && k < maxCount; ++k) {
        out[k].dx = static_cast<int8_t>(p[2 * k]);
        out[k].dy = static_cast<int8_t>(p[2 * k + 1]);
    }
    return count;
}

uint8_t RoadGeomLevel::GetLinkAttrByte(uint32_t i) const {
    if (!HoldsLink(i)) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    // The attribute table may be shorter than the link count; links past its end read 0.
    return k < attrCount_ ? attrs_[k] : 0;
}

int RoadGeomLevel::IsLinkInBitSetA(uint32_t i) const {
    if (!bitA_.present() || !HoldsLink(i)) return 0;
    return static_cast<int>(bitA_[i - levelRange_.firstLink]);
}

}  // namespace nav
