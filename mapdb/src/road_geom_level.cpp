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
    for (int k = 0; k < 3; ++k) headWords_[static_cast<size_t>(k)] = GetU16le(head + 2 * k);
    return kMapOk;
}

void RoadGeomLevel::Reset() {
    parsed_ = false;
    attrCount_ = 0;
    hasBitA_ = false;
    w1_ = 0;
    attrs_ = bitA_ = offsets_ = nodes_ = shapes_ = nullptr;
}

int RoadGeomLevel::Parse() {
    const uint32_t n = levelRange_.linkCount;
    const uint32_t m = levelRange_.nodeCount;
    ByteReader r(block(), blockSize());
    const uint16_t w0 = r.u16le();
    w1_ = r.u16le();
    attrCount_ = w0 & 0x3FFF;
    hasBitA_ = w0 & 0x8000;
    const uint8_t* base = block();
    auto take = [&](uint64_t bytes) -> const uint8_t* {
        if (r.failed() || bytes > r.remaining()) {
            r.seek(r.size() + 1);
            return nullptr;
        }
        const uint8_t* p = base + r.pos();
        r.skip(static_cast<size_t>(bytes));
        return p;
    };
    attrs_ = take(attrCount_);
    if (hasBitA_) bitA_ = take((n + 7) / 8);
    if (w1_ != 0) offsets_ = take(uint64_t{n} * (w1_ < 256 ? 1 : 2));
    nodes_ = take(3ull * m);
    shapes_ = take(2ull * w1_);
    if (r.failed() || attrCount_ > n) return kMapErrFormat;
    // Offsets must rise and stay within the points.
    if (offsets_) {
        int prev = 0;
        for (uint32_t k = 0; k <= n; ++k) {
            const int off = GetShapeOffset(k);
            if (off < prev || off > w1_) return kMapErrFormat;
            prev = off;
        }
    }
    parsed_ = true;
    return kMapOk;
}

TilePoint RoadGeomLevel::GetNodeTilePos(uint32_t n) const {
    TilePoint p;
    if (!HoldsNode(n)) return p;
    const uint8_t* b = nodes_ + 3 * (n - levelRange_.firstNode);
    p.x = b[0] + 256 * (b[2] & 15);
    p.y = b[1] + 256 * (b[2] >> 4);
    return p;
}

// Position is level-relative here (0 to N).
int RoadGeomLevel::GetShapeOffset(uint32_t position) const {
    if (w1_ == 0 || !offsets_) return -1;
    if (position >= levelRange_.linkCount) return w1_;
    return w1_ < 256 ? offsets_[position] : GetU16le(offsets_ + 2 * position);
}

int RoadGeomLevel::CountShapePoints(uint32_t i) const {
    if (!HoldsLink(i) || w1_ == 0) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    return GetShapeOffset(k + 1) - GetShapeOffset(k);
}

const uint8_t* RoadGeomLevel::GetShapePoints(uint32_t i) const {
    if (CountShapePoints(i) <= 0) return nullptr;
    return shapes_ + 2 * GetShapeOffset(i - levelRange_.firstLink);
}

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
    return k < attrCount_ ? attrs_[k] : 0;
}

int RoadGeomLevel::IsLinkInBitSetA(uint32_t i) const {
    if (!bitA_ || !HoldsLink(i)) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    return (bitA_[k >> 3] >> (k & 7)) & 1;
}

}  // namespace nav
