/*
 * Turns guidance and position values into what the map screen draws: the maneuver's icon and
 * roundabout arms, the steps of a turning heading and a changing scale, the vehicle's picture and
 * the point the view is centred on. The free functions keep no state, so the caller carries the
 * shown heading and scale from one frame to the next. HeadingTurnDirection supplies the direction
 * that AnimatedHeading needs. ChooseManeuverIcon reads the side bit from the view it fills, so
 * that bit must be set beforehand.
 */
#include "nav/screens/map/navi_state.h"

#include <algorithm>
#include <cstdlib>

#include "nav/mapdb/geodesy.h"

namespace nav {
namespace {

// Instruction codes with a frame of their own.
int32_t PlainIcon(uint8_t code, uint8_t side) {
    // Codes 1 to 7 sit one below their frames: code 3 gives frame 4.
    if (code >= 1 && code <= 7) return code + 1;
    switch (code) {
        case 8: case 9: return side ? 9 : 64;
        case 10: case 15: return 11;
        case 11: return 12;
        case 12: case 16: return 13;
        case 13: case 17: case 19: return 14;
        case 14: case 18: case 20: return 15;
        case 24: return 19;
        case 25: return 20;
        case 27: case 28: return 22;
        case 29: return 24;
        case 30: return 25;
        // Stands for no picture; codes 0, 22 and 26 end here, for example.
        default: return -1;
    }
}

constexpr uint8_t kRoundaboutCode = 21;
constexpr uint8_t kExitSideCode = 23;
constexpr uint8_t kLeftExitByte = 50;
constexpr uint8_t kRightExitByte = 51;

}  // namespace

// An icon of -1 means no picture. The side bit, the exit number and the arms are not touched here.
void ManeuverView::Reset() {
    icon = -1;
    distance = 0;
    exitFlag = 0;
    lengths.fill(0);
    kinds.fill(0);
}

// The meaning of the junction bytes depends on the code. For the exit side code the first byte may
// name a side; for a roundabout the first byte is the exit count, the second the exit to take, and
// the directions follow from the third on.
void ChooseManeuverIcon(ManeuverView* view, const ManoeuvreRecord& m) {
    const uint8_t code = m.code();
    const uint8_t side = view->sideBit;
    if (code == kExitSideCode) {
        const uint8_t b = m.junction[0];
        // The byte decides if it names a side; with any other value the view's side bit chooses
        // between 45 and 63.
        view->icon = b == kLeftExitByte ? 62 : b == kRightExitByte ? 44 : side ? 45 : 63;
        return;
    }
    if (code != kRoundaboutCode) {
        view->icon = PlainIcon(code, side);
        return;
    }
    const uint8_t b = m.junction[1];
    view->armCount = 0;
    view->exitNumber = 0;
    // The second byte can hold a side marker instead of an exit number. It is tested before the
    // range check, which would otherwise turn it into no icon.
    if (b == kLeftExitByte || b == kRightExitByte) {
        view->icon = b == kLeftExitByte ? 62 : 44;
        return;
    }
    // Guidance lists one position for every exit counted up to and with the
    // route's own, which is the last of them; the arms drawn around the
    // arrow are the exits before it. The record holds at most 18
    // positions. An exit outside the list, or a direction that is no
    // sixteenth of a turn, gets no arrow rather than a wrong one.
    const int positions = std::min<int>(m.junction[0], kRoundaboutArmBytes);
    // One less than the count, as the route's own exit is not an arm: a count of 4 lists 3 arms. A
    // count of 0 is held at 0 instead of going negative.
    const int listed = std::clamp(m.junction[0] - 1, 0, kRoundaboutArmBytes);
    if (b == 0 || b > positions) {
        view->icon = -1;
        return;
    }
    int x = m.junction[static_cast<size_t>(2 + b - 1)];
    // A direction of 0 is a full turn and takes the last of the sixteen pictures; straight on is
    // 8.
    if (x == 0) x = 16;
    if (x > 16) {
        view->icon = -1;
        return;
    }
    // The pictures lie in two runs of sixteen, 28 to 43 with the side bit set and 46 to 61
    // without: direction 8 gives 35 or 53.
    view->icon = side ? x - 1 + 28 : x - 1 + 46;
    view->exitNumber = b;
    std::array<int8_t, kRoundaboutArmBytes> arms{};
    for (int i = 0; i < listed; ++i) arms[static_cast<size_t>(i)] = static_cast<int8_t>(m.junction[static_cast<size_t>(2 + i)]);
    // Selection sort by closeness to straight on; equal distances keep
    // their order.
    for (int i = 0; i < listed; ++i) {
        int best = i;
        for (int j = i + 1; j < listed; ++j) {
            if (std::abs(arms[static_cast<size_t>(j)] - 8) < std::abs(arms[static_cast<size_t>(best)] - 8)) best = j;
        }
        if (best != i) std::swap(arms[static_cast<size_t>(i)], arms[static_cast<size_t>(best)]);
    }
    // Sixteen places: the arms farthest from straight on give way.
    int count = std::min(listed, kRoundaboutArmPlaces);
    std::copy_n(arms.begin(), count, view->arms.begin());
    // Direction 0 is added as a last arm unless the list already ends with it or is full. Arms 4,
    // 8 and 12 are sorted to 8, 4, 12 and become 8, 4, 12, 0 with a count of 4.
    if (count > 0 && view->arms[static_cast<size_t>(count - 1)] > 0 && count < kRoundaboutArmPlaces) {
        view->arms[static_cast<size_t>(count)] = 0;
        ++count;
    }
    view->armCount = static_cast<uint8_t>(count);
}

// Gives 1 for rising degrees, -1 for falling and 0 for no turn, by the shorter way round. Both
// headings are expected within 0 to 359. From 350 to 10 the difference is -340, which gives 1. An
// exact half turn goes by its sign: 0 to 180 gives -1, 180 to 0 gives 1.
int HeadingTurnDirection(int32_t start, int32_t end) {
    const int32_t d = end - start;
    if (d == 0) return 0;
    if (d == 180) return -1;
    if (d == -180) return 1;
    if (d > 0) return d < 180 ? 1 : -1;
    return d > -180 ? -1 : 1;
}

// Gives the heading after step of count equal parts of the turn. The result is not brought back
// into one circle: from 350 to 10 with direction 1, step 2 of 4 gives 350 + 2 * 20 / 4 = 360. No
// direction or no steps jumps straight to the end, which also keeps the division from a count of
// 0.
int32_t AnimatedHeading(int32_t start, int32_t end, int direction, int32_t step, int32_t count) {
    if (direction == 0 || count <= 0) return end;
    if (direction > 0) return start + (step * NormalizeAngle(end - start) / count) % 360;
    return start - (step * NormalizeAngle(start - end) / count) % 360;
}

// Moves the shown scale towards the target by a limited step and lands on it exactly. From 9800 to
// 12000 the values are 10300, 11300 and 12000. The order is tested before each subtraction because
// the unsigned difference would wrap.
uint32_t StepScale(uint32_t target, uint32_t shown) {
    const uint32_t step = shown >= 10000 ? 1000 : 500;
    if (target > shown && target - shown > step) return shown + step;
    if (target < shown && shown - target > step) return shown - step;
    return target;
}

// Keeps the heading of the frame already drawn while the new one is within 7 degrees, which saves
// drawing the map again: with 90 drawn, 95 keeps 90 and 98 gives 98.
int32_t FrameHeading(bool haveFrame, int32_t frameHeading, int32_t heading, bool renderNow) {
    const int32_t h = NormalizeAngle(heading);
    if (renderNow || !haveFrame) return h;
    const int32_t d = NormalizeAngle(frameHeading) - h;
    return d >= -7 && d <= 7 ? frameHeading : h;
}

VehicleFrame ChooseVehicleFrame(int32_t frameHeading, int32_t heading, bool tilted,
                                uint8_t iconByte, bool shadows) {
    // Half a frame is added before the division, so the angle between map and vehicle is rounded
    // to the nearest picture instead of down.
    const int32_t a = NormalizeAngle(NormalizeAngle(frameHeading) + kVehicleFrameDegrees / 2 - heading) /
                      kVehicleFrameDegrees;
    VehicleFrame f;
    if (!tilted) {
        f.frame = a;
        return f;
    }
    // On the tilted map such an icon has a single picture, whatever the heading.
    if (iconByte != 0) {
        f.frame = 24;
        return f;
    }
    f.frame = 24 + a;
    if (shadows) {
        // Shadows exist for the angles near the ends of the run only. The first six angles use
        // pictures 48 to 53 and angle 19 goes on at 54; between them the shadow keeps its default.
        if (f.frame < 30) f.shadow = a + 48;
        else if (f.frame > 42) f.shadow = a + 35;
    }
    return f;
}

int32_t FocusPanelWidth(int32_t screenWidth) { return screenWidth == 800 ? 292 : 172; }

// Finds the vehicle's point twice: in the drawn frame and on the visible view. The flat frame is
// 50 larger than the screen each way, so its point lies 25 further right. At 800 by 480, flat,
// heading up, with a panel of 292, the frame is 850 by 530, the view's point is (254, 320) and the
// frame's is (279, 353).
ViewCentre PlaceViewCentre(int32_t width, int32_t height, int32_t screenWidth,
                           int32_t screenHeight, int32_t panelWidth, bool tilted, bool northUp,
                           bool centred) {
    const int32_t s = screenHeight + 50;
    // Views below 480 use their own panel width of 104, the same that PanelLayoutFor gives them,
    // and ignore the argument.
    const int32_t p = width >= 480 ? panelWidth : 104;
    // With north up the vehicle may head any way and sits halfway down; otherwise it sits two
    // thirds down, leaving more of the map ahead of it.
    const int32_t y2 = northUp ? height / 2 : 2 * height / 3;
    const int32_t yS = northUp ? s / 2 : 2 * s / 3;
    ViewCentre c;
    if (tilted) {
        c.frameWidth = width;
        c.frameHeight = height;
    } else {
        c.frameWidth = screenWidth + 50;
        c.frameHeight = s;
    }
    if (!centred) {
        c.frameFocus = tilted ? PixelPoint{(width - p) / 2, y2} : PixelPoint{(width - p) / 2 + 25, yS};
        c.viewFocus = {(width - p) / 2, y2};
    } else {
        c.frameFocus = tilted ? PixelPoint{width / 2, y2} : PixelPoint{(screenWidth + 50) / 2, yS};
        c.viewFocus = {width / 2, y2};
    }
    return c;
}

}  // namespace nav
