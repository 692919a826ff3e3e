// Guidance-info blocks: turn pairs, speed limits, signposts, lanes,
// junction views and conditional records of one tile.
//
//    0 byte parts (7 index array, 6 turn pairs, 0 speed, 1 signposts,
//      2 lanes, 3 extra)  1 u32 L (lanes, else extra, else end at 4 + L)
//    [align 2: u16 n, n x u16]  [align 2: u16 n, n x 4-byte pairs, n bytes]
//    [byte S, (0x2000: byte 0), S x 2 bytes, packed index of w(S) bits]
//    [align 2: u16 R | 0x8000 words, u16 T, (align 4: R x u32), R x 12-byte
//     records, T bytes sign data, (align 2 for 2-byte characters) texts]
//    lanes: align 2, 6 x u16 counts, 10-byte entries, u16 lane list, lane
//     values (0x2004: align 4, u32; else u16), u16 direction-record list,
//     slot masks, align 4, u32 direction records, u32 connection words
//    extra: byte F, [align 2: junction views], [align 2: conditions]
// w(n) = binary digits of n, 2 for n = 0.
#include <algorithm>
#include <map>

#include "writers/byte_sink.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

// Width for an index whose entries run from 0 to n, where n itself can stand for "none": the
// binary digits of n are enough. With n = 5 the entries 0 to 5 take 3 bits each.
unsigned CountWidth(uint32_t n) { return n == 0 ? 2 : BitsFor(n); }

// Sign data and texts are gathered in sinks of their own first, because the records that precede
// them in the block hold offsets into both, and the size of the sign data is written ahead of the
// records. The stable sort keeps signs with the same linkAfter in their given order.
void WriteSignposts(ByteSink& s, const GuidanceTile& t, int width) {
    std::vector<Signpost> signs = t.signposts;
    std::stable_sort(signs.begin(), signs.end(),
                     [](const Signpost& a, const Signpost& b) { return a.linkAfter < b.linkAfter; });
    ByteSink data;
    ByteSink texts;
    std::vector<std::array<uint16_t, 6>> records;
    uint32_t textChars = 0;
    for (const Signpost& sp : signs) {
        const size_t n1 = sp.groups[0].size(), n2 = sp.groups[1].size();
        const size_t n3 = sp.groups[2].size(), n4 = sp.groups[3].size();
        // The record's count word has two bits for each of the first two groups and three bits for
        // each of the last two. The highest value of a field, 3 or 7, therefore means that the
        // real count is a byte in the sign data, and a count equal to it must be escaped too.
        const bool esc[4] = {n1 >= 3, n2 >= 3, n3 >= 7, n4 >= 7};
        const size_t counts[4] = {n1, n2, n3, n4};
        // Both offsets are stored in 16 bits, so they are checked before the casts below can cut
        // them.
        NAV_CHECK(data.pos() <= 0xFFFF && textChars <= 0xFFFF);
        const uint16_t dataAt = static_cast<uint16_t>(data.pos());
        for (int g = 0; g < 4; ++g) {
            if (esc[g]) {
                NAV_CHECK(counts[g] <= 255);
                data.u8(static_cast<uint32_t>(counts[g]));
            }
        }
        for (const auto& group : sp.groups) {
            for (const SignItem& it : group) {
                NAV_CHECK(it.length >= 0 && it.length <= 63);
                // One byte per item: the low six bits hold the text length in characters, the top
                // two hold the item's high value. This is why a length may not pass 63.
                data.u8(static_cast<uint32_t>(it.length) | (uint32_t{it.high & 3u} << 6));
            }
        }
        std::vector<uint32_t> bits;
        // Only the second and fourth groups carry a third flag. Their bits follow the item bytes,
        // in the same group and item order.
        for (const SignItem& it : sp.groups[1]) bits.push_back(it.third ? 1 : 0);
        for (const SignItem& it : sp.groups[3]) bits.push_back(it.third ? 1 : 0);
        data.packed(bits, 1);
        // This offset counts characters, not bytes: with a width of 2, offset 10 lies 20 bytes
        // into the texts. The size check below keeps the characters and bytes in step.
        const uint16_t textAt = static_cast<uint16_t>(textChars);
        for (const auto& group : sp.groups) {
            for (const SignItem& it : group) {
                NAV_CHECK(it.text.size() == size_t(it.length) * size_t(width));
                texts.bytes(it.text);
                textChars += static_cast<uint32_t>(it.length);
            }
        }
        // From the lowest bit: three bits of the fourth count, three of the third, two of the
        // second, two of the first, then six of code page. Counts 2, 3, 0 and 9 with code page 0
        // give 0x2C7, and the sign data then begins with the bytes 3 and 9.
        const uint16_t c = static_cast<uint16_t>(((esc[0] ? 3 : n1) << 8) | ((esc[1] ? 3 : n2) << 6) |
                                                 ((esc[2] ? 7 : n3) << 3) | (esc[3] ? 7 : n4) |
                                                 (uint32_t{sp.codePage & 0x3Fu} << 10));
        records.push_back({sp.linkAfter,
                           static_cast<uint16_t>(static_cast<uint8_t>(sp.columnOffset) |
                                                 (static_cast<uint8_t>(sp.rowOffset) << 8)),
                           sp.wordBefore, dataAt, textAt, c});
    }
    // The count has only 15 bits, since bit 15 tells whether the 32-bit record words follow.
    NAV_CHECK(signs.size() <= 0x7FFF && data.pos() <= 0xFFFF);
    s.align(2);
    s.u16(static_cast<uint32_t>(signs.size()) | (t.withRecordWords ? 0x8000 : 0));
    s.u16(static_cast<uint32_t>(data.pos()));
    if (t.withRecordWords) {
        s.align(4);
        // The words are matched to the records by position alone, so both loops must walk the same
        // sorted list.
        for (const Signpost& sp : signs) s.u32(sp.recordWord);
    }
    for (const auto& r : records) {
        for (uint16_t v : r) s.u16(v);
    }
    s.bytes(data.data());
    if (width == 2) s.align(2);
    s.bytes(texts.data());
}

// Each entry becomes a row of five 16-bit words that points into flat lists shared by all entries.
// The lists are built first because their sizes stand before the rows. Lanes are reached in two
// steps: the row gives a run in laneList, and laneList gives indexes into the distinct values.
void WriteLanes(ByteSink& s, const GuidanceTile& t, uint16_t version) {
    std::vector<LaneEntry> entries = t.lanes;
    std::stable_sort(entries.begin(), entries.end(), [](const LaneEntry& a, const LaneEntry& b) {
        // Only the low 14 bits order the entries; words that differ just in the top two bits keep
        // their given order.
        return (a.word & 0x3FFF) < (b.word & 0x3FFF);
    });
    std::vector<uint32_t> values;
    std::map<uint32_t, uint16_t> valueAt;
    std::vector<uint16_t> laneList, dirList;
    std::vector<uint8_t> slotMasks;
    std::vector<uint32_t> dirRecords, conn;
    std::vector<std::array<uint16_t, 5>> rows;
    for (const LaneEntry& e : entries) {
        // The limits follow from the packed count word of the row: five bits for values, five for
        // directions and six for connections.
        NAV_CHECK(e.values.size() <= 31 && e.directions.size() <= 31 && e.connections.size() <= 63);
        const uint16_t firstLane = static_cast<uint16_t>(laneList.size());
        for (uint32_t v : e.values) {
            // Narrowing comes before the lookup, so values that differ only in dropped bits share
            // one slot. Stored values A, B, A add A and B once to an empty table and append 0, 1,
            // 0 to laneList.
            const uint32_t stored = version == 0x2004 ? v : NarrowLaneValue(v);
            const auto [it, isNew] = valueAt.emplace(stored, static_cast<uint16_t>(values.size()));
            if (isNew) values.push_back(stored);
            laneList.push_back(it->second);
        }
        const uint16_t firstDir = static_cast<uint16_t>(dirList.size());
        for (const LaneDirectionRecord& d : e.directions) {
            dirList.push_back(static_cast<uint16_t>(dirRecords.size()));
            slotMasks.push_back(d.slotMask);
            // The lane mask takes 28 bits and the directions the top two bits.
            dirRecords.push_back((d.laneMask & 0x0FFFFFFF) | (uint32_t{d.directions & 3u} << 30));
        }
        const uint16_t firstConn = static_cast<uint16_t>(conn.size());
        for (const LaneConnection& c : e.connections) {
            NAV_CHECK(c.links.size() <= 15);
            // A connection is a header word, with its link count in the top four bits, followed by
            // one word per link. firstConn is thus an index of words, and reaching the second
            // connection means stepping over the links of the first.
            conn.push_back((c.laneMask & 0x0FFFFFFF) | (static_cast<uint32_t>(c.links.size()) << 28));
            for (const auto& l : c.links) {
                conn.push_back(static_cast<uint8_t>(l.columnOffset) | (uint32_t{static_cast<uint8_t>(l.rowOffset)} << 8) |
                               (uint32_t{l.word} << 16));
            }
        }
        rows.push_back({e.word,
                        static_cast<uint16_t>((e.values.size() << 11) | (e.directions.size() << 6) |
                                              e.connections.size()),
                        firstLane, firstDir, firstConn});
    }
    NAV_CHECK(entries.size() <= 0x3FFF && laneList.size() <= 0xFFFF && conn.size() <= 0xFFFF);
    s.u16(static_cast<uint32_t>(entries.size()) | (t.withLaneTail ? 0x8000 : 0));
    s.u16(static_cast<uint32_t>(laneList.size()));
    s.u16(static_cast<uint32_t>(values.size()));
    s.u16(static_cast<uint32_t>(dirList.size()));
    s.u16(static_cast<uint32_t>(slotMasks.size()));
    s.u16(static_cast<uint32_t>(conn.size()));
    for (const auto& r : rows) {
        for (uint16_t v : r) s.u16(v);
    }
    for (uint16_t v : laneList) s.u16(v);
    if (version == 0x2004) {
        s.align(4);
        for (uint32_t v : values) s.u32(v);
    } else {
        for (uint32_t v : values) s.u16(v);
    }
    for (uint16_t v : dirList) s.u16(v);
    s.bytes(slotMasks);
    // The slot masks are single bytes, so their number can leave the position off the four-byte
    // boundary that the 32-bit lists start on.
    s.align(4);
    for (uint32_t v : dirRecords) s.u32(v);
    for (uint32_t v : conn) s.u32(v);
    if (t.withLaneTail) s.u16(0);
}

// Needs at least one view, since the link range comes from the first and last after sorting. The
// index has one entry for every link in that range, not just for those with a view.
void WriteViews(ByteSink& s, const GuidanceTile& t, int mapType) {
    std::vector<JunctionViewRecord> views = t.views;
    std::stable_sort(views.begin(), views.end(), [](const JunctionViewRecord& a, const JunctionViewRecord& b) {
        return a.linkBefore < b.linkBefore;
    });
    const uint16_t first = views.front().linkBefore;
    const uint32_t covered = uint32_t{views.back().linkBefore} - first + 1;
    const unsigned w = std::min(CountWidth(static_cast<uint32_t>(views.size())), 14u);
    // All ones marks a link without a view. Views at links 10, 12 and 12 cover 3 links with 2-bit
    // entries: 0, 3, 1.
    const uint32_t none = (1u << w) - 1;
    std::vector<uint32_t> start(covered, none);
    // Walking backwards lets the lowest view number win for a link with several views; the others
    // follow it directly in sorted order.
    for (size_t k = views.size(); k-- > 0;) start[views[k].linkBefore - first] = static_cast<uint32_t>(k);
    NAV_CHECK(views.size() <= 0x3FFF);
    s.align(2);
    s.u16(static_cast<uint32_t>(views.size()));
    s.u16(first);
    s.u16(covered);
    s.u16(static_cast<uint32_t>(t.viewData.size()));
    s.packed(start, w);
    s.align(2);
    const size_t size = mapType == 2 ? 20 : 22;
    for (const auto& v : views) {
        NAV_CHECK(v.raw.size() == size);
        s.bytes(v.raw);
    }
    if (mapType == 2) s.bytes(t.viewData);
}

// Needs at least one condition. Unlike the index of the views, this one marks an uncovered link
// with the condition count: links 5, 5 and 8 give the entries 0, 3, 3, 2.
void WriteConditions(ByteSink& s, const GuidanceTile& t) {
    std::vector<GuidanceConditionSpec> conds = t.conditions;
    std::stable_sort(conds.begin(), conds.end(),
                     [](const GuidanceConditionSpec& a, const GuidanceConditionSpec& b) { return a.link < b.link; });
    NAV_CHECK(conds.size() <= 0x7FFF);
    const uint16_t first = conds.front().link;
    const uint32_t covered = uint32_t{conds.back().link} - first + 1;
    const uint32_t c = static_cast<uint32_t>(conds.size());
    std::vector<uint32_t> index(covered, c);
    for (size_t k = conds.size(); k-- > 0;) index[conds[k].link - first] = static_cast<uint32_t>(k);
    bool timed = false;
    for (const auto& d : conds) timed |= d.timeDomain >= 0;
    s.align(2);
    s.u16(c | (timed ? 0x8000 : 0));
    s.u16(first);
    s.u16(covered);
    for (size_t k = 0; k < conds.size(); ++k) {
        uint16_t d = conds[k].descriptor & 0x3FFF;
        // Bit 15 says that the condition has a time domain, bit 14 that the next condition belongs
        // to the same link. The index names only the first of a run, so bit 14 is what leads to
        // the rest; it depends on the sort by link.
        if (conds[k].timeDomain >= 0) d |= 0x8000;
        if (k + 1 < conds.size() && conds[k + 1].link == conds[k].link) d |= 0x4000;
        s.u16(d);
    }
    for (const auto& d : conds) {
        s.u8(d.valueA);
        s.u8(d.valueB);
    }
    s.packed(index, CountWidth(c));
    if (timed) {
        s.align(2);
        // Timed conditions are listed as two parallel arrays, first their numbers in rising order,
        // then their time domains. A negative time domain means none.
        std::vector<std::pair<uint16_t, uint16_t>> map;
        for (size_t k = 0; k < conds.size(); ++k) {
            if (conds[k].timeDomain >= 0) map.push_back({static_cast<uint16_t>(k), static_cast<uint16_t>(conds[k].timeDomain)});
        }
        s.u16(static_cast<uint32_t>(map.size()));
        for (const auto& m : map) s.u16(m.first);
        for (const auto& m : map) s.u16(m.second);
    }
}

}  // namespace

// Keeps bits 0 to 9 in place, moves bits 15 to 17 down to 10 and bits 29 to 31 down to 13, and
// drops the others. For example 0x20008001 becomes 0x2401.
uint16_t NarrowLaneValue(uint32_t v) {
    return static_cast<uint16_t>((v & 0x3FF) | (((v >> 15) & 7) << 10) | (((v >> 29) & 7) << 13));
}

// Writes the parts in their fixed order. The flag byte is settled before any part is written, and
// each condition used for a flag must match the one that writes its part.
std::vector<uint8_t> BuildGuidanceBlock(const GuidanceTile& t, uint16_t version, int width, int mapType) {
    bool withSpeed = !t.speedPairs.empty();
    for (int v : t.speedOf) withSpeed |= v >= 0;
    const bool withExtra = !t.views.empty() || !t.conditions.empty();
    uint8_t parts = 0;
    if (t.withIndexArray) parts |= 0x80;
    if (!t.pairs.empty()) parts |= 0x40;
    if (withSpeed) parts |= 0x01;
    if (!t.signposts.empty()) parts |= 0x02;
    if (!t.lanes.empty()) parts |= 0x04;
    if (withExtra) parts |= 0x08;
    ByteSink s;
    s.u8(parts);
    // Holds the place of L, which is filled in at offset 1 once the position it names is known.
    s.u32(0);
    if (t.withIndexArray) {
        s.align(2);
        s.u16(static_cast<uint32_t>(t.indexArray.size()));
        for (uint16_t v : t.indexArray) s.u16(v);
    }
    if (!t.pairs.empty()) {
        s.align(2);
        s.u16(static_cast<uint32_t>(t.pairs.size()));
        for (const auto& p : t.pairs) {
            s.u16(p.inWord);
            s.u16(p.outWord);
        }
        for (const auto& p : t.pairs) s.u8(p.byte);
    }
    if (withSpeed) {
        NAV_CHECK(t.speedPairs.size() <= 255);
        const uint32_t count = static_cast<uint32_t>(t.speedPairs.size());
        s.u8(count);
        if (version == 0x2000) s.u8(0);
        for (const auto& p : t.speedPairs) {
            s.u8(p[0]);
            s.u8(p[1]);
        }
        // Links without a speed pair hold the pair count. Entries of speedOf beyond the tile's
        // links are ignored.
        std::vector<uint32_t> index(t.links, count);
        for (size_t l = 0; l < t.speedOf.size() && l < index.size(); ++l) {
            if (t.speedOf[l] >= 0) index[l] = static_cast<uint32_t>(t.speedOf[l]);
        }
        s.packed(index, CountWidth(count));
    }
    if (!t.signposts.empty()) WriteSignposts(s, t, width);
    if (!t.lanes.empty()) {
        s.align(2);
        // Set after the alignment, so that 4 + L is exactly where the lane counts begin.
        s.put32At(1, static_cast<uint32_t>(s.pos() - 4));
        WriteLanes(s, t, version);
    }
    if (withExtra) {
        // With lanes present L already points at them, and the extra part simply follows their
        // end.
        if (t.lanes.empty()) s.put32At(1, static_cast<uint32_t>(s.pos() - 4));
        s.u8((t.views.empty() ? 0 : 0x02) | (t.conditions.empty() ? 0 : 0x04));
        if (!t.views.empty()) WriteViews(s, t, mapType);
        if (!t.conditions.empty()) WriteConditions(s, t);
    }
    // With neither part L leads to the end of the block: an empty tile is 5 bytes long and has L =
    // 1.
    if (t.lanes.empty() && !withExtra) s.put32At(1, static_cast<uint32_t>(s.pos() - 4));
    return s.take();
}

}  // namespace nav::cardbuilder
