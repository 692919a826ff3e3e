// The navigation screen: the map widget with what guiding the driver
// needs. It copies the next two manoeuvres from the engine's route status
// (arrow, distance, sign texts, roundabout arms), the lane block, keeps
// the junction sign with its 14-second timer, draws the vehicle icon in
// the heading of travel, places the map's focus beside the guidance panel
// and shows the button bar for three seconds after a tap on its opener.
//
// The main map screen and the route overview map derive from it; they
// make and own the items and hand them over with SetItems.
//
// Threads: the user-interface thread; the route is read under the
// engine's hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "nav/guidance/guide_types.h"
#include "nav/screens/map/map_items.h"
#include "nav/screens/map/map_widget.h"
#include "nav/screens/map/navi_state.h"

namespace nav {

class ImageButton;
class NaviEngine;
class RoadView;

// The vehicle icons ("CAR_GREEN" and the pictures) and the panel's
// arrows ("SERVICE" or "SVC234"); opened by the map screen.
extern int32_t gVehicleIconSet;
extern int32_t gServiceIconSet;

inline constexpr uint32_t kButtonTimerMessage = 250;
inline constexpr uint32_t kVolumeTimerMessage = 256;
inline constexpr uint32_t kJunctionTimerMessage = 318;
inline constexpr int32_t kButtonBarMs = 3000;
inline constexpr int32_t kJunctionViewMs = 14000;

// Junction view states.
inline constexpr uint8_t kJunctionNone = 0;
inline constexpr uint8_t kJunctionDue = 1;
inline constexpr uint8_t kJunctionShown = 2;
inline constexpr uint8_t kJunctionDismissed = 3;

// What the screen takes from the settings and the edition.
struct NaviScreenOptions {
    uint8_t viewMode = 0;       // 0 flat, 1 tilted, 2 north up
    uint8_t vehicleIcon = 0;    // 0 the arrow, else a picture
    bool vehicleShadows = false;  // the edition draws the arrow's shadow
    bool junctionViews = false;   // the edition shows junction pictures
    uint8_t distanceUnit = 0;     // 0 metres, 1 yards, 2 feet
    bool remainingTime = false;   // the next-stop box shows the time left
    bool twelveHour = false;
    bool noAmPm = false;          // no am/pm after a 12-hour time
};

class NaviScreen : public MapWidget {
public:
    // `engine` and `roads` must outlive the screen; either may be null
    // (no route then).
    NaviScreen(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               MapRenderer* renderer, NaviEngine* engine, RoadView* roads,
               const NaviScreenOptions& options);
    ~NaviScreen() override;

    // 0 when manoeuvres were taken; -1 without manoeuvres or route.
    int SetGuidance(const RouteStatus& status);
    void UpdateViewCentre(bool force);
    void DrawVehicleIcon(MapPoint vehicle, int32_t heading);
    // Keeps the front frame's heading for changes of up to 7 degrees.
    int MoveTo(uint32_t scale, MapPoint point, int32_t heading, bool force) override;

    void StartHeadingTurn();
    int32_t GetAnimatedHeading() const;

    // The items the derived screen made (it owns them); any may be null.
    void SetItems(ButtonBarItem* bar, VolumeBarItem* volume, IconItem* zoomOut, IconItem* zoomIn,
                  ImageButton* opener);
    // The opener's "clicked": the button bar and zoom buttons for three
    // seconds.
    void ShowMapButtons();
    // The button timer's end.
    void HideMapButtons();
    // The junction timer's end.
    void OnJunctionTimer();

    // ---- Painters over the map (the map screen's paint, while a route
    // is set) ----
    // The panel with arrow, distance bar, distance and texts; the near
    // form moves the texts to a band at the top.
    void DrawGuidancePanel();
    // The next street and the distance; `lifted` raises it over the
    // next-stop box.
    void DrawStreetBox(bool lifted);
    // Stop `stop` (from 0) of `stops`; the local clock gives the arrival.
    void DrawNextStopBox(int32_t stop, int32_t stops, int32_t localHour, int32_t localMinute);
    void FillPanelBox(int kind, int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawStreetBoxFrame(int kind, int32_t x, int32_t y, int32_t w, int32_t h);

    const NaviScreenOptions& options() const { return options_; }
    void set_view_mode(uint8_t mode) { options_.viewMode = mode; }
    int32_t focusPanelWidth() const { return focusPanelWidth_; }

    // Guidance state.
    uint8_t showPanel = 0;
    uint8_t centredFullWidth = 0;
    std::array<ManeuverView, 2> maneuvers{};
    int32_t laneDistance = 0;
    uint8_t laneMode = 0;
    uint8_t laneCount = 0;
    std::array<uint16_t, kMaxLaneSets> laneMasksA{};
    std::array<uint16_t, kMaxLaneSets> laneMasksB{};
    int32_t nextStopDistance = 0;
    int32_t nextStopTime = 0;
    int32_t boldFont = -1;
    int32_t normalFont = -1;
    int32_t panelBottomMargin = 53;
    uint8_t warningShown = 0;
    LinkRef restrictionLink{};
    int32_t buttonTimer = -1;
    int32_t volumeTimer = -1;
    // Animation.
    int32_t animStep = 0;
    int32_t animSteps = 0;
    MapPoint animStart{};
    MapPoint animEnd{};
    int32_t startHeading = 0;
    int32_t endHeading = 0;
    int32_t turnDirection = 0;
    MapPoint lastDrawn{};
    uint8_t followVehicle = 0;
    uint8_t restrictionWarningShown = 0;
    int32_t nextStopY = 0;
    int32_t nextStopHeight = 60;
    int32_t nextStopWidthMetric = 130;
    int32_t nextStopWidthImperial = 140;
    uint8_t guidancePhase = 0;
    int32_t junctionTimer = -1;
    SignpostInfo junctionSign;
    uint8_t junctionState = kJunctionNone;

    ButtonBarItem* buttonBar() const { return bar_; }
    VolumeBarItem* volumeBar() const { return volume_; }
    IconItem* zoomOut() const { return zoomOut_; }
    IconItem* zoomIn() const { return zoomIn_; }
    ImageButton* barOpener() const { return opener_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    // The junction picture over the map; 0 when none could be shown (no
    // picture is composed yet, so the map is painted).
    virtual int ShowJunctionView() { return 0; }

    NaviEngine* engine() const { return engine_; }
    RoadView* roads() const { return roads_; }

private:
    static int32_t OnButtonTimer(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnJunctionTimerHook(void* user, const WndMsg& msg, intptr_t extra);
    // Draws a text centred in [left, left + width), narrowed by `narrow`,
    // never left of left + 4.
    void DrawCentred(const std::u16string& text, int32_t font, int32_t size, int32_t narrow,
                     int32_t left, int32_t width, int32_t y, int32_t minLeft);
    int32_t Measure(std::u16string_view text, int32_t font, int32_t size, int32_t narrow);
    void TakeManoeuvre(ManeuverView* view, const ManoeuvreRecord& m, const Route& route);

    NaviEngine* engine_;
    RoadView* roads_;
    NaviScreenOptions options_;
    int32_t focusPanelWidth_ = 172;
    bool junctionHook_ = false;
    ButtonBarItem* bar_ = nullptr;
    VolumeBarItem* volume_ = nullptr;
    IconItem* zoomOut_ = nullptr;
    IconItem* zoomIn_ = nullptr;
    ImageButton* opener_ = nullptr;
};

}  // namespace nav
