// roadinfo: the road under a point of a card as the map screen sees it:
// the snapped link with its flags, the speed limit and where it came from,
// the information-bar text and the link's name.
#pragma once

#include <cstdint>
#include <string>

#include "nav/screens/map/widgets/speed_limits.h"

namespace nav::roadinfo {

struct RoadInfoArgs {
    std::string card;      // card folder or its navimap.zfs
    double lat = 0, lon = 0;
    bool hasHeading = false;
    double heading = 0;    // degrees, north 0, east 90
    VehicleEdition edition = VehicleEdition::kNone;
    int vehicleClass = 0;  // 0..3
    int units = 0;         // 0 metric, 1 yards, 2 feet
    bool hasUtc = false;   // the clock counts as set from the GPS
    int64_t utc = 0;       // seconds since 1970
};

// The command line (without the program name) into args; empty on
// success, else the message for the user.
std::string ParseArgs(int argc, char** argv, RoadInfoArgs* args);
std::string Usage();

// The line the command prints (with its newline), or an empty string with
// the reason in error.
std::string RoadInfo(const RoadInfoArgs& args, std::string* error);

}  // namespace nav::roadinfo
