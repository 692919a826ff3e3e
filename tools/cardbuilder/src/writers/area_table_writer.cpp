// The area table section:
//    0 name  16 u16 0x2000
//  512 u16 (bits 9-15 R regions, 2-8 D keys, 0-1 mode)  514 u16 0
//  516 u32 F place-list references  520 u32 E place words  524 u32 A areas
//  528 u32 0
//  532 R bytes: first key of each region
//      four-aligned: D u32 region keys
//      F u32 references (count << 24 | first word), only when F < E
//      E u32 place words, A x 8 bytes areas (name word, reference)
//      when R >= 2: R u32 first list position of each region, A u32 list
//      R + 1 u32 trie roots (0xFFFFFFFF none), then the tries, each
//      four-aligned.
#include <cstddef>
#include <map>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

std::vector<uint8_t> BuildAreaTableSection(const AreaTableSpec& spec) {
    const size_t r = spec.regionKeys.size();
    size_t d = 0;
    for (const auto& keys : spec.regionKeys) d += keys.size();
    // Both counts share one 16-bit word with the mode.
    NAV_CHECK(r < 128 && d < 128 && spec.mode < 4);
    const size_t e = spec.placeWords.size(), a = spec.entries.size();
    // Explicit references are told apart from implicit ones by F < E.
    NAV_CHECK(!spec.explicitRefs || spec.placeRefs.size() < e);
    const size_t f = spec.explicitRefs ? spec.placeRefs.size() : e;
    NAV_CHECK(spec.tries.size() <= r + 1);

    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    s.u16(static_cast<uint32_t>(r << 9 | d << 2 | spec.mode));
    s.u16(0);
    s.u32(static_cast<uint32_t>(f));
    s.u32(static_cast<uint32_t>(e));
    s.u32(static_cast<uint32_t>(a));
    s.u32(0);
    size_t start = 0;
    for (const auto& keys : spec.regionKeys) {
        s.u8(static_cast<uint32_t>(start));
        start += keys.size();
    }
    s.align(4);
    for (const auto& keys : spec.regionKeys) {
        for (uint32_t k : keys) s.u32(k);
    }
    if (spec.explicitRefs) {
        for (uint32_t ref : spec.placeRefs) s.u32(ref);
    }
    for (uint32_t w : spec.placeWords) s.u32(w);
    for (const AreaEntrySpec& x : spec.entries) {
        s.u32(uint32_t{x.nameClass & 3u} << 30 | uint32_t{x.slot & 0x3Fu} << 24 | (x.flag ? 1u << 23 : 0u) |
              (x.text & 0x7FFFFF));
        s.u32(x.reference);
    }
    if (r >= 2) {
        NAV_CHECK(spec.regionLists.size() == r);
        size_t listed = 0;
        for (const auto& list : spec.regionLists) {
            s.u32(static_cast<uint32_t>(listed));
            listed += list.size();
        }
        // The list has one place per area: each area in exactly one region.
        NAV_CHECK(listed == a);
        for (const auto& list : spec.regionLists) {
            for (uint32_t entry : list) s.u32(entry);
        }
    }
    const size_t roots = s.pos();
    for (size_t k = 0; k <= r; ++k) s.u32(0xFFFFFFFFu);
    WriteTries(s, roots, spec.tries.size(), [&](size_t k) { return BuildNameTrie(spec.tries[k]); });
    return s.take();
}

}  // namespace nav::cardbuilder
