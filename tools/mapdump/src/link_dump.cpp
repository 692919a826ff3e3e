/*
 * Reads one road link from an open map view into a plain record, renders such a record as indented
 * text, and finds the link closest to a point. DumpLink does the reading and FormatLinkDump works
 * from the filled record alone, so printing needs no view. FindNearestLink supplies the reference
 * when the caller has just a position. It leaves the view on the last tile it loaded, which is why
 * DumpLink loads the link's own tile again before asking anything about the index.
 */
#include "nav/mapdump/link_dump.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

// Bits outside the mask are dropped first, so a link word that still carries its index gives the
// same text as the bare direction bits.
std::string Dir(uint16_t perm) {
    switch (perm & kDirMask) {
        case kDirMask: return "both ways";
        case kDirStartToEnd: return "one-way, start to end";
        case kDirEndToStart: return "one-way, end to start";
        default: return "no permission";
    }
}

// Longitude comes first, the order --at takes, so a printed point can be passed back to that
// command. Five decimals resolve about a metre.
std::string Point(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f,%.5f", lon, lat);
    return buf;
}

// The result is tested before the record is looked at, so a failed step prints its error number
// and none of the record's contents.
std::string Arms(const LinkStepRecord& r, int result) {
    if (result != 0) return "(not readable, " + std::to_string(result) + ")";
    char buf[64];
    // With no arms the step leads over a tile edge: column and row name the next tile, and arms[0]
    // holds the link there with its direction.
    if (r.armCount == 0) {
        std::snprintf(buf, sizeof buf, "tile edge -> tile %d/%d link %u%s", r.column, r.row, r.arms[0] & kLinkIndexMask,
                      (r.arms[0] & kDirStartToEnd) ? " forward" : " backward");
        return buf;
    }
    std::string s = "node " + std::to_string(r.node) + ":";
    // The second bound keeps a count above kMaxStepArms from indexing past that many arms.
    for (int k = 0; k < r.armCount && k < kMaxStepArms; ++k) {
        const uint16_t a = r.arms[static_cast<size_t>(k)];
        // An arm prints as index, direction and turn code: index 12 from start to end with turn
        // code 3 gives " 12+/3". Both direction bits set, or neither, gives "?".
        std::snprintf(buf, sizeof buf, " %u%s/%u", a & kLinkIndexMask,
                      (a & kDirMask) == kDirStartToEnd ? "+" : (a & kDirMask) == kDirEndToStart ? "-" : "?",
                      r.turnCodes[static_cast<size_t>(k)]);
        s += buf;
    }
    return s;
}

// The point is projected on the line and the foot held between the two ends. For a=(0,0),
// b=(10,0), p=(13,4), t is 130/100 = 1.3, held to 1, so the distance is measured to b and is 5.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // len is the squared length. A segment whose ends coincide would divide by zero, so t stays 0
    // and the distance to that one point results.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = std::fmax(0, std::fmin(1, t));
    const double x = ax + t * dx - px, y = ay + t * dy - py;
    return std::sqrt(x * x + y * y);
}

}  // namespace

// The low four bits select the kind and bits 16 to 29 hold the value, in hundredths for the
// measured kinds. 0x01900000 has kind 0 and value 0x190 = 400, which prints "height 4.00 m".
std::string DescribeRestriction(uint32_t code) {
    const uint32_t kind = code & 0xF;
    const uint32_t v = (code >> 16) & 0x3FFF;
    char buf[64];
    switch (kind) {
        case 0: std::snprintf(buf, sizeof buf, "height %.2f m", v / 100.0); break;
        case 1: std::snprintf(buf, sizeof buf, "weight %.2f t", v / 100.0); break;
        case 2: std::snprintf(buf, sizeof buf, "axle load %.2f t", v / 100.0); break;
        case 3: std::snprintf(buf, sizeof buf, "width %.2f m", v / 100.0); break;
        case 4: std::snprintf(buf, sizeof buf, "length %.2f m", v / 100.0); break;
        case 5:
            if (v == 0) {
                std::snprintf(buf, sizeof buf, "hazardous goods banned");
            } else {
                std::snprintf(buf, sizeof buf, "hazardous goods class %u banned", v);
            }
            break;
        case 6: std::snprintf(buf, sizeof buf, "banned"); break;
        default: std::snprintf(buf, sizeof buf, "kind %u value %u", kind, v); break;
    }
    return buf;
}

// Returns -1 when the tile, its geometry or the link's level is not there, with just ref set in
// *out. A failed step to the neighbouring links does not fail the dump; its result is stored and
// printed instead.
int DumpLink(RoadView& view, const LinkRef& ref, LinkDump* out) {
    *out = LinkDump{};
    out->ref = ref;
    const uint32_t i = ref.index();
    // The calls below take an index alone, which means something just within the loaded tile, so
    // both loads have to succeed first.
    if (view.LoadTile(ref.column, ref.row) != 0 || view.LoadGeometry() != 0) return -1;
    const RoadNetLevel* l = view.NetLevelForLink(i);
    if (!l) return -1;
    out->level = view.LevelOfLink(i);
    out->length = view.GetLinkLength(i);
    out->permissions = view.GetLinkOneWay(i);
    out->roadClass = view.GetLinkClass(i);
    out->motorway = view.IsLinkFlag0(i) != 0;
    out->attrByte = l->AttrByte(i);
    out->extraAttr = view.GetLinkAttrByte(i);
    out->ferryBits = l->GetFerryBits(i);
    LinkAttributes a;
    l->GetLinkAttributes(i, &a);
    out->importance = a.endNodeBits & 3;
    out->startNode = l->StartNode(i);
    out->endNode = l->EndNode(i);
    view.GetLinkPolyline(i, &out->points);
    RestrictionEntry e[32];
    // The direction bit selects the limits for travel that way. Both calls share one buffer, so
    // the first list is copied out before the second call overwrites it.
    int n = l->GetLinkRestrictions(static_cast<uint16_t>(i | kDirStartToEnd), 32, e, nullptr);
    out->restrictionsForward.assign(e, e + n);
    n = l->GetLinkRestrictions(static_cast<uint16_t>(i | kDirEndToStart), 32, e, nullptr);
    out->restrictionsBackward.assign(e, e + n);
    int first = 0;
    // first is the link's starting position in the table; entry k and its time expression are both
    // found at first + k.
    const int codes = l->GetLinkCodes(i, &first);
    for (int k = 0; k < codes; ++k) {
        LinkDump::Code c;
        l->GetRestrictionEntry(static_cast<uint32_t>(first + k), &c.linkWord, &c.code);
        if (c.code & 0x8000) c.timeExpression = l->GetTableCValue(static_cast<uint16_t>(first + k));
        out->codes.push_back(c);
    }
    // Travel from start to end arrives at the end node, so that direction gives the links met
    // there, and the reverse gives those at the start.
    out->atEndResult = view.NextRoadLink(static_cast<uint16_t>(i | kDirStartToEnd), true, &out->atEnd);
    out->atStartResult = view.NextRoadLink(static_cast<uint16_t>(i | kDirEndToStart), true, &out->atStart);
    return 0;
}

std::string FormatLinkDump(const LinkDump& d) {
    char buf[160];
    std::string s;
    std::snprintf(buf, sizeof buf, "link %d,%d,0x%04X (tile %d/%d, index %u) on level %d\n", d.ref.column, d.ref.row,
                  d.ref.word, d.ref.column, d.ref.row, d.ref.index(), d.level);
    s += buf;
    std::snprintf(buf, sizeof buf, "  length      %u m\n  directions  %s\n", d.length, Dir(d.permissions).c_str());
    s += buf;
    std::snprintf(buf, sizeof buf, "  class       %d%s, importance %d, attributes 0x%02X", d.roadClass,
                  d.motorway ? " (motorway)" : "", d.importance, d.attrByte);
    s += buf;
    if ((d.extraAttr & 0x0F) == 1 || (d.extraAttr & 0x0F) == 2) s += ", roundabout";
    if (d.extraAttr & 0x10) s += ", ramp";
    if (d.ferryBits & 0x4000) s += ", boat ferry";
    if (d.ferryBits & 0x8000) s += ", rail ferry";
    s += "\n";
    // Node positions come from the first and last shape points, so a link without a polyline
    // prints neither node.
    if (!d.points.empty()) {
        s += "  start node  " + std::to_string(d.startNode) + " at " + Point(d.points.front()) + "\n";
        s += "  end node    " + std::to_string(d.endNode) + " at " + Point(d.points.back()) + "\n";
        // Counts the points between the ends: five points give 3. The size test keeps the unsigned
        // subtraction from wrapping for a single point.
        s += "  shape       " + std::to_string(d.points.size() >= 2 ? d.points.size() - 2 : 0) + " points:";
        for (size_t k = 1; k + 1 < d.points.size(); ++k) {
            s += ' ';
            s += Point(d.points[k]);
        }
        s += "\n";
    }
    auto limits = [&](const char* what, const std::vector<RestrictionEntry>& list) {
        if (list.empty()) return;
        s += std::string("  limits ") + what + ":";
        for (size_t k = 0; k < list.size(); ++k) {
            s += k ? ", " : " ";
            s += DescribeRestriction(list[k].code);
        }
        s += "\n";
    };
    limits("start to end", d.restrictionsForward);
    limits("end to start", d.restrictionsBackward);
    for (const auto& c : d.codes) {
        // Bits 12 to 14 are the kind and the low byte the vehicles: 0xA017 prints kind 2 and
        // vehicles 0x17, which is then named as cars and caravans.
        std::snprintf(buf, sizeof buf, "  access      kind %u, vehicles 0x%02X", (c.code >> 12) & 7, c.code & 0xFF);
        s += buf;
        // The cost modes the card builder writes for its vehicles.
        std::string who;
        // Cars need all three low bits; one or two of them alone name nobody.
        if ((c.code & 0x07) == 0x07) who += ", cars";
        if (c.code & 0x10) who += ", caravans";
        if (c.code & 0x20) who += ", trucks";
        // Each name was added with a leading comma and space, so the first two characters are cut
        // off.
        if (!who.empty()) s += " (" + who.substr(2) + ")";
        if (((c.code >> 12) & 7) == 0) s += ", may drive " + Dir(c.linkWord & 0xC000);
        if (c.timeExpression >= 0) s += ", at times (expression " + std::to_string(c.timeExpression) + ")";
        s += "\n";
    }
    s += "  at end      " + Arms(d.atEnd, d.atEndResult) + "\n";
    s += "  at start    " + Arms(d.atStart, d.atStartResult) + "\n";
    return s;
}

// Searches the tile holding the point and the eight around it, so a road just over a tile edge is
// found too. The distance is in map units, and the reference carries no direction bits. When
// nothing is found, *out is left alone and *distance is the largest double.
bool FindNearestLink(RoadView& view, MapPoint p, LinkRef* out, double* distance) {
    const TileLocation at = LocatePoint(TileGrid(0), p);
    double best = std::numeric_limits<double>::max();
    bool found = false;
    std::vector<MapPoint> line;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            const int16_t col = static_cast<int16_t>(at.column + dc), row = static_cast<int16_t>(at.row + dr);
            // A neighbour that cannot be loaded is passed over, as at the rim of the map, and the
            // search goes on.
            if (view.LoadTile(col, row) != 0 || view.LoadGeometry() != 0) continue;
            for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
                if (view.GetLinkPolyline(i, &line) < 2) continue;
                for (size_t k = 1; k < line.size(); ++k) {
                    const double d = SegmentDistance(p.x, p.y, line[k - 1].x, line[k - 1].y, line[k].x, line[k].y);
                    // The strict comparison keeps the first link met when several are equally
                    // near, as at a shared node.
                    if (d < best) {
                        best = d;
                        *out = LinkRef{col, row, static_cast<uint16_t>(i)};
                        found = true;
                    }
                }
            }
        }
    }
    if (distance) *distance = best;
    return found;
}

}  // namespace nav
