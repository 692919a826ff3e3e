/*
 * Runs the main map screen: it builds the renderer and map readers, leads through start-up, and
 * keeps the map moving with the vehicle. Positioning and the engine post window messages; their
 * hooks read the new state and hand a target to NextTarget. The animation timer glides the view
 * towards that target, or FollowPosition asks for frames directly when gliding is off. The
 * renderer answers with a frame message, and OnFrameDone puts that frame on screen. Start-up must
 * pass its notice before the position hooks exist, and the renderer must go before anything its
 * painters read.
 */
#include "nav/screens/map/map_screen.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/core/local_time.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/media/media_player.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/render/restriction_sign_painter.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/reroute.h"
#include "nav/routing/route_worker.h"
#include "nav/screens/map/auto_zoom.h"
#include "nav/screens/map/camera_painter.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/ui_clock.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "screen_images.h"

namespace nav {

// Set by the MapScreen constructor and cleared by its destructor, so other code must be ready for
// null.
MapRenderer* pgMapRenderer = nullptr;

// Null both without a renderer and when the renderer's styles are of another class.
MapScreenStyles* MapScreenStylesOf(MapRenderer* renderer) {
    return renderer != nullptr ? dynamic_cast<MapScreenStyles*>(renderer->styles()) : nullptr;
}
MapScreen* pgMapScreen = nullptr;
Display* gMapScreenDisplay = nullptr;
int32_t gTruckMapIconSet = -1;
int32_t gMapIconSet = -1;
int32_t gPosMemoIconSet = -1;
int32_t gGuidePostIconSet = -1;
int32_t gCountdownIconSet = -1;

namespace {

// The message shown when the renderer cannot draw a map.
constexpr int kMapUnreadableMessage = 11;
constexpr int kLowBatteryText = 25;
constexpr int32_t kManualZoomSeconds = 60;
constexpr int32_t kMapMusicIconFrame = 36;
// The phone link's states: idle, connected (or calling), and the two the
// menu set draws.
constexpr int32_t kMapPhoneIdleFrame = 30;
constexpr int32_t kMapPhoneLinkedFrame = 29;
constexpr int32_t kMapPhoneMenuFrameA = 137;
constexpr int32_t kMapPhoneMenuFrameB = 136;

// Two of the phone frames live in the menu set. DrawStatusIcons needs the same choice to measure
// the icon, so both go through here.
int32_t MapPhoneIconSet(int32_t frame) {
    return frame == kMapPhoneMenuFrameA || frame == kMapPhoneMenuFrameB ? gMenuImageSet : gMapDecoImageSet;
}

// Positioning and the engine post through this; it outlives every thread
// that holds it (the screen may go first).
class WindowPostSink final : public PositionEventSink {
public:
    // Only posts a message. The screen's work then runs from the window's message queue and not on
    // the thread that reports the event.
    void PostPositionEvent(const PositionEvent& event) override {
        WndMsg msg;
        msg.type = event.type;
        msg.windowId = static_cast<uint16_t>(event.window);
        msg.param1 = event.param;
        WmPostMessage(&msg);
    }
};
WindowPostSink gPostSink;

// The handle goes back to -1, so a second call does nothing and the -1 test for an open set stays
// right.
void CloseSet(int32_t& set) {
    if (set >= 0) CloseImageSet(set);
    set = -1;
}

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.word == b.word;
}

// Guards the uses of manoeuvres[0]: an empty list or a negative link index means there is no turn
// to zoom to or mark.
bool FirstBlockValid(const RouteStatus& s) { return s.manoeuvreCount > 0 && s.manoeuvres[0].linkIndex >= 0; }

// The local time at a link by the map's zone of that link (its value A),
// with the zone's daylight saving; the device's zone follows the map's
// where the platform allows it. False when the link or its zone is not
// on the map.
bool LocalTimeOnMap(RoadView& roads, const MapHeader& header, const LinkRef& link, int year, int month, int day,
                    int hour, int minute, int* localHour, int* localMinute, int* weekDay) {
    TimeDomainRecord zone;
    if (!GetLinkTimeZone(roads, header, link, &zone)) return false;
    SetDeviceTimeZone(year, zone);
    return LocalTimeFromRecord(zone, year, month, day, hour, minute, localHour, localMinute, weekDay) !=
           kLocalTimeNone;
}

}  // namespace

// The map layers behind road names, speed limits and places. Several of them are opened on the
// shared tile index, which is why it is opened first and closed last; the destructor runs in the
// exact reverse of the constructor.
struct MapScreen::Readers {
    TileIndex tiles;
    LinkNameLayer names;
    RoadNameLayer roadNames;
    GuidanceInfoLayer guidance;
    LinkPlaceLayer places;
    PlaceTable placeTable;

    // A layer that does not open gives nothing to its readers.
    explicit Readers(MapDb* db) {
        tiles.Open(db);
        names.Open(&tiles, db);
        roadNames.Open(db);
        guidance.Open(&tiles, db);
        places.Open(&tiles, db, 1);
        placeTable.Open(db);
    }
    ~Readers() {
        placeTable.Close();
        places.Close();
        guidance.Close();
        roadNames.Close();
        names.Close();
        tiles.Close();
    }
};

// The button bar's width and height, then the horizontal and vertical pixel densities. Any width
// other than 800 gets the small layout.
MapScreenLayout MapScreenLayoutFor(int32_t screenWidth) {
    if (screenWidth == 800) return {480, 70, 4429.133858267717, 4429.133858267717};
    return {320, 39, 2952.7559055118113, 2952.7559055118113};
}

namespace detail {

// A base class of its own, placed before NaviScreen, because NaviScreen's constructor already
// takes the renderer and road view made here. It moves the drawer out of the services it is given,
// so that member is empty afterwards.
MapScreenMachinery::MapScreenMachinery(Display* display, int32_t width, int32_t height, MapScreenServices& s) {
    ownRoads = std::make_unique<RoadView>();
    // A view that cannot be opened is dropped, so a non-null ownRoads means an open one and the
    // later code tests just the pointer.
    if (s.db != nullptr && ownRoads->Open(s.db) != 0) ownRoads.reset();
    // The map's points of interest show by the settings' category sets:
    // main categories, groups and brands.
    PoiCategorySets sets;
    // The styles get pointers into the settings, not copies made here, so the settings must
    // outlive the renderer.
    if (s.settings != nullptr) sets = PoiCategorySets{&s.settings->SetA(), &s.settings->SetB(), &s.settings->SetD()};
    if (s.db != nullptr && !s.mainCategoryIcons.empty()) {
        poiCategories = std::make_unique<MapPoiCategories>();
        if (!poiCategories->Load(s.db, s.mainCategoryIcons, s.groupCategoryIcons)) poiCategories.reset();
    }
    auto st = std::make_unique<MapScreenStyles>(display, width, height, poiCategories.get(), sets);
    if (s.settings != nullptr) {
        // Without shared state it counts as day. At night the scheme is -1 whatever the user's
        // choice is.
        const bool day = s.state == nullptr || s.state->dayFlag.load() != 0;
        st->SetColourScheme(day ? s.settings->Main(Settings::kColourScheme) : -1);
        // Byte 82 is the map's text size (0 normal, 1 small, 2 large).
        st->SetTextSize(s.settings->Main(Settings::kMapViewMode));
        st->SetMapLayerOption(s.settings->Main(Settings::kMapLayerOption));
    }
    st->SetMapRegion(MapRegion());
    ownStyles = st.get();
    const MapScreenLayout l = MapScreenLayoutFor(width);
    MapRenderer::Options o;
    o.featureKind2 = gAppRecord.features.editionQumar != 0;
    o.featureKind7 = gAppRecord.features.editionCaravan != 0;
    // The frame is 50 pixels larger than the screen each way, so 800 by 480 is rendered as 850 by
    // 530. In the flat view the screen can slide over that spare border before a new frame is
    // needed; CentreView uses the same 50.
    o.width = width + 50;
    o.height = height + 50;
    o.ppmX = l.ppmX;
    o.ppmY = l.ppmY;
    ownRenderer = std::make_unique<MapRenderer>();
    std::unique_ptr<MapLayerDrawer> drawer = std::move(s.drawer);
    if (!drawer) drawer = std::make_unique<DisplayLayerDrawer>();
    // The styles are moved away here, so the pointer kept above is read back from the renderer
    // afterwards; it becomes null if the renderer has none.
    rendererErr = s.db != nullptr ? ownRenderer->Init(o, std::move(st), s.db, std::move(drawer)) : kErrRendererNotReady;
    // The renderer owns the styles once it took them.
    ownStyles = dynamic_cast<MapScreenStyles*>(ownRenderer->styles());
}

MapScreenMachinery::~MapScreenMachinery() {
    // The render thread is joined before the views it reads go.
    ownRenderer.reset();
    if (ownRoads) ownRoads->Close();
}

}  // namespace detail

// The order of the initialisers matters: the bases use services, the machinery first and then
// NaviScreen, and only after that is it moved into services_. From there on the body must read
// services_.
MapScreen::MapScreen(Display* display, int32_t width, int32_t height, MapPoint start, MapScreenServices services,
                     const NaviScreenOptions& options)
    : detail::MapScreenMachinery(display, width, height, services),
      NaviScreen(nullptr, 0, 0, width, height, ownRenderer.get(), services.engine, ownRoads.get(), options),
      display_(display),
      services_(std::move(services)),
      layout_(MapScreenLayoutFor(width)) {
    gMapScreenDisplay = display;
    pgMapRenderer = ownRenderer.get();
    pgMapScreen = this;
    SetSharedPosition(start);
    if (services_.state != nullptr) services_.state->batteryPercent.store(GetBatteryPercent());
    matchedKind = 255;
    ApplySettings(services_.settings);

    // Image sets.
    const uint8_t icon = Setting(Settings::kVehicleIcon);
    // Values other than 1 to 3, including the 0 that Setting gives without settings, get the green
    // car.
    gVehicleIconSet = nav::OpenImageSet(icon == 1 ? "CAR_CAR" : icon == 2 ? "CAR_TRUCK" : icon == 3 ? "CAR_RV" : "CAR_GREEN");
    if (gAppRecord.features.truck) gTruckMapIconSet = nav::OpenImageSet("TRUCKMAPICON");
    gServiceIconSet = nav::OpenImageSet(height == 234 ? "SVC234" : "SERVICE");
    gPanelIconSet = nav::OpenImageSet(PanelImageSetName(width, height));
    gWarnIconSet = nav::OpenImageSet(height == 234 ? "WARN234" : "WARN");
    gMapDecoImageSet = nav::OpenImageSet("MAPDECO");
    gMapIconSet = nav::OpenImageSet("MAPICON");
    gPosMemoIconSet = nav::OpenImageSet("POSMEMO");
    gGuidePostIconSet = nav::OpenImageSet("GUIDEPOST");

    // The invisible opener of the button bar over the top middle.
    const int32_t barX = (width - layout_.barWidth) / 2;
    // Covers the bar's place less 15 pixels at each end. On an 800 pixel screen the bar starts at
    // 160 and is 480 wide, so the opener reaches from 175 to 625.
    opener_ = new ImageButton(this, barX + 15, 0, layout_.barWidth - 30, layout_.barHeight, gCommonImageSet, 0, true);
    opener_->SetInvisible();
    opener_->Show();
    opener_->AddEventHandler("clicked", this, &MapScreen::OnOpenerClicked, 0);
    bar_ = std::make_unique<ButtonBarItem>(this, barX, 0, layout_.barWidth, layout_.barHeight, width, gCommonImageSet);

    int32_t zw = 0, zh = 0;
    nav::GetImageSize(gMapDecoImageSet, 11, zw, zh);
    // Centred in the height that is left without the bar: 480 rows, a bar of 70 and an image of 60
    // give row 175.
    const int32_t zy = (height - layout_.barHeight - zh) / 2;
    zoomOut_ = std::make_unique<IconItem>(this, 7, zy, zw, zh);
    zoomOut_->SetImage(gMapDecoImageSet, 11, 12, 0);
    zoomIn_ = std::make_unique<IconItem>(this, width - zw - 7, zy, zw, zh);
    zoomIn_->SetImage(gMapDecoImageSet, 9, 10, 0);
    if (width == 800) {
        volume_ = std::make_unique<VolumeBarItem>(this, 200, 80, 400, 90, width, gCommonImageSet, gMapDecoImageSet);
    } else {
        volume_ = std::make_unique<VolumeBarItem>(this, (width - 240) / 2, 45, 240, 60, width, gCommonImageSet,
                                                  gMapDecoImageSet);
    }
    if (gAppRecord.features.tmc) {
        int32_t tw = 0, th = 0;
        nav::GetImageSize(gMapDecoImageSet, 32, tw, th);
        tmc_ = std::make_unique<IconItem>(this, 2, ImageWidth(gMapDecoImageSet, 31) + 4, tw, th);
        tmc_->SetImage(gMapDecoImageSet, 32, 33, 0);
    }
    // NaviScreen gets plain pointers while the ownership stays here, so the destructor sets them
    // to null before the items go.
    SetItems(bar_.get(), volume_.get(), zoomOut_.get(), zoomIn_.get(), opener_);
    // Without a database or road view there are no readers; TakeRoad then looks up no speed
    // limits, and the clock callback is not set here.
    if (services_.db != nullptr && ownRoads) {
        readers_ = std::make_unique<Readers>(services_.db);
        RoadTextReaders text;
        text.roads = ownRoads.get();
        text.linkNames = &readers_->names;
        text.roadNames = &readers_->roadNames;
        text.header = GetMapHeader(services_.db);
        text.mapLanguage = gMapLanguage;
        SetRoadTextReaders(text);
        // The clock of the bar: the local time where the vehicle is and
        // where it arrives, on a view of its own so that looking up the
        // destination's tile moves no other reader's tile.
        auto clockRoads = std::make_shared<RoadView>();
        if (text.header != nullptr && clockRoads->Open(services_.db) == 0) {
            const MapHeader* header = text.header;
            // The shared pointer in the capture keeps the view alive as long as the callback. The
            // header is a plain pointer obtained from the database, which must stay open for that
            // time.
            localTimeAtLink = [clockRoads, header](const LinkRef& link, int y, int mo, int d, int h, int mi, int* lh,
                                                   int* lm, int* wd) {
                return LocalTimeOnMap(*clockRoads, *header, link, y, mo, d, h, mi, lh, lm, wd);
            };
        }
        SpeedLimitContext limits;
        limits.roads = ownRoads.get();
        limits.guidance = &readers_->guidance;
        limits.places = &readers_->places;
        limits.placeTable = &readers_->placeTable;
        limits.imperialDisplay = distanceUnit == 1 || distanceUnit == 2;
        limits.listener = services_.roadLimits;
        SetSpeedLimitContext(limits);
    }

    // When the renderer did not start, no overlay painter is made, so later code tests
    // routePainter_ and cameraPainter_ before using them.
    if (ownRenderer->ready()) {
        ownRenderer->frame()->SetShieldOption(Setting(Settings::kGeneralOptionB) == 1 ? 0 : 1);
        // The overlay painters of the main map, in this order: route line,
        // cameras (pass 1), favourites, traffic markers.
        routePainter_ = std::make_unique<RouteLinePainter>();
        routePainter_->SetEngine(services_.engine);
        routePainter_->SetPlans(services_.plan, services_.ownRoute);
        // The screen drives whichever plan is active.
        routePainter_->SetPlanDriven(true);
        routePainter_->SetImageSet(gServiceIconSet);
        ownRenderer->AddPainter(routePainter_.get(), 1);
        if (services_.cameraPoints != nullptr) {
            cameraPainter_ = std::make_unique<CameraPainter>(services_.cameraPoints);
            ownRenderer->AddPainter(cameraPainter_.get(), 1);
        }
        // The screen has no surface of its own; fonts come through the
        // window manager's.
        if (services_.favourites) {
            favourites_ = services_.favourites(pgWndMgr != nullptr ? pgWndMgr->ScreenSurface() : nullptr);
            if (favourites_) ownRenderer->AddPainter(favourites_.get(), 1);
        }
    }

    // The view mode (the settings' layout byte, filled in by the program):
    // tilted unless flat or north up.
    set_projection(options.viewMode == 1 ? kViewModePerspective : kViewModeFlat);
    // Must follow set_projection, since the result depends on whether the view is tilted.
    UpdateFollowFlag();
    SetFocus();

    for (ManeuverView& m : maneuvers) m.Reset();
    animSteps = kAnimationSteps;
    targetScale = kStartScale;
    animStep = 0;
    manualZoomTime = Now();

    if (gAppRecord.features.countdown) {
        gCountdownIconSet = nav::OpenImageSet("RTTIMER");
        int32_t w3 = 0, h3 = 0;
        nav::GetImageSize(gCountdownIconSet, 3, w3, h3);
        // Three button images wide and two high, in the top right corner, which fits ClockItem's
        // division into a time row above three buttons.
        clock_ = std::make_unique<ClockItem>(this, width - 3 * w3, 0, 3 * w3, 2 * h3, width, gCountdownIconSet);
        // Two settings bytes, low byte first: 44 and 1 give 44 + 256 = 300 minutes.
        const uint16_t minutes = services_.settings != nullptr
                                     ? static_cast<uint16_t>(Setting(Settings::kTimerMinutes) |
                                                             Setting(Settings::kTimerMinutes + 1) << 8)
                                     : 0;
        if (services_.state != nullptr) services_.state->countdownMinutes.store(minutes);
        if (Setting(Settings::kTimerOn) != 0) {
            clock_->SetMinutes(minutes);
            clock_->Show();
        }
    }
}

MapScreen::~MapScreen() {
    // The render thread first: a frame in progress reads the engine, the
    // plans and the painters. Positioning, the engine, the worker and the
    // map session belong to the program, which stops them after the
    // screens and closes the map last.
    if (pgMapScreen == this) pgMapScreen = nullptr;
    // The globals are cleared only while they still point to this screen, so a screen made later
    // keeps its own.
    if (pgMapRenderer == ownRenderer.get()) pgMapRenderer = nullptr;
    ownRenderer.reset();
    favourites_.reset();
    cameraPainter_.reset();
    if (restrictionSignFont_ >= 0) ReleaseFont(restrictionSignFont_);
    if (ownRoads) ownRoads->Close();
    // The sets are closed after the renderer is gone, because its painters draw with them.
    // CloseSet ignores those that were never opened, such as the truck icons.
    CloseSet(gTruckMapIconSet);
    CloseSet(gVehicleIconSet);
    CloseSet(gMapDecoImageSet);
    CloseSet(gWarnIconSet);
    CloseSet(gServiceIconSet);
    CloseSet(gPanelIconSet);
    CloseSet(gMapIconSet);
    CloseSet(gPosMemoIconSet);
    CloseSet(gGuidePostIconSet);
    CloseSet(gCountdownIconSet);
    SetItems(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (gMapScreenDisplay == display_) gMapScreenDisplay = nullptr;
}

// Without settings each byte reads 0, so the callers' zero case is also the default; for automatic
// zoom that means on.
uint8_t MapScreen::Setting(size_t byte) const {
    return services_.settings != nullptr ? services_.settings->Main(byte) : 0;
}

int64_t MapScreen::Now() const {
    return services_.clock ? services_.clock() : GetUiClock().UnixSeconds();
}

// A count and not a flag, since pages can lie on top of each other: the map is free again when the
// last one has gone.
bool MapScreen::PageOpen() const {
    return services_.state != nullptr && services_.state->pagesOverMap.load() > 0;
}

bool MapScreen::MainWindowInactive() {
    // Kept by the window's activation messages on the platforms that
    // report them; elsewhere it stays 0.
    return gAppRecord.windowInactive.load() != 0;
}

// Without shared state the end of the current glide stands in for the position.
MapPoint MapScreen::SharedPosition() const {
    if (services_.state == nullptr) return animEnd;
    return {services_.state->mapEast.load(), services_.state->mapNorth.load()};
}

void MapScreen::SetSharedPosition(MapPoint p) {
    if (services_.state == nullptr) return;
    services_.state->mapEast.store(p.x);
    services_.state->mapNorth.store(p.y);
}

// ---- Window life ----

int32_t MapScreen::OnCreate(const WndMsg& msg) {
    NaviScreen::OnCreate(msg);
    const int32_t w = width(), h = height();
    const MapPoint here = SharedPosition();
    const PixelPoint anchor{w / 2, 2 * h / 3};
    double m[4];
    MapToGrid(here, m);
    // Finds the tilt for a view anchored at the middle, two thirds down; for 800 by 480 that is
    // (400, 320), and the top middle pixel is the one solved for. The depth is the inverse of the
    // result, reduced by k. A result of zero would divide by zero, so the former depth is kept.
    const double r = ViewTransform::SolveTilt({w / 2, 0}, -3 * (2 * h / 3), anchor, here, 0, kStartScale,
                                              layout_.ppmX, layout_.ppmY, m[0], m[1], m[2], m[3]);
    const double k = w == 800 ? 1.4 : 1.2;
    if (r != 0) gPerspectiveDepth = static_cast<int32_t>(layout_.ppmY / (r * k));

    if (ownRoads) {
        LinkRef link;
        // Gives the screen a road and its speed limit before the first position arrives. The
        // shared link is left alone when no road is found.
        if (SnapToRoad(*ownRoads, here, &link) == 0) {
            if (services_.state != nullptr) services_.state->currentLink.Store({link.column, link.row, link.word});
            TakeRoad(link);
        }
    }
    CentreView();
    const uint32_t start = ownStyles != nullptr ? ownStyles->GetScale(Setting(Settings::kStartScale)) : kStartScale;
    // All three start equal, so the map does not begin by stepping towards another scale. A zero
    // from the styles is replaced by the default.
    scale = targetScale = speedZoomScale = start != 0 ? start : kStartScale;
    UpdateFollowFlag();
    MoveToPosition();
    // The glide starts and ends at the same point, so the first timer ticks have no way to cover.
    animStart = animEnd = here;
    startHeading = endHeading = 0;
    AddMessageHook(kMsgFrameRendered, this, &MapScreen::OnFrameHook, 0);
    AddMessageHook(kAnimationTimerMessage, this, &MapScreen::OnAnimationHook, 0);
    animationTimer = SetTimer(kAnimationTimerMessage, kAnimationStepMs);
    InstallRouteHooks();
    InstallTimerHooks();
    InstallInputHooks();
    return 0;
}

// Takes back what OnCreate installed. The position and guidance hooks exist only after
// ContinueStartUp, so a window closed during the notice or the PIN page has none to remove, which
// serviceHooks_ tells.
int32_t MapScreen::OnDestroy(const WndMsg& msg) {
    NaviScreen::OnDestroy(msg);
    RemoveRouteHooks();
    RemoveTimerHooks();
    RemoveInputHooks();
    if (animationTimer >= 0) KillTimer(animationTimer);
    animationTimer = -1;
    RemoveMessageHook(kAnimationTimerMessage, this, &MapScreen::OnAnimationHook, 0);
    RemoveMessageHook(kMsgFrameRendered, this, &MapScreen::OnFrameHook, 0);
    if (serviceHooks_) {
        RemoveMessageHook(kMsgPositionUpdate, this, &MapScreen::OnPositionHook, 0);
        RemoveMessageHook(kMsgRoutePositionUpdate, this, &MapScreen::OnGuidanceHook, 0);
        serviceHooks_ = false;
    }
    return 0;
}

// ---- Start-up ----

void MapScreen::StartPage() {
    // Called from OnPaint while startupMode is set. The page count raised here is lowered by
    // OnPinClosed or ContinueStartUp. With a start lock it runs twice: first for the keypad, then,
    // with pinDone set, for the notice. Being hidden keeps OnPaint from starting it again in
    // between.
    Hide();
    if (services_.state != nullptr) services_.state->pagesOverMap.fetch_add(1);
    const MapScreenPages& p = services_.pages;
    if (gAppRecord.features.truck) {
        if (Setting(Settings::kStartLock) != 0 && !pinDone) {
            if (p.pinKeypad == nullptr) {
                // The lock is never skipped: without its keypad the start ends.
                blocked_ = true;
                if (p.startBlocked != nullptr) p.startBlocked("the card is locked by a PIN and this program has no PIN keypad");
                return;
            }
            p.pinKeypad(2, this, &MapScreen::OnPinClosedHook, 0);
            return;
        }
        if (p.choiceNotice != nullptr) {
            p.choiceNotice(2, this, &MapScreen::OnNoticeClosed, 0);
        } else {
            ContinueStartUp();
        }
    } else if (p.startupNotice != nullptr) {
        p.startupNotice(2, this, &MapScreen::OnNoticeClosed, 0);
    } else {
        // No notice in this program: straight on.
        ContinueStartUp();
    }
}

// Leaves startupMode on, so the next paint calls StartPage again, which now passes the lock and
// goes on to the notice.
void MapScreen::OnPinClosed() {
    Show();
    if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0) services_.state->pagesOverMap.fetch_sub(1);
    pinDone = true;
}

// The one way out of start-up. It clears startupMode, then starts the route worker and positioning
// as far as the program supplies them, and only at the end frees the map for drawing.
void MapScreen::ContinueStartUp() {
    Show();
    startupMode = false;
    StartRestrictionSigns();
    if (services_.worker != nullptr && services_.container != nullptr && services_.db != nullptr) {
        ContainerFile* files[1] = {services_.container};
        services_.worker->Start(files, 1, services_.db->layers(), services_.costTables);
    }
    if (services_.tracker != nullptr) {
        // The message and the sink are set before Start, so that the first position already has a
        // window to go to.
        services_.tracker->SetPositionEvent({kMsgPositionUpdate, windowId(), 0});
        services_.tracker->SetEventSink(&gPostSink);
        services_.tracker->Start(services_.db, SharedPosition());
    }
    AddMessageHook(kMsgPositionUpdate, this, &MapScreen::OnPositionHook, 0);
    if (services_.engine != nullptr) {
        services_.engine->SetPositionEvent({kMsgRoutePositionUpdate, windowId(), 0});
        services_.engine->SetEventSink(&gPostSink);
    }
    AddMessageHook(kMsgRoutePositionUpdate, this, &MapScreen::OnGuidanceHook, 0);
    serviceHooks_ = true;
    StartWarningHooks();
    // Gives back the count StartPage raised. It comes before Redraw because OnPaint draws nothing
    // while a page is counted, and the test keeps the count from going below zero.
    if (services_.state != nullptr && services_.state->pagesOverMap.load() > 0) services_.state->pagesOverMap.fetch_sub(1);
    Redraw();
    OfferRouteResume();
}

void MapScreen::StartRestrictionSigns() {
    // Does nothing when the signs already exist, when the warnings are off or when the renderer is
    // not ready, so it may be called again later.
    if (restrictionSigns_ || !RestrictionWarnings() || !ownRenderer->ready()) return;
    restrictionSigns_ = std::make_unique<RestrictionSignPainter>();
    restrictionSignFont_ = GetFont("VERA_SANS_N");
    restrictionSigns_->SetTextFont(restrictionSignFont_, 0);
    // The unit is read before every frame: the settings page may change it
    // while the painter lives.
    restrictionSigns_->SetDistanceUnitSource([this] {
        return services_.settings != nullptr ? Setting(Settings::kDistanceUnit) : options().distanceUnit;
    });
    if (!ownRenderer->AddPainter(restrictionSigns_.get(), 1)) {
        restrictionSigns_.reset();
        return;
    }
    // The signs place first: a low bridge's camera icon on the same node
    // gives way to the sign with its height.
    if (cameraPainter_ && ownRenderer->RemovePainter(cameraPainter_.get(), 1)) {
        ownRenderer->AddPainter(cameraPainter_.get(), 1);
    }
    // A painter that was set before is kept; this one only fills an empty place.
    if (warnings_.restrictionPainter == nullptr) warnings_.restrictionPainter = restrictionSigns_.get();
    Refresh();
}

int32_t MapScreen::OnNoticeClosed(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->ContinueStartUp();
    return 1;
}

int32_t MapScreen::OnPinClosedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnPinClosed();
    return 1;
}

void MapScreen::OnOpenerClicked(void* user, const char*, void*, intptr_t) {
    static_cast<MapScreen*>(user)->ShowMapButtons();
}

// ---- Painting ----

void MapScreen::OpenMusicPlayer() {
    // Runs once, from the first paint. The flag is set before the other tests, so a missing player
    // is not tried again with each paint.
    if (musicOpened_) return;
    musicOpened_ = true;
    if (pgMediaPlayer == nullptr || !music_) return;
    pgMediaPlayer->Open(gAppRecord.paths.musicFolder, u"music", gAppRecord.mainWindow,
                        gAppRecord.messages.mediaGraphEvent);
    // Without a single file below the music folder the indicator would
    // only open an empty player.
    int files = 0;
    {
        // The folder tree is read under the player's lock, and the block ends the lock before Stop
        // is called.
        std::lock_guard hold(pgMediaPlayer->Lock());
        MediaNode found;
        if (MediaNode* root = pgMediaPlayer->GetRootFolder(); root != nullptr) files = root->CollectFiles(&found, true);
    }
    if (files == 0) music_->Hide();
    pgMediaPlayer->Stop();
}

// During start-up a paint only drives StartPage. Afterwards nothing is drawn while a page covers
// the map or the main window is inactive. The base class paints the map first, then DrawOverMap
// adds what lies on it.
int32_t MapScreen::OnPaint(const WndMsg& msg) {
    OpenMusicPlayer();
    if (startupMode) {
        if (!blocked_ && IsShown()) StartPage();
        return 0;
    }
    if (PageOpen() || MainWindowInactive()) return 0;
    NaviScreen::OnPaint(msg);
    DrawOverMap();
    return 0;
}

void MapScreen::DrawInfoBar() {
    const GpsFix& f = matched.fix;
    const int32_t battery = services_.state != nullptr ? services_.state->batteryPercent.load() : 0;
    // To the end of a running plan or own route, not only to its next stop.
    const RemainingLegs after = RemainingLegSums(services_.plan, services_.ownRoute);
    const int32_t distance = nextStopDistance + after.distance;
    // Clamped before the conversion: a time of -1 would become about four thousand million seconds
    // as an unsigned value.
    const uint32_t time = static_cast<uint32_t>(std::max(nextStopTime, 0)) + after.time;
    DrawInfoFields(f.speedMph, f.year, f.month, f.day, f.hour, f.minute, f.satellitesUsed, battery, vehicleHeading,
                   distance, time);
}

// The order of the calls is the order of the layers. The vehicle and status icons lie lowest, then
// the guidance panel or street box, the warnings, the button bar with volume and zoom, and the
// speed sign on top. Moving a call changes what covers what.
void MapScreen::DrawOverMap() {
    const int32_t w = width();
    // The junction picture covers the map: only the bar and the sign stay.
    if (options().junctionViews && junctionSign.valid != 0 && junctionState != kJunctionNone &&
        junctionState != kJunctionDismissed) {
        DrawInfoBar();
        DrawSpeedSign();
        return;
    }
    DrawInfoBar();
    if (mapMissing()) {
        // Without display layers there is no map: the items and why.
        SetColour(0xFFFF);
        FillRect(0, 0, w, height());
        const char* text = GetMessageText(kMapUnreadableMessage);
        SetColour(0);
        DrawTextInRect(10, layout_.barHeight, w - 20, height() - 2 * layout_.barHeight, text,
                       static_cast<int32_t>(std::strlen(text)), font(3));
    }
    if (services_.plan != nullptr && services_.plan->entry() != nullptr && services_.plan->entry()->active != 0) {
        const int32_t hour = services_.state != nullptr ? services_.state->localHour.load() : 0;
        const int32_t minute = services_.state != nullptr ? services_.state->localMinute.load() : 0;
        // The leg can be negative before the first one is under way; the box then shows the first
        // stop.
        DrawNextStopBox(std::max(services_.plan->currentLeg(), 0), services_.plan->entry()->stopCount, hour, minute);
    }
    if (!mapMissing()) DrawVehicleIcon(SharedPosition(), vehicleHeading);
    // The icon drawn first tells the second call its frame, so that the sound mark can be placed
    // beside it.
    DrawStatusIcons(DrawPhoneIcon());
    if (tmc_ && tmc_->visible() && warningShown == 0) tmc_->Draw();
    if (clock_ && clock_->visible()) clock_->Draw();
    DrawInputItems();
    if (lowBatteryCount > kLowBatteryUpdates) DrawLowBatteryBanner(GetTextC(kLowBatteryText));
    if (engine() != nullptr && engine()->HasRoute()) {
        if (showPanel != 0) {
            DrawGuidancePanel();
        } else {
            DrawStreetBox(true);
        }
        DrawLaneBar();
    } else {
        // The panel does not outlive its route: a new route starts with the street box until the
        // panel is opened again.
        showPanel = 0;
    }
    DrawWarningOverlay();
    if (bar_->visible()) bar_->Draw();
    if (volume_->visible()) volume_->Draw();
    if (zoomOut_->visible()) zoomOut_->Draw();
    if (zoomIn_->visible()) zoomIn_->Draw();
    DrawSpeedSign();
}

// Returns the frame drawn, or -1 when there is no phone link or its state is unknown;
// DrawStatusIcons then puts the sound mark at the left edge.
int32_t MapScreen::DrawPhoneIcon() {
    const bool link = gAppRecord.features.phoneLink != 0 || gPlatformCode == 10 || gPlatformCode == 13;
    if (!link || !gAppRecord.callbacks.phoneLinkState) return -1;
    const int state = gAppRecord.callbacks.phoneLinkState();
    const int32_t frame = state == 0 ? kMapPhoneIdleFrame
                          : state == 1 || state == 2 ? kMapPhoneLinkedFrame
                          : state == 3 ? kMapPhoneMenuFrameA
                          : state == 4 ? kMapPhoneMenuFrameB
                                       : -1;
    if (frame >= 0) DrawImage(5, 5, MapPhoneIconSet(frame), frame);
    return frame;
}

void MapScreen::DrawStatusIcons(int32_t phoneFrame) {
    if (soundOn == 0) {
        // The phone icon starts at 5, so its width plus 7 leaves a gap of two pixels: a width of
        // 30 puts the mark at 37.
        const int32_t x = phoneFrame < 0 ? 5 : ImageWidth(MapPhoneIconSet(phoneFrame), phoneFrame) + 7;
        DrawImage(x, 2, gCommonImageSet, 15);
    }
    // The marks at the right give way to the countdown clock while it is
    // shown, else to the music indicator: a hidden clock must not leave the
    // mark over the music symbol.
    int32_t right = width();
    if (clock_ && clock_->visible()) {
        right -= clock_->width() + 2;
    } else if (music_ && music_->visible()) {
        right -= ImageWidth(gMapDecoImageSet, kMapMusicIconFrame) + 2;
    }
    if (warningsOn == 0) DrawImage(right - ImageWidth(gCommonImageSet, 16) - 2, 2, gCommonImageSet, 16);
}

void MapScreen::DrawLowBatteryBanner(const char* text) {
    if (text == nullptr) return;
    const int32_t W = width();
    const int32_t f = font(3);
    const std::string all(text);
    auto measure = [&](const std::string& s, int32_t* tw, int32_t* th) {
        *tw = *th = 0;
        MeasureText(s.c_str(), static_cast<int32_t>(s.size()), f, tw, th);
    };
    int32_t tw = 0, th = 0;
    measure(all, &tw, &th);
    std::string first = all, second;
    if (tw >= W - 20) {
        size_t cut = all.find_first_of(",-");
        // Prefers the first comma or hyphen, which stays on the first line, and skips the space
        // after it. "Low battery, please charge" is cut at 13, so the second line starts with
        // "please".
        if (cut != std::string::npos) {
            ++cut;
            if (cut < all.size() && all[cut] == ' ') ++cut;
        } else {
            // Without such a mark each space is tried, and the last one whose left part still fits
            // wins. If no part fits, the text stays on one line.
            for (size_t i = all.find(' '); i != std::string::npos; i = all.find(' ', i + 1)) {
                int32_t pw = 0, ph = 0;
                measure(all.substr(0, i), &pw, &ph);
                if (pw < W - 20) cut = i + 1;
            }
        }
        if (cut != std::string::npos && cut < all.size()) {
            first = all.substr(0, cut);
            second = all.substr(cut);
            int32_t w1 = 0, w2 = 0, hh = 0;
            measure(first, &w1, &hh);
            measure(second, &w2, &hh);
            // The box takes the width of the wider line, and both lines start at its left edge.
            tw = std::max(w1, w2);
        }
    }
    const bool two = !second.empty();
    const int32_t x = (W - tw) / 2;
    SetColour(0);
    FillRect(x - 1, -1, tw + 1, two ? 2 * th + 3 : th + 3);
    // The radius follows the height of the text, so the circles at both ends close the box with
    // round sides: th + 1 for two lines, half a line plus 1 for one.
    const int32_t r = two ? th + 1 : th / 2 + 1;
    const int32_t cy = two ? th : th / 2;
    FillCircle(x - 1, cy, r);
    FillCircle(x + tw + 1, cy, r);
    SetColour(0xFFFF);
    DrawText(x, 0, first.c_str(), static_cast<int32_t>(first.size()), f);
    if (two) DrawText(x, th, second.c_str(), static_cast<int32_t>(second.size()), f);
    const int32_t w5 = ImageWidth(gMapDecoImageSet, 5);
    if (W == 800) {
        DrawImage(789 - w5, height() - layout_.barHeight + 40, gMapDecoImageSet, 15);
    } else {
        DrawImage(W - w5 - 8, height() - layout_.barHeight + 22, gMapDecoImageSet, 15);
    }
}

// ---- Following ----

void MapScreen::UpdateFollowFlag() {
    // Set, the animation timer glides the view between fixes; clear, FollowPosition asks for a
    // frame per fix. Gliding is off in a tilted view coarser than the limit and while a route is
    // being recalculated. It must be called again when the scale, the projection or a
    // recalculation flag changes.
    followVehicle = (Tilted() && scale > kTiltedFollowScale) || recalculating || restrictionRecalculating ? 0 : 1;
}

// The vehicle stands two thirds down so that more of the road ahead shows, or in the middle with
// north up: row 320 or 240 of 480. The flat view is centred in the larger frame, at row 353 of
// 530, and the viewport then cuts the screen out of it.
void MapScreen::CentreView() {
    const int32_t W = width(), H = height();
    const int32_t y = NorthUp() ? H / 2 : 2 * H / 3;
    if (Tilted()) {
        SetCentre(0, 0, W, H, PixelPoint{W / 2, y});
    } else {
        const int32_t fw = gScreenWidth + 50, fh = gScreenHeight + 50;
        SetCentre(0, 0, fw, fh, PixelPoint{fw / 2, NorthUp() ? fh / 2 : 2 * fh / 3});
    }
    SetViewport(0, 0, W, H, PixelPoint{W / 2, y});
}

// lastDrawn must be kept in step with each move, as the timer and OnFrameDone compare against it
// or place the frame by it.
void MapScreen::MoveToPosition() {
    lastDrawn = SharedPosition();
    NaviScreen::MoveTo(scale, lastDrawn, viewHeading, true);
}

// Dispatches the paint at once and presents it, without waiting for the message queue, so that
// each step of the glide is seen.
void MapScreen::PaintViewNow() {
    WndMsg paint;
    paint.type = MSG_PAINT;
    paint.windowId = windowId();
    Dispatch(paint);
    if (pgWndMgr != nullptr) pgWndMgr->Present();
}

// True when the frame no longer shows what the view wants: another heading, mode or scale, an
// outdated route line or changed traffic markers. The position is not tested here; the callers do
// that.
bool MapScreen::FrameDiffers(const RenderedFrame& f) const {
    const int32_t mode = Tilted() ? kViewTilted : kViewFlat;
    return f.heading != viewHeading || f.transform.viewMode != mode || f.scale != scale ||
           (routePainter_ && !routePainter_->IsValid()) || OverlaysChanged();
}

bool MapScreen::OverlaysChanged() const { return tmcMarkers_ && !tmcMarkers_->IsCurrent(); }

// Asks for the same view again when only the overlays have changed. With no front frame yet there
// is nothing to renew, so it leaves the first frame to the position updates.
void MapScreen::RequestOverlayFrame() {
    if (PageOpen() || !ownRenderer->ready() || ownRenderer->GetFrontFrame() == nullptr) return;
    // The frame on its way is taken first; its arrival asks again if it
    // was drawn before the change.
    if (ownRenderer->HasFrameNotice() || ownRenderer->IsBusy() || Throttled()) return;
    if (followVehicle != 0) {
        // Where the glide last put the view: the frame's arrival places
        // the view at that point.
        Request(lastDrawn, lastDrawnHeading, scale, true);
    } else if (Request(SharedPosition(), viewHeading, scale, true)) {
        lastDrawn = SharedPosition();
        lastDrawnHeading = viewHeading;
    }
}

// Spaces out frames during a recalculation, while a route exists and the vehicle is not matched to
// it with value 1. On an 800 pixel screen a frame 4 seconds after the last one waits, and one
// after 5 seconds goes through. A negative age, from a clock set back, does not block.
bool MapScreen::Throttled() const {
    if (!(recalculating || restrictionRecalculating)) return false;
    if (engine() == nullptr || !engine()->HasRoute() || routeStatus.routeMatch == 1) return false;
    const int64_t age = Now() - lastFrameTime;
    const int64_t wait = gScreenWidth <= 320 ? 3 : 5;
    return age >= 0 && age < wait;
}

// True only when the renderer took the request. The callers record the new position, heading or
// scale only then, so a refused request is tried again with the old values still in place.
bool MapScreen::Request(MapPoint p, int32_t heading, uint32_t atScale, bool newLabels) {
    if (!ownRenderer->ready()) return false;
    RenderRequest r = FrameRequest(atScale, p, heading, kMsgFrameRendered, kLayersAll);
    // The screen's view mode follows its tilt rather than the view's own.
    r.viewMode = Tilted() ? kViewTilted : kViewFlat;
    r.newLabels = newLabels ? 1 : 0;
    return ownRenderer->RequestFrame(r);
}

// Takes over a position, and draws it itself when gliding is off. The shared position, headings
// and speed scale are updated even under an open page, so the map is right when it comes back;
// what follows the page test only concerns drawing.
void MapScreen::FollowPosition(bool valid, MapPoint position, uint8_t steadiness, int32_t heading) {
    if (!valid) return;
    SetSharedPosition(position);
    vehicleHeading = NormalizeAngle(heading);
    // The map turns only with a heading of steadiness 2. Otherwise the vehicle symbol turns and
    // the map keeps its direction.
    if (steadiness == 2) viewHeading = vehicleHeading;
    if (NorthUp()) viewHeading = 0;
    if (Setting(Settings::kAutoZoom) == 0) {
        // A scale chosen by hand lasts 60 seconds; the first fix after that returns to the speed
        // table.
        const bool expired = manualZoom && Now() - manualZoomTime > kManualZoomSeconds;
        if (!manualZoom || expired) {
            // A manual scale is no speed scale to hold on to.
            const uint32_t held = manualZoom ? 0 : speedZoomScale;
            speedZoomScale = SpeedScale(matched.fix.speedMph, ownRoads.get(), matchedLink, held);
            manualZoom = false;
        }
    }
    if (PageOpen() || MainWindowInactive()) return;
    if (!routeZoom) targetScale = speedZoomScale;
    if (followVehicle != 0) return;

    if (targetScale != scale) {
        // Moves one step towards the target and cuts the target to that step. It is set anew with
        // the next update, from the speed scale or the route zoom, so the scale arrives over
        // several fixes.
        scale = targetScale = StepScale(targetScale, scale);
        UpdateFollowFlag();
    }
    bool needed = false;
    const RenderedFrame* f = ownRenderer->GetFrontFrame();
    if (f == nullptr) {
        needed = true;
    } else {
        // In the tilted view a frame cannot be slid, so the vehicle must stand exactly on its home
        // pixel. The flat view is shifted over the larger frame, and a new one is needed once
        // FrameOffset reports that the position no longer fits.
        if (Tilted()) {
            PixelPoint q;
            f->transform.MapToScreen(position, q);
            needed = q.x != home().x || q.y != home().y;
        } else {
            PixelPoint offset;
            needed = !FrameOffset(*f, position, &offset);
            set_current(offset);
            Redraw();
        }
        needed = needed || FrameDiffers(*f);
    }
    // One request at a time: while a frame is being drawn or waits to be taken, none is added.
    // OnFrameDone makes the same checks and asks again if the view has moved on.
    if (needed && !ownRenderer->HasFrameNotice() && !ownRenderer->IsBusy() && !Throttled()) {
        if (Request(SharedPosition(), viewHeading, scale, true)) {
            lastDrawn = SharedPosition();
            lastDrawnHeading = viewHeading;
        }
    }
}

// The map runs one fix behind. When fix B comes, the view is taken to A, the target so far, and
// the glide then leads from A to B; without this delay there would be no end point to glide to.
void MapScreen::NextTarget(bool valid, int32_t kind, MapPoint point, int32_t heading, uint8_t steadiness) {
    // The map first finishes the way to the target it had; a valid fix
    // then becomes the next target and the animation starts over.
    FollowPosition(valid, animEnd, headingSteadiness, endHeading);
    if (!valid) return;
    previousMatchKind = currentMatchKind;
    animStart = animEnd;
    startHeading = endHeading;
    currentMatchKind = kind;
    animEnd = point;
    endHeading = heading;
    headingSteadiness = steadiness;
    StartHeadingTurn();
}

int MapScreen::VehicleClass() const {
    // Truck and caravan editions look up the limits of the vehicle's
    // weight class once restriction warnings are on.
    const bool vehicle = gAppRecord.features.truck != 0 || gAppRecord.features.editionQumar != 0;
    const bool warnings = services_.state != nullptr && services_.state->vehicleProfileSwitch.load() != 0;
    return vehicle && warnings ? Setting(Settings::kTruckWeightClass) : 0;
}

// Called when the link changes, not with each fix, because it searches the map layers for the
// limit.
void MapScreen::TakeRoad(const LinkRef& link) {
    if (!readers_) return;
    FindRoadSpeedLimit(link, VehicleClass());
}

// Handles each position from the tracker. Without guidance, or when the vehicle is not matched to
// the route, this is what moves the map. Otherwise OnGuidanceUpdate does it with the engine's own
// position, and just the checks at the end run here, so the two never set the target for the same
// state.
void MapScreen::OnPositionUpdate() {
    MatchedPosition m;
    int dayNight = 0;
    if (services_.tracker == nullptr || services_.tracker->GetMatchedPosition(&m, &dayNight) == 0) return;
    matched.Assign(m);
    OnPositionTimers(dayNight != 0);
    NaviEngine* e = engine();
    if (e == nullptr || !e->IsGuiding() || routeStatus.routeMatch <= 0) {
        matchedKind = static_cast<uint8_t>(m.matchType);
        matchedLink = m.candidate(0);
        if (m.matchType == 1 || m.matchType == 2) {
            if (services_.state != nullptr) {
                services_.state->currentLink.Store({matchedLink.column, matchedLink.row, matchedLink.word});
            }
            // The limit is looked up when none is valid yet or the link differs from the last one.
            if (roadLinkValid != 1 || !SameLink(roadLink, matchedLink)) TakeRoad(matchedLink);
            Redraw();
        }
        NextTarget(m.fix.valid != 0, m.matchType, {m.x, m.y}, m.heading, m.headingState);
    }
    if (m.matchType == 1 || m.matchType == 2) {
        CheckOffRoute(m);
        ArmRestrictionCheck();
    }
}

// Called when a leg's end is reached. An active plan goes before an own route, and only one of
// them is moved on. At the last stop the plan is finished or the own route reset. A route that the
// engine does not accept still belongs to this function and is freed.
void AdvanceRouteLeg(RoutePlan* plan, OwnRoute* own, NaviEngine& engine, int selector) {
    if (plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0) {
        const int g = plan->currentLeg();
        const int n = plan->entry()->stopCount;
        if (g < 0) return;
        if (g + 1 < n) {
            // The next leg's route was planned with the plan: it goes to
            // the engine, and the plan moves on to the stop after (marking
            // the stop reached and saving). Without it the leg's route
            // comes from the route worker.
            Route* next = plan->TakeLegRoute(g + 1);
            // Both option values are copied before ReplanFromNextStop, which changes the plan that
            // stop refers to. With current leg 0 of three stops, the route of leg 1 is taken and
            // the engine is given 2 as the leg's number.
            const PlanStop& stop = plan->entry()->stops[static_cast<size_t>(g + 1)];
            const uint8_t option = stop.extra;
            const std::array<uint8_t, 3> legOptions = stop.options;
            plan->ReplanFromNextStop(legOptions);
            // The engine takes the route only when it answers 1.
            if (next != nullptr &&
                engine.SetRoute(next, true, selector, option, static_cast<uint8_t>(g + 2), true, true) != 1)
                FreeRoute(next);
        } else {
            plan->Finish();
        }
        return;
    }
    if (own == nullptr || own->entry() == nullptr || own->entry()->active == 0) return;
    if (!own->HasNextLeg()) {
        if (own->list() != nullptr) own->list()->ClearActive(1);
        own->Reset();
        return;
    }
    // An own route steps to its next point as a plan does; the leg's route
    // comes from the route worker when the own route holds none yet.
    const int g = own->currentLeg();
    const uint8_t option = own->entry()->points[static_cast<size_t>(g + 1)].extra;
    Route* next = nullptr;
    // Advancing may succeed without a route; the engine is then left as it is until the worker
    // delivers one.
    if (own->AdvanceToNextPoint(&next) != 1 || next == nullptr) return;
    if (engine.SetRoute(next, true, selector, option, static_cast<uint8_t>(g + 2), !own->HasNextLeg(),
                        false) != 1)
        FreeRoute(next);
}

RemainingLegs RemainingLegSums(const RoutePlan* plan, const OwnRoute* own) {
    const PlanLegs* legs = nullptr;
    int points = 0;
    if (plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0) {
        legs = plan;
        points = plan->entry()->stopCount;
    } else if (own != nullptr && own->entry() != nullptr && own->entry()->active != 0) {
        legs = own;
        points = own->entry()->pointCount;
    }
    RemainingLegs r;
    if (legs == nullptr) return r;
    // Begins after the current leg, whose remainder the engine already counts. With current leg 0,
    // four points and three legs planned, legs 1 and 2 are added. A current leg of -1 starts at 0,
    // fails the first test and gives zero.
    for (int leg = legs->currentLeg() + 1; leg >= 1 && leg < points && leg < legs->legsPlanned(); ++leg) {
        r.distance += static_cast<int32_t>(legs->legDistance(leg));
        r.time += legs->legTime(leg);
    }
    return r;
}

void MapScreen::AdvanceLeg() {
    if (engine() != nullptr) AdvanceRouteLeg(services_.plan, services_.ownRoute, *engine(), VehicleSelector());
}

// Gathers what the zoom calculation needs, so that auto_zoom depends on no screen. The focus and
// the home pixel are two separate points: the first serves the ratio, the second the exact
// projection.
ZoomFrame MapScreen::MakeZoomFrame() const {
    ZoomFrame z;
    z.width = width();
    z.height = height();
    z.barHeight = PanelLayoutFor(width()).barHeight;
    z.focus = focus();
    z.frameFocus = home();
    z.ppmX = layout_.ppmX;
    z.ppmY = layout_.ppmY;
    z.perspective = Tilted();
    z.depth = gPerspectiveDepth;
    return z;
}

// Handles each update from the engine while there is a route. It moves on to the next leg, takes
// over the road and the turn arrow, chooses the scale and passes the position on to NextTarget.
// The guidance panel is refreshed only when the map can be seen.
void MapScreen::OnGuidanceUpdate() {
    NaviEngine* e = engine();
    if (e == nullptr || !e->HasRoute()) return;
    // Before the status is read, so that the distances and manoeuvres below already belong to the
    // new leg.
    if (e->GetArrivalPhase() == 2) AdvanceLeg();
    RouteStatus old;
    // The former status is needed further down to see whether guidance has just begun.
    old.Assign(routeStatus);
    e->GetRouteStatus(&routeStatus);
    nextStopDistance = routeStatus.remainingDistance;
    nextStopTime = routeStatus.remainingTime;
    const bool located = routeStatus.routeMatch > 0;
    if (located) {
        matchedKind = static_cast<uint8_t>(routeStatus.routeMatch);
        matchedLink = routeStatus.currentLink;
        if (services_.state != nullptr) {
            services_.state->currentLink.Store({matchedLink.column, matchedLink.row, matchedLink.word});
        }
        if (roadLinkValid != 1 || !SameLink(roadLink, matchedLink)) TakeRoad(matchedLink);
    }
    // The turn arrow on the route line follows the first manoeuvre.
    if (!PageOpen() && routePainter_) {
        if (FirstBlockValid(routeStatus)) {
            const ManoeuvreRecord& m = routeStatus.manoeuvres[0];
            routePainter_->SetRange(m.linkIndex, std::max<int>(1, m.instruction.aux));
        } else {
            routePainter_->ResetRange();
        }
    }
    if (located) {
        // The setting's value 1 turns automatic zoom off. The steadier is reset together with the
        // flag, so that an old target does not hold back the next start.
        if (Setting(Settings::kAutoZoom) == 1 || PageOpen() || !FirstBlockValid(routeStatus)) {
            routeZoom = false;
            zoomSteadier.Reset();
        } else {
            // Route zoom starts with an update that has a match and a manoeuvre when the one
            // before lacked either.
            if (!routeZoom && (old.routeMatch <= 0 || !FirstBlockValid(old))) routeZoom = true;
            if (routeZoom && ownRoads) {
                const ManoeuvreRecord& m = routeStatus.manoeuvres[0];
                const uint32_t s = zoomSteadier.Next(UpdateAutoZoom(routeStatus, *e, *ownRoads, MakeZoomFrame()),
                                                     speedZoomScale, m.linkIndex, m.distance);
                // Zero means no proposal, and the target then stays as it is.
                if (s != 0 && s != scale) targetScale = s;
            }
        }
        NextTarget(routeStatus.fix.valid != 0, routeStatus.routeMatch, {routeStatus.x, routeStatus.y},
                   routeStatus.heading, routeStatus.headingState);
    } else {
        // Off the route the speed scale takes over again through FollowPosition.
        routeZoom = false;
        zoomSteadier.Reset();
    }
    if (!PageOpen() && !MainWindowInactive()) {
        SetGuidance(routeStatus);
        UpdateViewCentre(false);
        Redraw();
    }
}

// One step of the glide between two fixes. The step equal to animSteps lands exactly on the end
// point, and after it the timer does nothing until NextTarget starts over.
void MapScreen::OnAnimationTimer() {
    if (startupMode || PageOpen() || MainWindowInactive() || followVehicle == 0 || animStep > animSteps) return;
    MapPoint p = animEnd;
    int32_t h = endHeading;
    if (animStep < animSteps) {
        // From 1000 to 1080 in 8 steps, step 2 gives 1000 + 80 * 2 / 8 = 1020. The product is
        // formed in 64 bits because large distances would overflow 32.
        p.x = animStart.x + static_cast<int32_t>(int64_t{animEnd.x - animStart.x} * animStep / animSteps);
        p.y = animStart.y + static_cast<int32_t>(int64_t{animEnd.y - animStart.y} * animStep / animSteps);
        h = GetAnimatedHeading();
    }
    const uint32_t s = targetScale != scale ? StepScale(targetScale, scale) : scale;
    vehicleHeading = NormalizeAngle(h);
    if (NorthUp()) {
        h = 0;
        viewHeading = 0;
    } else if (headingSteadiness == 2) {
        viewHeading = h;
    }
    // Nothing would change on screen, but the step still counts; otherwise the glide would never
    // reach its end while the vehicle stands.
    if (p == lastDrawn && h == lastDrawnHeading && s == scale) {
        ++animStep;
        return;
    }
    bool requested = false;
    if (Tilted()) {
        // Labels are laid out anew on the first step or when the view turns. The other steps ask
        // for the frame without new labels.
        requested = Request(p, h, s, animStep == 1 || h != lastDrawnHeading);
        if (requested) lastDrawn = p;
    } else {
        // The flat view first slides the frame it has and paints at once, so the motion does not
        // wait for the renderer.
        const RenderedFrame* f = ownRenderer->GetFrontFrame();
        if (f != nullptr) {
            PixelPoint offset;
            FrameOffset(*f, p, &offset);
            set_current(offset);
            PaintViewNow();
        }
        lastDrawn = p;
        if (f == nullptr) {
            requested = Request(p, h, s, true);
        } else if (h == lastDrawnHeading && s == scale) {
            PixelPoint offset;
            // Asks for the end of the glide rather than the present point, and only if the frame
            // does not reach that far. The new frame is then on its way before the old one runs
            // out.
            if (!FrameOffset(*f, animEnd, &offset)) requested = Request(animEnd, h, s, true);
        } else {
            requested = Request(p, h, s, true);
        }
    }
    // The scale is taken over only with an accepted request, since it must match the frame that is
    // coming. A refused one is tried again at the next tick.
    if (requested) {
        scale = s;
        UpdateFollowFlag();
        lastDrawnHeading = h;
    }
    ++animStep;
}

void MapScreen::OnFrameDone(int frameIndex) {
    // Asked for before a page covered the map: a map on that page (browsing)
    // may be showing its own frame of the shared renderer, which this one
    // must not replace. The map asks again once it is shown.
    if (PageOpen()) {
        ownRenderer->DropFrame(frameIndex);
        return;
    }
    // An invalid or refused frame changes nothing; the front frame stays on screen.
    if (!ownRenderer->frameRecord(frameIndex).valid || !ownRenderer->TakeFrame(frameIndex)) return;
    const RenderedFrame* f = ownRenderer->GetFrontFrame();
    if (f == nullptr) return;
    // While gliding, the frame is placed at the point last drawn, so the picture does not jump
    // ahead to the fix.
    const MapPoint ref = followVehicle != 0 ? lastDrawn : SharedPosition();
    bool needed = !PlaceViewOnFrame(*f, ref);
    if (PageOpen() || MainWindowInactive()) return;
    lastFrameTime = Now();
    PaintViewNow();
    if (followVehicle != 0) {
        // The glide asks for frames only as the view moves.
        if (OverlaysChanged()) RequestOverlayFrame();
        return;
    }
    // Without gliding no timer asks for frames, so whatever changed while this one was being drawn
    // is caught up with here.
    needed = needed || FrameDiffers(*f);
    if (needed && !ownRenderer->HasFrameNotice() && !ownRenderer->IsBusy() && !Throttled() &&
        Request(SharedPosition(), viewHeading, scale, true)) {
        lastDrawn = SharedPosition();
        lastDrawnHeading = viewHeading;
    }
}

// The hooks below only turn the registered pointer back into the screen and call its method.
// Installing and removing must name the same pointer and function.
int32_t MapScreen::OnPositionHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnPositionUpdate();
    return 1;
}

int32_t MapScreen::OnGuidanceHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnGuidanceUpdate();
    return 1;
}

int32_t MapScreen::OnAnimationHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnAnimationTimer();
    return 1;
}

int32_t MapScreen::OnFrameHook(void* user, const WndMsg& msg, intptr_t) {
    // The message carries the index of the finished frame in extra, which OnFrameDone takes or
    // drops.
    static_cast<MapScreen*>(user)->OnFrameDone(msg.extra);
    return 1;
}

}  // namespace nav
