// The information bar along the bottom of the map: after the speed sign a
// box with the speed or the clock, the compass direction, the road under
// the vehicle with, on a route, the distance and the remaining or arrival
// time, the status box and, while an external client's route is active,
// the client box.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "nav/screens/map/widgets/map_drawer.h"

namespace nav {

// Frames of the common set: sign background, ordinary box (left edge,
// middle, right edge), status and client box.
inline constexpr int kInfoSignFrame = 27;
inline constexpr int kInfoBoxFrame = 28;
inline constexpr int kInfoStatusFrame = 31;
inline constexpr int kClientIconFrame = 63;  // of the map decoration set

struct InfoBarLayout {
    int barHeight, gap, firstWidth, directionWidth, statusWidth, unitWidth;
};
InfoBarLayout MakeInfoBarLayout(int width, int height);

// The bar's boxes on a screen, after a speed sign `signWidth` wide: the
// speed or clock box, the direction, the road with the route's distance
// and time, the status box and (w 0 while none is active) the client box.
struct InfoBarBox {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
};
struct InfoBarBoxes {
    InfoBarBox first, direction, third, status, client;
};
InfoBarBoxes InfoBarBoxesFor(int width, int height, int signWidth, bool clientActive);

// Local hour, minute and weekday for a UTC date and time; false when it
// cannot be found.
using LocalTimeFn = std::function<bool(int year, int month, int day, int hour, int minute, int* localHour,
                                       int* localMinute, int* weekDay)>;

struct InfoFieldsTexts {
    std::string am, pm;            // main texts 95, 96
    std::string kmh, mph;          // main texts 114, 115
    std::string remaining;         // main text 91
    std::string directions[8];     // N, NE, E ... NW
};
InfoFieldsTexts InfoTextsOfProgram();

struct InfoFieldsInput {
    int width = 800, height = 480;
    int commonSet = 0, mapDecoSet = 0;
    // The map widget's fonts 0 to 7 as the drawer's font slots.
    std::array<int, 8> fonts = {0, 1, 2, 3, 4, 5, 6, 7};
    // The GPS fix and the route.
    int32_t speedMetresPerHour = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int satellites = 0, battery = 0;
    int heading = 0;
    int32_t remainingDistance = 0;
    uint32_t remainingTime = 0;  // seconds, 0 shows no time
    // Settings.
    bool clockBox = false;        // byte 21 = 1
    int distanceUnit = 0;         // byte 23: 1 and 2 imperial
    bool remainingTimeBox = false;  // byte 24 = 1
    bool clock12h = false;        // byte 39 = 1
    bool hideAmPm = false;        // byte 40 = 1
    // State.
    bool clientActive = false;    // the client feature's route-active byte
    uint8_t speeding = 0;
    bool linkValid = false;
    bool hasRoute = false;
    int arrivalPhase = 0;         // 2: below 20 m
    // Night: dark boxes with light texts in place of the light box
    // pictures, which would glare beside the night map.
    bool night = false;
    // Local time at the vehicle's link and at the destination; the
    // program's own local time when the link gives none.
    LocalTimeFn localTimeAtVehicle, localTimeAtDestination, programLocalTime;
    // The road text for a width limit (GetCurrentRoadText of the current
    // link), asked only while the link is valid.
    std::function<std::u16string(int widthLimit)> currentRoadText;
    // The status icons at (x, y).
    std::function<void(int x, int y)> drawStatusIcons;
    InfoFieldsTexts texts;
};

// The bar keeps the road text of the last valid link between paints.
class InfoBar {
public:
    struct LocalTime {
        int hour = 0, minute = 0, weekDay = 0;
    };
    // Draws the bar; answers the local time for the shared state.
    LocalTime Draw(MapDrawer& d, const InfoFieldsInput& in);
    const std::u16string& roadText() const { return roadText_; }
    // The arrival clock time the last paint showed with its AM/PM, or ""
    // when it showed none (no route, the remaining time instead).
    const std::string& arrivalText() const { return arrivalText_; }

private:
    std::u16string roadText_;
    std::string arrivalText_;
};

}  // namespace nav
