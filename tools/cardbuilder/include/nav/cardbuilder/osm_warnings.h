// The speed cameras and warning points of an OpenStreetMap extract, as the
// card's warn.db holds them: enforcement relations, lone speed-camera
// nodes, school zones and the low clearances of car roads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/warn_db_writer.h"

namespace nav::cardbuilder {

struct OsmWarnNode {
    int64_t id = 0;
    bool located = false;      // false: the node lies outside the extract
    int32_t lon = 0, lat = 0;  // 1e-5 degree
    TagList tags;
};

// A type=enforcement relation with its first from, to and device nodes
// (id 0 when the relation has none) and the ids of all its devices.
struct OsmEnforcement {
    int64_t relationId = 0;
    TagList tags;
    OsmWarnNode from, to, device;
    std::vector<int64_t> devices;
};

struct OsmSchoolWay {
    int64_t wayId = 0;
    std::vector<OsmWarnNode> nodes;  // without tags
};

struct OsmWarningSet {
    std::vector<OsmEnforcement> enforcements;
    std::vector<OsmWarnNode> cameras;      // highway=speed_camera nodes
    std::vector<OsmWarnNode> schoolNodes;  // hazard=school_zone nodes
    std::vector<OsmSchoolWay> schoolWays;  // hazard=school_zone ways
    // maxheight of the ways that have one, as tagged (its unit decides the
    // unit of a low-bridge point).
    std::unordered_map<int64_t, std::string> wayHeights;
};

// Reads the extract's warning objects (two passes over the file: ways and
// relations, then the nodes they need). False
// with a message.
bool ReadOsmWarnings(const std::string& path, OsmWarningSet* out, std::string* error);

struct WarnBuildStats {
    size_t cameras = 0;      // fixed speed cameras (type 1)
    size_t sections = 0;     // section controls (type 3, one per start)
    size_t redLight = 0;     // red-light cameras, with speed or not (types 25, 16)
    size_t schoolZones = 0;  // school-zone points (type 5)
    size_t lowBridges = 0;   // low-clearance points (type 22)
};

// The database's points in writing order: cameras of the enforcement
// relations, lone cameras, school zones, low bridges; points equal in
// position, type, direction and limit once.
std::vector<WarnDbPoint> BuildWarnPoints(const OsmWarningSet& warnings, const OsmRoadSet& roads,
                                         WarnBuildStats* stats);

// The direction code (1 north .. 8 north-east, counter-clockwise) nearest
// a compass bearing in degrees.
uint8_t DirectionCodeOf(double bearingDegrees);

// mkcard --help's table of what becomes a warning point.
std::string WarnPointsHelp();

}  // namespace nav::cardbuilder
