/*
 * Turns tile data into the bytes of two kinds of card section, built wholly in memory.
 * BlockLayerWriter collects one byte block per tile number; its Build lays out a 4096-byte header,
 * a directory with an 8-byte entry per group of 256 tiles, and for each group that has blocks a
 * table of 257 offsets followed by the blocks. TileIndexWriter collects tile records; its Build
 * writes a header, a table of rows, a column table per row and the records. What is set or added
 * must come before Build, which changes none of it and can run again.
 */
#include "nav/cardbuilder/layer_writer.h"

#include <algorithm>
#include <climits>

#include "nav/core/byte_reader.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

constexpr size_t kDirectoryAt = 4096;
constexpr size_t kSpecificAt = 256;
constexpr uint32_t kNoBlocks = 0xFFFFFFFFu;

// Rounds v up to a multiple of to, which must not be 0: Align(257, 8) is 264 / 8 = 33 times 8, so
// 264. A v that is already a multiple stays as it is.
size_t Align(size_t v, size_t to) { return (v + to - 1) / to * to; }

// A shorter name is followed by the zeros that out was filled with, a longer one is cut, and one
// of exactly 16 bytes has no terminator.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), out.begin());
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { PutU16le(out.data() + at, v); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { PutU32le(out.data() + at, v); }

void PutWidth(std::vector<uint8_t>& out, size_t at, uint32_t v, uint8_t width) {
    for (uint8_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

BlockLayerWriter::BlockLayerWriter(std::string name, uint16_t version, uint32_t layerWord)
    : name_(std::move(name)), version_(version), layerWord_(layerWord) {}

void BlockLayerWriter::SetSpecificHeader(std::vector<uint8_t> bytes) {
    NAV_CHECK(bytes.size() <= kDirectoryAt - kSpecificAt);
    specific_ = std::move(bytes);
}

void BlockLayerWriter::SetBlock(uint32_t tileNo, std::vector<uint8_t> bytes) {
    // The padding lets Build count offsets in units of 8 bytes: 13 bytes become 16, which is 2
    // units. A second block for the same tile replaces the first.
    bytes.resize(Align(bytes.size(), 8), 0);
    blocks_[tileNo] = std::move(bytes);
}

std::vector<uint8_t> BlockLayerWriter::Build() const {
    // The map is ordered by tile number, so its last key gives the highest group. Tile 600 lies in
    // group 2 (600 >> 8), which makes 3 directory entries, empty groups included.
    const uint32_t groups = blocks_.empty() ? 0 : (blocks_.rbegin()->first >> 8) + 1;
    std::vector<uint8_t> out(kDirectoryAt + size_t{groups} * 8, 0);
    PutName(out, name_);
    Put16(out, 16, kBlockLayerMagic);
    Put16(out, 18, version_);
    uint32_t largest = 0;
    for (const auto& [tile, b] : blocks_) largest = std::max<uint32_t>(largest, static_cast<uint32_t>(b.size()));
    Put32(out, 20, largest_ != 0 ? largest_ : largest);
    Put32(out, 24, layerWord_);
    std::copy(specific_.begin(), specific_.end(), out.begin() + kSpecificAt);

    for (uint32_t g = 0; g < groups; ++g) {
        const auto first = blocks_.lower_bound(g << 8);
        const auto last = blocks_.lower_bound((g + 1) << 8);
        const size_t entry = kDirectoryAt + size_t{g} * 8;
        if (first == last) {
            Put32(out, entry, 0);
            Put32(out, entry + 4, kNoBlocks);
            continue;
        }
        // Offsets in 8-byte units from the group base, one per tile edge.
        std::array<uint32_t, 257> edges{};
        uint32_t units = 0;
        for (uint32_t t = 0; t < 256; ++t) {
            const auto it = blocks_.find((g << 8) + t);
            // Stored before the block is added, so tile t's block runs from edges[t] to edges[t +
            // 1] and a missing tile has two equal edges. With 16 bytes for tile 0 and 8 for tile 2
            // the edges begin 0, 2, 2, 3.
            edges[t] = units;
            if (it != blocks_.end()) units += static_cast<uint32_t>(it->second.size() / 8);
        }
        edges[256] = units;
        uint8_t width = width_;
        // units is the largest edge by now, so the smallest width that holds it holds the whole
        // table.
        if (width == 0) {
            width = units <= 0xFF ? 1 : units <= 0xFFFF ? 2 : units <= 0xFFFFFF ? 3 : 4;
        }
        NAV_CHECK(width >= 1 && width <= 4);
        const size_t tableAt = out.size();
        // The table's position shares its word with width - 1 in bits 30 and 31, so it has to stay
        // below them.
        NAV_CHECK(tableAt <= 0x0FFFFFFF);
        const size_t base = Align(tableAt + 257 * size_t{width}, 8);
        out.resize(base + size_t{units} * 8, 0);
        Put32(out, entry, static_cast<uint32_t>(tableAt) | (uint32_t(width - 1) << 30));
        Put32(out, entry + 4, static_cast<uint32_t>(base));
        for (size_t t = 0; t < 257; ++t) PutWidth(out, tableAt + t * width, edges[t], width);
        for (auto it = first; it != last; ++it) {
            const size_t at = base + size_t{edges[it->first & 0xFF]} * 8;
            std::copy(it->second.begin(), it->second.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return out;
}

TileIndexWriter::TileIndexWriter(std::string name, uint16_t version)
    : name_(std::move(name)), version_(version) {}

uint32_t TileIndexWriter::AddTile(const TileRecord& tile) {
    tiles_.push_back(tile);
    return static_cast<uint32_t>(tiles_.size() - 1);
}

std::vector<uint8_t> TileIndexWriter::Build() const {
    int minCol = INT_MAX, maxCol = INT_MIN, minRow = INT_MAX, maxRow = INT_MIN;
    for (const TileRecord& t : tiles_) {
        minCol = std::min<int>(minCol, t.column);
        maxCol = std::max<int>(maxCol, t.column);
        minRow = std::min<int>(minRow, t.row);
        maxRow = std::max<int>(maxRow, t.row);
    }
    if (tiles_.empty()) minCol = maxCol = minRow = maxRow = 0;
    const size_t rows = tiles_.empty() ? 0 : size_t(maxRow - minRow + 1);

    std::vector<uint8_t> out(512 + rows * 4, 0);
    PutName(out, name_);
    Put16(out, 16, version_);
    Put16(out, 20, static_cast<uint16_t>(minCol));
    Put16(out, 22, static_cast<uint16_t>(maxCol));
    Put16(out, 24, static_cast<uint16_t>(minRow));
    Put16(out, 26, static_cast<uint16_t>(maxRow));
    Put32(out, 28, static_cast<uint32_t>(tiles_.size()));

    for (size_t r = 0; r < rows; ++r) {
        const int row = minRow + static_cast<int>(r);
        int first = INT_MAX, last = INT_MIN;
        for (const TileRecord& t : tiles_) {
            if (t.row != row) continue;
            first = std::min<int>(first, t.column);
            last = std::max<int>(last, t.column);
        }
        const size_t at = out.size();
        Put32(out, 512 + r * 4, static_cast<uint32_t>(at));
        if (first > last) {  // an empty row: count 0
            out.resize(at + 4, 0);
            continue;
        }
        const size_t count = size_t(last - first + 1);
        // Columns of the span without a tile keep 0xFFFFFFFF; the others get the tile's number,
        // the one AddTile returned.
        out.resize(at + 4 + count * 4, 0xFF);
        Put16(out, at, static_cast<uint16_t>(first));
        Put16(out, at + 2, static_cast<uint16_t>(count));
        for (size_t n = 0; n < tiles_.size(); ++n) {
            if (tiles_[n].row != row) continue;
            Put32(out, at + 4 + size_t(tiles_[n].column - first) * 4, static_cast<uint32_t>(n));
        }
    }
    const size_t records = Align(out.size(), 4);
    Put32(out, 32, static_cast<uint32_t>(records));
    out.resize(records + tiles_.size() * 24, 0);
    for (size_t n = 0; n < tiles_.size(); ++n) {
        const size_t at = records + n * 24;
        Put16(out, at, static_cast<uint16_t>(tiles_[n].column));
        Put16(out, at + 2, static_cast<uint16_t>(tiles_[n].row));
        for (size_t l = 0; l < 5; ++l) {
            Put16(out, at + 4 + 2 * l, tiles_[n].linkCounts[l]);
            Put16(out, at + 14 + 2 * l, tiles_[n].nodeCounts[l]);
        }
    }
    return out;
}

}  // namespace nav::cardbuilder
