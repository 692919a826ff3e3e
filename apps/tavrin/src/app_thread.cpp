#include "nav/app/app_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app_objects.h"
#include "browse_nearby_readers.h"
#include "warning_links.h"
#include "client_take_up.h"
#include "engine_client.h"
#include "display_resources.h"
#include "drive_session.h"
#include "gps_log_replay.h"
#include "nav/app/library_config.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/media/media_graph.h"
#include "nav/media/media_player.h"
#include "nav/media/player_slot.h"
#include "nav/platform/audio_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/main_window.h"
#include "nav/platform/screen.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/last_position.h"
#include "nav/positioning/match_params.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/mem_arena.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/screens/destination/browse_pages.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/screens/destination/poi_categories_page.h"
#include "nav/screens/destination/poi_sets_page.h"
#include "nav/screens/route/route_guide_page.h"
#include "nav/screens/route/detour_pages.h"
#include "nav/screens/route/route_demo_page.h"
#include "nav/screens/route/route_menu_page.h"
#include "nav/screens/route/own_route_pages.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_plan_pages.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/render/map_renderer.h"
#include "nav/render/poi_set_layer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/route_calc_pages.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/menu/startup_notice.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/code_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/client_queue.h"
#include "nav/shell/display.h"
#include "nav/shell/host_services.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/voice_language.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/restriction_warner.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/jpeg_decoder.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "showcase.h"
#include "tmc_reception.h"

namespace nav::app {

namespace {

bool gStopRequested = false;  // guarded by UiObjectsMutex()
std::condition_variable_any gStopChanged;
SoundOptions gSoundOptions;   // set before the thread starts
// A start the map screen cannot continue (a PIN lock without a keypad):
// the reason goes to the log and the program ends.
void StartBlocked(const char* reason) {
    std::fprintf(stderr, "tavrin: %s\n", reason);
    RequestAppStop();
}

// The start-up lock: the keypad in its unlock mode, with no parent.
int ShowStartupPinKeypad(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t) {
    return ShowPinKeypad(nullptr, 2, messageType, owner, callback);
}

MapScreenPages DefaultMapScreenPages() {
    MapScreenPages p;
    p.startupNotice = &ShowStartupNotice;
    p.choiceNotice = &ShowChoiceNotice;
    p.pinKeypad = &ShowStartupPinKeypad;
    p.startBlocked = &StartBlocked;
    return p;
}

MapScreenPages gMapScreenPages = DefaultMapScreenPages();  // set before the thread starts
int gStartViewMode = -1;          // set before the thread starts

DriveRequest gDriveRequest;       // set before the thread starts
// The window that answers the script's state step; 0 while there is none.
std::atomic<uint16_t> gStateWindow{0};

// A destination the client queue kept, for the user-interface thread.
constexpr uint32_t kMsgClientDestination = 241;
// The window that takes the client's destinations up; 0 until it exists.
std::atomic<uint16_t> gClientWindow{0};
constexpr uint32_t kFatalMapMissing = 10;
constexpr uint32_t kFatalMapUnreadable = 11;
constexpr uint32_t kFatalMapVersion = 12;

// The toolkit's own quit: key 90 reaches the focus window as MSG_QUIT,
// and there always is a focus window (the root at least).
void PostQuitToUi() { pgWndMgr->PostKey(1, 0, kKeyQuit); }

}  // namespace

std::mutex& UiObjectsMutex() {
    static std::mutex m;
    return m;
}

void RequestAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = true;
    if (pgWndMgr != nullptr) {
        PostQuitToUi();
    }
    gStopChanged.notify_all();
}

void ResetAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = false;
}

void SetSoundOptions(const SoundOptions& options) { gSoundOptions = options; }

void SetMapScreenPages(const MapScreenPages& pages) { gMapScreenPages = pages; }

void SetStartViewMode(int mode) { gStartViewMode = mode; }

void SetDriveRequest(const DriveRequest& request) { gDriveRequest = request; }

bool PostStateRequest(int64_t timeMs) {
    std::lock_guard lk(UiObjectsMutex());
    const uint16_t window = gStateWindow.load();
    if (pgWndMgr == nullptr || window == 0) return false;
    WndMsg msg;
    msg.type = kMsgStateStep;
    msg.windowId = window;
    msg.param1 = static_cast<decltype(msg.param1)>(timeMs);
    WmPostMessage(&msg);
    return true;
}

bool PostSettingsRequest(int64_t timeMs) {
    std::lock_guard lk(UiObjectsMutex());
    const uint16_t window = gStateWindow.load();
    if (pgWndMgr == nullptr || window == 0) return false;
    WndMsg msg;
    msg.type = kMsgSettingsStep;
    msg.windowId = window;
    msg.param1 = static_cast<decltype(msg.param1)>(timeMs);
    WmPostMessage(&msg);
    return true;
}

bool PostMenuRequest(int64_t timeMs) {
    std::lock_guard lk(UiObjectsMutex());
    const uint16_t window = gStateWindow.load();
    if (pgWndMgr == nullptr || window == 0) return false;
    WndMsg msg;
    msg.type = kMsgMenuStep;
    msg.windowId = window;
    msg.param1 = static_cast<decltype(msg.param1)>(timeMs);
    WmPostMessage(&msg);
    return true;
}

bool PostAnswerRequest(int32_t button) {
    std::lock_guard lk(UiObjectsMutex());
    const uint16_t window = gStateWindow.load();
    if (pgWndMgr == nullptr || window == 0) return false;
    WndMsg msg;
    msg.type = kMsgAnswerStep;
    msg.windowId = window;
    msg.param1 = static_cast<decltype(msg.param1)>(button);
    WmPostMessage(&msg);
    return true;
}

std::vector<std::pair<const char*, const void*>> AppGlobalPointers() {
    return {
        {"pgUserDataStore", pgUserDataStore}, {"pgSettings", pgSettings},
        {"pgTextTable", pgTextTable},         {"pSoundImp", pSoundImp},
        {"pgVoicePlayer", pgVoicePlayer},     {"pgSharedState", pgSharedState},
        {"pgRoutePlan", pgRoutePlan},         {"pgOwnRoute", pgOwnRoute},
        {"pgGpsReceiver", pgGpsReceiver},     {"gMapContainer", gMapContainer},
        {"pgCamBeeper", pgCamBeeper},         {"pgRecentSearches", pgRecentSearches},
        {"pgCameraWarner", pgCameraWarner},   {"pgRestrictionWarner", pgRestrictionWarner},
        {"pgMapDb", pgMapDb},                 {"pgPositionTracker", pgPositionTracker},
        {"pgRouteWorker", pgRouteWorker},     {"pgNaviEngine", pgNaviEngine},
        {"pgRouteCostTables", pgRouteCostTables},
        {"pgClientQueue", pgClientQueue},     {"pgWndMgr", pgWndMgr},
        {"pgWidgetRegistry", pgWidgetRegistry},
    };
}

namespace {

void LogGlobalPointers(const char* when) {
    std::string set, unset;
    for (auto [name, p] : AppGlobalPointers()) {
        std::string& to = p != nullptr ? set : unset;
        if (!to.empty()) to += ",";
        to += name;
    }
    DebugPrintf("global pointers %s: set=%s null=%s", when, set.c_str(), unset.c_str());
}

// The sole deletion of a long-lived object: logged, its pointer cleared
// first so nothing reaches it while it goes.
template <typename T, typename Ptr>
void DeleteObject(const char* name, Ptr*& global, std::unique_ptr<T>& owner) {
    if (!owner) return;
    DebugPrintf("Before delete %s", name);
    global = nullptr;
    owner.reset();
}

// The recording sink for --wav, the device otherwise; without a device
// (or headless) a sink that paces the output as a device would.
std::unique_ptr<platform::AudioOut> CreateAudioDevice() {
    if (gSoundOptions.wavPath.empty() && !gSoundOptions.headless) {
        if (auto device = platform::CreateSdlAudioOut()) return device;
        DebugPrintf("no audio device: sound goes nowhere");
    }
    return platform::CreateHeadlessAudioOut({platform::SinkPace::kRealTime, nullptr, gSoundOptions.wavPath});
}

std::vector<VoiceCodes> VoiceTable(VoicePlayer& player) {
    std::vector<VoiceCodes> voices;
    for (int v = 0; v < player.voiceCount(); ++v) {
        const VoiceEntry& e = player.Voice(v);
        voices.push_back({e.language, e.region, e.units});
    }
    return voices;
}

// The voice and, from it, the text language and the distance unit.
void SelectLanguageAndVoice(VoicePlayer& player) {
    const std::vector<VoiceCodes> voices = VoiceTable(player);
    const bool chosen = pgSettings->Main(Settings::kVoiceChosen) != 0 &&
                        pgSettings->Main(Settings::kVoice) < voices.size();
    const int voice = ChooseVoice(chosen, pgSettings->Main(Settings::kVoice), voices, MapRegion());
    if (!chosen) pgSettings->SetVoice(static_cast<uint8_t>(voice));
    player.SetVoice(voice);

    SwitchLanguageToVoice(voices.empty() ? nullptr : &voices[static_cast<size_t>(voice)], *pgSettings);
    if (!chosen) pgSettings->Save();
}

void PlayTouchBeep() {
    if (pgVoicePlayer != nullptr) pgVoicePlayer->PlayTouchBeep();
}

// A showcase shows the toolkit's pages on their own: over this plain
// screen, which answers taps with the touch beep.
class PlainScreen final : public Widget {
public:
    PlainScreen(int32_t width, int32_t height) : Widget(nullptr, 0, 0, width, height, true) {
        set_feedback(true);
    }

protected:
    int32_t Feedback() override {
        PlayClickSound();
        return 0;
    }
};

// The map screen's options from the settings and the edition. The
// display choices of the settings pages (clock, unit, vehicle icon ...)
// the screen reads from the settings itself, again after every page.
NaviScreenOptions MapScreenOptionsFromSettings(const Settings& s) {
    NaviScreenOptions o;
    const uint8_t layout = s.Main(Settings::kMapLayout);
    o.viewMode = gStartViewMode >= 0 ? static_cast<uint8_t>(gStartViewMode) : layout <= 2 ? layout : 0;
    o.junctionViews = gAppRecord.features.junctionViews != 0;
    o.junctionFolder = gAppRecord.paths.junctionFolder;
    o.truckEdition = gAppRecord.features.truck != 0;
    return o;
}

// A start the map screen cannot go on with: said, then the program ends.
void OnStartBlocked(const char* reason) {
    std::fprintf(stderr, "tavrin: cannot start: %s\n", reason);
    std::fflush(stderr);
    DebugPrintf("start blocked: %s", reason);
    RequestAppStop();
}

// The last frame the user-interface thread finished, with the busy icon
// over the copy (never in the back buffer the screens draw into); the
// window thread shows it.
struct FrontFrame {
    std::mutex m;
    std::vector<uint16_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    platform::ScreenBackend* screen = nullptr;
};
FrontFrame gFrontFrame;

// Called where the window manager presents on the user-interface thread,
// between its messages: the back buffer holds a whole frame then.
void TakeFrontFrame(Display& display, const BusyIndicator& busy, bool on, int32_t x, int32_t y) {
    const int32_t w = display.Width(), h = display.Height();
    std::lock_guard lk(gFrontFrame.m);
    gFrontFrame.pixels.assign(display.Pixels(), display.Pixels() + static_cast<size_t>(w) * h);
    gFrontFrame.width = w;
    gFrontFrame.height = h;
    gFrontFrame.screen = display.Screen();
    if (on && !(x == -1 && y == -1) && busy.imageSet >= 0) {
        Surface over;
        over.Attach(nullptr, gFrontFrame.pixels.data(), w, h, w * 2, 0, 0);
        over.DrawImage(x, y, busy.imageSet, busy.frame);
    }
}

void ForgetFrontFrame() {
    std::lock_guard lk(gFrontFrame.m);
    gFrontFrame.pixels.clear();
    gFrontFrame.screen = nullptr;
}

}  // namespace

bool ShowFrontFrame() {
    std::lock_guard lk(gFrontFrame.m);
    if (gFrontFrame.pixels.empty() || gFrontFrame.screen == nullptr) return false;
    return gFrontFrame.screen->Present(gFrontFrame.pixels.data(), gFrontFrame.width, gFrontFrame.height,
                                       gFrontFrame.width);
}

namespace {

// The logo frame of the image archive with the product's marks.
void ShowLogoImage(Surface& s, Display& display, bool productMark) {
    const int32_t set = OpenImageSet(gAppRecord.logoKey);
    if (set < 0) return;
    s.DrawImage(0, 0, set, gAppRecord.logoFrame);
    const FeatureBytes& f = gAppRecord.features;
    if (!f.editionZevrik && !f.editionCaravan) {
        if (productMark) {
            int32_t w = 0, h = 0;
            GetImageSize(set, 1, w, h);
            if (gPlatformCode == 9 || gPlatformCode == 11 || gPlatformCode == 12) {
                s.DrawImage(12, display.Height() - h - 8, set, 1);
            } else if (f.truck) {
                s.DrawImage(12, 6, set, 1);
            } else {
                s.DrawImage(display.Width() - w - 4, 6, set, 1);
            }
        }
        const bool wide = display.Width() == 800;
        if (f.guideA) s.DrawImage(wide ? 147 : 100, wide ? 9 : 6, set, 7);
        if (f.guideB) s.DrawImage(wide ? 323 : 200, wide ? 4 : 2, set, 8);
    }
    CloseImageSet(set);
}

// Before the settings load, where the profile asks for it.
void ShowLogoScreen(Display& display) {
    const int32_t set = OpenImageSet(gAppRecord.logoKey);
    if (set < 0) return;
    {
        std::lock_guard lk(DisplayDrawMutex());
        Surface s;
        s.Attach(DisplayTextContext(), display.Pixels(), display.Width(), display.Height(),
                 display.PitchBytes(), 0, 0);
        s.DrawImage(0, 0, set, 6);
    }
    CloseImageSet(set);
    if (gAppRecord.mainWindow != nullptr) gAppRecord.mainWindow->Invalidate();
}

// The start-up picture: the logo photo centred on black, else the logo
// frame of the image archive; then the text's lines centred with a halo.
void DrawSplashText(Display& display, const char* text, bool productMark) {
    std::lock_guard lk(DisplayDrawMutex());
    Surface s;
    s.Attach(DisplayTextContext(), display.Pixels(), display.Width(), display.Height(),
             display.PitchBytes(), 0, 0);
    const uint16_t white = Display::PackColour(255, 255, 255);
    const uint16_t grey = Display::PackColour(64, 64, 64);
    int32_t w = 0, h = 0;
    std::unique_ptr<uint16_t[]> logo;
    if (!gAppRecord.paths.logo.empty()) logo = DecodeJpegFile(gAppRecord.paths.logo, w, h);
    s.FillRect(0, 0, display.Width(), display.Height(), Display::PackColour(0, 0, 0));
    if (logo) {
        const int32_t x0 = (display.Width() - w) / 2, y0 = (display.Height() - h) / 2;
        for (int32_t y = std::max(0, -y0); y < h && y0 + y < display.Height(); ++y) {
            const int32_t from = std::max(0, -x0), to = std::min(w, display.Width() - x0);
            if (to <= from) break;
            std::memcpy(display.Pixels() + static_cast<size_t>(y0 + y) * display.Width() + x0 + from,
                        logo.get() + static_cast<size_t>(y) * w + from, static_cast<size_t>(to - from) * 2);
        }
    } else {
        ShowLogoImage(s, display, productMark);
    }
    if (text != nullptr && *text != '\0') {
        const std::vector<std::string> lines = SplitLines(text);
        const SplashTextLayout l = LayoutSplashText(display.Height(), static_cast<int>(lines.size()));
        const int32_t font = s.GetFont("VERA_SANS_N");
        s.SetFontSize(font, l.fontSize, l.fontSize);
        int32_t top = l.firstTop;
        for (const std::string& line : lines) {
            int32_t tw = 0, th = 0;
            s.MeasureText(line.c_str(), static_cast<int32_t>(line.size()), font, tw, th);
            s.DrawHaloText((display.Width() - tw) / 2, top, line.c_str(), static_cast<int32_t>(line.size()),
                           font, white, grey);
            top += l.fontSize;
        }
        s.ReleaseFont(font);
    }
}

void ShowSplashText(Display& display, const char* text, bool productMark = true) {
    DrawSplashText(display, text, productMark);
    if (gAppRecord.mainWindow != nullptr) gAppRecord.mainWindow->Invalidate();
}

// A start that cannot go on: the message on the start-up picture until
// the window closes; the caller then frees what was made.
void ShowFatalMessage(Display& display, uint32_t number) {
    std::fprintf(stderr, "fatal message %u\n", number);
    std::fflush(stderr);
    const char* text = GetMessageText(static_cast<int>(number));
    DebugPrintf("fatal message %u: %s", number, text);
    ShowSplashText(display, text);
    if (gAppRecord.mainWindow != nullptr) gAppRecord.mainWindow->StartScript();
    std::unique_lock lk(UiObjectsMutex());
    gStopChanged.wait(lk, [] { return gStopRequested; });
}

// What the program owns while it runs; deleted in DeleteAll's order.
struct AppObjects {
    // The window manager's screen: the widgets release their fonts through
    // it when they go, after the message loop's block has ended.
    std::unique_ptr<Surface> screenSurface;
    std::unique_ptr<UserDataStore> store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ContainerFile> container;
    std::unique_ptr<RouteCostTables> costTables;
    std::unique_ptr<SoundImp> sound;
    std::unique_ptr<VoicePlayer> voice;
    std::unique_ptr<SharedState> sharedState;
    std::unique_ptr<GpsReceiver> gps;
    std::unique_ptr<PositionLogger> logger;
    std::unique_ptr<MapDb> mapDb;
    std::unique_ptr<RecentDestList> recentDest;
    std::unique_ptr<LastRoute> lastRoute;
    std::unique_ptr<RecentSearches> recentSearches;
    // The plans' roads, read on the user-interface thread.
    std::unique_ptr<RoadView> planView;
    std::unique_ptr<RoutePlan> routePlan;
    std::unique_ptr<OwnRoute> ownRoute;
    std::unique_ptr<CamBeeper> camBeeper;
    std::unique_ptr<CameraWarner> cameraWarner;
    // The warner as the map screen reaches it.
    std::unique_ptr<CameraWarnerLinks> cameraLinks;
    // Truck editions only.
    std::unique_ptr<RestrictionWarner> restrictionWarner;
    std::unique_ptr<RestrictionWarnerLinks> restrictionLinks;
    // With the media-player feature only.
    std::unique_ptr<MediaPlayer> mediaPlayer;
    // With the traffic feature only.
    std::unique_ptr<TmcMgr> tmcMgr;
    std::unique_ptr<TmcLinks> tmcLinks;
    std::unique_ptr<PositionTracker> tracker;
    std::unique_ptr<MemArena> smallArena;
    std::unique_ptr<MemArena> largeArena;
    std::unique_ptr<RouteWorker> routeWorker;
    // The route worker as the route and destination screens call it.
    std::unique_ptr<RouteWorkerCalculator> routeCalculator;
    std::unique_ptr<VoicePrompts> prompts;
    std::unique_ptr<NaviEngine> engine;
    std::unique_ptr<EngineClient> engineClient;
    std::unique_ptr<ClientQueue> clientQueue;
    std::unique_ptr<WndMgr> wndMgr;
    std::unique_ptr<WidgetRegistry> registry;
    std::unique_ptr<ClientTakeUp> takeUp;
    MapPoint start{};
    bool textTable = false;
};

// The map: the container, its codes, origin, bounds and default position,
// the route cost tables. False after a fatal message.
bool OpenMapFile(Display& display, AppObjects& o) {
    // A test stops the whole program here, after the folder scan found the
    // map, to take the map away before it is opened.
    if (std::getenv("TAVRIN_TEST_STOP_BEFORE_MAP_OPEN") != nullptr) {
        DebugPrintf("stopping before the map opens");
        std::raise(SIGSTOP);
    }
    o.container = std::make_unique<ContainerFile>(4);
    const int err = o.container->Open(gAppRecord.paths.mapZfs);
    if (err != 0) {
        DebugPrintf("map file: cannot be opened (error %d)", err);
        ShowFatalMessage(display, err == kMapErrMissing ? kFatalMapMissing : kFatalMapUnreadable);
        return false;
    }
    gMapContainer = o.container.get();
    const ContainerHeader& h = o.container->header();
    const std::span<const uint8_t> raw = o.container->headerBytes();
    const uint32_t version = raw.size() >= 8 ? uint32_t{raw[4]} | uint32_t{raw[5]} << 8 |
                                                   uint32_t{raw[6]} << 16 | uint32_t{raw[7]} << 24
                                             : 0;
    if (version != 2) {
        ShowFatalMessage(display, kFatalMapVersion);
        return false;
    }
    SetMapRegion(h.regionCode);
    gMapProduct.fill(0);
    std::copy_n(h.editionTag.begin(), std::min<size_t>(h.editionTag.size(), 20), gMapProduct.begin());
    gMapOriginX = h.originLon * 1e-5;
    gMapOriginY = h.originLat * 1e-5;
    gMapMinX = h.lowerLeftLon * 1e-5;
    gMapMinY = h.lowerLeftLat * 1e-5;
    gMapMaxX = h.upperRightLon * 1e-5;
    gMapMaxY = h.upperRightLat * 1e-5;
    gMapDefaultX = DefaultPositionAxis(h.startLon * 1e-5, gMapMinX, gMapMaxX);
    gMapDefaultY = DefaultPositionAxis(h.startLat * 1e-5, gMapMinY, gMapMaxY);
    gMapAreaCode = h.defaultPlace;
    // The time multiplier too: without it every remaining and leg time the
    // engine and the plans work out is 0.
    o.costTables = BuildRouteCostTables(&gRouteTimeScale);
    pgRouteCostTables = o.costTables.get();
    // The point-of-interest set lists (feature bytes 440 and 439) come
    // with the destination screens.
    return true;
}

// The map database session of the user-interface thread, the truck
// check, the edition bytes and the layer numbering. False after a fatal
// message.
bool CreateMapData(Display& display, AppObjects& o) {
    o.mapDb = std::make_unique<MapDb>();
    // The character table's section comes from the numbering, which holds
    // it at the same place for every map type; the map's own numbering
    // follows once its header is read.
    NumberMapLayers(o.mapDb->layers(), 4, false, false, false, false, false, false);
    const int err = o.mapDb->Open(o.container.get(), 8u << 20);
    const MapHeader* header = err == 0 ? GetMapHeader(o.mapDb.get()) : nullptr;
    if (header == nullptr) {
        DebugPrintf("map database: cannot be opened (error %d)", err);
        ShowFatalMessage(display, kFatalMapUnreadable);
        return false;
    }
    pgMapDb = o.mapDb.get();
    FeatureBytes& f = gAppRecord.features;
    if (f.truck && (header->flags() & 0x40) == 0) {
        DebugPrintf("map database: no truck attributes for the truck edition");
        ShowFatalMessage(display, kFatalMapVersion);
        return false;
    }
    const MapEditionFlags m = ApplyMapFeatureFlags(header->featureFlags(), f);
    NumberMapLayers(o.mapDb->layers(), header->mapType(), m.extended, m.g1, m.g2, m.g3, m.g4, m.g5);
    return true;
}

// Clears pgTmcMgr so that the manager may go: a receiver-module message
// being handled on the window thread finishes with it first.
void ForgetTmcManager() {
    std::lock_guard lk(GpsTmcManagerLock());
    pgTmcMgr = nullptr;
}

// The objects of the services in their fixed order. Objects that later
// work brings keep their place as named steps.
bool CreateSubsystems(AppObjects& o) {
    // The stores of what the driver did last. The recent destinations stay
    // across maps; the last route and the recent searches are tied to the
    // map: another map's are dropped.
    const std::string_view product(gMapProduct.data());
    o.recentDest = std::make_unique<RecentDestList>(o.store.get());
    o.recentDest->Load();
    o.lastRoute = std::make_unique<LastRoute>(o.store.get());
    o.lastRoute->LoadForMap(MapRegion(), product);
    o.recentSearches = std::make_unique<RecentSearches>(o.store.get());
    o.recentSearches->Load(MapRegion(), product, 1);
    pgRecentSearches = o.recentSearches.get();
    PlanEnvironment plans;
    plans.store = o.store.get();
    o.planView = std::make_unique<RoadView>();
    if (o.planView->Open(o.mapDb.get()) == 0) {
        plans.view = o.planView.get();
    } else {
        o.planView.reset();
    }
    if (const MapHeader* header = GetMapHeader(o.mapDb.get())) plans.restrictionFormat = header->mapType();
    plans.state = o.sharedState.get();
    plans.settings = o.settings.get();
    o.routePlan = std::make_unique<RoutePlan>(o.costTables.get(), gRouteTimeScale);
    o.routePlan->Init(plans);
    pgRoutePlan = o.routePlan.get();
    o.ownRoute = std::make_unique<OwnRoute>(o.costTables.get(), gRouteTimeScale);
    o.ownRoute->Init(plans);
    pgOwnRoute = o.ownRoute.get();
    o.gps = std::make_unique<GpsReceiver>(true, GpsReceiverConfigFromProfile());
    {
        // The window thread saves the receiver's fix when the device suspends.
        std::lock_guard lk(UiObjectsMutex());
        pgGpsReceiver = o.gps.get();
    }
    // The store this platform keeps its positions in gives the start and,
    // with it, the point the logger measures its first 50 m from.
    o.start = gAppRecord.lastPositionStore == LastPositionStore::kFlash ? GetFlashStartPosition()
                                                                        : GetStartPosition();
    o.logger = std::make_unique<PositionLogger>(o.gps.get(), gAppRecord.lastPositionStore);
    o.logger->Start();
    // The map session (CreateMapData) was opened with the map, so that
    // every fatal message comes before sound and services exist.
    o.camBeeper = std::make_unique<CamBeeper>();
    o.camBeeper->Open(o.sound.get(), o.voice.get());
    o.camBeeper->SetSoundOn(1 - (o.settings->Main(Settings::kCameraSoundSwitch) != 0 ? 1 : 0));
    pgCamBeeper = o.camBeeper.get();
    // The speed-camera warner loads warn.db on its own thread; without the
    // file it stays quiet. The sound switch off silences its voice too.
    o.cameraWarner = std::make_unique<CameraWarner>();
    o.cameraWarner->SetSharedState(o.sharedState.get());
    o.cameraWarner->SetSettings(o.settings.get());
    o.cameraWarner->SetVoicePlayer(o.voice.get());
    o.cameraWarner->SetLanguage(o.voice->GetLanguageIndex());
    o.cameraWarner->Start(gAppRecord.paths.warnDb, gAppRecord.paths.warnInf, o.mapDb.get());
    if (o.settings->Main(Settings::kCameraSoundSwitch) == 1) o.cameraWarner->VoiceOff();
    o.cameraLinks = std::make_unique<CameraWarnerLinks>(o.cameraWarner.get());
    pgCameraWarner = o.cameraWarner.get();
    // Truck editions look ahead for the limits the vehicle breaks.
    if (gAppRecord.features.truck != 0) {
        o.restrictionWarner = std::make_unique<RestrictionWarner>();
        o.restrictionWarner->SetSettings(o.settings.get());
        o.restrictionWarner->SetVoicePlayer(o.voice.get());
        o.restrictionWarner->SetLanguage(o.voice->GetLanguageIndex());
        o.restrictionWarner->Start(o.mapDb.get());
        o.restrictionLinks = std::make_unique<RestrictionWarnerLinks>(o.restrictionWarner.get());
        pgRestrictionWarner = o.restrictionWarner.get();
    }
    o.tracker = std::make_unique<PositionTracker>();
    o.tracker->SetMatchConfigPath(gAppRecord.paths.matchConfig);
    {
        // Said once, since nothing else tells: a tuning file that breaks
        // off or holds a value out of range is passed over for the
        // built-in values.
        MatchParams tuning;
        DebugPrintf("map matcher tuning: %s", ReadMatchConfig(gAppRecord.paths.matchConfig, &tuning) == 1
                                                  ? gAppRecord.paths.matchConfig.c_str()
                                                  : "built-in");
    }
    o.tracker->SetCameraListener(o.cameraWarner.get());
    if (o.restrictionWarner) o.tracker->SetRestrictionListener(o.restrictionWarner.get());
    o.tracker->SetGpsSource(o.gps.get());
    pgPositionTracker = o.tracker.get();
    if (UseLargeArenas(gPlatformCode)) {
        o.smallArena = std::make_unique<MemArena>(MemArena::kSmallSize, 0);
        o.largeArena = std::make_unique<MemArena>(MemArena::kLargeSize, MemArena::kLargeBlockSize);
        pgSmallArena = o.smallArena.get();
        pgLargeArena = o.largeArena.get();
    }
    o.routeWorker = std::make_unique<RouteWorker>(PostRouteWorkerMessage, o.smallArena.get(),
                                                  o.largeArena.get());
    {
        std::lock_guard lk(UiObjectsMutex());
        pgRouteWorker = o.routeWorker.get();
    }
    o.routeCalculator = std::make_unique<RouteWorkerCalculator>(*o.routeWorker);
    // The engine reads its own fixes and roads; the restriction warner
    // becomes its route listener with the traffic warnings.
    o.prompts = std::make_unique<VoicePrompts>(o.voice.get());
    o.engine = std::make_unique<NaviEngine>();
    o.engine->SetVoicePlayer(o.prompts.get());
    o.engine->SetGpsSource(o.gps.get());
    if (const int err = o.engine->Open(false, o.mapDb.get(), o.costTables.get(), gRouteTimeScale); err != 0) {
        DebugPrintf("navigation engine: map readers not opened (error %d)", err);
    }
    o.engine->SetLanguageAndUnits(o.voice->GetLanguageIndex(), o.settings->Main(Settings::kDistanceUnit),
                                  (o.voice->CurrentVoice().units & 1) != 0);
    o.engine->SetTextLanguage(gMapLanguage);
    const bool prompts = o.settings->Main(Settings::kGuidePrompts) == 0;  // stored inverted
    o.engine->SetPromptPrefix(prompts);
    o.engine->SetStartPrompt(prompts);
    pgNaviEngine = o.engine.get();
    if (o.restrictionWarner) {
        o.restrictionWarner->SetNaviEngine(o.engine.get());
        o.engine->SetRouteListener(o.restrictionWarner.get());
    }
    o.engineClient = std::make_unique<EngineClient>(o.engine.get());
    if (gAppRecord.features.clientQueues) {
        o.clientQueue = std::make_unique<ClientQueue>();
        o.clientQueue->SetRouteHost(o.engineClient.get());
        o.clientQueue->SetSharedState(o.sharedState.get());
        o.clientQueue->SetWindowAction([](ClientAction a) {
            platform::MainWindow* w = gAppRecord.mainWindow;
            if (w == nullptr) return;
            if (a == ClientAction::kHide) w->Show(false);
            if (a == ClientAction::kFront) w->BringToFront();
            if (a == ClientAction::kQuit) {
                platform::WindowMessage close;
                close.kind = platform::WindowMessageKind::kClose;
                w->PostMessage(close);
            }
        });
        o.clientQueue->SetDestinationNotify([] {
            WndMsg msg;
            msg.type = kMsgClientDestination;
            msg.windowId = gClientWindow.load();
            if (msg.windowId != 0) WmPostMessage(&msg);
        });
        if (o.clientQueue->Start()) {
            pgClientQueue = o.clientQueue.get();
        } else {
            o.clientQueue.reset();
        }
    }
    // Music player, TMC manager and tuner: media and traffic. The player
    // is opened by the map screen's first paint.
    if (gAppRecord.features.musicPlayer != 0) {
        MediaPlayer::Config c;
        c.graphs = DecoderGraphFactory(o.sound.get());
        c.settings = o.settings.get();
        o.mediaPlayer = std::make_unique<MediaPlayer>(std::move(c));
        InstallMediaPlayer(o.mediaPlayer.get());
    }
    if (gAppRecord.features.tmc != 0) {
        o.tmcMgr = std::make_unique<TmcMgr>();
        o.tmcMgr->Start(o.mapDb.get(), o.voice.get());
        pgTmcMgr = o.tmcMgr.get();
        // A traffic file left on the card is read once, at start.
        if (!gAppRecord.paths.itisXml.empty() && platform::DeviceFs::Resolve(gAppRecord.paths.itisXml).ok()) {
            const int stored = o.tmcMgr->ImportAlertC(gAppRecord.paths.itisXml);
            DebugPrintf("traffic file: %d messages", stored);
        }
        if (gPlatformCode == 9 || gPlatformCode == 11 || gPlatformCode == 12) {
            // The module decodes by itself and reports to the main window.
            StartReceiverModule();
        } else if (!StartTmcTuner(o.tmcMgr.get(), *o.settings)) {
            // Without a tuner the program runs without TMC, the traffic
            // file's messages included.
            DebugPrintf("no tuner opened: TMC off");
            ForgetTmcManager();
            o.tmcMgr.reset();
        }
        if (o.tmcMgr) o.tmcLinks = std::make_unique<TmcLinks>(o.tmcMgr.get(), o.mapDb.get());
    } else {
        DeleteTmcTuner();
    }
    return true;
}

// Positioning and the route worker of a showcase run, at once.
void StartServices(AppObjects& o) {
    if (o.tracker) o.tracker->Start(o.mapDb.get(), o.start);
    if (o.routeWorker) {
        ContainerFile* files[1] = {o.container.get()};
        o.routeWorker->Start(files, 1, o.mapDb->layers(), o.costTables.get());
    }
}

// The map's menu opens the main menu on the program's objects; its exit
// entry ends the program as a quit does.
Page* MakeMainMenuPage(const MapScreen::PageRequest&) { return new MainMenuPage(nullptr); }
// The map's music button opens the player's page through the menu's table.
Page* MakeMapMusicPage(const MapScreen::PageRequest&) {
    MenuPageRequest r;
    r.target = "Mp3PlayerPage";
    return MakeMenuPage(r);
}

Page* MakeMapTrafficPage(const MapScreen::PageRequest&) {
    MenuPageRequest r;
    r.target = "TmcEventPage";
    return MakeMenuPage(r);
}

void InstallMainMenu(AppObjects& o) {
    MainMenuServices m;
    m.engine = o.engine.get();
    m.worker = o.routeWorker.get();
    m.plan = o.routePlan.get();
    m.ownRoute = o.ownRoute.get();
    m.state = o.sharedState.get();
    m.settings = o.settings.get();
    m.db = o.mapDb.get();
    m.lastRoute = o.lastRoute.get();
    // Home and office as the favourites keep them; none while no map
    // screen holds the store.
    m.homeOffice = [](bool home, HomeOfficeEntry* out) {
        FavPlace place;
        if (pgFavouriteMgr == nullptr || out == nullptr) return false;
        if ((home ? pgFavouriteMgr->GetHome(&place) : pgFavouriteMgr->GetOffice(&place)) == 0 || place.valid == 0) {
            return false;
        }
        out->name = std::u16string(place.name.View());
        out->nameLength = static_cast<uint8_t>(place.name.Length());
        out->point = place.position;
        out->regionCode = 0;
        out->flags = {};
        return true;
    };
    m.quit = [] { RequestAppStop(); };
    SetMainMenuServices(std::move(m));
    RegisterMenuPages();
    MapScreen::SetPageMaker(MapScreen::PageKind::kMainMenu, &MakeMainMenuPage);
    MapScreen::SetPageMaker(MapScreen::PageKind::kMusicPlayer, &MakeMapMusicPage);
    MapScreen::SetPageMaker(MapScreen::PageKind::kTrafficList, &MakeMapTrafficPage);
}

void UninstallMainMenu() {
    MapScreen::SetPageMaker(MapScreen::PageKind::kMainMenu, nullptr);
    MapScreen::SetPageMaker(MapScreen::PageKind::kMusicPlayer, nullptr);
    MapScreen::SetPageMaker(MapScreen::PageKind::kTrafficList, nullptr);
    SetMainMenuServices({});
    ResetMenuPageMakers();
}

// What the route and destination screens use, their pages in the page
// table, and the map screen's calculation pages. The renderer comes with
// the map screen (null before it and in a showcase).
void InstallRouteScreens(AppObjects& o, MapRenderer* renderer) {
    RoutePageServices r;
    r.worker = o.routeCalculator.get();
    r.engine = o.engine.get();
    r.db = o.mapDb.get();
    r.settings = o.settings.get();
    r.state = o.sharedState.get();
    r.plan = o.routePlan.get();
    r.ownRoute = o.ownRoute.get();
    r.costTables = o.costTables.get();
    r.gps = o.gps.get();
    r.renderer = renderer;
    r.clientQueue = o.clientQueue.get();
    r.store = o.store.get();
    r.recentDest = o.recentDest.get();
    r.lastRoute = o.lastRoute.get();
    r.recentSearches = o.recentSearches.get();
    SetRoutePageServices(r);
    InstallRouteCalcPages();
    RegisterDestinationPages();
    RegisterRouteGuidePage();
    RegisterRouteSummaryPages();
    RegisterRouteMenuPages();
    RegisterRouteDemoPage();
    SetRouteDemoWarners(o.cameraLinks.get(), o.restrictionLinks.get());
    RegisterDetourPages();
    RegisterRouteOptionsPage();
    RegisterRoutePlanPages();
    RegisterOwnRoutePages();
    // A client's point on the map and a point picked on the browse map open
    // the position page.
    MapScreen::SetPageMaker(MapScreen::PageKind::kPosition, &MakeMapScreenPositionPage);
    MapScreen::SetBrowseOpener(GetDestinationBrowseOpener());
}

// In reverse; the page makers go with the menu's (one table).
void UninstallRouteScreens() {
    MapScreen::SetBrowseOpener(nullptr);
    MapScreen::SetPageMaker(MapScreen::PageKind::kPosition, nullptr);
    SetRouteCalcPages(nullptr);
    SetRoutePageServices({});
    // The warner links go with the application's objects.
    SetRouteDemoWarners(nullptr, nullptr);
}

// The layer of the chosen POI set on the map: the set page and the guide
// page put their open set on the map through it. It outlives the renderer.
PoiSetLayerOpener& PoiSetLayers() {
    static PoiSetLayerOpener opener(&UserPoiSets(), &GuidePoiSets());
    return opener;
}

// The map screen, at the last saved position; positioning and the route
// worker start when its start-up notice has closed. A showcase run shows
// a plain screen and starts them at once.
Widget* ShowFirstScreen(Display& display, AppObjects& o) {
    if (ShowcaseSet()) {
        InstallRouteScreens(o, nullptr);
        auto* plain = new PlainScreen(display.Width(), display.Height());
        plain->Show();
        StartServices(o);
        return plain;
    }
    MapScreenServices services;
    services.db = o.mapDb.get();
    services.engine = o.engine.get();
    services.tracker = o.tracker.get();
    services.worker = o.routeWorker.get();
    services.container = o.container.get();
    services.costTables = o.costTables.get();
    services.plan = o.routePlan.get();
    services.ownRoute = o.ownRoute.get();
    services.state = o.sharedState.get();
    services.settings = o.settings.get();
    // The category page's icons: the map shows the same.
    services.mainCategoryIcons = PoiCategoryIconTable().subspan(kPoiIconRunA, kPoiIconRunC - kPoiIconRunA);
    services.groupCategoryIcons = PoiCategoryIconTable().subspan(kPoiIconRunB);
    services.pages = gMapScreenPages;
    services.pages.startBlocked = OnStartBlocked;
    // The favourites store (pgFavouriteMgr) lives with the map screen.
    services.favourites = [](Surface* s) { return MakeMapScreenFavourites(s); };
    // The places along the route are searched from the route ahead: the
    // screen's own route work waits while that search runs.
    services.routeWorkHeld = [] { return pgNearbyCollector != nullptr && pgNearbyCollector->IsBusy(); };
    if (o.cameraLinks) {
        services.cameraPoints = o.cameraLinks.get();
        services.cameraBrowse = o.cameraLinks.get();
        services.roadLimits = o.cameraLinks.get();
    }
    // A tap on the browse map lists the map's points and the mounted POI
    // set's around it, read on the user-interface thread's own readers.
    MapDb* db = o.mapDb.get();
    services.nearbyFeatures = [db] { return app::OpenBrowseFeatures(db); };
    services.nearbyPois = [db] { return app::OpenBrowsePois(db); };
    InstallMainMenu(o);
    // A view asked for on the command line is the map layout setting of
    // this run: every map that follows the setting shows it.
    if (gStartViewMode >= 0 && o.settings) o.settings->SetMapLayout(static_cast<uint8_t>(gStartViewMode));
    auto* screen = new MapScreen(&display, display.Width(), display.Height(), o.start, std::move(services),
                                 MapScreenOptionsFromSettings(*o.settings));
    if (screen->mapRenderer() != nullptr) screen->mapRenderer()->SetExtraLayerOpener(&PoiSetLayers());
    // The warner's events go to this screen; it enables the warner once its
    // services start.
    if (o.cameraWarner) {
        WndMsg alert;
        alert.type = kMsgCameraAlertOver;
        alert.windowId = screen->windowId();
        o.cameraWarner->SetAlertTemplate(alert);
        o.cameraWarner->SetPauseTemplate(alert);
        MapScreen::WarningServices warnings;
        warnings.cameras = o.cameraLinks.get();
        warnings.restrictions = o.restrictionLinks.get();
        warnings.tmc = o.tmcLinks.get();
        screen->SetWarningServices(std::move(warnings));
    }
    if (o.restrictionWarner) {
        WndMsg alert;
        alert.windowId = screen->windowId();
        o.restrictionWarner->SetAlertTemplate(alert);
        o.restrictionWarner->SetPauseTemplate(alert);
    }
    InstallRouteScreens(o, screen->mapRenderer());
    // The reroute and restriction prompts in the card's voice; the last
    // route it offers again at start-up.
    MapScreen::RouteHandlerServices handlers;
    handlers.voice = o.prompts.get();
    handlers.lastRoute = o.lastRoute.get();
    screen->SetRouteHandlerServices(std::move(handlers));
    screen->Show();
    return screen;
}

// A script's shot or state step waits until the user-interface thread has
// handled every message queued before it and presented the frame. The
// marker is a paint of the root window with a size no real paint has: as a
// paint it is queued behind every other message, paints included; when it
// is taken with more queued behind it (paints the earlier ones caused), it
// goes round again. The window thread waits for it but never holds a lock
// the user-interface thread needs.
struct UiSettle {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;  // the loop will take the markers
    uint32_t posted = 0;
    uint32_t settled = 0;  // the last marker taken with nothing behind it
};
UiSettle gUiSettle;
constexpr int32_t kSettleMarkerSize = -1;
// Only a hung user-interface thread takes this long; the step then goes on.
constexpr auto kSettleGuard = std::chrono::minutes(3);

int32_t OnSettleMarker(void* user, const WndMsg& msg, intptr_t) {
    if (msg.windowId != kRootWindowId || msg.x != kSettleMarkerSize || msg.y != kSettleMarkerSize) return 0;
    auto* mgr = static_cast<WndMgr*>(user);
    if (mgr->Queue().HasMessages()) {
        mgr->PostMessage(msg);
        return 0;
    }
    mgr->Flush();
    {
        std::lock_guard lk(gUiSettle.m);
        gUiSettle.settled = std::max(gUiSettle.settled, msg.param1);
    }
    gUiSettle.cv.notify_all();
    return 0;
}

int32_t OnAttachHostVolume(void* user, const WndMsg&, intptr_t) {
    AttachHostVolume(*static_cast<Settings*>(user));
    return 0;
}

void SettleUi() {
    uint32_t number = 0;
    {
        std::lock_guard lk(gUiSettle.m);
        if (!gUiSettle.open) return;
        number = ++gUiSettle.posted;
    }
    {
        std::lock_guard lk(UiObjectsMutex());
        if (pgWndMgr == nullptr) return;
        WndMsg marker;
        marker.type = MSG_PAINT;
        marker.windowId = kRootWindowId;
        marker.param1 = number;
        marker.x = kSettleMarkerSize;
        marker.y = kSettleMarkerSize;
        if (pgWndMgr->PostMessage(marker) == 0) return;
    }
    std::unique_lock lk(gUiSettle.m);
    if (gUiSettle.cv.wait_for(lk, kSettleGuard, [number] { return !gUiSettle.open || gUiSettle.settled >= number; })) {
        return;
    }
    lk.unlock();
    std::string queued;
    {
        std::lock_guard ui(UiObjectsMutex());
        if (pgWndMgr != nullptr) {
            for (const WndMsg& m : pgWndMgr->Queue().Snapshot()) queued += " " + std::to_string(m.type);
        }
    }
    std::fprintf(stderr, "tavrin: the input before script step marker %u was not handled in %lld s; queued:%s\n",
                 number, static_cast<long long>(std::chrono::seconds(kSettleGuard).count()),
                 queued.empty() ? " nothing" : queued.c_str());
    std::fflush(stderr);
}

bool WaitRouteWorkerIdle() {
    // The input before the step first: it may post the requests waited for.
    SettleUi();
    auto busyNow = [](bool* noWorker) {
        bool busy = false;
        {
            std::lock_guard lk(UiObjectsMutex());
            if (pgRouteWorker == nullptr) {
                *noWorker = true;
                return false;
            }
            busy = pgRouteWorker->Busy();
            // A frame being drawn: the maps' points are found on the last
            // frame shown, so a step after this one meets the map as drawn.
            busy = busy || (pgMapRenderer != nullptr && pgMapRenderer->IsBusy());
        }
        // A demonstration drive runs to its end: the step after it meets
        // the end's message. A plan's next leg waits for its progress
        // page's paint between two results, while the worker is idle.
        return busy || search::AnyListWorkerBusy() || NearbyCollector::AnyBusy() ||
               RouteDemoMap::AnyDriveUnfinished() || AnyRouteRequestWaiting();
    };
    // The workers wake nobody when they end: the step looks again shortly,
    // for as long as a hung program would take. A result handled while
    // settling may start the next calculation (a plan's next leg): then
    // the wait goes on.
    const auto until = std::chrono::steady_clock::now() + kSettleGuard;
    for (;;) {
        bool noWorker = false;
        while (busyNow(&noWorker)) {
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (noWorker) return false;
        const bool late = std::chrono::steady_clock::now() > until;
        SettleUi();
        if (late) {
            std::fprintf(stderr,
                         "tavrin: the route calculation, list search, nearby search, demonstration or map frame did not end in %lld s\n",
                         static_cast<long long>(std::chrono::seconds(kSettleGuard).count()));
            break;
        }
        // Only a calculation started while settling keeps the step waiting
        // (the map's frames come and go with every fix).
        bool calculating = AnyRouteRequestWaiting();
        {
            std::lock_guard lk(UiObjectsMutex());
            calculating = calculating || (pgRouteWorker != nullptr && pgRouteWorker->Busy());
        }
        if (!calculating) break;
    }
    return true;
}

void SetUiSettleOpen(bool open) {
    {
        std::lock_guard lk(gUiSettle.m);
        gUiSettle.open = open;
    }
    gUiSettle.cv.notify_all();
}

int32_t OnClientDestination(void* user, const WndMsg&, intptr_t) {
    auto* takeUp = static_cast<ClientTakeUp*>(user);
    if (platform::GetHostConfig().clientAccept) takeUp->TakeUp();
    return 1;
}

int32_t OnClientRoute(void* user, const WndMsg& msg, intptr_t) {
    static_cast<ClientTakeUp*>(user)->OnRouteResult(msg.PayloadAs<Route>());
    return 1;
}

// The map screen takes input only once it has handled its first paint,
// which opens its start-up page (the notice, or what blocks the start).
// Paints wait behind every other message, so a script step counted from
// before that paint would reach the screen ahead of the page, and a tap
// meant for the notice would be lost however long the start took.
int32_t StartScriptAfterFirstPaint(void* user, const WndMsg&, intptr_t) {
    auto* screen = static_cast<Widget*>(user);
    screen->RemoveMessageHook(MSG_PAINT, user, &StartScriptAfterFirstPaint, 0);
    if (gAppRecord.mainWindow != nullptr) gAppRecord.mainWindow->StartScript();
    return 0;
}

// The reverse of the creation, each thread joined before what it uses
// goes: the widgets first (the map screen closes its readers there), the
// positioning thread before the logger, the GPS receiver and the shared
// state they write, the client queue and the engine before the shared
// state, the route worker before its arenas, the map session before its
// container; the window manager outlives every thread that posts to it.
void DeleteAll(AppObjects& o) {
    if (o.registry) o.registry->DestroyAll();
    if (gMenuImageSet >= 0) CloseImageSet(gMenuImageSet);
    if (gCommonImageSet >= 0) CloseImageSet(gCommonImageSet);
    gMenuImageSet = -1;
    gCommonImageSet = -1;
    gClientWindow.store(0);
    o.takeUp.reset();
    // The stores, in reverse of their making. They save nothing by
    // themselves: what changed was saved by the page that changed it.
    DeleteObject("pgRecentSearches", pgRecentSearches, o.recentSearches);
    LastRoute* lastRoute = o.lastRoute.get();
    DeleteObject("pgLastRoute", lastRoute, o.lastRoute);
    RecentDestList* recentDest = o.recentDest.get();
    DeleteObject("pgRecentDest", recentDest, o.recentDest);
    DeleteObject("pgPositionTracker", pgPositionTracker, o.tracker);
    // Its thread may be waiting for the voice player: the destructor wakes
    // and joins it, long before the player goes.
    DeleteObject("pgCameraWarner", pgCameraWarner, o.cameraWarner);
    o.cameraLinks.reset();
    // The engine still runs: it must not hand routes to a warner that is
    // going.
    if (o.engine) o.engine->SetRouteListener(nullptr);
    DeleteObject("pgRestrictionWarner", pgRestrictionWarner, o.restrictionWarner);
    o.restrictionLinks.reset();
    // The beeper's thread writes to the sound output: it is joined here,
    // long before the output goes.
    DeleteObject("pgCamBeeper", pgCamBeeper, o.camBeeper);
    DeleteObject("pgRoutePlan", pgRoutePlan, o.routePlan);
    DeleteObject("pgOwnRoute", pgOwnRoute, o.ownRoute);
    if (o.planView) {
        o.planView->Close();
        o.planView.reset();
    }
    // The client channel reaches the engine: it goes first.
    DeleteObject("pgClientQueue", pgClientQueue, o.clientQueue);
    // The tracking thread is joined here, before the receiver it reads, the
    // voice player it speaks through and the map session of its readers.
    DeleteObject("pgNaviEngine", pgNaviEngine, o.engine);
    o.engineClient.reset();
    o.prompts.reset();
    // Music player; tuner driver; TMC manager. The driver's reader hands
    // messages to the manager: it goes first, even while the window still
    // runs. The manager's alert thread speaks through the voice player,
    // which goes later. The player leaves only once the window's and the
    // sound output's threads are out of it.
    if (o.mediaPlayer) {
        DebugPrintf("Before delete pgMediaPlayer");
        InstallMediaPlayer(nullptr);
        o.mediaPlayer.reset();
    }
    DeleteTmcTuner();
    o.tmcLinks.reset();
    ForgetTmcManager();
    DeleteObject("pgTmcMgr", pgTmcMgr, o.tmcMgr);
    if (o.logger) {
        DebugPrintf("Before delete position logger");
        o.logger.reset();
    }
    {
        std::lock_guard lk(UiObjectsMutex());
        pgGpsReceiver = nullptr;
    }
    DeleteObject("pgGpsReceiver", pgGpsReceiver, o.gps);
    DeleteObject("pgSharedState", pgSharedState, o.sharedState);
    o.routeCalculator.reset();
    {
        // The window thread's idle step reads it under this lock.
        std::lock_guard lk(UiObjectsMutex());
        pgRouteWorker = nullptr;
    }
    DeleteObject("pgRouteWorker", pgRouteWorker, o.routeWorker);
    DeleteObject("8 MB arena", pgSmallArena, o.smallArena);
    DeleteObject("16 MB arena", pgLargeArena, o.largeArena);
    DeleteObject("pgMapDb", pgMapDb, o.mapDb);
    SetClickSoundHook(nullptr);
    DeleteObject("pgVoicePlayer", pgVoicePlayer, o.voice);
    DeleteObject("pSoundImp", pSoundImp, o.sound);
    if (o.textTable && pgTextTable != nullptr) {
        DebugPrintf("Before delete pgTextTable");
        FreeTextTable();
    }
    DeleteObject("pgSettings", pgSettings, o.settings);
    DeleteObject("pgUserDataStore", pgUserDataStore, o.store);
    if (o.registry) {
        DebugPrintf("Before delete pgWidgetRegistry");
        o.registry.reset();
        pgWidgetRegistry = nullptr;
    }
    if (o.wndMgr) {
        std::lock_guard lk(UiObjectsMutex());
        WmDetach();
        pgWndMgr = nullptr;
    }
    ForgetFrontFrame();
    if (o.wndMgr) DebugPrintf("Before delete pgWndMgr");
    o.wndMgr.reset();
    o.screenSurface.reset();
    const RouteCostTables* tables = pgRouteCostTables;
    DeleteObject("pgRouteCostTables", tables, o.costTables);
    pgRouteCostTables = nullptr;
    DeleteObject("gMapContainer", gMapContainer, o.container);
    // The point-of-interest set lists.
}

void RunApplication(Display& display) {
    AppObjects o;
    if (gAppRecord.features.earlyLogo) ShowLogoScreen(display);
    // Stores and texts.
    o.store = std::make_unique<UserDataStore>();
    o.store->Open(gAppRecord.paths.saveExt, gAppRecord.paths.saveBext);
    pgUserDataStore = o.store.get();
    o.settings = std::make_unique<Settings>(o.store.get(), 88, 98, 6, 5241, gAppRecord.features.editionQumar, 1,
                                            gAppRecord.backlightSteps, gAppRecord.features.brightDay);
    pgSettings = o.settings.get();
    if (!o.settings->Load()) o.settings->SetDefaults();
    if (gAppRecord.features.phoneLink && gAppRecord.callbacks.startPhoneLink) {
        gAppRecord.callbacks.startPhoneLink();
    }
    SetUiLanguage(o.settings->Main(Settings::kLanguage));
    o.textTable = true;
    // The volume: the host's on the platform that keeps its own, else ours.
    if (gPlatformCode == -5) {
        o.settings->SetVolume(static_cast<uint8_t>(std::clamp<int32_t>(10 * GetOemVolume(), 0, 255)));
    } else if (gPlatformCode != 3 && gPlatformCode != 8) {
        SetVolumeMute(false);
        SetVolumeLevel(o.settings->Main(Settings::kVolume));
    }

    // Every map reader the program opens finds its parts registered.
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    if (OpenMapFile(display, o) && CreateMapData(display, o)) {
        SetMapOrigin(gMapOriginX, gMapOriginY);
        ConfigureLibrariesForMap();
        const uint8_t modeByte = o.settings->Main(Settings::kDisplayMode);
        const bool modeValid = o.settings->DisplayModeValid();
        if (gAppRecord.features.backlight) {
            const int level = StartBacklightLevel(modeByte, modeValid, o.settings->Main(Settings::kDayBrightness),
                                                  o.settings->Main(Settings::kNightBrightness));
            DebugPrintf("backlight at start: level %d (display mode %d)", level,
                        StartDisplayMode(modeByte, modeValid));
            SetBacklightLevel(level);
        }

        o.sound = std::make_unique<SoundImp>(CreateAudioDevice(), SoundOutputConfigFromProfile());
        o.sound->SetActivityCallback(OnMediaFocus);
        pSoundImp = o.sound.get();
        o.voice = std::make_unique<VoicePlayer>(VoicePlayerConfigFromProfile());
        o.voice->AttachSoundOutput(o.sound.get());
        o.voice->OpenArchive(gAppRecord.paths.voiceArc, o.settings->Main(Settings::kVoice));
        pgVoicePlayer = o.voice.get();
        // The stored byte is inverted: 0 means on.
        o.voice->SetTouchBeepOn(o.settings->Main(Settings::kTouchBeep) == 0);
        SelectLanguageAndVoice(*o.voice);
        SetClickSoundHook(PlayTouchBeep);
        gRegionIsGb = MapRegion() == "gb" ? 1 : 0;
        ShowSplashText(display, nullptr);

        o.sharedState = std::make_unique<SharedState>();
        pgSharedState = o.sharedState.get();
        if (CreateSubsystems(o)) {
            if (const int day = StartDayFlag(modeByte, modeValid); day >= 0) {
                o.sharedState->dayFlag.store(static_cast<uint8_t>(day));
            }
            DebugPrintf("day flag at start: %d (display mode %d)", o.sharedState->dayFlag.load(),
                        StartDisplayMode(modeByte, modeValid));
            // The window manager draws straight into the display's back
            // buffer; presenting is the window thread's job. The screens
            // start on a cleared buffer, not on the start-up picture.
            {
                std::lock_guard lk(DisplayDrawMutex());
                std::fill_n(display.Pixels(), static_cast<size_t>(display.Width()) * display.Height(),
                            uint16_t{0});
            }
            o.screenSurface = std::make_unique<Surface>();
            Surface& screen = *o.screenSurface;
            screen.Attach(DisplayTextContext(), display.Pixels(), display.Width(), display.Height(),
                          display.PitchBytes(), 0, 0);
            platform::MainWindow* window = gAppRecord.mainWindow;
            o.wndMgr = std::make_unique<WndMgr>();
            WndMgr* mgr = o.wndMgr.get();
            o.wndMgr->Init(
                [&display, window, mgr](bool busyOn, int32_t busyX, int32_t busyY) {
                    TakeFrontFrame(display, mgr->Busy(), busyOn, busyX, busyY);
                    if (IsWindowThread()) {
                        ShowFrontFrame();
                    } else if (window != nullptr) {
                        window->Invalidate();
                    }
                },
                &screen);
            RegisterRoutePayloads(*o.wndMgr);
            o.registry = std::make_unique<WidgetRegistry>();
            o.registry->AddMsgHook(MSG_PAINT, o.wndMgr.get(), &OnSettleMarker, 0);
            o.registry->AddMsgHook(kMsgAttachHostVolume, o.settings.get(), &OnAttachHostVolume, 0);
            SetUiSettleOpen(true);
            if (window != nullptr) window->SetSettleHook(&SettleUi);
            {
                std::lock_guard lk(UiObjectsMutex());
                pgWndMgr = o.wndMgr.get();
                WmAttach(o.wndMgr.get());
                if (gStopRequested) PostQuitToUi();
            }
            gScreenWidth = display.Width();
            gScreenHeight = display.Height();
            gMenuImageSet = OpenImageSet("MENU");
            gCommonImageSet = OpenImageSet("COMMON");
            Widget* screenWidget = ShowFirstScreen(display, o);
            if (o.clientQueue) {
                ClientTakeUp::Wiring w;
                w.queue = o.clientQueue.get();
                w.worker = o.routeWorker.get();
                w.installer = o.engineClient.get();
                w.db = o.mapDb.get();
                // Off the road the route starts where the program started:
                // the stores are read once, at start-up, since a second read
                // would move the logger's last logged point back.
                w.position = [start = o.start] {
                    MatchedPosition m;
                    if (pgPositionTracker != nullptr && pgPositionTracker->GetMatchedPosition(&m) != 0 &&
                        m.matchType > 0) {
                        return MapPoint{m.x, m.y};
                    }
                    return start;
                };
                if (!o.settings->GetCurrentProfileMetric(&w.vehicle)) w.vehicle.classCode = kNoVehicleClass;
                if (const MapHeader* header = GetMapHeader(o.mapDb.get())) {
                    w.vehicle.format = static_cast<uint8_t>(header->mapType());
                }
                w.windowId = screenWidget->windowId();
                w.resultType = kMsgRouteCalculated;
                o.takeUp = std::make_unique<ClientTakeUp>(w);
                screenWidget->AddMessageHook(kMsgClientDestination, o.takeUp.get(), OnClientDestination, 0);
                screenWidget->AddMessageHook(kMsgRouteCalculated, o.takeUp.get(), OnClientRoute, 0);
                gClientWindow.store(screenWidget->windowId());
                // A destination that came before the hooks.
                if (o.clientQueue->pending()) OnClientDestination(o.takeUp.get(), WndMsg{}, 0);
            }
            std::unique_ptr<DriveSession> drive;
            if (auto* mapScreen = dynamic_cast<MapScreen*>(screenWidget)) {
                DriveSession::Wiring w;
                w.screen = mapScreen;
                w.display = &display;
                w.db = o.mapDb.get();
                w.worker = o.routeWorker.get();
                w.installer = o.engineClient.get();
                w.engine = o.engine.get();
                w.tracker = o.tracker.get();
                w.gps = o.gps.get();
                w.state = o.sharedState.get();
                if (!o.settings->GetCurrentProfileMetric(&w.vehicle)) w.vehicle.classCode = kNoVehicleClass;
                if (const MapHeader* header = GetMapHeader(o.mapDb.get())) {
                    w.vehicle.format = static_cast<uint8_t>(header->mapType());
                }
                w.replay = static_cast<GpsLogReplay*>(gDriveRequest.replay);
                DriveOptions d;
                for (const auto& [lat, lon] : gDriveRequest.stops) {
                    MapPoint p;
                    DegreesToMap(lon, lat, &p);
                    d.stops.push_back(p);
                }
                d.shotsDir = gDriveRequest.shotsDir;
                drive = std::make_unique<DriveSession>(w, std::move(d));
                drive->Attach();
                gStateWindow.store(mapScreen->windowId());
            }
            if (gPlatformCode == -5) NotifyNaviStatus(1);
            OpenShowcase();
            DebugPrintf("application thread: window manager ready (%dx%d)", display.Width(),
                        display.Height());
            LogGlobalPointers("while running");
            if (window != nullptr) {
                window->Invalidate();
                if (dynamic_cast<MapScreen*>(screenWidget) != nullptr) {
                    screenWidget->AddMessageHook(MSG_PAINT, screenWidget, &StartScriptAfterFirstPaint, 0);
                } else {
                    window->StartScript();
                }
            }

            RunMessageLoop(o.registry.get());
            UninstallRouteScreens();
            UninstallMainMenu();
            SetUiSettleOpen(false);
            if (window != nullptr) window->SetSettleHook(nullptr);
            gStateWindow.store(0);
            drive.reset();
            gShuttingDown.store(1);
            DebugPrintf("application thread: message loop ended");
        }
    }
    DeleteAll(o);
    LogGlobalPointers("after shut-down");
}

}  // namespace

bool WaitRouteCalculations() { return WaitRouteWorkerIdle(); }

uint32_t AppThreadProc(void* arg) {
    auto* display = static_cast<Display*>(arg);
    if (display != nullptr) {
        RunApplication(*display);
    }
    if (gAppRecord.mainWindow != nullptr) {
        gAppRecord.mainWindow->Destroy();
    }
    return 0;
}

}  // namespace nav::app
