// The roads of an OpenStreetMap extract (.osm XML or .osm.pbf) as the card
// builder needs them: drivable ways with their class, direction, access,
// vehicle limits and time-dependent bans, and turn restrictions.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

// Vehicle limits in the map's units: centimetres and tens of kilograms;
// 0 = no limit.
struct RoadLimits {
    uint32_t heightCm = 0;
    uint32_t widthCm = 0;
    uint32_t lengthCm = 0;
    uint32_t weight10Kg = 0;
    uint32_t axleLoad10Kg = 0;
    bool hazmatBanned = false;
    bool hgvBanned = false;  // closed to trucks both ways (OsmRoad::vehicleDirs says more)
    bool any() const {
        return heightCm || widthCm || lengthCm || weight10Kg || axleLoad10Kg || hazmatBanned;
    }
};

// A warning sign that a road carries: the sign type of the map (kind 12),
// its value (a grade in hundredths of a percent, else 0) and the
// directions of travel it faces (kAlongWay, kAgainstWay).
struct RoadSign {
    uint8_t type = 0;
    uint16_t value = 0;
    uint8_t dirs = 0;
};

// A weekly window: days (bit d, 0 = Sunday) and minutes of the day; an
// end before the start runs past midnight.
struct TimeWindow {
    uint8_t dayMask = 0;
    uint16_t startMinute = 0;
    uint16_t endMinute = 0;
};

// Keys and values of the tags the text layers read.
using TagList = std::vector<std::pair<std::string, std::string>>;

// The vehicles the card serves (indexes of OsmRoad::vehicleDirs) and the
// directions one of them may drive a way.
enum RoadVehicle : size_t { kRoadCar, kRoadCaravan, kRoadTruck, kRoadVehicles };
inline constexpr uint8_t kAlongWay = 1;    // from the first node to the last
inline constexpr uint8_t kAgainstWay = 2;  // back

struct OsmRoad {
    int64_t wayId = 0;
    std::vector<int64_t> nodes;
    std::vector<std::pair<int32_t, int32_t>> coords;  // lon, lat in 1e-5 degree
    std::string name;
    std::string ref;
    std::string highway;  // or "ferry" (boats and car trains)
    int roadClass = 6;    // 1 motorway .. 8
    int level = 4;        // 0 most important .. 4
    int importance = 1;   // 0 .. 3
    bool motorway = false;
    bool ramp = false;
    bool roundabout = false;
    bool circular = false;  // junction=circular: a ring that is no roundabout
    bool ferry = false;
    bool railFerry = false;  // a car train (ferry bits 0x8000, else 0x4000)
    // May be driven from the first node to the last, and back, by at least
    // one of the vehicles; vehicleDirs says which (kAlongWay, kAgainstWay).
    bool forward = true;
    bool backward = true;
    std::array<uint8_t, kRoadVehicles> vehicleDirs{3, 3, 3};
    bool noMotor = false;     // closed to cars
    bool accessOnly = false;  // destination or private access
    int maxspeedKmh = 0;
    RoadLimits limits;
    std::vector<TimeWindow> motorBan;  // closed to motor vehicles in these windows
    std::vector<RoadSign> signs;       // steep grades and hazards of the way
    TagList tags;  // names, refs, limits, lanes, signs, tunnels, TMC codes
};

// Whether the vehicle may drive the road along its way (first node to
// last) or back, by its access and one-way tags.
inline bool MayDrive(const OsmRoad& r, RoadVehicle v, bool along) {
    return (r.vehicleDirs[v] & (along ? kAlongWay : kAgainstWay)) != 0;
}

struct OsmTurnRestriction {
    int64_t relationId = 0;
    int64_t fromWay = 0;
    int64_t viaNode = 0;
    int64_t toWay = 0;
    bool only = false;  // only_*: every other way on is forbidden
    // The turn the restriction names: it tells which arm is meant where the
    // from or to way runs through the via node instead of ending there.
    enum class Turn { kAny, kLeft, kRight, kStraight, kUTurn } turn = Turn::kAny;
};

// How far a turn of angle degrees (-180 .. 180, negative to the left) lies
// from the turn a restriction names: the pair of arms with the least is the
// one it means.
inline double TurnMisfit(OsmTurnRestriction::Turn turn, double angle) {
    switch (turn) {
        case OsmTurnRestriction::Turn::kLeft: return std::fabs(angle + 90);
        case OsmTurnRestriction::Turn::kRight: return std::fabs(angle - 90);
        case OsmTurnRestriction::Turn::kStraight: return std::fabs(angle);
        default: return 180 - std::fabs(angle);
    }
}

// A way of a road route relation (type=route, route=road) whose role names
// the direction of travel: code 1 east, 2 north, 4 south, 5 west.
struct OsmRouteMember {
    int64_t wayId = 0;
    std::string ref;  // the relation's ref
    uint8_t code = 0;
};

struct OsmRoadSet {
    std::vector<OsmRoad> roads;
    std::vector<OsmTurnRestriction> restrictions;
    std::vector<OsmRouteMember> routeMembers;
    // highway=motorway_junction nodes with a ref: node id, exit number.
    std::unordered_map<int64_t, std::string> junctionRefs;
    // Names of highway=motorway_junction nodes (the TMC points of a
    // synthesised table take them).
    std::unordered_map<int64_t, std::string> junctionNames;
    // Nodes with a hazard of the sign table: node id, sign types.
    std::unordered_map<int64_t, std::vector<uint8_t>> hazardNodes;
    size_t skippedRestrictions = 0;  // via ways, or members missing
    int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
};

using ProgressFn = std::function<void(const char* stage, size_t done, size_t total)>;

// Reads the file (format from its name). False with a message.
bool ReadOsmRoads(const std::string& path, OsmRoadSet* out, std::string* error,
                  const ProgressFn& progress = {});

// Copies an extract into another OpenStreetMap format, chosen by the
// output's name (.osm, .osm.pbf, .osm.bz2), for fixtures in every format
// the builder reads.
bool ConvertOsmFile(const std::string& in, const std::string& out, std::string* error);

// Tag parsers, exposed for tests. Lengths: "3.8", "3.8 m", "380 cm",
// "12'6\"", "12 ft"; weights: "7.5", "7.5 t", "7500 kg", "10 st" (short
// tons). 0 when the text is not a limit.
uint32_t ParseLengthCm(const std::string& text);
uint32_t ParseWeight10Kg(const std::string& text);
int ParseMaxspeedKmh(const std::string& text);
// A grade: "12%", "-8 %", "+10%", "6°" (converted), a plain number as a
// percentage; hundredths of a percent, positive uphill along the way. False
// when the text gives no grade ("up", "down", "steep").
bool ParseInclineHundredths(const std::string& text, int* hundredths);
// The warning signs the card writes for hazard=* values, and the sign type
// of one value (0: none).
struct HazardSignRule {
    const char* value;
    uint8_t type;
};
const std::vector<HazardSignRule>& HazardSignRules();
uint8_t HazardSignType(const std::string& value);
// A grade of at least this many hundredths of a percent gets signs.
inline constexpr int kSteepGradeHundredths = 800;
// "no @ (Mo-Fr 07:00-19:00; Sa 08:00-12:00)": the windows in which the
// value before '@' is "no". Empty when the text is not of that form.
std::vector<TimeWindow> ParseConditionalNo(const std::string& text);

}  // namespace nav::cardbuilder
