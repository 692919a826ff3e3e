// Replays a recorded receiver log through the receiver's NMEA parsers, the
// map matcher and the positioning thread's handling of each fix, without
// the thread and without real time. Used by the matchlog tool, the
// matcher's scenario tests and its benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/positioning/gps_fix.h"
#include "nav/positioning/position_tracker.h"

namespace nav::matchlog {

// A card's road map opened for matching: the container, the database with
// its map header and layer numbering, and the map origin set from the
// container header.
class MatchCard final {
public:
    MatchCard();
    ~MatchCard();
    MatchCard(const MatchCard&) = delete;
    MatchCard& operator=(const MatchCard&) = delete;

    // CARD may be a storage root (with tavrin/db/navimap.zfs) or the map
    // file itself. False with a message.
    bool Open(const std::filesystem::path& card, std::string* error);
    MapDb* db() { return &db_; }
    // The start point: the container's start position.
    MapPoint startPoint() const { return start_; }

private:
    ContainerFile file_{2};
    MapDb db_;
    bool open_ = false;
    MapPoint start_;
};

struct ReplayFix {
    uint32_t number = 0;  // 1-based, in log order
    GpsFix fix;
    MatchedPosition position;
    MatchResult result;  // the matcher's own result for the fix
};

// The fixes (one per RMC sentence) of an NMEA log, in order.
std::vector<GpsFix> ParseNmeaLog(const std::vector<uint8_t>& bytes);

class MatchReplay final {
public:
    // db may be null (no roads); configPath is the device path of the
    // parameter file (empty keeps the built-in parameters).
    MatchReplay(MapDb* db, MapPoint start, const std::string& configPath = {});
    ReplayFix Feed(const GpsFix& fix);

private:
    PositionTracker tracker_;
    uint32_t count_ = 0;
};

// "n=... lat=... lon=... type=... link=... mlat=... mlon=... heading=..."
std::string FormatReplayLine(const ReplayFix& f);

}  // namespace nav::matchlog
