/*
 * Turns the description of one POI set into four binary sections and packs them into a container.
 * The sections are tied together by position: a tile's index in spec.tiles is the number kept in
 * the row records and also the number of its point block, and list entries refer to records by
 * their index in spec.records. The sections are built independently from the same spec, so
 * reordering tiles or records there changes the meaning of the stored numbers.
 */
#include "nav/cardbuilder/poi_file_writers.h"

#include <algorithm>
#include <map>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {

constexpr uint32_t kPoiWriterNoTile = 0xFFFFFFFFu;

// From byte 512 comes one offset per row from ymin to ymax, then the row records, then the tile
// coordinates in tile-number order. A row record holds its first column, a column count and that
// many tile numbers, so a tile is reached by subtraction instead of a search.
std::vector<uint8_t> PoiTileIndexSection(const PoiSetSpec& spec) {
    // With no tiles the maxima stay below the minima, which makes rowCount 0 and skips the row
    // loop.
    int16_t xmin = 0, xmax = -1, ymin = 0, ymax = -1;
    if (!spec.tiles.empty()) {
        xmin = xmax = spec.tiles[0].x;
        ymin = ymax = spec.tiles[0].y;
        for (const PoiSetTile& t : spec.tiles) {
            xmin = std::min(xmin, t.x);
            xmax = std::max(xmax, t.x);
            ymin = std::min(ymin, t.y);
            ymax = std::max(ymax, t.y);
        }
    }
    // Row records are written for the tiles' rows, whatever range is stored.
    std::map<int, std::map<int, uint32_t>> rows;
    // If two tiles share coordinates, the later number replaces the earlier one here, while the
    // coordinate list still carries both.
    for (size_t n = 0; n < spec.tiles.size(); ++n) rows[spec.tiles[n].y][spec.tiles[n].x] = static_cast<uint32_t>(n);
    const int rowCount = ymax >= ymin ? ymax - ymin + 1 : 0;

    ByteSink s;
    SectionHead(s, spec.identifier.c_str(), kPoiSetMagic);
    const std::array<int16_t, 4> range = spec.range.value_or(std::array<int16_t, 4>{xmin, xmax, ymin, ymax});
    for (int k = 0; k < 4; ++k) s.put16At(20 + 2 * static_cast<size_t>(k), static_cast<uint16_t>(range[static_cast<size_t>(k)]));
    s.put32At(28, static_cast<uint32_t>(spec.tiles.size()));
    s.zeros(4 * static_cast<size_t>(rowCount));
    for (int y = ymin; y <= ymax; ++y) {
        // Offsets count from the start of the section and can only be filled in now, as the row
        // records vary in length.
        s.put32At(512 + 4 * static_cast<size_t>(y - ymin), static_cast<uint32_t>(s.pos()));
        const auto row = rows.find(y);
        if (row == rows.end()) {
            // A row without tiles still gets a record, with a count of 0, so that its directory
            // offset points at something readable.
            s.u16(0);
            s.u16(0);
            continue;
        }
        const int first = row->second.begin()->first;
        const int last = row->second.rbegin()->first;
        s.u16(static_cast<uint16_t>(first));
        s.u16(static_cast<uint32_t>(last - first + 1));
        // Columns between the first and last are written even where no tile exists: tiles 0 and 1
        // at x = 3 and x = 5 give first 3, count 3 and the entries 0, kPoiWriterNoTile, 1.
        for (int x = first; x <= last; ++x) {
            const auto tile = row->second.find(x);
            s.u32(tile == row->second.end() ? kPoiWriterNoTile : tile->second);
        }
    }
    s.put32At(32, static_cast<uint32_t>(s.pos()));
    for (const PoiSetTile& t : spec.tiles) {
        s.u16(static_cast<uint16_t>(t.x));
        s.u16(static_cast<uint16_t>(t.y));
    }
    return s.take();
}

std::vector<uint8_t> PoiBlockSection(const PoiSetSpec& spec) {
    BlockLayerWriter layer(spec.identifier, kPoiSetMagic);
    for (size_t n = 0; n < spec.tiles.size(); ++n) {
        const PoiSetTile& t = spec.tiles[n];
        // Skipped tiles keep their number, so the blocks that follow still match the tile index.
        if (!t.hasBlock) continue;
        NAV_CHECK(t.points.size() <= 0xFFFF);
        ByteSink b;
        b.u32(t.firstRecord);
        b.u16(static_cast<uint32_t>(t.points.size()));
        for (const auto& p : t.points) {
            b.u16(static_cast<uint16_t>(p[0]));
            b.u16(static_cast<uint16_t>(p[1]));
        }
        // The requested padding comes before the alignment and may vanish in it: three points take
        // 4 + 2 + 12 = 18 bytes, and paddings from 0 to 6 all end at 24.
        b.zeros(t.padding);
        b.align(8);
        layer.SetBlock(static_cast<uint32_t>(n), b.take());
    }
    // Zero means that no override is wanted.
    if (spec.largestBlockSize != 0) layer.SetLargestBlockSize(spec.largestBlockSize);
    std::vector<uint8_t> out = layer.Build();
    // The POI tile blocks carry their own magic in place of the layers'.
    out[16] = static_cast<uint8_t>(kPoiSetMagic);
    out[17] = static_cast<uint8_t>(kPoiSetMagic >> 8);
    return out;
}

// The top 6 bits hold the length in characters and the low 26 the byte offset into the name area.
// Ten bytes at width 2 and offset 100 give 5 << 26 | 100 = 0x14000064. A name is thus limited to
// 63 characters, and the check stops a longer one from spilling out of its field.
uint32_t PoiNameRef(size_t bytes, int width, size_t offset) {
    const size_t length = bytes / static_cast<size_t>(width);
    NAV_CHECK(length < 64 && offset < (size_t{1} << 26));
    return static_cast<uint32_t>(length << 26 | offset);
}

std::vector<uint8_t> PoiFileSection(const PoiSetSpec& spec) {
    const size_t n = spec.records.size();
    NAV_CHECK(spec.list.size() == n);
    NAV_CHECK(spec.charWidth == 1 || spec.charWidth == 2);

    // The name area: the records' names, then the positions' own forms,
    // each distinct name once. The searches take a name's offset for its
    // identity (a nearby list shows each name once, at its nearest point),
    // so records of equal names (same code page, same bytes) must share
    // it. A position's form shares only with names of its record's code
    // page.
    std::vector<uint8_t> area;
    std::map<std::pair<uint8_t, std::vector<uint8_t>>, uint32_t> stored;
    auto place = [&](uint8_t codePage, const std::vector<uint8_t>& name) {
        // The reference has to be formed before the bytes are appended, while area.size() is still
        // the offset the name would get.
        const uint32_t fresh = PoiNameRef(name.size(), spec.charWidth, area.size());
        // An empty name stores nothing and is not shared; its length of 0 marks it, whatever the
        // offset says.
        if (name.empty()) return fresh;
        const auto [it, added] = stored.try_emplace({codePage, name}, fresh);
        if (added) area.insert(area.end(), name.begin(), name.end());
        return it->second;
    };
    std::vector<uint32_t> recordRefs, listRefs;
    for (const PoiSetRecord& r : spec.records) recordRefs.push_back(place(r.codePage, r.name));
    for (const PoiSetListEntry& e : spec.list) {
        // A list entry whose record number is out of range has no code page to inherit and is
        // filed under 0.
        const uint8_t codePage = e.record < n ? spec.records[e.record].codePage : 0;
        listRefs.push_back(place(codePage, e.name));
    }

    ByteSink s;
    SectionHead(s, spec.identifier.c_str(), kPoiSetMagic);
    s.u32(static_cast<uint32_t>(n));
    s.u32(static_cast<uint32_t>(area.size()));
    s.u32(0);
    for (const PoiSetRecord& r : spec.records) s.u32(r.tile);
    for (const PoiSetRecord& r : spec.records) s.u16(r.entry);
    for (const PoiSetRecord& r : spec.records) s.u8(r.codePage);
    s.align(4);
    for (uint32_t ref : recordRefs) s.u32(ref);
    for (const PoiSetListEntry& e : spec.list) s.u32(e.record);
    for (uint32_t ref : listRefs) s.u32(ref);
    s.bytes(area);
    s.align(4);
    // textAt counts from the start of the text bytes, which follow after the last record's
    // lengths. If the first record's texts take 3 and 4 bytes, the second record starts at 7. Both
    // loops must visit records and texts in the same order for this to hold.
    uint32_t textAt = 0;
    for (const PoiSetRecord& r : spec.records) {
        s.u32(textAt);
        for (const auto& t : r.texts) {
            NAV_CHECK(t.size() <= 255);
            s.u8(static_cast<uint32_t>(t.size()));
            textAt += static_cast<uint32_t>(t.size());
        }
    }
    for (const PoiSetRecord& r : spec.records) {
        for (const auto& t : r.texts) s.bytes(t);
    }
    return s.take();
}

std::vector<uint8_t> PoiDetailSection(const PoiSetSpec& spec) {
    NAV_CHECK(spec.groups.size() <= 255);
    ByteSink s;
    SectionHead(s, spec.identifier.c_str(), kPoiSetMagic);
    size_t entries = 0;
    for (const PoiSetGroup& g : spec.groups) entries += g.entries.size();
    s.u32(static_cast<uint32_t>(entries));
    s.u8(static_cast<uint32_t>(spec.groups.size()));
    s.zeros(3);
    for (const PoiSetGroup& g : spec.groups) {
        NAV_CHECK(g.key < 128 && g.entries.size() <= 0xFFFFFF);
        // Bit 31 is the flag, bits 24-30 the key and bits 0-23 the entry count: flag set, key 5
        // and 3 entries give 0x85000003. No start is stored, so a group's entries are found by
        // adding up the counts before it.
        s.u32((g.flag ? 0x80000000u : 0u) | uint32_t{g.key} << 24 | static_cast<uint32_t>(g.entries.size()));
    }
    for (const PoiSetGroup& g : spec.groups) {
        for (uint32_t e : g.entries) s.u32(e);
    }
    return s.take();
}

}  // namespace

PoiSetSections BuildPoiSetSections(const PoiSetSpec& spec) {
    PoiSetSections out;
    out.tileIndex = PoiTileIndexSection(spec);
    out.poiFile = PoiFileSection(spec);
    out.details = PoiDetailSection(spec);
    out.blocks = PoiBlockSection(spec);
    return out;
}

std::vector<uint8_t> BuildPoiSetContainer(const PoiSetSpec& spec, const ContainerOptions& options) {
    const PoiSetSections sections = BuildPoiSetSections(spec);
    ContainerWriter set(options);
    set.AddSection(sections.tileIndex);
    set.AddSection(sections.poiFile);
    set.AddSection(sections.details);
    set.AddSection(sections.blocks);
    return set.Build();
}

}  // namespace nav::cardbuilder
