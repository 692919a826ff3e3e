// TMC location tables and the TMC text table.
//
// Location section:   0 name  16 u16 version  512 u32 A entries  516 u32
//   B entries  520 u32 B count  524 u16 A count  526 byte T  528 u16
//   point-data buffer  530 u16 last point's data length  536 T x 12-byte
//   descriptors; per table (code order) from a multiple of 4: language
//   byte and codes, even: codes, four: descriptors, areas (8 B), linear
//   records (24 B), points (32 B), then its points' data, each point's on
//   a multiple of 4 and the next table right after; string tables A and B
//   (u32 entries: offset from the entries' end | length << 24, strings).
// Text section: 0 name  16 u16 0x2000  512 u16 C  514 byte L  515 L - 1
//   language bytes, even: C x u16 codes, four: L x C u32 entries, M x 1024
//   character-table bytes, text data.
#include <algorithm>

#include "writers/byte_sink.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

// Offsets count from the first string byte, so the entries can be written before any text. Strings
// of 3 and 5 bytes give 0x03000000 and 0x05000003. The length has to fit the top byte and the
// offset the lower 24 bits.
void WriteStrings(ByteSink& s, const std::vector<std::string>& strings) {
    uint32_t at = 0;
    for (const auto& str : strings) {
        NAV_CHECK(str.size() <= 255 && at <= 0xFFFFFF);
        s.u32(at | (static_cast<uint32_t>(str.size()) << 24));
        at += static_cast<uint32_t>(str.size());
    }
    for (const auto& str : strings) s.bytes(std::vector<uint8_t>(str.begin(), str.end()));
}

}  // namespace

// Values go in low byte first. Bytes 0 to 3 and 6 to 9 are not parameters and stay zero.
std::array<uint8_t, 24> TmcLinearRecord(uint16_t parent, uint16_t roadNumber, uint32_t roadName, uint32_t firstName,
                                        uint32_t secondName) {
    std::array<uint8_t, 24> r{};
    auto put16 = [&](size_t at, uint16_t v) {
        r[at] = static_cast<uint8_t>(v);
        r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    put16(4, parent);
    put16(10, roadNumber);
    put32(12, roadName);
    put32(16, firstName);
    put32(20, secondName);
    return r;
}

// The low 24 bits carry the string index and the top byte the presence value: index 5 with
// presence 3 gives 0x03000005.
uint32_t TmcNameRef(uint32_t firstString, uint8_t presence) {
    return (firstString & 0xFFFFFF) | (uint32_t{presence} << 24);
}

// Lays the section out front to back and patches values that are known only later: table
// positions, point words and the fields from 512 on. Positions are absolute within the section. A
// spec that breaks a limit trips NAV_CHECK.
std::vector<uint8_t> BuildTmcLocationSection(const TmcSpec& spec) {
    NAV_CHECK(spec.version == 0x2000 || spec.version == 0x2002);
    NAV_CHECK(spec.tables.size() <= 255 && spec.stringsA.size() <= 0xFFFF);
    std::vector<TmcTableSpec> tables = spec.tables;
    // The spec is const, so a copy is sorted; the descriptors and the table data both follow this
    // order, which keeps index ti valid for both.
    std::sort(tables.begin(), tables.end(), [](const TmcTableSpec& a, const TmcTableSpec& b) { return a.code < b.code; });
    ByteSink s;
    SectionHead(s, spec.name.c_str(), spec.version);
    // Holds the place of the fields at 512 to 535, which are filled in at the end once the string
    // tables have positions.
    s.zeros(24);
    const size_t descriptorsAt = s.pos();
    s.zeros(tables.size() * 12);
    uint32_t buffer = 0;
    uint32_t lastLength = 0;
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const TmcTableSpec& t = tables[ti];
        NAV_CHECK(!t.languages.empty() && t.languages.size() <= 4 && t.defaultLanguage >= 0 &&
                  t.defaultLanguage < static_cast<int>(t.languages.size()));
        s.align(4);
        const uint32_t dataAt = static_cast<uint32_t>(s.pos());
        // Codes ascending with their kind and number.
        struct Loc {
            uint16_t code;
            uint32_t descriptor;
        };
        std::vector<Loc> locs;
        // The kind sits above bit 16 (2 area, 1 linear, 0 point) and the low half is the index
        // within that kind's list. The third linear becomes 0x00010002.
        for (size_t k = 0; k < t.areas.size(); ++k) locs.push_back({t.areas[k].code, (2u << 16) | uint32_t(k)});
        for (size_t k = 0; k < t.linears.size(); ++k) locs.push_back({t.linears[k].code, (1u << 16) | uint32_t(k)});
        for (size_t k = 0; k < t.points.size(); ++k) locs.push_back({t.points[k].code, uint32_t(k)});
        // Only the codes and their descriptors are sorted. The records below keep the spec's
        // order, and the index in each descriptor is what ties a code to its record.
        std::sort(locs.begin(), locs.end(), [](const Loc& a, const Loc& b) { return a.code < b.code; });
        const size_t d = descriptorsAt + ti * 12;
        s.put16At(d, t.code);
        s.put16At(d + 2, static_cast<uint32_t>(t.points.size()));
        s.put16At(d + 4, static_cast<uint32_t>(t.linears.size()));
        s.put16At(d + 6, static_cast<uint32_t>(t.areas.size()));
        s.put32At(d + 8, dataAt);
        // Bits 0 and 1 hold the language count less one, and the default index starts at bit 2.
        // Three languages with default 1 give 2 | 4 = 6. The check above keeps both values within
        // two bits.
        s.u8(static_cast<uint32_t>(t.languages.size() - 1) | (static_cast<uint32_t>(t.defaultLanguage) << 2));
        s.bytes(t.languages);
        s.align(2);
        for (const Loc& l : locs) s.u16(l.code);
        s.align(4);
        for (const Loc& l : locs) s.u32(l.descriptor);
        for (const TmcArea& a : t.areas) {
            s.u16(a.parent);
            s.u8(a.byte2);
            s.u8(a.byte3);
            s.u32(a.name);
        }
        for (const TmcLinearSpec& l : t.linears) s.bytes(l.raw);
        const size_t pointsAt = s.pos();
        // Each pass writes exactly 32 bytes, which the patch at pointsAt + 32 * k relies on. A
        // field added here must change that stride too.
        for (const TmcPointSpec& p : t.points) {
            s.u32(0);  // point word, patched below
            s.u16(p.negative);
            s.u16(p.positive);
            s.u32(p.value8);
            s.u32(p.value12);
            s.u32(p.firstName);
            s.u32(p.secondName);
            s.u8(p.byte24);
            s.u8(p.byte25);
            s.u16(p.linear1);
            s.u16(p.linear2);
            s.u16(p.value30);
        }
        std::vector<uint32_t> starts;
        for (size_t k = 0; k < t.points.size(); ++k) {
            const TmcPointSpec& p = t.points[k];
            // Version 0x2002 stores start / 4, so a start off a multiple of 4 would lose its low
            // bits. A point without groups still gets a start, equal to the next point's.
            s.align(4);
            const uint32_t start = static_cast<uint32_t>(s.pos());
            starts.push_back(start);
            for (const TmcPointLinks& g : p.groups) {
                const size_t c = g.words.size();
                NAV_CHECK(c <= 1023 && g.directions.size() == c && g.tile <= 0x3FFFFF);
                s.align(4);
                // The 10-bit word count is split around the tile: its high two bits go to bits 22
                // and 23, its low eight to the top byte. With tile 5 and 300 words (0x12C) the
                // result is 0x2C400005.
                s.u32(g.tile | (static_cast<uint32_t>((c >> 8) & 3) << 22) | (static_cast<uint32_t>(c & 0xFF) << 24));
                for (uint16_t w : g.words) s.u16(w);
                // One direction bit per word, in the same order, which is why the check above
                // wants equal counts.
                std::vector<uint32_t> bits(g.directions.begin(), g.directions.end());
                s.packed(bits, 1);
            }
            NAV_CHECK(p.groups.size() <= (spec.version == 0x2002 ? 255u : 127u));
            // Version 0x2002 has 24 bits of start / 4 and 8 bits of group count, the other 25 bits
            // of start and 7 of count. Start 0x1000 with 2 groups gives 0x02000400 or 0x04001000.
            const uint32_t word = spec.version == 0x2002
                                      ? (start / 4) | (static_cast<uint32_t>(p.groups.size()) << 24)
                                      : start | (static_cast<uint32_t>(p.groups.size()) << 25);
            NAV_CHECK(spec.version == 0x2002 ? start / 4 <= 0xFFFFFF : start <= 0x1FFFFFF);
            s.put32At(pointsAt + 32 * k, word);
        }
        s.align(4);
        const uint32_t end = static_cast<uint32_t>(s.pos());
        // A length runs from one start to the next, so it includes alignment padding. The buffer
        // value is the maximum over all tables, while lastLength is overwritten by each table that
        // has points and ends up describing the last of them in code order.
        for (size_t k = 0; k < starts.size(); ++k) {
            const uint32_t next = k + 1 < starts.size() ? starts[k + 1] : end;
            buffer = std::max(buffer, (next - starts[k]) & 0xFFFF);
            if (k + 1 == starts.size()) lastLength = (end - starts[k]) & 0xFFFF;
        }
    }
    s.align(4);
    const uint32_t aAt = static_cast<uint32_t>(s.pos());
    WriteStrings(s, spec.stringsA);
    s.align(4);
    const uint32_t bAt = static_cast<uint32_t>(s.pos());
    WriteStrings(s, spec.stringsB);
    s.put32At(512, aAt);
    s.put32At(516, bAt);
    s.put32At(520, static_cast<uint32_t>(spec.stringsB.size()));
    s.put16At(524, static_cast<uint32_t>(spec.stringsA.size()));
    s.data()[526] = static_cast<uint8_t>(tables.size());
    NAV_CHECK(buffer <= 0xFFFF);
    s.put16At(528, buffer);
    s.put16At(530, lastLength);
    return s.take();
}

// There is one slot more than there are language bytes, since the first slot has none. Fewer text
// lists than slots are accepted, and the gaps become empty texts.
std::vector<uint8_t> BuildTmcTextSection(const TmcTextSpec& spec) {
    const size_t slots = spec.slotLanguages.size() + 1;
    NAV_CHECK(slots <= 255 && spec.texts.size() <= slots && spec.codes.size() <= 0xFFFF);
    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    s.u16(static_cast<uint32_t>(spec.codes.size()));
    s.u8(static_cast<uint32_t>(slots));
    s.bytes(spec.slotLanguages);
    // The codes start on an even position, also after an odd slot count.
    s.align(2);
    for (uint16_t c : spec.codes) s.u16(c);
    s.align(4);
    // Text is gathered apart because it goes after the character tables, while its offsets are
    // needed now for the entries.
    std::vector<uint8_t> data;
    for (size_t slot = 0; slot < slots; ++slot) {
        for (size_t k = 0; k < spec.codes.size(); ++k) {
            // A missing slot or a short list yields an entry of length 0 at the current offset, so
            // the grid stays complete and slot * codes + k finds any entry.
            const std::string* text =
                slot < spec.texts.size() && k < spec.texts[slot].size() ? &spec.texts[slot][k] : nullptr;
            const size_t len = text ? text->size() : 0;
            NAV_CHECK(len <= 255 && data.size() <= 0xFFFFFF);
            // Offsets count from the start of the text data: "ab" followed by "cde" gives
            // 0x02000000 and 0x03000002.
            s.u32(static_cast<uint32_t>(data.size()) | (static_cast<uint32_t>(len) << 24));
            if (text) data.insert(data.end(), text->begin(), text->end());
        }
    }
    // One character table is the base, and each language byte with its top bit set adds another.
    // Bytes 0x01 and 0x82 make two tables, 2048 bytes, all written as zeros.
    size_t tables = 1;
    for (uint8_t b : spec.slotLanguages) tables += (b & 0x80) ? 1 : 0;
    s.zeros(1024 * tables);
    s.bytes(data);
    return s.take();
}

}  // namespace nav::cardbuilder
