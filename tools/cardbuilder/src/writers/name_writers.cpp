// Character table, road-name section and link-name blocks.
#include <algorithm>
#include <map>
#include <string>

#include "writers/byte_sink.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

// ---- Character table ----
//    0 name  16 u16 0x2000  18 u16 C  20 u16 H  22 byte J  23 byte X
//   24 byte R  25 byte Q  26 u32 0  30 [u16 total, L + 1 u16 starts,
//   characters]  A: R + 1 group bytes  even: Q u16 group starts
//   K1: C keys, C values, C descriptors  E: X expansion codes, R + 1 u16
//   token counts  four: token descriptors  H + 1, J + 1 u16  token bytes

uint16_t CodeDescriptor(uint16_t firstCode, unsigned expansionIndex, unsigned furtherCodes) {
    // Arguments too large for their field are masked, not refused. First code 0x41, expansion 2
    // and one further code give 0x41 | 0x400 | 0x4000 = 0x4441.
    return static_cast<uint16_t>((firstCode & 0x1FF) | ((expansionIndex & 0x1F) << 9) | ((furtherCodes & 3) << 14));
}

// Writes the counts first and then the arrays they size, so the order of the loops below is the
// layout itself.
std::vector<uint8_t> BuildCodePageSection(const CodePageSpec& spec) {
    NAV_CHECK(!spec.rowGroups.empty() && spec.rowGroups.size() <= 256);
    NAV_CHECK(spec.tokens.size() == spec.rowGroups.size());
    NAV_CHECK(spec.expansion.size() <= 63 && !spec.hValues.empty() && !spec.jValues.empty());
    size_t keys = 0;
    for (const auto& g : spec.groups) keys += g.size();
    ByteSink s;
    // A longer name is cut at 16 bytes, and one of exactly 16 bytes has no terminating zero.
    for (size_t k = 0; k < 16; ++k) s.u8(k < spec.name.size() ? static_cast<uint8_t>(spec.name[k]) : 0);
    s.u16(0x2000);
    s.u16(static_cast<uint32_t>(keys));
    // H, J and R are stored as one less than their array's length. The checks above refuse empty
    // arrays because 0 - 1 would wrap; 256 row groups still fit a byte as 255.
    s.u16(static_cast<uint32_t>(spec.hValues.size() - 1));
    s.u8(static_cast<uint32_t>(spec.jValues.size() - 1));
    s.u8(static_cast<uint32_t>(spec.expansion.size()));
    s.u8(static_cast<uint32_t>(spec.rowGroups.size() - 1));
    s.u8(static_cast<uint32_t>(spec.groups.size()));
    s.u32(0);
    if (spec.decodeTables) {
        size_t total = 0;
        for (const auto& t : spec.tables) total += t.size();
        s.u16(static_cast<uint32_t>(total));
        // Starts are running sums counted in characters, not bytes: tables of 3, 0 and 2
        // characters get starts 0, 3 and 3, with a total of 5.
        size_t start = 0;
        for (const auto& t : spec.tables) {
            NAV_CHECK(t.size() <= 255);
            s.u16(static_cast<uint32_t>(start));
            start += t.size();
        }
        for (const auto& t : spec.tables) {
            for (char16_t c : t) s.u16(c);
        }
    }
    for (uint8_t g : spec.rowGroups) s.u8(g);
    s.align(2);
    size_t start = 0;
    for (const auto& g : spec.groups) {
        s.u16(static_cast<uint32_t>(start));
        start += g.size();
    }
    // Keys, values and descriptors are three arrays walked in the same group order, so one index
    // selects the matching item in each. The group starts above count in these items.
    for (const auto& g : spec.groups) {
        for (const auto& k : g) s.u16(k.ch);
    }
    for (const auto& g : spec.groups) {
        for (const auto& k : g) s.u16(k.value);
    }
    for (const auto& g : spec.groups) {
        for (const auto& k : g) s.u16(k.descriptor);
    }
    for (uint16_t e : spec.expansion) s.u16(e);
    for (const auto& row : spec.tokens) s.u16(static_cast<uint32_t>(row.size()));
    s.align(4);
    // Offset of the next token within the token bytes. A descriptor joins it with the length from
    // bit 24 up: tokens of 3 and 2 bytes give 0x03000000 and 0x02000003.
    uint32_t tokenAt = 0;
    for (const auto& row : spec.tokens) {
        for (const auto& t : row) {
            NAV_CHECK(t.size() <= 7);
            s.u32(tokenAt | (static_cast<uint32_t>(t.size()) << 24));
            tokenAt += static_cast<uint32_t>(t.size());
        }
    }
    for (uint16_t v : spec.hValues) s.u16(v);
    for (uint16_t v : spec.jValues) s.u16(v);
    // The token bytes must follow the same nested order as their descriptors, because the offsets
    // were summed in that order.
    for (const auto& row : spec.tokens) {
        for (const auto& t : row) s.bytes(t);
    }
    return s.take();
}

// ---- Road names ----
//    0 name  16 u16 0x2000  512 u32 S  516 u32 0  520 4 bytes 0
//  528 S x u32 record offsets (the name id of each street index), the
//  region table (u32: region << 25 | street index, each name's entries in
//  one run), then the records: u32 lead (entry count << 25 | first index),
//  length, prefix, suffix, affixes, code page (width bytes), text,
//  [second part]

RoadNameSection BuildRoadNameSection(const std::vector<RoadNameRecord>& records, int width, const std::string& name) {
    // Without a street table, street index k simply stands for record k.
    std::vector<uint32_t> identity(records.size());
    for (size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<uint32_t>(k);
    return BuildRoadNameSection(records, identity, width, name);
}

// Reserves the street table and the region table as zeros, writes the records behind them, and
// patches both tables in place once the positions are known. Several street indexes may point to
// the same record.
RoadNameSection BuildRoadNameSection(const std::vector<RoadNameRecord>& records,
                                     const std::vector<uint32_t>& streetRecords, int width, const std::string& name) {
    NAV_CHECK(width == 1 || width == 2);
    const size_t streets = streetRecords.size();
    // The region table precedes the records, so its full size has to be known before the first
    // record is written.
    size_t entries = 0;
    for (const RoadNameRecord& r : records) entries += r.regions.size();
    ByteSink s;
    SectionHead(s, name.c_str(), 0x2000);
    s.u32(static_cast<uint32_t>(streets));
    s.u32(0);
    s.u32(0);
    s.padTo(528);
    const size_t table = s.pos();
    s.zeros(streets * 4);
    RoadNameSection out;
    out.regionTable = static_cast<uint32_t>(s.pos());
    s.zeros(entries * 4);
    uint32_t next = 0;  // next free word of the region table
    for (size_t k = 0; k < records.size(); ++k) {
        const RoadNameRecord& r = records[k];
        NAV_CHECK(r.length >= 0 && r.length <= 255 && r.text.size() == size_t(r.length) * size_t(width));
        const uint32_t at = static_cast<uint32_t>(s.pos());
        // Offsets stay within 30 bits, which is what BuildLinkNameBlock keeps of an entry's id.
        NAV_CHECK(at <= 0x3FFFFFFF);
        out.offsets.push_back(at);
        uint32_t lead = r.lead;
        if (!r.regions.empty()) {
            // A record with regions must leave its own lead zero, since the lead is computed here:
            // 7 bits of count above 25 bits of first index. Three regions starting at word 10 give
            // 0x0600000A.
            NAV_CHECK(r.lead == 0 && r.regions.size() <= 127 && next <= 0x1FFFFFF);
            lead = static_cast<uint32_t>(r.regions.size()) << 25 | next;
            for (const RoadNameRegion& e : r.regions) {
                NAV_CHECK(e.region <= 127 && e.streetIndex < streets && e.streetIndex <= 0x1FFFFFF);
                // Region 2 with street index 5 is stored as 0x04000005. Because next advances
                // across records, one record's regions stay in a single run.
                s.put32At(out.regionTable + 4 * size_t{next}, uint32_t{e.region} << 25 | e.streetIndex);
                ++next;
            }
        }
        s.u32(lead);
        s.u8(static_cast<uint32_t>(r.length));
        s.u8(r.prefix);
        s.u8(r.suffix);
        s.u8(r.affixes);
        s.u8(r.codePage);
        // With two-byte characters the code page also takes two bytes, value first; the second
        // part's count below is widened in the same way.
        if (width == 2) s.u8(0);
        s.bytes(r.text);
        if (r.hasSecondPart) {
            NAV_CHECK(r.secondCount >= 0 && r.secondCount <= 255);
            s.u8(static_cast<uint32_t>(r.secondCount));
            if (width == 2) s.u8(0);
            s.bytes(r.secondPart);
        }
    }
    // Filled last, as a street may refer to any record and the offsets are complete only now.
    for (size_t k = 0; k < streets; ++k) {
        NAV_CHECK(streetRecords[k] < records.size());
        s.put32At(table + 4 * k, out.offsets[streetRecords[k]]);
    }
    out.bytes = s.take();
    return out;
}

// ---- Link names ----
//    0 u16 E  2 flags (bits 0-4 W, 7 nibbles, 6 pool, 5 trailing)
//    3 E attribute bytes  four: E x u32 entries  [u16 D, byte V, packed
//    positions, D nibble bytes]  [even: u16 L, pool]  packed link index
//    [trailing part]

uint8_t NameAttributes(int kind, bool flag3, int direction, bool flag4) {
    // Bit 2 stays clear here; BuildLinkNameBlock sets it for an entry that has a nibble. Kind 2,
    // flag3 set, direction 1 and flag4 clear give 0x40 | 0x08 | 0x01 = 0x49.
    return static_cast<uint8_t>((direction & 3) | (flag3 ? 0x08 : 0) | (flag4 ? 0x10 : 0) | ((kind & 3) << 5));
}

namespace {

// A key that is equal for equal entry lists.
std::string ListKey(const std::vector<LinkNameEntry>& list) {
    // The text is preceded by its size, so commas or semicolons inside it cannot make two
    // different lists produce the same key.
    std::string key;
    for (const LinkNameEntry& e : list) {
        key += std::to_string(e.id) + ',' + std::to_string(e.attributes) + ',' + std::to_string(e.hasNibble) + ',' +
               std::to_string(e.nibble) + ',' + std::to_string(e.label) + ',' + std::to_string(e.labelKind) + ',' +
               std::to_string(e.poolText) + ',' + std::to_string(e.number) + ',' + std::to_string(e.text.size()) +
               ':' + e.text + ';';
    }
    return key;
}

}  // namespace

// Works in three passes: merge equal lists and give links their positions, encode the entries of
// the distinct lists, then write the block. A position is the index of a list's first entry, so
// links with lists [A, B], [C], [A, B] get 0, 2, 0 and three entries are stored.
std::vector<uint8_t> BuildLinkNameBlock(const LinkNameTile& tile) {
    // Entry lists: equal lists are written once; "no name" is one entry.
    std::vector<std::vector<LinkNameEntry>> lists;
    std::vector<uint32_t> position(tile.links.size());
    std::vector<uint32_t> listAt;
    std::map<std::string, size_t> known;
    uint32_t count = 0;
    for (size_t l = 0; l < tile.links.size(); ++l) {
        std::vector<LinkNameEntry> list = tile.links[l];
        if (list.empty()) list.push_back(LinkNameEntry{});
        // emplace keeps an existing key, so it->second is the index of the first equal list; for a
        // new key it is the index the push_back below will fill.
        const auto [it, isNew] = known.emplace(ListKey(list), lists.size());
        const size_t found = it->second;
        if (isNew) {
            lists.push_back(list);
            listAt.push_back(count);
            count += static_cast<uint32_t>(list.size());
        }
        position[l] = listAt[found];
    }
    NAV_CHECK(count <= 0xFFFF);
    std::string pool;
    std::vector<uint8_t> attrs;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> nibblePositions;
    std::vector<uint8_t> nibbles;
    for (const auto& list : lists) {
        for (size_t k = 0; k < list.size(); ++k) {
            const LinkNameEntry& e = list[k];
            uint32_t word = 0;
            uint8_t a = 0;
            if (e.label) {
                // Bit 30 marks a label and bits 23-29 hold its kind. Bit 22 then tells pool text,
                // with the length in bits 16-21 and the offset in bits 0-15, from a plain number.
                // Kind 1 with 5 bytes at offset 0 gives 0x40C50000.
                word = 0x40000000u | (uint32_t{e.labelKind & 0x7Fu} << 23);
                if (e.poolText) {
                    NAV_CHECK(e.text.size() <= 63);
                    // A text found anywhere in the pool is reused, even inside a longer one: with
                    // "A12" pooled, "12" gets offset 1. An empty text takes the current end of the
                    // pool.
                    size_t at = pool.find(e.text);
                    if (at == std::string::npos || e.text.empty()) {
                        at = pool.size();
                        pool += e.text;
                    }
                    NAV_CHECK(at <= 0xFFFF);
                    word |= (1u << 22) | (static_cast<uint32_t>(e.text.size()) << 16) | static_cast<uint32_t>(at);
                } else {
                    word |= e.number & 0x1FFFFF;
                }
            } else {
                word = e.id & 0x3FFFFFFF;
                a = e.attributes;
                if (e.hasNibble) {
                    a |= 0x04;
                    // Recorded before the entry is pushed, so it is this entry's own index. The
                    // indexes ascend, which lets the writer below size the packed field from the
                    // last one.
                    nibblePositions.push_back(static_cast<uint32_t>(entries.size()));
                    nibbles.push_back(e.nibble);
                }
            }
            // Bit 31 says that another entry of the same list follows; a list ends at the first
            // entry with it clear, so no list length is stored.
            if (k + 1 < list.size()) word |= 0x80000000u;
            attrs.push_back(a);
            entries.push_back(word);
        }
    }
    uint32_t maxPos = 0;
    for (uint32_t p : position) maxPos = std::max(maxPos, p);
    // The width shares a byte with three flags and has bits 0-4 to itself, enough for 16. A width
    // of 0 leaves the packed link index out altogether.
    const unsigned w = BitsFor(maxPos);
    NAV_CHECK(w <= 16);
    ByteSink s;
    s.u16(static_cast<uint32_t>(entries.size()));
    s.u8(w | (nibbles.empty() ? 0 : 0x80) | (pool.empty() ? 0 : 0x40) | (tile.trailing.empty() ? 0 : 0x20));
    s.bytes(attrs);
    s.align(4);
    for (uint32_t e : entries) s.u32(e);
    if (!nibbles.empty()) {
        s.u16(static_cast<uint32_t>(nibbles.size()));
        const unsigned v = std::max(1u, BitsFor(nibblePositions.back()));
        s.u8(v);
        s.packed(nibblePositions, v);
        s.bytes(nibbles);
    }
    if (!pool.empty()) {
        s.align(2);
        s.u16(static_cast<uint32_t>(pool.size()));
        s.bytes(std::vector<uint8_t>(pool.begin(), pool.end()));
    }
    if (w != 0) s.packed(position, w);
    s.bytes(tile.trailing);
    return s.take();
}

std::vector<uint8_t> LinkNameLayerHeader(uint8_t maxNames) { return {maxNames}; }

}  // namespace nav::cardbuilder
