/*
 * Runs the map screen during navigation: it turns guidance updates into fields the painters read,
 * places the view centre and the vehicle icon, and shows and hides the map buttons and the
 * junction picture. SetGuidance fills the manoeuvre and lane fields and decides when a junction
 * picture is due; OnPaint then shows either that picture or the map. Two message timers end the
 * button bar and the junction picture through static hooks that receive the screen as their user
 * pointer. Font and timer handles are -1 while nothing is held, and the tests for starting,
 * killing and painting rely on that.
 */
#include "nav/screens/map/navi_screen.h"

#include <algorithm>

#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/junction_sign.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/shell/app_globals.h"
#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

int32_t gVehicleIconSet = -1;
int32_t gServiceIconSet = -1;
int32_t gPanelIconSet = -1;

namespace {
// Stands for a line without a usable split point. TakeManoeuvre stores it, and the panel painters
// hand it on to WrapText.
constexpr uint8_t kNoSplit = 255;
}  // namespace

NaviScreen::NaviScreen(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       MapRenderer* renderer, NaviEngine* engine, RoadView* roads,
                       const NaviScreenOptions& options)
    : MapWidget(parent, x, y, width, height, renderer),
      engine_(engine),
      roads_(roads),
      options_(options) {
    junctionSign.Clear();
    distanceUnit = options.distanceUnit;
    const bool wide = width == 800;
    focusPanelWidth_ = FocusPanelWidth(width);
    nextStopHeight = NextStopBoxBaseHeight(width);
    nextStopWidthMetric = NextStopBoxWidth(width, true);
    nextStopWidthImperial = NextStopBoxWidth(width, false);
    panelBottomMargin = wide ? 97 : 53;
    // These box metrics come from the screen width alone, because no font is open yet. OnCreate
    // replaces the top and height with measured ones once the bold face is there.
    nextStopY = height - nextStopHeight - PanelLayoutFor(width).barHeight - 1;
}

// Keeps the pointer as well as copying the values, because BridgeHeightsInMetres reads the
// settings again on each call. The object must therefore stay alive while it is set here. Null
// leaves the options as they were.
void NaviScreen::ApplySettings(const Settings* settings) {
    settings_ = settings;
    if (settings == nullptr) return;
    const Settings& s = *settings;
    options_.clockBox = s.Main(Settings::kStatusBox) == 1;
    options_.remainingTime = s.Main(Settings::kTimeBox) == 1;
    options_.twelveHour = s.Main(Settings::kClock12h) != 0;
    options_.noAmPm = s.Main(Settings::kHideAmPm) != 0;
    options_.distanceUnit = s.Main(Settings::kDistanceUnit);
    // The unit is held twice, in the options and in this member, so both must change together.
    distanceUnit = options_.distanceUnit;
    // The settings page has already put the new icon's image set in place;
    // its frames follow the rule of the new icon, not of the old one.
    options_.vehicleIcon = s.Main(Settings::kVehicleIcon);
    options_.laneBarOff = s.Main(Settings::kGeneralOptionA) == 1;
}

bool NaviScreen::BridgeHeightsInMetres() const {
    return settings_ != nullptr ? settings_->Main(Settings::kCameraOptionC) == 1 : options_.heightsInMetres;
}

NaviScreen::~NaviScreen() {
    if (buttonTimer >= 0) KillTimer(buttonTimer);
    buttonTimer = -1;
    // The hooks carry this object as a bare pointer, so they must be gone before its memory is.
    // The junction hook is removed only if SetGuidance added it and OnJunctionTimer has not
    // already taken it away.
    RemoveMessageHook(kButtonTimerMessage, this, &NaviScreen::OnButtonTimer, 0);
    if (junctionTimer >= 0) {
        KillTimer(junctionTimer);
        junctionTimer = -1;
    }
    if (junctionHook_) RemoveMessageHook(kJunctionTimerMessage, this, &NaviScreen::OnJunctionTimerHook, 0);
}

int32_t NaviScreen::OnCreate(const WndMsg& msg) {
    MapWidget::OnCreate(msg);
    boldFont = GetFont("VERA_SANS_B");
    normalFont = GetFont("VERA_SANS_N");
    // Every painter sizes the fonts before use.
    if (boldFont >= 0) SetFontSize(boldFont, 1, 1);
    if (normalFont >= 0) SetFontSize(normalFont, 1, 1);
    // NextStopBox measures with the bold face, so without it the constructor's values stay in
    // force.
    if (boldFont >= 0) {
        // Taps and the lifted street box follow the box the faces need.
        const NextStopBoxLayout box = NextStopBox();
        nextStopY = box.y;
        nextStopHeight = box.h;
    }
    AddMessageHook(kButtonTimerMessage, this, &NaviScreen::OnButtonTimer, 0);
    return 0;
}

int32_t NaviScreen::OnDestroy(const WndMsg& msg) {
    MapWidget::OnDestroy(msg);
    if (boldFont >= 0) ReleaseFont(boldFont);
    if (normalFont >= 0) ReleaseFont(normalFont);
    // The painters take a negative bold font as the sign to draw nothing, so a late paint does not
    // use a released handle.
    boldFont = normalFont = -1;
    return 0;
}

int32_t NaviScreen::OnPaint(const WndMsg& msg) {
    if (options_.junctionViews) {
        // A non-zero result means the junction picture has taken this paint, so the map is
        // skipped. Otherwise the sign is dropped, but a dismissal is kept so that SetGuidance does
        // not bring the same picture straight back.
        if (ShowJunctionView() != 0) return 0;
        junctionSign.valid = 0;
        if (junctionState != kJunctionDismissed) junctionState = kJunctionNone;
    }
    return MapView::OnPaint(msg);
}

int NaviScreen::MoveTo(uint32_t scale, MapPoint point, int32_t heading, bool force) {
    const RenderedFrame* f = renderer() != nullptr ? renderer()->GetFrontFrame() : nullptr;
    const int32_t h = FrameHeading(f != nullptr, f != nullptr ? f->heading : 0, heading, force);
    MapView::MoveTo(scale, point, h, force);
    return 1;
}

// Copies one record into a view the caller has already reset; empty lines are skipped and keep
// their reset values. The route must be held by the caller for the whole call, since its links are
// read here.
void NaviScreen::TakeManoeuvre(ManeuverView* view, const ManoeuvreRecord& m, const Route& route) {
    view->sideBit = 0;
    if (roads_ != nullptr && m.linkIndex >= 0 && m.linkIndex < route.linkCount()) {
        const LinkRef& link = route.links[static_cast<size_t>(m.linkIndex)];
        // Zero means the tile is loaded; only then is the level looked up. On failure sideBit
        // stays 0.
        if (roads_->LoadTileForLink(link) == 0) {
            const RoadNetLevel* level = roads_->NetLevelForLink(link.index());
            if (level != nullptr) view->sideBit = static_cast<uint8_t>(level->GetLinkLevelBit(link.index()) == 1);
        }
    }
    view->distance = m.distance;
    ChooseManeuverIcon(view, m);
    // The exit link lies aux links beyond the manoeuvre: link 12 with aux 2 reads the flag of link
    // 14. The sum is made in 64 bits so that a large aux cannot wrap round and pass the check
    // against the link count.
    const int64_t exit = int64_t{m.linkIndex} + m.instruction.aux;
    view->exitFlag = 0;
    if (roads_ != nullptr && m.linkIndex >= 0 && exit < route.linkCount()) {
        const LinkRef& link = route.links[static_cast<size_t>(exit)];
        if (roads_->LoadTileForLink(link) == 0) view->exitFlag = roads_->IsLinkFlag0(link.index()) != 0;
    }
    for (int i = 0; i < kManeuverTexts; ++i) {
        const uint8_t n = std::min<uint8_t>(m.lineLength[static_cast<size_t>(i)], kManoeuvreLineChars);
        if (n == 0) continue;
        view->lengths[static_cast<size_t>(i)] = n;
        const uint8_t part = m.namePartLength[static_cast<size_t>(i)];
        // A split is kept only if it falls inside the line. For a line of 12 characters, a name
        // part of 5 is stored as 5, while 0 or 12 becomes kNoSplit.
        view->splits[static_cast<size_t>(i)] = part > 0 && part < n ? part : kNoSplit;
        view->kinds[static_cast<size_t>(i)] = m.lineKind[static_cast<size_t>(i)];
        std::copy_n(m.lineText[static_cast<size_t>(i)].begin(), n, view->texts[static_cast<size_t>(i)].begin());
    }
}

int32_t JunctionViewLead(int32_t speedMh) {
    // Distance covered while the picture is up: at 90000 metres an hour, each 1000 ms adds 90000 *
    // 1000 / 3600000 = 25 m. A negative speed counts as standing still, and the result never drops
    // below the minimum lead. The product needs 64 bits.
    const int64_t covered = int64_t{std::max(speedMh, 0)} * kJunctionViewMs / 3600000;
    return static_cast<int32_t>(std::max<int64_t>(covered, kJunctionViewMinLeadM));
}

// Rebuilds the guidance fields from scratch on each update, so nothing from an earlier manoeuvre
// lingers. Returns -1 when there is no manoeuvre, engine or route, and 0 otherwise, whether or not
// a junction picture is shown.
int NaviScreen::SetGuidance(const RouteStatus& status) {
    // Must be read before the reset below; it later tells whether the guidance has moved on to
    // another manoeuvre.
    const int32_t previousDistance = maneuvers[0].distance;
    for (ManeuverView& m : maneuvers) m.Reset();
    laneDistance = 0;
    laneMode = 0;
    laneCount = 0;
    laneMasksA.fill(0);
    laneMasksB.fill(0);
    guidancePhase = 0;
    showPanel = 0;
    if (status.manoeuvreCount <= 0 || engine_ == nullptr) {
        if (options_.junctionViews) junctionSign.valid = 0;
        return -1;
    }
    showPanel = status.manoeuvres[0].flag;
    {
        // The hold covers just the copying of the manoeuvres and ends with this block, before the
        // engine is asked for the signpost.
        RouteHold hold(*engine_);
        if (hold.route() == nullptr) return -1;
        const int count = std::min<int32_t>(status.manoeuvreCount, 2);
        for (int i = 0; i < count; ++i) {
            TakeManoeuvre(&maneuvers[static_cast<size_t>(i)], status.manoeuvres[static_cast<size_t>(i)],
                          *hold.route());
        }
    }
    if (status.lanes.setCount != 0) {
        guidancePhase = static_cast<uint8_t>(status.phase);
        laneDistance = status.lanes.distance;
        laneMode = status.lanes.setCount;
        laneCount = status.lanes.maxLanes;
        laneMasksA = status.lanes.present;
        laneMasksB = status.lanes.recommended;
    }
    if (!options_.junctionViews) return 0;
    if (status.junctionView == 0 || status.manoeuvres[0].flag == 0) {
        // This also clears a dismissal, so the next junction starts afresh.
        junctionState = kJunctionNone;
        return 0;
    }
    const SignpostInfo info = engine_->GetGuidanceInfo();
    // Leaving here for a junction already on the sign keeps repeated updates from restarting its
    // timer and prolonging the picture.
    if (SameJunction(info, junctionSign)) return 0;
    // A dismissed picture stays away while the distance shrinks, say from 300 to 280. A jump from
    // 40 to 900 means a new manoeuvre, and the state is decided anew.
    if (junctionState != kJunctionDismissed || previousDistance < maneuvers[0].distance) {
        // The guidance names the junction as soon as the manoeuvre is
        // announced, kilometres ahead on a motorway: its picture waits
        // until the junction is within reach, and no other junction's
        // picture stays up meanwhile.
        const bool near = maneuvers[0].distance <= JunctionViewLead(status.fix.speedMph);
        junctionState = near ? kJunctionDue : kJunctionNone;
    }
    if (junctionState == kJunctionDue) {
        AssignSignpost(&junctionSign, info);
        // One timer and one hook at a time: a running timer is replaced, while the hook is added
        // only if it is not yet in place.
        if (junctionTimer >= 0) KillTimer(junctionTimer);
        if (!junctionHook_) {
            AddMessageHook(kJunctionTimerMessage, this, &NaviScreen::OnJunctionTimerHook, 0);
            junctionHook_ = true;
        }
        junctionTimer = SetTimer(kJunctionTimerMessage, kJunctionViewMs);
    }
    return 0;
}

void NaviScreen::UpdateViewCentre(bool force) {
    if (engine_ == nullptr || !engine_->HasRoute()) return;
    // The view uses the full width when no guidance panel takes up the side, or when lanes or a
    // warning are shown. The centre is then recomputed only if this changes or the caller forces
    // it.
    const uint8_t centred = maneuvers[0].icon < 0 || showPanel != 1 || laneMode != 0 ||
                            warningShown != 0 || restrictionWarningShown != 0;
    if (!force && centred == centredFullWidth) return;
    centredFullWidth = centred;
    const ViewCentre c =
        PlaceViewCentre(width(), height(), gScreenWidth, gScreenHeight, focusPanelWidth_,
                        projection() == kViewModePerspective, options_.viewMode == 2, centred != 0);
    SetCentre(c.frameWidth, c.frameHeight, c.frameFocus);
    SetViewport(0, 0, width(), height(), c.viewFocus);
}

void NaviScreen::DrawVehicleIcon(MapPoint vehicle, int32_t heading) {
    const RenderedFrame* f = renderer() != nullptr ? renderer()->GetFrontFrame() : nullptr;
    if (f == nullptr) return;
    const bool tilted = projection() == kViewModePerspective;
    const VehicleFrame vf =
        ChooseVehicleFrame(f->heading, heading, tilted, options_.vehicleIcon, options_.vehicleShadows);
    int32_t iw = 0, ih = 0;
    GetImageSize(gVehicleIconSet, vf.frame, &iw, &ih);
    int32_t x = 0, y = 0;
    if (followVehicle) {
        const int32_t frameWidth = tilted ? width() : gScreenWidth + 50;
        // The frame on display tells by its own reference column whether it was drawn off centre,
        // so the icon matches that frame even if the wanted centre has since changed.
        const bool shifted = engine_ != nullptr && engine_->HasRoute() &&
                             f->transform.screenRef.x != frameWidth / 2;
        const int32_t cx = shifted ? (width() - focusPanelWidth_) / 2 : width() / 2;
        x = cx - iw / 2;
        // Mode 2 puts the icon at mid-height, the others at two thirds: on a height of 480 a
        // 48-pixel icon starts at 320 - 24 = 296.
        y = options_.viewMode == 2 ? (height() - ih) / 2 : 2 * height() / 3 - ih / 2;
    } else {
        PixelPoint p;
        f->transform.MapToScreen(vehicle, p);
        const PixelPoint s = FrameToScreen(p);
        x = s.x - iw / 2;
        y = s.y - ih / 2;
    }
    DrawImage(x, y, gVehicleIconSet, vf.frame);
    if (vf.shadow >= 0) DrawImageAlpha(x - 4, y - 3, gVehicleIconSet, vf.shadow, 60, 100);
}

void NaviScreen::StartHeadingTurn() {
    // Both headings must be set before this call. The direction is fixed once here, so that all
    // steps of the turn go the same way round.
    animStep = 1;
    turnDirection = HeadingTurnDirection(startHeading, endHeading);
}

int32_t NaviScreen::GetAnimatedHeading() const {
    return AnimatedHeading(startHeading, endHeading, turnDirection, animStep, animSteps);
}

void NaviScreen::SetItems(ButtonBarItem* bar, VolumeBarItem* volume, IconItem* zoomOut,
                          IconItem* zoomIn, ImageButton* opener) {
    // Any of these may be null, and each use checks for it. The destructor does not delete them.
    bar_ = bar;
    volume_ = volume;
    zoomOut_ = zoomOut;
    zoomIn_ = zoomIn;
    opener_ = opener;
}

void NaviScreen::ShowMapButtons() {
    if (bar_ != nullptr) {
        bar_->SetState(0, soundOn);
        bar_->SetState(2, options_.viewMode);
        bar_->SetState(3, pgSharedState != nullptr ? pgSharedState->dayFlag.load() : 1);
        bar_->SetState(4, warningsOn);
    }
    if (opener_ != nullptr) opener_->Hide();
    // Restarting the timer gives the bar its full time again whenever this is called.
    if (buttonTimer >= 0) KillTimer(buttonTimer);
    buttonTimer = SetTimer(kButtonTimerMessage, kButtonBarMs);
    if (bar_ != nullptr) bar_->Show();
    if (zoomOut_ != nullptr) zoomOut_->Show();
    if (zoomIn_ != nullptr) zoomIn_->Show();
    Redraw();
}

void NaviScreen::HideMapButtons() {
    if (volumeTimer >= 0) KillTimer(volumeTimer);
    if (buttonTimer >= 0) KillTimer(buttonTimer);
    // Both handles go back to -1 so that a dead timer is not killed again by ShowMapButtons or the
    // destructor.
    volumeTimer = -1;
    buttonTimer = -1;
    if (bar_ != nullptr) bar_->Hide();
    if (volume_ != nullptr && volume_->visible()) volume_->Hide();
    if (zoomOut_ != nullptr) zoomOut_->Hide();
    if (zoomIn_ != nullptr) zoomIn_->Hide();
    if (opener_ != nullptr) opener_->Show();
    Redraw();
}

void NaviScreen::OnJunctionTimer() {
    if (junctionTimer < 0 || junctionState == kJunctionNone || junctionState == kJunctionDismissed) return;
    if (junctionHook_) {
        RemoveMessageHook(kJunctionTimerMessage, this, &NaviScreen::OnJunctionTimerHook, 0);
        junctionHook_ = false;
    }
    KillTimer(junctionTimer);
    junctionTimer = -1;
    // Dismissed rather than none, so that the next guidance update for the same approach does not
    // raise the picture again.
    junctionState = kJunctionDismissed;
    junctionSign.valid = 0;
    Redraw();
}

int32_t NaviScreen::OnButtonTimer(void* user, const WndMsg&, intptr_t) {
    static_cast<NaviScreen*>(user)->HideMapButtons();
    return 0;
}

int32_t NaviScreen::OnJunctionTimerHook(void* user, const WndMsg&, intptr_t) {
    static_cast<NaviScreen*>(user)->OnJunctionTimer();
    return 0;
}

// Finds the frame pixel to put at the focus so that the viewport stays inside the frame. Returns
// false if either axis had to be moved.
bool NaviScreen::FrameOffset(const RenderedFrame& f, MapPoint p, PixelPoint* offset) const {
    PixelPoint q;
    f.transform.MapToScreen(p, q);
    const PixelPoint c = focus();
    bool inside = true;
    auto axis = [&inside](int32_t pq, int32_t origin, int32_t centre, int32_t extent, int32_t frame) {
        // First frame column or row the viewport would show. With origin 0, centre 400, extent 800
        // and frame 1000, a pixel at 300 gives -100 and is moved to 400. One at 700 gives 300,
        // runs 100 past the end and is moved to 599; one at 500 fits and stays.
        const int64_t first = int64_t{pq} + origin - centre;
        if (first < 0) {
            inside = false;
            return static_cast<int32_t>(pq - first);
        }
        if (first + extent >= frame) {
            inside = false;
            return static_cast<int32_t>(pq - (first + extent - frame) - 1);
        }
        return pq;
    };
    offset->x = axis(q.x, viewportX(), c.x, viewportWidth(), f.painter.GetWidth());
    offset->y = axis(q.y, viewportY(), c.y, viewportHeight(), f.painter.GetHeight());
    return inside;
}

bool NaviScreen::PlaceViewOnFrame(const RenderedFrame& f, MapPoint p) {
    if (f.transform.viewMode == kViewTilted) {
        PixelPoint q;
        f.transform.MapToScreen(p, q);
        // A tilted frame is not slid about: it serves only if the point falls exactly on the home
        // pixel. On false the current position is left alone, whereas the flat case below stores
        // the clamped offset even when it returns false.
        if (q.x != home().x || q.y != home().y) return false;
        set_current(home());
        return true;
    }
    PixelPoint offset;
    const bool inside = FrameOffset(f, p, &offset);
    set_current(offset);
    return inside;
}

}  // namespace nav
