// The speed-camera warner on a simulated drive: the card's warn.db, the
// positions the tracker tells its camera listener, the country and road
// limit of the map's look-up, and the drive's voice player; its events as
// lines.
//
// The tracker's listener only keeps the position: the warner is handed it
// once the engine has finished the same fix and the voice player has
// settled, and the drive waits for the evaluation. Evaluated alongside the
// engine, whether the warner finds the player busy would depend on how
// fast the threads ran.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/position_tracker.h"
#include "nav/traffic/camera_warner.h"
#include "nav/userdata/settings.h"
#include "sim_feed.h"

namespace nav {

class MapDb;
class VoicePlayer;

namespace navsim {

class CameraDrive final {
public:
    // units: the distance unit of settings byte 23 (0 metric, 1 yards,
    // 2 feet); voiceOff: the warner starts silent (settings byte 28).
    CameraDrive(VoicePlayer& player, MapDb* db, int units, bool voiceOff);
    ~CameraDrive();
    CameraDrive(const CameraDrive&) = delete;
    CameraDrive& operator=(const CameraDrive&) = delete;

    // Starts the warner on the card root's warn.db and warn.inf and waits
    // until it has read them: the first line. Empty when the warner did
    // not come back within timeoutMs.
    std::string Start(uint32_t timeoutMs);
    // What the tracker tells of each matched position.
    PositionListener* listener() { return &tracked_; }
    // After a fix has been through every thread: the limit of road (the
    // link the map screen would look up; null for none) at utc, then the
    // position the tracker told since the last step, if any, evaluated.
    // The lines of the events at time t; false when the warner did not
    // come back within timeoutMs.
    bool Step(double t, const LinkRef* road, int64_t utc, uint32_t timeoutMs, std::vector<std::string>* lines);

private:
    void LookUpLimit(const LinkRef& road, int64_t utc);
    // The record the evaluation just marked as alerted; -1 for none.
    int32_t NewlyAlerted();
    std::string AlertLine(double t, uint8_t extra, const std::string& keys, int32_t record,
                          const MatchedPosition& at);

    MapDb* db_;
    KeyedVoice voice_;
    Settings settings_;
    TrackedPosition tracked_;
    bool voiceOff_;
    // The map screen's readers of the limit look-up.
    RoadView roads_;
    TileIndex tiles_;
    GuidanceInfoLayer guidance_;
    LinkPlaceLayer places_;
    PlaceTable placeTable_;
    bool readersOpen_ = false;
    std::mutex eventsMutex_;
    std::vector<WndMsg> events_;
    std::vector<uint8_t> marks_;  // alerted marks after the last evaluation, file order
    int32_t count_ = 0;
    // Last: its thread uses everything above until it is joined.
    std::unique_ptr<CameraWarner> warner_;
};

}  // namespace navsim
}  // namespace nav
