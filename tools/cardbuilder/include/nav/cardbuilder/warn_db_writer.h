// Writer of the speed-camera and warning database, warn.db, and its
// warn.inf companion: one text line per warning point with its numeric
// fields scrambled by a key of the line, and the "Low Bridge" switch line
// before any low-bridge point (the format is described with its constants
// in nav/traffic/warn_db_format.h).
//
// Besides what a card needs, the line builders make what no extract gives,
// for tests: any type, sub-kind, unit and direction code, a switch line
// with 0, points cut after a field, lines longer than a line can be, and
// lines that are not points (any text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"

namespace nav::cardbuilder {

struct WarnDbPoint {
    int32_t lat = 0;        // 1e-5 degree, north positive (|lat| below 256 degrees)
    int32_t lon = 0;        // 1e-5 degree, east positive
    uint8_t type = 0;       // 22 a low bridge
    uint8_t subKind = 0;    // type 3: 1 section start, 2 section end
    uint8_t direction = 0;  // 0..15: 1..8 compass (1 north, counter-clockwise), 9 any
    uint8_t unit = 0;       // 0..3: 1 km/h (metres), 2 mph (feet)
    // The speed limit, a whole number 0..255 (outside it held at the
    // nearer end); for a low bridge the clearance height, written with two
    // decimals as it stands.
    double value = 0;
};

// The point's line, without line end. cutAfterField 1..12 ends the line
// after that field (tests); 0 writes all 13.
std::string WarnDbPointLine(const WarnDbPoint& point, int cutAfterField = 0);
// "Low Bridge,<value>": 1 switches low-bridge points on.
std::string WarnDbSwitchLine(int value = 1);
// head, padded with commas to the most a line can hold (255 characters),
// then rest: a reader sees head alone and never rest.
std::string WarnDbOverlongLine(const std::string& head, const std::string& rest);
// A database of the points in their order, with the switch line first
// when any is a low bridge.
std::vector<std::string> WarnDbLines(const std::vector<WarnDbPoint>& points);

// Writes the lines, each ended by CR LF, to `file` (normally warn.db) and
// its .inf companion beside it (version and md5sum of the file, as
// options give them). False with a message when a file cannot be written.
bool WriteWarnDb(const std::filesystem::path& file, const std::vector<std::string>& lines,
                 const LayoutOptions& options, std::string* error);

}  // namespace nav::cardbuilder
