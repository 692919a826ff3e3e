// The route search's road access over the map's road view.
#pragma once

#include "nav/mapdb/road_view.h"
#include "nav/routing/road_access.h"

namespace nav {

// Answers the route search's road questions by forwarding them to one road view. The access holds
// no tile state of its own: the link queries read whatever tile the view has current, so LoadTile
// comes before them.
class RoadNetworkAccess final : public RoadAccess {
public:
    // The view must stay open while the access is used; one thread.
    explicit RoadNetworkAccess(RoadView* view) : view_(view) {}

    int32_t TileCount() override { return static_cast<int32_t>(view_->tileCount()); }
    int RestrictionFormat() override { return view_->mapType(); }
    int LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) override;
    uint32_t LinksLoaded() override { return view_->linksLoaded(); }
    // The mask drops the bits outside the link index, so a full link word finds the same link as
    // its bare index.
    int LevelOfLink(uint16_t index) override { return view_->LevelOfLink(index & kLinkIndexMask); }
    void GetLinkAttributes(uint16_t index, LinkAttributes* out) override {
        view_->GetLinkAttributes(index & kLinkIndexMask, out);
    }
    const RoadNetLevel* LevelReader(uint16_t index) override {
        return view_->NetLevelForLink(index & kLinkIndexMask);
    }
    // The word goes on unmasked, because its direction bits decide which end of the link travel
    // reaches.
    int NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) override {
        return view_->NextRoadLink(linkWord, forward, out);
    }
    int RoadKind(uint16_t index) override;
    void TileScale(int16_t column, int16_t row, uint32_t* metresPerColumn,
                   uint32_t* metresPerRow) override;
    int LinkValueA(uint16_t linkWord) override;
    // The interface's -1 for a missing tile rests on FindTile's result, passed on unchanged.
    int32_t TileNumber(int16_t column, int16_t row) override { return view_->FindTile(column, row); }
    int StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                int32_t* outTileNo) override {
        return view_->StepArm(link, tileNo, forward, arm, out, outTileNo);
    }

private:
    // Not owned. Accesses sharing one view would also share its current tile.
    RoadView* view_;
};

}  // namespace nav
