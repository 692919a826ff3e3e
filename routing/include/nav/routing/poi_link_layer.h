// The places (points of interest) lying on each link, per tile, for the
// search along a route.
//
// Block of one tile (little-endian):
//    0 u32 place entries P       4 u32 base place number
//    8 u16 category codes C     10 u16 first link covered
//   12 u16 links covered N      14 u16 bits 0-3 w1 (category index width),
//                                      bits 4-8 w2 (place and link-start width)
//   16 C x u16 category codes
//   then ceil(N w2 / 8) bytes: per covered link its first place entry
//   then ceil(P w2 / 8) bytes: per entry its place number minus the base
//   then ceil(P w1 / 8) bytes: per entry its category index
// Packed values are least significant bit first.
//
// Thread: one reader per thread.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class PoiLinkLayer final : public MapLayer {
public:
    static constexpr uint16_t kVersion = 0x2000;
    static constexpr int kExtraFilePlaceKind = 128;

    // 0, -105 (no section for the kind) or -101 (not a layer section or a
    // version other than 0x2000).
    int Open(MapDb* db, TileIndex* index, int placeKind);
    // n = 0: no filter. 0 or -104.
    int SetCategories(int n, const uint16_t* codes);
    // 0, or -1 when the tile has no block (also for the same tile again).
    int SelectTile(int32_t tileNo);
    int SelectTileOf(const LinkRef& link);
    int CountOnLink(uint32_t link);
    // The i-th listed place of the link, -1 outside 0..count-1.
    int32_t GetOnLink(uint32_t link, int i);
    void Close();

private:
    bool Decode();
    void List(uint32_t link);

    TileIndex* index_ = nullptr;
    std::vector<uint16_t> filter_;
    int32_t tile_ = -1;
    bool loaded_ = false;
    // The decoded header of the current block.
    uint32_t places_ = 0, base_ = 0;
    uint16_t codeCount_ = 0, firstLink_ = 0, linkCount_ = 0;
    uint8_t w1_ = 0, w2_ = 0;
    // Views into the block: category codes, then per link its first place
    // (w2 bits), per place its number from the base (w2) and category (w1).
    LeArray<uint16_t> codes_;
    PackedArray starts_, numbers_, categories_;
    int64_t cachedLink_ = -1;
    std::vector<int32_t> list_;
};

}  // namespace nav
