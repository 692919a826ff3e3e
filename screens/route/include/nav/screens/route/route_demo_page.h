// The route demonstration: the current route driven in simulation. The
// engine's demonstration drive moves the vehicle every 500 ms; between two
// steps the view glides in four 125 ms frames (a tilted view at a coarse
// scale jumps once a step instead, as rendering it four times would not
// keep up). The map shows what guidance shows (route line, guidance panel
// or street box, lane bar, vehicle, camera and restriction warnings) and a
// bottom bar with a compass word, the road, the distance and time left; a
// close item in the bottom-right corner. The drive ends with message 32,
// and the page goes when that box closes.
//
// The warners reach the map by their messages; with no warner linked (the
// program has none yet) nothing is registered and no alert shows.
//
// User-interface thread only; the simulation runs inside the engine.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/ui/page.h"

namespace nav {

class LabelItem;
class PoiIconPainter;
class RouteLinePainter;
class ScaleLevels;
namespace search {
struct MapReaders;
}

inline constexpr uint32_t kDemoStepTimerMessage = 291;
inline constexpr uint32_t kDemoAnimationTimerMessage = 293;
inline constexpr uint32_t kDemoBlinkTimerMessage = 254;
inline constexpr int32_t kDemoStepMs = 500;
inline constexpr int32_t kDemoEndMessage = 32;
// A tilted view coarser than this is not animated between steps.
inline constexpr uint32_t kDemoAnimateTiltedScale = 10000;

// The camera beeper's calls the demonstration makes (the program's
// beeper unless a test records them).
class DemoBeeper {
public:
    virtual ~DemoBeeper() = default;
    virtual void SetVolume(int32_t volume) = 0;
    virtual void PlayRepeated(int32_t periodMs) = 0;
    virtual void Stop() = 0;
    virtual void PlayPattern2(int force) = 0;
    virtual void PlayPattern3(int force) = 0;
};

// What the demonstration uses besides the route page services; any member
// may be null.
struct RouteDemoServices {
    MapScreen::CameraWarnerLink* cameras = nullptr;
    MapScreen::RestrictionWarnerLink* restrictions = nullptr;
    DemoBeeper* beeper = nullptr;  // null: the program's camera beeper
    // The type of the voice sequence playing, -1 none; null: the program's
    // voice player.
    std::function<int()> playingSequence;
    // Takes a frame request; null: the renderer's RequestFrame.
    std::function<bool(const RenderRequest&)> requestFrame;
};
void SetRouteDemoServices(RouteDemoServices services);
const RouteDemoServices& GetRouteDemoServices();
// The warners only (the rest stays).
void SetRouteDemoWarners(MapScreen::CameraWarnerLink* cameras, MapScreen::RestrictionWarnerLink* restrictions);

namespace detail {
// The map readers the demonstration map reads roads and names through;
// opened before the screen that keeps a pointer to its road view.
struct RouteDemoReaders {
    explicit RouteDemoReaders(MapDb* db);
    ~RouteDemoReaders();
    RouteDemoReaders(const RouteDemoReaders&) = delete;
    RouteDemoReaders& operator=(const RouteDemoReaders&) = delete;
    RoadView* demoRoads() const;
    std::unique_ptr<search::MapReaders> demoReaders;
};
}  // namespace detail

class RouteDemoMap final : private detail::RouteDemoReaders, public NaviScreen {
public:
    RouteDemoMap(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height);
    ~RouteDemoMap() override;

    void OnStepTimer();
    void OnAnimationTimer();
    void OnFrameReady(int frameIndex);
    void OnBlinkTimer();
    void OnCameraAlert(uint8_t level);
    void OnCameraAlertEnded(uint8_t level);
    void OnContinuousBeep(uint8_t wanted);
    void OnRestrictionAhead();
    void OnRestrictionEnded();
    void OnPauseMessage(int32_t value);
    void SetViewTarget(MapPoint point, int32_t heading);
    void PaintNow();
    void Redraw() override;

    // ---- What a script and the tests read ----
    bool driving() const { return driving_; }
    // A drive started and not at its end yet (paused ones too); any
    // thread.
    static bool AnyDriveUnfinished() { return gUnfinishedDrives.load() > 0; }
    int32_t remainingMetres() const { return remainingMetres_; }
    int32_t remainingSeconds() const { return remainingSeconds_; }
    const LinkRef& currentLink() const { return currentLink_; }
    MapPoint vehicle() const { return vehicle_; }
    int32_t vehicleHeading() const { return vehicleHeading_; }
    int32_t viewHeading() const { return viewHeading_; }
    uint32_t scale() const { return scale_; }
    uint32_t targetScale() const { return targetScale_; }
    uint32_t baseScale() const { return baseScale_; }
    bool paused() const { return paused_; }
    int32_t steps() const { return steps_; }
    bool alertShown() const { return cameraShown_ || restrictionShown_; }
    bool cameraAlertActive() const { return cameraActive_; }
    bool restrictionAlertShown() const { return restrictionShown_; }
    int32_t blinkPhase() const { return blink_; }
    bool autoZoom() const { return autoZoom_; }
    bool tilted() const { return projection() == kViewModePerspective; }
    bool truckMode() const { return truck_; }
    int32_t stepTimer() const { return stepTimer_; }
    int32_t animationTimer() const { return animTimer_; }
    int32_t frameRequests() const { return frameRequests_; }
    // The compass word's index (0 north .. 7 north-west) of the front frame.
    int32_t CompassIndex() const;
    // The bottom bar's time text ("" for none).
    std::string TimeText() const;
    RouteLinePainter* routePainter() const { return routePainter_.get(); }
    PoiIconPainter* iconPainter() const { return iconPainter_.get(); }
    LabelItem* closeItem() const { return closeItem_.get(); }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;

private:
    void ReleaseOverlays();
    static int32_t OnHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPauseHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnEndBoxClosed(void* user, const WndMsg& msg, intptr_t extra);

    bool Inactive() const;
    void StartTimers();
    void StopTimers();
    void UpdateAnimateFlag();
    bool Request(MapPoint p, int32_t heading, uint32_t atScale, bool newLabels);
    bool RendererIdle() const;
    bool FrameDiffers(const RenderedFrame& f) const;
    void RunBeepControl();
    int PlayingSequence() const;
    DemoBeeper* Beeper() const;
    void DrawBottomBar();
    void DrawBar(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawWarnings();
    void EndDrive();
    void CloseParent();
    uint8_t Setting(size_t byte) const;
    const ScaleLevels& Levels() const;

    static std::atomic<int> gUnfinishedDrives;
    bool driving_ = false;
    bool paused_ = false;
    bool ended_ = false;
    bool truck_ = false;
    bool pauseHook_ = false;
    int32_t stepMs_ = kDemoStepMs;
    int32_t stepTimer_ = -1;
    int32_t animTimer_ = -1;
    RouteStatus status_;
    bool haveGuidance_ = false;

    LinkRef currentLink_{};
    bool linkChanged_ = false;
    MapPoint vehicle_{};
    int32_t vehicleHeading_ = 0;
    int32_t viewHeading_ = 0;
    uint8_t headingState_ = 0;
    int32_t remainingMetres_ = 0;
    int32_t remainingSeconds_ = 0;

    uint32_t scale_ = 10000;
    uint32_t baseScale_ = 10000;
    uint32_t targetScale_ = 10000;
    bool autoZoom_ = false;
    int32_t lastHeading_ = 0;  // of the last request
    uint32_t lastScale_ = 0;
    int32_t steps_ = 0;
    int32_t frameRequests_ = 0;

    std::unique_ptr<RouteLinePainter> routePainter_;
    std::unique_ptr<PoiIconPainter> iconPainter_;
    int32_t iconFont_ = -1;
    std::unique_ptr<LabelItem> closeItem_;

    bool cameraShown_ = false;
    bool cameraActive_ = false;
    int32_t blink_ = 0;
    int32_t blinkTimer_ = -1;
    int alertSource_ = 0;
    int32_t alertLevel_ = 0;
    int32_t lastLevel_ = 0;
    bool continuousWanted_ = false;
    bool continuousStarted_ = false;
    bool beepPending_ = false;
    MapScreen::CameraAlert cameraAlert_{};
    bool restrictionShown_ = false;
    MapScreen::RestrictionAlert restrictionAlert_{};
    bool cameraClient_ = false;
    bool restrictionClient_ = false;
    Page* endBox_ = nullptr;  // the end message while it shows
};

class RouteDemoPage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteDemoPage";

    explicit RouteDemoPage(Widget* parent);
    ~RouteDemoPage() override;

    RouteDemoMap* map() const { return map_; }

protected:
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    RouteDemoMap* map_ = nullptr;
};

// Installs the page maker of "RouteDemoPage" (its arguments are ignored).
void RegisterRouteDemoPage();

}  // namespace nav
