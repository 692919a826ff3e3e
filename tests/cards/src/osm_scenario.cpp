/*
 * Turns lists of ways into OSM XML and simulated drives into GPS logs, and measures how points and
 * map links lie against a path. MakeTrace() samples a drive into true and noisy positions, and
 * TraceNmea() turns these into sentences, so both must get the same Drive. The geometry works on a
 * flat plane in metres around a base point, which suits short distances away from the poles.
 */
#include "nav/test/osm_scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/gps_frames.h"

namespace nav::test {

namespace {

constexpr double kMetresPerDegLat = 111320.0;
constexpr double kPi = 3.14159265358979323846;

double MetresPerDegLon(double lat) { return kMetresPerDegLat * std::cos(lat * kPi / 180); }

// Takes the east scale at the base latitude, so it undoes Offset() when both get the same base. At
// latitude 60 a degree of longitude counts 55660 m, half that of latitude.
void ToMetres(LonLat base, LonLat p, double* x, double* y) {
    *x = (p.lon - base.lon) * MetresPerDegLon(base.lat);
    *y = (p.lat - base.lat) * kMetresPerDegLat;
}

}  // namespace

LonLat Offset(LonLat base, double eastM, double northM) {
    return LonLat{base.lon + eastM / MetresPerDegLon(base.lat), base.lat + northM / kMetresPerDegLat};
}

std::string OsmXml(const std::vector<OsmWay>& ways) {
    // Keyed in units of 1e-7 degree, the precision a node is printed with, so ways that meet at
    // the same coordinates share one node id, which is what joins them in OSM.
    std::map<std::pair<long long, long long>, long long> ids;
    std::string nodes, body;
    long long nextNode = 1, nextWay = 1;
    char buf[256];
    for (const OsmWay& w : ways) {
        std::string refs;
        for (const LonLat& p : w.points) {
            const auto key = std::make_pair(std::llround(p.lon * 1e7), std::llround(p.lat * 1e7));
            auto it = ids.find(key);
            if (it == ids.end()) {
                it = ids.emplace(key, nextNode++).first;
                std::snprintf(buf, sizeof buf, "  <node id=\"%lld\" lat=\"%.7f\" lon=\"%.7f\" version=\"1\"/>\n", it->second,
                              p.lat, p.lon);
                nodes += buf;
            }
            std::snprintf(buf, sizeof buf, "    <nd ref=\"%lld\"/>\n", it->second);
            refs += buf;
        }
        std::snprintf(buf, sizeof buf, "  <way id=\"%lld\" version=\"1\">\n", nextWay++);
        body += buf;
        body += refs;
        body += "    <tag k=\"highway\" v=\"" + w.highway + "\"/>\n";
        if (w.oneway) body += "    <tag k=\"oneway\" v=\"yes\"/>\n";
        body += "  </way>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"tests\">\n" + nodes + body +
           "</osm>\n";
}

// Walks the path by its length, speedMps metres per fix, so speedMps must be above 0 for the loop
// to end. A path of fewer than two points gives an empty trace.
std::vector<TraceFix> MakeTrace(const Drive& d) {
    std::vector<TraceFix> out;
    if (d.path.size() < 2) return out;
    const LonLat base = d.path.front();
    std::vector<double> xs, ys, along{0};
    for (const LonLat& p : d.path) {
        double x, y;
        ToMetres(base, p, &x, &y);
        xs.push_back(x);
        ys.push_back(y);
    }
    for (size_t i = 1; i < xs.size(); ++i) along.push_back(along.back() + std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]));
    std::mt19937 rng(d.seed);
    // Each axis gets noiseM / sqrt(2), so both together have an RMS of noiseM: for 10 m, 7.07 on
    // each axis.
    std::normal_distribution<double> noise(0.0, d.noiseM / std::sqrt(2.0));
    auto at = [&](double s, double* x, double* y) {
        size_t i = 1;
        while (i + 1 < along.size() && along[i] < s) ++i;
        const double len = along[i] - along[i - 1];
        const double t = len > 0 ? std::clamp((s - along[i - 1]) / len, 0.0, 1.0) : 0;
        *x = xs[i - 1] + (xs[i] - xs[i - 1]) * t;
        *y = ys[i - 1] + (ys[i] - ys[i - 1]) * t;
    };
    double s = 0;
    int stood = 0;
    const double rho = std::clamp(d.noiseCorrelation, 0.0, 0.999);
    // Scales the new noise so that the error keeps its spread from fix to fix: with rho 0.6 it is
    // 0.8, and 0.36 + 0.64 = 1.
    const double fresh = std::sqrt(1 - rho * rho);
    double ex = noise(rng), ey = noise(rng);
    while (s <= along.back()) {
        double x, y;
        at(s, &x, &y);
        TraceFix f;
        f.truth = Offset(base, x, y);
        f.reported = Offset(base, x + ex, y + ey);
        ex = rho * ex + fresh * noise(rng);
        ey = rho * ey + fresh * noise(rng);
        f.distanceAlongM = s;
        out.push_back(f);
        // Time passes but s stays, so standing adds standSeconds fixes with the same truth. At 10
        // m/s with standAtM 25 and standSeconds 3, s runs 0, 10, 20, 30, 30, 30, 30, 40.
        if (d.standSeconds > 0 && s >= d.standAtM && stood < d.standSeconds) {
            ++stood;
            continue;
        }
        s += d.speedMps;
    }
    return out;
}

std::string TraceNmea(const std::vector<TraceFix>& trace, const Drive& d) {
    std::string log;
    char body[160];
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceFix& f = trace[i];
        // Course and speed from the true motion, as a receiver's Doppler
        // measures them; 0 while standing.
        double course = 0, speed = 0;
        if (i + 1 < trace.size()) {
            double x, y;
            ToMetres(f.truth, trace[i + 1].truth, &x, &y);
            if (std::hypot(x, y) > 0.5) {
                // With east first, atan2 gives degrees clockwise from north; due west comes out as
                // -90 and becomes 270.
                course = std::fmod(std::atan2(x, y) * 180 / kPi + 360, 360);
                speed = d.speedMps;
            }
        } else if (i > 0) {
            double x, y;
            ToMetres(trace[i - 1].truth, f.truth, &x, &y);
            if (std::hypot(x, y) > 0.5) {
                course = std::fmod(std::atan2(x, y) * 180 / kPi + 360, 360);
                speed = d.speedMps;
            }
        }
        const int t = static_cast<int>(i);
        const double lat = std::fabs(f.reported.lat), lon = std::fabs(f.reported.lon);
        const int latDeg = static_cast<int>(lat), lonDeg = static_cast<int>(lon);
        // Latitude 48.5 prints as 4830.0000, degrees and minutes joined, and 10 m/s as 19.4 knots.
        // Fixes are one second apart from 08:00:00; the hour stays below 24 for up to 57600 fixes.
        std::snprintf(body, sizeof body, "$GPRMC,%02d%02d%02d.00,A,%02d%07.4f,%c,%03d%07.4f,%c,%.1f,%.1f,140624,,,A",
                      8 + t / 3600, t / 60 % 60, t % 60, latDeg, (lat - latDeg) * 60, f.reported.lat < 0 ? 'S' : 'N',
                      lonDeg, (lon - lonDeg) * 60, f.reported.lon < 0 ? 'W' : 'E', speed * 3600 / 1852, course);
        log += NmeaSentence(body);
    }
    return log;
}

double DistanceToPath(LonLat p, const std::vector<LonLat>& path) {
    double best = 1e18;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        double ax, ay, bx, by;
        ToMetres(p, path[i], &ax, &ay);
        ToMetres(p, path[i + 1], &bx, &by);
        const double dx = bx - ax, dy = by - ay;
        const double l = dx * dx + dy * dy;
        // Projects p, the origin here, onto the segment's line. From (-3, 4) to (5, 4), t is 24 /
        // 64 = 0.375, the nearest point (0, 4) and the distance 4.
        double t = l > 0 ? -(ax * dx + ay * dy) / l : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(ax + dx * t, ay + dy * t));
    }
    return best;
}

std::vector<LonLat> LinkPolylineDeg(MapDb* db, const LinkRef& link) {
    std::vector<LonLat> out;
    RoadView view;
    if (view.Open(db) != 0) return out;
    std::vector<DegreePoint> pts;
    if (view.LoadTile(link.column, link.row) == 0) view.GetLinkPolylineDegrees(link.index(), &pts);
    for (const DegreePoint& p : pts) out.push_back(LonLat{p.lonDeg, p.latDeg});
    return out;
}

// Tests the link's own points, not whether the link covers the path. A link that cannot be read
// counts as off the path; with fewer than two path points DistanceToPath() returns 1e18, which
// fails ordinary tolerances too.
bool LinkOnPath(MapDb* db, const LinkRef& link, const std::vector<LonLat>& path, double toleranceM) {
    const std::vector<LonLat> pts = LinkPolylineDeg(db, link);
    if (pts.empty()) return false;
    for (const LonLat& p : pts) {
        if (DistanceToPath(p, path) > toleranceM) return false;
    }
    return true;
}

}  // namespace nav::test
