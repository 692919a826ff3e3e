// The map screen's pen, keys and pages: the items over the map, the touch
// zones of the map and the information bar, the button bar's actions, the
// zoom, the volume bar's timer, the notice key, and the pages opened over
// the map with the callbacks that give it back.
#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/render/map_renderer.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/nearby_objects.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/notice_page.h"
#include "nav/screens/map/placeholder_page.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/client_queue.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"
#include "screen_images.h"

namespace nav {

namespace {

// From this scale level on a change of the view mode keeps the scale;
// coarser views move to this level's scale.
constexpr int kViewModeMinLevel = 7;
// Zoom() stops here on the way in and at one of the two coarsest scales on the way out. A smaller
// number is a closer view, so "finest" is the lower bound.
constexpr uint32_t kFinestScale = 2500;
constexpr uint32_t kTiltedCoarsestScale = 100000;
constexpr uint32_t kFlatCoarsestScale = 10000000;
// Asks whether to go on to the plan's next stop.
constexpr int32_t kNextStopQuestionText = 36;

// ---- The page table ----

Page* MakeMainMenu(const MapScreen::PageRequest&) { return new PlaceholderPage("MainMenuPage", "Main menu"); }
Page* MakeMusicPlayer(const MapScreen::PageRequest&) {
    return new PlaceholderPage("Mp3PlayerPage", "Music player");
}
Page* MakeTrafficList(const MapScreen::PageRequest&) {
    return new PlaceholderPage("TmcEventPage", "Traffic messages");
}
Page* MakePosition(const MapScreen::PageRequest&) { return new PlaceholderPage("PositionPage", "Position"); }
// The browse page opens on the view the map had: OpenMapPage fills the request with the point, the
// scale and the heading of that moment, and all three go into the arguments unchanged.
Page* MakeMapBrowse(const MapScreen::PageRequest& r) {
    MapBrowseArgs args;
    args.mode = kBrowseModeMapScreen;
    args.centre = r.point;
    args.scale = r.scale;
    args.heading = r.heading;
    return new CtrlHostPage(nullptr, args);
}

// A kind's numeric value is its index here, so the order of the entries must stay the order of the
// PageKind values. A new kind needs its maker at the matching place.
constexpr std::array<MapScreen::PageMaker, MapScreen::kPageKinds> kBuiltInPages = {
    &MakeMainMenu, &MakeMusicPlayer, &MakeTrafficList, &MakePosition, &MakeMapBrowse};
// The table OpenMapPage reads. It starts as a copy of the built-in one, which stays untouched so
// that a single entry can be put back later.
std::array<MapScreen::PageMaker, MapScreen::kPageKinds> gPageMakers = kBuiltInPages;

// Gives the index 0 to 2 of the volume bar's button under the point, or -1 for none. The button
// rectangles are relative to the bar's corner, so the point is shifted first: with the bar at x
// 100, a pen at x 130 is tested as 30.
int32_t FirstButton(const VolumeBarItem& v, int32_t x, int32_t y) {
    if (!PointInRect({v.x(), v.y(), v.width(), v.height()}, x, y)) return -1;
    for (int i = 0; i < 3; ++i) {
        if (PointInRect(v.button(i), x - v.x(), y - v.y())) return i;
    }
    return -1;
}

}  // namespace

// Replaces one page's maker and hands back the one before, so a caller can restore it afterwards.
// Null brings back the built-in maker, which keeps every entry callable. The kind is used directly
// as an index and must be below kPageKinds.
MapScreen::PageMaker MapScreen::SetPageMaker(PageKind kind, PageMaker maker) {
    const auto i = static_cast<size_t>(kind);
    const PageMaker previous = gPageMakers[i];
    gPageMakers[i] = maker != nullptr ? maker : kBuiltInPages[i];
    return previous;
}

namespace {

BrowseOpener* gBrowseOpener = nullptr;

}  // namespace

// Only the pointer is kept, for all screens together. The opener has to live as long as it is
// installed; null takes it out again.
void MapScreen::SetBrowseOpener(BrowseOpener* opener) { gBrowseOpener = opener; }

// The browse control's readers and factory, on the screen's renderer and
// roads, for a program that registered none of its own.
struct MapScreen::BrowseSupport {
    // Hands each page of the controls to the opener the program installed
    // at the time of the open.
    class InstalledOpener final : public BrowseOpener {
    public:
        void Open(const BrowsePageRequest& request, BrowsePageClosedFn closed, void* user) override {
            if (gBrowseOpener != nullptr) {
                gBrowseOpener->Open(request, closed, user);
            } else {
                // Without an opener the callback runs before Open returns, so the caller still
                // hears that its page is over but must be ready for that inside its own call.
                closed(user, true);
            }
        }
    };

    // Every current traffic message, read when a control is made: the
    // screen's link to the traffic manager comes after the screen itself.
    // The browse map marks the messages the map screen's filter hides too.
    class ScreenTraffic final : public TrafficMessageSource {
    public:
        explicit ScreenTraffic(const MapScreen* screen) : screen_(screen) {}
        std::vector<TrafficMessageItem> GetActiveMessages() override {
            std::vector<TrafficMessageItem> items;
            TmcLink* tmc = screen_->warnings_.tmc;
            // Until the traffic link is set the list is simply empty. Later only the point and the
            // event class of each message are passed on.
            if (tmc == nullptr) return items;
            std::vector<TmcEvent> active;
            tmc->AllActiveMessages(&active);
            items.reserve(active.size());
            for (const TmcEvent& e : active) items.push_back(TrafficMessageItem{e.point, e.eventClass});
            return items;
        }

    private:
        const MapScreen* screen_;
    };

    // Opens the nearby readers for the controls that search and lets them
    // go when the last of those closes: the POI set pages replace the map's
    // extra file while no such control is open, and no stream may stay on
    // the file they replace.
    class SearchingFactory final : public MapControlFactory {
    public:
        explicit SearchingFactory(BrowseSupport* b) : b_(b) {}
        HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                                         const MapBrowseArgs& args) override {
            // A control that does not search needs no readers and goes straight to the real
            // factory, without touching the count of searchers.
            if (!args.searchEnabled) return b_->factory->CreateMapBrowse(parent, x, y, width, height, args);
            // The readers are opened first, so that the context already points at them while the
            // control is being made.
            b_->OpenNearby();
            HostedMapBrowse* c = b_->factory->CreateMapBrowse(parent, x, y, width, height, args);
            if (c == nullptr || c->widget() == nullptr) {
                // No destroy message will come from a control that was not made, so the count
                // taken above is given back here. Otherwise it would never reach zero and the
                // files would stay open.
                b_->CloseNearby();
                return c;
            }
            // This hook is the counterpart of OpenNearby for a control that was made. It carries
            // the support object itself, which therefore has to outlive the control.
            c->widget()->AddMessageHook(MSG_DESTROY, b_, &BrowseSupport::OnSearchingClosed, 0);
            return c;
        }
        Widget* CreatePointView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                                MapPoint centre, uint32_t scale, int32_t heading) override {
            return b_->factory->CreatePointView(parent, x, y, width, height, centre, scale, heading);
        }

    private:
        BrowseSupport* b_;
    };

    explicit BrowseSupport(const MapScreen* screen) : traffic(screen), searching(this) {}

    // The map's points, then its POI set; the POI set is not tried when
    // the map's points do not open.
    void OpenNearby() {
        // Only the first searching control opens the readers; later ones share them. With two
        // controls the count goes 1, 2, then 1, 0 as they close, and CloseNearby drops the readers
        // at the last step only.
        if (searchers++ > 0) return;
        // An empty maker, or one that returns null, leaves the reader null, and the context then
        // carries null for it too.
        features = makeFeatures ? makeFeatures() : nullptr;
        pois = features && makePois ? makePois() : nullptr;
        context.features = features.get();
        context.pois = pois.get();
    }
    void CloseNearby() {
        // The first test keeps a surplus call from taking the count below zero. The second leaves
        // the readers alone while another searching control is open.
        if (searchers == 0 || --searchers > 0) return;
        // The context lets go of the readers before they are destroyed, so it holds no pointer to
        // a dead one. They then go in the reverse of the order in which they were opened.
        context.features = nullptr;
        context.pois = nullptr;
        pois.reset();
        features.reset();
    }
    static int32_t OnSearchingClosed(void* user, const WndMsg&, intptr_t) {
        static_cast<BrowseSupport*>(user)->CloseNearby();
        return 0;
    }

    InstalledOpener opener;
    ScreenTraffic traffic;
    TileIndex tiles;
    LinkNameLayer names;
    RoadNameLayer roadNames;
    RoadGeometry geometry;
    // The countries of nearby objects' phone numbers.
    LinkPlaceLayer places;
    PlaceTable placeTable;
    // Own-route drawing asks for the vehicle PIN once per run at most; a
    // vehicle page opened behind it clears the flag again.
    bool pinEntered = false;
    std::function<std::unique_ptr<NearbyFeatureReader>()> makeFeatures;
    std::function<std::unique_ptr<NearbyPoiReader>()> makePois;
    std::unique_ptr<NearbyFeatureReader> features;
    std::unique_ptr<NearbyPoiReader> pois;
    int searchers = 0;  // open controls that search
    // Filled by InstallInputHooks, largely with pointers to the members above and to the screen's
    // own objects. The struct must therefore not be copied or moved once this is set; it lives on
    // the heap and only its owning pointer changes hands.
    BrowseContext context;
    std::unique_ptr<BrowseControlFactory> factory;
    SearchingFactory searching;

    ~BrowseSupport() {
        // Takes the factory out of the global slot only when it is still this one, so a factory
        // that someone registered later is left in place.
        if (GetMapControlFactory() == &searching) SetMapControlFactory(nullptr);
        // The readers close before the tile index, because names, geometry and places were opened
        // on top of it.
        geometry.Close();
        placeTable.Close();
        places.Close();
        roadNames.Close();
        names.Close();
        tiles.Close();
    }
};

// Defined here because deleting needs the full struct, and code that sees only its declaration can
// still hold the owning pointer.
void MapScreen::BrowseSupportDeleter::operator()(BrowseSupport* b) const { delete b; }

// ---- Set-up ----

void MapScreen::InstallInputHooks() {
    AddMessageHook(kVolumeTimerMessage, this, &MapScreen::OnVolumeTimerHook, 0);
    // The flag keeps a second call from adding the key hook twice, and tells RemoveInputHooks
    // whether there is one to take away.
    if (pgWidgetRegistry != nullptr && !keyHook_) {
        pgWidgetRegistry->AddMsgHook(MSG_KEYDOWN, this, &MapScreen::OnKeyHook, 0);
        keyHook_ = true;
    }
    if (gAppRecord.features.musicPlayer && !music_) {
        int32_t w = 0, h = 0;
        nav::GetImageSize(gMapDecoImageSet, 36, w, h);
        // Places the icon in the top right corner with one free pixel at the top and at the right:
        // an icon 40 wide on a screen of 800 starts at x 759 and ends at 798.
        music_ = std::make_unique<IconItem>(this, width() - w - 1, 1, w, h);
        music_->SetImage(gMapDecoImageSet, 36, 37, 0);
        music_->Show();
    }
    // Support is built only while no factory is registered, so a program's own factory wins, and a
    // further call after a success does nothing. The renderer object must already exist, since it
    // is asked whether it is ready.
    if (GetMapControlFactory() == nullptr && ownRenderer->ready() && ownRoads && ownStyles != nullptr &&
        services_.db != nullptr) {
        std::unique_ptr<BrowseSupport, BrowseSupportDeleter> b(new BrowseSupport(this));
        MapDb* db = services_.db;
        // The tile index comes first, because the link names, the geometry and the places are
        // opened with it.
        b->tiles.Open(db);
        b->names.Open(&b->tiles, db);
        b->roadNames.Open(db);
        // Browsing depends on the geometry. When it does not open, nothing is registered and the
        // support object is destroyed at the end of this block, its destructor closing what was
        // opened before.
        if (b->geometry.Open(db, &b->tiles) == 0) {
            b->context.renderer = ownRenderer.get();
            b->context.levels = ownStyles;
            b->context.roads = ownRoads.get();
            b->context.linkNames = &b->names;
            b->context.roadNames = &b->roadNames;
            b->context.header = GetMapHeader(db);
            b->context.linkCapacity = GetMaxLevelSize(b->geometry);
            b->context.pixelsPerMetre = layout_.ppmX;
            b->context.opener = &b->opener;
            b->context.camera = services_.cameraBrowse;
            // A map without places still browses; numbers then go without
            // their country.
            if (b->places.Open(&b->tiles, db, 1) == 0 && b->placeTable.Open(db) == 0) {
                // The two go into the context together or not at all: when either fails to open,
                // both pointers stay unset.
                b->context.places = &b->places;
                b->context.placeTable = &b->placeTable;
            }
            b->context.traffic = &b->traffic;
            // Own routes drawn in mode 4 go into the program's own route and
            // are driven by its engine.
            b->context.own.route = services_.ownRoute;
            b->context.own.plan = services_.plan;
            b->context.own.engine = services_.engine;
            b->context.own.worker = services_.worker;
            b->context.own.truckFeature = gAppRecord.features.truck != 0;
            b->context.own.state = services_.state;
            b->context.own.settings = services_.settings;
            b->context.own.pinEntered = &b->pinEntered;
            b->makeFeatures = services_.nearbyFeatures;
            b->makePois = services_.nearbyPois;
            // The factory is made last, from a finished context. Moving the owner into browse_
            // afterwards does not move the object, so the registered factory and the pointers in
            // the context stay valid.
            b->factory = std::make_unique<BrowseControlFactory>(b->context);
            SetMapControlFactory(&b->searching);
            browse_ = std::move(b);
        }
    }
}

void MapScreen::RemoveInputHooks() {
    // A timer id below zero means that no timer runs. Setting it back to -1 makes a repeated call
    // harmless and keeps a stale id from being killed later.
    if (volumeTimer >= 0) KillTimer(volumeTimer);
    volumeTimer = -1;
    StopCountdownTimer();
    RemoveMessageHook(kVolumeTimerMessage, this, &MapScreen::OnVolumeTimerHook, 0);
    if (keyHook_ && pgWidgetRegistry != nullptr) pgWidgetRegistry->RemoveMsgHook(MSG_KEYDOWN);
    keyHook_ = false;
}

void MapScreen::DrawInputItems() {
    if (music_ && music_->visible()) music_->Draw();
}

// ---- State ----

bool MapScreen::barShown() const { return bar_ && bar_->visible(); }
bool MapScreen::volumeBarShown() const { return volume_ && volume_->visible(); }
int32_t MapScreen::pagesOpen() const {
    return services_.state != nullptr ? services_.state->pagesOverMap.load() : 0;
}

std::string MapScreen::topPageClass() const {
    Page* top = GetTopPage();
    if (top == nullptr) return {};
    // Placeholder pages share one C++ type, so they are asked for the class name they stand under
    // instead of being told apart by type.
    if (auto* p = dynamic_cast<PlaceholderPage*>(top)) return p->className();
    int status = 0;
    // The demangled name comes in a malloc'd buffer, which is why it is freed with free; on
    // failure it is null, free accepts that, and the raw type name is used. The namespace is then
    // cut off, so "nav::NoticePage" gives "NoticePage".
    char* name = abi::__cxa_demangle(typeid(*top).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name != nullptr ? name : typeid(*top).name();
    std::free(name);
    const size_t colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}

bool MapScreen::JunctionShowing() const {
    return options().junctionViews && junctionSign.valid != 0 && junctionState != kJunctionNone &&
           junctionState != kJunctionDismissed;
}

// Counts the pages over the map in the shared state: up by one for a positive delta, otherwise
// down by one and not below zero. Each opening has to be matched by one closing, or PageOpen-style
// checks would keep the map from coming back.
void MapScreen::CountPage(int delta) {
    if (services_.state == nullptr) return;
    if (delta > 0) {
        services_.state->pagesOverMap.fetch_add(1);
    } else if (services_.state->pagesOverMap.load() > 0) {
        services_.state->pagesOverMap.fetch_sub(1);
    }
}

void MapScreen::BusyOn() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
}

void MapScreen::BusyOff() { ShowBusyIcon(false, -1, -1); }

void MapScreen::RestartButtonTimer() {
    // The running timer is stopped before a new one is set, so there is one button timer at a time
    // and its full period starts again with this press.
    if (buttonTimer >= 0) KillTimer(buttonTimer);
    buttonTimer = SetTimer(kButtonTimerMessage, kButtonBarMs);
}

// ---- Pen ----

int32_t MapScreen::OnPenDown(const WndMsg& msg) {
    // Feedback is given before any test, so a press is acknowledged even when the start-up mode, a
    // junction view or an open page keeps it from doing anything.
    InputFeedback(msg);
    if (startupMode || JunctionShowing()) return 0;
    // With the button bar up only the items get the pen, and a press beside them does not reach
    // the map's zones. Without the bar the zones take part too, provided no page is open.
    if (barShown()) {
        HandleItems(true, msg.x, msg.y);
    } else if (!PageOpen()) {
        HandlePen(true, msg.x, msg.y);
    }
    return 0;
}

int32_t MapScreen::OnPenUp(const WndMsg& msg) {
    if (startupMode || JunctionShowing()) return 0;
    if (barShown()) {
        HandleItems(false, msg.x, msg.y);
    } else if (!PageOpen()) {
        HandlePen(false, msg.x, msg.y);
    }
    return 0;
}

int32_t MapScreen::OnPenMove(const WndMsg& msg) {
    if (startupMode || JunctionShowing() || barShown()) return 0;
    // A move counts only while one of the two icons is held. It is passed on as a further press,
    // so that the icon can follow the pen.
    if (tmc_ && tmc_->visible() && tmc_->pressed()) {
        HandleItems(true, msg.x, msg.y);
    } else if (music_ && music_->visible() && music_->pressed()) {
        HandleItems(true, msg.x, msg.y);
    }
    return 0;
}

bool MapScreen::HandleTmcIcon(bool press, int32_t x, int32_t y) {
    if (barShown() || !tmc_ || !tmc_->visible() || warningShown != 0) return false;
    // A release of the held icon opens the traffic list only when the icon reports a click. If it
    // does not, false is returned and HandleItems offers the release to the other items.
    if (!press && tmc_->pressed()) {
        tmc_->TrackPress(false, x, y);
        if (!tmc_->clicked()) return false;
        OpenMapPage(PageKind::kTrafficList, SharedPosition());
        return true;
    }
    // Reached by a press, and by a release when the icon was not held. The result then says
    // whether the icon claims the event.
    const bool inside = tmc_->TrackPress(press, x, y) != 0;
    Redraw();
    return inside;
}

bool MapScreen::HandleMusicIcon(bool press, int32_t x, int32_t y) {
    if (barShown() || !music_ || !music_->visible()) return false;
    if (press) {
        const bool inside = music_->TrackPress(true, x, y) != 0;
        if (inside) Redraw();
        return inside;
    }
    music_->TrackPress(false, x, y);
    if (!music_->clicked()) return false;
    OpenMapPage(PageKind::kMusicPlayer, SharedPosition());
    return true;
}

void MapScreen::StartCountdownTimer() {
    // Starting while the timer runs changes nothing, so callers such as OnPageClosed need not
    // check first and the countdown never ticks from two timers.
    if (countdownTimer < 0) countdownTimer = SetTimer(kCountdownTimerMessage, kCountdownTickMs);
}

void MapScreen::StopCountdownTimer() {
    if (countdownTimer >= 0) KillTimer(countdownTimer);
    countdownTimer = -1;
}

bool MapScreen::HandleCountdownItem(bool press, int32_t x, int32_t y) {
    if (!gAppRecord.features.countdown || !clock_ || !clock_->visible()) return false;
    if (press) {
        // True is returned only for a press that the clock took. A release ends in false even
        // after a button has acted, so HandleItems carries on with the bar and the zoom buttons.
        if (clock_->HandlePen(true, x, y) == 0) return false;
        Redraw();
        return true;
    }
    // The clock flips its own pause on its first button.
    clock_->HandlePen(false, x, y);
    switch (clock_->pressedButton()) {
        case 0:
            clock_->ToggleExpanded();
            break;
        case 1:
            // The pause state read here is already the new one: paused now means that this release
            // paused the clock, so the ticking stops.
            if (clock_->paused()) {
                StopCountdownTimer();
            } else {
                StartCountdownTimer();
            }
            break;
        case 2:
            StopCountdownTimer();
            // Switching off is stored as well. Otherwise OnPageClosed would find the timer setting
            // still on and show the clock again after the next page.
            if (services_.settings != nullptr) services_.settings->SetTimerOn(0);
            if (clock_->expanded()) clock_->ToggleExpanded();
            clock_->Hide();
            alarmShown = false;
            break;
        case 3: {
            const uint16_t minutes = services_.settings != nullptr ? services_.settings->TimerMinutes() : 0;
            // The reset takes the configured minutes and writes them to the shared state as well
            // as to the clock, since OnPageClosed fills the clock from the shared state.
            if (services_.state != nullptr) services_.state->countdownMinutes.store(minutes);
            clock_->SetMinutes(minutes);
            if (clock_->expanded()) clock_->ToggleExpanded();
            alarmShown = false;
            break;
        }
        default:
            return false;
    }
    Redraw();
    return false;
}

bool MapScreen::HandleItems(bool press, int32_t x, int32_t y) {
    // Items are asked in a fixed order, and the first to claim the event ends the search. A press
    // that nobody claims gives false, which lets HandlePen go on to the map's zones; a release
    // that gets to the end gives true.
    if (HandleTmcIcon(press, x, y)) return true;
    if (HandleMusicIcon(press, x, y)) return true;
    if (HandleCountdownItem(press, x, y)) return true;
    if (volumeBarShown()) {
        // While it is open the volume bar takes every event, even outside it.
        if (press) {
            volume_->HandlePen(true, x, y);
        } else {
            // The hit is worked out before the bar handles the release. Only a release on one of
            // the three buttons restarts the volume timer; one elsewhere lets the time run on
            // towards closing.
            const bool hit = FirstButton(*volume_, x, y) >= 0;
            volume_->HandlePen(false, x, y);
            if (hit) {
                if (volumeTimer >= 0) KillTimer(volumeTimer);
                volumeTimer = SetTimer(kVolumeTimerMessage, static_cast<int32_t>(kVolumeBarMs));
            }
        }
        Redraw();
        return true;
    }
    // The bar and the zoom buttons take the pen only while they show.
    if (press) {
        if (barShown() && bar_->HandlePen(true, x, y) != 0) {
            Redraw();
            return true;
        }
        for (IconItem* zoom : {zoomOut_.get(), zoomIn_.get()}) {
            if (zoom->visible() && zoom->TrackPress(true, x, y) != 0) {
                Redraw();
                return true;
            }
        }
        return false;
    }
    // A release matters only to what was pressed before. If the bar reports no button for it, the
    // zoom buttons still get their turn.
    if (bar_->pressed()) {
        bar_->HandlePen(false, x, y);
        const int32_t zone = bar_->pressedButton();
        if (zone >= 0) {
            OnButtonBar(zone);
            return true;
        }
    }
    if (zoomOut_->pressed()) {
        zoomOut_->TrackPress(false, x, y);
        if (zoomOut_->clicked()) Zoom(-1);
    }
    if (zoomIn_->pressed()) {
        zoomIn_->TrackPress(false, x, y);
        if (zoomIn_->clicked()) Zoom(+1);
    }
    Redraw();
    return true;
}

void MapScreen::HandlePen(bool press, int32_t x, int32_t y) {
    // The items always come first. Everything below acts on the press alone, so a release ends
    // here.
    if (HandleItems(press, x, y) || !press) return;
    const int32_t W = width(), H = height();

    // The phone link's corner.
    if (gAppRecord.features.phoneLink && gAppRecord.callbacks.phoneLinkState &&
        gAppRecord.callbacks.showPhoneLink && gAppRecord.callbacks.phoneLinkState() >= 0) {
        int32_t pw = 0, ph = 0;
        nav::GetImageSize(gMapDecoImageSet, 31, pw, ph);
        // The corner is the image plus a margin of two pixels: an image 30 wide reacts for x from
        // 0 to 31.
        if (x < pw + 2 && y < ph + 2) {
            gAppRecord.callbacks.showPhoneLink(1);
            return;
        }
    }

    // The information bar: speed or clock, remaining or arrival time, and
    // the point an external client sent.
    if (y > H - layout_.barHeight) {
        // The bar is cut into zones from image 27 and the screen width. With that image 60 wide on
        // a screen of 800, x 61 to 134 switches speed and clock, 136 to 729 the time shown, and
        // beyond 730 is the client's point. Presses outside the zones just redraw.
        const int32_t w27 = ImageWidth(gCommonImageSet, 27);
        const int32_t edge = W == 800 ? 70 : 40;
        if (x > w27 && x < w27 + 75) {
            const uint8_t clock = Setting(Settings::kStatusBox);
            // Stored inverted: the argument is the old byte.
            if (services_.settings != nullptr) services_.settings->SetStatusBoxMode(clock != 0 ? 1 : 0);
            set_clock_box(clock == 0);
        } else if (x > w27 + 75 && x < W - edge) {
            // The time field has something to switch only while there is a route, so without one
            // the press ends here and the stored choice stays.
            if (engine() == nullptr || !engine()->HasRoute()) return;
            const uint8_t remaining = Setting(Settings::kTimeBox);
            if (services_.settings != nullptr) services_.settings->SetTimeDisplayMode(remaining != 0 ? 1 : 0);
            set_remaining_time(remaining == 0);
        } else if (x > W - edge && gAppRecord.features.clientQueues && pgClientQueue != nullptr) {
            // Marked as shown: a newer request is dropped, and the page's
            // route answers the client, until the map shows again.
            MapPoint point;
            if (pgClientQueue->TakeUpDestination(&point)) {
                clientPointShown_ = true;
                OpenMapPage(PageKind::kPosition, point);
                return;
            }
        }
        Redraw();
        return;
    }

    // The warning panel is tested before the next-stop box, so it wins where the two overlap.
    if (HitTestWarningPanel(x, y, cameraAlertActive, speedingAtCamera != 0)) {
        OnWarningPanelTapped();
        return;
    }

    if (InNextStopBox(x, y)) {
        OpenNextStopQuestion();
        return;
    }

    // A press that no item or zone took opens the main menu, which makes the free map area the
    // menu's button.
    OpenMapPage(PageKind::kMainMenu, SharedPosition());
}

bool MapScreen::InNextStopBox(int32_t x, int32_t y) const {
    const RoutePlan* plan = services_.plan;
    // The guidance panel covers the box while it shows.
    if (plan == nullptr || plan->entry() == nullptr || plan->entry()->active == 0 || showPanel != 0) return false;
    // The box hangs on the right edge and its width depends on the distance unit. With a width of
    // 120 on a screen of 800 it covers x 679 to 799, both ends included.
    const int32_t w = options().distanceUnit == 0 ? nextStopWidthMetric : nextStopWidthImperial;
    const int32_t W = width();
    return x >= W - w - 1 && x <= W - 1 && y >= nextStopY && y <= nextStopY + nextStopHeight;
}

void MapScreen::OpenNextStopQuestion() {
    CountPage(+1);
    if (routePainter_) routePainter_->ResetRange();
    Hide();
    MessageBoxPage* box = MessageBoxPage::ById(kNextStopQuestionText, 2, 0, gMessageBoxWidth);
    box->Show();
    // Watched as a route page, so a screen that goes first is not called.
    WatchRoutePage(box, &MapScreen::OnNextStopBoxHook);
}

// ---- The button bar and the zoom ----

void MapScreen::OnButtonBar(int32_t zone) {
    switch (zone) {
        case 0: {
            // The button timer stops, because the volume bar now has its own time limit: when that
            // runs out, OnVolumeBarTimer stores the choice and hides the buttons.
            if (buttonTimer >= 0) KillTimer(buttonTimer);
            buttonTimer = -1;
            if (volumeTimer >= 0) KillTimer(volumeTimer);
            volumeTimer = SetTimer(kVolumeTimerMessage, static_cast<int32_t>(kVolumeBarMs));
            zoomOut_->Hide();
            zoomIn_->Hide();
            volume_->SetMuted(soundOn == 0);
            // The setting is ten times the bar's level, and the division drops the rest: 70 opens
            // as level 7, and so does 75, which is then stored as 70 when the bar closes.
            volume_->SetLevel(Setting(Settings::kVolume) / 10);
            volume_->Show();
            Redraw();
            break;
        }
        case 1: {
            if (buttonTimer >= 0) KillTimer(buttonTimer);
            buttonTimer = -1;
            // The bar, the volume bar and the zoom buttons are hidden before the page opens, so
            // none of them is still showing when the browse page gives the map back.
            bar_->Hide();
            if (volume_->visible()) volume_->Hide();
            zoomOut_->Hide();
            zoomIn_->Hide();
            if (opener_ != nullptr) opener_->Show();
            OpenMapPage(PageKind::kMapBrowse, SharedPosition());
            break;
        }
        case 2: {
            RestartButtonTimer();
            BusyOn();
            const uint8_t mode = services_.settings != nullptr ? Setting(Settings::kMapLayout) : options().viewMode;
            // The modes go round 0, 1, 2, 0, and an unknown value starts again at 0. Only mode 1
            // is drawn in perspective; mode 2 is flat with the heading fixed at zero.
            const uint8_t next = mode == 0 ? 1 : mode == 1 ? 2 : 0;
            if (services_.settings != nullptr) services_.settings->SetMapLayout(next);
            set_view_mode(next);
            set_projection(next == 1 ? kViewModePerspective : kViewModeFlat);
            if (next == 2) viewHeading = 0;
            bar_->SetState(2, next);
            if (engine() != nullptr && engine()->HasRoute()) {
                UpdateViewCentre(true);
            } else {
                CentreView();
            }
            // The render thread sets the level at the start of every frame:
            // the level of a whole frame is read under the frame's lock.
            int level = kViewModeMinLevel;
            // Without styles the level stays at the threshold and the view is just refreshed. The
            // lock covers only the reading and is released before Refresh.
            if (ownStyles != nullptr) {
                std::unique_lock<std::mutex> hold = ownStyles->FrameLock();
                level = ownStyles->currentLevel();
            }
            if (level >= kViewModeMinLevel) {
                Refresh();
            } else if (ownStyles != nullptr) {
                // A view at level 5, for example, takes the scale of level 7. The scale and its
                // target are set together so that no animation starts between them.
                const uint32_t s = ownStyles->GetScale(kViewModeMinLevel);
                SyncTarget(s);
                scale = targetScale = s;
            }
            UpdateFollowFlag();
            BusyOff();
            break;
        }
        case 3: {
            RestartButtonTimer();
            BusyOn();
            dayNightByHand = true;
            // The flag is turned over: a stored 0 makes it day now, a stored 1 makes it night.
            // Without shared state the answer is day each time.
            const bool day = services_.state == nullptr || services_.state->dayFlag.load() == 0;
            if (services_.state != nullptr) services_.state->dayFlag.store(day ? 1 : 0);
            if (day) {
                SetBacklightLevel(Setting(Settings::kDayBrightness));
                if (ownStyles != nullptr) ownStyles->SetColourScheme(Setting(Settings::kColourScheme));
            } else {
                SetBacklightLevel(Setting(Settings::kNightBrightness));
                // Night passes -1 instead of a scheme number; the user's colour scheme is used by
                // day only.
                if (ownStyles != nullptr) ownStyles->SetColourScheme(-1);
            }
            bar_->SetState(3, day ? 1 : 0);
            Refresh();
            BusyOff();
            break;
        }
        case 4:
            RestartButtonTimer();
            warningsOn = warningsOn != 0 ? 0 : 1;
            bar_->SetState(4, warningsOn);
            FollowWarningsSwitch();
            Redraw();
            break;
        default:
            break;
    }
}

void MapScreen::Zoom(int direction) {
    RestartButtonTimer();
    routeZoom = false;
    uint32_t s = scale;
    if (direction > 0) {
        // Zooming in takes a quarter off the scale: 10000 becomes 7500, while 3000 would give 2250
        // and is held at 2500.
        s = std::max(static_cast<uint32_t>(uint64_t{scale} * 3 / 4), kFinestScale);
    } else {
        const uint32_t limit = Tilted() ? kTiltedCoarsestScale : kFlatCoarsestScale;
        // Zooming out adds a quarter, up to a limit that is much lower in a tilted view: there
        // 90000 would give 112500 and stops at 100000, while a flat view takes the full step.
        s = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{scale} * 5 / 4, limit));
    }
    // Noted before the early return, so a press at the limit still counts as a manual zoom and
    // renews its time although the scale stays.
    manualZoom = true;
    manualZoomTime = Now();
    if (s == scale) return;
    // The target moves too: the animation's next step would otherwise walk
    // the scale back towards the old one.
    scale = targetScale = speedZoomScale = s;
    UpdateFollowFlag();
    Request(SharedPosition(), viewHeading, scale, true);
}

void MapScreen::OnVolumeBarTimer() {
    if (volumeTimer >= 0) KillTimer(volumeTimer);
    volumeTimer = -1;
    // Mute and level are taken from the bar only here, when its time is up. Level 7 is stored as
    // 70, the reverse of the division made when the bar opened.
    soundOn = volume_->muted() ? 0 : 1;
    if (services_.settings != nullptr) services_.settings->SetVolume(static_cast<uint8_t>(volume_->level() * 10));
    HideMapButtons();
}

// ---- Keys ----

void MapScreen::OnKey(const WndMsg& msg) {
    if (startupMode || msg.param2 != kNoticeKey) return;
    CountPage(+1);
    Hide();
    auto* page = new NoticePage(0);
    page->Show();
    // The page is counted before it opens, and this hook takes the count back when it is
    // destroyed, whichever way it was closed.
    page->AddMessageHook(MSG_DESTROY, this, &MapScreen::OnNoticePageClosedHook, 0);
}

// ---- Pages ----

void MapScreen::OpenMapPage(PageKind kind, MapPoint point) {
    PageRequest request;
    request.kind = kind;
    request.point = point;
    request.scale = scale;
    request.heading = viewHeading;
    // Each way of closing needs its own return: the plain hook applies the settings again, the
    // browse hook keeps the view mode, and the traffic hook first checks for other open pages.
    MessageHookFn closed = &MapScreen::OnPageClosedHook;
    if (kind == PageKind::kMapBrowse) closed = &MapScreen::OnMapBrowseClosedHook;
    if (kind == PageKind::kTrafficList) closed = &MapScreen::OnTmcPageClosedHook;
    // The position page is the one kind that leaves the route line's range as it is. The maker may
    // capture the request by reference because it runs before OpenOverMap returns.
    OpenOverMap([&request] { return gPageMakers[static_cast<size_t>(request.kind)](request); }, closed,
                kind != PageKind::kPosition);
}

Page* MapScreen::OpenPageOverMap(const std::function<Page*()>& make) {
    return OpenOverMap(make, &MapScreen::OnPageClosedHook, true);
}

Page* MapScreen::OpenOverMap(const std::function<Page*()>& make, MessageHookFn closed, bool resetRouteRange) {
    // The map is hidden and the page counted before the maker runs. From then on the count is
    // taken back either by the null branch below or by the closing hook, so the two must stay in
    // step.
    Hide();
    CountPage(+1);
    if (resetRouteRange && routePainter_) routePainter_->ResetRange();
    Page* page = make ? make() : nullptr;
    if (page == nullptr) {
        // Nothing opened: the map comes straight back.
        CountPage(-1);
        Show();
        return nullptr;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, closed, 0);
    return page;
}

void MapScreen::ReturnToMap(bool takeViewModeFromSettings) {
    routeStatus.manoeuvreCount = 0;
    if (routePainter_) routePainter_->ResetRange();
    // Callers pass false when their page leaves the view mode alone. The current mode and
    // projection then stay, and only the centre and the scale are set again.
    if (takeViewModeFromSettings && services_.settings != nullptr) {
        const uint8_t layout = Setting(Settings::kMapLayout);
        set_view_mode(layout <= 2 ? layout : 0);
        set_projection(layout == 0 || layout == 2 ? kViewModeFlat : kViewModePerspective);
    }
    if (engine() != nullptr && engine()->HasRoute()) {
        UpdateViewCentre(true);
    } else {
        CentreView();
    }
    // A manual zoom ends with the page.
    scale = targetScale = speedZoomScale;
    UpdateFollowFlag();
    MoveToPosition();
}

void MapScreen::OnPageClosed() {
    BusyOn();
    if (engine() != nullptr && engine()->HasRoute()) {
        RouteStatus fresh;
        // The distance and time of the next stop may have grown old while a page covered the map,
        // so they are read afresh from the engine before the map is drawn.
        engine()->GetRouteStatus(&fresh);
        nextStopDistance = fresh.remainingDistance;
        nextStopTime = fresh.remainingTime;
    }
    // The page may have been a settings page: the bar, the panels and the
    // vehicle take its choices before the map shows again.
    ApplySettings(services_.settings);
    ReturnToMap(true);
    CountPage(-1);
    if (tmc_ && tmcMessageCount > 0) tmc_->Show();
    if (gAppRecord.features.countdown && clock_) {
        if (Setting(Settings::kTimerOn) != 0) {
            StartCountdownTimer();
            // The clock takes the minutes from the shared state and not from the settings, so a
            // countdown under way keeps its remaining time.
            clock_->SetMinutes(services_.state != nullptr ? services_.state->countdownMinutes.load() : 0);
            if (!clock_->visible()) clock_->Show();
        } else {
            StopCountdownTimer();
            if (clock_->visible()) clock_->Hide();
            alarmShown = false;
        }
    }
    // A client's point this screen showed and the user left unrouted can be
    // taken up again (a routed one was answered and is no longer pending).
    if (clientPointShown_) {
        clientPointShown_ = false;
        if (pgClientQueue != nullptr) pgClientQueue->ClearTakenUp();
    }
    // The map is shown last, once the settings, the view, the icons and the page count are all up
    // to date.
    Show();
    BusyOff();
}

void MapScreen::OnMapBrowseClosed() {
    BusyOn();
    ReturnToMap(false);
    CountPage(-1);
    Show();
    BusyOff();
}

void MapScreen::OnTmcPageClosed() {
    // The count goes down first, so that PageOpen tells whether another page is still over the
    // map. If one is, the map stays hidden and that page's own closing brings it back.
    CountPage(-1);
    if (PageOpen()) return;
    BusyOn();
    ReturnToMap(false);
    Show();
    BusyOff();
}

void MapScreen::OnNoticePageClosed() {
    CountPage(-1);
    if (!PageOpen()) Show();
}

int32_t MapScreen::OnKeyHook(void* user, const WndMsg& msg, intptr_t) {
    // The registry calls plain functions, so this and the hooks below turn the user pointer back
    // into the screen and pass the call on. The pointer must be the screen given when the hook was
    // added.
    static_cast<MapScreen*>(user)->OnKey(msg);
    return 0;
}

int32_t MapScreen::OnVolumeTimerHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnVolumeBarTimer();
    return 0;
}

int32_t MapScreen::OnPageClosedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnPageClosed();
    return 0;
}

int32_t MapScreen::OnMapBrowseClosedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnMapBrowseClosed();
    return 0;
}

int32_t MapScreen::OnTmcPageClosedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnTmcPageClosed();
    return 0;
}

int32_t MapScreen::OnNextStopBoxHook(void* user, const WndMsg&, intptr_t extra) {
    auto* self = static_cast<MapScreen*>(user);
    // For this hook the extra value carries the closing box, whose result is read while the object
    // still exists.
    auto* box = reinterpret_cast<MessageBoxPage*>(extra);
    // Cleared before the answer is handled, so that the screen no longer refers to the closing
    // box. Another page watched in the meantime is left alone.
    if (self->routePage_ == box) self->routePage_ = nullptr;
    self->OnNextStopAnswer(box->result);
    return 0;
}

int32_t MapScreen::OnNoticePageClosedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnNoticePageClosed();
    return 0;
}

}  // namespace nav
