#include "nav/cardbuilder/osm_roads.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "nav/cardbuilder/restriction_codes.h"
#include "osm/osm_text_tags.h"
#include "osm/osm_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unordered_set>

namespace nav::cardbuilder {

namespace {

struct HighwayClass {
    const char* tag;
    int roadClass;
    int level;
    int importance;
    bool motorway;
    bool ramp;
};

// Importance follows the highway class: motorways and trunk roads on the
// top level, then primary, secondary and tertiary roads, and every local
// street on level 4.
constexpr HighwayClass kClasses[] = {
    {"motorway", 1, 0, 3, true, false},      {"motorway_link", 1, 0, 2, true, true},
    {"trunk", 2, 0, 3, false, false},        {"trunk_link", 2, 0, 2, false, true},
    {"primary", 3, 1, 3, false, false},      {"primary_link", 3, 1, 2, false, true},
    {"secondary", 4, 2, 2, false, false},    {"secondary_link", 4, 2, 1, false, true},
    {"tertiary", 5, 3, 2, false, false},     {"tertiary_link", 5, 3, 1, false, true},
    {"unclassified", 6, 4, 1, false, false}, {"residential", 6, 4, 1, false, false},
    {"road", 6, 4, 1, false, false},         {"living_street", 7, 4, 0, false, false},
    {"service", 7, 4, 0, false, false},
};

const char* Tag(const osmium::TagList& tags, const char* key) {
    const char* v = tags.get_value_by_key(key);
    return v ? v : "";
}

bool IsYes(const std::string& v) { return v == "yes" || v == "true" || v == "1"; }
bool IsNo(const std::string& v) { return v == "no" || v == "false" || v == "0"; }

double ParseNumber(const std::string& s, size_t* used) {
    const char* begin = s.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    *used = static_cast<size_t>(end - begin);
    return v;
}

// Minute of the day, or 1440 for "24:00" (the end of the day); -1 when not
// a clock time.
int ParseClock(const std::string& s) {
    int h = 0, m = 0;
    if (std::sscanf(s.c_str(), "%d:%d", &h, &m) != 2 || h < 0 || m < 0 || m > 59) return -1;
    const int minute = h * 60 + m;
    return minute <= 1440 ? minute : -1;
}

int DayIndex(const std::string& d) {
    static const char* kDays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    for (int k = 0; k < 7; ++k) {
        if (d == kDays[k]) return k;
    }
    return -1;
}

// "Mo-Fr", "Sa,Su", "Mo-Fr,Su": a day mask, 0 when not a day list.
uint8_t ParseDays(const std::string& s) {
    uint8_t mask = 0;
    size_t at = 0;
    while (at < s.size()) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos) comma = s.size();
        const std::string part = Trim(s.substr(at, comma - at));
        const size_t dash = part.find('-');
        if (dash == std::string::npos) {
            const int d = DayIndex(part);
            if (d < 0) return 0;
            mask |= static_cast<uint8_t>(1u << d);
        } else {
            int a = DayIndex(Trim(part.substr(0, dash)));
            const int b = DayIndex(Trim(part.substr(dash + 1)));
            if (a < 0 || b < 0) return 0;
            for (int guard = 0; guard < 7; ++guard) {
                mask |= static_cast<uint8_t>(1u << a);
                if (a == b) break;
                a = (a + 1) % 7;
            }
        }
        at = comma + 1;
    }
    return mask;
}

// What a way's access tags say for one vehicle and one direction.
enum class TagAccess { kUnset, kOpen, kAccessOnly, kClosed };

TagAccess AccessEntry(const std::string& v) {
    if (v.empty()) return TagAccess::kUnset;
    if (IsYes(v) || v == "designated" || v == "permissive" || v == "official") return TagAccess::kOpen;
    if (IsNo(v) || v == "agricultural" || v == "forestry" || v == "agricultural;forestry") return TagAccess::kClosed;
    if (v == "private" || v == "destination" || v == "delivery" || v == "customers") return TagAccess::kAccessOnly;
    // A value we cannot place (unknown, permit, ...) leaves the decision
    // to the less specific keys.
    return TagAccess::kUnset;
}

// One reading of the access hierarchy, most specific key first (null
// ends a shorter list). A full reading ends with 'access' and falls back
// on the way's plain oneway; a partial one (the trailer's keys) only
// narrows what the others allow.
struct AccessChain {
    const char* keys[4];
    bool full;
};

// The readings of each vehicle the card serves. A caravan is a car towing
// a caravan or a motorhome: the card has one vehicle for both, so it may
// use a road only where every reading lets it.
constexpr AccessChain kCarChains[] = {{{"motorcar", "motor_vehicle", "vehicle", "access"}, true}};
constexpr AccessChain kCaravanChains[] = {{{"motorcar", "motor_vehicle", "vehicle", "access"}, true},
                                          {{"motorhome", "motor_vehicle", "vehicle", "access"}, true},
                                          {{"caravan", "trailer", nullptr, nullptr}, false}};
constexpr AccessChain kTruckChains[] = {{{"hgv", "motor_vehicle", "vehicle", "access"}, true}};

// The most specific entry of a chain for a direction ("forward" or
// "backward"): key:direction before key at each step.
TagAccess ChainEntry(const osmium::TagList& tags, const AccessChain& chain, const char* direction) {
    for (const char* key : chain.keys) {
        if (key == nullptr) break;
        const std::string withDirection = std::string(key) + ":" + direction;
        TagAccess e = AccessEntry(Trim(Tag(tags, withDirection.c_str())));
        if (e == TagAccess::kUnset) e = AccessEntry(Trim(Tag(tags, key)));
        if (e != TagAccess::kUnset) return e;
    }
    return TagAccess::kOpen;
}

// Directions a one-way value allows: bit 0 along the way, bit 1 against
// it; 0 when the value is not a one-way value.
uint8_t OnewayDirs(const std::string& v) {
    if (IsYes(v)) return kAlongWay;
    if (v == "-1" || v == "reverse") return kAgainstWay;
    if (IsNo(v)) return kAlongWay | kAgainstWay;
    return 0;
}

// The directions of one reading: the most specific oneway:<key> of the
// chain, else the way's own oneway (a partial reading: every direction).
uint8_t ChainOneway(const osmium::TagList& tags, const AccessChain& chain, uint8_t plain) {
    for (const char* key : chain.keys) {
        if (key == nullptr || std::strcmp(key, "access") == 0) break;
        const std::string onewayKey = std::string("oneway:") + key;
        const uint8_t d = OnewayDirs(Trim(Tag(tags, onewayKey.c_str())));
        if (d != 0) return d;
    }
    return chain.full ? plain : static_cast<uint8_t>(kAlongWay | kAgainstWay);
}

struct VehicleReading {
    uint8_t dirs = 0;
    bool accessOnly = false;
};

template <size_t N>
VehicleReading ReadVehicle(const osmium::TagList& tags, const AccessChain (&chains)[N], uint8_t plainOneway) {
    VehicleReading v;
    v.dirs = kAlongWay | kAgainstWay;
    for (const AccessChain& chain : chains) {
        uint8_t dirs = ChainOneway(tags, chain, plainOneway);
        for (const uint8_t d : {kAlongWay, kAgainstWay}) {
            if (!(dirs & d)) continue;
            const TagAccess e = ChainEntry(tags, chain, d == kAlongWay ? "forward" : "backward");
            if (e == TagAccess::kClosed) dirs = static_cast<uint8_t>(dirs & ~d);
            if (e == TagAccess::kAccessOnly) v.accessOnly = true;
        }
        v.dirs &= dirs;
    }
    if (v.dirs == 0) v.accessOnly = false;
    return v;
}

// Who may drive the way which way: each vehicle the card serves takes
// the most specific access and one-way tags that speak for it. The link's
// own directions are every direction one of them may drive (the turns at
// its ends must exist for that vehicle); the vehicles that may drive less
// get their own entries on the card.
void ReadVehicleAccess(const osmium::TagList& tags, bool impliedOneway, OsmRoad* r) {
    const std::string oneway = Trim(Tag(tags, "oneway"));
    uint8_t plain = kAlongWay | kAgainstWay;
    // Motorways and rings run one way unless tagged otherwise; a ring
    // drawn against its traffic keeps the way's direction, as it always did.
    if (IsYes(oneway) || (impliedOneway && !IsNo(oneway))) {
        plain = kAlongWay;
    } else if (oneway == "-1" || oneway == "reverse") {
        plain = kAgainstWay;
    }
    const VehicleReading car = ReadVehicle(tags, kCarChains, plain);
    const VehicleReading caravan = ReadVehicle(tags, kCaravanChains, plain);
    const VehicleReading truck = ReadVehicle(tags, kTruckChains, plain);
    r->vehicleDirs = {car.dirs, caravan.dirs, truck.dirs};
    uint8_t any = car.dirs | caravan.dirs | truck.dirs;
    r->noMotor = car.dirs == 0;
    r->limits.hgvBanned = truck.dirs == 0;
    // A road closed to every vehicle keeps its one-way for the map.
    if (any == 0) any = plain;
    r->forward = (any & kAlongWay) != 0;
    r->backward = (any & kAgainstWay) != 0;
    // The card marks destination-only roads for all vehicles at once: the
    // car's reading, else that of the vehicles that may use the road.
    r->accessOnly = car.dirs != 0 ? car.accessOnly : caravan.accessOnly || truck.accessOnly;
}

}  // namespace

uint32_t ParseLengthCm(const std::string& raw) {
    const std::string s = Trim(raw);
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return 0;
    size_t used = 0;
    const double v = ParseNumber(s, &used);
    std::string unit = Trim(s.substr(used));
    double cm = 0;
    if (unit.empty() || unit == "m") {
        cm = v * 100;
    } else if (unit == "cm") {
        cm = v;
    } else if (unit == "ft" || unit[0] == '\'') {
        double inches = 0;
        if (!unit.empty() && unit[0] == '\'') {
            const std::string rest = Trim(unit.substr(1));
            size_t u2 = 0;
            if (!rest.empty()) inches = ParseNumber(rest, &u2);
        }
        cm = v * 30.48 + inches * 2.54;
    } else {
        return 0;
    }
    return cm > 0 && cm < 16383 ? static_cast<uint32_t>(std::lround(cm)) : 0;
}

uint32_t ParseWeight10Kg(const std::string& raw) {
    const std::string s = Trim(raw);
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return 0;
    size_t used = 0;
    const double v = ParseNumber(s, &used);
    const std::string unit = Trim(s.substr(used));
    double kg = 0;
    if (unit.empty() || unit == "t") {
        kg = v * 1000;
    } else if (unit == "kg") {
        kg = v;
    } else if (unit == "st") {
        kg = v * 907.18474;
    } else if (unit == "lbs") {
        kg = v * 0.45359237;
    } else {
        return 0;
    }
    const double units = kg / 10;
    return units >= 1 && units < 16383 ? static_cast<uint32_t>(std::lround(units)) : 0;
}

int ParseMaxspeedKmh(const std::string& raw) {
    const std::string s = Trim(raw);
    if (s == "walk") return 7;
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return 0;
    size_t used = 0;
    const double v = ParseNumber(s, &used);
    const std::string unit = Trim(s.substr(used));
    if (unit == "mph") return static_cast<int>(std::lround(v * 1.609344));
    return unit.empty() || unit == "km/h" ? static_cast<int>(std::lround(v)) : 0;
}

bool ParseInclineHundredths(const std::string& raw, int* hundredths) {
    const std::string s = Trim(raw);
    size_t at = 0;
    double sign = 1;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) sign = s[at++] == '-' ? -1 : 1;
    if (at >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '.')) return false;
    size_t used = 0;
    const double v = ParseNumber(s.substr(at), &used);
    const std::string unit = Trim(s.substr(at + used));
    double percent = 0;
    if (unit.empty() || unit == "%") {
        percent = v;
    } else if (unit == "\u00b0" || unit == "deg") {
        if (v >= 90) return false;
        percent = std::tan(v * M_PI / 180) * 100;
    } else {
        return false;
    }
    if (!std::isfinite(percent)) return false;
    *hundredths = static_cast<int>(std::lround(sign * std::min(percent * 100, double{0x3FFF})));
    return true;
}

// Only values mapped on real roads; a value that names a sign of its own
// (school_zone, children, ice ...) is no sign of these types.
const std::vector<HazardSignRule>& HazardSignRules() {
    static const std::vector<HazardSignRule> kRules = {
        {"curve", 2}, {"curves", 2}, {"turn", 2}, {"turns", 2},
        {"animal_crossing", 3},
        {"falling_rocks", 8},
        {"side_winds", 10},
        {"slippery", 11},
    };
    return kRules;
}

uint8_t HazardSignType(const std::string& value) {
    for (const HazardSignRule& r : HazardSignRules()) {
        if (value == r.value) return r.type;
    }
    return 0;
}

std::vector<TimeWindow> ParseConditionalNo(const std::string& raw) {
    std::vector<TimeWindow> out;
    const size_t at = raw.find('@');
    if (at == std::string::npos || Trim(raw.substr(0, at)) != "no") return out;
    std::string cond = Trim(raw.substr(at + 1));
    if (!cond.empty() && cond.front() == '(' && cond.back() == ')') cond = cond.substr(1, cond.size() - 2);
    size_t pos = 0;
    while (pos <= cond.size()) {
        size_t semi = cond.find(';', pos);
        if (semi == std::string::npos) semi = cond.size();
        const std::string rule = Trim(cond.substr(pos, semi - pos));
        pos = semi + 1;
        if (rule.empty()) continue;
        // "[days ]HH:MM-HH:MM[,HH:MM-HH:MM]"
        uint8_t days = 0x7F;
        std::string times = rule;
        const size_t space = rule.find(' ');
        if (space != std::string::npos) {
            days = ParseDays(rule.substr(0, space));
            if (days == 0) return {};
            times = Trim(rule.substr(space + 1));
        }
        size_t t = 0;
        while (t < times.size()) {
            size_t comma = times.find(',', t);
            if (comma == std::string::npos) comma = times.size();
            const std::string range = Trim(times.substr(t, comma - t));
            t = comma + 1;
            const size_t dash = range.find('-');
            if (dash == std::string::npos) return {};
            const int a = ParseClock(range.substr(0, dash));
            int b = ParseClock(range.substr(dash + 1));
            // Stored minutes run 0-1439: a window cannot start at the
            // day's end, and one ending there ends at its last minute.
            if (a < 0 || a >= 1440 || b < 0) return {};
            if (b == 1440) b = 1439;
            out.push_back({days, static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
        }
    }
    return out;
}

namespace {

class RoadHandler : public osmium::handler::Handler {
public:
    RoadHandler(OsmRoadSet* out, const ProgressFn& progress) : out_(out), progress_(progress) {}

    // Exit numbers stand on the motorway junction node; the ramp leaving
    // there carries them only when mapped as junction:ref.
    void node(const osmium::Node& n) {
        const osmium::TagList& tags = n.tags();
        if (tags.empty()) return;
        std::vector<uint8_t> hazards = HazardTypes(Tag(tags, "hazard"));
        if (!hazards.empty()) out_->hazardNodes.emplace(n.id(), std::move(hazards));
        if (std::string_view(Tag(tags, "highway")) != "motorway_junction") return;
        const std::string ref = Tag(tags, "ref");
        if (!ref.empty()) out_->junctionRefs.emplace(n.id(), ref);
        const std::string name = Tag(tags, "name");
        if (!name.empty()) out_->junctionNames.emplace(n.id(), name);
    }

    void way(const osmium::Way& w) {
        if (progress_ && (++ways_ % 20000) == 0) progress_("ways", ways_, 0);
        const osmium::TagList& tags = w.tags();
        const std::string highway = Tag(tags, "highway");
        OsmRoad r;
        const HighwayClass* hc = nullptr;
        for (const auto& c : kClasses) {
            if (highway == c.tag) hc = &c;
        }
        if (hc) {
            r.highway = highway;
            r.roadClass = hc->roadClass;
            r.level = hc->level;
            r.importance = hc->importance;
            r.motorway = hc->motorway;
            r.ramp = hc->ramp;
        } else if (std::string(Tag(tags, "route")) == "ferry" &&
                   !IsNo(*Tag(tags, "motorcar") ? Tag(tags, "motorcar") : Tag(tags, "motor_vehicle"))) {
            r.highway = "ferry";
            r.ferry = true;
            r.roadClass = 5;
            r.level = 2;
            r.importance = 1;
        } else if (std::string(Tag(tags, "route")) == "shuttle_train" ||
                   (!std::string(Tag(tags, "railway")).empty() &&
                    (IsYes(Tag(tags, "motor_vehicle")) || IsYes(Tag(tags, "motorcar"))))) {
            // Car trains: a rail ferry.
            r.highway = "ferry";
            r.ferry = true;
            r.railFerry = true;
            r.roadClass = 5;
            r.level = 2;
            r.importance = 1;
        } else {
            return;
        }
        if (w.nodes().size() < 2) return;
        const std::string area = Tag(tags, "area");
        if (IsYes(area)) return;
        r.wayId = w.id();
        r.name = Tag(tags, "name");
        r.ref = Tag(tags, "ref");
        r.tags = KeepTextTags(tags);
        // Nodes outside the extract have no position: the way is kept
        // where it lies inside (see Keep), not dropped for the rest.
        std::vector<bool> inside;
        for (const auto& nr : w.nodes()) {
            inside.push_back(nr.location().valid());
            r.nodes.push_back(nr.ref());
            if (!nr.location().valid()) {
                r.coords.emplace_back(0, 0);
                continue;
            }
            const int32_t lon = static_cast<int32_t>(std::lround(nr.location().lon() * 1e5));
            const int32_t lat = static_cast<int32_t>(std::lround(nr.location().lat() * 1e5));
            r.coords.emplace_back(lon, lat);
        }
        const std::string junction = Tag(tags, "junction");
        r.roundabout = junction == "roundabout";
        r.circular = junction == "circular";
        // A circular junction that is not a roundabout is one-way as well.
        const bool circular = r.roundabout || r.circular;
        ReadVehicleAccess(tags, ((r.motorway && !r.ramp) || circular), &r);
        r.maxspeedKmh = ParseMaxspeedKmh(Tag(tags, "maxspeed"));
        // A slow street drives like a living street.
        if (r.maxspeedKmh > 0 && r.maxspeedKmh <= 20 && r.roadClass < 7) r.roadClass = 7;
        r.limits.heightCm = ParseLengthCm(Tag(tags, "maxheight"));
        r.limits.widthCm = ParseLengthCm(Tag(tags, "maxwidth"));
        r.limits.lengthCm = ParseLengthCm(Tag(tags, "maxlength"));
        r.limits.weight10Kg = ParseWeight10Kg(Tag(tags, "maxweight"));
        r.limits.axleLoad10Kg = ParseWeight10Kg(Tag(tags, "maxaxleload"));
        r.limits.hazmatBanned = IsNo(Tag(tags, "hazmat"));
        if (!r.ferry) ReadSigns(tags, &r);
        for (const char* key : {"motor_vehicle:conditional", "access:conditional", "motorcar:conditional"}) {
            auto windows = ParseConditionalNo(Tag(tags, key));
            if (!windows.empty()) {
                r.motorBan = std::move(windows);
                break;
            }
        }
        Keep(std::move(r), inside);
    }

    // Road routes name the direction of a carriageway in its role.
    void RouteRelation(const osmium::Relation& rel) {
        const osmium::TagList& tags = rel.tags();
        const std::string ref = Tag(tags, "ref");
        if (std::string(Tag(tags, "route")) != "road" || ref.empty()) return;
        for (const auto& m : rel.members()) {
            if (m.type() != osmium::item_type::way) continue;
            const std::string role = m.role();
            const uint8_t code = role == "east" ? 1 : role == "north" ? 2 : role == "south" ? 4 : role == "west" ? 5 : 0;
            if (code != 0) out_->routeMembers.push_back({m.ref(), ref, code});
        }
    }

    void relation(const osmium::Relation& rel) {
        const osmium::TagList& tags = rel.tags();
        if (std::string(Tag(tags, "type")) == "route") {
            RouteRelation(rel);
            return;
        }
        if (std::string(Tag(tags, "type")) != "restriction") return;
        const std::string kind = Tag(tags, "restriction");
        if (kind.rfind("no_", 0) != 0 && kind.rfind("only_", 0) != 0) return;
        OsmTurnRestriction t;
        t.relationId = rel.id();
        t.only = kind.rfind("only_", 0) == 0;
        auto endsWith = [&](const char* tail) {
            const std::string e = tail;
            return kind.size() >= e.size() && kind.compare(kind.size() - e.size(), e.size(), e) == 0;
        };
        if (endsWith("_left_turn")) t.turn = OsmTurnRestriction::Turn::kLeft;
        else if (endsWith("_right_turn")) t.turn = OsmTurnRestriction::Turn::kRight;
        else if (endsWith("_straight_on")) t.turn = OsmTurnRestriction::Turn::kStraight;
        else if (endsWith("_u_turn")) t.turn = OsmTurnRestriction::Turn::kUTurn;
        int from = 0, via = 0, to = 0;
        for (const auto& m : rel.members()) {
            const std::string role = m.role();
            if (role == "from" && m.type() == osmium::item_type::way) {
                t.fromWay = m.ref();
                ++from;
            } else if (role == "to" && m.type() == osmium::item_type::way) {
                t.toWay = m.ref();
                ++to;
            } else if (role == "via") {
                if (m.type() != osmium::item_type::node) {
                    ++out_->skippedRestrictions;  // via ways are not kept
                    return;
                }
                t.viaNode = m.ref();
                ++via;
            }
        }
        if (from != 1 || via != 1 || to != 1) {
            ++out_->skippedRestrictions;
            return;
        }
        out_->restrictions.push_back(t);
    }

private:
    // "curves;slippery": the sign types of the values the table knows,
    // each once.
    static std::vector<uint8_t> HazardTypes(const std::string& list) {
        std::vector<uint8_t> out;
        size_t at = 0;
        while (at <= list.size() && !list.empty()) {
            size_t semi = list.find(';', at);
            if (semi == std::string::npos) semi = list.size();
            const uint8_t type = HazardSignType(Trim(list.substr(at, semi - at)));
            if (type != 0 && std::find(out.begin(), out.end(), type) == out.end()) out.push_back(type);
            at = semi + 1;
        }
        return out;
    }

    // A steep grade faces both ways: a climb for the travel that goes up
    // and a descent for the other. Hazards face the way's directions their
    // key names.
    static void ReadSigns(const osmium::TagList& tags, OsmRoad* r) {
        int grade = 0;
        if (ParseInclineHundredths(Tag(tags, "incline"), &grade) && std::abs(grade) >= kSteepGradeHundredths) {
            const uint16_t value = static_cast<uint16_t>(std::abs(grade));
            r->signs.push_back({grade > 0 ? kSignClimb : kSignDescent, value, kAlongWay});
            r->signs.push_back({grade > 0 ? kSignDescent : kSignClimb, value, kAgainstWay});
        }
        const std::pair<const char*, uint8_t> keys[] = {
            {"hazard", kAlongWay | kAgainstWay}, {"hazard:forward", kAlongWay}, {"hazard:backward", kAgainstWay}};
        for (const auto& [key, dirs] : keys) {
            for (uint8_t type : HazardTypes(Tag(tags, key))) {
                auto same = std::find_if(r->signs.begin(), r->signs.end(),
                                         [&](const RoadSign& s) { return s.type == type && s.value == 0; });
                if (same != r->signs.end()) {
                    same->dirs |= dirs;
                } else {
                    r->signs.push_back({type, 0, dirs});
                }
            }
        }
    }

    // A way that leaves the extract (and may come back) is cut to its runs
    // of nodes inside: each run of two or more is a road of its own with
    // the way's tags. Dropping the whole way would close an arterial road
    // for the length of the town because a far end of it lies outside.
    void Keep(OsmRoad r, const std::vector<bool>& inside) {
        if (std::all_of(inside.begin(), inside.end(), [](bool b) { return b; })) {
            for (const auto& [lon, lat] : r.coords) Extend(lon, lat);
            out_->roads.push_back(std::move(r));
            return;
        }
        const std::vector<int64_t> nodes = std::move(r.nodes);
        const std::vector<std::pair<int32_t, int32_t>> coords = std::move(r.coords);
        for (size_t a = 0; a < nodes.size();) {
            if (!inside[a]) {
                ++a;
                continue;
            }
            size_t b = a;
            while (b < nodes.size() && inside[b]) ++b;
            if (b - a >= 2) {
                OsmRoad part = r;
                part.nodes.assign(nodes.begin() + static_cast<std::ptrdiff_t>(a),
                                  nodes.begin() + static_cast<std::ptrdiff_t>(b));
                part.coords.assign(coords.begin() + static_cast<std::ptrdiff_t>(a),
                                   coords.begin() + static_cast<std::ptrdiff_t>(b));
                for (const auto& [lon, lat] : part.coords) Extend(lon, lat);
                out_->roads.push_back(std::move(part));
            }
            a = b;
        }
    }

    void Extend(int32_t lon, int32_t lat) {
        if (first_) {
            out_->minLon = out_->maxLon = lon;
            out_->minLat = out_->maxLat = lat;
            first_ = false;
        }
        out_->minLon = std::min(out_->minLon, lon);
        out_->maxLon = std::max(out_->maxLon, lon);
        out_->minLat = std::min(out_->minLat, lat);
        out_->maxLat = std::max(out_->maxLat, lat);
    }

    OsmRoadSet* out_;
    const ProgressFn& progress_;
    size_t ways_ = 0;
    bool first_ = true;
};

}  // namespace

bool ReadOsmRoads(const std::string& path, OsmRoadSet* out, std::string* error, const ProgressFn& progress) {
    *out = {};
    try {
        osmium::io::File file(path);
        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        locations.ignore_errors();
        RoadHandler handler(out, progress);
        osmium::apply(reader, locations, handler);
        reader.close();
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    if (out->roads.empty()) {
        if (error) *error = path + ": no drivable roads";
        return false;
    }
    // Restrictions whose ways were not kept cannot be placed.
    std::unordered_set<int64_t> ways;
    for (const auto& r : out->roads) ways.insert(r.wayId);
    const size_t before = out->restrictions.size();
    out->restrictions.erase(std::remove_if(out->restrictions.begin(), out->restrictions.end(),
                                           [&](const OsmTurnRestriction& t) {
                                               return !ways.count(t.fromWay) || !ways.count(t.toWay);
                                           }),
                            out->restrictions.end());
    out->skippedRestrictions += before - out->restrictions.size();
    return true;
}

}  // namespace nav::cardbuilder
