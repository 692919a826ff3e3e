#include "drive_session.h"

#include <cxxabi.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <typeinfo>

#include "client_take_up.h"
#include "gps_log_replay.h"
#include "menu_entries.h"
#include "script_steps.h"
#include "nav/app/app_thread.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/screen.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/position_tracker.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/screens/map/widget_state.h"
#include "nav/shell/display.h"
#include "nav/shell/host_services.h"
#include "nav/text/text.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"

namespace nav::app {

namespace {

// Each fix is sent once the receiver's reader runs, and a route just
// installed on an idle engine gets its first tracking pass from the fix
// the receiver holds: both come as soon as their threads get to run, on a
// busy machine later but never by minutes. These only guard against an
// event that was lost (a fix the port dropped, a pass that never came);
// the drive then goes on and says what it waited for, instead of sending
// a fix twice or shooting a half-followed route because a thread was slow.
constexpr int64_t kLostFixMs = 120000;
constexpr int64_t kLostFirstPassMs = 120000;

// Each point as the middle of its map unit, so that the printed degrees
// lead back to the same point whichever way they are rounded.
void Middle(MapPoint p, double* lat, double* lon) {
    MapToDegrees(p, lon, lat);
    *lon += p.x >= 0 ? 0.5e-5 : -0.5e-5;
    *lat += p.y >= 0 ? 0.5e-5 : -0.5e-5;
}

std::string EscapedPanelText(std::u16string_view text) {
    std::vector<char> utf8(text.size() * 3 + 1);
    const size_t n = Utf16ToUtf8(text, utf8);
    std::string out;
    for (size_t i = 0; i < n && utf8[i] != 0; ++i) {
        if (utf8[i] == '"' || utf8[i] == '\\' || utf8[i] == '|') out += '\\';
        out += utf8[i];
    }
    return out;
}

// A message box's text on one line: line breaks become spaces, quotes and
// backslashes are escaped.
std::string BoxText(const MessageBoxPage& box) {
    if (box.textLabel == nullptr) return {};
    const std::string utf8 = Utf16ToUtf8String(box.textLabel->text());
    std::string out;
    for (char c : utf8) {
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string PageClass(const Page* page) {
    if (page == nullptr) return "-";
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*page).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name != nullptr ? name : typeid(*page).name();
    std::free(name);
    const size_t colon = out.rfind("::");
    return colon == std::string::npos ? out : out.substr(colon + 2);
}

// The vehicle icon's centre as the screen draws it.
PixelPoint VehicleCentre(const MapScreen& s, NaviEngine* engine, MapPoint vehicle) {
    const MapRenderer* r = s.mapRenderer();
    const RenderedFrame* f = r != nullptr ? const_cast<MapRenderer*>(r)->GetFrontFrame() : nullptr;
    if (f == nullptr) return {0, 0};
    const bool tilted = s.projection() == kViewModePerspective;
    if (s.followVehicle) {
        const int32_t frameWidth = tilted ? s.width() : gScreenWidth + 50;
        const bool shifted = engine != nullptr && engine->HasRoute() && f->transform.screenRef.x != frameWidth / 2;
        const int32_t x = shifted ? (s.width() - s.focusPanelWidth()) / 2 : s.width() / 2;
        return {x, s.options().viewMode == 2 ? s.height() / 2 : 2 * s.height() / 3};
    }
    PixelPoint p;
    f->transform.MapToScreen(vehicle, p);
    return s.FrameToScreen(p);
}

}  // namespace

bool ParseLatLon(const std::string& text, double* lat, double* lon) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
    char* end = nullptr;
    *lat = std::strtod(a.c_str(), &end);
    if (a.empty() || end == a.c_str() || *end != '\0') return false;
    *lon = std::strtod(b.c_str(), &end);
    if (b.empty() || end == b.c_str() || *end != '\0') return false;
    return std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
}

// The one place the state line is put together.
std::string StateLine(int64_t timeMs, const StateSources& src) {
    char buf[512];
    std::string line = "state t=" + std::to_string(timeMs);
    const MapScreen* s = src.screen;
    const int pages = GetPageCount();
    const bool shown = s != nullptr && s->IsShown() && !s->startupMode &&
                       (src.state == nullptr || src.state->pagesOverMap.load() == 0);
    line += " shown=" + std::to_string(shown ? 1 : 0);
    // The screen names its placeholder pages apart.
    std::string top = s != nullptr ? s->topPageClass() : PageClass(GetTopPage());
    line += " pages=" + std::to_string(pages) + " top=" + (top.empty() ? "-" : top);
    if (const auto* box = dynamic_cast<const MessageBoxPage*>(GetTopPage()); box != nullptr) {
        line += " box=\"" + BoxText(*box) + "\"";
        // Where its buttons are (the box spans the screen from its corner),
        // so a script can answer it.
        std::string rects;
        for (const ImageButton* b : box->buttons) {
            if (b == nullptr || !b->IsShown()) continue;
            if (!rects.empty()) rects += ';';
            rects += std::to_string(b->x()) + ',' + std::to_string(b->y()) + ',' + std::to_string(b->width()) + ',' +
                     std::to_string(b->height());
        }
        if (!rects.empty()) line += " box_buttons=" + rects;
    }
    // Whether guidance runs and where the route ends, read from the engine
    // itself: the screen shows both only a pass later.
    const bool hasRoute = src.engine != nullptr && src.engine->HasRoute();
    line += " guiding=" + std::to_string(src.engine != nullptr && src.engine->IsGuiding() ? 1 : 0);
    if (hasRoute) {
        uint16_t segments = 0;
        MapPoint dest{};
        src.engine->GetDestinationPoint(&segments, &dest);
        double destLat = 0, destLon = 0;
        Middle(dest, &destLat, &destLon);
        std::snprintf(buf, sizeof buf, " dest=%.6f,%.6f", destLat, destLon);
        line += buf;
    } else {
        line += " dest=-";
    }
    if (NearbyCollector* c = pgNearbyCollector; c != nullptr) {
        line += " collector=" + std::to_string(c->state()) + "," + (c->IsBusy() ? "1" : "0");
    }
    if (s == nullptr) return line;
    const bool bar = s->barShown();
    const bool volume = s->volumeBarShown();
    const bool route = src.engine != nullptr && src.engine->HasRoute();
    // Where the map goes with the last fix (the shared position trails it
    // by a fix, and the drawn one waits for the render thread).
    double lat = 0, lon = 0;
    MapToDegrees(s->animEnd, &lon, &lat);
    const MapPoint here{src.state != nullptr ? src.state->mapEast.load() : 0,
                        src.state != nullptr ? src.state->mapNorth.load() : 0};
    std::snprintf(buf, sizeof buf,
                  " bar=%d volume=%d scale=%u target=%u heading=%d vheading=%d view=%d follow=%d lat=%.6f "
                  "lon=%.6f route=%d recalc=%d day=%d warning=%d",
                  bar ? 1 : 0, volume ? 1 : 0, s->scale, s->targetScale, s->viewHeading, s->vehicleHeading,
                  s->options().viewMode, s->followVehicle != 0 ? 1 : 0, lat, lon, route ? 1 : 0,
                  s->Recalculating() ? 1 : 0, s->dayState(), s->warningState());
    line += buf;
    // The camera alert the warning panel shows: its category and value.
    if (s->cameraAlertActive) {
        std::snprintf(buf, sizeof buf, " camera=%d,%g", s->alertKind, static_cast<double>(s->warningValue));
        line += buf;
    } else {
        line += " camera=-";
    }
    // The restriction the panel shows: its map code and distance.
    if (s->restrictionWarningShown != 0) {
        std::snprintf(buf, sizeof buf, " restriction=0x%08X,%d", s->restrictionFlags,
                      static_cast<int>(s->restrictionDistance));
        line += buf;
    } else {
        line += " restriction=-";
    }
    // Traffic: the messages held, the markers drawn and whether one lies
    // on the route.
    line += " tmc=" + std::to_string(s->tmcMessageCount) + "," + std::to_string(s->tmcMarkerList.size()) + "," +
            (s->tmcOnRoute ? "1" : "0");
    const PixelPoint v = VehicleCentre(*s, src.engine, here);
    line += " vehicle=" + std::to_string(v.x) + "," + std::to_string(v.y);
    const ManeuverView& m = s->maneuvers[0];
    const int32_t d = PanelDistance(m.distance, s->options().distanceUnit);
    const char* panel = "none";
    if (route) panel = s->showPanel == 0 ? "street" : NearForm(d) ? "near" : "normal";
    const bool arrow = route && s->showPanel != 0;
    line += std::string(" panel=") + panel;
    line += " icon=" + std::to_string(arrow ? m.icon : -1);
    line += " dist_m=" + std::to_string(route ? m.distance : 0);
    line += " segments=" + std::to_string(arrow ? LitSegments(d) : 0);
    auto text = [&m](int i) {
        const size_t n = std::min<size_t>(m.lengths[static_cast<size_t>(i)], kManeuverTextChars);
        return EscapedPanelText(std::u16string_view(m.texts[static_cast<size_t>(i)].data(), n));
    };
    line += " texts=\"" + (route ? text(0) + "|" + text(1) : std::string("|")) + "\"";
    line += " remaining_m=" + std::to_string(route ? s->routeStatus.remainingDistance : 0);
    line += " remaining_s=" + std::to_string(route ? s->routeStatus.remainingTime : 0);
    line += " arrival=" + (route && !s->arrivalText.empty() ? s->arrivalText : std::string("-"));
    AppendWidgetStateFields(*s, line);
    return line;
}

std::string SettingsLine(const Settings* settings, const MapScreen* screen) {
    std::string line = "settings";
    if (settings == nullptr) return line + " none";
    auto hex = [](const uint8_t* bytes, size_t n) {
        static const char kDigits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            out += kDigits[bytes[i] >> 4];
            out += kDigits[bytes[i] & 15];
        }
        return out;
    };
    std::array<uint8_t, Settings::kMainSize> main{};
    for (size_t i = 0; i < main.size(); ++i) main[i] = settings->Main(i);
    std::array<uint8_t, Settings::kFilterCount> filters{};
    for (int i = 0; i < Settings::kFilterCount; ++i) filters[static_cast<size_t>(i)] = settings->CategoryFlag(i);
    const MediaBlock media = settings->GetMediaBlock();
    // The left channel of the wave-out volume, as a percentage.
    const uint32_t left = gOutputVolume.load() & 0xFFFFu;
    const int volume = static_cast<int>((left * 100 + 0x7FFF) / 0xFFFF);
    int scheme = -1;
    if (screen != nullptr && screen->mapStyles() != nullptr) {
        scheme = screen->mapStyles()->colourScheme();
        if (scheme == kNightColourScheme) scheme = -1;
    }
    line += " saves=" + std::to_string(settings->SavesWritten());
    line += " main=" + hex(main.data(), main.size());
    // Whether a PIN is set, never which.
    line += " start_pin=" + std::to_string(settings->HasStartPin() ? 1 : 0);
    line += " profile_pin=" + std::to_string(settings->HasProfilePin() ? 1 : 0);
    line += " filters=" + hex(filters.data(), filters.size());
    line += " tuner=" + std::to_string(settings->TunerManual()) + "," + std::to_string(settings->TunerFrequency());
    line += " media=" + std::to_string(media.playOrder) + "," + std::to_string(media.repeatMode) + "," +
            std::to_string(media.pathLength);
    line += " profiles=" + std::to_string(settings->ProfileCount());
    line += " current=" + std::to_string(settings->CurrentProfile());
    // The current profile as the route search takes it: height, weight,
    // axle weight, width, length (cm or tonnes x 100); "-" without one.
    if (MetricVehicleProfile metric; settings->GetCurrentProfileMetric(&metric)) {
        std::string v;
        for (uint32_t limit : metric.limits) v += (v.empty() ? "" : ",") + std::to_string(limit);
        line += " vehicle=" + v;
    } else {
        line += " vehicle=-";
    }
    line += " backlight=" + std::to_string(LastBacklightLevel());
    line += " volume=" + std::to_string(volume);
    line += " scheme=" + std::to_string(scheme);
    line += " touch_beep=" + std::to_string(settings->Main(Settings::kTouchBeep) == 0 ? 1 : 0);
    return line;
}

DriveSession::DriveSession(const Wiring& wiring, DriveOptions options) : w_(wiring), o_(std::move(options)) {
    if (w_.db != nullptr) viewOpen_ = view_.Open(w_.db) == 0;
    paced_ = !o_.shotsDir.empty() && w_.replay != nullptr;
    startMs_ = NowMs();
}

DriveSession::~DriveSession() {
    SetScriptStepWindow(0);
    if (viewOpen_) view_.Close();
}

int64_t DriveSession::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DriveSession::Attach() {
    if (w_.screen == nullptr) return;
    w_.screen->AddMessageHook(kMsgPositionUpdate, this, &DriveSession::OnPosition, 0);
    w_.screen->AddMessageHook(kMsgRoutePositionUpdate, this, &DriveSession::OnGuidance, 0);
    w_.screen->AddMessageHook(kAnimationTimerMessage, this, &DriveSession::OnTick, 0);
    w_.screen->AddMessageHook(kMsgDestinationRoute, this, &DriveSession::OnRoute, 0);
    w_.screen->AddMessageHook(kMsgStateStep, this, &DriveSession::OnStateStep, 0);
    w_.screen->AddMessageHook(kMsgSettingsStep, this, &DriveSession::OnSettingsStep, 0);
    w_.screen->AddMessageHook(kMsgMenuStep, this, &OnMenuStep, 0);
    w_.screen->AddMessageHook(kMsgAnswerStep, this, &DriveSession::OnAnswerStep, 0);
    AttachScriptSteps(w_.screen);
    if (!o_.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o_.shotsDir, ec);
        std::ofstream(std::filesystem::path(o_.shotsDir) / "shots.txt", std::ios::trunc);
    }
}

void DriveSession::PrintState(int64_t timeMs) const {
    const std::string line = StateLine(timeMs, {w_.screen, w_.engine, w_.state});
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int32_t DriveSession::OnPosition(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<DriveSession*>(user);
    ++self->positions_;
    self->MaybeRequestRoute();
    // The screen hooks positions once its start-up is over, and its route
    // handlers when it is created: hooks added now come after them (the
    // position hook still in this pass).
    if (!self->afterScreenHook_ && !self->w_.screen->startupMode) {
        self->afterScreenHook_ = true;
        self->w_.screen->AddMessageHook(kMsgPositionUpdate, self, &DriveSession::OnPositionHandled, 0);
        self->w_.screen->AddMessageHook(kMsgOffRouteCalculated, self, &DriveSession::OnRerouteHandled, 0);
    }
    return 1;
}

// The fix that made the screen leave the route: its state line at once,
// while the new route is being calculated.
int32_t DriveSession::OnPositionHandled(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<DriveSession*>(user);
    const bool recalculating = self->w_.screen->recalculating;
    if (recalculating && !self->rerouting_) {
        self->rerouting_ = true;
        self->routeBeforeReroute_ = nullptr;
        if (self->w_.engine != nullptr) {
            RouteHold hold(*self->w_.engine);
            self->routeBeforeReroute_ = hold.route();
        }
        self->PrintState(self->NowMs() - self->startMs_);
    }
    return 1;
}

int32_t DriveSession::OnRerouteHandled(void* user, const WndMsg&, intptr_t) {
    static_cast<DriveSession*>(user)->PrintReroute();
    return 1;
}

// The route the engine guides on after a reroute, or that it kept the old.
void DriveSession::PrintReroute() {
    if (!rerouting_) return;
    rerouting_ = false;
    if (w_.engine == nullptr) return;
    RouteHold hold(*w_.engine);
    const Route* r = hold.route();
    if (r == nullptr || r == routeBeforeReroute_) {
        std::printf("reroute kept the route\n");
    } else {
        uint32_t length = 0;
        for (const RouteInstruction& in : r->instructions) length += in.length;
        double toLat, toLon;
        Middle(o_.stops.empty() ? MapPoint{} : o_.stops.back(), &toLat, &toLon);
        std::printf("reroute status=%d length_m=%u time_s=%u links=%d to=%.6f,%.6f\n", r->status, length,
                    r->travelTime, r->linkCount(), toLat, toLon);
    }
    std::fflush(stdout);
}

// Hooked before the screen's own handler, which then reads the engine's
// status of this pass or a later one: the engine counts a pass only once
// its status is written. A pass counted but not yet handled here has not
// reached the screen, whose map and panel still show the pass before.
int32_t DriveSession::OnGuidance(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<DriveSession*>(user);
    if (self->w_.engine != nullptr) self->passesShown_ = self->w_.engine->passCount();
    return 1;
}

int32_t DriveSession::OnTick(void* user, const WndMsg&, intptr_t) {
    static_cast<DriveSession*>(user)->Tick();
    return 1;
}

int32_t DriveSession::OnRoute(void* user, const WndMsg& msg, intptr_t) {
    static_cast<DriveSession*>(user)->TakeRoute(msg.PayloadAs<Route>());
    return 1;
}

int32_t DriveSession::OnStateStep(void* user, const WndMsg& msg, intptr_t) {
    static_cast<DriveSession*>(user)->PrintState(static_cast<int64_t>(msg.param1));
    return 1;
}

// As a tap on the box's first (1) or second (2) button would.
int32_t DriveSession::OnAnswerStep(void*, const WndMsg& msg, intptr_t) {
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    if (box == nullptr || box->answered) {
        std::printf("answer none\n");
        std::fflush(stdout);
        return 0;
    }
    box->Close(msg.param1 == 1 ? 0 : 1);
    return 0;
}

int32_t DriveSession::OnSettingsStep(void* user, const WndMsg&, intptr_t) {
    const std::string line = SettingsLine(pgSettings, static_cast<DriveSession*>(user)->w_.screen);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 1;
}

// From the first matched position, once. The matcher holds the fixes of a
// vehicle at walking pace or in a queue until it has moved 14 to 30 m, so
// such a vehicle starts from its fix: the route's start needs no heading.
void DriveSession::MaybeRequestRoute() {
    if (o_.stops.empty() || routeAsked_ || w_.tracker == nullptr || !viewOpen_ || w_.worker == nullptr) return;
    MatchedPosition m;
    if (w_.tracker->GetMatchedPosition(&m) == 0) return;
    const bool slow = m.fix.valid == 1 && m.fix.speedMph <= w_.tracker->params().holdSpeed;
    if (m.matchType <= 0 && !slow) return;
    routeAsked_ = true;
    from_ = {m.x, m.y};
    if (m.matchType <= 0) DegreesToMap(m.fix.longitude, m.fix.latitude, &from_);
    candidates_.clear();
    candidates_.push_back(FindWaypointCandidates(view_, from_));
    for (const MapPoint& p : o_.stops) candidates_.push_back(FindWaypointCandidates(view_, p));
    wideDiffers_ = false;
    for (const auto& c : candidates_) {
        if (c.empty()) {
            std::printf("route status=%d no road near a point\n", kRouteNoRoute);
            std::fflush(stdout);
            return;
        }
        wideDiffers_ = wideDiffers_ || CloseCandidates(c).size() < c.size();
    }
    triedWide_ = false;
    RequestRoute(false);
}

// First between the links close to each point; only when that gives no
// route, between every candidate within reach (as the route tool does).
bool DriveSession::RequestRoute(bool wide) {
    RouteRequest* rq = RouteRequest::Create();
    if (rq == nullptr) return false;
    rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rq->vehicleProfile = w_.vehicle;
    rq->costMode = GetVehicleCostMode(w_.vehicle.format, rq->vehicleProfile);
    for (const auto& c : candidates_) rq->waypoints.push_back(WaypointOf(wide ? c : CloseCandidates(c)));
    w_.worker->Request(1, rq, w_.screen->windowId(), kMsgDestinationRoute, 0);
    routeBusy_ = true;
    return true;
}

void DriveSession::TakeRoute(Route* route) {
    if (!routeBusy_) {
        FreeRoute(route);
        return;
    }
    routeBusy_ = false;
    const int32_t status = route ? route->status : kRouteNoMemory;
    if (status != 0 && status != kRouteNoMemory && wideDiffers_ && !triedWide_) {
        triedWide_ = true;
        FreeRoute(route);
        RequestRoute(true);
        return;
    }
    uint32_t length = 0, time = 0;
    int32_t links = 0;
    if (route != nullptr && status == 0) {
        for (const RouteInstruction& in : route->instructions) length += in.length;
        links = route->linkCount();
        time = route->travelTime;
    }
    double fromLat, fromLon, toLat, toLon;
    Middle(from_, &fromLat, &fromLon);
    Middle(o_.stops.back(), &toLat, &toLon);
    std::printf("route status=%d length_m=%u time_s=%u links=%d from=%.6f,%.6f to=%.6f,%.6f\n", status, length,
                time, links, fromLat, fromLon, toLat, toLon);
    std::fflush(stdout);
    if (status != 0 || w_.installer == nullptr) {
        FreeRoute(route);
        return;
    }
    // An engine that already guides follows the new route from the next
    // fix: only an idle one makes a pass with the fix it has.
    const bool idleEngine = w_.engine != nullptr && !w_.engine->IsGuiding();
    if (w_.engine != nullptr) passesAtInstall_ = w_.engine->passCount();
    if (w_.installer->InstallRoute(route) && idleEngine) installedAt_ = NowMs();
}

void DriveSession::SendFix(size_t index) {
    positionsAtSend_ = positions_;
    fixesAtSend_ = w_.gps != nullptr ? w_.gps->GetFixCount() : 0;
    guidingAtSend_ = w_.engine != nullptr && w_.engine->HasRoute();
    passesAtSend_ = w_.engine != nullptr ? w_.engine->passCount() : 0;
    sentAt_ = NowMs();
    w_.replay->Send(index);
}

// The last fix went through positioning (and guidance, with a route), its
// animation ended and its frame is shown.
bool DriveSession::Settled() {
    // A reroute the fix started ends first, so each shot shows one state.
    if (positions_ <= positionsAtSend_ || routeBusy_ || w_.screen->recalculating) return false;
    if (w_.engine != nullptr) {
        if (guidingAtSend_ && passesShown_ <= passesAtSend_) return false;
        if (installedAt_ >= 0) {
            if (passesShown_ <= passesAtInstall_) {
                if (NowMs() - installedAt_ < kLostFirstPassMs) return false;
                std::printf("drive: no tracking pass on the new route within %lld s of its install\n",
                            static_cast<long long>(kLostFirstPassMs / 1000));
                std::fflush(stdout);
            }
            installedAt_ = -1;
        }
    }
    const MapScreen& s = *w_.screen;
    if (s.followVehicle != 0 && s.animStep <= s.animSteps) return false;
    MapRenderer* r = s.mapRenderer();
    return r == nullptr || !r->ready() || (!r->IsBusy() && !r->HasFrameNotice());
}

void DriveSession::Tick() {
    if (!paced_ || done_) return;
    if (!started_) {
        if (w_.screen->startupMode || w_.gps == nullptr || !w_.gps->IsReaderRunning()) return;
        started_ = true;
        if (w_.replay->fixCount() == 0) {
            done_ = true;
            return;
        }
        SendFix(next_);
        return;
    }
    // A restarted receiver counts from 0 again: no more fixes than at the
    // send means it has not taken this one.
    if (w_.gps != nullptr && w_.gps->GetFixCount() <= fixesAtSend_ && NowMs() - sentAt_ > kLostFixMs) {
        std::printf("drive: the receiver did not take fix %zu within %lld s; sent again\n", next_ + 1,
                    static_cast<long long>(kLostFixMs / 1000));
        std::fflush(stdout);
        SendFix(next_);
        return;
    }
    if (!Settled()) return;
    Shoot();
    if (++next_ < w_.replay->fixCount()) {
        SendFix(next_);
        return;
    }
    done_ = true;
    std::printf("shots done n=%d\n", shots_);
    std::fflush(stdout);
    // The drive is over: the program ends as a user's close would end it.
    RequestAppStop();
}

void DriveSession::Shoot() {
    w_.screen->PaintViewNow();
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", shots_ + 1);
    const std::filesystem::path dir(o_.shotsDir);
    if (w_.display != nullptr && w_.display->Pixels() != nullptr) {
        auto png = platform::CreateHeadlessScreen(w_.display->Width(), w_.display->Height());
        png->Present(w_.display->Pixels(), w_.display->Width(), w_.display->Height(), w_.display->Width());
        if (!png->SavePng((dir / name).string())) DebugPrintf("cannot write %s", (dir / name).c_str());
    }
    std::ofstream out(dir / "shots.txt", std::ios::app);
    out << StateLine(NowMs() - startMs_, {w_.screen, w_.engine, w_.state}) << "\n";
    ++shots_;
}

}  // namespace nav::app
