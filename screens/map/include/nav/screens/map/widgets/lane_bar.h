// The lane bar: a schematic of the lanes ahead in the lower left corner of
// the map, up to three rows from the vehicle (bottom) to the lane point
// (top), with white edges and dividers and green lines with arrowheads on
// the lanes to take. From kSimpleLaneBarMetres on only the lanes present
// now are shown, all marked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/screens/map/widgets/map_drawer.h"

namespace nav {

inline constexpr int kMaxLaneRows = 3;
// Lanes at most: kMaxLanes of the guidance (16).
inline constexpr int32_t kSimpleLaneBarMetres = 6437;

// The lane block of the guidance state: row r's masks have bit 15 - k set
// for lane k (lane 0 leftmost; row 0 at the vehicle).
struct LaneBlock {
    int32_t distance = 0;  // metres to the lane point
    uint8_t rows = 0;      // 0 none
    uint8_t lanes = 0;
    std::array<uint16_t, kMaxLaneRows> laneMasks{};
    std::array<uint16_t, kMaxLaneRows> recommended{};
};

struct LaneBarInput {
    LaneBlock block;
    int screenWidth = 800;
    int screenHeight = 480;
    int infoBarHeight = 70;     // the bottom information bar
    bool switchedOff = false;   // the lane bar setting
    bool truckEdition = false;
    bool truckMode = false;     // the start-up choice
    bool laneFlag = false;      // copied with the lane block
    int nextLinkBit = 0;        // level bit of the next manoeuvre's link
};

// What a paint draws: the grey box, the white lines and the green lines
// (each with an arrowhead at its first point).
struct LaneBarPicture {
    bool drawn = false;
    int boxX = 1, boxY = 0, boxWidth = 0, boxHeight = 0;
    std::vector<std::vector<PixelPoint>> edges;     // width 3, solid
    std::vector<std::vector<PixelPoint>> dividers;  // width 2, patterned
    std::vector<std::vector<PixelPoint>> green;     // width 4, solid
};

// The picture of the bar for the input; drawn false when it shows nothing.
// Row counts above 3 and lane counts above 16 are taken as 3 and 16.
LaneBarPicture LayOutLaneBar(const LaneBarInput& in);

// Draws it.
void DrawLaneBar(MapDrawer& d, const LaneBarInput& in);
void DrawLaneBarPicture(MapDrawer& d, const LaneBarPicture& p);

}  // namespace nav
