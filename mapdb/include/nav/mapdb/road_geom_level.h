// One road-geometry level of one tile: node positions inside the tile,
// link shapes as small steps, and extra per-link attribute bytes. Parsed in
// place and checked against the block when it loads.
//
// Thread: belongs to the view that owns it, one thread.
#pragma once

#include <array>
#include <cstdint>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/road_level_layer.h"

namespace nav {

struct TilePoint {
    int32_t x = 0;  // level-0 map units from the tile's origin
    int32_t y = 0;
};

struct ShapeStep {
    int8_t dx = 0;
    int8_t dy = 0;
};

class RoadGeomLevel final : public RoadLevelLayer {
public:
    RoadGeomLevel();
    ~RoadGeomLevel() override;

    // 0, -105 or -101.
    int Open(MapDb* db, uint32_t section);
    void Reset();
    void ResetTile() override { Reset(); }

    std::array<uint16_t, 3> headerWords() const { return headWords_; }
    // Largest shape-point count of one tile of this level.
    uint16_t maxShapePoints() const { return headWords_[2]; }
    uint16_t attrLinkCount() const { return attrCount_; }
    uint16_t shapePointTotal() const { return w1_; }

    // Tile-wide indexes.
    TilePoint GetNodeTilePos(uint32_t n) const;
    // -1 when the level has no shape points, w1 for the position N.
    int GetShapeOffset(uint32_t position) const;
    int CountShapePoints(uint32_t i) const;
    // The link's first step, null without shape points.
    const uint8_t* GetShapePoints(uint32_t i) const;
    // Copies the link's steps, sign-extended, up to maxCount; answers the
    // link's step count.
    int GetLinkShapePoints(uint32_t i, ShapeStep* out, int maxCount) const;
    uint8_t GetLinkAttrByte(uint32_t i) const;
    int IsLinkInBitSetA(uint32_t i) const;

private:
    int Parse() override;

    std::array<uint16_t, 3> headWords_{};
    uint16_t attrCount_ = 0;  // X
    bool hasBitA_ = false;
    uint16_t w1_ = 0;
    LeArray<uint8_t> attrs_;
    PackedArray bitA_;
    // N shape offsets, bytes while the level has fewer than 256 points.
    LeArray<uint8_t> offsetBytes_;
    LeArray<uint16_t> offsetWords_;
    RecordArray nodes_;        // 3 bytes: x low, y low, x high | y high << 4
    LeArray<uint8_t> shapes_;  // w1 steps of i8 dx, i8 dy
};

}  // namespace nav
