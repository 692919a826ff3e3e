// The route search's road access over the map's road network view.
#pragma once

#include "nav/mapdb/level_tile_view.h"
#include "nav/routing/road_access.h"

namespace nav {

class RoadNetworkAccess final : public RoadAccess {
public:
    // The view must stay open while the access is used; one thread.
    explicit RoadNetworkAccess(RoadNetwork* net) : net_(net) {}

    int32_t TileCount() override;
    int RestrictionFormat() override;
    int LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) override;
    uint32_t LinksLoaded() override { return net_->linksLoaded(); }
    int LevelOfLink(uint16_t index) override { return net_->LevelOfLink(index & kLinkIndexMask); }
    void GetLinkAttributes(uint16_t index, LinkAttributes* out) override;
    const RoadNetLevel* LevelReader(uint16_t index) override {
        return net_->LevelForLink(index & kLinkIndexMask);
    }
    int NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) override;
    int RoadKind(uint16_t index) override;
    void TileScale(int16_t column, int16_t row, uint32_t* metresPerColumn,
                   uint32_t* metresPerRow) override;
    int LinkValueA(uint16_t linkWord) override;
    int32_t TileNumber(int16_t column, int16_t row) override {
        TileIndex* index = net_->tileIndex();
        return index ? index->FindTile(column, row) : -1;
    }
    int StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                int32_t* outTileNo) override;

private:
    RoadNetwork* net_;
};

}  // namespace nav
