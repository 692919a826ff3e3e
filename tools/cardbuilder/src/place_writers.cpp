// Link place and link reference blocks, the place table, the name table
// and the auxiliary section.
#include <algorithm>
#include <map>

#include "byte_sink.h"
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
