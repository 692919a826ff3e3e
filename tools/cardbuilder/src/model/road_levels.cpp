// Makes every road level a network the route search can stay on. The
// search climbs: some way from its ends it only enters links of a level or
// a more important one, so the links of levels 0..L must let a car get
// from any of them to any other wherever the whole network does.
// OpenStreetMap's highway classes promise nothing of the sort (a primary
// road ends in residential streets, a dual carriageway's halves carry
// different classes, a tertiary stretch stands alone), so each level's
// islands are found and joined to its main network by promoting the links
// of the cheapest connections between them.
#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "model/road_tiler.h"

namespace nav::cardbuilder {

namespace {

// Cost per metre by road class (1 motorway .. 8), as the route search
// weighs the classes, so that promotions follow the roads it would take.
constexpr double kClassCost[9] = {3.5, 1.0, 1.16, 1.47, 1.75, 2.33, 3.5, 7.0, 28.0};
// A U-turn on a connection counts like this many metres of main road.
constexpr float kUTurnCost = 500;
// Halves of a dual carriageway lie at most this far apart (metres).
constexpr double kPairDistance = 35;
constexpr int kCell = 64;  // map units of the pairing grid
constexpr uint32_t kNoPiece = UINT32_MAX;
// Short cuts over lesser roads are looked for on the level the search keeps
// in the middle of routes of one to twenty kilometres (on longer routes a
// short cut saves little of the whole), up to this cost (some 600 m of
// residential street), and promoted where the level's own way costs more
// than this ratio and slack beyond them, unless they wind (more than
// kBridgeDetour times the straight distance).
constexpr int kFirstBridgeLevel = 3;
constexpr double kBridgeBudget = 600 * 3.5;
constexpr double kBridgeRatio = 2.0;
constexpr double kBridgeSlack = 1000;
constexpr double kBridgeDetour = 1.5;

struct EndKeyHash {
    size_t operator()(const EndKey& k) const {
        return std::hash<int64_t>()(k.id * 4 + static_cast<int64_t>(k.kind));
    }
};
struct EndKeyEqual {
    bool operator()(const EndKey& a, const EndKey& b) const { return a.kind == b.kind && a.id == b.id; }
};

// The drivable network as the card will store it: a state is a piece
// driven one way (slot 0 from its start, slot 1 from its end); the moves
// at a node are those the card's turn tables will allow.
class Network {
public:
    Network(const OsmRoadSet& set, const std::vector<Piece>& pieces, int32_t originLat) : set_(set), pieces_(pieces) {
        std::unordered_map<EndKey, uint32_t, EndKeyHash, EndKeyEqual> ids;
        const size_t n = pieces.size();
        start_.resize(n);
        end_.resize(n);
        auto node = [&](const EndKey& k) {
            auto [it, added] = ids.emplace(k, static_cast<uint32_t>(keys_.size()));
            if (added) keys_.push_back(k);
            return it->second;
        };
        for (size_t p = 0; p < n; ++p) {
            start_[p] = node(pieces[p].start);
            end_[p] = node(pieces[p].end);
        }
        armFirst_.assign(keys_.size() + 1, 0);
        for (size_t p = 0; p < n; ++p) {
            ++armFirst_[start_[p] + 1];
            ++armFirst_[end_[p] + 1];
        }
        for (size_t k = 1; k < armFirst_.size(); ++k) armFirst_[k] += armFirst_[k - 1];
        arms_.resize(armFirst_.back());
        uTurn_.assign(arms_.size(), false);
        std::vector<uint32_t> fill(armFirst_.begin(), armFirst_.end() - 1);
        for (size_t p = 0; p < n; ++p) {
            arms_[fill[start_[p]]++] = {static_cast<uint32_t>(p), true};
            arms_[fill[end_[p]]++] = {static_cast<uint32_t>(p), false};
        }
        for (size_t a = 0; a < arms_.size(); ++a) {
            const OsmRoad& r = road(arms_[a].piece);
            uTurn_[a] = r.forward && r.backward;
        }
        // Turn restrictions, placed as the tile builder places them.
        std::unordered_map<int64_t, std::vector<const OsmTurnRestriction*>> byVia;
        for (const auto& r : set.restrictions) byVia[r.viaNode].push_back(&r);
        for (uint32_t nd = 0; nd < keys_.size(); ++nd) {
            if (keys_[nd].kind != EndKind::kReal) continue;
            auto it = byVia.find(keys_[nd].id);
            if (it == byVia.end()) continue;
            const uint32_t first = armFirst_[nd];
            std::vector<TurnArm> turnArms;
            for (uint32_t a = first; a < armFirst_[nd + 1]; ++a)
                turnArms.push_back({road(arms_[a].piece).wayId,
                                    ArmBearing(pieces[arms_[a].piece], arms_[a].atStart, originLat)});
            for (const OsmTurnRestriction* r : it->second) {
                const PlacedRestriction placed = PlaceRestriction(*r, turnArms);
                for (auto [a, b] : placed.banned)
                    banned_.push_back({first + static_cast<uint32_t>(a), first + static_cast<uint32_t>(b)});
                for (size_t a : placed.noUTurn) uTurn_[first + a] = false;
            }
        }
        std::sort(banned_.begin(), banned_.end());
        // The moves after each drivable state, U-turns marked in bit 0: the
        // searches below walk them many times over.
        nextFirst_.assign(states() + 1, 0);
        for (uint32_t s = 0; s < states(); ++s) {
            nextFirst_[s] = static_cast<uint32_t>(next_.size());
            if (!Drivable(s)) continue;
            const uint32_t p = s / 2;
            const bool backward = (s & 1) != 0;
            const uint32_t nd = backward ? start_[p] : end_[p];
            const uint32_t a = FindArm(nd, p, backward);
            for (uint32_t b = armFirst_[nd]; b < armFirst_[nd + 1]; ++b) {
                if (!MoveAllowed(nd, a, b)) continue;
                const uint32_t t = 2 * arms_[b].piece + (arms_[b].atStart ? 0 : 1);
                if (Drivable(t)) next_.push_back(2 * t + (a == b ? 1 : 0));
            }
        }
        nextFirst_[states()] = static_cast<uint32_t>(next_.size());
        next_.shrink_to_fit();
    }

    size_t states() const { return 2 * pieces_.size(); }
    uint32_t PieceOf(uint32_t s) const { return s / 2; }
    const OsmRoad& road(uint32_t p) const { return set_.roads[static_cast<size_t>(pieces_[p].road)]; }
    bool Drivable(uint32_t s) const {
        const OsmRoad& r = road(s / 2);
        return !r.noMotor && ((s & 1) ? r.backward : r.forward);
    }
    bool DrivableAnyWay(uint32_t p) const { return Drivable(2 * p) || Drivable(2 * p + 1); }
    size_t nodes() const { return keys_.size(); }
    bool IsEdgeNode(uint32_t nd) const { return keys_[nd].kind == EndKind::kEdge; }
    // The node where driving a state begins, and where it ends.
    uint32_t FirstNode(uint32_t s) const { return (s & 1) ? end_[s / 2] : start_[s / 2]; }
    uint32_t LastNode(uint32_t s) const { return (s & 1) ? start_[s / 2] : end_[s / 2]; }
    // A state that begins at the node (drivable or not).
    uint32_t AnyState(uint32_t nd) const {
        const Arm& a = arms_[armFirst_[nd]];
        return 2 * a.piece + (a.atStart ? 0 : 1);
    }
    // Calls fn(state) for every drivable state that begins at the node.
    template <typename Fn>
    void ForEachLeaving(uint32_t nd, Fn fn) const {
        for (uint32_t b = armFirst_[nd]; b < armFirst_[nd + 1]; ++b) {
            const uint32_t t = 2 * arms_[b].piece + (arms_[b].atStart ? 0 : 1);
            if (Drivable(t)) fn(t);
        }
    }
    // Pieces that meet at a node of no junction (a tile edge, or a cut in
    // a long or looping road): one road goes on there.
    std::vector<std::pair<uint32_t, uint32_t>> Continuations() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t nd = 0; nd < keys_.size(); ++nd) {
            if (keys_[nd].kind == EndKind::kReal || armFirst_[nd + 1] - armFirst_[nd] != 2) continue;
            out.push_back({arms_[armFirst_[nd]].piece, arms_[armFirst_[nd] + 1].piece});
        }
        return out;
    }

    // Calls fn(next state, U-turn) for every move after driving state s.
    template <typename Fn>
    void ForEachNext(uint32_t s, Fn fn) const {
        for (uint32_t k = nextFirst_[s]; k < nextFirst_[s + 1]; ++k) fn(next_[k] >> 1, (next_[k] & 1) != 0);
    }
    // The moves after s one by one: indexes NextBegin(s) .. NextEnd(s).
    uint32_t NextBegin(uint32_t s) const { return nextFirst_[s]; }
    uint32_t NextEnd(uint32_t s) const { return nextFirst_[s + 1]; }
    uint32_t NextAt(uint32_t k) const { return next_[k] >> 1; }
    // Calls fn(previous state, U-turn) for every move into state t.
    template <typename Fn>
    void ForEachPrev(uint32_t t, Fn fn) const {
        const uint32_t q = t / 2;
        const bool backward = (t & 1) != 0;
        const uint32_t nd = backward ? end_[q] : start_[q];
        const uint32_t b = FindArm(nd, q, !backward);
        for (uint32_t a = armFirst_[nd]; a < armFirst_[nd + 1]; ++a) {
            if (!MoveAllowed(nd, a, b)) continue;
            const uint32_t s = 2 * arms_[a].piece + (arms_[a].atStart ? 1 : 0);
            if (Drivable(s)) fn(s, a == b);
        }
    }

private:
    struct Arm {
        uint32_t piece = 0;
        bool atStart = false;
    };
    uint32_t FindArm(uint32_t nd, uint32_t p, bool atStart) const {
        for (uint32_t a = armFirst_[nd]; a < armFirst_[nd + 1]; ++a)
            if (arms_[a].piece == p && arms_[a].atStart == atStart) return a;
        return armFirst_[nd];
    }
    bool MoveAllowed(uint32_t nd, uint32_t a, uint32_t b) const {
        // A tile edge only passes the road on to the neighbouring tile.
        if (keys_[nd].kind == EndKind::kEdge) return a != b;
        if (a == b) return uTurn_[a];
        return !std::binary_search(banned_.begin(), banned_.end(), std::make_pair(a, b));
    }

    const OsmRoadSet& set_;
    const std::vector<Piece>& pieces_;
    std::vector<EndKey> keys_;
    std::vector<uint32_t> start_, end_;
    std::vector<uint32_t> armFirst_;
    std::vector<Arm> arms_;
    std::vector<bool> uTurn_;
    std::vector<std::pair<uint32_t, uint32_t>> banned_;
    std::vector<uint32_t> nextFirst_, next_;
};

// Strongly connected components of the states that `in` admits, by an
// iterative Tarjan walk over the moves. Fills the component of each state
// (kNoPiece for states left out) and answers the number of components. The
// buffers are kept between calls: a walk on a large map runs deep.
class Components {
public:
    template <typename In>
    uint32_t Find(const Network& net, In in, std::vector<uint32_t>* comp) {
        const uint32_t n = static_cast<uint32_t>(net.states());
        comp->assign(n, kNoPiece);
        index_.assign(n, kNoPiece);
        low_.assign(n, 0);
        onStack_.assign(n, false);
        stack_.clear();
        frames_.clear();
        uint32_t counter = 0, components = 0;
        for (uint32_t root = 0; root < n; ++root) {
            if (index_[root] != kNoPiece || !in(root)) continue;
            auto open = [&](uint32_t s) {
                index_[s] = low_[s] = counter++;
                stack_.push_back(s);
                onStack_[s] = true;
                frames_.push_back({s, net.NextBegin(s)});
            };
            open(root);
            while (!frames_.empty()) {
                Frame& f = frames_.back();
                if (f.at < net.NextEnd(f.s)) {
                    const uint32_t t = net.NextAt(f.at++);
                    if (!in(t)) continue;
                    if (index_[t] == kNoPiece) {
                        open(t);
                    } else if (onStack_[t]) {
                        low_[f.s] = std::min(low_[f.s], index_[t]);
                    }
                    continue;
                }
                const uint32_t s = f.s;
                frames_.pop_back();
                if (!frames_.empty()) low_[frames_.back().s] = std::min(low_[frames_.back().s], low_[s]);
                if (low_[s] == index_[s]) {
                    uint32_t t;
                    do {
                        t = stack_.back();
                        stack_.pop_back();
                        onStack_[t] = false;
                        (*comp)[t] = components;
                    } while (t != s);
                    ++components;
                }
            }
        }
        return components;
    }

private:
    struct Frame {
        uint32_t s;
        uint32_t at;  // next move to look at
    };
    std::vector<uint32_t> index_, low_, stack_;
    std::vector<bool> onStack_;
    std::vector<Frame> frames_;
};

class LevelBalancer {
public:
    LevelBalancer(const OsmRoadSet& set, std::vector<Piece>* pieces, int32_t originLat)
        : set_(set), pieces_(*pieces), net_(set, *pieces, originLat), originLat_(originLat) {
        original_.reserve(pieces_.size());
        for (const Piece& p : pieces_) original_.push_back(p.level);
        reason_.assign(pieces_.size(), 0);
        cost_.resize(pieces_.size());
        for (size_t p = 0; p < pieces_.size(); ++p) {
            const OsmRoad& r = net_.road(static_cast<uint32_t>(p));
            double c = pieces_[p].metres * kClassCost[std::clamp(r.roadClass, 1, 8)] + 1;
            // Roads the search charges extra for make poor connections.
            if (r.accessOnly || r.highway == "service") c *= 5;
            cost_[p] = c;
        }
    }

    void Run(LevelBalanceStats* stats, const ProgressFn& progress) {
        // A road no car may drive must not stand on an upper level: there
        // the search would take it for the way on and refuse it.
        for (uint32_t p = 0; p < pieces_.size(); ++p)
            if (!net_.DrivableAnyWay(p) && pieces_[p].level < 4) pieces_[p].level = 4;
        FindPairs();
        stats->dualHalves.assign(pairs_.begin(), pairs_.begin() + static_cast<std::ptrdiff_t>(halves_));
        // One road keeps one level from junction to junction: a tile edge
        // passes it on only to a link of its own level.
        const auto continuations = net_.Continuations();
        pairs_.insert(pairs_.end(), continuations.begin(), continuations.end());
        // Where a car can go from a state back to it through the whole
        // network, the states of its level must allow the same.
        fullCount_ = components_.Find(net_, [&](uint32_t s) { return net_.Drivable(s); }, &full_);
        auto join = [&](int level) {
            for (int round = 0; round < 16; ++round) {
                const bool paired = ApplyPairs();
                const size_t joined = JoinIslands(level, stats);
                if (!paired && joined == 0) break;
            }
        };
        for (int level = 0; level < 4; ++level) {
            if (progress) progress("levels", static_cast<size_t>(level), 4);
            join(level);
            if (level >= kFirstBridgeLevel && AddBridges(level, stats) > 0) join(level);
        }
        ApplyPairs();
        for (size_t p = 0; p < pieces_.size(); ++p) {
            if (pieces_[p].level >= original_[p]) continue;
            ++stats->promoted;
            if (reason_[p] == 2) ++stats->pairedHalves;
        }
    }

private:
    // Pieces of opposite one-way halves of a dual carriageway: one-way
    // pieces of the same name or number that run the other way within a
    // few metres of each other's middle.
    void FindPairs() {
        struct Seg {
            uint32_t piece;
            size_t k;
        };
        std::unordered_map<int64_t, std::vector<Seg>> grid;
        auto cellKey = [](int32_t cx, int32_t cy) { return (int64_t{cx} << 32) ^ static_cast<uint32_t>(cy); };
        auto floorDiv = [](int32_t a) { return a >= 0 ? a / kCell : -((-a + kCell - 1) / kCell); };
        std::vector<uint32_t> oneWay;
        for (uint32_t p = 0; p < pieces_.size(); ++p) {
            const OsmRoad& r = net_.road(p);
            if (r.forward == r.backward || r.noMotor || pieces_[p].pts.size() < 2) continue;
            oneWay.push_back(p);
            const auto& pts = pieces_[p].pts;
            for (size_t k = 1; k < pts.size(); ++k) {
                const int32_t x0 = floorDiv(std::min(pts[k - 1].x, pts[k].x)), x1 = floorDiv(std::max(pts[k - 1].x, pts[k].x));
                const int32_t y0 = floorDiv(std::min(pts[k - 1].y, pts[k].y)), y1 = floorDiv(std::max(pts[k - 1].y, pts[k].y));
                if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) > 4096) continue;  // a straight many kilometres long
                for (int32_t cx = x0; cx <= x1; ++cx)
                    for (int32_t cy = y0; cy <= y1; ++cy) grid[cellKey(cx, cy)].push_back({p, k});
            }
        }
        const double cosLat = std::cos(originLat_ * 1e-5 * M_PI / 180);
        for (uint32_t p : oneWay) {
            Pt mid;
            double dx = 0, dy = 0;
            if (!Middle(p, &mid, &dx, &dy)) continue;
            const OsmRoad& r = net_.road(p);
            uint32_t best = kNoPiece;
            double bestDist = kPairDistance;
            const int32_t reach = static_cast<int32_t>(kPairDistance / 1.1) / kCell + 1;
            const int32_t mx = floorDiv(mid.x), my = floorDiv(mid.y);
            for (int32_t cx = mx - reach; cx <= mx + reach; ++cx) {
                for (int32_t cy = my - reach; cy <= my + reach; ++cy) {
                    auto it = grid.find(cellKey(cx, cy));
                    if (it == grid.end()) continue;
                    for (const Seg& sg : it->second) {
                        if (sg.piece == p) continue;
                        const OsmRoad& o = net_.road(sg.piece);
                        if (!SameRoad(r, o)) continue;
                        const Pt a = pieces_[sg.piece].pts[sg.k - 1], b = pieces_[sg.piece].pts[sg.k];
                        double ex = (b.x - a.x) * cosLat, ey = b.y - a.y;
                        if (!o.forward) ex = -ex, ey = -ey;
                        const double len = std::hypot(ex, ey), dl = std::hypot(dx, dy);
                        if (len == 0 || dl == 0 || (ex * dx + ey * dy) / (len * dl) > -0.85) continue;
                        const double d = SegmentMetres(mid, a, b, cosLat);
                        if (d < bestDist) {
                            bestDist = d;
                            best = sg.piece;
                        }
                    }
                }
            }
            if (best != kNoPiece) pairs_.push_back({p, best});
        }
        halves_ = pairs_.size();
    }
    static bool SameRoad(const OsmRoad& a, const OsmRoad& b) {
        return (!a.name.empty() && a.name == b.name) || (!a.ref.empty() && a.ref == b.ref);
    }
    // The point half way along a piece and the driving direction there
    // (east and north, in metres' proportions).
    bool Middle(uint32_t p, Pt* mid, double* dx, double* dy) const {
        const auto& pts = pieces_[p].pts;
        const double cosLat = std::cos(originLat_ * 1e-5 * M_PI / 180);
        double want = pieces_[p].metres / 2;
        for (size_t k = 1; k < pts.size(); ++k) {
            const double len = Metres(pts[k - 1], pts[k], originLat_);
            if (want <= len || k + 1 == pts.size()) {
                const double t = len > 0 ? std::min(1.0, want / len) : 0;
                mid->x = pts[k - 1].x + static_cast<int32_t>(std::lround((pts[k].x - pts[k - 1].x) * t));
                mid->y = pts[k - 1].y + static_cast<int32_t>(std::lround((pts[k].y - pts[k - 1].y) * t));
                *dx = (pts[k].x - pts[k - 1].x) * cosLat;
                *dy = pts[k].y - pts[k - 1].y;
                if (!net_.road(p).forward) *dx = -*dx, *dy = -*dy;
                return true;
            }
            want -= len;
        }
        return false;
    }
    static double SegmentMetres(const Pt& p, const Pt& a, const Pt& b, double cosLat) {
        const double ax = a.x * cosLat, ay = a.y, bx = b.x * cosLat, by = b.y, px = p.x * cosLat, py = p.y;
        const double vx = bx - ax, vy = by - ay;
        const double l2 = vx * vx + vy * vy;
        const double t = l2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / l2, 0.0, 1.0) : 0;
        return std::hypot(px - (ax + t * vx), py - (ay + t * vy)) * 1.11132;
    }

    // Both pieces of a pair take the more important level of the two.
    bool ApplyPairs() {
        bool any = false;
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t k = 0; k < pairs_.size(); ++k) {
                const auto [p, q] = pairs_[k];
                const int lv = std::min(pieces_[p].level, pieces_[q].level);
                for (uint32_t x : {p, q}) {
                    if (pieces_[x].level == lv) continue;
                    pieces_[x].level = lv;
                    if (!reason_[x]) reason_[x] = k < halves_ ? 2 : 1;
                    changed = any = true;
                }
            }
        }
        return any;
    }

    // Joins the islands of the links of levels 0..level to the main network
    // of that level, inside every part of the whole network where a car can
    // go from anywhere to anywhere. Answers the number of islands joined.
    size_t JoinIslands(int level, LevelBalanceStats* stats) {
        const std::vector<uint32_t>& full = full_;
        auto in = [&](uint32_t s) { return pieces_[s / 2].level <= level && net_.Drivable(s); };
        // The links of a level that adds none to the one above were joined
        // with those.
        size_t inCount = 0;
        for (uint32_t s = 0; s < net_.states(); ++s) inCount += in(s) ? 1 : 0;
        if (inCount == stableCount_) return 0;
        std::vector<uint32_t>& comp = comp_;
        const uint32_t count = components_.Find(net_, in, &comp);
        if (count == 0) return 0;
        // Size of each component in metres, its states, and the main one
        // of each part of the whole network.
        std::vector<double> size(count, 0);
        std::vector<uint32_t> first(count + 1, 0);
        for (uint32_t s = 0; s < comp.size(); ++s) {
            if (comp[s] == kNoPiece) continue;
            size[comp[s]] += pieces_[s / 2].metres;
            ++first[comp[s] + 1];
        }
        for (uint32_t c = 0; c < count; ++c) first[c + 1] += first[c];
        std::vector<uint32_t> states(first[count]);
        {
            std::vector<uint32_t> fill(first.begin(), first.end() - 1);
            for (uint32_t s = 0; s < comp.size(); ++s)
                if (comp[s] != kNoPiece) states[fill[comp[s]]++] = s;
        }
        std::vector<uint32_t> mainOf(fullCount_, kNoPiece);  // full component -> level component
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t f = full[states[first[c]]];
            if (mainOf[f] == kNoPiece || size[c] > size[mainOf[f]]) mainOf[f] = c;
        }
        joined_.assign(net_.states(), false);
        std::vector<uint32_t> islands;
        for (uint32_t c = 0; c < count; ++c) {
            if (mainOf[full[states[first[c]]]] == c) {
                for (uint32_t k = first[c]; k < first[c + 1]; ++k) joined_[states[k]] = true;
            } else {
                islands.push_back(c);
            }
        }
        std::sort(islands.begin(), islands.end(), [&](uint32_t a, uint32_t b) { return size[a] > size[b]; });
        size_t done = 0;
        for (uint32_t c : islands) {
            const std::vector<uint32_t> island(states.begin() + first[c], states.begin() + first[c + 1]);
            if (joined_[island[0]]) continue;
            // Only where the whole network goes both ways can the level do.
            if (!InCycle(island[0])) continue;
            std::vector<uint32_t> out, back;
            if (!Connect(island, true, &out) || !Connect(island, false, &back)) continue;
            for (uint32_t s : island) joined_[s] = true;
            for (const auto* path : {&out, &back})
                for (uint32_t s : *path) Promote(s, level);
            ++done;
        }
        stats->islands[static_cast<size_t>(level)] += done;
        stableCount_ = done == 0 ? inCount : SIZE_MAX;
        return done;
    }
    // Short cuts over lesser roads between junctions of the level that the
    // level itself only joins by a long way round: the search, which keeps
    // to the level in the middle of a route, would drive that way round.
    // From each junction of the level with lesser roads leaving it, the
    // lesser roads are searched up to a budget, as far as the next junction
    // of the level; where the level's own way to the same link costs much
    // more, the short cut is promoted.
    size_t AddBridges(int level, LevelBalanceStats* stats) {
        auto inLevel = [&](uint32_t s) { return pieces_[s / 2].level <= level; };
        std::vector<bool> onLevel(net_.nodes(), false);
        for (uint32_t s = 0; s < net_.states(); ++s) {
            if (!inLevel(s) || !net_.Drivable(s)) continue;
            onLevel[net_.FirstNode(s)] = true;
            onLevel[net_.LastNode(s)] = true;
        }
        using Item = std::pair<float, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        std::vector<uint32_t> targets;  // level states reached over lesser roads
        std::vector<float> bridgeCost;
        std::vector<uint32_t> bridgeLast;  // the last lesser state before each
        size_t added = 0;
        for (uint32_t nd = 0; nd < net_.nodes(); ++nd) {
            if (!onLevel[nd] || net_.IsEdgeNode(nd)) continue;
            bool lesser = false, own = false;
            net_.ForEachLeaving(nd, [&](uint32_t t) { (inLevel(t) ? own : lesser) = true; });
            if (!lesser || !own) continue;
            // Over lesser roads, up to the next junctions of the level.
            net_.ForEachLeaving(nd, [&](uint32_t t) {
                if (!inLevel(t)) Relax(&q, t, cost_[t / 2], kNoPiece);
            });
            while (!q.empty()) {
                // Plain names, not bindings: the lambda below captures them.
                const float d = q.top().first;
                const uint32_t x = q.top().second;
                q.pop();
                if (d > dist_[x]) continue;
                const bool junction = onLevel[net_.LastNode(x)];
                net_.ForEachNext(x, [&](uint32_t t, bool uTurn) {
                    const float c = d + cost_[t / 2] + (uTurn ? kUTurnCost : 0);
                    if (inLevel(t)) {
                        if (net_.FirstNode(t) == nd) return;
                        if (slot_[t] == kNoPiece) {
                            slot_[t] = static_cast<uint32_t>(targets.size());
                            targets.push_back(t);
                            bridgeCost.push_back(c);
                            bridgeLast.push_back(x);
                        } else if (c < bridgeCost[slot_[t]]) {
                            bridgeCost[slot_[t]] = c;
                            bridgeLast[slot_[t]] = x;
                        }
                    } else if (!junction && c <= kBridgeBudget) {
                        Relax(&q, t, c, x);
                    }
                });
            }
            if (!targets.empty()) {
                // The level's own way, until every target is settled or
                // costs more than any short cut could save.
                double reach = 0;
                for (double c : bridgeCost) reach = std::max(reach, c);
                const double limit = reach * kBridgeRatio + kBridgeSlack;
                std::priority_queue<Item, std::vector<Item>, std::greater<>> lq;
                auto relaxOwn = [&](uint32_t t, float c) {
                    if (c > limit || c >= own_[t]) return;
                    if (own_[t] == kFar) ownTouched_.push_back(t);
                    own_[t] = c;
                    lq.push({c, t});
                };
                net_.ForEachLeaving(nd, [&](uint32_t t) {
                    if (inLevel(t)) relaxOwn(t, cost_[t / 2]);
                });
                size_t settled = 0;
                while (!lq.empty() && settled < targets.size()) {
                    const float d = lq.top().first;
                    const uint32_t x = lq.top().second;
                    lq.pop();
                    if (d > own_[x]) continue;
                    if (slot_[x] != kNoPiece) ++settled;
                    net_.ForEachNext(x, [&](uint32_t t, bool uTurn) {
                        if (inLevel(t)) relaxOwn(t, d + cost_[t / 2] + (uTurn ? kUTurnCost : 0));
                    });
                }
                const Pt from = NodePoint(nd);
                for (size_t k = 0; k < targets.size(); ++k) {
                    const uint32_t t = targets[k];
                    if (own_[t] <= bridgeCost[k] * kBridgeRatio + kBridgeSlack) continue;
                    std::vector<uint32_t> chain;
                    double metres = 0;
                    for (uint32_t y = bridgeLast[k]; y != kNoPiece; y = parent_[y]) {
                        chain.push_back(y);
                        metres += pieces_[y / 2].metres;
                    }
                    // A way round a block back towards where it left is no
                    // short cut that a route in passing would take.
                    if (metres > kBridgeDetour * Metres(from, EndPoint(t, true), originLat_) + 30) continue;
                    bool any = false;
                    for (uint32_t y : chain) {
                        if (pieces_[y / 2].level <= level) continue;
                        Promote(y, level);
                        any = true;
                    }
                    if (any) ++added;
                }
                for (uint32_t x : ownTouched_) own_[x] = kFar;
                ownTouched_.clear();
            }
            for (uint32_t t : targets) slot_[t] = kNoPiece;
            targets.clear();
            bridgeCost.clear();
            bridgeLast.clear();
            for (uint32_t x : touched_) dist_[x] = kFar;
            touched_.clear();
        }
        stats->bridges[static_cast<size_t>(level)] += added;
        return added;
    }
    template <typename Queue>
    void Relax(Queue* q, uint32_t t, float c, uint32_t from) {
        if (c >= dist_[t]) return;
        if (dist_[t] == kFar) touched_.push_back(t);
        dist_[t] = c;
        parent_[t] = from;
        q->push({c, t});
    }
    Pt NodePoint(uint32_t nd) const {
        const uint32_t s = net_.AnyState(nd);
        return EndPoint(s, true);
    }

    // Where driving a state begins (first) or ends.
    Pt EndPoint(uint32_t s, bool first) const {
        const auto& pts = pieces_[s / 2].pts;
        const bool atFront = ((s & 1) != 0) != first;
        return atFront ? pts.front() : pts.back();
    }

    // A state lies in a part of the network it can come back to (its full
    // component holds another state, or it returns to itself).
    bool InCycle(uint32_t s) const {
        const uint32_t c = full_[s];
        if (c == kNoPiece) return false;
        bool back = false;
        net_.ForEachNext(s, [&](uint32_t t, bool) { back |= full_[t] == c; });
        return back;
    }

    void Promote(uint32_t s, int level) {
        Piece& pc = pieces_[s / 2];
        joined_[s] = true;
        if (pc.level <= level) return;
        pc.level = level;
        if (!reason_[s / 2]) reason_[s / 2] = 1;
        // The way back on the same piece joins with it.
        const uint32_t other = s ^ 1;
        if (net_.Drivable(other)) joined_[other] = true;
    }

    // The cheapest way from the island to a joined state (forward) or from
    // a joined state to it (backward): the states between, in *path.
    bool Connect(const std::vector<uint32_t>& island, bool forward, std::vector<uint32_t>* path) {
        path->clear();
        using Item = std::pair<float, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        for (uint32_t s : island) {
            dist_[s] = 0;
            parent_[s] = kNoPiece;
            touched_.push_back(s);
            q.push({0, s});
        }
        // Joined states of another part of the network do not lead back.
        const uint32_t part = full_[island[0]];
        uint32_t found = kNoPiece;
        while (!q.empty()) {
            // Plain names, not bindings: the lambda below captures them.
            const float d = q.top().first;
            const uint32_t s = q.top().second;
            q.pop();
            if (d > dist_[s]) continue;
            if (joined_[s] && parent_[s] != kNoPiece && full_[s] == part) {
                found = s;
                break;
            }
            auto relax = [&](uint32_t t, bool uTurn) {
                const float c = d + cost_[forward ? t / 2 : s / 2] + (uTurn ? kUTurnCost : 0);
                if (c < dist_[t]) {
                    if (dist_[t] == kFar) touched_.push_back(t);
                    dist_[t] = c;
                    parent_[t] = s;
                    q.push({c, t});
                }
            };
            if (forward) net_.ForEachNext(s, relax);
            else net_.ForEachPrev(s, relax);
        }
        for (uint32_t s = found; s != kNoPiece && parent_[s] != kNoPiece; s = parent_[s]) path->push_back(s);
        for (uint32_t s : touched_) dist_[s] = kFar;
        touched_.clear();
        return found != kNoPiece;
    }

    static constexpr float kFar = 3e38f;
    const OsmRoadSet& set_;
    std::vector<Piece>& pieces_;
    Network net_;
    int32_t originLat_;
    std::vector<int> original_;
    std::vector<uint8_t> reason_;  // 1 promoted on a connection, 2 as a dual carriageway's half
    std::vector<float> cost_;
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;  // dual-carriageway halves first
    size_t halves_ = 0;
    std::vector<bool> joined_;
    Components components_;
    std::vector<uint32_t> comp_;
    uint32_t fullCount_ = 0;
    // States of the levels joined when nothing was left to join, so that a
    // level adding no links to them is not searched again.
    size_t stableCount_ = SIZE_MAX;
    std::vector<uint32_t> full_;  // strongly connected part of the whole network, per state
    std::vector<float> dist_ = std::vector<float>(net_.states(), kFar);
    std::vector<uint32_t> parent_ = std::vector<uint32_t>(net_.states(), kNoPiece);
    std::vector<uint32_t> touched_;
    std::vector<float> own_ = std::vector<float>(net_.states(), kFar);
    std::vector<uint32_t> ownTouched_;
    std::vector<uint32_t> slot_ = std::vector<uint32_t>(net_.states(), kNoPiece);
};

}  // namespace

void BalanceLevels(const OsmRoadSet& set, std::vector<Piece>* pieces, int32_t originLat, LevelBalanceStats* stats,
                   const ProgressFn& progress) {
    LevelBalanceStats local;
    if (!stats) stats = &local;
    LevelBalancer(set, pieces, originLat).Run(stats, progress);
}

}  // namespace nav::cardbuilder
