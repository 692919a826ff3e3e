/*
 * Plays a simulated drive along the engine's route on a map of screen size, with guidance,
 * warnings, and the distance and time left. The step timer asks the engine for the next position,
 * feeds it to the warners and sets the stretch to animate; a faster timer moves the map along that
 * stretch. Finished frames arrive as messages and are shifted while they still fit, otherwise a
 * new one is requested. The constructor starts the drive and painting starts the timers. The
 * destructor has to undo the hooks, painters, warner modes and the engine's drive, whether the
 * route ended or the page was closed early.
 */
#include "nav/screens/route/route_demo_page.h"

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/draw_styles.h"
#include "nav/render/poi_icon_painter.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/auto_zoom.h"
#include "nav/screens/map/map_items.h"
#include "nav/screens/map/notice_page.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/display.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/ui_clock.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"

namespace nav {

// Drives started and not yet at their end (any thread reads it).
std::atomic<int> RouteDemoMap::gUnfinishedDrives{0};


namespace {
namespace route_demo {

constexpr int32_t kCloseFrame = 34;
constexpr int32_t kBarLeftFrame = 28;
constexpr int32_t kBarMiddleFrame = 29;
constexpr int32_t kBarRightFrame = 30;
constexpr int32_t kTimeSuffixText = 91;
constexpr int32_t kContinuousBeepPeriodMs = 10000;
constexpr int32_t kMaxShownTime = 1000000;  // seconds
constexpr uint16_t kBlue = Display::PackColour(0, 136, 255);
constexpr uint16_t kBlack = 0;
// The map fonts by size (MapWidget's eight).
constexpr int kFont12 = 0, kFont14 = 1, kFont20 = 3, kFont24 = 4, kFont26 = 5, kFont30 = 6, kFont36 = 7;

const RoutePageServices& Services() { return GetRoutePageServices(); }

RouteDemoServices& DemoServices() {
    static RouteDemoServices services;
    return services;
}

MapRenderer* DemoRenderer() { return Services().renderer != nullptr ? Services().renderer : pgMapRenderer; }

NaviScreenOptions DemoOptions() {
    NaviScreenOptions o;
    if (const Settings* s = Services().settings) {
        // Only the layouts 1 and 2 are passed on, any other value becomes 0. OnCreate uses 1 for
        // the perspective view, and 2 keeps the heading of the view at 0.
        const uint8_t layout = s->Main(Settings::kMapLayout);
        // The unit, icon and the other display choices come with
        // ApplySettings, as on the map screen.
        o.viewMode = layout == 1 || layout == 2 ? layout : 0;
    }
    o.junctionViews = gAppRecord.features.junctionViews != 0;
    o.truckEdition = gAppRecord.features.truck != 0;
    return o;
}

bool SameLinkRef(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.word == b.word;
}

// Guards the reads of manoeuvres[0]: there must be a manoeuvre, and its link index must not be
// negative.
bool FirstBlockValid(const RouteStatus& s) { return s.manoeuvreCount > 0 && s.manoeuvres[0].linkIndex >= 0; }

std::string Degrees(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

std::string LatLon(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    return " lat=" + Degrees(lat) + " lon=" + Degrees(lon);
}

std::string NowText() { return std::to_string(GetUiClock().NowMs()); }

// The program's camera beeper behind the demonstration's calls.
class ProgramBeeper final : public DemoBeeper {
public:
    // The program's beeper is looked up at each call, so it may be created after this object, and
    // without it the calls do nothing.
    void SetVolume(int32_t volume) override {
        if (pgCamBeeper != nullptr) pgCamBeeper->SetVolume(volume);
    }
    void PlayRepeated(int32_t periodMs) override {
        if (pgCamBeeper != nullptr) pgCamBeeper->PlayRepeated(periodMs);
    }
    void Stop() override {
        if (pgCamBeeper != nullptr) pgCamBeeper->Stop();
    }
    void PlayPattern2(int force) override {
        if (pgCamBeeper != nullptr) pgCamBeeper->PlayPattern2(force);
    }
    void PlayPattern3(int force) override {
        if (pgCamBeeper != nullptr) pgCamBeeper->PlayPattern3(force);
    }
};

}  // namespace route_demo
}  // namespace

// Replaces the whole set, the two warners included, so a later call also overwrites what
// SetRouteDemoWarners stored.
void SetRouteDemoServices(RouteDemoServices services) { route_demo::DemoServices() = std::move(services); }

const RouteDemoServices& GetRouteDemoServices() { return route_demo::DemoServices(); }

void SetRouteDemoWarners(MapScreen::CameraWarnerLink* cameras, MapScreen::RestrictionWarnerLink* restrictions) {
    route_demo::DemoServices().cameras = cameras;
    route_demo::DemoServices().restrictions = restrictions;
}

namespace detail {

RouteDemoReaders::RouteDemoReaders(MapDb* db) {
    // Without a database there are no readers, and demoRoads then answers null.
    if (db == nullptr) return;
    demoReaders = std::make_unique<search::MapReaders>();
    // A reader that does not open finds nothing; the others still serve.
    demoReaders->Open(db);
}

// Defined here, where search::MapReaders is a complete type, as destroying the unique_ptr
// requires.
RouteDemoReaders::~RouteDemoReaders() = default;

// NaviScreen's constructor is given this view, so the readers have to belong to a base that is
// built before NaviScreen.
RoadView* RouteDemoReaders::demoRoads() const { return demoReaders ? &demoReaders->roads : nullptr; }

}  // namespace detail

// ---- Construction and destruction ----

RouteDemoMap::RouteDemoMap(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height)
    : detail::RouteDemoReaders(route_demo::Services().db),
      NaviScreen(parent, x, y, width, height, route_demo::DemoRenderer(), route_demo::Services().engine,
                 demoRoads(), route_demo::DemoOptions()) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The display choices of the settings, as the map screen shows them.
    ApplySettings(route_demo::Services().settings);
    const SharedState* state = route_demo::Services().state;
    // Restriction warnings need both the truck feature and the vehicle profile switch; without
    // shared state they are off.
    truck_ = gAppRecord.features.truck != 0 && state != nullptr && state->vehicleProfileSwitch.load() != 0;
    if (demoReaders) {
        RoadTextReaders text;
        text.roads = &demoReaders->roads;
        text.linkNames = &demoReaders->linkNames;
        text.roadNames = &demoReaders->roadNames;
        text.header = GetMapHeader(route_demo::Services().db);
        text.mapLanguage = gMapLanguage;
        SetRoadTextReaders(text);
        SpeedLimitContext limits;
        limits.roads = &demoReaders->roads;
        limits.guidance = &demoReaders->guidance;
        limits.places = &demoReaders->places;
        limits.placeTable = &demoReaders->placeTable;
        limits.imperialDisplay = options().distanceUnit == 1 || options().distanceUnit == 2;
        SetSpeedLimitContext(limits);
    }

    const bool wide = width == 800;
    const int32_t side = wide ? 66 : 39;
    closeItem_ = std::make_unique<LabelItem>(this, width - side, height - side, side, side);
    closeItem_->SetImage(gCommonImageSet, route_demo::kCloseFrame);
    closeItem_->Show();
    AddMessageHook(kMsgFrameRendered, this, &RouteDemoMap::OnHook, 0);

    if (MapRenderer* r = renderer(); r != nullptr && r->ready()) {
        routePainter_ = std::make_unique<RouteLinePainter>();
        routePainter_->SetEngine(engine());
        routePainter_->SetPlans(route_demo::Services().plan, route_demo::Services().ownRoute);
        routePainter_->SetImageSet(gServiceIconSet);
        // The renderer keeps using the painter from here on, so it must be removed through
        // ReleaseOverlays before it is deleted.
        r->AddPainter(routePainter_.get(), 1);
        if (truck_) {
            iconFont_ = GetFont("VERA_SANS_N");
            iconPainter_ = std::make_unique<PoiIconPainter>();
            iconPainter_->SetSource(iconFont_, route_demo::kBlack);
            r->AddPainter(iconPainter_.get(), 1);
        }
    } else if (truck_) {
        // The selection is still kept (and read) without a renderer.
        iconPainter_ = std::make_unique<PoiIconPainter>();
        iconPainter_->SetSource(-1, route_demo::kBlack);
    }

    NaviEngine* e = engine();
    RouteStatus st;
    if (e != nullptr) e->GetRouteStatus(&st);
    // When the engine already has a position on the route, the view starts there with its heading.
    // Otherwise the start is taken from the first link of the route.
    if (e != nullptr && st.routeMatch != -1 && st.onRoute != 0) {
        vehicle_ = {st.x, st.y};
        vehicleHeading_ = st.heading;
        viewHeading_ = options().viewMode == 2 ? 0 : st.heading;
    } else {
        RouteHold hold;
        if (e != nullptr) hold = RouteHold(*e);
        const Route* route = hold.route();
        if (route == nullptr || route->linkCount() == 0) {
            hold.Release();
            ShowBusyIcon(false, -1, -1);
            PageReport("demo start none");
            // driving_ is still false here, so no timers start and no warner is told of a drive.
            // The page stays open with its close item working.
            return;
        }
        // The link is copied out while the hold keeps the route in place. The hold is then
        // released before the tile is loaded, as only the copy is needed.
        const LinkRef first = route->links.front();
        hold.Release();
        RoadView* roads = demoRoads();
        if (roads != nullptr && roads->LoadTileForLink(first) == 0 && roads->LoadGeometry() == 0) {
            // The top two bits of the link word choose the node: 0x8005 masked with 0xC000 is
            // 0x8000 and takes the start node, while 0x4005 takes the end node.
            const uint16_t node = (first.word & 0xC000) == 0x8000 ? roads->GetLinkStartNode(first.index())
                                                                   : roads->GetLinkEndNode(first.index());
            vehicle_ = roads->GetNodePosition(node);
        }
        vehicleHeading_ = 0;
        viewHeading_ = 0;
    }
    driving_ = true;
    // Counted once per drive. EndDrive takes it back at the end of the route, the destructor when
    // the page goes earlier.
    ++gUnfinishedDrives;
    linkChanged_ = true;

    AddMessageHook(kDemoBlinkTimerMessage, this, &RouteDemoMap::OnHook, 0);
    const RouteDemoServices& d = GetRouteDemoServices();
    if (d.cameras != nullptr) {
        // The client and its hooks are in place before the drive starts and demo mode is entered,
        // so that the first alert finds a handler.
        d.cameras->SetDemoClient(kMsgCameraAlertOver, windowId());
        for (uint32_t t : {kMsgCameraAlert, kMsgCameraAlertOver, kMsgCameraSpeeding})
            AddMessageHook(t, this, &RouteDemoMap::OnHook, 0);
        cameraClient_ = true;
    }
    // The engine cannot be null here: both ways to this point have read a position or a route from
    // it.
    e->StartDemoDrive();
    if (cameraClient_) d.cameras->EnterDemoMode(1);
    if (truck_ && d.restrictions != nullptr) {
        d.restrictions->SetDemoClient(kMsgRestrictionEnded, windowId());
        for (uint32_t t : {kMsgRestrictionAhead, kMsgRestrictionEnded})
            AddMessageHook(t, this, &RouteDemoMap::OnHook, 0);
        restrictionClient_ = true;
        d.restrictions->EnterDemoMode(1);
    }
    AddMessageHook(kDemoStepTimerMessage, this, &RouteDemoMap::OnHook, 0);
    AddMessageHook(kDemoAnimationTimerMessage, this, &RouteDemoMap::OnHook, 0);
    targetScale_ = kDemoAnimateTiltedScale;
    // Matches StartTimers, where the animation timer runs at a quarter of the step period.
    animSteps = 4;
    if (gAppRecord.features.countdown != 0 && pgWidgetRegistry != nullptr) {
        pgWidgetRegistry->AddMsgHook(kMsgCountdownAlarm, this, &RouteDemoMap::OnPauseHook, 0);
        pauseHook_ = true;
    }
    ShowBusyIcon(false, -1, -1);
}

RouteDemoMap::~RouteDemoMap() {
    // Skipped when EndDrive has already lowered the count, or when no drive was started.
    if (driving_ && !ended_) --gUnfinishedDrives;
    StopTimers();
    if (blinkTimer_ >= 0) KillTimer(blinkTimer_);
    blinkTimer_ = -1;
    RemoveMessageHook(kMsgFrameRendered, this, &RouteDemoMap::OnHook, 0);
    // The hooks are taken off without asking which were set, since an early return from the
    // constructor or EndDrive may have left some out.
    for (uint32_t t : {kDemoBlinkTimerMessage, kMsgCameraAlert, kMsgCameraAlertOver, kMsgCameraSpeeding,
                       kMsgRestrictionAhead, kMsgRestrictionEnded, kDemoStepTimerMessage, kDemoAnimationTimerMessage})
        RemoveMessageHook(t, this, &RouteDemoMap::OnHook, 0);
    if (pauseHook_ && pgWidgetRegistry != nullptr) pgWidgetRegistry->RemoveMsgHook(kMsgCountdownAlarm);
    // The end box may outlive this map, and its hook would then call into a deleted object.
    if (endBox_ != nullptr) endBox_->RemoveMessageHook(MSG_DESTROY, this, &RouteDemoMap::OnEndBoxClosed, 0);
    endBox_ = nullptr;
    ReleaseOverlays();
    const RouteDemoServices& d = GetRouteDemoServices();
    if (cameraClient_ && d.cameras != nullptr) d.cameras->LeaveDemoMode(1);
    if (driving_ && engine() != nullptr) engine()->StopDemoDrive();
    if (restrictionClient_ && d.restrictions != nullptr) d.restrictions->LeaveDemoMode(1);
    // A repeated beep started by OnContinuousBeep would otherwise go on after the page is gone.
    if (DemoBeeper* b = Beeper()) b->Stop();
}

// Runs from OnDestroy and again from the destructor. The second run finds the painters reset and
// the font at -1, so it has nothing left to do.
void RouteDemoMap::ReleaseOverlays() {
    MapRenderer* r = renderer();
    if (r != nullptr && r->ready()) {
        // The render thread stops reading them before they go.
        if (routePainter_) r->RemovePainter(routePainter_.get(), 1);
        if (iconPainter_) r->RemovePainter(iconPainter_.get(), 1);
    }
    routePainter_.reset();
    iconPainter_.reset();
    if (iconFont_ >= 0) ReleaseFont(iconFont_);
    iconFont_ = -1;
}

int32_t RouteDemoMap::OnCreate(const WndMsg& msg) {
    NaviScreen::OnCreate(msg);
    set_projection(options().viewMode == 1 ? kViewModePerspective : kViewModeFlat);
    if (engine() != nullptr && engine()->HasRoute()) {
        UpdateViewCentre(true);
    } else {
        // No route: the map is centred on the vehicle as the guidance view
        // would be without its panel.
        const ViewCentre c = PlaceViewCentre(width(), height(), gScreenWidth, gScreenHeight, focusPanelWidth(),
                                             tilted(), options().viewMode == 2, true);
        SetCentre(c.frameWidth, c.frameHeight, c.frameFocus);
        SetViewport(0, 0, width(), height(), c.viewFocus);
    }
    // baseScale_ keeps the scale of the settings, to which SetViewTarget returns whenever auto
    // zoom is off.
    scale_ = baseScale_ = Levels().GetScale(Setting(Settings::kStartScale));
    UpdateAnimateFlag();
    if (renderer() != nullptr) NaviScreen::MoveTo(scale_, vehicle_, viewHeading_, true);
    lastDrawn = vehicle_;
    lastHeading_ = viewHeading_;
    lastScale_ = scale_;
    // Start and end of the animation are both the vehicle's position, so the map has no distance
    // to cover before the first step arrives.
    animStart = animEnd = vehicle_;
    startHeading = endHeading = vehicleHeading_;
    return 0;
}

int32_t RouteDemoMap::OnDestroy(const WndMsg& msg) {
    ReleaseOverlays();
    return NaviScreen::OnDestroy(msg);
}

// ---- Helpers ----

uint8_t RouteDemoMap::Setting(size_t byte) const {
    // Without settings each byte reads as 0. Auto zoom and the camera warning then stay on,
    // because both are off only at the value 1.
    const Settings* s = route_demo::Services().settings;
    return s != nullptr ? s->Main(byte) : 0;
}

const ScaleLevels& RouteDemoMap::Levels() const {
    // The fixed table stands in while there is no renderer or it has no styles, so a caller gets a
    // valid reference in either case.
    static const ScaleLevels fixed;
    MapRenderer* r = renderer();
    return r != nullptr && r->styles() != nullptr ? *r->styles() : fixed;
}

bool RouteDemoMap::Inactive() const { return gAppRecord.windowInactive.load() != 0; }

// A timer that is already running is left alone. Four animation ticks fall within one drive step:
// a stepMs_ of 1000 would give ticks of 250.
void RouteDemoMap::StartTimers() {
    if (animTimer_ < 0) animTimer_ = SetTimer(kDemoAnimationTimerMessage, stepMs_ / 4);
    if (stepTimer_ < 0) stepTimer_ = SetTimer(kDemoStepTimerMessage, stepMs_);
}

void RouteDemoMap::StopTimers() {
    if (animTimer_ >= 0) KillTimer(animTimer_);
    if (stepTimer_ >= 0) KillTimer(stepTimer_);
    // The value -1 stands for not running. OnPaint uses it to start the timers, and the pen
    // handlers to ignore the close item while the drive rests.
    animTimer_ = stepTimer_ = -1;
}

void RouteDemoMap::UpdateAnimateFlag() {
    // At 1 the animation timer moves the map smoothly between positions. At 0, in the tilted view
    // above the limit scale, SetViewTarget moves it once per step instead. A scale equal to the
    // limit still animates.
    followVehicle = tilted() && scale_ > kDemoAnimateTiltedScale ? 0 : 1;
}

int RouteDemoMap::PlayingSequence() const {
    const RouteDemoServices& d = GetRouteDemoServices();
    // An installed function takes precedence over the voice player. With neither, -1 says that
    // nothing plays, and the drive does not wait.
    if (d.playingSequence) return d.playingSequence();
    return pgVoicePlayer != nullptr ? pgVoicePlayer->GetPlayingId() : -1;
}

DemoBeeper* RouteDemoMap::Beeper() const {
    static route_demo::ProgramBeeper program;
    const RouteDemoServices& d = GetRouteDemoServices();
    // The answer is never null, as the static program beeper takes the place of a missing one, so
    // callers may use it directly.
    return d.beeper != nullptr ? d.beeper : &program;
}

bool RouteDemoMap::RendererIdle() const {
    MapRenderer* r = renderer();
    // No renderer counts as idle; Request then decides whether the frame can be taken.
    if (r == nullptr) return true;
    return !r->IsBusy() && !r->HasFrameNotice();
}

bool RouteDemoMap::Request(MapPoint p, int32_t heading, uint32_t atScale, bool newLabels) {
    RenderRequest q = FrameRequest(atScale, p, heading, kMsgFrameRendered, kLayersAll);
    q.viewMode = tilted() ? kViewTilted : kViewFlat;
    q.newLabels = newLabels ? 1 : 0;
    const RouteDemoServices& d = GetRouteDemoServices();
    bool taken = false;
    // An installed request function replaces the renderer entirely. Only frames that were taken
    // are counted, and callers use the answer to decide whether to update their record of what was
    // last requested.
    if (d.requestFrame) {
        taken = d.requestFrame(q);
    } else if (MapRenderer* r = renderer(); r != nullptr && r->ready()) {
        taken = r->RequestFrame(q);
    }
    if (taken) ++frameRequests_;
    return taken;
}

// Tells whether the frame is wrong for the current view in heading, mode or scale, or whether the
// route line in it is out of date. The position is not compared here; callers check that through
// the frame's offset or placement.
bool RouteDemoMap::FrameDiffers(const RenderedFrame& f) const {
    const int32_t mode = tilted() ? kViewTilted : kViewFlat;
    return f.heading != viewHeading_ || f.transform.viewMode != mode || f.scale != scale_ ||
           (routePainter_ && !routePainter_->IsValid());
}

// Dispatches a paint message itself and presents the result at once, so that an animation step
// appears without waiting for the queue. Nothing is painted while the drive is paused or a notice
// page is open.
void RouteDemoMap::PaintNow() {
    if (paused_ || gNoticePageOpen != 0) return;
    WndMsg paint;
    paint.type = MSG_PAINT;
    paint.windowId = windowId();
    Dispatch(paint);
    if (pgWndMgr != nullptr) pgWndMgr->Present();
}

void RouteDemoMap::Redraw() {
    // EndDrive also sets paused_, so redraw requests are dropped after the end of the route too.
    if (paused_ || Inactive()) return;
    MapView::Redraw();
}

// Destroys the page that holds the map, or the map alone when it has no parent. The map goes with
// its page, so callers return without touching the object again.
void RouteDemoMap::CloseParent() {
    Widget* p = parent();
    if (p != nullptr) {
        p->Destroy();
    } else {
        Destroy();
    }
}

// ---- Messages ----

int32_t RouteDemoMap::OnHook(void* user, const WndMsg& msg, intptr_t) {
    auto* self = static_cast<RouteDemoMap*>(user);
    // Warnings carry their level or switch in the low 8 bits. The frame message uses the whole
    // value, as it holds a frame index.
    const auto extra = static_cast<uint8_t>(msg.extra);
    switch (msg.type) {
        case kMsgFrameRendered: self->OnFrameReady(msg.extra); break;
        case kDemoStepTimerMessage: self->OnStepTimer(); break;
        case kDemoAnimationTimerMessage: self->OnAnimationTimer(); break;
        case kDemoBlinkTimerMessage: self->OnBlinkTimer(); break;
        case kMsgCameraAlert: self->OnCameraAlert(extra); break;
        case kMsgCameraAlertOver: self->OnCameraAlertEnded(extra); break;
        case kMsgCameraSpeeding: self->OnContinuousBeep(extra); break;
        case kMsgRestrictionAhead: self->OnRestrictionAhead(); break;
        case kMsgRestrictionEnded: self->OnRestrictionEnded(); break;
        default: return 0;
    }
    return 1;
}

int32_t RouteDemoMap::OnPauseHook(void* user, const WndMsg& msg, intptr_t) {
    static_cast<RouteDemoMap*>(user)->OnPauseMessage(msg.extra);
    return 0;
}

int32_t RouteDemoMap::OnEndBoxClosed(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<RouteDemoMap*>(user);
    // Cleared before the page closes, so that the destructor does not reach for a box that is
    // itself being destroyed.
    self->endBox_ = nullptr;
    self->CloseParent();
    return 0;
}

// The value 1 pauses the drive and any other value resumes it. While paused, the timers are
// stopped and the last position stays.
void RouteDemoMap::OnPauseMessage(int32_t value) {
    if (value == 1) {
        paused_ = true;
        StopTimers();
        return;
    }
    paused_ = false;
    // The end of the route stays the end; a drive never started stays so.
    if (!driving_ || ended_) return;
    // Both timers are stopped first, because StartTimers leaves a running one alone; this way they
    // start together with a full period.
    StopTimers();
    StartTimers();
}

// ---- The drive ----

void RouteDemoMap::OnStepTimer() {
    NaviEngine* e = engine();
    if (!driving_ || ended_ || paused_ || e == nullptr) return;
    const RouteDemoServices& d = GetRouteDemoServices();
    bool redraw = false;
    if (cameraActive_ && alertSource_ == 2 && d.cameras != nullptr) {
        MapScreen::CameraAlert a;
        // When the warner has no alert to give, the last one stays in use, so the distance shown
        // does not jump.
        if (d.cameras->GetAlert(&a)) cameraAlert_ = a;
        cameraDistance = cameraAlert_.distance;
        RunBeepControl();
        redraw = cameraAlert_.distance > 0;
    }
    if (truck_ && restrictionShown_ && d.restrictions != nullptr) {
        MapScreen::RestrictionAlert a;
        if (d.restrictions->GetAlert(&a)) restrictionAlert_ = a;
        restrictionDistance = restrictionAlert_.distance;
        redraw = redraw || restrictionAlert_.distance > 0;
    }
    if (redraw) Redraw();
    // The vehicle waits for guidance and camera announcements.
    const int playing = PlayingSequence();
    // The values 0, 1 and 3 hold the vehicle for this tick, and the next tick asks again. The
    // distances above are refreshed even while the vehicle waits.
    if (playing == 0 || playing == 1 || playing == 3) return;

    // The previous status is kept so that auto zoom can see whether a manoeuvre has just come into
    // view.
    RouteStatus before;
    before.Assign(status_);
    RouteStatus next;
    const int result = e->StepDemoDrive(GetCentrePoint(), &next);
    // A negative result leaves the position as it is until the next tick, 0 means the end of the
    // route, and a positive one brings a new position.
    if (result < 0) return;
    if (result == 0) {
        EndDrive();
        return;
    }
    status_.Assign(next);
    ++steps_;
    remainingMetres_ = status_.remainingDistance;
    remainingSeconds_ = status_.remainingTime;
    if (steps_ == 1) {
        PageReport("demo start t=" + route_demo::NowText() + " remaining_m=" + std::to_string(remainingMetres_) +
                   route_demo::LatLon({status_.x, status_.y}));
    }

    // The warners see the drive as a position matched to the route's road.
    MatchedPosition m;
    m.fix.valid = 1;
    m.matchType = 2;
    m.x = status_.x;
    m.y = status_.y;
    m.headingState = 2;
    m.heading = status_.heading;
    // The simulated vehicle is on the route's link by definition, so that link is the single
    // candidate and its distance is 0.
    m.candidateCount = 1;
    m.candidateColumns[0] = status_.currentLink.column;
    m.candidateRows[0] = status_.currentLink.row;
    m.candidateWords[0] = status_.currentLink.word;
    m.candidateRemaining[0] = status_.remainingOnLink;
    m.candidateDistances[0] = 0;
    m.extra = status_.currentLinkIndex;
    // The flag is only added to here and is cleared by DrawBottomBar once the road text is
    // renewed, so a change of road is not lost when a step passes without a paint. The copy in
    // changed serves the speed limit lookup below.
    linkChanged_ = linkChanged_ || !route_demo::SameLinkRef(status_.currentLink, currentLink_);
    const bool changed = linkChanged_;
    currentLink_ = status_.currentLink;

    if (routePainter_) {
        if (route_demo::FirstBlockValid(status_)) {
            const ManoeuvreRecord& mr = status_.manoeuvres[0];
            // The second argument is at least 1, so a manoeuvre whose aux is 0 still gives the
            // painter a range that is not empty.
            routePainter_->SetRange(mr.linkIndex, std::max<int>(1, mr.instruction.aux));
        } else {
            routePainter_->ResetRange();
        }
    }

    if (Setting(Settings::kAutoZoom) != 1 && route_demo::FirstBlockValid(status_)) {
        // Auto zoom begins when a valid manoeuvre appears after a status without one, or without a
        // match to the route. It then stays on until the manoeuvre is gone or the setting turns it
        // off.
        if (!autoZoom_ && (before.routeMatch < 1 || !route_demo::FirstBlockValid(before))) autoZoom_ = true;
        if (autoZoom_ && demoRoads() != nullptr) {
            ZoomFrame z;
            const MapScreenLayout l = MapScreenLayoutFor(width());
            z.width = width();
            z.height = height();
            z.barHeight = PanelLayoutFor(width()).barHeight;
            z.focus = focus();
            z.frameFocus = home();
            z.ppmX = l.ppmX;
            z.ppmY = l.ppmY;
            z.perspective = tilted();
            z.depth = gPerspectiveDepth;
            const uint32_t s = UpdateAutoZoom(status_, *e, *demoRoads(), z);
            // A scale of 0 means that no change is proposed. The new scale is only a target here:
            // the animation timer approaches it, or SetViewTarget takes it at once when nothing is
            // animated.
            if (s != 0 && s != scale_) targetScale_ = s;
        }
    } else {
        autoZoom_ = false;
    }

    // The view is set to the end of the previous stretch, not to the new position, so it runs one
    // step behind the drive. When C follows A and B, the view is placed at B and the animation
    // then runs from B to C.
    SetViewTarget(animEnd, endHeading);
    animStart = animEnd;
    startHeading = endHeading;
    animEnd = {status_.x, status_.y};
    endHeading = status_.heading;
    headingState_ = status_.headingState;
    StartHeadingTurn();

    if (d.cameras != nullptr) d.cameras->SetPosition(m, 0);
    if (truck_ && d.restrictions != nullptr) d.restrictions->SetPosition(m, 0);
    if (changed) {
        const bool vehicleClass = (gAppRecord.features.truck != 0 || gAppRecord.features.editionQumar != 0) &&
                                  route_demo::Services().state != nullptr &&
                                  route_demo::Services().state->vehicleProfileSwitch.load() != 0;
        // The speed limit is looked up only when the link may have changed. The weight class
        // counts only with the profile switch on in an edition that supports it; otherwise 0 is
        // passed.
        FindRoadSpeedLimit(currentLink_, vehicleClass ? Setting(Settings::kTruckWeightClass) : 0);
    }
    // OnPaint chooses by this flag between the guidance panel and the plain street box.
    haveGuidance_ = SetGuidance(status_) == 0;
    UpdateViewCentre(false);
    Redraw();
}

void RouteDemoMap::EndDrive() {
    if (driving_ && !ended_) --gUnfinishedDrives;
    // Set together with ended_ so that Redraw and PaintNow stop as well as the timers.
    paused_ = true;
    ended_ = true;
    StopTimers();
    RemoveMessageHook(kDemoStepTimerMessage, this, &RouteDemoMap::OnHook, 0);
    RemoveMessageHook(kDemoAnimationTimerMessage, this, &RouteDemoMap::OnHook, 0);
    PageReport("demo end t=" + route_demo::NowText() + " steps=" + std::to_string(steps_) +
               " remaining_m=" + std::to_string(remainingMetres_));
    MessageBoxPage* box = MessageBoxPage::ById(kDemoEndMessage, 1, 0, gMessageBoxWidth);
    // The box is remembered so that the destructor can take its hook off. When the user closes the
    // box, OnEndBoxClosed closes the whole page.
    endBox_ = box;
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &RouteDemoMap::OnEndBoxClosed, 0);
}

void RouteDemoMap::SetViewTarget(MapPoint point, int32_t heading) {
    vehicle_ = point;
    vehicleHeading_ = NormalizeAngle(heading);
    const bool northUp = options().viewMode == 2;
    if (northUp) {
        viewHeading_ = 0;
    } else if (followVehicle == 0 && headingState_ == 2) {
        // Without the animation no frame turns the view on the way.
        viewHeading_ = vehicleHeading_;
    }
    // Without auto zoom the target falls back to the scale of the settings, which also undoes the
    // zoom left by the last manoeuvre.
    if (!autoZoom_) targetScale_ = baseScale_;
    // With the animation on, its timer does the moving and the requests, so only the targets are
    // set here.
    if (Inactive() || followVehicle != 0) return;
    scale_ = targetScale_;
    UpdateAnimateFlag();
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    bool needed = f == nullptr;
    if (f != nullptr) {
        if (f->transform.viewMode == kViewTilted) {
            PixelPoint q;
            f->transform.MapToScreen(vehicle_, q);
            // A tilted frame cannot be shifted, so it fits only if it shows the vehicle exactly at
            // the home pixel.
            needed = q.x != home().x || q.y != home().y;
        } else {
            PixelPoint offset;
            // A flat frame can be reused with an offset while it still covers the view;
            // FrameOffset answers false when it does not.
            needed = !FrameOffset(*f, vehicle_, &offset);
            set_current(offset);
        }
        Redraw();
        needed = needed || FrameDiffers(*f);
    }
    // While the renderer is busy no request is made. OnFrameReady makes the same check when the
    // current frame arrives, so the position is caught up there.
    if (needed && RendererIdle() && Request(vehicle_, viewHeading_, scale_, true)) {
        lastDrawn = vehicle_;
        lastHeading_ = viewHeading_;
    }
}

void RouteDemoMap::OnAnimationTimer() {
    // The steps run up to and including animSteps; past that the stretch is finished and the timer
    // idles until the next drive step.
    if (!driving_ || ended_ || paused_ || Inactive() || followVehicle == 0 || animStep > animSteps) return;
    MapPoint p = animEnd;
    int32_t h = endHeading;
    if (animStep < animSteps) {
        // Moves in even parts along the stretch: from 1000 to 1400, step 1 of 4 gives 1100. The
        // product is taken in 64 bits so that a long stretch cannot overflow it. The last step
        // uses animEnd itself, which leaves no rounding error behind.
        p.x = animStart.x + static_cast<int32_t>(int64_t{animEnd.x - animStart.x} * animStep / animSteps);
        p.y = animStart.y + static_cast<int32_t>(int64_t{animEnd.y - animStart.y} * animStep / animSteps);
        h = GetAnimatedHeading();
    }
    // The zoom changes gradually, through one call of StepScale per tick, until the target is
    // reached.
    if (targetScale_ != scale_) scale_ = StepScale(targetScale_, scale_);
    vehicleHeading_ = NormalizeAngle(h);
    if (options().viewMode == 2) {
        h = 0;
        viewHeading_ = 0;
    } else if (headingState_ == 2) {
        viewHeading_ = h;
    }
    // Nothing visible has changed, so the step is only counted and no frame is asked for.
    if (p.x == lastDrawn.x && p.y == lastDrawn.y && h == lastHeading_ && scale_ == lastScale_) {
        ++animStep;
        return;
    }
    bool requested = false;
    if (tilted()) {
        // In the tilted view each movement needs a frame of its own. New labels are asked for only
        // on the first step of a stretch or when the heading turns.
        requested = Request(p, h, scale_, animStep == 1 || h != lastHeading_);
        // Recorded only when the request was taken, so a refused position still differs on the
        // next tick and is asked for again.
        if (requested) lastDrawn = p;
    } else {
        MapRenderer* r = renderer();
        const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
        if (f != nullptr) {
            PixelPoint offset;
            FrameOffset(*f, p, &offset);
            // In the flat view the existing frame is shifted and painted at once, so the map moves
            // even while no new frame is ready.
            set_current(offset);
        }
        lastDrawn = p;
        PaintNow();
        if (h == lastHeading_ && scale_ == lastScale_) {
            PixelPoint offset;
            // With heading and scale unchanged, a frame is needed only if the present one will not
            // cover the end of the stretch. It is then centred on that end, ahead of the vehicle,
            // to be there in time.
            if (f == nullptr || !FrameOffset(*f, animEnd, &offset)) requested = Request(animEnd, h, scale_, true);
        } else {
            requested = Request(p, h, scale_, true);
        }
    }
    if (requested) {
        // Heading and scale are recorded only with a taken request. After a refusal they still
        // differ, so the next tick tries again.
        lastHeading_ = h;
        lastScale_ = scale_;
        // The scale may have crossed the limit of the tilted view, which switches between smooth
        // and stepwise movement.
        UpdateAnimateFlag();
    }
    ++animStep;
}

void RouteDemoMap::OnFrameReady(int frameIndex) {
    MapRenderer* r = renderer();
    // A frame that is no longer valid, or that the renderer does not hand over, is dropped and the
    // front frame stays.
    if (r == nullptr || !r->frameRecord(frameIndex).valid || !r->TakeFrame(frameIndex)) return;
    const RenderedFrame* f = r->GetFrontFrame();
    if (f == nullptr) return;
    // During an animation the frame is placed around the point last drawn or requested, otherwise
    // around the vehicle itself.
    const MapPoint ref = followVehicle != 0 ? lastDrawn : vehicle_;
    bool needed = !PlaceViewOnFrame(*f, ref);
    if (!Inactive()) PaintNow();
    // With the animation on, its next tick checks what is needed, so no request is made here.
    if (followVehicle != 0) return;
    needed = needed || FrameDiffers(*f);
    if (needed && RendererIdle() && Request(vehicle_, viewHeading_, scale_, true)) {
        lastDrawn = vehicle_;
        lastHeading_ = viewHeading_;
        lastScale_ = scale_;
    }
}

// ---- Warnings ----

void RouteDemoMap::RunBeepControl() {
    if (!cameraActive_) return;
    const int playing = PlayingSequence();
    if (playing == 1 || cameraAlert_.tone == 255) return;
    // beepPending_ allows one beep per alert. It stays set while the value 0 or 1 is playing, and
    // OnStepTimer calls again on its next tick, so the beep follows the announcement instead of
    // being lost. A tone of 255 also holds it back.
    if (playing == 0 || !beepPending_) return;
    if (DemoBeeper* b = Beeper()) b->PlayPattern3(1);
    beepPending_ = false;
}

void RouteDemoMap::OnCameraAlert(uint8_t level) {
    alertSource_ = 2;
    alertLevel_ = level;
    // The setting 1 hides only the panel and its blinking. The alert still becomes active below,
    // so distance and beep go on.
    if (Setting(Settings::kCameraWarning) != 1) {
        cameraShown_ = true;
        warningShown = 1;
        blink_ = 0;
        // Camera and restriction warnings share one blink timer, so it is started only if it is
        // not yet running.
        if (blinkTimer_ < 0) blinkTimer_ = SetTimer(kDemoBlinkTimerMessage, kDemoStepMs);
        UpdateViewCentre(false);
    }
    cameraActive_ = true;
    const RouteDemoServices& d = GetRouteDemoServices();
    MapScreen::CameraAlert a;
    if (d.cameras != nullptr && d.cameras->GetAlert(&a)) {
        cameraAlert_ = a;
        warningType = static_cast<int8_t>(a.kind);
        warningValue = a.value;
        warningValueImperial = a.unit;
        cameraDistance = a.distance;
    }
    beepPending_ = cameraAlert_.quiet == 0;
    RunBeepControl();
    Redraw();
}

void RouteDemoMap::OnCameraAlertEnded(uint8_t level) {
    // A level sounds only when it differs from the last one, and 2 resets the memory silently.
    // From 0, a level 1 plays its pattern, a second 1 is silent, and after a 2 the next 1 is heard
    // again.
    if (level != lastLevel_) {
        if (level == 2) {
            lastLevel_ = 0;
        } else {
            lastLevel_ = level;
            if (level == 0) Beeper()->PlayPattern2(1);
            if (level == 1) Beeper()->PlayPattern2(0);
        }
    }
    blink_ = 0;
    // The panel stays up while the continuous beep is wanted. OnContinuousBeep has the matching
    // check, so whichever of the two ends last takes the panel away.
    if (!continuousWanted_) {
        cameraShown_ = false;
        warningShown = 0;
    }
    if (blinkTimer_ >= 0) KillTimer(blinkTimer_);
    blinkTimer_ = -1;
    cameraActive_ = false;
    alertSource_ = 0;
    UpdateViewCentre(false);
    const RouteDemoServices& d = GetRouteDemoServices();
    if (d.cameras != nullptr) d.cameras->EnterDemoMode(0);
    Redraw();
}

void RouteDemoMap::OnContinuousBeep(uint8_t wanted) {
    continuousWanted_ = wanted != 0;
    DemoBeeper* b = Beeper();
    if (continuousWanted_) {
        b->SetVolume(100);
        b->PlayRepeated(route_demo::kContinuousBeepPeriodMs);
        continuousStarted_ = true;
        return;
    }
    // The beeper is stopped only if the repeated beep was started here, so other sounds from it
    // are not cut off needlessly.
    if (continuousStarted_) {
        b->Stop();
        continuousStarted_ = false;
    }
    if (!cameraActive_) {
        cameraShown_ = false;
        warningShown = 0;
    }
    Redraw();
}

void RouteDemoMap::OnBlinkTimer() {
    // Alternates between 0 and 1 while a camera alert is active and rests at 0 otherwise, so a
    // restriction shown alone does not blink.
    blink_ = cameraActive_ ? 1 - blink_ : 0;
    Redraw();
}

void RouteDemoMap::OnRestrictionAhead() {
    if (!truck_) return;
    restrictionShown_ = true;
    restrictionWarningShown = 1;
    if (blinkTimer_ < 0) blinkTimer_ = SetTimer(kDemoBlinkTimerMessage, kDemoStepMs);
    UpdateViewCentre(false);
    const RouteDemoServices& d = GetRouteDemoServices();
    MapScreen::RestrictionAlert a;
    if (d.restrictions != nullptr && d.restrictions->GetAlert(&a)) restrictionAlert_ = a;
    restrictionFlags = restrictionAlert_.code;
    restrictionDistance = restrictionAlert_.distance;
    restrictionLink = restrictionAlert_.link;
    // Gives the painter the restricted link and its code to draw on the map; OnRestrictionEnded
    // clears this selection again.
    if (iconPainter_) iconPainter_->SetSelection(1, restrictionAlert_.link, restrictionAlert_.code);
    Redraw();
}

void RouteDemoMap::OnRestrictionEnded() {
    if (!truck_) return;
    if (blinkTimer_ >= 0) KillTimer(blinkTimer_);
    blinkTimer_ = -1;
    UpdateViewCentre(false);
    restrictionShown_ = false;
    restrictionWarningShown = 0;
    if (iconPainter_) iconPainter_->SetSelection(0, LinkRef{}, 0);
    const RouteDemoServices& d = GetRouteDemoServices();
    if (d.cameras != nullptr) d.cameras->EnterDemoMode(0);
    Redraw();
}

// ---- Painting ----

int32_t RouteDemoMap::OnPaint(const WndMsg& msg) {
    if (gNoticePageOpen != 0 || Inactive()) return 0;
    // The timers start with the first paint, not in the constructor, so the vehicle does not move
    // before the map is visible. A paused or finished drive is not restarted by a paint.
    if (driving_ && !ended_ && !paused_ && stepTimer_ < 0) StartTimers();
    NaviScreen::OnPaint(msg);
    // The junction view takes the place of the panels, the vehicle and the warnings; only the
    // bottom bar and the close item are drawn over it.
    if (options().junctionViews && junctionState == kJunctionShown) {
        DrawBottomBar();
        closeItem_->Draw();
        return 0;
    }
    if (driving_) {
        if (haveGuidance_) {
            DrawGuidancePanel();
        } else {
            DrawStreetBox(false);
        }
        DrawLaneBar();
    }
    DrawBottomBar();
    closeItem_->Draw();
    // The vehicle and the warnings are drawn last, so that they lie above the panels.
    DrawVehicleIcon(vehicle_, vehicleHeading_);
    DrawWarnings();
    return 0;
}

void RouteDemoMap::DrawWarnings() {
    if (!cameraShown_ && !restrictionShown_) return;
    // When no alert is active but the continuous beep is wanted, the panel has the fixed type 3
    // and does not blink. This case comes before a lone restriction, which is drawn only if
    // neither camera state holds.
    if (!cameraActive_ && continuousWanted_) {
        warningType = 3;
        DrawWarningPanel(0, 0, 0);
    } else if (!cameraActive_) {
        if (restrictionShown_) DrawWarningPanel(blink_, 1, 0);
    } else {
        DrawWarningPanel(blink_, 1, restrictionShown_ ? 1 : 0);
    }
}

int32_t RouteDemoMap::CompassIndex() const {
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    // The heading of the frame on display is used, not that of the vehicle, so the compass agrees
    // with the map the user sees.
    const int32_t heading = f != nullptr ? f->heading : viewHeading_;
    // Adding 22 centres the eight sectors of 45 degrees on their directions: 350 becomes 372,
    // which is 12 after normalizing and gives 0, while 90 becomes 112 and gives 2.
    return NormalizeAngle(heading + 22) / 45;
}

std::string RouteDemoMap::TimeText() const {
    if (remainingSeconds_ <= 0 || remainingSeconds_ > route_demo::kMaxShownTime) return "";
    // A minute that has begun counts in full, and a whole one adds another: 59 seconds give 1
    // minute, 3600 seconds give 61 and show as 1:01.
    const int32_t minutes = remainingSeconds_ / 60 + 1;
    char text[24];
    // From 100 hours on only the hours are shown, so the text does not grow wider: 360000 seconds
    // give 6001 minutes and "100 h".
    if (minutes / 60 < 100) {
        std::snprintf(text, sizeof text, "%2d:%02d", minutes / 60, minutes % 60);
    } else {
        std::snprintf(text, sizeof text, "%d h", minutes / 60);
    }
    return text;
}

void RouteDemoMap::DrawBar(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t set = gCommonImageSet;
    if (set < 0 || w <= 0) return;
    int32_t lw = 0, lh = 0, mw = 0, mh = 0, rw = 0, rh = 0;
    GetImageSize(set, route_demo::kBarLeftFrame, &lw, &lh);
    GetImageSize(set, route_demo::kBarMiddleFrame, &mw, &mh);
    GetImageSize(set, route_demo::kBarRightFrame, &rw, &rh);
    if (lw > 0) DrawImage(x, y + (h - lh) / 2, set, route_demo::kBarLeftFrame);
    if (mw > 0) {
        // The middle image is repeated up to the right cap, and its last copy may run into the
        // cap, which is drawn afterwards and covers it. The check on mw above also keeps this loop
        // from running without end.
        for (int32_t at = x + lw; at < x + w - rw; at += mw)
            DrawImage(at, y + (h - mh) / 2, set, route_demo::kBarMiddleFrame);
    }
    if (rw > 0) DrawImage(x + w - rw, y + (h - rh) / 2, set, route_demo::kBarRightFrame);
}

void RouteDemoMap::DrawBottomBar() {
    const bool wide = width() == 800;
    const int32_t barH = wide ? 70 : 39;
    const int32_t top = height() - barH;
    int32_t decoW = 0, decoH = 0;
    if (gMapDecoImageSet >= 0) GetImageSize(gMapDecoImageSet, 0, &decoW, &decoH);
    const int32_t compassX = wide ? 2 : 1;
    const int32_t compassW = wide ? 80 : 48;
    const int32_t middleX = wide ? 84 : 50;
    // The middle part takes what the compass and the right part leave. With width 480 and decoW 40
    // it is 376 wide from 50 to 426, and the right part starts at 480 - 52 - 1 = 427.
    const int32_t middleW = std::max(0, width() - decoW - 64 - (wide ? 36 : 0));
    const int32_t rightW = decoW + 12;
    const int32_t rightX = width() - rightW - compassX;
    DrawBar(compassX, top, compassW, barH);
    DrawBar(middleX, top, middleW, barH);
    DrawBar(rightX, top, rightW, barH);

    // Measuring has a side effect that the drawing below relies on: it leaves the font set to the
    // narrowed width it was last called with.
    auto measure = [this](int32_t f, int32_t size) {
        return [this, f, size](std::u16string_view t, int32_t narrow) {
            SetFontSize(f, std::max(1, size - narrow), size);
            int32_t w = 0, h = 0;
            MeasureTextW(t.data(), static_cast<int32_t>(t.size()), f, &w, &h);
            return w;
        };
    };
    // Draws t at (x, y) narrowed to fit `limit`; answers its width.
    auto drawFitted = [&](const std::u16string& t, int fontIndex, int32_t size, int32_t limit, int32_t x, int32_t y,
                          uint16_t colour) {
        const int32_t f = font(fontIndex);
        if (f < 0 || t.empty()) return 0;
        const int32_t narrow = NarrowToFit(t, limit, -1, size, measure(f, size));
        // Measured once more with the final value, because NarrowToFit may have ended on another
        // trial width. This gives the width to answer and also sets the font for DrawTextW.
        const int32_t w = measure(f, size)(t, narrow);
        SetColour(colour);
        DrawTextW(x, y, t.data(), static_cast<int32_t>(t.size()), f);
        // The font is shared with the rest of the map, so its normal proportions are restored
        // after the narrowed text.
        SetFontSize(f, size, size);
        return w;
    };

    // The compass word of the front frame's heading.
    {
        const char* word = GetTextD(CompassIndex());
        const std::u16string t = Utf8ToUtf16String(word != nullptr ? word : "");
        const int32_t size = wide ? 36 : 26;
        const int32_t f = font(wide ? route_demo::kFont36 : route_demo::kFont26);
        if (f >= 0 && !t.empty()) {
            const int32_t narrow = NarrowToFit(t, compassW - 4, -1, size, measure(f, size));
            const int32_t w = measure(f, size)(t, narrow);
            SetColour(route_demo::kBlack);
            DrawTextW(compassX + (compassW - w) / 2, top + (barH - size) / 2, t.data(),
                      static_cast<int32_t>(t.size()), f);
            SetFontSize(f, size, size);
        }
    }

    // The road, in the lower line.
    if (linkChanged_) {
        // The road text is rebuilt only after a change of link, and this is where the flag set by
        // OnStepTimer is cleared.
        UpdateRoadText(middleW);
        linkChanged_ = false;
    }
    const int32_t roadSize = wide ? 24 : 14;
    const int32_t roadFont = font(wide ? route_demo::kFont24 : route_demo::kFont14);
    if (roadFont >= 0 && roadTextLength > 0) {
        SetFontSize(roadFont, roadSize, roadSize);
        SetColour(route_demo::kBlack);
        DrawTextInRectW(middleX + 4, top + barH / 2, middleW - 8, barH / 2, roadText.data(), roadTextLength, roadFont);
    }

    // Distance and time left, in the upper line.
    if (remainingSeconds_ > route_demo::kMaxShownTime) return;
    const int32_t limit = wide ? 119 : width() == 480 ? 70 : 40;
    // A unit setting above 2 is treated as 2, so the cast cannot produce a value beyond that.
    const UnitSystem units = static_cast<UnitSystem>(std::min<uint8_t>(options().distanceUnit, 2));
    std::string number, unit;
    FormatDistance(remainingMetres_, units, true, false, &number, &unit);
    int32_t x = middleX + 4;
    const int32_t y = top + 2;
    // Numbers large and blue, their units and words small and black.
    const int bigFont = wide ? route_demo::kFont30 : route_demo::kFont20;
    const int smallFont = wide ? route_demo::kFont20 : route_demo::kFont12;
    const int32_t bigSize = wide ? 30 : 20;
    const int32_t smallSize = wide ? 20 : 12;
    // Each text starts where the one before it ended. drawFitted answers 0 for a missing font or
    // an empty text, so the next one simply takes its place.
    x += drawFitted(Utf8ToUtf16String(number), bigFont, bigSize, limit, x, y, route_demo::kBlue);
    x += drawFitted(Utf8ToUtf16String(unit), smallFont, smallSize, limit, x, y, route_demo::kBlack) + 8;
    const std::string time = TimeText();
    if (time.empty()) return;
    x += drawFitted(Utf8ToUtf16String(time), bigFont, bigSize, limit, x, y, route_demo::kBlue);
    const char* suffix = GetText(route_demo::kTimeSuffixText);
    const std::u16string words = Utf8ToUtf16String(suffix != nullptr ? suffix : "");
    drawFitted(words, smallFont, smallSize, limit, x, y, route_demo::kBlack);
}

// ---- The close item ----

int32_t RouteDemoMap::OnPenDown(const WndMsg& msg) {
    // While the drive pauses or after its end the item rests; a page that
    // never drove keeps it, or it could not be left.
    if (driving_ && stepTimer_ < 0) return 0;
    if (closeItem_->TrackPress(true, msg.x, msg.y) != 0) {
        PlayClickSound();
        Redraw();
    }
    return 0;
}

int32_t RouteDemoMap::OnPenUp(const WndMsg& msg) {
    if (driving_ && stepTimer_ < 0) return 0;
    // Read before TrackPress changes it: when the pen was lifted outside the item there is no
    // click, but the pressed look still has to be repainted.
    const bool wasPressed = closeItem_->pressed();
    closeItem_->TrackPress(false, msg.x, msg.y);
    if (closeItem_->clicked()) {
        CloseParent();
        return 0;
    }
    if (wasPressed) Redraw();
    return 0;
}

// ---- The page ----

RouteDemoPage::RouteDemoPage(Widget* parent) : Page(parent, false, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The map is created as a child of this page, which is what CloseParent relies on to close
    // both together.
    map_ = new RouteDemoMap(this, 0, 0, gScreenWidth, gScreenHeight);
    map_->Show();
    map_->SetFocus();
    ShowBusyIcon(false, -1, -1);
}

RouteDemoPage::~RouteDemoPage() = default;

int32_t RouteDemoPage::OnDestroy(const WndMsg& msg) {
    PageReport("demo closed t=" + route_demo::NowText());
    return Page::OnDestroy(msg);
}

void RegisterRouteDemoPage() {
    SetPageMakerFor(RouteDemoPage::kPageClass, [](const PageRequest&) -> Page* { return new RouteDemoPage(nullptr); });
}

}  // namespace nav
