/*
 * Builds random drives over a card's roads. Open walks the tiles and fills two parallel arrays,
 * the drivable links and the running total of their lengths. RandomPath draws two positions from
 * them, so that long roads are hit more often, and gives the pair to PathBetween, which routes
 * between them and takes a speed for each piece from its link's road class. Open must have
 * succeeded before RandomPath, which reads the last running total. All of them work through the
 * one road view inside cmd, so a tile is loaded again before its links are read.
 */
#include <algorithm>
#include <cmath>

#include "nav/drivesim/drive.h"
#include "nav/mapdb/road_view.h"
#include "nav/route/route_command.h"

namespace nav::drivesim {

struct RouteDriver::Impl {
    struct DrawLink {
        int32_t tileNo = 0;
        uint16_t index = 0;
    };
    route::RouteCommand cmd;
    std::vector<DrawLink> links;
    std::vector<double> cumulative;  // metres of road up to and with each link

    // A position a fraction along a drawn link, in degrees.
    bool PointOn(const DrawLink& l, double fraction, GeoPos* out) {
        RoadView& view = cmd.view();
        std::vector<DegreePoint> line;
        if (view.LoadTileNo(l.tileNo) != 0 || view.GetLinkPolylineDegrees(l.index, &line) < 2) return false;
        double total = 0;
        for (size_t k = 1; k < line.size(); ++k)
            total += MetresBetween({line[k - 1].lonDeg, line[k - 1].latDeg}, {line[k].lonDeg, line[k].latDeg});
        double want = total * fraction;
        for (size_t k = 1; k < line.size(); ++k) {
            const GeoPos a{line[k - 1].lonDeg, line[k - 1].latDeg}, b{line[k].lonDeg, line[k].latDeg};
            const double len = MetresBetween(a, b);
            // The wanted distance is used up piece by piece. With pieces of 30 and 70 m and
            // fraction 0.5, want is 50, then 20 on the second piece, so t is 20/70. The last piece
            // is taken whatever remains, so rounding in the sums cannot run past the end.
            if (want <= len || k + 1 == line.size()) {
                const double t = len > 0 ? std::clamp(want / len, 0.0, 1.0) : 0;
                *out = GeoPos{a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t};
                return true;
            }
            want -= len;
        }
        return false;
    }
};

RouteDriver::RouteDriver() : impl_(std::make_unique<Impl>()) {}
RouteDriver::~RouteDriver() = default;

double RouteDriver::ClassSpeed(int roadClass) {
    // Roughly what traffic makes of each class in a town and around it.
    static constexpr double kSpeeds[9] = {10, 30, 25, 18, 15, 13, 10, 7, 5};
    // Metres per second. A class outside the table takes the nearest end: -1 reads 10 and 12 reads
    // 5.
    return kSpeeds[std::clamp(roadClass, 0, 8)];
}

std::string RouteDriver::Open(const std::string& card) {
    Impl& m = *impl_;
    std::string error = m.cmd.Open(card);
    if (!error.empty()) return error;
    RoadView& view = m.cmd.view();
    double run = 0;
    const int32_t tiles = static_cast<int32_t>(view.tileCount());
    for (int32_t t = 0; t < tiles; ++t) {
        if (view.LoadTileNo(t) != 0) continue;
        for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
            const uint16_t length = view.GetLinkLength(i) & kLinkIndexMask;
            // Links without length or without a permitted direction stay out, since a drive could
            // not start or end on them.
            if (length == 0 || (view.GetLinkOneWay(i) & kDirMask) == 0) continue;
            run += length;
            m.links.push_back({t, static_cast<uint16_t>(i)});
            m.cumulative.push_back(run);
        }
    }
    if (m.links.empty()) return "the card has no roads to drive";
    return {};
}

bool RouteDriver::PathBetween(GeoPos from, GeoPos to, DrivePath* out) {
    route::RouteCommand& cmd = impl_->cmd;
    route::SnappedPoint a, b;
    if (!cmd.Snap({from.lat, from.lon}, &a) || !cmd.Snap({to.lat, to.lon}, &b)) return false;
    if (cmd.Run({a, b}, route::Vehicle()).status != 0) return false;
    const std::vector<route::PathPoint> points = cmd.DrivenPath();
    // The failures all return before out is cleared, so a caller's path is left as it was.
    if (points.size() < 2) return false;
    const Route& driven = *cmd.route();
    // A link whose tile does not load keeps the speed of class 0.
    std::vector<double> linkSpeed(static_cast<size_t>(driven.linkCount()), ClassSpeed(0));
    for (int i = 0; i < driven.linkCount(); ++i) {
        const LinkRef& l = driven.links[static_cast<size_t>(i)];
        if (cmd.view().LoadTile(l.column, l.row) == 0)
            linkSpeed[static_cast<size_t>(i)] = ClassSpeed(cmd.view().GetLinkClass(l.index()));
    }
    out->points.clear();
    out->speedMps.clear();
    for (size_t k = 0; k < points.size(); ++k) {
        out->points.push_back({points[k].where.lon, points[k].where.lat});
        // A speed belongs to the piece that ends at point k, so there is one speed fewer than
        // points: 4 points give 3 speeds.
        if (k > 0) out->speedMps.push_back(linkSpeed[static_cast<size_t>(points[k].link)]);
    }
    return true;
}

bool RouteDriver::RandomPath(std::mt19937* rng, double minM, double maxM, DrivePath* out) {
    Impl& m = *impl_;
    std::uniform_real_distribution<double> along(0, m.cumulative.back());
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    auto draw = [&](GeoPos* p) {
        const double at = along(*rng);
        // The first total above the draw names the link. With lengths 100 and 300 the totals are
        // 100 and 400: a draw of 99 gives link 0, 100 gives link 1, and link 1 gets three quarters
        // of the draws.
        const size_t k = static_cast<size_t>(std::upper_bound(m.cumulative.begin(), m.cumulative.end(), at) -
                                             m.cumulative.begin());
        return m.PointOn(m.links[std::min(k, m.links.size() - 1)], fraction(*rng), p);
    };
    for (int attempt = 0; attempt < 200; ++attempt) {
        GeoPos a, b;
        if (!draw(&a) || !draw(&b)) continue;
        const double straight = MetresBetween(a, b);
        // A road is no shorter than the straight line, so a pair further apart than maxM cannot
        // fit. Pairs nearer than a third of minM are dropped too, before the costlier routing: for
        // minM 3000 that is under 1000 m.
        if (straight > maxM || straight < minM / 3) continue;
        DrivePath path;
        if (!PathBetween(a, b, &path)) continue;
        const double length = path.LengthM();
        if (length < minM || length > maxM) continue;
        *out = std::move(path);
        return true;
    }
    // After 200 failed draws the caller gets false and out is unchanged.
    return false;
}

}  // namespace nav::drivesim
