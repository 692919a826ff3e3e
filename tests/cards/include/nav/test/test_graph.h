// A road graph in memory for the search tests: one or more tiles of links
// between numbered nodes, each node with its arms in order and a turn
// table. It answers the search the way the map's road view does (arms
// with directions away from the node, U-turn code 8, dead-end code 9, tile
// edges as arm count 0).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "nav/routing/road_access.h"

namespace nav::test {

struct GraphLink {
    int16_t column = 0, row = 0;  // tile
    uint16_t index = 0;           // index inside the tile
    int start = 0, end = 0;       // node ids (global)
    uint16_t length = 10;
    uint16_t permissions = 0xC000;
    uint8_t attrByte = 0x0A;      // bit 1 (marked) and bit 3 (access)
    uint16_t endNodeBits = 0;     // importance 0..3 (+0xC000 flagged)
    uint8_t level = 0;
    uint8_t levelBit = 0;
    uint8_t bitD = 0;
    uint8_t geomBitA = 0;         // road-geometry bit array A
};

struct GraphNode {
    std::vector<int> arms;             // link ids in arm order
    std::vector<bool> uTurn;           // per arm: may be driven back (code 8)
    std::vector<bool> sequenceMark;    // per arm: bit 14 of the entry (arm flag 0x40)
    std::map<std::pair<int, int>, uint8_t> turn;  // (from arm, to arm) -> code 1..7, 0 forbidden
    // Tile-edge node: the link continues as link `edgeLink` (global id) in
    // the neighbouring tile.
    int edgeLink = -1;
    // Position inside its tile in map units; -1 = chosen by the writer.
    int x = -1, y = -1;
};

class TestGraph final : public RoadAccess {
public:
    int AddNode() {
        nodes.emplace_back();
        return static_cast<int>(nodes.size()) - 1;
    }
    // Adds a link and registers it as the next arm of both end nodes.
    int AddLink(GraphLink l);
    // Turn code for every pair of arms at a node (default 4 = straight).
    void SetAllTurns(int node, uint8_t code);
    void SetTurn(int node, int fromLink, int toLink, uint8_t code);
    void SetUTurn(int node, int link, bool allowed);

    int32_t TileCount() override { return tileCount; }
    int RestrictionFormat() override { return format; }
    int LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) override;
    uint32_t LinksLoaded() override;
    int LevelOfLink(uint16_t index) override;
    void GetLinkAttributes(uint16_t index, LinkAttributes* out) override;
    const RoadNetLevel* LevelReader(uint16_t) override { return nullptr; }
    int NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) override;
    int RoadKind(uint16_t) override { return -1; }
    void TileScale(int16_t, int16_t, uint32_t* c, uint32_t* r) override { *c = 4000; *r = 4000; }
    int LinkValueA(uint16_t) override { return 0; }
    int32_t TileNumber(int16_t column, int16_t row) override {
        return column >= 0 && row >= 0 && column < tilesPerRow && TileNo(column, row) < tileCount
                   ? TileNo(column, row)
                   : -1;
    }
    int StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                int32_t* outTileNo) override;

    LinkRef Ref(int link, uint16_t dir) const {
        return LinkRef{links[link].column, links[link].row,
                       static_cast<uint16_t>(dir | links[link].index)};
    }
    int LinkId(int16_t column, int16_t row, uint16_t index) const;
    int32_t TileNo(int16_t column, int16_t row) const { return column + row * tilesPerRow; }

    std::vector<GraphLink> links;
    std::vector<GraphNode> nodes;
    int32_t tileCount = 1;
    int32_t tilesPerRow = 1;
    int format = 1;
    int loadCount = 0;

private:
    int16_t curColumn_ = 0, curRow_ = 0;
    int curLevel_ = 4;
};

}  // namespace nav::test
