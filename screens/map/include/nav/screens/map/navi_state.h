// The guidance state of the navigation screen that needs no window: the
// next manoeuvres as the panel shows them, the arrow chosen for a
// manoeuvre, the heading and scale animation steps, the vehicle icon's
// frame, and where the map's focus lies beside the guidance panel.
#pragma once

#include <array>
#include <cstdint>

#include "nav/guidance/guide_types.h"
#include "nav/ui/surface.h"

namespace nav {

inline constexpr int kManeuverTexts = 3;
inline constexpr int kManeuverTextChars = 256;
inline constexpr int kRoundaboutArmPlaces = 16;
// The arm bytes a manoeuvre record has room for after its count and exit.
inline constexpr int kRoundaboutArmBytes = kJunctionDataBytes - 2;
// Degrees per vehicle-icon frame.
inline constexpr int kVehicleFrameDegrees = 15;

// One manoeuvre as the panel shows it.
struct ManeuverView {
    int32_t icon = -1;  // arrow frame, -1 none
    int32_t distance = 0;
    uint8_t exitFlag = 0;  // the road after it has flag 0 (a wider "near")
    std::array<std::array<char16_t, kManeuverTextChars>, kManeuverTexts> texts{};
    std::array<uint8_t, kManeuverTexts> lengths{};
    std::array<uint8_t, kManeuverTexts> splits{};
    std::array<uint8_t, kManeuverTexts> kinds{};
    uint8_t sideBit = 0;
    uint8_t armCount = 0;
    uint8_t exitNumber = 0;
    std::array<int8_t, kRoundaboutArmPlaces> arms{};

    // Icon -1, distance, exit flag, lengths and kinds 0.
    void Reset();
};

// The arrow frame of a manoeuvre, and for a roundabout its arms sorted by
// closeness to straight on (a 0 appended when the last is above 0).
// `sideBit` chooses between the two families of arrows.
void ChooseManeuverIcon(ManeuverView* view, const ManoeuvreRecord& m);

// +1 clockwise, -1 counter-clockwise, 0 none: the shorter way; exactly
// half a turn goes counter-clockwise from a smaller start heading.
int HeadingTurnDirection(int32_t start, int32_t end);
// The heading at step `step` of `count` (not normalised again).
int32_t AnimatedHeading(int32_t start, int32_t end, int direction, int32_t step, int32_t count);
// The next shown scale towards the target: steps of 1000 from 10000 up,
// else 500; within one step the target itself.
uint32_t StepScale(uint32_t target, uint32_t shown);
// The heading a new frame is drawn in: the front frame's while the new one
// is within 7 degrees of it (no wrap-around) and nothing forces a render.
int32_t FrameHeading(bool haveFrame, int32_t frameHeading, int32_t heading, bool renderNow);

// The vehicle icon's frame and shadow frame (-1 none).
struct VehicleFrame {
    int32_t frame = 0;
    int32_t shadow = -1;
};
// `iconByte` the settings' vehicle picture (0 the arrow); `shadows` the
// edition draws the arrow's shadow.
VehicleFrame ChooseVehicleFrame(int32_t frameHeading, int32_t heading, bool tilted,
                                uint8_t iconByte, bool shadows);

// The focus of the map beside the guidance panel.
struct ViewCentre {
    int32_t frameWidth = 0;   // the renderer's frame
    int32_t frameHeight = 0;
    PixelPoint frameFocus;
    PixelPoint viewFocus;     // on the widget (viewport 0, 0, W, H)
};
// `panelWidth` the panel's width on wide screens (292 or 172); screens
// narrower than 480 leave 104 for it. `northUp` puts the vehicle in the
// middle; `centred` ignores the panel.
ViewCentre PlaceViewCentre(int32_t width, int32_t height, int32_t screenWidth,
                           int32_t screenHeight, int32_t panelWidth, bool tilted, bool northUp,
                           bool centred);
// The panel width of the focus shift for a screen width.
int32_t FocusPanelWidth(int32_t screenWidth);

}  // namespace nav
