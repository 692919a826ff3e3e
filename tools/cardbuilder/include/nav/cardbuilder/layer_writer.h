// Writes the bytes of per-tile block layer sections and of the tile index
// section, to be put into a container with ContainerWriter::AddSection.
//
// Block layer section (little-endian):
//      0 name (16)  16 u16 magic 0x1500  18 u16 version
//     20 u32 largest block size  24 u32 layer word
//    256 layer-specific header bytes
//   4096 directory: 8 bytes per group of 256 tiles, u32 descriptor
//        (bits 30-31 offset width - 1, bits 0-27 section offset of the
//        group's offset table) and u32 group base (0xFFFFFFFF: no blocks)
//   then per group with blocks: 257 offsets of the width, in 8-byte units
//        from the group base, and the blocks on 8-byte steps from it.
//
// Tile index section:
//      0 name (16)  16 u16 version  20 i16 smallest column  22 i16 largest
//     24 i16 smallest row  26 i16 largest row  28 u32 tile count
//     32 u32 tile record offset
//    512 u32 per row: offset of the row record (i16 first column,
//        u16 column count, u32 tile number per column or 0xFFFFFFFF)
//   tile records of 24 bytes: i16 column, i16 row, u16 x 5 link counts,
//        u16 x 5 node counts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nav::cardbuilder {

inline constexpr uint16_t kBlockLayerMagic = 0x1500;
inline constexpr uint16_t kLayerVersion = 0x2000;

class BlockLayerWriter final {
public:
    explicit BlockLayerWriter(std::string name = "layer", uint16_t version = kLayerVersion,
                              uint32_t layerWord = 0);

    // The bytes at offset 256 of the section (at most 3840).
    void SetSpecificHeader(std::vector<uint8_t> bytes);
    // The block of a tile, padded with zeros to a multiple of 8 bytes.
    // Blocks lie back to back in tile order (a tile's block ends where the
    // next one starts), so block sizes alone decide where each one falls.
    void SetBlock(uint32_t tileNo, std::vector<uint8_t> bytes);
    // Forces the width of the block offsets (1 to 4); 0 picks the least.
    void SetOffsetWidth(uint8_t width) { width_ = width; }
    // Overrides the stored largest block size (0 = computed).
    void SetLargestBlockSize(uint32_t size) { largest_ = size; }
    // Bytes the section may have at most; 0 (or more than the format
    // allows) = what its 32-bit offsets address. Tests force a small limit.
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }

    // The section's bytes; false (with the reason in *error) when the
    // offsets of the format cannot address them.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    // The same for layers known to fit; a refusal aborts.
    std::vector<uint8_t> Build() const;

private:
    std::string name_;
    uint16_t version_;
    uint32_t layerWord_;
    std::vector<uint8_t> specific_;
    std::map<uint32_t, std::vector<uint8_t>> blocks_;
    uint8_t width_ = 0;
    uint32_t largest_ = 0;
    uint64_t sizeLimit_ = 0;
};

struct TileRecord {
    int16_t column = 0;
    int16_t row = 0;
    std::array<uint16_t, 5> linkCounts{};
    std::array<uint16_t, 5> nodeCounts{};
};

class TileIndexWriter final {
public:
    explicit TileIndexWriter(std::string name = "tiles", uint16_t version = kLayerVersion);

    // Tiles are numbered in the order they are added; answers the number.
    uint32_t AddTile(const TileRecord& tile);
    // Bytes the section may have at most, as for block layers.
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }

    // The section's bytes; false (with the reason in *error) when its
    // offsets or counts cannot hold them.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    // The same for indexes known to fit; a refusal aborts.
    std::vector<uint8_t> Build() const;

private:
    std::string name_;
    uint16_t version_;
    std::vector<TileRecord> tiles_;
    uint64_t sizeLimit_ = 0;
};

}  // namespace nav::cardbuilder
