#include "nav/routing/road_network_access.h"

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_layer.h"

namespace nav {

int32_t RoadNetworkAccess::TileCount() {
    TileIndex* index = net_->tileIndex();
    return index ? static_cast<int32_t>(index->tileCount()) : 0;
}

int RoadNetworkAccess::RestrictionFormat() { return net_->level(0).mapType(); }

int RoadNetworkAccess::LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) {
    int rc = net_->LoadTile(column, row, maxLevel);
    if (rc != 0) {
        // A tile whose links all lie on more minor levels still has to
        // answer for them: load what it has.
        rc = net_->LoadTile(column, row, 4);
        if (rc != 0) return rc;
    }
    *tileNo = net_->currentTile();
    return 0;
}

void RoadNetworkAccess::GetLinkAttributes(uint16_t index, LinkAttributes* out) {
    const RoadNetLevel* level = net_->LevelForLink(index & kLinkIndexMask);
    if (!level) {
        *out = LinkAttributes();
        return;
    }
    level->GetLinkAttributes(index & kLinkIndexMask, out);
}

int RoadNetworkAccess::NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) {
    return nav::NextRoadLink(*net_, linkWord, forward, out);
}

int RoadNetworkAccess::RoadKind(uint16_t index) {
    const RoadNetLevel* level = net_->LevelForLink(index & kLinkIndexMask);
    if (!level) return -1;
    const uint32_t i = index & kLinkIndexMask;
    if (level->flags2() & 0x08) return level->BitH(i) == 0 ? 8 : -1;
    // The 2-bit group arrays are not readable through the level reader yet;
    // they read as 0 (as a missing array does).
    if (level->BitG(i)) return 0;
    return 4;
}

void RoadNetworkAccess::TileScale(int16_t column, int16_t row, uint32_t* perColumn,
                                  uint32_t* perRow) {
    double m[4];
    MapToGrid(MapPoint{column * kLevel0TileSize, row * kLevel0TileSize}, m);
    *perColumn = static_cast<uint32_t>(m[0] * kLevel0TileSize);
    *perRow = static_cast<uint32_t>(m[3] * kLevel0TileSize);
}

int RoadNetworkAccess::LinkValueA(uint16_t linkWord) {
    const RoadNetLevel* level = net_->LevelForLink(linkWord & kLinkIndexMask);
    return level ? level->GetLinkValueA(linkWord) : 0;
}

int RoadNetworkAccess::StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm,
                               LinkRef* out, int32_t* outTileNo) {
    if (net_->SelectTileForLink(tileNo, link.index()) != 0) return -1;
    int rc = NextRoadLinkEx(*net_, link.word, forward, arm, out);
    if (rc == kErrArmLevelNotLoaded) {
        if (net_->LoadTileNo(tileNo, 4) != 0) return -1;
        rc = NextRoadLinkEx(*net_, link.word, forward, arm, out);
    }
    if (rc != 0) return rc;
    if (out->column == net_->tileColumn() && out->row == net_->tileRow()) {
        *outTileNo = net_->currentTile();
    } else {
        TileIndex* index = net_->tileIndex();
        *outTileNo = index ? index->FindTile(out->column, out->row) : -1;
        if (*outTileNo < 0) return -1;
    }
    return 0;
}

}  // namespace nav
