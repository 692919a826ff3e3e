/*
 * Turns level structures and map header fields into the byte blocks of a road map, appending field
 * after field to an Out buffer. Flags and counts written ahead of the data say which optional
 * parts follow and how long they are, so the order of the writes is itself the format and must not
 * change. Padding is counted from the start of the block. Arrays that run parallel to the links
 * are written for exactly n links when they go through the bit packers, whatever length they have.
 */
#include "nav/cardbuilder/road_block_writer.h"

#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

// Wider numbers are built from U8, low byte first, so the result does not depend on the byte order
// of the host.
class Out {
public:
    void U8(uint32_t v) { b_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Align(size_t to) {
        while (b_.size() % to != 0) U8(0);
    }
    // One bit per link, link 0 in the lowest bit of the first byte. Links past the end of perLink
    // count as 0 and entries past n are ignored, so the length is (n + 7) / 8 bytes in every case.
    void Bits(const std::vector<uint8_t>& perLink, size_t n) {
        std::vector<uint8_t> bytes((n + 7) / 8, 0);
        for (size_t k = 0; k < n && k < perLink.size(); ++k) {
            if (perLink[k]) bytes[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
        }
        b_.insert(b_.end(), bytes.begin(), bytes.end());
    }
    // Fields follow each other without gaps, lowest bit first, and may cross a byte: with 3 bits,
    // value 2 takes bits 6 and 7 of byte 0 and bit 0 of byte 1. Higher bits of a value are dropped
    // silently, so the caller must pick a sufficient width.
    void Packed(const std::vector<uint32_t>& values, size_t n, int bits) {
        std::vector<uint8_t> bytes((n * bits + 7) / 8, 0);
        for (size_t k = 0; k < n && k < values.size(); ++k) {
            for (int b = 0; b < bits; ++b) {
                if ((values[k] >> b) & 1) {
                    const size_t bit = k * bits + b;
                    bytes[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
                }
            }
        }
        b_.insert(b_.end(), bytes.begin(), bytes.end());
    }
    // The one-byte form keeps a six-bit number and moves bits 15-14 down to bits 7-6: 0x8005
    // becomes 0x85. Numbers of 64 and up cannot be written this way.
    void Entry(uint16_t v, bool oneByte) {
        if (oneByte) {
            NAV_CHECK((v & 0x3FFF) < 64);
            U8((v & 0x3F) | ((v >> 8) & 0xC0));
        } else {
            U16(v);
        }
    }
    std::vector<uint8_t>& bytes() { return b_; }

private:
    std::vector<uint8_t> b_;
};

// The width for an index below x, so x itself need not fit: 5 classes have indexes 0 to 4 and take
// 3 bits. Above 256 it jumps to 16; widths from 9 to 15 are not used.
int IndexBits(uint32_t x) {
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

// Here the width must hold x itself, up to the cap of 8 bits: 4 gives 3 bits, where IndexBits
// gives 2. A field can thus take x + 1 different values.
int WidthFor(uint32_t x) {
    int w = 1;
    while (w < 8 && x >= (1u << w)) ++w;
    return w;
}

// An absent table costs one byte, the value all links share. A present one starts with its value
// count in bits 7-3 and index width in the low bits, hence the limits of 31 values and 3 bits.
// With width 0 no indexes are written.
void PutValues(Out& o, const NetValueTable& t, size_t n) {
    if (!t.present) {
        o.U8(t.single);
        return;
    }
    NAV_CHECK(t.values.size() < 32 && t.indexWidth < 4);
    o.U8(static_cast<uint32_t>(t.values.size() << 3) | t.indexWidth);
    for (uint8_t v : t.values) o.U8(v);
    if (t.indexWidth != 0) o.Packed(t.index, n, t.indexWidth);
}

}  // namespace

// The 24-bit value has first in bits 23-21, second in 20-15 and third in 14-0, and goes out low
// byte first. Excess bits are masked off without a check.
std::array<uint8_t, 3> ConditionRecord(uint8_t first, uint8_t second, uint16_t third) {
    const uint32_t v = (uint32_t{first & 7u} << 21) | (uint32_t{second & 0x3Fu} << 15) | (third & 0x7FFFu);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
}

// Bits 11-8 hold the month, 15-12 the type, 20-16 the day or week and 31-21 the minute; the low
// byte stays 0. Month 3, type 1, day 5 and minute 120 give 0x0F051300.
uint32_t ZoneRuleWord(int month, int type, int dayOrWeek, int minute) {
    return (uint32_t(month & 0xF) << 8) | (uint32_t(type & 0xF) << 12) | (uint32_t(dayOrWeek & 0x1F) << 16) |
           (uint32_t(minute & 0x7FF) << 21);
}

std::vector<uint8_t> BuildNetLevelBlock(const NetLevelBlock& b, int mapType) {
    const size_t n = b.lengths.size();
    NAV_CHECK(b.startNodes.size() == n && b.endNodes.size() == n && b.attrs.size() == n);
    // The number of groups is stored less one in four bits, so there must be 1 to 16.
    NAV_CHECK(!b.groups.empty() && b.groups.size() <= 16);
    // Any part announced in the byte m, the dictionary included, forces that byte; without flag
    // 0x20 a reader would not expect it.
    const bool groupByte = b.groupByte || !b.bitF.empty() || !b.bitG.empty() || !b.twoBitM.empty() ||
                           !b.bitH.empty() || b.dictionary.has_value();
    uint16_t flags = static_cast<uint16_t>(b.groups.size() - 1);
    if (!b.bitB.empty()) flags |= 0x10;
    if (groupByte) flags |= 0x20;
    if (!b.levelBits.empty()) flags |= 0x40;
    if (b.levelBitDefault) flags |= 0x80;
    if (b.timeTable) flags |= 0x200;
    if (!b.bitD.empty()) flags |= 0x400;
    if (!b.bitE.empty()) flags |= 0x800;
    if (b.valueB.present) flags |= 0x1000;
    if (b.valueA.present) flags |= 0x2000;
    if (b.codes) flags |= 0x4000;
    if (b.sequences) flags |= 0x8000;
    uint16_t flags2 = 0;
    if (b.oneByteLinkNumbers) flags2 |= 1;
    if (b.oneByteNodes) flags2 |= 2;
    if (b.oneByteArms) flags2 |= 4;
    if (b.levelFlag) flags2 |= 8;
    if (b.valueP) flags2 |= 0x8000;

    Out o;
    o.U16(flags);
    o.U16(flags2);
    // A group's index is its nodes' arm count. Group 1 appears only here, as a size: no data are
    // written for its nodes.
    for (const auto& g : b.groups) o.U16(static_cast<uint32_t>(g.size()));
    for (uint16_t v : b.lengths) o.U16(v);
    for (uint16_t v : b.startNodes) o.Entry(v, b.oneByteNodes);
    for (uint16_t v : b.endNodes) o.Entry(v, b.oneByteNodes);
    for (uint8_t v : b.attrs) o.U8(v);
    uint8_t m = 0;
    // A dictionary sets the bit even if bitF is empty; Bits then writes all zeros, which keeps the
    // following parts in place.
    if (!b.bitF.empty() || b.dictionary) m |= 0x80;
    if (!b.bitG.empty()) m |= 0x40;
    if (!b.twoBitM.empty()) m |= 0x20;
    if (!b.bitH.empty()) m |= 0x10;
    if (groupByte) {
        o.U8(m);
        if (m & 0x80) o.Bits(b.bitF, n);
        if (m & 0x40) {
            o.Bits(b.bitG, n);
            std::vector<uint32_t> two(b.twoBitG.begin(), b.twoBitG.end());
            o.Packed(two, n, 2);
        }
        if (m & 0x20) {
            std::vector<uint32_t> two(b.twoBitM.begin(), b.twoBitM.end());
            o.Packed(two, n, 2);
        }
        if (m & 0x10) o.Bits(b.bitH, n);
    }
    if (!b.bitD.empty()) o.Bits(b.bitD, n);
    if (!b.levelBits.empty()) o.Bits(b.levelBits, n);
    o.Align(2);
    // Nodes of group 0 have a single 16-bit entry, which is why the padding to an even position
    // comes first.
    for (const NetNode& node : b.groups[0]) o.U16(node.edgeEntry);
    // In each group the arms of all its nodes come before the turns of any.
    for (size_t g = 2; g < b.groups.size(); ++g) {
        for (const NetNode& node : b.groups[g]) {
            NAV_CHECK(node.arms.size() == g);
            for (uint16_t a : node.arms) o.Entry(a, b.oneByteArms);
        }
        for (const NetNode& node : b.groups[g]) {
            // One nibble per ordered pair of different arms. g * (g - 1) is even, so a node's
            // turns fill whole bytes: 3 arms give 6 nibbles in 3 bytes. Missing turns are written
            // as 0.
            const size_t nibbles = g * (g - 1);
            for (size_t k = 0; k < nibbles; k += 2) {
                const uint8_t lo = k < node.turns.size() ? node.turns[k] & 0xF : 0;
                const uint8_t hi = k + 1 < node.turns.size() ? node.turns[k + 1] & 0xF : 0;
                o.U8(lo | (hi << 4));
            }
        }
    }
    if (!b.bitB.empty()) o.Bits(b.bitB, n);
    if (!b.bitE.empty()) o.Bits(b.bitE, n);

    if (b.dictionary) {
        const NetDictionary& d = *b.dictionary;
        o.Align(2);
        // The entry count has 14 bits; the upper two announce the keys and the conditions that
        // follow the records.
        uint16_t r = static_cast<uint16_t>(d.linkNumbers.size() & 0x3FFF);
        if (!d.keys.empty()) r |= 0x8000;
        if (d.hasConditions) r |= 0x4000;
        o.U16(r);
        o.U16(d.classes);
        o.U16(static_cast<uint32_t>(d.records.size()));
        for (uint16_t v : d.linkNumbers) o.Entry(v, b.oneByteLinkNumbers);
        if (d.classes >= 2) {
            o.Packed(d.classOf, d.linkNumbers.size(), IndexBits(d.classes));
            // The first-record numbers are below the record count, so that count sets their width,
            // as the class count does for classOf.
            o.Packed(d.classFirst, d.classes, IndexBits(static_cast<uint32_t>(d.records.size())));
        }
        o.Align(4);
        for (uint32_t v : d.records) o.U32(v);
        if (!d.keys.empty()) {
            o.U16(static_cast<uint32_t>(d.keys.size()));
            // The pairs are stored as two columns, all record numbers and then all second values.
            for (const auto& kv : d.keys) o.U16(kv.first);
            for (const auto& kv : d.keys) o.U16(kv.second);
        }
        if (d.hasConditions) {
            o.U8(static_cast<uint32_t>(d.conditions.size()));
            // WidthFor leaves room for the condition count itself as a value, one more than the
            // indexes alone need.
            o.Packed(d.conditionOf, d.records.size(), WidthFor(static_cast<uint32_t>(d.conditions.size())));
            for (const auto& c : d.conditions) {
                for (uint8_t x : c) o.U8(x);
            }
        }
    }
    if (b.codes) {
        const NetCodeTable& c = *b.codes;
        o.Align(2);
        o.U16(static_cast<uint32_t>(c.linkNumbers.size()) | (c.withTableC ? 0x8000 : 0));
        for (uint16_t v : c.linkNumbers) o.Entry(v, b.oneByteLinkNumbers);
        o.Align(2);
        for (uint16_t v : c.codes) o.U16(v);
        if (c.withTableC) {
            o.U16(static_cast<uint32_t>(c.tableC.size()));
            for (const auto& kv : c.tableC) o.U16(kv.first);
            for (const auto& kv : c.tableC) o.U16(kv.second);
        }
    }
    if (b.sequences) {
        const NetSequences& s = *b.sequences;
        // The flag bit below follows withValues on any map type, but the value bitmap and the
        // 32-bit values go out only on map types 1 and 4.
        const bool values = s.withValues && (mapType == 1 || mapType == 4);
        o.Align(2);
        o.U16(static_cast<uint32_t>(s.values.size() & 0x3FFF) | (s.withValues ? 0x4000 : 0) |
              (s.withTableD ? 0x8000 : 0));
        o.U16(static_cast<uint32_t>(s.steps.size()));
        for (uint16_t v : s.values) o.U16(v);
        for (uint16_t v : s.firstStep) o.U16(v);
        for (const auto& st : s.steps) {
            o.U8(static_cast<uint8_t>(st.dColumn));
            o.U8(static_cast<uint8_t>(st.dRow));
            o.U16(st.word);
        }
        if (values) {
            o.Bits(s.valueBit, s.values.size());
            o.Align(2);
            o.U16(static_cast<uint32_t>(s.values32.size()));
            for (const auto& kv : s.values32) o.U16(kv.first);
            o.Align(4);
            for (const auto& kv : s.values32) o.U32(kv.second);
        }
        if (s.withTableD) {
            o.U16(static_cast<uint32_t>(s.tableD.size()));
            for (const auto& kv : s.tableD) o.U16(kv.first);
            for (const auto& kv : s.tableD) o.U16(kv.second);
        }
    }
    if (b.timeTable) {
        const NetTimeTable& t = *b.timeTable;
        o.Align(2);
        o.U16(static_cast<uint32_t>(t.words.size()));
        for (uint16_t w : t.words) o.U16(w);
        o.U16(static_cast<uint32_t>(t.records.size()));
        // The record count is 16 bits wide, so padding is needed before the 32-bit records.
        o.Align(4);
        for (const auto& r : t.records) {
            o.U32(r.start);
            o.U32(r.end);
            o.U32(r.invalid);
        }
    }
    PutValues(o, b.valueA, n);
    PutValues(o, b.valueB, n);
    if (b.valueP) {
        const auto& [values, index] = *b.valueP;
        o.U8(static_cast<uint32_t>(values.size()));
        for (uint16_t v : values) o.U16(v);
        o.Packed(index, n, IndexBits(static_cast<uint32_t>(values.size())));
    }
    // bytes() returns a reference to the member; without the move the vector would be copied.
    return std::move(o.bytes());
}

std::vector<uint8_t> BuildGeomLevelBlock(const GeomLevelBlock& b) {
    const size_t n = b.shapes.size();
    size_t total = 0;
    for (const auto& s : b.shapes) total += s.size();
    // Shape offsets and the total are stored in at most 16 bits, and the attribute count shares
    // its word with the bitA flag.
    NAV_CHECK(total <= 0xFFFF && b.attrBytes.size() <= n && b.attrBytes.size() < 0x4000);
    Out o;
    o.U16(static_cast<uint32_t>(b.attrBytes.size()) | (b.bitA.empty() ? 0 : 0x8000));
    o.U16(static_cast<uint32_t>(total));
    for (uint8_t a : b.attrBytes) o.U8(a);
    if (!b.bitA.empty()) o.Bits(b.bitA, n);
    // Each link's offset counts shape points, not bytes. Under 256 points in total one byte is
    // enough for all offsets, and a reader can derive that from the total. With no points the
    // offset table is left out.
    if (total != 0) {
        size_t at = 0;
        for (const auto& s : b.shapes) {
            if (total < 256) o.U8(static_cast<uint32_t>(at)); else o.U16(static_cast<uint32_t>(at));
            at += s.size();
        }
    }
    for (const auto& [x, y] : b.nodes) {
        // Two 12-bit coordinates fit three bytes: the low bytes of x and y, then both high
        // nibbles. x 0x123 and y 0x456 give 23 56 41.
        NAV_CHECK(x < 4096 && y < 4096);
        o.U8(x & 0xFF);
        o.U8(y & 0xFF);
        o.U8(((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4));
    }
    for (const auto& s : b.shapes) {
        for (const auto& [dx, dy] : s) {
            o.U8(static_cast<uint8_t>(dx));
            o.U8(static_cast<uint8_t>(dy));
        }
    }
    return std::move(o.bytes());
}

std::vector<uint8_t> NetLevelHeader(uint16_t w0, uint16_t w1, uint16_t w2, uint8_t b) {
    Out o;
    o.U16(w0);
    o.U16(w1);
    o.U16(w2);
    o.U8(b);
    return std::move(o.bytes());
}

std::vector<uint8_t> GeomLevelHeader(uint16_t maxShapePoints) {
    Out o;
    o.U16(0);
    o.U16(0);
    o.U16(maxShapePoints);
    return std::move(o.bytes());
}

std::vector<uint8_t> BuildMapHeader(const MapHeaderFields& s) {
    // Both counts go out as single bytes.
    NAV_CHECK(s.codeProperties.size() < 256 && s.zones.size() < 256);
    // Collected once in zone order, so that the shift, start and end columns below line up with
    // the running counts in the zones' bytes.
    std::vector<const HeaderZone*> rules;
    for (const auto& z : s.zones) {
        if (z.hasRule) rules.push_back(&z);
    }
    Out o;
    // The name always takes 16 bytes: longer ones are cut, shorter ones filled with zeros.
    for (size_t k = 0; k < 16; ++k) o.U8(k < s.name.size() ? static_cast<uint8_t>(s.name[k]) : 0);
    o.U16(0x2000);
    o.U8(s.mapType);
    o.U8(s.flags | (s.extended ? 0x40 : 0));
    o.U8(s.nameForm);
    o.U8(static_cast<uint32_t>(s.codeProperties.size()));
    o.U8(static_cast<uint32_t>(s.zones.size()));
    o.U8(static_cast<uint32_t>(rules.size()));
    o.U32(s.featureFlags);
    for (uint8_t p : s.codeProperties) o.U8(p);
    // A zone's byte counts the rules of the zones before it; the zone uses
    // a rule when the next byte is one higher.
    uint32_t used = 0;
    // Of three zones where only the middle one has a rule, the bytes are 0, 0, 1.
    for (const auto& z : s.zones) {
        o.U8(used);
        if (z.hasRule) ++used;
    }
    o.Align(2);
    for (const auto& z : s.zones) o.U16(static_cast<uint16_t>(z.offsetMinutes));
    for (const HeaderZone* z : rules) o.U16(static_cast<uint16_t>(z->shiftMinutes));
    o.Align(4);
    for (const HeaderZone* z : rules) o.U32(z->startRule);
    for (const HeaderZone* z : rules) o.U32(z->endRule);
    if (s.extended) {
        o.U8(s.codeLists ? 0x80 : 0);
        if (s.codeLists) {
            const HeaderCodeLists& c = *s.codeLists;
            NAV_CHECK(!c.descriptors.empty() && c.descriptors.size() <= 256);
            // Storing the count less one lets a byte cover 1 to 256 descriptors, so an empty list
            // has no coding.
            o.U8(static_cast<uint32_t>(c.descriptors.size() - 1));
            o.U16(static_cast<uint32_t>(c.codes.size()) | (c.hasConditions ? 0x8000 : 0));
            for (uint16_t d : c.descriptors) o.U16(d);
            o.Align(4);
            for (uint32_t v : c.codes) o.U32(v);
            if (c.hasConditions) {
                o.U8(static_cast<uint32_t>(c.conditions.size()));
                o.Packed(c.conditionOf, c.codes.size(), WidthFor(static_cast<uint32_t>(c.conditions.size())));
                for (const auto& r : c.conditions) {
                    for (uint8_t x : r) o.U8(x);
                }
            }
        }
    }
    return std::move(o.bytes());
}

}  // namespace nav::cardbuilder
