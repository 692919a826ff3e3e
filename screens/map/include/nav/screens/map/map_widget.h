// The map view with what every map screen shares: eight bold fonts, the
// road under the vehicle, the speed limit and speeding state, the sound
// and warning toggles, and the satellite and battery icons with the
// charging animation (a 500 ms blink timer while on external power).
#pragma once

#include <array>
#include <cstdint>

#include "nav/screens/map/map_view.h"

namespace nav {

// "MAPDECO": satellites 0-4, battery 5-8; opened by the map screen.
extern int32_t gMapDecoImageSet;

inline constexpr uint32_t kBlinkTimerMessage = 257;
inline constexpr int kMapWidgetFonts = 8;
inline constexpr int kRoadTextChars = 256;

class MapWidget : public MapView {
public:
    MapWidget(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
              MapRenderer* renderer);
    ~MapWidget() override;

    // Satellite icon, and the battery icon where the platform reports power.
    void DrawStatusIcons(int32_t satellites, int32_t batteryPercent, int32_t x, int32_t y);
    // The same with the power line given (tests, and callers that read it).
    void DrawStatusIconsOn(int32_t satellites, int32_t batteryPercent, int32_t x, int32_t y,
                           bool powerKnown, bool externalPower);
    static int32_t SatelliteFrame(int32_t satellites);

    int32_t font(int i) const { return fonts_[static_cast<size_t>(i)]; }
    int32_t blinkTimer() const { return blinkTimer_; }
    int32_t blinkPhase() const { return blinkPhase_; }

    uint8_t soundOn = 1;
    uint8_t warningsOn = 1;
    std::array<uint8_t, 6> roadTextParts{};
    std::array<char16_t, kRoadTextChars> roadText{};
    uint8_t roadTextLength = 0;
    uint8_t speeding = 0;      // 0, 1 above the limit, 2 beyond the tolerance
    uint8_t speedLimit = 0;    // km/h, 255 none
    int32_t warningTimer = -1;
    int32_t warningBeeps = 0;

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t Feedback() override;

private:
    static int32_t OnBlinkTimer(void* user, const WndMsg& msg, intptr_t extra);

    std::array<int32_t, kMapWidgetFonts> fonts_{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t blinkTimer_ = -1;
    int32_t blinkPhase_ = 0;
};

}  // namespace nav
