// The warning panel over the map: a framed box with the sign of a camera
// warning or a vehicle restriction, its title, the value drawn into the
// sign and the distance to the restriction. Single (one warning), double
// (a camera warning and a restriction together) and compact (top left,
// while the lane bar shows) layouts, and the hit test that lets a tap mute
// the warning.
#pragma once

#include <cstdint>
#include <string>

#include "nav/screens/map/widgets/map_drawer.h"

namespace nav {

// Box sizes by screen: wide (800 wide), short (234 high), standard.
struct WarningPanelGeometry {
    int singleW = 0, singleH = 0;
    int smallW = 0, smallH = 0;
    int cellW = 56, cellH = 48;
    int compactW = 0, compactH = 0;
    int secondX = 0;
};
WarningPanelGeometry MakeWarningPanelGeometry(int screenWidth, int screenHeight);

// Restriction flags: kind bits 0-3, value in imperial units bit 4, weight
// plate when bit 6 is set and bit 7 clear, sub-kind bits 8-15 (kind 12
// only), value bits 16-29 in hundredths.
struct RestrictionFields {
    int kind = 0;
    bool imperial = false;
    bool plate = false;
    int subKind = 0;
    int value = 0;
};
RestrictionFields DecodeRestrictionFlags(uint32_t flags);

// The texts the panel shows, from the program's text tables by default.
struct WarningPanelTexts {
    std::string yards;      // main text 124
    std::string near;       // main text 125
    std::string feet;       // main text 173
    std::string vehicleLabel;  // vehicle-profile text 29
    std::string cameraNames[23];
};
WarningPanelTexts WarningTextsOfProgram();

struct WarningPanelInput {
    int screenWidth = 800, screenHeight = 480;
    int margin = 97;           // panel bottom margin: 97 wide, 53 otherwise
    int font = 0;              // the bold font
    int warnSet = 0, frameSet = 0, commonSet = 0;
    uint8_t warningShown = 0;
    int8_t warningType = 0;
    float warningValue = 0;
    bool valueImperial = false;
    int16_t cameraDistance = 0;
    uint8_t restrictionActive = 0;
    uint32_t restrictionFlags = 0;
    int32_t restrictionDistance = 0;
    uint8_t restrictionClass = 0;
    bool muted = false;
    bool hasRoute = false;
    int laneRows = 0;
    int distanceUnit = 0;      // 0 metres, 1 yards, 2 feet
    bool heightsInMetres = true;  // settings byte 37 = 1
    bool truckEdition = false;
    WarningPanelTexts texts;
};

// blink: the blink phase; showDistance: 0 in zone mode; both: a camera
// warning and a restriction are shown together.
void DrawWarningPanel(MapDrawer& d, const WarningPanelInput& in, int blink, bool showDistance, bool both);

// True when (x, y) lies on the visible panel.
bool HitTestWarningPanel(const WarningPanelInput& in, int x, int y, bool cameraActive, bool zoneMode);

// The restriction distance as the compact label shows it: the number in
// the display unit, or the near text at 0 or less. The whole 32-bit value
// counts.
std::string RestrictionDistanceLabel(const WarningPanelInput& in);

// The low bridge's height text of the sign by layout (0 single, 1 double,
// 2 compact) and screen; empty when the height is 0 or less.
std::string BridgeHeightText(const WarningPanelInput& in, int layout);

}  // namespace nav
