// The two halves of the road view (nav/mapdb/road_view.h) over the five
// road levels of one tile at a time: RoadNetwork (topology) and
// RoadGeometry (positions and shapes). A half loads a tile with its levels
// 0 to L; links and nodes are numbered across the levels, and every
// accessor finds the loaded level that holds an index. Readers outside
// the map database use RoadView, which keeps the halves on one tile; the
// halves stay visible for the level readers' own tests.
//
// Thread: a half belongs to one thread at a time, like the view.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_geom_level.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class LevelTileView {
public:
    LevelTileView() = default;
    virtual ~LevelTileView();
    LevelTileView(const LevelTileView&) = delete;
    LevelTileView& operator=(const LevelTileView&) = delete;

    // 0 or -1 (unknown tile, or no links on levels 0 to highest).
    int LoadTile(int16_t column, int16_t row, int highestLevel);
    int LoadTileNo(int32_t tileNo, int highestLevel);
    int LoadTileForLink(const LinkRef& ref, uint32_t link);
    int LoadTileForNode(const LinkRef& ref, uint32_t node);
    int SelectTileForLink(int32_t tileNo, uint32_t link);
    int SelectTileForNode(int32_t tileNo, uint32_t node);

    int32_t currentTile() const { return tile_; }
    int16_t tileColumn() const { return column_; }
    int16_t tileRow() const { return row_; }
    int highestLevel() const { return highest_; }
    uint16_t linksLoaded() const { return linksLoaded_; }
    uint16_t nodesLoaded() const { return nodesLoaded_; }
    uint16_t linkCount(int level) const { return linkCounts_[static_cast<size_t>(level)]; }
    uint16_t nodeCount(int level) const { return nodeCounts_[static_cast<size_t>(level)]; }
    uint16_t firstLink(int level) const { return firstLinks_[static_cast<size_t>(level)]; }
    uint16_t firstNode(int level) const { return firstNodes_[static_cast<size_t>(level)]; }
    uint32_t totalLinks() const;
    // The loaded level that holds a link or node index, -1 for none.
    int LevelOfLink(uint32_t link) const;
    int LevelOfNode(uint32_t node) const;
    TileIndex* tileIndex() const { return index_; }
    // Level reads done, for tests of the fast paths.
    uint64_t levelLoads() const { return levelLoads_; }

protected:
    // Stores the readers' database and opens a private tile index when
    // none is given: 0 or its error.
    int Attach(MapDb* db, TileIndex* shared);
    void Detach();
    // Loads one level of the current tile through the derived reader.
    virtual int LoadLevel(int level, int32_t tileNo, const LevelTileRange& range) = 0;
    virtual void ResetLevels() = 0;

private:
    int MakeCurrent(int32_t tileNo);
    int LoadLevels(int from, int to);
    void Sums(int highest);
    LevelTileRange RangeOf(int level) const;

    bool ownsIndex_ = false;
    TileIndex* index_ = nullptr;
    std::unique_ptr<TileIndex> privateIndex_;
    int32_t tile_ = -1;
    int16_t column_ = 0;
    int16_t row_ = 0;
    std::array<uint16_t, kRoadLevels> linkCounts_{};
    std::array<uint16_t, kRoadLevels> nodeCounts_{};
    std::array<uint16_t, kRoadLevels> firstLinks_{};
    std::array<uint16_t, kRoadLevels> firstNodes_{};
    int highest_ = -1;
    uint16_t linksLoaded_ = 0;
    uint16_t nodesLoaded_ = 0;
    uint64_t levelLoads_ = 0;
};

class RoadNetwork final : public LevelTileView {
public:
    RoadNetwork();
    ~RoadNetwork() override;
    // Opens level k on the numbered road-network section + k, then
    // attaches (a private tile index when none is shared). The layer
    // numbering must be filled for the map first (NumberMapLayersFor).
    // 0 or the first error.
    int Open(MapDb* db, TileIndex* shared);
    void Close();

    RoadNetLevel& level(int k) { return *levels_[static_cast<size_t>(k)]; }
    const RoadNetLevel& level(int k) const { return *levels_[static_cast<size_t>(k)]; }
    // The level reader that holds a link or node; null when none does.
    RoadNetLevel* LevelForLink(uint32_t link);
    const RoadNetLevel* LevelForLink(uint32_t link) const;
    RoadNetLevel* LevelForNode(uint32_t node);

protected:
    int LoadLevel(int level, int32_t tileNo, const LevelTileRange& range) override;
    void ResetLevels() override;

private:
    std::array<std::unique_ptr<RoadNetLevel>, kRoadLevels> levels_;
};

class RoadGeometry final : public LevelTileView {
public:
    RoadGeometry();
    ~RoadGeometry() override;
    // Opens level k on the numbered road-geometry section of level k,
    // attaches and sizes the shape buffer: 0, -104 or the first error.
    int Open(MapDb* db, TileIndex* shared);
    void Close();
    int GetMaxShapePoints() const;
    // The link's shape points as absolute tile points (level-0 units from
    // the tile's origin), the first being the start node's position plus
    // the first step; in the view's shape buffer, overwritten by the next
    // call. Null when the link or the node is not loaded; *count gets the
    // number of points (0 for a link without shape points).
    const TilePoint* GetLinkShape(uint32_t link, uint16_t startNode, int* count);

    RoadGeomLevel& level(int k) { return *levels_[static_cast<size_t>(k)]; }
    const RoadGeomLevel* LevelForLink(uint32_t link) const;
    const RoadGeomLevel* LevelForNode(uint32_t node) const;

protected:
    int LoadLevel(int level, int32_t tileNo, const LevelTileRange& range) override;
    void ResetLevels() override;

private:
    std::array<std::unique_ptr<RoadGeomLevel>, kRoadLevels> levels_;
    std::vector<ShapeStep> shapeBuffer_;
    std::vector<TilePoint> shapePoints_;
};

// LevelTileView::LoadTile with highest level 4 when allLevels, else 3.
int LoadRoadTile(LevelTileView& view, int16_t column, int16_t row, bool allLevels);
int LoadRoadTileNo(LevelTileView& view, int32_t tileNo, bool allLevels);

// Accessors by tile-wide index on a view whose tile is loaded; 0 when no
// loaded level holds the index.
uint16_t GetLinkLength(const RoadNetwork& net, uint32_t link);
uint16_t GetLinkOneWay(const RoadNetwork& net, uint32_t link);
uint16_t GetLinkStartNode(const RoadNetwork& net, uint32_t link);
uint16_t GetLinkEndNode(const RoadNetwork& net, uint32_t link);
int GetLinkClass(const RoadNetwork& net, uint32_t link);
int IsLinkFlag0(const RoadNetwork& net, uint32_t link);
int IsLinkInBitSetB(const RoadNetwork& net, uint32_t link);
TilePoint GetNodeTilePos(const RoadGeometry& geo, uint32_t node);
int GetLinkShapeCount(const RoadGeometry& geo, uint32_t link);
// The most points one link of any level needs: its shape points and both
// end nodes.
int GetMaxLevelSize(const RoadGeometry& geo);
// The node fields of a link of the level (masked to the level's node
// width); false, both 0, for a link the level does not hold.
bool GetLinkEndNodes(const RoadNetLevel& level, uint32_t link, uint16_t* start, uint16_t* end);
int IsLinkInBitSetA(const RoadGeometry& geo, uint32_t link);
uint8_t GetLinkAttrByte(const RoadGeometry& geo, uint32_t link);
int IsLinkAttr10(const RoadGeometry& geo, uint32_t link);

// The time zone of a link (its value A, a zone of the map header) for the
// direction of the link word; -1 when the link is not loaded.
int GetLinkTimeDomain(const RoadNetwork& net, uint16_t linkWord);

// The link's second per-link value (value B, the search's postcode region
// of the link) for the direction of the link word, read on the loaded level
// that holds the link; -1 when no tile is loaded or the link lies beyond
// the loaded levels.
int GetLinkRegionValue(const RoadNetwork& net, uint16_t linkWord);

// The group of a node on its level (0 tile edge, 1 dead end, g arms).
int GetNodeGroup(const RoadNetLevel& level, uint32_t node);

// The arms at the node where travel along the link ends (forward) or
// started (backward). 0; -1 when the link or its node is not loaded or the
// data is damaged; kErrTooManyArms for a node of more than 14 arms.
int NextRoadLink(RoadNetwork& net, uint16_t linkWord, bool forward, LinkStepRecord* out);
// Only the k-th arm, as a link reference. 0, -1 or kErrArmLevelNotLoaded.
int NextRoadLinkEx(RoadNetwork& net, uint16_t linkWord, bool forward, int k, LinkRef* out);

}  // namespace nav
