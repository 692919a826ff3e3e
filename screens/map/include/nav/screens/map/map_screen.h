// The main map screen: the moving map the program shows while driving,
// with the vehicle icon, the guidance panel and the small items over the
// map. There is one. It owns the render engine of the user interface and
// its draw styles, opens the image sets of the map screens, and after the
// start-up notice starts positioning and the route worker and takes their
// messages: positions (201) and guidance (220) move the map towards the
// vehicle in four 250 ms steps (292); frames come back as 270.
//
// In the flat view a frame is 50 pixels larger than the screen both ways,
// so most steps only move the copy window across it; a frame is asked for
// when the window would leave it or heading or scale change. The tilted
// view asks for a frame on every step.
//
// The notice and PIN pages live above this library; the program hands
// them in (MapScreenPages).
//
// Threads: the user-interface thread. The render, positioning and
// tracking threads only post messages to the screen's window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/positioning/position_tracker.h"
#include "nav/render/map_frame.h"
#include "nav/render/marker_painter.h"
#include "nav/screens/map/auto_zoom.h"
#include "nav/screens/map/map_items.h"
#include "nav/screens/map/navi_screen.h"

namespace nav {

class BrowseFlagTarget;
class BrowseOpener;
class CamBeeper;
class CameraDisplayPoints;
class CameraPainter;
class RoadLimitListener;
class ContainerFile;
class Display;
class OffRouteRecalc;
class Page;
class PromptSink;
class RouteRequest;
class LastRoute;
struct Route;
class ImageButton;
class MapDb;
class MapRenderer;
class MapScreenStyles;
class MapPoiCategories;
class MessageBoxPage;
class NearbyFeatureReader;
class NearbyPoiReader;
class OwnRoute;
class Page;
class RestrictionSignPainter;
class RoadView;
class RouteLinePainter;
class RoutePlan;
class RouteWorker;
class Settings;
struct RenderedFrame;
struct Route;
struct RouteCostTables;
struct SharedState;

// What the map screen sets up for every screen and painter.
extern MapRenderer* pgMapRenderer;
// The map screen's styles of `renderer`, the program's own by default; null
// without a renderer or when it draws with other styles.
MapScreenStyles* MapScreenStylesOf(MapRenderer* renderer = pgMapRenderer);
// The map screen while it exists; the brightness page reads and clears
// its day/night choice by hand.
class MapScreen;
extern MapScreen* pgMapScreen;
extern Display* gMapScreenDisplay;
extern int32_t gTruckMapIconSet;
extern int32_t gMapIconSet;
extern int32_t gPosMemoIconSet;
extern int32_t gGuidePostIconSet;
extern int32_t gCountdownIconSet;

inline constexpr uint32_t kAnimationTimerMessage = 292;
inline constexpr int32_t kAnimationStepMs = 250;
inline constexpr int32_t kAnimationSteps = 4;
inline constexpr uint32_t kStartScale = 10000;
// Above this scale the tilted view stops following step by step.
inline constexpr uint32_t kTiltedFollowScale = 10000;
// Low-battery updates in a row before the banner shows.
inline constexpr int32_t kLowBatteryUpdates = 10;

// The bar at the top and the display's resolution by screen width.
struct MapScreenLayout {
    int32_t barWidth = 0;
    int32_t barHeight = 0;
    double ppmX = 0;
    double ppmY = 0;
};
MapScreenLayout MapScreenLayoutFor(int32_t screenWidth);

// The pages the screen opens at start-up, from the menu library. A page
// calls `callback(owner, msg, extra)` when it closes.
using StartupPageFn = int (*)(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t extra);
struct MapScreenPages {
    StartupPageFn startupNotice = nullptr;
    StartupPageFn choiceNotice = nullptr;
    // The start-up PIN keypad (mode 2); null when the program has none.
    StartupPageFn pinKeypad = nullptr;
    // A start that cannot go on (a PIN lock without a keypad): the program
    // shows the reason and ends.
    void (*startBlocked)(const char* reason) = nullptr;
};

// Everything the screen uses and does not own; any may be null (tests).
struct MapScreenServices {
    MapDb* db = nullptr;
    NaviEngine* engine = nullptr;
    PositionTracker* tracker = nullptr;
    RouteWorker* worker = nullptr;
    ContainerFile* container = nullptr;
    const RouteCostTables* costTables = nullptr;
    RoutePlan* plan = nullptr;
    OwnRoute* ownRoute = nullptr;
    SharedState* state = nullptr;
    Settings* settings = nullptr;
    // The map icon frames of the point-of-interest categories: the main
    // categories 0 to 87 and the groups 1001 to 1098. Empty: the map shows
    // no points of interest. Which of them show follows the settings.
    std::span<const uint16_t> mainCategoryIcons;
    std::span<const uint16_t> groupCategoryIcons;
    MapScreenPages pages;
    // Draws the map's layers; null: the map's own display layers.
    std::unique_ptr<MapLayerDrawer> drawer;
    // Unix seconds; null: the system clock.
    std::function<int64_t()> clock;
    // The favourites painter: made after the memo image set is open, added
    // as a painter of pass 1 after the route line, freed after the
    // renderer. Null: none.
    std::function<std::unique_ptr<MapOverlayPainter>(Surface* surface)> favourites;
    // True while another search over the roads runs (the places along the
    // route): the screen then leaves its own route work (recalculation off
    // the route, the restriction check) for later. Null: never held.
    std::function<bool()> routeWorkHeld;
    // The camera warner as the map sees it: its points drawn over the map
    // (pass 1, after the route line), its flag set while the map is
    // browsed, and the country and road limit of every look-up of the sign.
    // Null: none.
    CameraDisplayPoints* cameraPoints = nullptr;
    BrowseFlagTarget* cameraBrowse = nullptr;
    RoadLimitListener* roadLimits = nullptr;
    // The readers of the browse map's nearby objects (the map's searchable
    // points and its POI set), opened for each browse control that searches
    // and let go when it closes. Null, or a null answer: none found.
    std::function<std::unique_ptr<NearbyFeatureReader>()> nearbyFeatures;
    std::function<std::unique_ptr<NearbyPoiReader>()> nearbyPois;
};

// The vehicle has arrived at the end of the current leg (arrival phase
// 2): an active route plan installs its next leg's route and moves on, or
// ends after its last stop (inactive in the stored list); an active own
// route ends after its last point. The leg is guided with the cost table
// of `selector` (1 in vehicle mode).
void AdvanceRouteLeg(RoutePlan* plan, OwnRoute* own, NaviEngine& engine, int selector = 0);

// What is left after the current leg: the distance (metres) and time
// (seconds) of the legs after it, of the active route plan, else of the
// active own route; zero when neither is active.
struct RemainingLegs {
    int32_t distance = 0;
    uint32_t time = 0;
};
RemainingLegs RemainingLegSums(const RoutePlan* plan, const OwnRoute* own);

namespace detail {
// Made before the navigation screen, which draws with them.
struct MapScreenMachinery {
    explicit MapScreenMachinery(Display* display, int32_t width, int32_t height, MapScreenServices& s);
    ~MapScreenMachinery();
    std::unique_ptr<RoadView> ownRoads;
    // Read by the styles: goes after the renderer.
    std::unique_ptr<MapPoiCategories> poiCategories;
    std::unique_ptr<MapRenderer> ownRenderer;
    MapScreenStyles* ownStyles = nullptr;  // owned by the renderer
    int rendererErr = 0;
};
}  // namespace detail

class MapScreen final : private detail::MapScreenMachinery, public NaviScreen {
public:
    // Over the whole display; `start` becomes the shared position.
    MapScreen(Display* display, int32_t width, int32_t height, MapPoint start, MapScreenServices services,
              const NaviScreenOptions& options);
    ~MapScreen() override;

    // The notice has closed: the map shows and the services start.
    void ContinueStartUp();
    void OnPinClosed();

    // ---- Following the vehicle ----
    void OnPositionUpdate();
    void OnGuidanceUpdate();
    void OnAnimationTimer();
    void OnFrameDone(int frameIndex);
    void FollowPosition(bool valid, MapPoint position, uint8_t steadiness, int32_t heading);
    void UpdateFollowFlag();
    void CentreView();
    void MoveToPosition();
    void PaintViewNow();

    // The low-battery banner in the fourth bold font.
    void DrawLowBatteryBanner(const char* text);
    // The phone link's state at the top left, on devices with a phone
    // link: the frame drawn ("MAPDECO" 29 or 30, "MENU" 136 or 137), or -1.
    int32_t DrawPhoneIcon();
    // The sound-off and warnings-off marks; the sound-off mark goes right
    // of the phone icon when one was drawn (its frame, else -1).
    void DrawStatusIcons(int32_t phoneFrame);

    // ---- Pen, keys and pages ----
    // The pen reaches the items over the map and the map's touch zones; the
    // device's hardware key opens the notice page. Every page opened from
    // here hides the screen, counts itself in the shared state's page
    // counter and gives the map back when it closes.
    //
    // The pages come from one replaceable table: until their screens
    // exist, each is a titled page with a close button; map browsing opens
    // the browse control in its host page.
    enum class PageKind { kMainMenu, kMusicPlayer, kTrafficList, kPosition, kMapBrowse };
    static constexpr int kPageKinds = 5;
    struct PageRequest {
        PageKind kind = PageKind::kMainMenu;
        MapPoint point;        // the vehicle, or the client's point
        uint32_t scale = 0;
        int32_t heading = 0;
    };
    // Null when the page cannot be made (the map comes back at once).
    using PageMaker = Page* (*)(const PageRequest& request);
    // Installs a maker (null: the built-in one); answers the previous.
    static PageMaker SetPageMaker(PageKind kind, PageMaker maker);
    // The pages the screen's own browse controls open (position, home and
    // office ...), installed by the program; null: each closes at once.
    // Read on every open, so it may be installed after the screen.
    static void SetBrowseOpener(BrowseOpener* opener);
    // The key that opens the notice page: the key the window posts for the
    // device's hardware key.
    static constexpr uint32_t kNoticeKey = kKeyHardware;
    static constexpr uint32_t kVolumeBarMs = 2000;

    // press: a pen down or move; otherwise a pen up. True when an item took
    // the event.
    bool HandleItems(bool press, int32_t x, int32_t y);
    void HandlePen(bool press, int32_t x, int32_t y);
    void OnButtonBar(int32_t zone);
    // -1 out, +1 in.
    void Zoom(int direction);
    void OnVolumeBarTimer();
    void OnKey(const WndMsg& msg);
    // Opens a page of the table over the map with its close callback.
    void OpenMapPage(PageKind kind, MapPoint point);
    // Opens a page made elsewhere (a script's) over the map as the table's
    // pages open: the map hides, the page counts as a page over the map and
    // the map comes back when it closes. `make` runs once the map is hidden;
    // its null brings the map straight back. Answers the page shown.
    Page* OpenPageOverMap(const std::function<Page*()>& make);
    void OnPageClosed();
    void OnMapBrowseClosed();
    void OnTmcPageClosed();
    void OnNoticePageClosed();
    IconItem* musicIndicator() const { return music_.get(); }
    // For the state line.
    bool barShown() const;
    bool volumeBarShown() const;
    int32_t pagesOpen() const;
    // The class of the top page of the page stack; empty without one.
    std::string topPageClass() const;
    // Day or night was chosen with the bar: the automatic switch stays off.
    bool dayNightByHand = false;
    // The countdown's minute timer (315) and whether its alarm box has
    // been shown in this run; the clock's buttons start and stop it.
    int32_t countdownTimer = -1;
    bool alarmShown = false;
    static constexpr uint32_t kCountdownTimerMessage = 315;
    static constexpr int32_t kCountdownTickMs = 60000;

protected:
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;

private:
    struct BrowseSupport;
    struct BrowseSupportDeleter {
        void operator()(BrowseSupport* b) const;
    };
    void InstallInputHooks();
    void RemoveInputHooks();
    void DrawInputItems();
    bool JunctionShowing() const;
    bool HandleTmcIcon(bool press, int32_t x, int32_t y);
    bool HandleMusicIcon(bool press, int32_t x, int32_t y);
    bool HandleCountdownItem(bool press, int32_t x, int32_t y);
    void StartCountdownTimer();
    void StopCountdownTimer();
    void RestartButtonTimer();
    void CountPage(int delta);
    Page* OpenOverMap(const std::function<Page*()>& make, MessageHookFn closed, bool resetRouteRange);
    void BusyOn();
    void BusyOff();
    void ReturnToMap(bool takeViewModeFromSettings);
    static int32_t OnKeyHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnVolumeTimerHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPageClosedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnMapBrowseClosedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnTmcPageClosedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnNoticePageClosedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnNextStopBoxHook(void* user, const WndMsg& msg, intptr_t extra);
    // The next-stop question: over a plan's next-stop box.
    bool InNextStopBox(int32_t x, int32_t y) const;
    void OpenNextStopQuestion();
    std::unique_ptr<IconItem> music_;
    std::unique_ptr<BrowseSupport, BrowseSupportDeleter> browse_;
    bool keyHook_ = false;

public:
    // ---- End of pen, keys and pages ----

    // The renderer's set-up failed: the items show with a message.
    bool mapMissing() const { return rendererErr != 0; }
    int rendererInitError() const { return rendererErr; }
    MapRenderer* mapRenderer() const { return ownRenderer.get(); }
    MapScreenStyles* mapStyles() const { return ownStyles; }
    RoadView* roadView() const { return ownRoads.get(); }
    RouteLinePainter* routePainter() const { return routePainter_.get(); }
    RestrictionSignPainter* restrictionSigns() const { return restrictionSigns_.get(); }

    bool startupMode = true;
    bool pinDone = false;
    uint32_t speedZoomScale = kStartScale;
    uint32_t targetScale = kStartScale;
    bool manualZoom = false;
    int64_t manualZoomTime = 0;
    bool routeZoom = false;
    ZoomSteadier zoomSteadier;  // the route zoom's target between fixes
    uint32_t scale = kStartScale;
    int32_t viewHeading = 0;
    int32_t vehicleHeading = 0;
    uint8_t matchedKind = 255;
    LinkRef matchedLink{};
    RouteStatus routeStatus;
    MatchedPosition matched;  // the last matched position
    // Set by the rerouting handlers while their recalculation runs.
    bool recalculating = false;
    bool restrictionRecalculating = false;
    int64_t lastFrameTime = 0;
    int32_t lowBatteryCount = 0;
    int32_t previousMatchKind = -1;
    int32_t currentMatchKind = -1;
    uint8_t headingSteadiness = 0;
    int32_t lastDrawnHeading = 0;
    int32_t animationTimer = -1;

    ButtonBarItem* buttonBarItem() const { return bar_.get(); }
    // The traffic sign, null without the traffic feature.
    const IconItem* trafficItem() const { return tmc_.get(); }
    VolumeBarItem* volumeBarItem() const { return volume_.get(); }
    IconItem* zoomOutItem() const { return zoomOut_.get(); }
    IconItem* zoomInItem() const { return zoomIn_.get(); }
    IconItem* tmcIndicator() const { return tmc_.get(); }
    ClockItem* countdownClock() const { return clock_.get(); }
    ImageButton* opener() const { return opener_; }

    // ---- Route handlers: rerouting, restriction watch, resuming, next stop ----
    // Off the route a new route is asked for (212) and installed; while
    // time restrictions apply the route ahead is checked every 30 s (316)
    // and the driver may avoid a restricted road (215); at start-up a plan
    // or the interrupted last route is offered (213); the next-stop
    // question re-plans from the next stop (213).
    // What the handlers use besides the services; any may be null.
    struct RouteHandlerServices {
        PromptSink* voice = nullptr;
        // The last route as loaded for the open map; its guiding byte
        // changes here and is saved through it.
        LastRoute* lastRoute = nullptr;
    };
    void SetRouteHandlerServices(RouteHandlerServices s);
    // recalc= of the state line: either recalculation runs.
    bool Recalculating() const { return recalculating || restrictionRecalculating; }
    bool recalculationAllowed() const { return recalculationAllowed_; }
    bool restrictionTimerRunning() const { return restrictionTimer_ >= 0; }
    int planStartStop() const { return planStartStop_; }
    // The page over the map while a route handler waits for an answer or
    // a result; null when none.
    Widget* routePage() const { return routePage_; }

    bool CheckOffRoute(const MatchedPosition& position);
    void OnRerouteResult(Route* route);
    void ArmRestrictionCheck();
    void OnRestrictionCheckTimer();
    void OnRestrictionAnswer(int32_t result);
    void OnRestrictionRouteResult(Route* route);
    void OfferRouteResume();
    void OnResumePlanAnswer(int32_t answer);
    void OnResumeLastRouteAnswer(int32_t result);
    void OnResumeRouteResult(Route* route);
    void OnNextStopAnswer(int32_t result);
    void OnNextLegResult(Route* route);
    // The first stop of the loaded plan not yet reached; 0 when every stop
    // was or no plan is loaded.
    static int FirstOpenViaPoint(const RoutePlan* plan);

private:
    void MakeReroute();
    void InstallRouteHooks();
    void RemoveRouteHooks();
    bool ReroutePrerequisites() const;
    void StopRestrictionTimer();
    RouteRequest* RestrictionRequest();
    // The page is watched until its window goes (the hook's extra value is
    // the page).
    void WatchRoutePage(Widget* page, MessageHookFn onDestroy);
    void ShowRoutePage(Widget* page, uint32_t resultType, MessageHookFn onResult);
    void CloseRoutePage();
    // Opens the plan's progress page for the leg to the stop, its result
    // hooked; false when it could not open (the request is freed).
    bool OpenPlanProgress(RouteRequest* request, int stop, MessageHookFn onResult);
    RouteRequest* LastRouteRequest();
    void InstallPlanLeg();
    static int32_t OnRerouteHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnRestrictionTimerHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnRestrictionBoxHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnRestrictionRouteHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnResumePlanHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnResumeLastRouteHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnResumeRouteHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnNextLegHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnProgressPageHook(void* user, const WndMsg& msg, intptr_t extra);
    RouteHandlerServices routeServices_;
    std::unique_ptr<OffRouteRecalc> reroute_;
    bool routeHooks_ = false;
    bool recalculationAllowed_ = true;
    int32_t restrictionTimer_ = -1;
    int planStartStop_ = 0;
    Widget* routePage_ = nullptr;
    // The progress page open is the plan's (it takes further legs).
    bool planPageOpen_ = false;
    MessageHookFn routePageDestroy_ = nullptr;
    uint32_t routePageResult_ = 0;
    MessageHookFn routePageHook_ = nullptr;

public:
    // ---- end of the route handlers ----
    // ---- Hooks and timers: day and night, warnings, traffic, countdown, power ----
    // The warners and the traffic manager as the screen sees them; null
    // (none yet) answers nothing and takes nothing.
    struct CameraAlert {
        uint8_t kind = 0;
        float value = 0;
        uint8_t unit = 1;
        int16_t distance = 0;
        uint8_t tone = 255;  // 255: no chime
        uint8_t quiet = 0;
    };
    class CameraWarnerLink {
    public:
        virtual ~CameraWarnerLink() = default;
        virtual bool GetAlert(CameraAlert* out) = 0;
        virtual void Resume(int a, int b) = 0;
        virtual void ResetRepeats() = 0;
        // Inactive until resumed, keeping `value` as the suppression value.
        virtual void Suppress(int value) = 0;
        // The driver has seen the alert: it stops asking for attention.
        virtual void Acknowledge() = 0;
        // The simulated drive as a second client (its window and the base
        // message of its record): while demo mode is on (1) the alerts go
        // to it; leaving (1) makes the main client current again. Without a
        // warner behind the link these do nothing.
        virtual void SetDemoClient(uint32_t baseMessage, uint16_t window) { (void)baseMessage, (void)window; }
        virtual void EnterDemoMode(int on) { (void)on; }
        virtual void LeaveDemoMode(int on) { (void)on; }
        // One position to warn about; `real` 0 for a simulated one.
        virtual void SetPosition(const MatchedPosition& position, int real) { (void)position, (void)real; }
    };
    struct RestrictionAlert {
        uint32_t code = 0;
        int32_t distance = 0;  // metres
        LinkRef link{};
        uint8_t type = 0;  // 3 and 4 beep
    };
    class RestrictionWarnerLink {
    public:
        virtual ~RestrictionWarnerLink() = default;
        virtual bool GetWarning(RestrictionAlert* out) = 0;
        virtual void Suppress(int on) = 0;
        virtual void Resume(int on) = 0;
        // The simulated drive's client, as the camera link's.
        virtual void SetDemoClient(uint32_t baseMessage, uint16_t window) { (void)baseMessage, (void)window; }
        virtual void EnterDemoMode(int on) { (void)on; }
        virtual void LeaveDemoMode(int on) { (void)on; }
        // The alert record the demonstration reads (GetWarning's); false
        // without one.
        virtual bool GetAlert(RestrictionAlert* out) { return GetWarning(out); }
        virtual void SetPosition(const MatchedPosition& position, int real) { (void)position, (void)real; }
    };
    struct TmcEvent {
        MapPoint point{};
        int32_t eventClass = 0;
    };
    class TmcLink {
    public:
        virtual ~TmcLink() = default;
        // The number of active messages; `shown` gets those the display
        // filter accepts.
        virtual int32_t ActiveMessages(std::vector<TmcEvent>* shown) = 0;
        // Every active message, whatever the display filter hides: the
        // browse map marks them all.
        virtual void AllActiveMessages(std::vector<TmcEvent>* out) = 0;
        // Each shown event located on the route's links from `fromLink` on,
        // once (the manager locks its database for the walk).
        virtual void EventsOnRoute(const Route& route, int32_t fromLink, std::vector<TmcEvent>* out) = 0;
        // Wakes the manager's alert thread.
        virtual void Wake() = 0;
    };
    struct WarningServices {
        CamBeeper* beeper = nullptr;  // null: the program's beeper
        CameraWarnerLink* cameras = nullptr;
        RestrictionWarnerLink* restrictions = nullptr;
        TmcLink* tmc = nullptr;
        RestrictionSignPainter* restrictionPainter = nullptr;
        // The kind of voice sequence playing (0 guidance, 1 camera), -1
        // none; null: the program's voice player.
        std::function<int()> playingSequence;
    };
    void SetWarningServices(WarningServices services);

    // Called from the window's life, start-up, each position and painting.
    void InstallTimerHooks();
    void RemoveTimerHooks();
    void StartWarningHooks();
    void OnPositionTimers(bool dayNightChanged);
    void DrawWarningOverlay();
    // The device woke: a power box answered with its first button gives the
    // map back.
    void OnDeviceResumed();
    // A tap on the warning panel: the first silences the alert's beeps,
    // the next one puts the camera warner to rest until it is resumed.
    void OnWarningPanelTapped();
    // The warners follow the bar's warnings switch.
    void FollowWarningsSwitch();

    void CheckDayNight();
    void OnCameraAlert(uint8_t overspeed);
    void OnCameraAlertEnd(uint8_t overspeed);
    void OnCameraAlertInfo(uint8_t speeding);
    void UpdateAlertBeep();
    void UpdateOverspeedBeep();
    void OnCameraRearmTimer();
    void OnWarningBlink();
    void OnRestrictionAlert();
    void OnRestrictionTimer();
    void UpdateRestrictionBeep();
    void OnBeepTimer();
    void OnRestrictionEnd();
    void CheckOverspeed();
    void OnOverspeedBlink();
    void OnTmcTimer();
    void OnCountdownTick();
    void OnExternalPowerTimer();
    void WatchPower();

    // For the state line.
    int dayState() const;
    int warningState() const { return warningShown != 0 || restrictionWarningShown != 0 ? 1 : 0; }

    // A tap on the warning panel silences an alert: NaviScreen's
    // warningMuted.
    int32_t blinkPhaseTimer = -1;  // 254
    int32_t warningBlinkPhase = 0;
    uint8_t alertKind = 0;
    uint8_t alertTone = 255;
    uint8_t alertQuiet = 0;
    bool cameraAlertActive = false;
    uint8_t speedingAtCamera = 0;
    bool overspeedBeepRunning = false;
    uint8_t chimeDone = 255;
    uint8_t overspeedState = 0;
    uint8_t lastOverspeedState = 0;
    int32_t beepTimer = -1;  // 255
    int32_t alertSource = 0;
    int32_t rearmTimer = -1;  // 314
    uint32_t restrictionCode = 0;
    uint8_t restrictionType = 0;
    uint8_t restrictionBeepDone = 0;
    bool restrictionBeepRunning = false;
    int32_t restrictionTimer = -1;  // 298
    int32_t tmcTimer = -1;          // 294
    int32_t tmcMessageCount = 0;
    bool tmcOnRoute = false;
    int32_t tmcFrame = 32;  // the indicator's first frame
    std::vector<MapMarker> tmcMarkerList;  // the markers last handed to the painter
    MessageBoxPage* powerBox = nullptr;
    int32_t powerTimer = -1;  // 312
    bool powerBoxShown = true;
    // A power box answered with its first button keeps the map hidden and
    // counted until power or the device comes back.
    bool powerBoxKept = false;
    int32_t dayNightTimer = -1;  // 251
    MarkerPainter* tmcMarkers() const { return tmcMarkers_.get(); }

private:
    // A client's destination this screen took up and shows on its page.
    bool clientPointShown_ = false;
    // The cost table routes are guided with: 1 in vehicle mode (the
    // vehicle profile's speeds), else 0.
    int VehicleSelector() const;
    CamBeeper* Beeper() const;
    int PlayingSequence() const;
    bool RestrictionWarnings() const;
    void KillBeepTimer();
    void StartTimer(int32_t* slot, uint32_t type, int32_t intervalMs);
    void StopTimer(int32_t* slot, uint32_t type);
    void RestartOverspeedBeep();
    void StopRestrictionBeep();
    void OpenCountdownBox(bool timeUp);
    void OnPowerBoxClosed(MessageBoxPage* box);
    void ReleaseKeptPowerBox();
    static int32_t OnTimerHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnCountdownBoxHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPowerBoxHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnDeviceResumedHook(void* user, const WndMsg& msg, intptr_t extra);
    WarningServices warnings_;
    std::unique_ptr<MarkerPainter> tmcMarkers_;
    std::vector<MessageBoxPage*> countdownBoxes_;  // open, hooked
    bool warningHooks_ = false;
    bool resumeHook_ = false;

public:

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    bool Tilted() const { return projection() == kViewModePerspective; }
    bool NorthUp() const { return options().viewMode == 2; }
    bool PageOpen() const;
    // Another program is in front of ours (only the platforms that report
    // it): the map then neither draws nor follows, to spare the device.
    static bool MainWindowInactive();
    uint8_t Setting(size_t byte) const;
    int64_t Now() const;
    MapPoint SharedPosition() const;
    void SetSharedPosition(MapPoint p);
    bool FrameDiffers(const RenderedFrame& f) const;
    bool Request(MapPoint p, int32_t heading, uint32_t atScale, bool newLabels);
    // True while an overlay's content changed since the front frame.
    bool OverlaysChanged() const;
    // A frame of the view as it stands, for overlays that changed while
    // the view did not move; nothing while a frame is on its way.
    void RequestOverlayFrame();
    // During a recalculation away from the route frames come at most
    // every 3 s (5 s on screens wider than 320).
    bool Throttled() const;
    void AdvanceLeg();
    void StartPage();
    // The music player is opened on the music folder once, at the first
    // paint, when the screen has its music control.
    void OpenMusicPlayer();
    void DrawOverMap();
    void DrawInfoBar();
    ZoomFrame MakeZoomFrame() const;
    static int32_t OnNoticeClosed(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPinClosedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPositionHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnGuidanceHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnAnimationHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnFrameHook(void* user, const WndMsg& msg, intptr_t extra);
    static void OnOpenerClicked(void* user, const char* name, void* payload, intptr_t extra);

    Display* display_;
    MapScreenServices services_;
    MapScreenLayout layout_;
    bool blocked_ = false;
    bool musicOpened_ = false;
    bool serviceHooks_ = false;
    std::unique_ptr<ButtonBarItem> bar_;
    std::unique_ptr<VolumeBarItem> volume_;
    std::unique_ptr<IconItem> zoomOut_;
    std::unique_ptr<IconItem> zoomIn_;
    std::unique_ptr<IconItem> tmc_;
    std::unique_ptr<ClockItem> clock_;
    ImageButton* opener_ = nullptr;  // a child window: the window system deletes it
    // Read by the render thread: go after the renderer has.
    std::unique_ptr<RouteLinePainter> routePainter_;
    std::unique_ptr<CameraPainter> cameraPainter_;
    std::unique_ptr<MapOverlayPainter> favourites_;
    // Trucks with restriction warnings: the roads' limits as signs, the
    // warned one highlighted.
    std::unique_ptr<RestrictionSignPainter> restrictionSigns_;
    int32_t restrictionSignFont_ = -1;
    void StartRestrictionSigns();
    // The map layers the road text and the speed limit read.
    struct Readers;
    std::unique_ptr<Readers> readers_;
    // The road under the vehicle changed: its speed limit and name.
    void TakeRoad(const LinkRef& link);
    void NextTarget(bool valid, int32_t kind, MapPoint point, int32_t heading, uint8_t steadiness);
    int VehicleClass() const;
};

}  // namespace nav
