// tavrin's drive options on the map screen: the route to --destination
// (through --via points), asked once the notice is closed from the first
// matched position; the `state` line; and --shots, which with a paced
// --gps-log lets each fix through only when the screen has handled the
// last one, its animation has ended and its frame is shown, then writes
// the screen and the state line.
//
// Thread: the user-interface thread (hooks on the map screen's window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/waypoint_candidates.h"

namespace nav {
class Display;
class GpsReceiver;
class MapDb;
class MapScreen;
class NaviEngine;
class PositionTracker;
class RouteWorker;
class Settings;
class Widget;
struct SharedState;
struct WndMsg;
}  // namespace nav

namespace nav::app {

class GpsLogReplay;
class RouteInstaller;

// A degree pair from "LAT,LON"; false for anything else or out of range.
bool ParseLatLon(const std::string& text, double* lat, double* lon);

struct DriveOptions {
    // Destination last, via points before it; empty for none.
    std::vector<MapPoint> stops;
    std::string shotsDir;
};

// The fields of the state line; what the screen has not built prints 0.
struct StateSources {
    const MapScreen* screen = nullptr;
    NaviEngine* engine = nullptr;
    const SharedState* state = nullptr;
};
std::string StateLine(int64_t timeMs, const StateSources& s);
// The `settings` step's line; PIN digits never appear in it.
std::string SettingsLine(const Settings* settings, const MapScreen* screen);

class DriveSession final {
public:
    struct Wiring {
        MapScreen* screen = nullptr;
        Display* display = nullptr;
        MapDb* db = nullptr;
        RouteWorker* worker = nullptr;
        RouteInstaller* installer = nullptr;
        NaviEngine* engine = nullptr;
        PositionTracker* tracker = nullptr;
        GpsReceiver* gps = nullptr;
        SharedState* state = nullptr;
        MetricVehicleProfile vehicle;
        GpsLogReplay* replay = nullptr;  // paced when shots are asked
    };
    DriveSession(const Wiring& wiring, DriveOptions options);
    ~DriveSession();
    DriveSession(const DriveSession&) = delete;
    DriveSession& operator=(const DriveSession&) = delete;

    // Hooks the screen's window (after the screen is shown).
    void Attach();
    // Prints the state line of the script step at script time ms.
    void PrintState(int64_t timeMs) const;

private:
    static int32_t OnPosition(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnGuidance(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnTick(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnRoute(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnStateStep(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnSettingsStep(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnAnswerStep(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPositionHandled(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnRerouteHandled(void* user, const WndMsg& msg, intptr_t extra);
    void PrintReroute();
    void MaybeRequestRoute();
    bool RequestRoute(bool wide);
    void TakeRoute(Route* route);
    void Tick();
    void SendFix(size_t index);
    bool Settled();
    void Shoot();
    int64_t NowMs() const;

    Wiring w_;
    DriveOptions o_;
    RoadView view_;
    bool viewOpen_ = false;
    // The route to the destination.
    bool routeAsked_ = false;
    bool routeBusy_ = false;
    bool triedWide_ = false;
    bool wideDiffers_ = false;
    MapPoint from_{};
    // Reroutes: seen after the screen's own handlers of the same messages.
    bool afterScreenHook_ = false;
    bool rerouting_ = false;
    const Route* routeBeforeReroute_ = nullptr;  // compared only, never read
    std::vector<std::vector<WaypointCandidate>> candidates_;
    // Pacing: the fix sent last and what had happened when it went.
    bool paced_ = false;
    bool started_ = false;
    bool done_ = false;
    size_t next_ = 0;
    uint32_t positions_ = 0;
    uint32_t positionsAtSend_ = 0;
    uint32_t fixesAtSend_ = 0;
    uint32_t passesAtSend_ = 0;
    // The engine's passes counted when the screen last took its guidance.
    uint32_t passesShown_ = 0;
    bool guidingAtSend_ = false;
    int64_t sentAt_ = 0;
    int64_t installedAt_ = -1;
    uint32_t passesAtInstall_ = 0;
    int64_t startMs_ = 0;
    int shots_ = 0;
};

// The application message of the `state` script step (param1: its time).
inline constexpr uint32_t kMsgStateStep = 243;
// The application message of the `settings` script step (param1: its time).
inline constexpr uint32_t kMsgSettingsStep = 247;
// The application message of the `menu` script step (param1: its time).
inline constexpr uint32_t kMsgMenuStep = 248;
// The application message of the `answer` script step (param1: the button).
inline constexpr uint32_t kMsgAnswerStep = 249;

}  // namespace nav::app
