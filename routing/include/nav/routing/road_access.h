// What one direction of the route search reads of the road network: tiles
// with their levels, link attributes, the arms at nodes and the level
// readers that hold the restriction tables. The map's road view answers
// through RoadNetworkAccess; tests may give a plain graph.
//
// Thread: one per search direction, used by that direction's thread only.
#pragma once

#include <cstdint>

#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/node_table.h"

namespace nav {

class RoadAccess : public ArmStepper {
public:
    ~RoadAccess() override = default;

    virtual int32_t TileCount() = 0;
    // The map's restriction format (map type 1, 2 or 4; 0 unknown).
    virtual int RestrictionFormat() = 0;
    // Makes the tile current with its levels 0..maxLevel. 0 or -1.
    virtual int LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) = 0;
    // Links of the current tile's loaded levels.
    virtual uint32_t LinksLoaded() = 0;
    // Road level (0..4) of a link of the current tile, -1 when not loaded.
    virtual int LevelOfLink(uint16_t index) = 0;
    virtual void GetLinkAttributes(uint16_t index, LinkAttributes* out) = 0;
    // The level reader holding the link's tables, or null (no tables).
    virtual const RoadNetLevel* LevelReader(uint16_t index) = 0;
    // The arms at the node where travel along the link ends (forward) or
    // began. 0 or an error.
    virtual int NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) = 0;
    // Index 0..8 of the vehicle group's road-kind factor, -1 for none.
    virtual int RoadKind(uint16_t index) = 0;
    // Metres of one level-0 tile east-west and north-south at the tile's
    // south-west corner.
    virtual void TileScale(int16_t column, int16_t row, uint32_t* metresPerColumn,
                           uint32_t* metresPerRow) = 0;
    virtual int LinkValueA(uint16_t linkWord) = 0;
    // Tile number of a tile, -1 when the map has none there.
    virtual int32_t TileNumber(int16_t column, int16_t row) = 0;
};

}  // namespace nav
