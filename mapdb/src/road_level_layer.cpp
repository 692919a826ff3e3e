#include "nav/mapdb/road_level_layer.h"

namespace nav {

int RoadLevelLayer::LoadTile(int32_t tileNo, int16_t column, int16_t row, const LevelTileRange& range) {
    if (tileNo == currentTile() && block()) {
        // The block is at hand; a reset (after another level of the tile
        // failed) only needs it parsed again.
        if (parsed_) return 0;
        ResetTile();
        levelRange_ = range;
    } else {
        const int err = SelectTile(tileNo, column, row, range);
        if (err != 0) return err;
    }
    const int parse = Parse();
    if (parse != 0) ResetTile();
    return parse;
}

}  // namespace nav
