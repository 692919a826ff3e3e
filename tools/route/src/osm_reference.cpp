#include "nav/route/osm_reference.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "nav/cardbuilder/osm_roads.h"

namespace nav::route {

namespace {

using cardbuilder::OsmRoad;
using cardbuilder::OsmRoadSet;
using cardbuilder::OsmTurnRestriction;

// The snapping grid's cell in 1e-5 degree (some 100 m north to south).
constexpr int32_t kOsmCell = 100;
// How far a point may lie from the ways, and how much farther than the
// nearest a way may lie and still be a way to leave or arrive by.
constexpr double kSnapReachM = 100;
constexpr double kSnapSlackM = 1.5;
constexpr double kNoPath = 1e300;
// Access states along a path: still on roads for access only at its
// start, on through roads, on roads for access only at its end.
constexpr uint32_t kOsmZones = 3;

// Metres per 1e-5 degree, as the card builder measures its links.
constexpr double kEastM = 1.11319;
constexpr double kNorthM = 1.11132;

double Rad(double deg) { return deg * M_PI / 180; }

// The directions the vehicle may drive a road in (kAlongWay, kAgainstWay),
// as the card builder reads the access and one-way tags for it; none for
// a road closed by the clock or by a limit the vehicle exceeds.
uint8_t RoadDirs(const OsmRoad& r, const Vehicle& v) {
    if (!r.motorBan.empty()) return 0;
    const size_t k = v.kind == Vehicle::kTruck     ? cardbuilder::kRoadTruck
                     : v.kind == Vehicle::kCaravan ? cardbuilder::kRoadCaravan
                                                   : cardbuilder::kRoadCar;
    const uint8_t dirs = r.vehicleDirs[k];
    if (v.kind == Vehicle::kCar) return dirs;
    auto over = [](double have, uint32_t limit) { return limit > 0 && have > 0 && have * 100 > limit; };
    if (over(v.heightM, r.limits.heightCm) || over(v.widthM, r.limits.widthCm) ||
        over(v.lengthM, r.limits.lengthCm) || over(v.weightT, r.limits.weight10Kg))
        return 0;
    return dirs;
}

}  // namespace

struct OsmReference::Impl {
    struct Seg {
        uint32_t a = 0, b = 0;  // nodes
        uint32_t road = 0;
        double metres = 0;
    };
    struct Candidate {
        uint32_t seg = 0;
        double fraction = 0;  // from a towards b
        double metres = 0;    // from the point
    };

    Vehicle vehicle;
    std::vector<OsmRoad> roads;
    std::vector<std::pair<int32_t, int32_t>> nodePos;  // lon, lat in 1e-5 degree
    std::vector<Seg> segs;
    // The segment ends at each node: 2 x segment, + 1 for its end b.
    std::vector<uint32_t> incFirst, inc;
    std::vector<uint8_t> open;         // per directed segment (2 x segment + 1 for b to a)
    std::vector<uint8_t> accessOnly;   // per segment
    std::vector<uint8_t> restricted;   // per node: turns banned there
    std::vector<std::pair<uint32_t, uint32_t>> banned;  // (arriving, leaving) directed segments, sorted
    std::unordered_map<int64_t, std::vector<uint32_t>> grid;
    mutable std::vector<double> dist;
    mutable std::vector<uint32_t> parent;
    mutable std::vector<uint32_t> touched;

    static int64_t CellKey(int32_t cx, int32_t cy) { return (int64_t{cx} << 32) ^ static_cast<uint32_t>(cy); }
    static int32_t CellOf(int32_t v) { return v >= 0 ? v / kOsmCell : -((-v + kOsmCell - 1) / kOsmCell); }

    // The node a directed segment reaches, and the one it leaves.
    uint32_t Head(uint32_t s) const { return (s & 1) ? segs[s / 2].a : segs[s / 2].b; }
    // The directed segment that leaves a node by one of its segment ends,
    // and the one that arrives there by it.
    static uint32_t Leaving(uint32_t end) { return end; }
    static uint32_t Arriving(uint32_t end) { return end ^ 1; }
    uint32_t EndNode(uint32_t end) const { return (end & 1) ? segs[end / 2].b : segs[end / 2].a; }

    double SegMetres(const std::pair<int32_t, int32_t>& p, const std::pair<int32_t, int32_t>& q) const {
        const double lat = Rad((p.second + q.second) / 2.0 * 1e-5);
        const double dx = (q.first - p.first) * kEastM * std::cos(lat), dy = (q.second - p.second) * kNorthM;
        return std::sqrt(dx * dx + dy * dy);
    }

    // Bearing (degrees clockwise from north) away from the node along a
    // segment end.
    double Bearing(uint32_t end) const {
        const Seg& s = segs[end / 2];
        const auto& p = nodePos[(end & 1) ? s.b : s.a];
        const auto& q = nodePos[(end & 1) ? s.a : s.b];
        const double dx = (q.first - p.first) * std::cos(Rad(p.second * 1e-5)), dy = q.second - p.second;
        const double d = std::atan2(dx, dy) * 180 / M_PI;
        return d < 0 ? d + 360 : d;
    }

    std::string Build(const OsmRoadSet& set) {
        roads = set.roads;
        std::unordered_map<int64_t, uint32_t> nodeId;
        for (uint32_t r = 0; r < roads.size(); ++r) {
            const OsmRoad& road = roads[r];
            const uint8_t dirs = RoadDirs(road, vehicle);
            if (dirs == 0) continue;
            uint32_t prev = 0;
            for (size_t k = 0; k < road.nodes.size(); ++k) {
                auto [it, added] = nodeId.emplace(road.nodes[k], static_cast<uint32_t>(nodePos.size()));
                if (added) nodePos.push_back(road.coords[k]);
                const uint32_t n = it->second;
                if (k > 0 && n != prev) {
                    Seg s;
                    s.a = prev;
                    s.b = n;
                    s.road = r;
                    s.metres = SegMetres(nodePos[prev], nodePos[n]);
                    segs.push_back(s);
                    open.push_back((dirs & cardbuilder::kAlongWay) ? 1 : 0);
                    open.push_back((dirs & cardbuilder::kAgainstWay) ? 1 : 0);
                    accessOnly.push_back(road.accessOnly ? 1 : 0);
                }
                prev = n;
            }
        }
        if (segs.empty()) return "no way of the extract is open to the vehicle";
        incFirst.assign(nodePos.size() + 1, 0);
        for (const Seg& s : segs) {
            ++incFirst[s.a + 1];
            ++incFirst[s.b + 1];
        }
        for (size_t k = 1; k < incFirst.size(); ++k) incFirst[k] += incFirst[k - 1];
        inc.resize(incFirst.back());
        std::vector<uint32_t> fill(incFirst.begin(), incFirst.end() - 1);
        for (uint32_t k = 0; k < segs.size(); ++k) {
            inc[fill[segs[k].a]++] = 2 * k;
            inc[fill[segs[k].b]++] = 2 * k + 1;
        }
        PlaceRestrictions(set, nodeId);
        for (uint32_t k = 0; k < segs.size(); ++k) IndexSegment(k);
        return {};
    }

    // Turn restrictions over a via node: the moves from the from way's
    // arm into the to way's arm (no_*), or into any other arm (only_*).
    // Where the from or to way runs on through the node, the pair of arms
    // that makes the named turn is meant.
    void PlaceRestrictions(const OsmRoadSet& set, const std::unordered_map<int64_t, uint32_t>& nodeId) {
        restricted.assign(nodePos.size(), 0);
        for (const OsmTurnRestriction& r : set.restrictions) {
            const auto it = nodeId.find(r.viaNode);
            if (it == nodeId.end()) continue;
            const uint32_t v = it->second;
            std::vector<uint32_t> arms(inc.begin() + incFirst[v], inc.begin() + incFirst[v + 1]);
            std::vector<uint32_t> from, to;
            for (uint32_t e : arms) {
                const int64_t way = roads[segs[e / 2].road].wayId;
                if (way == r.fromWay) from.push_back(e);
                if (way == r.toWay) to.push_back(e);
            }
            if (from.empty()) continue;
            // A U-turn ban on one way: U-turns are left to dead ends here,
            // and a via node is none.
            if (r.fromWay == r.toWay && !r.only) continue;
            std::vector<std::pair<uint32_t, std::vector<uint32_t>>> meant;
            if ((from.size() > 1 || to.size() > 1) && r.turn != OsmTurnRestriction::Turn::kAny) {
                double bestScore = 1e9;
                uint32_t bestA = 0, bestB = 0;
                for (uint32_t a : from) {
                    for (uint32_t b : to) {
                        if (a == b) continue;
                        double angle = Bearing(b) - (Bearing(a) + 180);
                        while (angle < -180) angle += 360;
                        while (angle >= 180) angle -= 360;
                        const double score = TurnMisfit(r.turn, angle);
                        if (score < bestScore) {
                            bestScore = score;
                            bestA = a;
                            bestB = b;
                        }
                    }
                }
                if (bestScore < 1e9) meant.push_back({bestA, {bestB}});
            }
            if (meant.empty())
                for (uint32_t a : from) meant.push_back({a, to});
            for (const auto& [a, targets] : meant) {
                for (uint32_t b : arms) {
                    if (b == a) continue;
                    const bool isTo = std::find(targets.begin(), targets.end(), b) != targets.end();
                    if (isTo != r.only) banned.push_back({Arriving(a), Leaving(b)});
                }
            }
            restricted[v] = 1;
        }
        std::sort(banned.begin(), banned.end());
    }

    void IndexSegment(uint32_t k) {
        const auto& p = nodePos[segs[k].a];
        const auto& q = nodePos[segs[k].b];
        const int32_t x0 = CellOf(std::min(p.first, q.first)), x1 = CellOf(std::max(p.first, q.first));
        const int32_t y0 = CellOf(std::min(p.second, q.second)), y1 = CellOf(std::max(p.second, q.second));
        if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) <= 16) {
            for (int32_t cx = x0; cx <= x1; ++cx)
                for (int32_t cy = y0; cy <= y1; ++cy) grid[CellKey(cx, cy)].push_back(k);
            return;
        }
        // A long straight: the cells along it (the search looks two cells
        // around a point).
        const int steps = static_cast<int>(std::max(std::abs(q.first - p.first), std::abs(q.second - p.second)) /
                                           (kOsmCell / 2)) + 1;
        int64_t last = 0;
        for (int i = 0; i <= steps; ++i) {
            const int32_t x = p.first + static_cast<int32_t>(std::lround((q.first - p.first) * double(i) / steps));
            const int32_t y = p.second + static_cast<int32_t>(std::lround((q.second - p.second) * double(i) / steps));
            const int64_t key = CellKey(CellOf(x), CellOf(y));
            if (i > 0 && key == last) continue;
            grid[key].push_back(k);
            last = key;
        }
    }

    std::vector<Candidate> Snap(GeoPoint g) const {
        const double px = g.lon * 1e5, py = g.lat * 1e5;
        const double east = kEastM * std::cos(Rad(g.lat));
        const int32_t cx = CellOf(static_cast<int32_t>(std::lround(px))), cy = CellOf(static_cast<int32_t>(std::lround(py)));
        std::vector<Candidate> all;
        std::vector<uint32_t> seen;
        for (int32_t x = cx - 2; x <= cx + 2; ++x) {
            for (int32_t y = cy - 2; y <= cy + 2; ++y) {
                const auto it = grid.find(CellKey(x, y));
                if (it == grid.end()) continue;
                for (uint32_t k : it->second) {
                    if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
                    seen.push_back(k);
                    const auto& a = nodePos[segs[k].a];
                    const auto& b = nodePos[segs[k].b];
                    const double ax = (a.first - px) * east, ay = (a.second - py) * kNorthM;
                    const double bx = (b.first - px) * east, by = (b.second - py) * kNorthM;
                    const double vx = bx - ax, vy = by - ay, l2 = vx * vx + vy * vy;
                    const double t = l2 > 0 ? std::clamp(-(ax * vx + ay * vy) / l2, 0.0, 1.0) : 0;
                    const double d = std::hypot(ax + t * vx, ay + t * vy);
                    if (d <= kSnapReachM) all.push_back({k, t, d});
                }
            }
        }
        if (all.empty()) return all;
        double nearest = kSnapReachM;
        for (const Candidate& c : all) nearest = std::min(nearest, c.metres);
        std::vector<Candidate> out;
        for (const Candidate& c : all)
            if (c.metres <= nearest + kSnapSlackM) out.push_back(c);
        return out;
    }

    // Zone after entering a segment in zone z; false when it may not be
    // entered (a road for access only is no way back to through roads).
    bool NextZone(uint32_t seg, uint32_t z, uint32_t* next) const {
        if (accessOnly[seg]) {
            *next = z == 0 ? 0 : 2;
            return true;
        }
        if (z == 2) return false;
        *next = 1;
        return true;
    }

    bool MoveAllowed(uint32_t arriving, uint32_t leaving, uint32_t node) const {
        if ((leaving ^ 1) == arriving) return incFirst[node + 1] - incFirst[node] == 1;  // U-turn at a dead end only
        if (!restricted[node]) return true;
        return !std::binary_search(banned.begin(), banned.end(), std::make_pair(arriving, leaving));
    }

    bool Shortest(GeoPoint from, GeoPoint to, double* metres, std::vector<GeoPoint>* path) const {
        const std::vector<Candidate> starts = Snap(from), targets = Snap(to);
        if (starts.empty() || targets.empty()) return false;
        const size_t n = 2 * segs.size() * kOsmZones;
        if (dist.size() != n) {
            dist.assign(n, kNoPath);
            parent.assign(n, UINT32_MAX);
        }
        for (uint32_t k : touched) {
            dist[k] = kNoPath;
            parent[k] = UINT32_MAX;
        }
        touched.clear();
        // Target: entering the directed segment, then the metres driven on
        // it to the point.
        std::unordered_map<uint32_t, double> tail;
        double targetReach = 0;
        for (const Candidate& c : targets) {
            targetReach = std::max(targetReach, c.metres);
            for (uint32_t dir = 0; dir < 2; ++dir) {
                const uint32_t s = 2 * c.seg + dir;
                if (!open[s]) continue;
                const double m = (dir == 0 ? c.fraction : 1 - c.fraction) * segs[c.seg].metres;
                auto [it, added] = tail.emplace(s, m);
                if (!added) it->second = std::min(it->second, m);
            }
        }
        const double tx = to.lon * 1e5, ty = to.lat * 1e5, east = kEastM * std::cos(Rad(to.lat));
        auto estimate = [&](uint32_t node) {
            const auto& p = nodePos[node];
            const double d = std::hypot((p.first - tx) * east, (p.second - ty) * kNorthM);
            return std::max(0.0, 0.99 * d - targetReach - 1);
        };
        struct Item {
            double f, g;
            uint32_t k;
            bool operator>(const Item& o) const { return f > o.f; }
        };
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        auto reach = [&](uint32_t k, double g, uint32_t from) {
            if (g >= dist[k]) return;
            if (dist[k] == kNoPath) touched.push_back(k);
            dist[k] = g;
            parent[k] = from;
            q.push({g + estimate(Head(k / kOsmZones)), g, k});
        };
        double best = kNoPath;
        uint32_t bestFrom = UINT32_MAX;
        for (const Candidate& c : starts) {
            for (uint32_t dir = 0; dir < 2; ++dir) {
                const uint32_t s = 2 * c.seg + dir;
                if (!open[s]) continue;
                const double along = dir == 0 ? c.fraction : 1 - c.fraction;
                // Both points on the segment, the target ahead.
                for (const Candidate& t : targets) {
                    const double tAlong = dir == 0 ? t.fraction : 1 - t.fraction;
                    if (t.seg != c.seg || tAlong < along) continue;
                    const double m = (tAlong - along) * segs[c.seg].metres;
                    if (m < best) {
                        best = m;
                        bestFrom = UINT32_MAX;
                    }
                }
                reach(s * kOsmZones + (accessOnly[c.seg] ? 0 : 1), (1 - along) * segs[c.seg].metres, UINT32_MAX);
            }
        }
        while (!q.empty()) {
            const Item top = q.top();
            q.pop();
            if (top.g != dist[top.k]) continue;
            if (top.f >= best) break;
            const uint32_t s = top.k / kOsmZones, z = top.k % kOsmZones;
            const uint32_t v = Head(s);
            for (uint32_t i = incFirst[v]; i < incFirst[v + 1]; ++i) {
                const uint32_t t = Leaving(inc[i]);
                uint32_t nz = 0;
                if (!open[t] || !MoveAllowed(s, t, v) || !NextZone(t / 2, z, &nz)) continue;
                const auto hit = tail.find(t);
                if (hit != tail.end() && top.g + hit->second < best) {
                    best = top.g + hit->second;
                    bestFrom = top.k;
                }
                reach(t * kOsmZones + nz, top.g + segs[t / 2].metres, top.k);
            }
        }
        if (best >= kNoPath) return false;
        *metres = best;
        if (path) {
            path->clear();
            auto add = [&](uint32_t node) {
                path->push_back({nodePos[node].second * 1e-5, nodePos[node].first * 1e-5});
            };
            path->push_back(from);
            if (bestFrom != UINT32_MAX) {
                std::vector<uint32_t> states;
                for (uint32_t k = bestFrom; k != UINT32_MAX; k = parent[k]) states.push_back(k / kOsmZones);
                std::reverse(states.begin(), states.end());
                for (uint32_t s : states) add(Head(s));
            }
            path->push_back(to);
        }
        return true;
    }
};

OsmReference::OsmReference() : impl_(std::make_unique<Impl>()) {}
OsmReference::~OsmReference() = default;

std::string OsmReference::Open(const std::string& osmFile, const Vehicle& vehicle) {
    OsmRoadSet set;
    std::string error;
    if (!cardbuilder::ReadOsmRoads(osmFile, &set, &error)) return error;
    *impl_ = Impl();
    impl_->vehicle = vehicle;
    return impl_->Build(set);
}

size_t OsmReference::segmentCount() const { return impl_->segs.size(); }

bool OsmReference::Shortest(GeoPoint from, GeoPoint to, double* metres, std::vector<GeoPoint>* path) const {
    return impl_->Shortest(from, to, metres, path);
}

}  // namespace nav::route
