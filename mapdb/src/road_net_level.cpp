#include "nav/mapdb/road_net_level.h"

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

constexpr uint32_t kHeadWordsOffset = 256;

uint32_t BitBytes(uint32_t n) { return (n + 7) / 8; }
uint32_t TwoBitBytes(uint32_t n) { return (n + 3) / 4; }
uint32_t PackedBytes(uint32_t n, uint32_t bits) { return (n * bits + 7) / 8; }

// A cursor over the block that hands out pointers to parts of a given size
// and fails (for good) when a part would reach past the block.
class BlockCursor {
public:
    BlockCursor(const uint8_t* block, uint32_t size) : r_(block, size), base_(block) {}
    const uint8_t* Take(uint64_t n) {
        if (n > r_.remaining()) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* p = base_ + r_.pos();
        r_.skip(static_cast<size_t>(n));
        return p;
    }
    uint8_t U8() { return Fail(r_.u8()); }
    uint16_t U16() { return Fail(r_.u16le()); }
    void Align(uint32_t to) {
        const size_t rem = r_.pos() % to;
        if (rem != 0) Take(to - rem);
    }
    bool failed() const { return failed_ || r_.failed(); }

private:
    template <typename T>
    T Fail(T v) {
        if (r_.failed()) failed_ = true;
        return v;
    }
    ByteReader r_;
    const uint8_t* base_;
    bool failed_ = false;
};

}  // namespace

RestrictionCondition DecodeCondition(const uint8_t* g) {
    const uint32_t v = uint32_t{g[0]} | (uint32_t{g[1]} << 8) | (uint32_t{g[2]} << 16);
    RestrictionCondition c;
    c.first = static_cast<uint8_t>((v >> 21) & 7);
    c.second = static_cast<uint8_t>((v >> 15) & 0x3F);
    c.third = static_cast<uint16_t>(v & 0x7FFF);
    return c;
}

int PackedBitsFor(uint32_t x) {
    if (x <= 2) return 1;
    if (x <= 4) return 2;
    if (x <= 8) return 3;
    if (x <= 16) return 4;
    if (x <= 32) return 5;
    if (x <= 64) return 6;
    if (x <= 128) return 7;
    if (x <= 256) return 8;
    return 16;
}

int PackedWidthFor(uint32_t x) {
    int w = 1;
    while (w < 8 && x >= (1u << w)) ++w;
    return w;
}

int CompareLinkNumber16(uint16_t a, uint16_t b) {
    const int x = a & kLinkIndexMask;
    const int y = b & kLinkIndexMask;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareLinkNumber8(uint8_t a, uint8_t b) {
    const int x = a & 0x3F;
    const int y = b & 0x3F;
    return x < y ? -1 : (x > y ? 1 : 0);
}

uint32_t RoadNetLevel::Packed::Get(uint32_t k) const {
    if (!p || bits == 0 || k >= count) return 0;
    uint32_t v = 0;
    const uint64_t at = uint64_t{k} * bits;
    for (uint32_t b = 0; b < bits; ++b) {
        const uint64_t bit = at + b;
        if (p[bit >> 3] & (1u << (bit & 7))) v |= 1u << b;
    }
    return v;
}

RoadNetLevel::RoadNetLevel() { Reset(); }

RoadNetLevel::~RoadNetLevel() { Close(); }

int RoadNetLevel::Open(MapDb* db, uint32_t section) {
    Reset();
    mapType_ = 0;
    header_ = nullptr;
    const int err = MapLayer::Open(db, section, false);
    if (err != 0) return err;
    if (version() != kRoadLayerVersion) return kMapErrFormat;
    uint8_t head[7];
    if (stream()->ReadAt(head, sizeof head, kHeadWordsOffset) != sizeof head) return kMapErrFormat;
    for (int k = 0; k < 3; ++k) headWords_[static_cast<size_t>(k)] = GetU16le(head + 2 * k);
    headByte_ = head[6];
    if (db) header_ = dynamic_cast<const MapHeader*>(db->part(MapDbPartKind::kMapHeader));
    if (header_) mapType_ = header_->mapType();
    InstallFixups();
    return kMapOk;
}

void RoadNetLevel::Reset() {
    parsed_ = false;
    flags_ = flags2_ = 0;
    oneByteLinks_ = oneByteNodes_ = oneByteArms_ = false;
    levelBitDefault_ = 0;
    groupCount_ = 0;
    groupNodes_.fill(0);
    groupFirst_.fill(0);
    armTables_.fill(nullptr);
    turnTables_.fill(nullptr);
    lengths_ = startNodes_ = endNodes_ = attrs_ = nullptr;
    groupByte_ = 0;
    bitF_ = bitG_ = twoBitG_ = twoBitM_ = bitH_ = bitD_ = levelBits_ = nullptr;
    edgeEntries_ = bitB_ = bitE_ = nullptr;
    dict_ = {};
    codes_ = {};
    seq_ = {};
    timeK_ = {};
    valueA_ = {};
    valueB_ = {};
    valuePCount_ = 0;
    valuesP_ = nullptr;
    valuePIndex_ = {};
}

int RoadNetLevel::Parse() {
    BlockCursor c(block(), blockSize());
    const uint32_t n = levelRange_.linkCount;
    const uint32_t m = levelRange_.nodeCount;
    flags_ = c.U16();
    flags2_ = c.U16();
    oneByteLinks_ = flags2_ & 1;
    oneByteNodes_ = flags2_ & 2;
    oneByteArms_ = flags2_ & 4;
    levelBitDefault_ = (flags_ >> 7) & 1;
    groupCount_ = flags_ & 0xF;
    uint32_t nodes = 0;
    for (int g = 0; g <= groupCount_; ++g) {
        groupNodes_[static_cast<size_t>(g)] = c.U16();
        groupFirst_[static_cast<size_t>(g)] = nodes;
        nodes += groupNodes_[static_cast<size_t>(g)];
    }
    // The groups must number exactly the level's nodes.
    if (c.failed() || nodes != m) return kMapErrFormat;

    const uint32_t nodeWidth = oneByteNodes_ ? 1 : 2;
    const uint32_t armWidth = oneByteArms_ ? 1 : 2;
    const uint32_t linkWidth = oneByteLinks_ ? 1 : 2;
    lengths_ = c.Take(2ull * n);
    startNodes_ = c.Take(uint64_t{nodeWidth} * n);
    endNodes_ = c.Take(uint64_t{nodeWidth} * n);
    attrs_ = c.Take(n);
    if (flags_ & 0x20) {
        groupByte_ = c.U8();
        if (groupByte_ & 0x80) bitF_ = c.Take(BitBytes(n));
        if (groupByte_ & 0x40) {
            bitG_ = c.Take(BitBytes(n));
            twoBitG_ = c.Take(TwoBitBytes(n));
        }
        if (groupByte_ & 0x20) twoBitM_ = c.Take(TwoBitBytes(n));
        if (groupByte_ & 0x10) bitH_ = c.Take(BitBytes(n));
    }
    if (flags_ & 0x400) bitD_ = c.Take(BitBytes(n));
    if (flags_ & 0x40) levelBits_ = c.Take(BitBytes(n));
    c.Align(2);
    edgeEntries_ = c.Take(2ull * groupNodes_[0]);
    for (uint32_t g = 2; g <= groupCount_; ++g) {
        armTables_[g] = c.Take(uint64_t{groupNodes_[g]} * g * armWidth);
        turnTables_[g] = c.Take(uint64_t{groupNodes_[g]} * g * (g - 1) / 2);
    }
    if (flags_ & 0x10) bitB_ = c.Take(BitBytes(n));
    if (flags_ & 0x800) bitE_ = c.Take(BitBytes(n));
    if (c.failed()) return kMapErrFormat;

    if (groupByte_ & 0x80) {
        c.Align(2);
        const uint16_t r = c.U16();
        dict_.present = true;
        dict_.entries = r & 0x3FFF;
        dict_.classes = c.U16();
        dict_.records = c.U16();
        dict_.links = c.Take(uint64_t{linkWidth} * dict_.entries);
        if (dict_.classes >= 2) {
            const uint8_t cb = static_cast<uint8_t>(PackedBitsFor(dict_.classes));
            dict_.classOf = {c.Take(PackedBytes(dict_.entries, cb)), dict_.entries, cb};
            const uint8_t rb = static_cast<uint8_t>(PackedBitsFor(dict_.records));
            dict_.firstRecord = {c.Take(PackedBytes(dict_.classes, rb)), dict_.classes, rb};
        }
        c.Align(4);
        dict_.recordBytes = c.Take(4ull * dict_.records);
        if (r & 0x8000) {
            dict_.keyCount = c.U16();
            dict_.keys = c.Take(2ull * dict_.keyCount);
            dict_.keyValues = c.Take(2ull * dict_.keyCount);
        }
        if (r & 0x4000) {
            dict_.hasConditions = true;
            dict_.conditionCount = c.U8();
            const uint8_t w = static_cast<uint8_t>(PackedWidthFor(dict_.conditionCount));
            dict_.conditionOf = {c.Take(PackedBytes(dict_.records, w)), dict_.records, w};
            dict_.conditionRecords = c.Take(3ull * dict_.conditionCount);
        }
    }
    if (flags_ & 0x4000) {
        c.Align(2);
        const uint16_t k = c.U16();
        codes_.count = k & 0x7FFF;
        codes_.links = c.Take(uint64_t{linkWidth} * codes_.count);
        c.Align(2);
        codes_.codes = c.Take(2ull * codes_.count);
        if (k & 0x8000) {
            codes_.keyCount = c.U16();
            codes_.keys = c.Take(2ull * codes_.keyCount);
            codes_.values = c.Take(2ull * codes_.keyCount);
        }
    }
    if (flags_ & 0x8000) {
        c.Align(2);
        const uint16_t s = c.U16();
        seq_.count = s & 0x3FFF;
        seq_.steps = c.U16();
        seq_.values = c.Take(2ull * seq_.count);
        seq_.firstStep = c.Take(2ull * seq_.count);
        seq_.stepBytes = c.Take(4ull * seq_.steps);
        if ((mapType_ == 1 || mapType_ == 4) && (s & 0x4000)) {
            seq_.valueBits = c.Take(BitBytes(seq_.count));
            c.Align(2);
            seq_.valueCount = c.U16();
            seq_.valueKeys = c.Take(2ull * seq_.valueCount);
            c.Align(4);
            seq_.values32 = c.Take(4ull * seq_.valueCount);
        }
        if (s & 0x8000) {
            seq_.keyCount = c.U16();
            seq_.keys = c.Take(2ull * seq_.keyCount);
            seq_.keyValues = c.Take(2ull * seq_.keyCount);
        }
    }
    if (flags_ & 0x200) {
        c.Align(2);
        timeK_.words = c.U16();
        timeK_.wordBytes = c.Take(2ull * timeK_.words);
        timeK_.records = c.U16() & 0x1FFF;
        c.Align(4);
        timeK_.recordBytes = c.Take(12ull * timeK_.records);
    }
    auto readValues = [&](ValueTable& t, bool present) {
        t.present = present;
        if (!present) {
            t.single = c.U8();
            return;
        }
        const uint8_t v = c.U8();
        t.length = v >> 3;
        const uint8_t w = v & 3;
        t.values = c.Take(t.length);
        if (w != 0) t.index = {c.Take(PackedBytes(n, w)), n, w};
    };
    readValues(valueA_, flags_ & 0x2000);
    readValues(valueB_, flags_ & 0x1000);
    if (flags2_ & 0x8000) {
        valuePCount_ = c.U8();
        valuesP_ = c.Take(2ull * valuePCount_);
        const uint8_t b = static_cast<uint8_t>(PackedBitsFor(valuePCount_));
        valuePIndex_ = {c.Take(PackedBytes(n, b)), n, b};
    }
    if (c.failed()) return kMapErrFormat;
    parsed_ = true;
    return kMapOk;
}

int RoadNetLevel::Bit(const uint8_t* bits, uint32_t i, uint32_t first, uint32_t count) {
    if (!bits || i < first || i - first >= count) return 0;
    const uint32_t k = i - first;
    return (bits[k >> 3] >> (k & 7)) & 1;
}

uint16_t RoadNetLevel::LengthWord(uint32_t i) const {
    return HoldsLink(i) ? GetU16le(lengths_ + 2 * (i - levelRange_.firstLink)) : 0;
}

uint16_t RoadNetLevel::StartNodeEntry(uint32_t i) const {
    if (!HoldsLink(i)) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    if (!oneByteNodes_) return GetU16le(startNodes_ + 2 * k);
    const uint8_t b = startNodes_[k];
    return static_cast<uint16_t>((b & 0x3F) | ((b & 0xC0) << 8));
}

uint16_t RoadNetLevel::EndNodeEntry(uint32_t i) const {
    if (!HoldsLink(i)) return 0;
    const uint32_t k = i - levelRange_.firstLink;
    if (!oneByteNodes_) return GetU16le(endNodes_ + 2 * k);
    const uint8_t b = endNodes_[k];
    return static_cast<uint16_t>((b & 0x3F) | ((b & 0xC0) << 8));
}

uint8_t RoadNetLevel::AttrByte(uint32_t i) const {
    return HoldsLink(i) ? attrs_[i - levelRange_.firstLink] : 0;
}

int RoadNetLevel::GetLinkLevelBit(uint32_t i) const {
    if (levelBits_) return Bit(levelBits_, i);
    return levelBitDefault_;
}

int RoadNetLevel::GetNodeGroup(uint32_t n) const {
    if (!HoldsNode(n)) return 0;
    const uint32_t local = LocalNode(n);
    for (int g = groupCount_; g >= 1; --g) {
        if (groupNodes_[static_cast<size_t>(g)] != 0 && groupFirst_[static_cast<size_t>(g)] <= local) {
            return g;
        }
    }
    return 0;
}

uint16_t RoadNetLevel::GetNodeArmEntry(uint32_t n, int g, int k) const {
    if (!HoldsNode(n) || g < 2 || g > groupCount_ || k < 0 || k >= g) return 0;
    const uint32_t local = LocalNode(n);
    const size_t gi = static_cast<size_t>(g);
    if (local < groupFirst_[gi] || local - groupFirst_[gi] >= groupNodes_[gi]) return 0;
    const uint32_t at = (local - groupFirst_[gi]) * static_cast<uint32_t>(g) + static_cast<uint32_t>(k);
    if (!oneByteArms_) return GetU16le(armTables_[gi] + 2 * at);
    const uint8_t b = armTables_[gi][at];
    return static_cast<uint16_t>((b & 0x3F) | ((b & 0xC0) << 8));
}

const uint16_t* RoadNetLevel::GetNodeLinks(uint32_t n, int g) {
    if (g < 2 || g > kMaxStepArms || g > groupCount_ || !HoldsNode(n)) return nullptr;
    for (int k = 0; k < g; ++k) scratch_[static_cast<size_t>(k)] = GetNodeArmEntry(n, g, k);
    return scratch_.data();
}

uint32_t RoadNetLevel::GetTileEdgeEntry(uint32_t n) const {
    if (!HoldsNode(n)) return 0xFFFF;
    const uint32_t local = LocalNode(n);
    if (local >= groupNodes_[0]) return 0xFFFF;
    return GetU16le(edgeEntries_ + 2 * local);
}

const uint8_t* RoadNetLevel::GetTurnTable(uint32_t n, int g) const {
    if (!HoldsNode(n) || g < 2 || g > groupCount_) return nullptr;
    const uint32_t local = LocalNode(n);
    const size_t gi = static_cast<size_t>(g);
    if (local < groupFirst_[gi] || local - groupFirst_[gi] >= groupNodes_[gi]) return nullptr;
    return turnTables_[gi] + (local - groupFirst_[gi]) * static_cast<uint32_t>(g * (g - 1) / 2);
}

uint16_t RoadNetLevel::LinkNumber(const uint8_t* table, uint32_t k) const {
    if (!oneByteLinks_) return GetU16le(table + 2 * k);
    const uint8_t b = table[k];
    return static_cast<uint16_t>((b & 0x3F) | ((b & 0xC0) << 8));
}

}  // namespace nav
