// The map view with what every map screen shares: eight bold fonts, the
// road under the vehicle, the speed limit and speeding state, the sound
// and warning toggles, and the satellite and battery icons with the
// charging animation (a 500 ms blink timer while on external power).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/map/widgets/speed_limits.h"

namespace nav {

class MapDrawer;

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

    // ---- The road under the vehicle ----
    // The map readers the road text and the speed limit read, and the
    // edition's vehicle tables; the owner sets them once its readers are
    // open (without them the look-ups find nothing).
    void SetRoadTextReaders(const RoadTextReaders& readers) { roadReaders_ = readers; }
    void SetSpeedLimitContext(const SpeedLimitContext& context) { limitContext_ = context; }
    // Looks up the limit of the road at link (its direction of travel) for
    // a vehicle class (0 a car, else 1..3) into speedLimit, and takes link
    // as the road the information bar names. 1 when a value was stored; 0
    // when the look-up stopped early, the previous limit kept.
    int FindRoadSpeedLimit(const LinkRef& link, int vehicleClass);
    // The road text of roadLink for a width limit into roadText, its length
    // and parts; the text stays when the link is not valid. Answers the
    // length.
    int UpdateRoadText(int32_t widthLimit);
    // The sign in the lower left corner from speedLimit, in mph when the
    // distance unit is imperial.
    void DrawSpeedSign();
    const SpeedLimitState& speedLimitState() const { return limitState_; }

    // Where the widget's parts draw: its window, or another drawer (tests
    // record the calls); null goes back to the window.
    void set_drawer(MapDrawer* drawer) { drawerOverride_ = drawer; }
    MapDrawer& drawer();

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
    // The road the information bar names: the last link FindRoadSpeedLimit
    // was given; the owner clears roadLinkValid while the vehicle is on no
    // road, so the last text stays.
    LinkRef roadLink{};
    uint8_t roadLinkValid = 0;
    // The settings' distance unit: 0 metres, 1 yards, 2 feet (1 and 2
    // show miles per hour).
    uint8_t distanceUnit = 0;

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t Feedback() override;

private:
    static int32_t OnBlinkTimer(void* user, const WndMsg& msg, intptr_t extra);

    RoadTextReaders roadReaders_;
    SpeedLimitContext limitContext_;
    SpeedLimitState limitState_;
    MapDrawer* drawerOverride_ = nullptr;
    std::unique_ptr<MapDrawer> windowDrawer_;
    std::array<int32_t, kMapWidgetFonts> fonts_{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t blinkTimer_ = -1;
    int32_t blinkPhase_ = 0;
};

}  // namespace nav
