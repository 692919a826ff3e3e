// Cuts the display features into the tiles of the display levels: the sea
// closed from the coastline, areas clipped ring by ring to each tile,
// lines and roads cut where they cross tile edges, all simplified to half
// a pixel of the level's finest scale above level 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>

#include "nav/cardbuilder/display_layer_writer.h"
#include "nav/cardbuilder/osm_display.h"
#include "nav/cardbuilder/osm_places.h"
#include "model/display_labels.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

namespace {

// Half a pixel at the finest scale of each display level, in map units:
// 0.5 x scale / pixels per metre (the larger screen) / metres per unit
// north.
double Tolerance(int level) { return 0.5 * kFinestScale[level] / 4429.1339 / 1.11319; }

struct P {
    double x = 0;
    double y = 0;
};
using Path = std::vector<P>;

double SignedArea(const DisplayCoords& r) {
    double a = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        a += double(r[j].first) * r[i].second - double(r[i].first) * r[j].second;
    }
    return a / 2;
}

bool Inside(const DisplayCoords& ring, std::pair<int32_t, int32_t> p) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto& a = ring[i];
        const auto& b = ring[j];
        if ((a.second > p.second) != (b.second > p.second)) {
            const double x = a.first + double(p.second - a.second) * (b.first - a.first) / (b.second - a.second);
            if (p.first < x) in = !in;
        }
    }
    return in;
}

// Douglas-Peucker on an open path (the ends stay).
void Simplify(const Path& in, double tol, Path* out) {
    out->clear();
    if (in.size() <= 2 || tol <= 0) {
        *out = in;
        return;
    }
    std::vector<char> keep(in.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> stack{{0, in.size() - 1}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        const double dx = in[b].x - in[a].x, dy = in[b].y - in[a].y;
        const double len = std::hypot(dx, dy);
        double best = -1;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            const double d = len > 0 ? std::fabs(dy * (in[i].x - in[a].x) - dx * (in[i].y - in[a].y)) / len
                                     : std::hypot(in[i].x - in[a].x, in[i].y - in[a].y);
            if (d > best) best = d, at = i;
        }
        if (best > tol) {
            keep[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    for (size_t i = 0; i < in.size(); ++i) {
        if (keep[i]) out->push_back(in[i]);
    }
}

struct Rect {
    double x0, y0, x1, y1;
};

// Sutherland-Hodgman: the ring (not repeating its first point) clipped to
// the rectangle.
Path ClipRing(const Path& ring, const Rect& r) {
    Path cur = ring;
    for (int edge = 0; edge < 4 && !cur.empty(); ++edge) {
        auto in = [&](const P& p) {
            switch (edge) {
                case 0: return p.x >= r.x0;
                case 1: return p.x <= r.x1;
                case 2: return p.y >= r.y0;
                default: return p.y <= r.y1;
            }
        };
        auto cross = [&](const P& a, const P& b) {
            double t = 0;
            switch (edge) {
                case 0: t = (r.x0 - a.x) / (b.x - a.x); break;
                case 1: t = (r.x1 - a.x) / (b.x - a.x); break;
                case 2: t = (r.y0 - a.y) / (b.y - a.y); break;
                default: t = (r.y1 - a.y) / (b.y - a.y); break;
            }
            P p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            if (edge == 0) p.x = r.x0;
            if (edge == 1) p.x = r.x1;
            if (edge == 2) p.y = r.y0;
            if (edge == 3) p.y = r.y1;
            return p;
        };
        Path next;
        for (size_t i = 0; i < cur.size(); ++i) {
            const P& a = cur[(i + cur.size() - 1) % cur.size()];
            const P& b = cur[i];
            if (in(b)) {
                if (!in(a)) next.push_back(cross(a, b));
                next.push_back(b);
            } else if (in(a)) {
                next.push_back(cross(a, b));
            }
        }
        cur = std::move(next);
    }
    return cur;
}

// Liang-Barsky on each segment: the pieces of a path inside the rectangle.
std::vector<Path> ClipPath(const Path& path, const Rect& r) {
    std::vector<Path> out;
    Path piece;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const P a = path[i], b = path[i + 1];
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) visible = false;
            } else {
                const double t = q[k] / p[k];
                if (p[k] < 0) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
                if (t0 > t1) visible = false;
            }
        }
        if (!visible) {
            if (piece.size() >= 2) out.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        const P s{a.x + t0 * dx, a.y + t0 * dy}, e{a.x + t1 * dx, a.y + t1 * dy};
        if (piece.empty() || t0 > 0) {
            if (piece.size() >= 2) out.push_back(std::move(piece));
            piece.clear();
            piece.push_back(s);
        }
        piece.push_back(e);
        if (t1 < 1) {
            if (piece.size() >= 2) out.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (piece.size() >= 2) out.push_back(std::move(piece));
    return out;
}

Path ToPath(const DisplayCoords& c, int32_t ox, int32_t oy) {
    Path p;
    p.reserve(c.size());
    for (const auto& [x, y] : c) p.push_back({double(x - ox), double(y - oy)});
    return p;
}

// Tile points of a path inside the tile at (x0, y0), without repeats.
std::vector<DisplayPoint> TilePoints(const Path& p, double x0, double y0, int32_t unit) {
    std::vector<DisplayPoint> out;
    out.reserve(p.size());
    for (const P& q : p) {
        const long x = std::lround((q.x - x0) / unit), y = std::lround((q.y - y0) / unit);
        const DisplayPoint d{static_cast<uint16_t>(std::clamp<long>(x, 0, kTilePoints - 1)),
                             static_cast<uint16_t>(std::clamp<long>(y, 0, kTilePoints - 1))};
        if (out.empty() || !(out.back() == d)) out.push_back(d);
    }
    return out;
}

struct Bounds {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    void Add(const Path& p) {
        for (const P& q : p) x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
};

template <typename Fn>
void ForTiles(const Bounds& b, int level, Fn fn) {
    const int64_t size = int64_t{kTilePoints} * Unit(level);
    const int64_t c0 = FloorDiv(int64_t(std::floor(b.x0)), size), c1 = FloorDiv(int64_t(std::floor(b.x1)), size);
    const int64_t r0 = FloorDiv(int64_t(std::floor(b.y0)), size), r1 = FloorDiv(int64_t(std::floor(b.y1)), size);
    for (int64_t r = r0; r <= r1; ++r) {
        for (int64_t c = c0; c <= c1; ++c) {
            const Rect rect{double(c * size), double(r * size), double((c + 1) * size), double((r + 1) * size)};
            fn(static_cast<int32_t>(c), static_cast<int32_t>(r), rect);
        }
    }
}

int AreaRank(int type) {
    switch (type) {
        case 29: case 42: case 43: case 45: case 48: return 1;
        case kAreaSea: case kAreaWater: return 2;
        case kAreaPier: return 3;
        case kAreaBuilding: return 4;
        default: return 0;
    }
}

// Splits a path of tile points into pieces of at most 255 points that
// share their joints.
template <typename Fn>
void Chunks(const std::vector<DisplayPoint>& pts, Fn fn) {
    if (pts.size() < 2) return;
    for (size_t from = 0; from + 1 < pts.size(); from += 254) {
        const size_t to = std::min(pts.size(), from + 255);
        fn(std::vector<DisplayPoint>(pts.begin() + static_cast<long>(from), pts.begin() + static_cast<long>(to)));
    }
}

using TileKey = DisplayTileKey;

// Each warning once.
void Warn(DisplayBuildStats* stats, const std::string& w) {
    if (std::find(stats->warnings.begin(), stats->warnings.end(), w) == stats->warnings.end()) {
        stats->warnings.push_back(w);
    }
}

// The point of the rectangle's border nearest to p (p inside it).
std::pair<int32_t, int32_t> SeaNearestBorderPoint(const Rect& box, std::pair<int32_t, int32_t> p) {
    const double d[4] = {p.first - box.x0, box.x1 - p.first, p.second - box.y0, box.y1 - p.second};
    const int k = int(std::min_element(d, d + 4) - d);
    if (k == 0) p.first = int32_t(box.x0);
    if (k == 1) p.first = int32_t(box.x1);
    if (k == 2) p.second = int32_t(box.y0);
    if (k == 3) p.second = int32_t(box.y1);
    return p;
}

// Whether q lies right of the coastline nearest to it, on the sea side.
// At a vertex the two segments meeting there decide together: right of
// either where the coast turns left, right of both where it turns right.
// *distance is how far that coastline is.
bool SeaSideOfNearestCoast(const std::vector<DisplayCoords>& chains, P q, double* distance) {
    double best = 1e300;
    bool right = false;
    auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    for (const DisplayCoords& c : chains) {
        const bool closed = c.size() > 2 && c.front() == c.back();
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            const P a{double(c[i].first), double(c[i].second)}, b{double(c[i + 1].first), double(c[i + 1].second)};
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            const double d = std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
            if (d >= best || len2 == 0) continue;
            best = d;
            right = cross(dx, dy, q.x - a.x, q.y - a.y) < 0;
            // The neighbour segment at the vertex q is nearest to, if any.
            size_t from = SIZE_MAX;
            if (t == 0 && (i > 0 || closed)) from = i > 0 ? i - 1 : c.size() - 2;
            if (t == 1 && (i + 2 < c.size() || closed)) from = i + 1;
            if (from == SIZE_MAX) continue;
            const size_t to = from + 1 < c.size() ? from + 1 : 1;
            const P u0{double(c[from].first), double(c[from].second)}, u1{double(c[to].first), double(c[to].second)};
            const bool rightToo = cross(u1.x - u0.x, u1.y - u0.y, q.x - u0.x, q.y - u0.y) < 0;
            // Incoming and outgoing directions at the vertex.
            const bool incomingFirst = t == 1;
            const double ix = incomingFirst ? dx : u1.x - u0.x, iy = incomingFirst ? dy : u1.y - u0.y;
            const double ox = incomingFirst ? u1.x - u0.x : dx, oy = incomingFirst ? u1.y - u0.y : dy;
            right = cross(ix, iy, ox, oy) > 0 ? (right || rightToo) : (right && rightToo);
        }
    }
    *distance = best;
    return right;
}

// Runs of promoted pieces at most this long keep their level on the map.
constexpr double kPromotedRunMetres = 250;

std::vector<int> DisplayRoadGroups(const std::vector<Piece>& pieces, const OsmRoadSet* roads) {
    std::vector<int> group(pieces.size());
    std::vector<size_t> parent(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        group[i] = pieces[i].level;
        parent[i] = i;
    }
    if (!roads) return group;
    auto own = [&](size_t i) {
        const Piece& p = pieces[i];
        return p.road >= 0 && static_cast<size_t>(p.road) < roads->roads.size()
                   ? roads->roads[static_cast<size_t>(p.road)].level
                   : p.level;
    };
    auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Promoted pieces of one level that share an end form one run.
    std::map<std::pair<int, EndKey>, size_t> firstAt;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].level >= own(i)) continue;
        for (const EndKey& e : {pieces[i].start, pieces[i].end}) {
            auto [it, fresh] = firstAt.insert({{pieces[i].level, e}, i});
            if (!fresh) parent[find(i)] = find(it->second);
        }
    }
    std::unordered_map<size_t, double> runMetres;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].level < own(i)) runMetres[find(i)] += pieces[i].metres;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int o = own(i);
        if (pieces[i].level >= o) continue;  // its own level, or put down as closed to cars
        if (runMetres[find(i)] > kPromotedRunMetres) group[i] = o;
    }
    return group;
}

}  // namespace

bool CloseSea(const OsmDisplaySet& set, std::vector<OsmDisplayArea>* sea, std::string* warning) {
    sea->clear();
    if (set.coastline.empty()) return true;
    bool clean = true;
    auto note = [&](const std::string& w) {
        if (clean) {
            *warning = w;
        } else if (warning->find(w) == std::string::npos) {
            *warning += "; " + w;
        }
        clean = false;
    };
    // Chains: ways joined where one ends at another's start.
    std::multimap<std::pair<int32_t, int32_t>, size_t> starts;
    for (size_t i = 0; i < set.coastline.size(); ++i) starts.insert({set.coastline[i].front(), i});
    std::vector<char> used(set.coastline.size(), 0);
    std::vector<DisplayCoords> chains;
    for (size_t i = 0; i < set.coastline.size(); ++i) {
        if (used[i]) continue;
        used[i] = 1;
        DisplayCoords c = set.coastline[i];
        for (bool grew = true; grew && c.front() != c.back();) {
            grew = false;
            auto [lo, hi] = starts.equal_range(c.back());
            for (auto it = lo; it != hi; ++it) {
                if (used[it->second]) continue;
                used[it->second] = 1;
                const auto& w = set.coastline[it->second];
                c.insert(c.end(), w.begin() + 1, w.end());
                grew = true;
                break;
            }
        }
        chains.push_back(std::move(c));
    }
    // Earlier chains may continue later ones: join until nothing changes.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t a = 0; a < chains.size() && !joined; ++a) {
            if (chains[a].empty() || chains[a].front() == chains[a].back()) continue;
            for (size_t b = 0; b < chains.size(); ++b) {
                if (a == b || chains[b].empty() || chains[b].front() != chains[a].back()) continue;
                chains[a].insert(chains[a].end(), chains[b].begin() + 1, chains[b].end());
                chains[b].clear();
                joined = true;
                break;
            }
        }
    }
    chains.erase(std::remove_if(chains.begin(), chains.end(), [](const DisplayCoords& c) { return c.size() < 2; }),
                 chains.end());

    // Without the extract's bounds the coastline's own extent stands in.
    int32_t minLon = set.minLon, minLat = set.minLat, maxLon = set.maxLon, maxLat = set.maxLat;
    if (!set.hasBounds || minLon >= maxLon || minLat >= maxLat) {
        minLon = minLat = INT32_MAX;
        maxLon = maxLat = INT32_MIN;
        for (const DisplayCoords& c : chains) {
            for (const auto& [x, y] : c) {
                minLon = std::min(minLon, x), maxLon = std::max(maxLon, x);
                minLat = std::min(minLat, y), maxLat = std::max(maxLat, y);
            }
        }
        note("no bounds: the sea is closed along the coastline's extent");
        if (minLon >= maxLon || minLat >= maxLat) return false;
    }
    const Rect box{double(minLon), double(minLat), double(maxLon), double(maxLat)};
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    auto inBox = [&](const std::pair<int32_t, int32_t>& p) {
        return p.first > box.x0 && p.first < box.x1 && p.second > box.y0 && p.second < box.y1;
    };
    auto onOrInBox = [&](const std::pair<int32_t, int32_t>& p) {
        return p.first >= box.x0 && p.first <= box.x1 && p.second >= box.y0 && p.second <= box.y1;
    };

    // A coastline cut short inside the bounds (an extract cut along a
    // country's border ends it there) is carried straight on to the
    // nearest border, so the sea beyond it is still closed.
    for (DisplayCoords& c : chains) {
        if (c.front() == c.back()) continue;
        const bool startsInside = inBox(c.front()), endsInside = inBox(c.back());
        if (startsInside) c.insert(c.begin(), SeaNearestBorderPoint(box, c.front()));
        if (endsInside) c.push_back(SeaNearestBorderPoint(box, c.back()));
        if (startsInside || endsInside) note("the coastline ends inside the extract's bounds: carried to the nearest border");
    }

    // Clockwise position on the border from the north-west corner.
    auto perimeter = [&](const P& p) {
        const double dt = std::fabs(p.y - box.y1), dr = std::fabs(p.x - box.x1), db = std::fabs(p.y - box.y0),
                     dl = std::fabs(p.x - box.x0);
        const double m = std::min({dt, dr, db, dl});
        if (m == dt) return p.x - box.x0;
        if (m == dr) return w + (box.y1 - p.y);
        if (m == db) return w + h + (box.x1 - p.x);
        return 2 * w + h + (p.y - box.y0);
    };
    // A piece tells sea from land only where it runs through the inside;
    // one that merely touches or follows the border does not.
    auto crossesInside = [&](const Path& p) {
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const double x = (p[i].x + p[i + 1].x) / 2, y = (p[i].y + p[i + 1].y) / 2;
            if (x > box.x0 + 1e-6 && x < box.x1 - 1e-6 && y > box.y0 + 1e-6 && y < box.y1 - 1e-6) return true;
        }
        return false;
    };
    std::vector<DisplayCoords> islands, seaRings;
    std::vector<Path> pieces;
    for (const DisplayCoords& chain : chains) {
        DisplayCoords c = chain;
        const bool closed = c.size() > 2 && c.front() == c.back();
        if (closed && std::all_of(c.begin(), c.end(), onOrInBox)) {
            // Land on the left: counter-clockwise rings are islands,
            // clockwise ones enclose sea.
            const double a = SignedArea(c);
            if (a != 0) (a > 0 ? islands : seaRings).push_back(c);
            continue;
        }
        if (closed) {
            // Start the ring at a point outside the bounds.
            c.pop_back();
            const auto out = std::find_if(c.begin(), c.end(), [&](const auto& p) { return !onOrInBox(p); });
            std::rotate(c.begin(), out, c.end());
            c.push_back(c.front());
        }
        for (Path& p : ClipPath(ToPath(c, 0, 0), box)) {
            if (crossesInside(p)) pieces.push_back(std::move(p));
        }
    }
    const double total = 2 * (w + h);
    std::vector<char> done(pieces.size(), 0);
    const P corners[4] = {{box.x1, box.y1}, {box.x1, box.y0}, {box.x0, box.y0}, {box.x0, box.y1}};
    const double cornerAt[4] = {w, w + h, 2 * w + h, total};
    auto pathArea = [](const Path& r) {
        double a = 0;
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += r[j].x * r[i].y - r[i].x * r[j].y;
        return a / 2;
    };
    for (size_t first = 0; first < pieces.size(); ++first) {
        if (done[first]) continue;
        Path ring;
        size_t i = first;
        for (size_t guard = 0; guard <= pieces.size(); ++guard) {
            done[i] = 1;
            ring.insert(ring.end(), pieces[i].begin(), pieces[i].end());
            const double te = perimeter(pieces[i].back());
            size_t best = pieces.size();
            double bestGap = total * 2;
            for (size_t j = 0; j < pieces.size(); ++j) {
                if (done[j] && j != first) continue;
                double gap = perimeter(pieces[j].front()) - te;
                if (gap < 0) gap += total;
                // Back where the ring began with the land inside it (the
                // coast touches the border there from the land side): the
                // sea goes once all round the border.
                if (j == first && gap < 1e-9 && pathArea(ring) > 0) gap = total;
                if (gap < bestGap) bestGap = gap, best = j;
            }
            if (best == pieces.size()) break;
            // The corners passed on the way, clockwise.
            std::vector<std::pair<double, P>> passed;
            for (int k = 0; k < 4; ++k) {
                double at = cornerAt[k] - te;
                if (at <= 0) at += total;
                if (at < bestGap) passed.push_back({at, corners[k]});
            }
            std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& c : passed) ring.push_back(c.second);
            if (best == first) break;
            i = best;
        }
        DisplayCoords r;
        for (const P& p : ring) {
            const std::pair<int32_t, int32_t> q{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))};
            if (r.empty() || r.back() != q) r.push_back(q);
        }
        if (r.size() >= 2 && r.front() == r.back()) r.pop_back();
        if (r.size() >= 3) {
            r.push_back(r.front());
            seaRings.push_back(std::move(r));
        }
    }
    if (pieces.empty()) {
        // No coast runs through the bounds: the coastline nearest to the
        // border (an island's, or one around or beside the extract) tells
        // whether the extract lies in the sea. The corners and middles of
        // the edges are tried; the one farthest from any coast decides.
        double far = -1;
        bool inSea = false;
        const P probes[8] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1},
                             {(box.x0 + box.x1) / 2, box.y0}, {box.x1, (box.y0 + box.y1) / 2},
                             {(box.x0 + box.x1) / 2, box.y1}, {box.x0, (box.y0 + box.y1) / 2}};
        for (const P& q : probes) {
            double d = 0;
            const bool right = SeaSideOfNearestCoast(chains, q, &d);
            if (d > far) far = d, inSea = right;
        }
        if (inSea) {
            seaRings.push_back({{minLon, maxLat}, {maxLon, maxLat}, {maxLon, minLat}, {minLon, minLat}, {minLon, maxLat}});
        }
    }
    // Each island is a hole of the innermost sea ring around it.
    std::vector<double> seaArea(seaRings.size());
    for (size_t k = 0; k < seaRings.size(); ++k) seaArea[k] = std::fabs(SignedArea(seaRings[k]));
    std::vector<std::vector<size_t>> holes(seaRings.size());
    for (size_t k = 0; k < islands.size(); ++k) {
        const DisplayCoords& island = islands[k];
        const auto inner = std::find_if(island.begin(), island.end(), inBox);
        const auto at = inner != island.end() ? *inner : island.front();
        size_t best = seaRings.size();
        for (size_t s = 0; s < seaRings.size(); ++s) {
            if (Inside(seaRings[s], at) && (best == seaRings.size() || seaArea[s] < seaArea[best])) best = s;
        }
        if (best < seaRings.size()) holes[best].push_back(k);
    }
    for (size_t s = 0; s < seaRings.size(); ++s) {
        OsmDisplayArea a;
        a.type = kAreaSea;
        a.rings.push_back(seaRings[s]);
        for (size_t k : holes[s]) a.rings.push_back(islands[k]);
        sea->push_back(std::move(a));
    }
    return clean;
}

bool BuildDisplaySections(const OsmDisplaySet& set, const OsmPlaceSet* places, const std::vector<Piece>& pieces,
                          int32_t originLon, int32_t originLat, std::vector<uint8_t>* roadSection,
                          std::vector<uint8_t>* areaSection, DisplayBuildStats* stats, std::string* error,
                          const DisplayLabelSource& labels) {
    DisplayBuildStats local;
    if (!stats) stats = &local;
    *stats = {};
    std::map<TileKey, AreaBlockContent> areaTiles;
    std::map<TileKey, RoadBlockContent> roadTiles;

    std::vector<OsmDisplayArea> sea;
    std::string warning;
    if (!CloseSea(set, &sea, &warning)) stats->warnings.push_back(warning);

    auto addArea = [&](const OsmDisplayArea& a) {
        std::vector<Path> rings;
        for (const DisplayCoords& r : a.rings) {
            Path p = ToPath(r, originLon, originLat);
            if (p.size() >= 2 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
            if (p.size() >= 3) rings.push_back(std::move(p));
        }
        if (rings.empty()) return;
        for (int level = 0; level < kLevels; ++level) {
            if (a.type == kAreaBuilding && level > 0) break;
            const double tol = Tolerance(level);
            std::vector<Path> simple;
            Bounds b;
            for (const Path& r : rings) {
                Path s;
                if (tol > 0) {
                    Path open = r;
                    open.push_back(r.front());
                    Simplify(open, tol, &s);
                    s.pop_back();
                } else {
                    s = r;
                }
                Bounds rb;
                rb.Add(s);
                // Rings smaller than a pixel vanish at this level.
                if (tol > 0 && (s.size() < 3 || (rb.x1 - rb.x0 < 2 * tol && rb.y1 - rb.y0 < 2 * tol))) {
                    if (simple.empty()) break;  // the outer ring: the whole area
                    continue;
                }
                b.Add(s);
                simple.push_back(std::move(s));
            }
            if (simple.empty()) continue;
            const int32_t unit = Unit(level);
            ForTiles(b, level, [&](int32_t c, int32_t r, const Rect& rect) {
                DisplayArea out;
                out.type = static_cast<uint8_t>(a.type);
                for (const Path& ring : simple) {
                    if (out.rings.size() == 255) break;
                    std::vector<DisplayPoint> pts = TilePoints(ClipRing(ring, rect), rect.x0, rect.y0, unit);
                    if (pts.size() >= 2 && pts.front() == pts.back()) pts.pop_back();
                    if (pts.size() < 3) {
                        if (out.rings.empty()) return;  // outer ring outside this tile
                        continue;
                    }
                    // More than a ring can hold: every other point until it fits.
                    while (pts.size() > 0x7FFF) {
                        std::vector<DisplayPoint> half;
                        for (size_t i = 0; i < pts.size(); i += 2) half.push_back(pts[i]);
                        pts = std::move(half);
                    }
                    out.rings.push_back(std::move(pts));
                }
                if (!out.rings.empty()) areaTiles[{level, c, r}].areas.push_back(std::move(out));
            });
        }
    };
    for (const OsmDisplayArea& a : set.areas) addArea(a);
    for (const OsmDisplayArea& a : sea) addArea(a);

    auto addLine = [&](int type, const Path& path, bool isRoad, int group) {
        for (int level = isRoad ? 1 : 0; level < kLevels; ++level) {
            if (isRoad && group > kLevels - 1 - level) break;
            Path s;
            Simplify(path, Tolerance(level), &s);
            Bounds b;
            b.Add(s);
            if (level > 0 && !isRoad && b.x1 - b.x0 < Tolerance(level) && b.y1 - b.y0 < Tolerance(level)) continue;
            const int32_t unit = Unit(level);
            ForTiles(b, level, [&](int32_t c, int32_t r, const Rect& rect) {
                for (const Path& piece : ClipPath(s, rect)) {
                    Chunks(TilePoints(piece, rect.x0, rect.y0, unit), [&](std::vector<DisplayPoint> pts) {
                        if (isRoad) {
                            roadTiles[{level, c, r}].groups[static_cast<size_t>(group)].push_back(
                                {0, false, false, std::move(pts)});
                        } else {
                            areaTiles[{level, c, r}].lines.push_back({static_cast<uint8_t>(type), std::move(pts)});
                        }
                    });
                }
            });
        }
    };
    for (const OsmDisplayLine& l : set.lines) addLine(l.type, ToPath(l.points, originLon, originLat), false, 0);
    if (places) {
        for (const OsmArea& a : places->areas) {
            for (const OsmPolygon& poly : a.polygons) {
                addLine(kLineBoundary, ToPath(poly.outer.points, originLon, originLat), false, 0);
                for (const OsmRing& in : poly.inners) addLine(kLineBoundary, ToPath(in.points, originLon, originLat), false, 0);
            }
        }
    }

    // Roads: the pieces of each class joined into polylines where exactly
    // two pieces of the class meet. A piece's class is its road's own level:
    // the streets the route search was given as links between the upper
    // levels' islands stay streets on the overview map, where they would
    // otherwise fill the towns. Only where the promoted pieces of a level
    // form short runs (a bridge or a square between two parts of a main
    // road tagged as a lesser road) do they keep the level, so that the
    // main road does not break there.
    const std::vector<int> groups = DisplayRoadGroups(pieces, labels.roads);
    for (int group = 0; group < kLevels - 1; ++group) {
        std::vector<size_t> ids;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (groups[i] == group && pieces[i].pts.size() >= 2) ids.push_back(i);
        }
        auto key = [](const Pt& p) { return (int64_t{p.x} << 32) ^ static_cast<uint32_t>(p.y); };
        std::unordered_multimap<int64_t, size_t> ends;
        for (size_t i : ids) {
            ends.insert({key(pieces[i].pts.front()), i});
            ends.insert({key(pieces[i].pts.back()), i});
        }
        std::unordered_map<size_t, char> used;
        auto other = [&](const Pt& at, size_t self) -> size_t {
            if (ends.count(key(at)) != 2) return SIZE_MAX;
            auto [lo, hi] = ends.equal_range(key(at));
            for (auto it = lo; it != hi; ++it) {
                if (it->second != self && !used[it->second]) return it->second;
            }
            return SIZE_MAX;
        };
        for (size_t i : ids) {
            if (used[i]) continue;
            used[i] = 1;
            std::vector<Pt> line = pieces[i].pts;
            for (int dir = 0; dir < 2; ++dir) {
                for (size_t n = other(line.back(), i); n != SIZE_MAX; n = other(line.back(), n)) {
                    used[n] = 1;
                    std::vector<Pt> next = pieces[n].pts;
                    if (!(next.front() == line.back())) std::reverse(next.begin(), next.end());
                    line.insert(line.end(), next.begin() + 1, next.end());
                    if (line.front() == line.back()) break;
                }
                std::reverse(line.begin(), line.end());
            }
            Path p;
            for (const Pt& q : line) p.push_back({double(q.x), double(q.y)});
            addLine(0, p, true, group);
        }
    }

    if (places && labels.encode) AddPlaceLabels(*places, originLon, originLat, labels.encode, &areaTiles, stats);
    if (labels.roads) AddCoarseRoadLabels(*labels.roads, labels.roadNameIds, pieces, &roadTiles, stats);

    DisplayLayerWriter areaWriter(DisplayLayerWriter::Kind::kAreas);
    DisplayLayerWriter roadWriter(DisplayLayerWriter::Kind::kRoads);
    for (auto& [k, c] : areaTiles) {
        std::stable_sort(c.areas.begin(), c.areas.end(),
                         [](const DisplayArea& a, const DisplayArea& b) { return AreaRank(a.type) < AreaRank(b.type); });
        if (c.areas.size() > 0xFFFF) c.areas.resize(0xFFFF), Warn(stats, "areas dropped from a full tile");
        if (c.lines.size() > 0xFFFF) c.lines.resize(0xFFFF), Warn(stats, "lines dropped from a full tile");
        std::vector<uint8_t> bytes;
        if (!EncodeAreaBlock(c, &bytes, error)) return false;
        areaWriter.SetBlock(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::move(bytes));
        areaWriter.NotePoints(MaxRecordPoints(c));
        for (const auto& a : c.areas) ++stats->areaRecords[a.type & 63];
        for (const auto& l : c.lines) ++stats->lineRecords[l.type & 3];
    }
    for (auto& [k, c] : roadTiles) {
        // A tile holds at most 65535 points: the least important roads go.
        size_t points = 0;
        for (int g = 0; g < kLevels; ++g) {
            auto& roads = c.groups[static_cast<size_t>(g)];
            for (size_t i = 0; i < roads.size(); ++i) {
                if (points + roads[i].points.size() > 0xFFFF) {
                    roads.resize(i);
                    Warn(stats, "roads dropped from a full tile");
                    break;
                }
                points += roads[i].points.size();
            }
        }
        std::vector<uint8_t> bytes;
        if (!EncodeRoadBlock(c, &bytes, error)) return false;
        roadWriter.SetBlock(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::move(bytes));
        roadWriter.NotePoints(MaxRoadPoints(c));
        for (const auto& g : c.groups) stats->roadRecords[static_cast<size_t>(std::get<0>(k))] += g.size();
    }
    return areaWriter.Build(areaSection, error) && roadWriter.Build(roadSection, error);
}

}  // namespace nav::cardbuilder
