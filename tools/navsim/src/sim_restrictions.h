// The truck restriction warner on a simulated drive: the vehicle of the
// command line as the settings' current vehicle profile (or no profile at
// all), the positions the tracker tells its restriction listener, the
// engine's routes and route status, and the drive's voice player; its
// events as lines.
//
// As with the camera warner, the tracker's listener only keeps the
// position: the warner is handed it once the engine has finished the same
// fix and the voice player has settled, and the drive waits for the
// evaluation, so a drive repeats line for line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/routing/navi_engine.h"
#include "nav/traffic/restriction_warner.h"
#include "nav/ui/wnd_msg.h"
#include "nav/userdata/settings.h"
#include "sim_feed.h"

namespace nav {

class MapDb;
class VoicePlayer;

namespace navsim {

class RestrictionDrive final {
public:
    // profile null: the settings hold no vehicle profile. engine: whether
    // a route is guided and where the car is on it (the warner learns of
    // the routes themselves only as the engine's route listener).
    RestrictionDrive(VoicePlayer& player, MapDb* db, NaviEngine* engine, const VehicleProfile* profile);
    ~RestrictionDrive();
    RestrictionDrive(const RestrictionDrive&) = delete;
    RestrictionDrive& operator=(const RestrictionDrive&) = delete;

    // Starts the warner on the map and waits until it has opened its
    // views; false when it did not come back within timeoutMs.
    bool Start(uint32_t timeoutMs);
    // What the tracker tells of each matched position.
    PositionListener* listener() { return &tracked_; }
    // What the engine tells of each installed route; set it before the
    // first route and take it away before the drive ends.
    RouteListener* routeListener() { return warner_.get(); }
    // After a fix has been through every thread: the position the tracker
    // told since the last step, if any, evaluated. The lines of the events
    // at time t; false when the warner did not come back within timeoutMs.
    bool Step(double t, uint32_t timeoutMs, std::vector<std::string>* lines);

private:
    std::string WarningLine(double t, const std::string& keys, const MatchedPosition& at);

    MapDb* db_;
    KeyedVoice voice_;
    Settings settings_;
    TrackedPosition tracked_;
    std::mutex eventsMutex_;
    std::vector<WndMsg> events_;
    // Last: its thread uses everything above until it is joined.
    std::unique_ptr<RestrictionWarner> warner_;
};

}  // namespace navsim
}  // namespace nav
