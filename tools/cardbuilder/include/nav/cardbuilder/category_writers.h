// Writers of a feature type's category index and feature tile set: each
// takes a plain description and lays out the section's bytes from its
// format.
//
// Category index: 0 name (16), 16 u16 0x2000, 512 u16 K keys, 514 u16 S
// sub-key list length, 516 u16 I items, 518 K u16 codes, K u16 parent
// indexes, K u16 sub-key starts, S u16 sub-key list, K u16 item starts.
//
// Feature tile set: a block layer (version 0x2000) with one block per
// tile: u32 P points, u32 first feature, u16 K items, u16 0, K u32 first
// point of each item, K u16 item keys, P x (i16 x, i16 y).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nav::cardbuilder {

// ---- Category index ----

struct CategoryKeySpec {
    uint16_t code = 0;
    uint16_t parent = 0xFFFF;       // key index of the parent
    std::vector<uint16_t> subKeys;  // key indexes of the children
    uint16_t items = 0;             // items of the key, numbered in key order
};

struct CategoryIndexSpec {
    std::string name = "categories";
    std::vector<CategoryKeySpec> keys;  // ascending codes
};

std::vector<uint8_t> BuildCategoryIndexSection(const CategoryIndexSpec& spec);

// ---- Feature tile set ----

struct FeaturePointSpec {
    int16_t x = 0;  // offsets from the tile's origin
    int16_t y = 0;
};

struct FeatureTileItemSpec {
    uint16_t key = 0;         // category item number, ascending over items
    uint32_t firstPoint = 0;  // ascending; the item runs to the next one's
};

struct FeatureTileSpec {
    uint32_t firstFeature = 0;
    std::vector<FeatureTileItemSpec> items;  // K, may be empty
    std::vector<FeaturePointSpec> points;    // P, in feature order
};

// The block of one tile.
std::vector<uint8_t> BuildFeatureTileBlock(const FeatureTileSpec& tile);
// The section: one block per listed tile number.
std::vector<uint8_t> BuildFeatureTileSetSection(const std::map<uint32_t, FeatureTileSpec>& tiles,
                                                const std::string& name = "featuretiles");

}  // namespace nav::cardbuilder
