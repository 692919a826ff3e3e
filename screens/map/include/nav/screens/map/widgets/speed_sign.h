// The circular speed-limit sign in the lower left corner of the map: the
// limit as a number (in miles per hour for imperial units), or the
// end-of-limits stripes for a road without a general limit.
#pragma once

#include <cstdint>

#include "nav/screens/map/widgets/map_drawer.h"

namespace nav {

// Frame of the common image set that holds the sign's background.
inline constexpr int kSpeedSignFrame = 27;

struct SpeedSignInput {
    int widgetWidth = 800;
    int widgetHeight = 480;
    int imageSet = 0;        // the common set
    uint8_t limitKmh = 0;    // 255 no general limit
    bool imperial = false;   // the settings' distance unit
    int font = 7;            // 7 on 800-wide widgets, else 3
};

void DrawSpeedSign(MapDrawer& d, const SpeedSignInput& in);

}  // namespace nav
