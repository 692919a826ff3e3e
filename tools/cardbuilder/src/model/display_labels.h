// The labels of the display layers: place names in the area layer and
// road numbers of the coarse road layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "nav/cardbuilder/display_layer_writer.h"
#include "nav/cardbuilder/osm_display.h"
#include "nav/cardbuilder/osm_places.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

using DisplayTileKey = std::tuple<int, int32_t, int32_t>;  // level, column, row

// What the display layers and their labels share: five levels, tiles
// kTilePoints points across, and a point of level L worth Unit(L) map units.
inline constexpr int kLevels = 5;
inline constexpr int32_t kTilePoints = 4000;
// The finest scale (its denominator) each level is drawn at.
inline constexpr double kFinestScale[kLevels] = {0, 50000, 250000, 1000000, 5000000};
inline int32_t Unit(int level) {
    int32_t u = 1;
    for (int i = 0; i < level; ++i) u *= 5;
    return u;
}

inline int64_t FloorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// The label class of a place=* value (1 city .. 4 hamlet), 0 for none.
int PlaceLabelClass(const std::string& place);
// The display levels a class is shown on: 0 to this level.
int PlaceLabelTopLevel(int labelClass);

// Place nodes with a name as inline texts of the character table, in every
// level their class is shown on.
void AddPlaceLabels(const OsmPlaceSet& places, int32_t originLon, int32_t originLat,
                    const DisplayTextEncoder& encode, std::map<DisplayTileKey, AreaBlockContent>* tiles,
                    DisplayBuildStats* stats);

// Whether a ref item reads as a road number ("A 7", "E 43", "CG-2", "6007"):
// it holds a digit and no word of four or more letters alone, which a
// street's name put into a ref tag does.
bool IsRoadNumber(const std::string& text);

// Each road number of motorways, trunk and primary roads (ref and int_ref,
// one label per number) as own texts along each of their longer polylines
// (their pieces joined by number), and their
// names as name references a quarter along the polylines joined by name,
// on the coarse levels that draw the road.
void AddCoarseRoadLabels(const OsmRoadSet& roads, const std::vector<uint32_t>* nameIds,
                         const std::vector<Piece>& pieces,
                         std::map<DisplayTileKey, RoadBlockContent>* tiles, DisplayBuildStats* stats);

}  // namespace nav::cardbuilder
