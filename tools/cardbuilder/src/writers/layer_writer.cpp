/*
 * Lays out two kinds of binary section, one holding a data block per tile and one finding tiles by
 * row and column. Callers gather blocks or tile records in memory and then call Build, which
 * measures the section against its limits before allocating the output and hands it over only on
 * success. A block layer splits tile numbers into groups of 256, each with an offset table
 * followed by its blocks. The tile index leads from a row's offset to its column entries and from
 * there to fixed-size records. The Build without arguments turns a refusal into a failed check.
 */
#include "nav/cardbuilder/layer_writer.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "nav/core/check.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

constexpr size_t kDirectoryAt = 4096;
constexpr size_t kSpecificAt = 256;
// Stands in the base field of a group without blocks, where 0 alone in the table field would not
// be telling.
constexpr uint32_t kNoBlocks = 0xFFFFFFFFu;
// Readers address a section with 32-bit offsets.
constexpr uint64_t kMaxSectionBytes = 0xFFFFFFFFu;
constexpr uint64_t kMaxTableOffset = 0x0FFFFFFFu;

uint64_t Align(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// A name of 16 bytes or more fills the field with no terminator; a shorter one keeps the zeros
// already in out.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), out.begin());
}

// Writes the low width bytes, lowest first, and drops the rest: 0x012345 in 3 bytes becomes 45 23
// 01. Build makes sure beforehand that nothing is lost.
void PutWidth(std::vector<uint8_t>& out, size_t at, uint32_t v, uint8_t width) {
    for (uint8_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

BlockLayerWriter::BlockLayerWriter(std::string name, uint16_t version, uint32_t layerWord)
    : name_(std::move(name)), version_(version), layerWord_(layerWord) {}

void BlockLayerWriter::SetSpecificHeader(std::vector<uint8_t> bytes) {
    // The layer's own header has the 3840 bytes from 256 up to the directory; more would run into
    // the group entries.
    NAV_CHECK(bytes.size() <= kDirectoryAt - kSpecificAt);
    specific_ = std::move(bytes);
}

void BlockLayerWriter::SetBlock(uint32_t tileNo, std::vector<uint8_t> bytes) {
    // Offsets count units of 8 bytes, so blocks are padded with zeros to a multiple of that, 13
    // bytes to 16. A second call for the same tile replaces its block.
    bytes.resize(Align(bytes.size(), 8), 0);
    blocks_[tileNo] = std::move(bytes);
}

std::vector<uint8_t> BlockLayerWriter::Build() const {
    std::vector<uint8_t> out;
    std::string error;
    NAV_CHECK_MSG(Build(&out, &error), error.c_str());
    return out;
}

bool BlockLayerWriter::Build(std::vector<uint8_t>* result, std::string* error) const {
    // Groups run from 0 to that of the highest tile, gaps included: tile 773 is 3 * 256 + 5, so
    // there are four groups.
    const uint32_t groups = blocks_.empty() ? 0 : (blocks_.rbegin()->first >> 8) + 1;
    NAV_CHECK(width_ <= 4);

    // Offsets in 8-byte units from each group base, one per tile edge, and
    // where every group's table and blocks fall: all before a byte is laid
    // out, so that a layer the offsets cannot address is refused whole.
    struct Group {
        std::array<uint64_t, 257> edges{};
        uint8_t width = 0;
        uint64_t tableAt = 0;
        uint64_t base = 0;
    };
    std::vector<Group> laid(groups);
    uint64_t size = kDirectoryAt + uint64_t{groups} * 8;
    const uint64_t limit = sizeLimit_ != 0 ? std::min<uint64_t>(sizeLimit_, kMaxSectionBytes) : kMaxSectionBytes;
    auto refuse = [&](const std::string& why) {
        if (error) *error = "layer " + name_ + ": " + why;
        return false;
    };
    for (uint32_t g = 0; g < groups; ++g) {
        Group& gr = laid[g];
        uint64_t units = 0;
        for (uint32_t t = 0; t < 256; ++t) {
            const auto it = blocks_.find((g << 8) + t);
            // A tile's block lies between its own edge and the next, so a tile without one has two
            // equal edges. Blocks of 16 and 24 bytes at tiles 0 and 2 give 0, 2, 2, 5, 5 and so
            // on; the 257th edge closes the last tile.
            gr.edges[t] = units;
            if (it != blocks_.end()) units += it->second.size() / 8;
        }
        gr.edges[256] = units;
        // Width 0 marks a group without blocks for the second pass. A group whose blocks are all
        // zero bytes long still gets a table.
        if (units == 0 && blocks_.lower_bound(g << 8) == blocks_.lower_bound((g + 1) << 8)) continue;
        gr.width = width_ != 0 ? width_ : units <= 0xFF ? 1 : units <= 0xFFFF ? 2 : units <= 0xFFFFFF ? 3 : 4;
        // A fixed width_ may be too small: 300 units with a width of 1 leave 300 >> 8 = 1 and are
        // refused.
        if (units >> (8 * gr.width) != 0) {
            return refuse("group " + std::to_string(g) + " holds " + std::to_string(units) +
                          " units of 8 bytes, more than offsets of " + std::to_string(gr.width) +
                          " bytes count");
        }
        // The descriptor keeps 28 bits of the table's offset.
        if (size > kMaxTableOffset) {
            return refuse("the offset table of group " + std::to_string(g) + " would lie at " +
                          std::to_string(size) + ", beyond the " + std::to_string(kMaxTableOffset) +
                          " a descriptor holds");
        }
        gr.tableAt = size;
        // The table's length is odd for widths 1 and 3, so the blocks start at the next multiple
        // of 8. With one group of width 1, the table at 4104 ends at 4361 and the base is 4368.
        gr.base = Align(size + 257 * uint64_t{gr.width}, 8);
        size = gr.base + units * 8;
        if (size > limit) break;  // refused below
    }
    // Checked again outside the loop because the directory of a layer with many empty groups can
    // pass the limit by itself.
    if (size > limit) {
        return refuse("section of at least " + std::to_string(size) + " bytes, its 32-bit offsets address at most " +
                      std::to_string(limit));
    }

    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    PutName(out, name_);
    Put16(out, 16, kBlockLayerMagic);
    Put16(out, 18, version_);
    uint32_t largest = 0;
    for (const auto& [tile, b] : blocks_) largest = std::max<uint32_t>(largest, static_cast<uint32_t>(b.size()));
    Put32(out, 20, largest_ != 0 ? largest_ : largest);
    Put32(out, 24, layerWord_);
    std::copy(specific_.begin(), specific_.end(), out.begin() + kSpecificAt);

    for (uint32_t g = 0; g < groups; ++g) {
        const Group& gr = laid[g];
        const size_t entry = kDirectoryAt + size_t{g} * 8;
        if (gr.width == 0) {
            Put32(out, entry, 0);
            Put32(out, entry + 4, kNoBlocks);
            continue;
        }
        // The top two bits carry the width less one, which the 28-bit bound on the offset leaves
        // free.
        Put32(out, entry, static_cast<uint32_t>(gr.tableAt) | (uint32_t(gr.width - 1) << 30));
        Put32(out, entry + 4, static_cast<uint32_t>(gr.base));
        for (size_t t = 0; t < 257; ++t) {
            PutWidth(out, static_cast<size_t>(gr.tableAt) + t * gr.width, static_cast<uint32_t>(gr.edges[t]),
                     gr.width);
        }
        for (auto it = blocks_.lower_bound(g << 8); it != blocks_.lower_bound((g + 1) << 8); ++it) {
            const size_t at = static_cast<size_t>(gr.base + gr.edges[it->first & 0xFF] * 8);
            std::copy(it->second.begin(), it->second.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    *result = std::move(out);
    return true;
}

TileIndexWriter::TileIndexWriter(std::string name, uint16_t version)
    : name_(std::move(name)), version_(version) {}

uint32_t TileIndexWriter::AddTile(const TileRecord& tile) {
    // The returned number is the tile's position here, which the row entries and the order of the
    // records in Build both rely on.
    tiles_.push_back(tile);
    return static_cast<uint32_t>(tiles_.size() - 1);
}

std::vector<uint8_t> TileIndexWriter::Build() const {
    std::vector<uint8_t> out;
    std::string error;
    NAV_CHECK_MSG(Build(&out, &error), error.c_str());
    return out;
}

bool TileIndexWriter::Build(std::vector<uint8_t>* result, std::string* error) const {
    int minCol = INT_MAX, maxCol = INT_MIN, minRow = INT_MAX, maxRow = INT_MIN;
    for (const TileRecord& t : tiles_) {
        minCol = std::min<int>(minCol, t.column);
        maxCol = std::max<int>(maxCol, t.column);
        minRow = std::min<int>(minRow, t.row);
        maxRow = std::max<int>(maxRow, t.row);
    }
    // Keeps the INT_MAX and INT_MIN starting values out of the header when there are no tiles.
    if (tiles_.empty()) minCol = maxCol = minRow = maxRow = 0;
    const size_t rows = tiles_.empty() ? 0 : size_t(maxRow - minRow + 1);

    // Each row's column range, and the section's size before it is laid out.
    std::vector<std::pair<int, int>> spans(rows, {INT_MAX, INT_MIN});
    for (const TileRecord& t : tiles_) {
        auto& [first, last] = spans[static_cast<size_t>(t.row - minRow)];
        first = std::min<int>(first, t.column);
        last = std::max<int>(last, t.column);
    }
    auto refuse = [&](const std::string& why) {
        if (error) *error = "tile index " + name_ + ": " + why;
        return false;
    };
    uint64_t size = 512 + uint64_t{rows} * 4;
    for (size_t r = 0; r < rows; ++r) {
        const auto [first, last] = spans[r];
        // A range still at its starting values has first above last and marks a row without tiles.
        // Columns 10 and 13 make a count of 4, as the gap between them is stored too.
        const uint64_t count = first > last ? 0 : uint64_t(last - first + 1);
        // A row record counts its columns in 16 bits.
        if (count > 0xFFFF) {
            return refuse("row " + std::to_string(minRow + static_cast<int>(r)) + " spans " +
                          std::to_string(count) + " columns, more than a row record counts");
        }
        size += 4 + count * 4;
    }
    const uint64_t records = Align(size, 4);
    size = records + uint64_t{tiles_.size()} * 24;
    const uint64_t limit = sizeLimit_ != 0 ? std::min<uint64_t>(sizeLimit_, kMaxSectionBytes) : kMaxSectionBytes;
    if (size > limit) {
        return refuse("section of " + std::to_string(size) + " bytes, its 32-bit offsets address at most " +
                      std::to_string(limit));
    }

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
        const auto [first, last] = spans[r];
        const size_t at = out.size();
        Put32(out, 512 + r * 4, static_cast<uint32_t>(at));
        if (first > last) {  // an empty row: count 0
            out.resize(at + 4, 0);
            continue;
        }
        const size_t count = size_t(last - first + 1);
        // Columns without a tile keep 0xFFFFFFFF as their entry; the row's first column and count
        // then overwrite the leading 4 bytes.
        out.resize(at + 4 + count * 4, 0xFF);
        Put16(out, at, static_cast<uint16_t>(first));
        Put16(out, at + 2, static_cast<uint16_t>(count));
        for (size_t n = 0; n < tiles_.size(); ++n) {
            if (tiles_[n].row != row) continue;
            // If two tiles share a column and row, the later one takes the entry, though both keep
            // their records.
            Put32(out, at + 4 + size_t(tiles_[n].column - first) * 4, static_cast<uint32_t>(n));
        }
    }
    Put32(out, 32, static_cast<uint32_t>(records));
    out.resize(static_cast<size_t>(size), 0);
    for (size_t n = 0; n < tiles_.size(); ++n) {
        const size_t at = static_cast<size_t>(records) + n * 24;
        Put16(out, at, static_cast<uint16_t>(tiles_[n].column));
        Put16(out, at + 2, static_cast<uint16_t>(tiles_[n].row));
        // Column and row take 4 bytes and the two sets of five 16-bit counts 10 each, which makes
        // up the 24 bytes of a record.
        for (size_t l = 0; l < 5; ++l) {
            Put16(out, at + 4 + 2 * l, tiles_[n].linkCounts[l]);
            Put16(out, at + 14 + 2 * l, tiles_[n].nodeCounts[l]);
        }
    }
    *result = std::move(out);
    return true;
}

}  // namespace nav::cardbuilder
