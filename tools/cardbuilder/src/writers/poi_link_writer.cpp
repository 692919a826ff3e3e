/*
 * Packs POI link entries into compact blocks, one per tile, and gathers these into a layer
 * section. Within a block the entries are sorted by link, so a table of starts replaces the link
 * number in the entries. Places are stored as distances from the block's smallest place and codes
 * as indexes into a table of distinct codes, with bit widths chosen for each block.
 */
#include "nav/cardbuilder/poi_link_writer.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {
namespace poi_link_writer_detail {

// Bits that hold v (0 for 0).
unsigned PoiLinkBits(uint32_t v) {
    unsigned n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Appends the values packed at `bits` each, least significant bit first.
void PackPoiLinkValues(ByteSink& out, const std::vector<uint32_t>& values, unsigned bits) {
    // The size is rounded up to whole bytes, so the next array starts on a byte boundary. The
    // values 5 and 3 at 3 bits become 5 | 3 << 3 = 0x1D; at 0 bits nothing is written.
    std::vector<uint8_t> bytes((values.size() * bits + 7) / 8, 0);
    size_t at = 0;
    for (const uint32_t v : values) {
        for (unsigned b = 0; b < bits; ++b, ++at) {
            if (v & (1u << b)) bytes[at >> 3] = static_cast<uint8_t>(bytes[at >> 3] | (1u << (at & 7)));
        }
    }
    out.bytes(bytes);
}

}  // namespace poi_link_writer_detail
}  // namespace


std::vector<uint8_t> BuildPoiLinkBlock(std::vector<PoiLinkEntry> entries) {
    // The code below relies on front() and back(), so an empty list has to leave here.
    if (entries.empty()) return {};
    std::sort(entries.begin(), entries.end(), [](const PoiLinkEntry& a, const PoiLinkEntry& b) {
        return std::tie(a.link, a.place, a.code) < std::tie(b.link, b.place, b.code);
    });
    std::vector<uint16_t> codes;
    uint32_t base = entries.front().place;
    for (const PoiLinkEntry& e : entries) {
        NAV_CHECK(e.link <= 0x3FFF);
        codes.push_back(e.code);
        base = std::min(base, e.place);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const uint16_t firstLink = entries.front().link;
    // The span includes links without entries. Their start equals that of the next link: links 4,
    // 4 and 7 give the starts 0, 2, 2, 2.
    const uint32_t linkCount = entries.back().link - firstLink + 1u;

    // Per covered link the first of its entries: the entries before it.
    std::vector<uint32_t> starts(linkCount, 0);
    size_t e = 0;
    for (uint32_t a = 0; a < linkCount; ++a) {
        while (e < entries.size() && entries[e].link < firstLink + a) ++e;
        starts[a] = static_cast<uint32_t>(e);
    }
    std::vector<uint32_t> numbers, indexes;
    for (const PoiLinkEntry& en : entries) {
        numbers.push_back(en.place - base);
        // The search finds an exact match, since the table was built from these same entries.
        indexes.push_back(static_cast<uint32_t>(std::lower_bound(codes.begin(), codes.end(), en.code) - codes.begin()));
    }
    // Starts and place distances share one width, so the larger maximum of the two decides it.
    const uint32_t widest = std::max(*std::max_element(starts.begin(), starts.end()),
                                     *std::max_element(numbers.begin(), numbers.end()));
    // With a single code the largest index is 0, the width is 0 and the index array takes no
    // space.
    const unsigned w1 = poi_link_writer_detail::PoiLinkBits(static_cast<uint32_t>(codes.size() - 1));
    const unsigned w2 = poi_link_writer_detail::PoiLinkBits(widest);
    NAV_CHECK(w1 <= 15 && w2 <= 31 && codes.size() < 0x10000);

    ByteSink out;
    out.u32(static_cast<uint32_t>(entries.size()));
    out.u32(base);
    out.u16(static_cast<uint32_t>(codes.size()));
    out.u16(firstLink);
    out.u16(linkCount);
    // The check above keeps w1 within the low four bits, clear of w2: widths 2 and 4 give 0x42.
    out.u16(w1 | (w2 << 4));
    for (const uint16_t c : codes) out.u16(c);
    poi_link_writer_detail::PackPoiLinkValues(out, starts, w2);
    poi_link_writer_detail::PackPoiLinkValues(out, numbers, w2);
    poi_link_writer_detail::PackPoiLinkValues(out, indexes, w1);
    return out.take();
}

std::vector<uint8_t> BuildPoiLinkSection(const std::vector<PoiLinkEntry>& entries, const std::string& name) {
    std::map<uint32_t, std::vector<PoiLinkEntry>> byTile;
    for (const PoiLinkEntry& e : entries) byTile[e.tileNo].push_back(e);
    BlockLayerWriter layer(name, kLayerVersion);
    // The tile number serves as block number, and the map hands the tiles over in ascending order.
    for (auto& [tileNo, list] : byTile) layer.SetBlock(tileNo, BuildPoiLinkBlock(std::move(list)));
    return layer.Build();
}

}  // namespace nav::cardbuilder
