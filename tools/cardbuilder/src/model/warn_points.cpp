// The warning points of an OSM card (warn.db): cameras of enforcement
// relations and lone speed-camera nodes with their limit and watched
// direction, school zones where car roads enter them, and the entries of
// car roads with a low clearance.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "model/text_layers.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_warnings.h"
#include "nav/traffic/warn_db_format.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {
namespace warn_points {

constexpr uint8_t kTypeCamera = 1;
constexpr uint8_t kTypeSpeedAndRedLight = 16;
constexpr uint8_t kTypeRedLight = 25;
// Lies just past the codes 1 to 8 that DirectionCodeOf can return, so "any" is never mistaken for
// a compass direction.
constexpr uint8_t kDirectionAny = 9;
constexpr uint8_t kUnitMetric = 1;
constexpr uint8_t kUnitImperial = 2;
// A camera node stands beside its road, seldom farther than this.
constexpr double kRoadSearchMetres = 50;
// Clearances below these are announced.
constexpr double kLowMetres = 4.9;
// Close to kLowMetres (16 ft is about 4.88 m). A clearance is compared in the unit it was tagged
// in, and strictly, so 4.9 m or 16 ft exactly is not announced.
constexpr double kLowFeet = 16;
// Grid cell of the road search, 1e-5 degree (about 500 m): a search of
// kRoadSearchMetres looks at the point's cell and its neighbours.
constexpr int32_t kCell = 500;

// A number with its unit, used for speeds and clearances alike. Unit 0 means no value is known;
// callers test the unit, not the value, before falling back to another source.
struct Limit {
    double value = 0;
    uint8_t unit = 0;
};

// A speed as tagged: its number in its own unit, none for "none" or text
// that is no speed.
Limit ParseLimit(const std::string& text) {
    if (text.empty()) return {};
    const bool mph = SpeedStatedInMph(text);
    const uint8_t v = SpeedInUnit(text, mph);
    if (v == 0 || v == 255) return {};
    return {static_cast<double>(v), mph ? kUnitImperial : kUnitMetric};
}

// Takes (lon, lat) pairs in 1e-5 degree and returns degrees clockwise from north, 0 up to 360.
// Longitude differences are shrunk by the cosine of the mean latitude, so that both axes have the
// same scale. Passing east before north to atan2 is what makes north 0: due east gives atan2(x, 0)
// = 90, due west -90, which becomes 270. Two equal points give 0, the same as north, so callers
// that could pass equal points have to check first.
double BearingDegrees(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    const double kx = std::cos((a.second + b.second) * 0.5e-5 * M_PI / 180);
    const double deg = std::atan2((b.first - a.first) * kx, b.second - a.second) * 180 / M_PI;
    return deg < 0 ? deg + 360 : deg;
}

// A place on a car road: the road and the segment (start index k, to
// k + 1) it lies on.
struct RoadHit {
    // Stays -1 when no car road was found; Bearing and road() must not be called with such a hit.
    int road = -1;
    size_t segment = 0;
    bool onNode = false;  // the point is one of the road's nodes
};

// Two indexes over the car roads, built once: by node id for points that are part of a road, and
// by grid cell for points standing beside one. Both hold indexes into the road set, which is kept
// by reference and so has to outlive this object unchanged.
class CarRoads {
public:
    explicit CarRoads(const OsmRoadSet& set) : set_(set) {
        for (size_t r = 0; r < set.roads.size(); ++r) {
            const OsmRoad& road = set.roads[r];
            // Ferries and ways closed to cars in both directions stay out of both indexes, so a
            // point is never matched to them and never takes its limit or direction from them.
            if (road.ferry || road.vehicleDirs[kRoadCar] == 0) continue;
            // Roads are visited in ascending order, so each node's list is sorted by road index,
            // and Find can take its front as a repeatable choice. A road passing a node twice is
            // listed twice.
            for (size_t k = 0; k < road.nodes.size(); ++k) byNode_[road.nodes[k]].emplace_back(static_cast<int>(r), k);
            for (size_t k = 0; k + 1 < road.coords.size(); ++k) {
                const auto [ax, ay] = road.coords[k];
                const auto [bx, by] = road.coords[k + 1];
                // A segment is entered in each cell its bounding box touches, not just those of
                // its ends; otherwise a long straight segment would be missed by a point near its
                // middle. Cells the box covers but the line does not cross only cost an extra
                // distance test.
                for (int32_t cx = Cell(std::min(ax, bx)); cx <= Cell(std::max(ax, bx)); ++cx) {
                    for (int32_t cy = Cell(std::min(ay, by)); cy <= Cell(std::max(ay, by)); ++cy) {
                        cells_[Key(cx, cy)].emplace_back(static_cast<int>(r), k);
                    }
                }
            }
        }
    }

    const OsmRoad& road(int r) const { return set_.roads[static_cast<size_t>(r)]; }

    // The car roads through a node: road and node index.
    const std::vector<std::pair<int, size_t>>& AtNode(int64_t node) const {
        // A shared empty list lets the method return a reference even for a node that is on no car
        // road.
        static const std::vector<std::pair<int, size_t>> kNone;
        const auto it = byNode_.find(node);
        return it == byNode_.end() ? kNone : it->second;
    }

    // The road of a node, else the nearest within kRoadSearchMetres.
    RoadHit Find(int64_t node, int32_t lon, int32_t lat) const {
        const auto& at = AtNode(node);
        if (!at.empty()) {
            const auto [r, k] = at.front();
            const size_t last = road(r).nodes.size() - 1;
            // The last node of a road starts no segment, so the one leading to it is used: with 4
            // nodes, node 3 gives segment 2.
            return {r, k < last ? k : k - 1, true};
        }
        RoadHit best;
        // Starting at the search limit makes the limit part of the "nearer than the best" test; a
        // segment exactly 50 m away is not taken.
        double bestMetres = kRoadSearchMetres;
        // Metres per 1e-5 degree east and north at the point's latitude. At 60 degrees, 100 units
        // of longitude are about 56 m, while 100 units of latitude are about 111 m.
        const double kx = 1.11319 * std::cos(lat * 1e-5 * M_PI / 180), ky = 1.11132;
        // One ring of neighbours is enough because a cell is far larger than the search distance:
        // about 556 m high, and still about 278 m wide at 60 degrees latitude. Raising
        // kRoadSearchMetres or lowering kCell has to keep that relation.
        for (int32_t cx = Cell(lon) - 1; cx <= Cell(lon) + 1; ++cx) {
            for (int32_t cy = Cell(lat) - 1; cy <= Cell(lat) + 1; ++cy) {
                const auto it = cells_.find(Key(cx, cy));
                if (it == cells_.end()) continue;
                for (const auto& [r, k] : it->second) {
                    const auto [ax, ay] = road(r).coords[k];
                    const auto [bx, by] = road(r).coords[k + 1];
                    const double px = (lon - ax) * kx, py = (lat - ay) * ky;
                    const double dx = (bx - ax) * kx, dy = (by - ay) * ky;
                    const double len2 = dx * dx + dy * dy;
                    // The position of the nearest place on the segment, from 0 at its start to 1
                    // at its end. The clamp keeps it between the ends, and a segment of zero
                    // length is measured from its start instead of dividing by zero.
                    const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                    const double d = std::hypot(px - t * dx, py - t * dy);
                    // Ties go to the lower road and segment, whatever the
                    // order of the cells.
                    if (d < bestMetres || (d == bestMetres && best.road >= 0 &&
                                           std::tie(r, k) < std::tie(best.road, best.segment))) {
                        bestMetres = d;
                        best = {r, k, false};
                    }
                }
            }
        }
        return best;
    }

    // The bearing of travel along the road's node order at the hit.
    double Bearing(const RoadHit& hit) const {
        const OsmRoad& r = road(hit.road);
        return BearingDegrees(r.coords[hit.segment], r.coords[hit.segment + 1]);
    }

private:
    // Division rounding down. Plain integer division rounds toward zero and would make the cell
    // around 0 twice as wide. With kCell 500, 499 gives 0, -1 and -500 give -1, and -501 gives -2.
    static int32_t Cell(int32_t v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); }
    static int64_t Key(int32_t cx, int32_t cy) {
        // The column goes in the upper half and the row in the lower; the cast through uint32_t
        // keeps the sign bits of a negative row out of the column's half.
        return (static_cast<int64_t>(cx) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(cy));
    }

    const OsmRoadSet& set_;
    // Node id to (road, node index).
    std::unordered_map<int64_t, std::vector<std::pair<int, size_t>>> byNode_;
    // Cell key to (road, start index of a segment). The type is the same as in byNode_, but here
    // the second number plus 1 is always a valid index into coords.
    std::unordered_map<int64_t, std::vector<std::pair<int, size_t>>> cells_;
};

// What a direction tag says: a bearing, along or against the road's
// node order, any direction, or nothing usable.
struct DirectionTag {
    // kNone covers both a missing tag and an unreadable one, so either lets WatchedDirection go on
    // to its next source.
    enum Kind { kNone, kBearing, kForward, kBackward, kAny } kind = kNone;
    double degrees = 0;
};

// Matches upper-case names only, so the caller converts first. The table runs clockwise in steps
// of 22.5 degrees: "SW" is entry 10, giving 225. On failure *degrees is left as it was.
bool CompassDegrees(const std::string& text, double* degrees) {
    static const char* const kPoints[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    for (size_t k = 0; k < std::size(kPoints); ++k) {
        if (text == kPoints[k]) {
            *degrees = static_cast<double>(k) * 22.5;
            return true;
        }
    }
    return false;
}

DirectionTag ParseDirection(const std::string& raw) {
    const std::vector<std::string> items = SplitList(raw);
    if (items.empty()) return {};
    if (items.size() == 1 && (items[0] == "forward" || items[0] == "backward")) {
        return {items[0] == "forward" ? DirectionTag::kForward : DirectionTag::kBackward, 0};
    }
    if (items.size() == 1 && (items[0] == "both" || items[0] == "all")) return {DirectionTag::kAny, 0};
    const auto alongWay = [](const std::string& item) { return item == "forward" || item == "backward"; };
    // Only lists of several items get here, such as "forward" together with "backward". A list
    // mixing these words with bearings goes on to the loop below, which cannot read them as a
    // direction.
    if (std::all_of(items.begin(), items.end(), alongWay)) return {DirectionTag::kAny, 0};
    // One bearing, or several: a camera watching more than one direction
    // watches any.
    int code = -1;
    double first = 0;
    for (const std::string& item : items) {
        double degrees = 0;
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // The whole item has to be a number, so trailing text rules it out. strtod also accepts
        // "inf" and "nan", which would not survive the reduction to 0 to 360.
        if (end != item.c_str() && *end == '\0' && std::isfinite(v)) {
            // The inner fmod keeps the sign of its argument, hence the added 360 and the second
            // fmod: -90 becomes 270 and 450 becomes 90.
            degrees = std::fmod(std::fmod(v, 360) + 360, 360);
        } else {
            std::string upper = item;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (!CompassDegrees(upper, &degrees)) return {};
        }
        const int c = DirectionCodeOf(degrees);
        // Items are compared by their compass code, not in degrees: 10 and 20 both round to north
        // and stay one bearing (the first, 10), while 0 and 90 differ and mean any direction.
        if (code >= 0 && c != code) return {DirectionTag::kAny, 0};
        if (code < 0) first = degrees;
        code = c;
    }
    return {DirectionTag::kBearing, first};
}

// The direction a point watches and which way along its road that is
// (+1 along the node order, -1 against, 0 unknown), from the first of the
// tags that says, then the given bearing, then a one-way road.
struct Watched {
    uint8_t code = kDirectionAny;
    // Only used to choose between the forward and backward limit of the road; the written point
    // carries just the code.
    int along = 0;
};

Watched WatchedDirection(const CarRoads& roads, const RoadHit& hit, const std::vector<const TagList*>& tagged,
                         const double* bearing) {
    const auto fromBearing = [&](double degrees) {
        Watched w{DirectionCodeOf(degrees), 0};
        if (hit.road >= 0) {
            // remainder brings the difference into -180 to 180, so bearings either side of north
            // compare properly: 350 against 10 gives -20, which is along the road. A difference of
            // exactly 90 counts as against.
            const double diff = std::fabs(std::remainder(degrees - roads.Bearing(hit), 360.0));
            w.along = diff < 90 ? 1 : -1;
        }
        return w;
    };
    for (const TagList* tags : tagged) {
        if (tags == nullptr) continue;
        const DirectionTag d = ParseDirection(TagValue(*tags, "direction"));
        switch (d.kind) {
            // Inside the switch, continue acts on the loop and moves on to the next tag list.
            case DirectionTag::kNone: continue;
            // An explicit "any" ends the search; the bearing and the one-way rule must not narrow
            // it again.
            case DirectionTag::kAny: return {};
            case DirectionTag::kBearing: return fromBearing(d.degrees);
            case DirectionTag::kForward:
            case DirectionTag::kBackward:
                // Along a way: the way the point stands on.
                if (hit.road < 0) continue;
                // The sum may exceed 360, which both DirectionCodeOf and the remainder in
                // fromBearing reduce.
                return fromBearing(roads.Bearing(hit) + (d.kind == DirectionTag::kBackward ? 180 : 0));
        }
    }
    if (bearing != nullptr) return fromBearing(*bearing);
    if (hit.road >= 0) {
        const OsmRoad& r = roads.road(hit.road);
        const bool along = MayDrive(r, kRoadCar, true), against = MayDrive(r, kRoadCar, false);
        // Only a road open to cars in exactly one direction tells which travel is watched;
        // otherwise the result stays "any".
        if (along != against) return fromBearing(roads.Bearing(hit) + (along ? 0 : 180));
    }
    return {};
}

// The limit of the road at a point for the travel watched.
Limit RoadLimit(const CarRoads& roads, const RoadHit& hit, int along) {
    if (hit.road < 0) return {};
    const TagList& tags = roads.road(hit.road).tags;
    // Without a known travel direction neither directional tag can be chosen. A directional tag
    // that is missing or unreadable falls through to the plain maxspeed.
    if (along != 0) {
        const Limit own = ParseLimit(TagValue(tags, along > 0 ? "maxspeed:forward" : "maxspeed:backward"));
        if (own.unit != 0) return own;
    }
    return ParseLimit(TagValue(tags, "maxspeed"));
}

bool HasKind(const std::vector<std::string>& kinds, const char* kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A clearance as tagged: metres, or feet for "12'6\"" and "12 ft".
Limit ParseHeight(const std::string& raw) {
    const std::string text = Trim(raw);
    // Decides whether the text is a length at all. Its result is used as the value only for metric
    // clearances; feet are read again from the text so that the tagged figure is kept rather than
    // one converted through centimetres.
    const uint32_t cm = ParseLengthCm(text);
    if (cm == 0) return {};
    if (text.find('\'') == std::string::npos && text.find("ft") == std::string::npos) {
        return {cm / 100.0, kUnitMetric};
    }
    char* end = nullptr;
    double feet = std::strtod(text.c_str(), &end);
    const std::string rest = Trim(end);
    // For 12'6" strtod stops at the foot mark, and the 6 after it adds 6 / 12, giving 12.5. For
    // "12 ft" the rest starts with a letter and nothing is added.
    if (!rest.empty() && rest[0] == '\'') feet += std::strtod(rest.c_str() + 1, nullptr) / 12;
    return {std::round(feet * 100) / 100, kUnitImperial};
}

// Whether a point lies inside a ring (crossings of a ray to the east).
bool Inside(const std::vector<std::pair<int32_t, int32_t>>& ring, std::pair<int32_t, int32_t> p) {
    bool inside = false;
    if (ring.size() < 3) return false;
    // b trails a by one and starts at the last corner, so the closing edge is tested whether or
    // not the ring repeats its first point.
    for (size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++) {
        const auto [ax, ay] = ring[a];
        const auto [bx, by] = ring[b];
        // Counting one end of an edge and not the other makes a ray through a corner count it
        // consistently. Horizontal edges never pass, so the division below cannot be by zero.
        if ((ay > p.second) != (by > p.second)) {
            // The cast makes the product a double; the product of two coordinate differences could
            // overflow 32 bits.
            const double x = ax + static_cast<double>(p.second - ay) * (bx - ax) / (by - ay);
            if (p.first < x) inside = !inside;
        }
    }
    return inside;
}

// Collects points in the order they are added and drops exact repeats, which lets the builder add
// the same place from several roads without checking. Points that differ in any part, even just
// the limit, are all kept.
class PointList {
public:
    void Add(int32_t lon, int32_t lat, uint8_t type, uint8_t subKind, uint8_t direction, Limit limit) {
        WarnDbPoint p;
        p.lat = lat;
        p.lon = lon;
        p.type = type;
        p.subKind = subKind;
        p.direction = direction;
        p.unit = limit.unit;
        p.value = limit.value;
        if (seen_.emplace(lat, lon, type, subKind, direction, limit.unit, limit.value).second) points_.push_back(p);
    }
    // Moves the points out but leaves seen_ filled, so it is meant to be the last call on the
    // list.
    std::vector<WarnDbPoint> Take() { return std::move(points_); }

private:
    std::vector<WarnDbPoint> points_;
    std::set<std::tuple<int32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t, double>> seen_;
};

}  // namespace warn_points
}  // namespace

// Codes run counter-clockwise from north: N 1, NW 2, W 3, SW 4, S 5, SE 6, E 7, NE 8. East, 90
// degrees, is octant 2 and gives 1 + 6 = 7. 350 degrees rounds to octant 8, which the first % 8
// turns into 0, and the second keeps north at 1 instead of 9, the code for any direction.
uint8_t DirectionCodeOf(double bearingDegrees) {
    const double d = std::fmod(std::fmod(bearingDegrees, 360) + 360, 360);
    const int octant = static_cast<int>(std::lround(d / 45)) % 8;
    return static_cast<uint8_t>(1 + (8 - octant) % 8);
}

// Relations are handled before lone cameras because they fill the set of devices that the camera
// loop skips. Each step only adds to the one PointList, so repeats are removed across all sources
// and the output order is that of the steps.
std::vector<WarnDbPoint> BuildWarnPoints(const OsmWarningSet& warnings, const OsmRoadSet& roadSet,
                                         WarnBuildStats* stats) {
    namespace wp = warn_points;
    const wp::CarRoads roads(roadSet);
    wp::PointList points;
    std::unordered_set<int64_t> devices;
    for (const OsmEnforcement& e : warnings.enforcements) {
        const std::vector<std::string> kinds = SplitList(TagValue(e.tags, "enforcement"));
        const bool section = wp::HasKind(kinds, "average_speed");
        const bool speed = wp::HasKind(kinds, "maxspeed"), signals = wp::HasKind(kinds, "traffic_signals");
        // average_speed wins over any other kind listed with it. A relation of none of these kinds
        // gets 0 and is skipped.
        const uint8_t type = section            ? kWarnTypeSection
                             : speed && signals ? wp::kTypeSpeedAndRedLight
                             : speed            ? wp::kTypeCamera
                             : signals          ? wp::kTypeRedLight
                                                : 0;
        // The road position where the relation gives one, else the camera.
        const OsmWarnNode& at = e.from.located ? e.from : e.device;
        if (type == 0 || !at.located) continue;
        // Claimed only once the relation is sure to give a point. The devices of a skipped
        // relation stay unclaimed, so those that are also lone camera nodes still get their own
        // point.
        devices.insert(e.devices.begin(), e.devices.end());
        const wp::RoadHit hit = roads.Find(at.id, at.lon, at.lat);
        double bearing = 0;
        // Two nodes at the same position have no bearing; BearingDegrees would report north.
        const bool withBearing = e.to.located && (e.to.lon != at.lon || e.to.lat != at.lat);
        if (withBearing) bearing = wp::BearingDegrees({at.lon, at.lat}, {e.to.lon, e.to.lat});
        const TagList* deviceTags = e.device.located ? &e.device.tags : nullptr;
        const wp::Watched watched =
            wp::WatchedDirection(roads, hit, {&e.tags, deviceTags}, withBearing ? &bearing : nullptr);
        wp::Limit limit = wp::ParseLimit(TagValue(e.tags, "maxspeed"));
        if (limit.unit == 0 && e.device.located) limit = wp::ParseLimit(TagValue(e.device.tags, "maxspeed"));
        // Needs watched.along, so the direction has to be settled before the limit.
        if (limit.unit == 0) limit = wp::RoadLimit(roads, hit, watched.along);
        points.Add(at.lon, at.lat, type, section ? 1 : 0, watched.code, limit);
        // The end of a section repeats the direction and limit found at its start, rather than
        // looking up the road at the end.
        if (section && e.to.located) points.Add(e.to.lon, e.to.lat, type, 2, watched.code, limit);
    }
    for (const OsmWarnNode& n : warnings.cameras) {
        if (devices.count(n.id) != 0) continue;
        const wp::RoadHit hit = roads.Find(n.id, n.lon, n.lat);
        const wp::Watched watched = wp::WatchedDirection(roads, hit, {&n.tags}, nullptr);
        wp::Limit limit = wp::ParseLimit(TagValue(n.tags, "maxspeed"));
        if (limit.unit == 0) limit = wp::RoadLimit(roads, hit, watched.along);
        points.Add(n.lon, n.lat, wp::kTypeCamera, 0, watched.code, limit);
    }
    for (const OsmWarnNode& n : warnings.schoolNodes) {
        points.Add(n.lon, n.lat, kWarnTypeSchool, 0, wp::kDirectionAny, {});
    }
    for (const OsmSchoolWay& zone : warnings.schoolWays) {
        std::unordered_set<int64_t> own;
        std::vector<std::pair<int32_t, int32_t>> ring;
        for (const OsmWarnNode& n : zone.nodes) {
            own.insert(n.id);
            // Nodes without a position still count as the zone's own above, but cannot be corners
            // of the ring.
            if (n.located) ring.emplace_back(n.lon, n.lat);
        }
        // A closed way repeats its first node, so a triangle, the smallest area, has 4 entries.
        // For an open way only the zone's own nodes are tested.
        const bool area = zone.nodes.size() >= 4 && zone.nodes.front().id == zone.nodes.back().id;
        // Traffic arriving from a neighbour node enters the zone unless it
        // comes along the zone's own nodes or from inside its area.
        const auto entersFrom = [&](const OsmRoad& road, size_t j) {
            if (own.count(road.nodes[j]) != 0) return false;
            return !area || !wp::Inside(ring, road.coords[j]);
        };
        // A closed way visits its first node twice; the second round adds nothing, as PointList
        // drops repeats.
        for (const OsmWarnNode& n : zone.nodes) {
            for (const auto& [r, k] : roads.AtNode(n.id)) {
                const OsmRoad& road = roads.road(r);
                // When the zone is itself a car road, its own traffic is already in it.
                if (road.wayId == zone.wayId) continue;
                // Travel along the node order arrives from node k - 1, travel against it from k +
                // 1, and each counts only if cars may drive that way. On a one-way road crossing
                // an area, the node where it enters has an outside neighbour before it and gets a
                // point; the node where it leaves is reached from inside and gets none.
                const bool enters = (k > 0 && MayDrive(road, kRoadCar, true) && entersFrom(road, k - 1)) ||
                                    (k + 1 < road.nodes.size() && MayDrive(road, kRoadCar, false) &&
                                     entersFrom(road, k + 1));
                if (enters) {
                    points.Add(road.coords[k].first, road.coords[k].second, kWarnTypeSchool, 0, wp::kDirectionAny, {});
                }
            }
        }
    }
    for (const OsmRoad& road : roadSet.roads) {
        // This loop reads the road set directly, not CarRoads, so it repeats the car road filter;
        // two coordinates are needed to take a bearing at either end.
        if (road.ferry || road.vehicleDirs[kRoadCar] == 0 || road.coords.size() < 2) continue;
        const auto tagged = warnings.wayHeights.find(road.wayId);
        if (tagged == warnings.wayHeights.end()) continue;
        const wp::Limit height = wp::ParseHeight(tagged->second);
        // An unreadable height has unit 0 and fails both tests.
        const bool low = (height.unit == wp::kUnitMetric && height.value < wp::kLowMetres) ||
                         (height.unit == wp::kUnitImperial && height.value < wp::kLowFeet);
        if (!low) continue;
        const size_t last = road.coords.size() - 1;
        // Each permitted direction gets a point at the end where it enters, with the bearing of
        // the first segment it drives: a two-way road gives two points, a one-way road one.
        if (MayDrive(road, kRoadCar, true)) {
            const double b = wp::BearingDegrees(road.coords[0], road.coords[1]);
            points.Add(road.coords[0].first, road.coords[0].second, kWarnTypeLowBridge, 0, DirectionCodeOf(b), height);
        }
        if (MayDrive(road, kRoadCar, false)) {
            const double b = wp::BearingDegrees(road.coords[last], road.coords[last - 1]);
            points.Add(road.coords[last].first, road.coords[last].second, kWarnTypeLowBridge, 0, DirectionCodeOf(b),
                       height);
        }
    }
    std::vector<WarnDbPoint> out = points.Take();
    if (stats != nullptr) {
        *stats = {};
        // Counted from the final list, so repeats are not included. A section counts once, by its
        // start point, and a combined speed and red-light camera counts under redLight, not
        // cameras.
        for (const WarnDbPoint& p : out) {
            stats->cameras += p.type == wp::kTypeCamera;
            stats->sections += p.type == kWarnTypeSection && p.subKind == 1;
            stats->redLight += p.type == wp::kTypeRedLight || p.type == wp::kTypeSpeedAndRedLight;
            stats->schoolZones += p.type == kWarnTypeSchool;
            stats->lowBridges += p.type == kWarnTypeLowBridge;
        }
    }
    return out;
}

std::string WarnPointsHelp() {
    // The type codes, the 50 m search and the 4.9 m and 16 ft bounds are written out here rather
    // than taken from the constants, so a change to those rules has to be made in this text too.
    return "           Speed cameras and warning points (warn.db and warn.inf at the\n"
           "           card's root and in tavrin/db, always written; type codes):\n"
           "             type=enforcement relations   enforcement=maxspeed 1,\n"
           "                                          traffic_signals 25, both\n"
           "                                          (maxspeed;traffic_signals) 16,\n"
           "                                          average_speed 3 (sub-kind 1 at\n"
           "                                          the from node, 2 at the to node);\n"
           "                                          at the from node, else the device\n"
           "             highway=speed_camera nodes   1, unless a relation's device\n"
           "             hazard=school_zone           5, any direction: a node where it\n"
           "                                          stands, a way at each of its nodes\n"
           "                                          where a car road enters it\n"
           "             car roads with maxheight     22 at each end where traffic\n"
           "             below 4.9 m (16 ft)          enters, in that travel's direction,\n"
           "                                          with the height (metres, or feet\n"
           "                                          for 12'6\" and 12 ft)\n"
           "           Limit: the relation's maxspeed, else the device's (the node's),\n"
           "           else that of the nearest car road within 50 m (maxspeed:forward\n"
           "           or :backward for the travel watched, else maxspeed); km/h, mph\n"
           "           for values in mph; none when unknown. Direction watched:\n"
           "           direction (degrees, N .. NNW, forward or backward along the\n"
           "           road; several or 'both' for any) of the relation, else of its\n"
           "           device; else the bearing from the from node to the to node; else\n"
           "           the way of a one-way road at the point; else any; written as the\n"
           "           nearest of the eight compass directions. Points equal in\n"
           "           position, type, direction and limit are written once.\n";
}

}  // namespace nav::cardbuilder
