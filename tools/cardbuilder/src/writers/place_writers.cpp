// Link place and link reference blocks, the place table, the name table
// and the auxiliary section.
#include <algorithm>
#include <map>

#include "writers/byte_sink.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

// ---- Link places and link references ----
//    0 u16 E  2 byte W  3 byte 0  4 E x u32 entries  packed link index

std::vector<uint8_t> BuildLinkEntryBlock(const std::vector<std::vector<uint32_t>>& links, uint32_t noneEntry,
                                         bool chained) {
    std::map<std::vector<uint32_t>, uint32_t> known;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> position(links.size());
    for (size_t l = 0; l < links.size(); ++l) {
        std::vector<uint32_t> list = links[l];
        if (list.empty()) list.push_back(noneEntry);
        if (chained) {
            for (size_t k = 0; k + 1 < list.size(); ++k) list[k] |= 0x80000000u;
            list.back() &= 0x7FFFFFFFu;
        }
        const auto [it, isNew] = known.emplace(list, static_cast<uint32_t>(entries.size()));
        if (isNew) entries.insert(entries.end(), list.begin(), list.end());
        position[l] = it->second;
    }
    NAV_CHECK(entries.size() <= 0xFFFF);
    uint32_t maxPos = 0;
    for (uint32_t p : position) maxPos = std::max(maxPos, p);
    const unsigned w = BitsFor(maxPos);
    ByteSink s;
    s.u16(static_cast<uint32_t>(entries.size()));
    s.u8(w);
    s.u8(0);
    for (uint32_t e : entries) s.u32(e);
    if (w != 0) s.packed(position, w);
    return s.take();
}

// ---- Place table ----
//    0 name  16 u16 version  512 u32 A  516 u32 P  520 u32 G  524 byte K
//  525 byte flags (7 related, 6 values)  526 K x u16 codes, dialling,
//  flags  A x u16 name flags  four: A x u32 group index, G x u32 groups
//  [related: 0x2002 u32 X + (A + X) x u32; 0x2000 A x u32]  [A x u32
//  values]  P x u32 names, P x u32 parents, P x u32 0, P x u16 0, P bytes

std::vector<uint8_t> BuildPlaceTableSection(const PlaceTableSpec& spec) {
    const size_t a = spec.nameFlags.size();
    const size_t p = spec.placeNames.size();
    NAV_CHECK(spec.groupIndex.size() == a && spec.parents.size() == p && spec.placeBytes.size() == p);
    NAV_CHECK(spec.countries.size() <= 255 && (!spec.withValues || spec.values.size() == a));
    ByteSink s;
    SectionHead(s, spec.name.c_str(), spec.version);
    s.u32(static_cast<uint32_t>(a));
    s.u32(static_cast<uint32_t>(p));
    s.u32(static_cast<uint32_t>(spec.groups.size()));
    s.u8(static_cast<uint32_t>(spec.countries.size()));
    s.u8((spec.withRelated ? 0x80 : 0) | (spec.withValues ? 0x40 : 0));
    for (const auto& c : spec.countries) s.u16(c.code);
    for (const auto& c : spec.countries) s.u16(c.dialling);
    for (const auto& c : spec.countries) s.u16(c.flags);
    for (uint16_t f : spec.nameFlags) s.u16(f);
    s.align(4);
    for (uint32_t g : spec.groupIndex) s.u32(g);
    for (uint32_t g : spec.groups) s.u32(g);
    if (spec.withRelated) {
        if (spec.version == 0x2002) {
            NAV_CHECK(spec.related.size() >= a);
            s.u32(static_cast<uint32_t>(spec.related.size() - a));
        } else {
            NAV_CHECK(spec.related.size() == a);
        }
        for (uint32_t r : spec.related) s.u32(r);
    }
    if (spec.withValues) {
        for (uint32_t v : spec.values) s.u32(v);
    }
    for (uint32_t n : spec.placeNames) s.u32(n);
    for (uint32_t n : spec.parents) s.u32(n);
    s.zeros(p * 4 + p * 2);
    s.bytes(spec.placeBytes);
    return s.take();
}

// ---- Name table ----
//    0 name  16 u16 0x2000  512 u32 N  516 u32 V  520 u32 T  524 u32
//  (bits 24-31 longest)  528 N x u32 names, V x u32 variants, T x u32
//  texts, characters (a second text: its length, then its characters)

std::vector<uint8_t> BuildNameTableSection(const NameTableSpec& spec) {
    NAV_CHECK(spec.width == 1 || spec.width == 2);
    const size_t w = static_cast<size_t>(spec.width);
    size_t variants = 0;
    for (const auto& n : spec.names) variants += n.size();
    int longest = 0;
    for (const auto& t : spec.texts) longest = std::max(longest, t.length);
    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    s.u32(static_cast<uint32_t>(spec.names.size()));
    s.u32(static_cast<uint32_t>(variants));
    s.u32(static_cast<uint32_t>(spec.texts.size()));
    s.u32(static_cast<uint32_t>(std::min(longest, 255)) << 24);
    uint32_t first = 0;
    for (const auto& n : spec.names) {
        NAV_CHECK(n.size() <= 255 && first <= 0xFFFFFF);
        s.u32(first | (static_cast<uint32_t>(n.size()) << 24));
        first += static_cast<uint32_t>(n.size());
    }
    for (const auto& n : spec.names) {
        for (const auto& v : n) {
            NAV_CHECK(v.text < spec.texts.size() && v.slot < 64);
            s.u32((uint32_t{v.nameClass & 3u} << 30) | (uint32_t{v.slot} << 24) | (v.text & 0x7FFFFF));
        }
    }
    uint32_t chars = 0;
    for (const auto& t : spec.texts) {
        NAV_CHECK(t.length >= 0 && t.length <= 255 && t.chars.size() == size_t(t.length) * w);
        s.u32(chars | (static_cast<uint32_t>(t.length) << 24));
        chars += static_cast<uint32_t>(t.length) + (t.hasSecond ? 1u + static_cast<uint32_t>(t.secondLength) : 0u);
        NAV_CHECK(chars <= 0xFFFFFF);
    }
    for (const auto& t : spec.texts) {
        s.bytes(t.chars);
        if (t.hasSecond) {
            s.u8(static_cast<uint32_t>(t.secondLength));
            if (w == 2) s.u8(0);
            s.bytes(t.second);
        }
    }
    return s.take();
}

// ---- Postcode table ----
//    0 name  16 u16 0x2000  512 byte R  513 byte link flag  518 R flags
//  four: R x u32 set-0 descriptors, offsets, set-1 descriptors, offsets,
//  u32 trailer offset; with the link flag the link table right after it
//  (u32 total, R x u32 region words: bit 31 records present, bits 0-30
//  first record; 6-byte records u16 link word, i16 column, i16 row, one
//  per set-0 code of each region with records); then the sets (byte n,
//  n initials, four: n x u32 first codes, set 0: 8 bytes a code, texts:
//  u32 a code, the code data) and the trailer (two u32 counts, 0).

namespace {

int StoredBytes(int digits) { return digits < 3 ? 1 : digits < 5 ? 2 : digits < 8 ? 3 : 4; }

// The characters of a stored code: one byte each, or little-endian
// two-byte units where a surrogate pair is one character.
std::vector<char32_t> PostcodeChars(const std::string& code, size_t w) {
    std::vector<char32_t> out;
    for (size_t k = 0; k + w <= code.size(); k += w) {
        const char32_t u = w == 2 ? static_cast<char32_t>(static_cast<uint8_t>(code[k]) |
                                                          static_cast<uint8_t>(code[k + 1]) << 8)
                                  : static_cast<uint8_t>(code[k]);
        if (!out.empty() && out.back() >= 0xD800 && out.back() < 0xDC00 && u >= 0xDC00 && u < 0xE000) {
            out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (u - 0xDC00);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

uint32_t WritePostcodeSet(ByteSink& s, const PostcodeSetSpec& set, int kind, size_t w) {
    const size_t c = set.codes.size();
    NAV_CHECK(c <= 0xFFFFFF);
    NAV_CHECK(!set.numeric || (set.digits1 >= 1 && set.digits1 <= 15 && set.digits2 >= 0 && set.digits2 <= 7));
    // Printed numbers are plain digits; texts are stored characters.
    const size_t cw = set.numeric ? 1 : w;
    // Groups of codes by the first byte of their UTF-8 form, which is what
    // a typed text is looked up by; codes ascend by character.
    std::vector<uint8_t> initials;
    std::vector<uint32_t> firsts;
    std::vector<char32_t> last;
    for (size_t k = 0; k < c; ++k) {
        std::vector<char32_t> chars = PostcodeChars(set.codes[k], cw);
        NAV_CHECK(k == 0 || last <= chars);
        const char32_t f = chars.empty() ? 0 : chars[0];
        const uint8_t b = static_cast<uint8_t>(f < 0x80      ? f
                                               : f < 0x800   ? 0xC0 | f >> 6
                                               : f < 0x10000 ? 0xE0 | f >> 12
                                                             : 0xF0 | f >> 18);
        if (initials.empty() || initials.back() != b) {
            initials.push_back(b);
            firsts.push_back(static_cast<uint32_t>(k));
        }
        last = std::move(chars);
    }
    NAV_CHECK(initials.size() <= 255);
    s.u8(static_cast<uint32_t>(initials.size()));
    if (w == 2) s.align(2);
    for (uint8_t b : initials) {
        s.u8(b);
        if (w == 2) s.u8(0);
    }
    s.align(4);
    for (uint32_t f : firsts) s.u32(f);
    if (kind == 0) {
        NAV_CHECK(set.positions.empty() || set.positions.size() == c);
        for (size_t k = 0; k < c; ++k) {
            s.u32(set.positions.empty() ? 0 : set.positions[k].first);
            s.u32(set.positions.empty() ? 0 : set.positions[k].second);
        }
    }
    if (set.numeric) {
        const int k = StoredBytes(set.digits1 + set.digits2);
        for (const std::string& code : set.codes) {
            uint64_t v = 0;
            int digits = 0;
            for (char ch : code) {
                if (ch < '0' || ch > '9') continue;
                v = v * 10 + static_cast<uint64_t>(ch - '0');
                ++digits;
            }
            NAV_CHECK(digits == set.digits1 + set.digits2 && (k == 4 || v < (uint64_t{1} << (8 * k))) &&
                      v <= 0xFFFFFFFFu);
            for (int b = 0; b < k; ++b) s.u8(static_cast<uint32_t>(v >> (8 * b)));
        }
    } else {
        uint32_t first = 0;
        for (const std::string& code : set.codes) {
            const size_t n = code.size() / w;
            NAV_CHECK(n <= 255 && first <= 0xFFFFFF);
            s.u32(first | static_cast<uint32_t>(n) << 24);
            first += static_cast<uint32_t>(n);
        }
        for (const std::string& code : set.codes) {
            for (char ch : code) s.u8(static_cast<uint8_t>(ch));
        }
    }
    return (set.numeric ? 0x80000000u : 0) | static_cast<uint32_t>(set.digits2) << 28 |
           static_cast<uint32_t>(set.digits1) << 24 | static_cast<uint32_t>(c);
}

}  // namespace

std::vector<uint8_t> BuildPostcodeTableSection(const PostcodeTableSpec& spec) {
    NAV_CHECK(spec.regions.size() <= 255 && (spec.width == 1 || spec.width == 2));
    const size_t r = spec.regions.size(), w = static_cast<size_t>(spec.width);
    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    bool links = spec.linkTable;
    for (const auto& g : spec.regions) {
        NAV_CHECK(g.sets[0].links.empty() || g.sets[0].links.size() == g.sets[0].codes.size());
        NAV_CHECK(g.sets[1].links.empty());
        links = links || !g.sets[0].links.empty();
    }
    s.u8(static_cast<uint32_t>(r));
    s.u8(links ? 1 : 0);
    s.padTo(518);
    for (const auto& g : spec.regions) s.u8(g.flags);
    s.align(4);
    const size_t words = s.pos();
    s.zeros(16 * r + 4);
    if (links) {
        // Its place is fixed (after the trailer offset): it goes before the
        // sets.
        uint32_t total = 0;
        for (const auto& g : spec.regions) total += static_cast<uint32_t>(g.sets[0].links.size());
        s.u32(total);
        uint32_t first = 0;
        for (const auto& g : spec.regions) {
            const auto& l = g.sets[0].links;
            s.u32(l.empty() ? 0 : 0x80000000u | first);
            first += static_cast<uint32_t>(l.size());
        }
        for (const auto& g : spec.regions) {
            for (const PostcodeLinkSpec& l : g.sets[0].links) {
                s.u16(l.word);
                s.u16(static_cast<uint16_t>(l.column));
                s.u16(static_cast<uint16_t>(l.row));
            }
        }
    }
    for (size_t g = 0; g < r; ++g) {
        for (int kind = 0; kind < 2; ++kind) {
            const PostcodeSetSpec& set = spec.regions[g].sets[kind];
            if (set.codes.empty()) continue;
            s.align(4);
            const size_t at = s.pos();
            // Descriptors and offsets of set `kind`: two arrays of R words.
            s.put32At(words + 4 * (2 * r * kind + g), WritePostcodeSet(s, set, kind, w));
            s.put32At(words + 4 * (2 * r * kind + r + g), static_cast<uint32_t>(at));
        }
    }
    s.align(4);
    s.put32At(words + 16 * r, static_cast<uint32_t>(s.pos()));
    s.u32(0);
    s.u32(0);
    return s.take();
}

// ---- Auxiliary section ----
//    0 name  16 u16 version  512 u32 value  516 byte

std::vector<uint8_t> BuildNaviAuxSection(uint16_t version, uint32_t value, uint8_t byte) {
    ByteSink s;
    SectionHead(s, "navaux", version);
    s.u32(value);
    s.u8(byte);
    return s.take();
}

}  // namespace nav::cardbuilder
