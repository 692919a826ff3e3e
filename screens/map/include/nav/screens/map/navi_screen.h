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
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "nav/guidance/guide_types.h"
#include "nav/screens/map/map_items.h"
#include "nav/screens/map/map_widget.h"
#include "nav/screens/map/navi_state.h"

namespace nav {

class ImageButton;
class NaviEngine;
class RoadView;
class Settings;
struct StreetBoxLayout;
struct NextStopBoxLayout;

// The vehicle icons ("CAR_GREEN" and the pictures), the panel's arrows
// and the warning panel's frames ("SERVICE" or "SVC234") and the warning
// signs ("WARN" or "WARN234"); opened by the map screen.
extern int32_t gVehicleIconSet;
extern int32_t gServiceIconSet;
// The guidance panel's pictures (PanelImageSetName); -1: those of
// gServiceIconSet.
extern int32_t gPanelIconSet;
extern int32_t gWarnIconSet;

inline constexpr uint32_t kButtonTimerMessage = 250;
inline constexpr uint32_t kVolumeTimerMessage = 256;
inline constexpr uint32_t kJunctionTimerMessage = 318;
inline constexpr int32_t kButtonBarMs = 3000;
inline constexpr int32_t kJunctionViewMs = 14000;

// A junction's picture is taken up only this near: what the vehicle
// covers at its speed while the picture shows, so that the picture is up
// as the junction comes and not long before it (and at least
// kJunctionViewMinLeadM, for a slow or standing vehicle).
inline constexpr int32_t kJunctionViewMinLeadM = 100;
int32_t JunctionViewLead(int32_t speedMh);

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
    bool clockBox = false;        // the first box shows the clock, not the speed
    bool laneBarOff = false;      // the lane bar is switched off
    // Bridge heights in metres even in imperial units; only while the
    // screen has no settings (ApplySettings), which are read instead.
    bool heightsInMetres = true;
    bool truckEdition = false;    // the truck edition's lane and sign rules
    std::string junctionFolder;   // device path of the junction pictures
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
    // The next-stop box as the bold face's cells need it.
    NextStopBoxLayout NextStopBox();
    // The bold face's cell at a size: ascent and descent, the height a line
    // of it needs whole. Leaves the face at that size.
    int32_t BoldCell(int32_t size);
    void FillPanelBox(int kind, int32_t x, int32_t y, int32_t w, int32_t h);

    // ---- The map widget parts ----
    // The information bar: the fix's speed (metres per hour) and UTC date
    // and time, its satellites in use, the battery, the heading and the
    // remaining distance (metres) and time (seconds, 0 none). Writes the
    // local time into the shared state.
    void DrawInfoFields(int32_t speedMetresPerHour, int32_t year, int32_t month, int32_t day, int32_t hour,
                        int32_t minute, int32_t satellites, int32_t battery, int32_t heading,
                        int32_t remainingDistance, uint32_t remainingTime);
    // The lane bar from the lane block; nothing without lanes.
    void DrawLaneBar();
    // The warning panel from the warning fields below: blink is the blink
    // phase, showDistance 0 in zone mode, both 1 when a camera warning and
    // a restriction show together.
    void DrawWarningPanel(int blink, int showDistance, int both);
    // True when (x, y) lies on the panel as drawn.
    bool HitTestWarningPanel(int32_t x, int32_t y, bool cameraActive, bool zoneMode) const;
    // The junction picture's folder for a screen width.
    void set_junction_folder(std::string folder) { options_.junctionFolder = std::move(folder); }
    // The frame with the separators where the box's texts leave room.
    void DrawStreetBoxFrame(const StreetBoxLayout& box);

    const NaviScreenOptions& options() const { return options_; }
    // Takes the display choices the settings pages change: clock or speed
    // in the first box, remaining or arrival time, the 12-hour clock and
    // its AM/PM, the distance unit and the vehicle icon's frame rule. The
    // owner calls it when the screen is built and whenever a page that may
    // have changed them closes. The screen keeps `settings` (which must
    // outlive it) for what it reads at every draw; null changes nothing.
    void ApplySettings(const Settings* settings);
    // The warning panel's bridge heights in metres (else feet), as the
    // settings say now.
    bool BridgeHeightsInMetres() const;
    void set_view_mode(uint8_t mode) { options_.viewMode = mode; }
    void set_clock_box(bool on) { options_.clockBox = on; }
    void set_remaining_time(bool on) { options_.remainingTime = on; }
    int32_t focusPanelWidth() const { return focusPanelWidth_; }

    // Guidance state.
    uint8_t showPanel = 0;
    uint8_t centredFullWidth = 0;
    std::array<ManeuverView, 2> maneuvers{};
    int32_t laneDistance = 0;
    uint8_t laneMode = 0;
    // The arrival time the information bar showed last ("" for none).
    std::string arrivalText;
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
    // The warning panel's inputs, kept by the owner from the warners'
    // reports (warningShown and restrictionWarningShown above say what
    // shows).
    int8_t warningType = 0;
    float warningValue = 0;
    uint8_t warningValueImperial = 0;  // mph or feet
    int16_t cameraDistance = 0;        // metres
    uint32_t restrictionFlags = 0;
    int32_t restrictionDistance = 0;   // metres
    uint8_t restrictionClass = 0;
    uint8_t warningMuted = 0;
    // Local hour, minute and weekday at a link for a UTC date and time;
    // false when the link gives none. Unset, or false, the information bar
    // takes the program's own local time.
    using LinkLocalTimeFn = std::function<bool(const LinkRef& link, int year, int month, int day, int hour,
                                               int minute, int* localHour, int* localMinute, int* weekDay)>;
    LinkLocalTimeFn localTimeAtLink;

    ButtonBarItem* buttonBar() const { return bar_; }
    VolumeBarItem* volumeBar() const { return volume_; }
    IconItem* zoomOut() const { return zoomOut_; }
    IconItem* zoomIn() const { return zoomIn_; }
    ImageButton* barOpener() const { return opener_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    // The junction picture over the map while one is due or shown: 1 when
    // it covers the window, 0 when none could be shown (the map is painted).
    virtual int ShowJunctionView();

    NaviEngine* engine() const { return engine_; }
    RoadView* roads() const { return roads_; }
    // The frame column and row shown at the focus for point p: false when
    // the view would leave the frame there (the offset is kept inside).
    bool FrameOffset(const RenderedFrame& f, MapPoint p, PixelPoint* offset) const;
    // Places the view on point p of a frame just taken: a tilted frame only
    // when p lies on its centre, a plain one shifted (and clamped) to bring p
    // under the focus. False when a new frame is needed for p.
    bool PlaceViewOnFrame(const RenderedFrame& f, MapPoint p);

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
    const Settings* settings_ = nullptr;
    int32_t focusPanelWidth_ = 172;
    bool junctionHook_ = false;
    ButtonBarItem* bar_ = nullptr;
    VolumeBarItem* volume_ = nullptr;
    IconItem* zoomOut_ = nullptr;
    IconItem* zoomIn_ = nullptr;
    ImageButton* opener_ = nullptr;
};

}  // namespace nav
