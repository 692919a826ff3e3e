/*
 * Serializes a two-level name index: area rows then region rows, each row a run of codes, each
 * code a run of grouped 32-bit entries. BuildNameIndexSection first flattens the rows into
 * parallel arrays, with AppendNameIndexGroups packing the entries, and then writes those arrays in
 * a fixed order behind a header padded to 536. The tries come last, after a table with one root
 * slot per region row.
 */
#include "nav/cardbuilder/name_index_writer.h"

#include <cstddef>

#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {

// A code's entries as groups of one high part each, in u16 units.
void AppendNameIndexGroups(const std::vector<uint32_t>& entries, std::vector<uint16_t>* units) {
    size_t k = 0;
    while (k < entries.size()) {
        const uint32_t high = entries[k] >> 16;
        // The count is a u16, so a longer run continues in another group with the same high part.
        // Entries 0x10002, 0x10005, 0x20001 become the units 1, 2, 2, 5, 2, 1, 1.
        size_t end = k;
        while (end < entries.size() && entries[end] >> 16 == high && end - k < 0xFFFF) ++end;
        units->push_back(static_cast<uint16_t>(high));
        units->push_back(static_cast<uint16_t>(end - k));
        for (; k < end; ++k) units->push_back(static_cast<uint16_t>(entries[k]));
    }
}

}  // namespace

std::vector<uint8_t> BuildNameIndexSection(const NameIndexSpec& spec) {
    const size_t c = spec.areaRows.size(), r = spec.regionRows.size();
    // R and C share one word.
    NAV_CHECK(r < 256 && c < (size_t{1} << 24));
    NAV_CHECK(spec.regionFirst.size() == r && spec.tries.size() <= r);

    std::vector<uint32_t> rowStarts;
    std::vector<uint16_t> codes;
    std::vector<uint32_t> groupStarts;
    std::vector<uint16_t> units;
    for (const auto* rows : {&spec.areaRows, &spec.regionRows}) {
        for (const auto& row : *rows) {
            // Taken before the row's codes are appended, so an empty row has the same start as the
            // row after it.
            rowStarts.push_back(static_cast<uint32_t>(codes.size()));
            for (const NameIndexRowCode& code : row) {
                codes.push_back(code.code);
                groupStarts.push_back(static_cast<uint32_t>(units.size()));
                AppendNameIndexGroups(code.entries, &units);
            }
        }
    }

    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    s.u32(static_cast<uint32_t>(r << 24 | c));
    s.u32(static_cast<uint32_t>(codes.size()));
    s.u32(static_cast<uint32_t>(units.size()));
    s.u32(spec.entryCount);
    s.u16(0);
    s.padTo(536);
    for (uint32_t v : rowStarts) s.u32(v);
    for (uint16_t v : codes) s.u16(v);
    s.align(4);
    for (uint32_t v : groupStarts) s.u32(v);
    for (uint16_t v : units) s.u16(v);
    s.align(4);
    for (uint32_t v : spec.regionFirst) s.u32(v);
    const size_t roots = s.pos();
    for (size_t k = 0; k < r; ++k) s.u32(0xFFFFFFFFu);
    WriteTries(s, roots, spec.tries.size(), [&](size_t k) { return BuildNameTrie(spec.tries[k]); });
    return s.take();
}

}  // namespace nav::cardbuilder
