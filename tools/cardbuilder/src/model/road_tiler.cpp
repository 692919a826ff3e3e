// Cuts OSM roads into the links of level-0 tiles: ways are split at shared
// nodes, at tile edges (a pair of edge nodes, one in each tile) and where a
// link would outgrow its 14-bit length; then each tile's links are put on
// their levels, nodes into their groups, and the blocks are filled.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "nav/cardbuilder/osm_card.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

namespace {

constexpr double kMaxLinkMetres = 16000;

int32_t FloorDiv32(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

double Metres(const Pt& a, const Pt& b, int32_t originLat) {
    const double lat = ((a.y + b.y) / 2.0 + originLat) * 1e-5 * M_PI / 180;
    const double dx = (b.x - a.x) * 1.11319 * std::cos(lat);
    const double dy = (b.y - a.y) * 1.11132;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

double BearingDeg(const Pt& a, const Pt& b, int32_t originLat) {
    const double lat = ((a.y + b.y) / 2.0 + originLat) * 1e-5 * M_PI / 180;
    const double dx = (b.x - a.x) * std::cos(lat);
    const double dy = b.y - a.y;
    double d = std::atan2(dx, dy) * 180 / M_PI;
    return d < 0 ? d + 360 : d;
}

}  // namespace

double ArmBearing(const Piece& p, bool atStart, int32_t originLat) {
    const size_t n = p.pts.size();
    const Pt a = atStart ? p.pts[0] : p.pts[n - 1];
    Pt b = a;
    double run = 0;
    for (size_t k = 1; k < n; ++k) {
        const Pt q = atStart ? p.pts[k] : p.pts[n - 1 - k];
        run += Metres(b, q, originLat);
        b = q;
        if (run >= 15) break;
    }
    return a == b ? 0 : BearingDeg(a, b, originLat);
}

double TurnAngle(double arriveBearing, double leaveBearing) {
    double angle = leaveBearing - (arriveBearing + 180);
    while (angle < -180) angle += 360;
    while (angle >= 180) angle -= 360;
    return angle;
}

PlacedRestriction PlaceRestriction(const OsmTurnRestriction& r, const std::vector<TurnArm>& arms) {
    PlacedRestriction out;
    std::vector<size_t> from, to;
    for (size_t k = 0; k < arms.size(); ++k) {
        if (arms[k].wayId == r.fromWay) from.push_back(k);
        if (arms[k].wayId == r.toWay) to.push_back(k);
    }
    if (from.empty()) return out;
    out.applied = true;
    if (r.fromWay == r.toWay && !r.only) {
        for (size_t a : from) out.noUTurn.push_back(a);
        return out;
    }
    // The from arms the restriction holds for, each with the to arms it
    // means. A way that runs on through the via node has two arms there;
    // of those pairs, the one that makes the named turn is meant (a
    // restriction along one way keeps to that way from either side).
    using Targets = std::vector<size_t>;
    std::vector<std::pair<size_t, Targets>> meant;
    const bool through = from.size() > 1 || to.size() > 1;
    if (through && r.fromWay != r.toWay && r.turn != OsmTurnRestriction::Turn::kAny) {
        double bestScore = 1e9;
        size_t bestA = 0, bestB = 0;
        for (size_t a : from) {
            for (size_t b : to) {
                if (a == b) continue;
                const double angle = TurnAngle(arms[a].bearing, arms[b].bearing);
                const double score = TurnMisfit(r.turn, angle);
                if (score < bestScore) {
                    bestScore = score;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        if (bestScore < 1e9) meant.push_back({bestA, Targets{bestB}});
    }
    if (meant.empty()) {
        for (size_t a : from) meant.push_back({a, to});
    }
    for (const auto& [a, targets] : meant) {
        for (size_t b = 0; b < arms.size(); ++b) {
            if (b == a) continue;
            const bool isTo = std::find(targets.begin(), targets.end(), b) != targets.end();
            if (isTo != r.only) out.banned.push_back({a, b});
        }
        if (r.only && std::find(targets.begin(), targets.end(), a) == targets.end()) out.noUTurn.push_back(a);
    }
    return out;
}

void CutRoads(const OsmRoadSet& set, int32_t originLon, int32_t originLat, std::vector<Piece>* pieces,
              std::vector<Crossing>* crossings, const std::vector<int64_t>& splitNodes) {
    std::unordered_map<int64_t, int> use;
    for (const OsmRoad& r : set.roads) {
        for (size_t k = 0; k < r.nodes.size(); ++k) {
            use[r.nodes[k]] += (k == 0 || k + 1 == r.nodes.size()) ? 2 : 1;
        }
    }
    for (int64_t n : splitNodes) {
        const auto it = use.find(n);
        if (it != use.end()) it->second += 2;
    }
    int64_t synthetic = 0;
    for (size_t ri = 0; ri < set.roads.size(); ++ri) {
        const OsmRoad& r = set.roads[ri];
        std::vector<Pt> pts;
        for (const auto& [lon, lat] : r.coords) pts.push_back({lon - originLon, lat - originLat});
        size_t from = 0;
        for (size_t k = 1; k < r.nodes.size(); ++k) {
            if (use[r.nodes[k]] < 2 && k + 1 < r.nodes.size()) continue;
            // Edge from node `from` to node k, cut at tile edges.
            Piece cur;
            cur.road = static_cast<int>(ri);
            cur.column = FloorDiv32(pts[from].x, kTile);
            cur.row = FloorDiv32(pts[from].y, kTile);
            cur.start = {EndKind::kReal, r.nodes[from]};
            cur.pts.push_back(pts[from]);
            for (size_t q = from + 1; q <= k; ++q) {
                const Pt Q = pts[q];
                for (int guard = 0; guard < 64; ++guard) {
                    if (FloorDiv32(Q.x, kTile) == cur.column && FloorDiv32(Q.y, kTile) == cur.row) {
                        if (!(Q == cur.pts.back())) cur.pts.push_back(Q);
                        break;
                    }
                    const Pt P = cur.pts.back();
                    const double dx = Q.x - P.x, dy = Q.y - P.y;
                    const int32_t x0 = cur.column * kTile, y0 = cur.row * kTile;
                    double tx = 1e18, ty = 1e18;
                    if (dx > 0) tx = (x0 + kTile - P.x) / dx;
                    if (dx < 0) tx = (x0 - 1 - P.x) / dx;
                    if (dy > 0) ty = (y0 + kTile - P.y) / dy;
                    if (dy < 0) ty = (y0 - 1 - P.y) / dy;
                    int dc = 0, dr = 0;
                    if (tx <= ty) dc = dx > 0 ? 1 : -1; else dr = dy > 0 ? 1 : -1;
                    // The crossing lies on the shared edge: x0 + 4000 of this
                    // tile is x 0 of the next one.
                    Pt c;
                    const double t = std::min(tx, ty);
                    if (dc != 0) {
                        c.x = dc > 0 ? x0 + kTile : x0;
                        c.y = static_cast<int32_t>(std::lround(P.y + t * dy));
                        c.y = std::clamp(c.y, y0, y0 + kTile);
                    } else {
                        c.y = dr > 0 ? y0 + kTile : y0;
                        c.x = static_cast<int32_t>(std::lround(P.x + t * dx));
                        c.x = std::clamp(c.x, x0, x0 + kTile);
                    }
                    const int id = static_cast<int>(crossings->size());
                    if (!(c == cur.pts.back())) cur.pts.push_back(c);
                    cur.end = {EndKind::kEdge, id};
                    Crossing cr;
                    cr.ending = static_cast<int>(pieces->size());
                    cr.dc = dc;
                    cr.dr = dr;
                    pieces->push_back(std::move(cur));
                    cur = Piece{};
                    cur.road = static_cast<int>(ri);
                    cur.column = pieces->back().column + dc;
                    cur.row = pieces->back().row + dr;
                    cur.start = {EndKind::kEdge, id};
                    cur.pts.push_back(c);
                    cr.starting = static_cast<int>(pieces->size());
                    crossings->push_back(cr);
                }
            }
            cur.end = {EndKind::kReal, r.nodes[k]};
            // A way that comes back to a node without a point between (a
            // node given twice in a row) has nothing to drive.
            if (!(cur.start.kind == EndKind::kReal && cur.start.id == cur.end.id && cur.pts.size() < 3))
                pieces->push_back(std::move(cur));
            from = k;
        }
    }
    // A link that leaves a node and comes back to it (a loop street with
    // one junction) cannot be told apart from its own way back at that
    // node: such loops are cut in two at their middle point.
    const size_t cut = pieces->size();
    for (size_t p = 0; p < cut; ++p) {
        Piece& pc = (*pieces)[p];
        if (pc.start.kind != EndKind::kReal || pc.end.kind != EndKind::kReal || pc.start.id != pc.end.id ||
            pc.pts.size() < 3)
            continue;
        const size_t mid = pc.pts.size() / 2;
        Piece rest;
        rest.road = pc.road;
        rest.column = pc.column;
        rest.row = pc.row;
        rest.start = {EndKind::kSynthetic, ++synthetic};
        rest.end = pc.end;
        rest.pts.assign(pc.pts.begin() + static_cast<std::ptrdiff_t>(mid), pc.pts.end());
        pc.pts.resize(mid + 1);
        pc.end = rest.start;
        pieces->push_back(std::move(rest));
    }
    // Links are at most 16 km (their length has 14 bits): long pieces are
    // cut at a shape point, or at a new point in the middle of a step.
    for (size_t p = 0; p < pieces->size(); ++p) {
        double run = 0;
        for (size_t k = 1; k < (*pieces)[p].pts.size(); ++k) {
            Piece& pc = (*pieces)[p];
            const double step = Metres(pc.pts[k - 1], pc.pts[k], originLat);
            if (run + step <= kMaxLinkMetres) {
                run += step;
                continue;
            }
            size_t cut = k - 1;
            if (cut == 0) {
                const Pt mid{(pc.pts[0].x + pc.pts[1].x) / 2, (pc.pts[0].y + pc.pts[1].y) / 2};
                pc.pts.insert(pc.pts.begin() + 1, mid);
                cut = 1;
            }
            Piece rest;
            rest.road = pc.road;
            rest.column = pc.column;
            rest.row = pc.row;
            rest.start = {EndKind::kSynthetic, ++synthetic};
            rest.end = pc.end;
            rest.pts.assign(pc.pts.begin() + static_cast<std::ptrdiff_t>(cut), pc.pts.end());
            pc.pts.resize(cut + 1);
            pc.end = rest.start;
            // A crossing that ended this piece now ends the rest.
            if (rest.end.kind == EndKind::kEdge) (*crossings)[static_cast<size_t>(rest.end.id)].ending =
                static_cast<int>(pieces->size());
            pieces->push_back(std::move(rest));
            break;
        }
    }
    for (Piece& pc : *pieces) {
        pc.level = set.roads[static_cast<size_t>(pc.road)].level;
        pc.metres = 0;
        for (size_t k = 1; k < pc.pts.size(); ++k) pc.metres += Metres(pc.pts[k - 1], pc.pts[k], originLat);
    }
}

}  // namespace nav::cardbuilder
