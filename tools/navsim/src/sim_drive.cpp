#include "sim_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gps_log.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route_request.h"

namespace nav::navsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The link's polyline in its travel direction, in degrees.
bool DrivenLine(RoadView& view, const LinkRef& link, std::vector<drivesim::GeoPos>* out) {
    out->clear();
    std::vector<DegreePoint> line;
    if (view.LoadTile(link.column, link.row) != 0 || view.GetLinkPolylineDegrees(link.index(), &line) < 2)
        return false;
    for (const DegreePoint& p : line) out->push_back({p.lonDeg, p.latDeg});
    if (link.direction() == kDirEndToStart) std::reverse(out->begin(), out->end());
    return true;
}

double LineLength(const std::vector<drivesim::GeoPos>& line) {
    double total = 0;
    for (size_t k = 1; k < line.size(); ++k) total += drivesim::MetresBetween(line[k - 1], line[k]);
    return total;
}

drivesim::GeoPos PointAt(const std::vector<drivesim::GeoPos>& line, double metres, size_t* after) {
    for (size_t k = 1; k < line.size(); ++k) {
        const double len = drivesim::MetresBetween(line[k - 1], line[k]);
        if (metres <= len || k + 1 == line.size()) {
            const double t = len > 0 ? std::clamp(metres / len, 0.0, 1.0) : 0;
            *after = k;
            return {line[k - 1].lon + (line[k].lon - line[k - 1].lon) * t,
                    line[k - 1].lat + (line[k].lat - line[k - 1].lat) * t};
        }
        metres -= len;
    }
    *after = line.size();
    return line.back();
}

void Append(std::vector<PathPoint>* path, drivesim::GeoPos p, int32_t link) {
    if (!path->empty() && path->back().where.lat == p.lat && path->back().where.lon == p.lon) return;
    path->push_back({p, link});
}

// The piece of a line between two distances from its start.
void AppendPiece(const std::vector<drivesim::GeoPos>& line, double from, double to, int32_t link,
                 std::vector<PathPoint>* path) {
    size_t a = 0, b = 0;
    Append(path, PointAt(line, from, &a), link);
    const drivesim::GeoPos end = PointAt(line, to, &b);
    for (size_t k = a; k < b && k < line.size(); ++k) Append(path, line[k], link);
    Append(path, end, link);
}

int32_t CandidateValue(const Waypoint& w, const LinkRef& link) {
    for (size_t i = 0; i < w.candidates.size() && i < w.values.size(); ++i)
        if (LinkRefEqual(w.candidates[i], link)) return w.values[i];
    return -1;
}

// Compass bearing in degrees from a to b.
double Bearing(drivesim::GeoPos a, drivesim::GeoPos b) {
    const double east = (b.lon - a.lon) * std::cos(a.lat * kPi / 180);
    const double north = b.lat - a.lat;
    double deg = std::atan2(east, north) * 180 / kPi;
    return deg < 0 ? deg + 360 : deg;
}

double TurnAngle(double from, double to) {
    double d = std::fabs(to - from);
    return d > 180 ? 360 - d : d;
}

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

// A link of a roundabout or a ring road; its tile is loaded.
bool IsRingLink(RoadView& view, const LinkRef& link) {
    const int kind = view.GetLinkAttrByte(link.index()) & 0x0F;
    return kind == kKindRoundabout || kind == kKindRing;
}

// Whether the road from link on ends in a dead end before it comes to a
// junction with a choice: followed while each node has one way on only.
bool LeadsToDeadEnd(RoadView& view, LinkRef link) {
    for (int step = 0; step < 32; ++step) {
        LinkStepRecord rec;
        if (view.LoadTile(link.column, link.row) != 0 || view.NextRoadLink(link.word, true, &rec) != 0) return false;
        if (rec.armCount == 0) return false;  // it goes on in the next tile
        int ways = 0;
        LinkRef on;
        for (int k = 0; k < rec.armCount && k < kMaxStepArms; ++k) {
            const LinkRef arm{rec.column, rec.row, rec.arms[static_cast<size_t>(k)]};
            if (SameLink(arm, link) || view.LoadTile(arm.column, arm.row) != 0) continue;
            if ((view.GetLinkOneWay(arm.index()) & arm.direction()) == 0) continue;
            ++ways;
            on = arm;
        }
        if (ways == 0) return true;
        if (ways > 1) return false;
        link = on;
    }
    return false;
}

}  // namespace

std::vector<PathPoint> RoutePath(RoadView& view, const Route& route) {
    std::vector<PathPoint> path;
    const int n = route.linkCount();
    std::vector<drivesim::GeoPos> line;
    for (int i = 0; i < n; ++i) {
        const LinkRef& l = route.links[static_cast<size_t>(i)];
        if (!DrivenLine(view, l, &line)) continue;
        const double total = LineLength(line);
        // Waypoint values count in percent from the link's start node.
        auto driven = [&](int32_t v) {
            const double f = std::clamp(v, 0, 100) / 100.0;
            return (l.direction() == kDirEndToStart ? 1 - f : f) * total;
        };
        double from = 0, to = total;
        if (route.request && !route.request->waypoints.empty()) {
            if (i == 0) {
                const int32_t v = CandidateValue(route.request->waypoints.front(), l);
                if (v >= 0) from = driven(v);
            }
            if (i == n - 1) {
                const int32_t v = CandidateValue(route.request->waypoints.back(), l);
                if (v >= 0) to = driven(v);
            }
        }
        AppendPiece(line, from, std::max(from, to), i, &path);
    }
    return path;
}

bool LinkEndNode(RoadView& view, const LinkRef& link, drivesim::GeoPos* out) {
    std::vector<drivesim::GeoPos> line;
    if (!DrivenLine(view, link, &line)) return false;
    *out = line.back();
    return true;
}

std::vector<PathPoint> WayOff(RoadView& view, const Route& route, int32_t index, double maxM) {
    std::vector<PathPoint> path;
    if (index < 0 || index + 1 >= route.linkCount()) return path;
    LinkRef cur = route.links[static_cast<size_t>(index)];
    const LinkRef routeNext = route.links[static_cast<size_t>(index + 1)];
    std::vector<drivesim::GeoPos> line;
    if (!DrivenLine(view, cur, &line)) return path;
    double heading = Bearing(line[line.size() - 2], line.back());
    double driven = 0;
    bool first = true;
    std::vector<LinkRef> taken;
    // A way that comes back on itself ends the drive too.
    for (int step = 0; step < 256 && driven < maxM; ++step) {
        LinkStepRecord rec;
        if (view.LoadTile(cur.column, cur.row) != 0 || view.NextRoadLink(cur.word, true, &rec) != 0) break;
        LinkRef pick;
        bool found = false;
        if (rec.armCount == 0) {
            // A tile edge: the road goes on in the next tile.
            if (first) break;
            pick = LinkRef{rec.column, rec.row, rec.arms[0]};
            found = true;
        } else {
            // On a ring the way straight on is the ring itself, and the
            // ring leads back to the route: leave it by the first exit
            // there is, and go round only to reach one. A dead end is
            // taken only when nothing else is left.
            const bool onRing = view.LoadTile(cur.column, cur.row) == 0 && IsRingLink(view, cur);
            double best = 1e9;
            int bestRank = 4;
            for (int k = 0; k < rec.armCount && k < kMaxStepArms; ++k) {
                const LinkRef arm{rec.column, rec.row, rec.arms[static_cast<size_t>(k)]};
                if (SameLink(arm, cur) || (first && SameLink(arm, routeNext))) continue;
                if (view.LoadTile(arm.column, arm.row) != 0) continue;
                if ((view.GetLinkOneWay(arm.index()) & arm.direction()) == 0) continue;
                const bool staysOnRing = onRing && IsRingLink(view, arm);
                const bool deadEnd = LeadsToDeadEnd(view, arm);
                // Off the route into a dead end is no way off: the next
                // node of the manoeuvre may have a better one.
                if (first && deadEnd) continue;
                const int rank = (deadEnd ? 2 : 0) + (staysOnRing ? 1 : 0);
                std::vector<drivesim::GeoPos> armLine;
                if (!DrivenLine(view, arm, &armLine)) continue;
                const double turn = TurnAngle(heading, Bearing(armLine[0], armLine[1]));
                if (rank < bestRank || (rank == bestRank && turn < best)) {
                    best = turn;
                    bestRank = rank;
                    pick = arm;
                    found = true;
                }
            }
        }
        if (found && std::any_of(taken.begin(), taken.end(), [&](const LinkRef& l) { return SameLink(l, pick); }))
            break;
        if (!found || !DrivenLine(view, pick, &line)) break;
        taken.push_back(pick);
        const double len = LineLength(line);
        AppendPiece(line, 0, std::min(len, maxM - driven), -1, &path);
        driven += len;
        heading = Bearing(line[line.size() - 2], line.back());
        cur = pick;
        first = false;
    }
    return path;
}

std::string PathFeature(const std::vector<PathPoint>& path, double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", t);
    std::string s = std::string("{\"type\":\"Feature\",\"properties\":{\"t\":") + buf +
                    "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t i = 0; i < path.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", i ? "," : "", path[i].where.lon, path[i].where.lat);
        s += buf;
    }
    return s + "]}}";
}

void FixedSpeedDrive::Plan(const std::vector<PathPoint>& path, int64_t startUtc) {
    std::vector<PathPoint> joined;
    if (started_ && next_ > 0) {
        joined.push_back({fixes_[next_ - 1].truth, -1});
        startUtc = utc_;
    }
    for (const PathPoint& p : path) Append(&joined, p.where, p.link);
    path_ = std::move(joined);
    along_ = 0;
    drivesim::DrivePath drive;
    for (const PathPoint& p : path_) drive.points.push_back(p.where);
    drive.speedMps.assign(drive.points.empty() ? 0 : drive.points.size() - 1, mps_);
    drivesim::FixOptions options;
    // The generator draws an error for every fix; this one is far below
    // what a fix's printed digits can carry.
    options.noise = drivesim::Noise{1e-9, 0};
    options.startUtc = startUtc;
    fixes_ = drive.points.size() >= 2 ? drivesim::DriveFixes(drive, options) : std::vector<drivesim::DriveFix>{};
    // Going on from the car: its position now is not a new fix.
    next_ = started_ && !fixes_.empty() ? 1 : 0;
}

bool FixedSpeedDrive::Next(GpsFix* fix) {
    if (next_ >= fixes_.size()) return false;
    const drivesim::DriveFix& d = fixes_[next_++];
    *fix = d.fix;
    along_ = d.alongM;
    utc_ = FixUtcSeconds(d.fix);
    started_ = true;
    return true;
}

std::vector<PathPoint> FixedSpeedDrive::Ahead(int32_t upTo) const {
    std::vector<PathPoint> out;
    if (path_.empty()) return out;
    double left = along_;
    size_t k = 1;
    for (; k < path_.size(); ++k) {
        const double len = drivesim::MetresBetween(path_[k - 1].where, path_[k].where);
        if (left <= len) {
            const double t = len > 0 ? left / len : 0;
            const drivesim::GeoPos a = path_[k - 1].where, b = path_[k].where;
            out.push_back({{a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t}, path_[k].link});
            break;
        }
        left -= len;
    }
    for (; k < path_.size(); ++k) {
        if (upTo >= 0 && (path_[k].link < 0 || path_[k].link > upTo)) break;
        Append(&out, path_[k].where, path_[k].link);
    }
    return out;
}

}  // namespace nav::navsim
