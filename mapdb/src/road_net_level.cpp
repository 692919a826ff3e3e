/*
 * Parses the network block of one road level: link lengths, end nodes, arms and turns at nodes,
 * and optional tables announced by flag bits. Open checks the version and picks up the map type,
 * which both the block layout and the fix-ups depend on. Parse then reads the block strictly in
 * sequence, so a table skipped or sized wrongly shifts everything after it. The accessors turn a
 * link or node number into a position within the level and return a neutral value for numbers the
 * level does not hold. Nodes are sorted into groups, and the group number is also the number of
 * arms stored per node from group 2 up.
 */
#include "nav/mapdb/road_net_level.h"

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

constexpr uint32_t kHeadWordsOffset = 256;

}  // namespace

// Splits 24 little-endian bits into fields of 3, 6 and 15 bits, from the top down. Bytes 0x34,
// 0x92, 0x41 form 0x419234, which gives first = 2, second = 3 and third = 0x1234.
RestrictionCondition DecodeCondition(const uint8_t* g) {
    const uint32_t v = ByteReader(g, 3).u24le();
    RestrictionCondition c;
    c.first = static_cast<uint8_t>((v >> 21) & 7);
    c.second = static_cast<uint8_t>((v >> 15) & 0x3F);
    c.third = static_cast<uint16_t>(v & 0x7FFF);
    return c;
}

// Width for an index that runs from 0 to x - 1: 5 values need 3 bits. Above 256 it jumps straight
// to 16, with no widths between.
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

// Width that can hold x itself, not just x - 1, capped at 8 bits. For x = 4 this gives 3 where
// PackedBitsFor gives 2, so the two cannot be exchanged without misreading the block.
int PackedWidthFor(uint32_t x) {
    int w = 1;
    while (w < 8 && x >= (1u << w)) ++w;
    return w;
}

// Compares the link index alone, so two words for the same link with different direction bits
// count as equal. The binary searches over link tables rely on this.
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

// Reads count numbers of one or two bytes each and records the width in the table, so later
// lookups need not know which form the block used.
RoadNetLevel::NumberTable RoadNetLevel::TakeNumbers(ByteReader& r, uint64_t count, bool oneByte) {
    NumberTable t;
    t.oneByte = oneByte;
    if (oneByte) {
        t.bytes = r.array<uint8_t>(static_cast<size_t>(count));
    } else {
        t.words = r.array<uint16_t>(static_cast<size_t>(count));
    }
    return t;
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
    ByteReader r(head, sizeof head);
    for (uint16_t& w : headWords_) w = r.u16le();
    headByte_ = r.u8();
    // The map header may be absent; mapType_ then stays 0 and the branches for particular map
    // types are not taken.
    if (db) header_ = dynamic_cast<const MapHeader*>(db->part(MapDbPartKind::kMapHeader));
    if (header_) mapType_ = header_->mapType();
    // Must come after mapType_ is set, since the choice of fix-up tests it.
    InstallFixups();
    return kMapOk;
}

// Parse fills optional tables only where a flag announces them, so clearing them here keeps one
// tile's tables from answering for the next. The map type, header and fix-ups stay, as they belong
// to the open database and not to a tile.
void RoadNetLevel::Reset() {
    parsed_ = false;
    flags_ = flags2_ = 0;
    oneByteLinks_ = oneByteNodes_ = oneByteArms_ = false;
    levelBitDefault_ = 0;
    groupCount_ = 0;
    groupNodes_.fill(0);
    groupFirst_.fill(0);
    armTables_.fill({});
    turnTables_.fill({});
    lengths_ = {};
    startNodes_ = endNodes_ = {};
    attrs_ = {};
    groupByte_ = 0;
    bitF_ = bitG_ = twoBitG_ = twoBitM_ = bitH_ = bitD_ = levelBits_ = {};
    edgeEntries_ = {};
    bitB_ = bitE_ = {};
    dict_ = {};
    codes_ = {};
    seq_ = {};
    timeK_ = {};
    valueA_ = {};
    valueB_ = {};
    valuePCount_ = 0;
    valuesP_ = {};
    valuePIndex_ = {};
}

// Block layout, in order (counts from the tile record: N links, M nodes):
//   u16 flags, u16 flags 2, u16 node count of groups 0..G (G: flags bits 0-3)
//   N u16 length words; N start and N end node numbers (u8 or u16);
//   N attribute bytes; flags 0x20: group byte and its bit sets;
//   flags 0x400, 0x40: bit sets D and level bits; align 2;
//   group 0: u16 tile-edge entries; groups 2..G: arm numbers (g per node)
//   and turn nibbles (g(g - 1)/2 bytes per node); flags 0x10, 0x800: bit
//   sets B and E; then the optional tables in the order parsed below.
int RoadNetLevel::Parse() {
    ByteReader c(block(), blockSize());
    const uint32_t n = levelRange_.linkCount;
    const uint32_t m = levelRange_.nodeCount;
    flags_ = c.u16le();
    flags2_ = c.u16le();
    oneByteLinks_ = flags2_ & 1;
    oneByteNodes_ = flags2_ & 2;
    oneByteArms_ = flags2_ & 4;
    levelBitDefault_ = (flags_ >> 7) & 1;
    groupCount_ = flags_ & 0xF;
    // Running sum of the group sizes: sizes 2, 3, 0, 4 give first nodes 0, 2, 5, 5 and a total of
    // 9. An empty group shares its first node with the group after it.
    uint32_t nodes = 0;
    for (int g = 0; g <= groupCount_; ++g) {
        groupNodes_[static_cast<size_t>(g)] = c.u16le();
        groupFirst_[static_cast<size_t>(g)] = nodes;
        nodes += groupNodes_[static_cast<size_t>(g)];
    }
    // The groups must number exactly the level's nodes.
    if (c.failed() || nodes != m) return kMapErrFormat;

    lengths_ = c.array<uint16_t>(n);
    startNodes_ = TakeNumbers(c, n, oneByteNodes_);
    endNodes_ = TakeNumbers(c, n, oneByteNodes_);
    attrs_ = c.array<uint8_t>(n);
    if (flags_ & 0x20) {
        groupByte_ = c.u8();
        if (groupByte_ & 0x80) bitF_ = c.packed(n, 1);
        if (groupByte_ & 0x40) {
            bitG_ = c.packed(n, 1);
            twoBitG_ = c.packed(n, 2);
        }
        if (groupByte_ & 0x20) twoBitM_ = c.packed(n, 2);
        if (groupByte_ & 0x10) bitH_ = c.packed(n, 1);
    }
    if (flags_ & 0x400) bitD_ = c.packed(n, 1);
    if (flags_ & 0x40) levelBits_ = c.packed(n, 1);
    c.align(2);
    edgeEntries_ = c.array<uint16_t>(groupNodes_[0]);
    // Group 1 has no arm or turn table. For group 3 with two nodes this reads 6 arm numbers and 6
    // turn bytes.
    for (uint32_t g = 2; g <= groupCount_; ++g) {
        armTables_[g] = TakeNumbers(c, uint64_t{groupNodes_[g]} * g, oneByteArms_);
        turnTables_[g] = c.array<uint8_t>(size_t{groupNodes_[g]} * g * (g - 1) / 2);
    }
    if (flags_ & 0x10) bitB_ = c.packed(n, 1);
    if (flags_ & 0x800) bitE_ = c.packed(n, 1);
    // Checked before the optional tables, whose sizes come from counts in the block itself.
    if (c.failed()) return kMapErrFormat;

    // The bit that announced bit set F also announces the restriction dictionary. Reset leaves
    // groupByte_ at 0, so without flag 0x20 there is none.
    if (groupByte_ & 0x80) {
        c.align(2);
        const uint16_t r = c.u16le();
        dict_.present = true;
        dict_.entries = r & 0x3FFF;
        dict_.classes = c.u16le();
        dict_.records = c.u16le();
        dict_.links = TakeNumbers(c, dict_.entries, oneByteLinks_);
        // With fewer than two classes the block stores neither class numbers nor first records;
        // GetLinkRestrictions then gives an entry the whole record list.
        if (dict_.classes >= 2) {
            dict_.classOf = c.packed(dict_.entries, static_cast<unsigned>(PackedBitsFor(dict_.classes)));
            dict_.firstRecord = c.packed(dict_.classes, static_cast<unsigned>(PackedBitsFor(dict_.records)));
        }
        c.align(4);
        dict_.codes = c.array<uint32_t>(dict_.records);
        if (r & 0x8000) {
            const uint16_t keyCount = c.u16le();
            dict_.keys = c.array<uint16_t>(keyCount);
            dict_.keyValues = c.array<uint16_t>(keyCount);
        }
        if (r & 0x4000) {
            dict_.hasConditions = true;
            dict_.conditionCount = c.u8();
            // The wider width lets a record store a number equal to conditionCount, which is one
            // past the last condition record.
            dict_.conditionOf =
                c.packed(dict_.records, static_cast<unsigned>(PackedWidthFor(dict_.conditionCount)));
            dict_.conditionRecords = c.records(dict_.conditionCount, 3);
        }
    }
    if (flags_ & 0x4000) {
        c.align(2);
        const uint16_t k = c.u16le();
        codes_.count = k & 0x7FFF;
        codes_.links = TakeNumbers(c, codes_.count, oneByteLinks_);
        c.align(2);
        codes_.codes = c.array<uint16_t>(codes_.count);
        if (k & 0x8000) {
            const uint16_t keyCount = c.u16le();
            codes_.keys = c.array<uint16_t>(keyCount);
            codes_.values = c.array<uint16_t>(keyCount);
        }
    }
    if (flags_ & 0x8000) {
        c.align(2);
        const uint16_t s = c.u16le();
        seq_.count = s & 0x3FFF;
        seq_.steps = c.u16le();
        seq_.values = c.array<uint16_t>(seq_.count);
        seq_.firstStep = c.array<uint16_t>(seq_.count);
        seq_.stepRecords = c.records(seq_.steps, 4);
        // The map type takes part in the layout here: for other types these tables are not read
        // even if the bit is set.
        if ((mapType_ == 1 || mapType_ == 4) && (s & 0x4000)) {
            seq_.valueBits = c.packed(seq_.count, 1);
            c.align(2);
            const uint16_t valueCount = c.u16le();
            seq_.valueKeys = c.array<uint16_t>(valueCount);
            c.align(4);
            seq_.values32 = c.array<uint32_t>(valueCount);
        }
        if (s & 0x8000) {
            const uint16_t keyCount = c.u16le();
            seq_.keys = c.array<uint16_t>(keyCount);
            seq_.keyValues = c.array<uint16_t>(keyCount);
        }
    }
    if (flags_ & 0x200) {
        c.align(2);
        timeK_.words = c.array<uint16_t>(c.u16le());
        timeK_.records = c.u16le() & 0x1FFF;
        c.align(4);
        timeK_.recordBytes = c.records(timeK_.records, 12);
    }
    // An absent table still takes one byte, the single value shared by the level's links. A
    // present one starts with a byte holding the length in its top five bits and the index width
    // in its low two: 0x1A means 3 values and 2-bit indexes.
    const auto readValues = [&](ValueTable& t, bool present) {
        t.present = present;
        if (!present) {
            t.single = c.u8();
            return;
        }
        const uint8_t v = c.u8();
        t.length = v >> 3;
        const unsigned w = v & 3;
        t.values = c.array<uint8_t>(t.length);
        if (w != 0) t.index = c.packed(n, w);
    };
    readValues(valueA_, flags_ & 0x2000);
    readValues(valueB_, flags_ & 0x1000);
    if (flags2_ & 0x8000) {
        valuePCount_ = c.u8();
        valuesP_ = c.array<uint16_t>(valuePCount_);
        valuePIndex_ = c.packed(n, static_cast<unsigned>(PackedBitsFor(valuePCount_)));
    }
    if (c.failed()) return kMapErrFormat;
    parsed_ = true;
    return kMapOk;
}

uint16_t RoadNetLevel::LengthWord(uint32_t i) const {
    return HoldsLink(i) ? lengths_[i - levelRange_.firstLink] : 0;
}

uint16_t RoadNetLevel::StartNodeEntry(uint32_t i) const {
    return HoldsLink(i) ? startNodes_[i - levelRange_.firstLink] : 0;
}

uint16_t RoadNetLevel::EndNodeEntry(uint32_t i) const {
    return HoldsLink(i) ? endNodes_[i - levelRange_.firstLink] : 0;
}

uint8_t RoadNetLevel::AttrByte(uint32_t i) const {
    return HoldsLink(i) ? attrs_[i - levelRange_.firstLink] : 0;
}

int RoadNetLevel::GetLinkLevelBit(uint32_t i) const {
    if (levelBits_.present()) return Bit(levelBits_, i);
    return levelBitDefault_;
}

// Walks down from the highest group and takes the first non-empty one that starts at or before the
// node. With sizes 2, 3, 0, 4, local node 5 is in group 3 and local node 4 in group 1. Empty
// groups must be skipped because their start equals that of a neighbour. The result 0 means group
// 0 or a node not held here.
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
    return armTables_[gi][at];
}

// The result points into scratch_, which the next call overwrites, so copy the entries before
// asking for another node. The limit kMaxStepArms is checked before the buffer is filled.
const uint16_t* RoadNetLevel::GetNodeLinks(uint32_t n, int g) {
    if (g < 2 || g > kMaxStepArms || g > groupCount_ || !HoldsNode(n)) return nullptr;
    const uint32_t local = LocalNode(n);
    const size_t gi = static_cast<size_t>(g);
    const bool inGroup = local >= groupFirst_[gi] && local - groupFirst_[gi] < groupNodes_[gi];
    // A node of another group has no entries here: all read 0.
    const size_t at = inGroup ? size_t{local - groupFirst_[gi]} * gi : 0;
    for (size_t k = 0; k < gi; ++k) scratch_[k] = inGroup ? armTables_[gi][at + k] : 0;
    return scratch_.data();
}

// Group 0 comes first in the numbering, so the local node number is directly the entry's position.
// 0xFFFF stands for a node without an entry.
uint32_t RoadNetLevel::GetTileEdgeEntry(uint32_t n) const {
    if (!HoldsNode(n)) return 0xFFFF;
    const uint32_t local = LocalNode(n);
    if (local >= groupNodes_[0]) return 0xFFFF;
    return edgeEntries_[local];
}

// Returns the start of the node's own run of turn bytes: the third node of group 4 starts at byte
// 2 * 6 = 12. Null means the node is not in group g.
const uint8_t* RoadNetLevel::GetTurnTable(uint32_t n, int g) const {
    if (!HoldsNode(n) || g < 2 || g > groupCount_) return nullptr;
    const uint32_t local = LocalNode(n);
    const size_t gi = static_cast<size_t>(g);
    if (local < groupFirst_[gi] || local - groupFirst_[gi] >= groupNodes_[gi]) return nullptr;
    // Inside the table: the node is one of the group's, each holding
    // g(g - 1)/2 bytes.
    return turnTables_[gi].bytes().data() +
           (local - groupFirst_[gi]) * static_cast<uint32_t>(g * (g - 1) / 2);
}

}  // namespace nav
