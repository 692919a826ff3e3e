#include "nav/mapdb/road_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"

namespace nav {

namespace {

// The low four bits of the geometry's attribute byte: 1 marks a link of a
// roundabout.
bool OnRoundabout(RoadView& view, uint32_t link) { return (view.GetLinkAttrByte(link) & 0x0F) == 1; }

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

bool Followed(uint8_t turnCode, bool inRoundabout, bool armRoundabout) {
    switch (turnCode) {
        case 3:
        case 4:
        case 5:
        case kTurnTileEdge:
        case kTurnOnlyWayOn:
            return true;
        default:
            break;
    }
    if (inRoundabout) return turnCode != 0;
    return armRoundabout;
}

// The walk along the road ahead: the recursion of the road-ahead step kept
// on a stack of its own, one frame per junction being tried. A link is
// entered again only with a shorter distance so far (with an equal or
// longer one it can reach nothing new), so rings of zero-length links and
// long chains of straight-on links end and never deepen the call stack.
class FollowRoadAhead final {
public:
    FollowRoadAhead(RoadView& view, const LinkRef& target, int32_t maxDistance)
        : view_(view), target_(target), max_(maxDistance) {}

    bool Run(LinkRef start, int64_t distance) {
        if (Enter(start, distance) == kFound) return true;
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.nextArm >= f.step.armCount) {
                frames_.pop_back();
                continue;
            }
            const size_t k = f.nextArm++;
            // A deeper step may have moved the view to another tile.
            if (view_.LoadTile(f.step.column, f.step.row) != 0) {
                frames_.pop_back();
                continue;
            }
            const LinkRef arm{f.step.column, f.step.row, f.step.arms[k]};
            const uint8_t code = f.step.turnCodes[k];
            if (!Followed(code, f.inRoundabout, OnRoundabout(view_, arm.index()))) {
                // The target lies off the way straight on: not ahead
                // from this junction.
                if (SameLink(arm, target_)) frames_.pop_back();
                continue;
            }
            if (SameLink(arm, target_)) return true;
            const int64_t next = f.distance + view_.GetLinkLength(arm.index());
            if (next > max_) continue;
            if (Enter(arm, next) == kFound) return true;
        }
        return false;
    }

private:
    enum Outcome { kFound, kNotHere, kPushed };

    struct Frame {
        LinkStepRecord step;
        size_t nextArm = 0;
        int64_t distance = 0;
        bool inRoundabout = false;
    };

    static uint64_t Key(const LinkRef& l) {
        return uint64_t{static_cast<uint16_t>(l.column)} << 32 | uint64_t{static_cast<uint16_t>(l.row)} << 16 | l.word;
    }

    // The step from link w with the distance so far: tile edges are
    // crossed here; a junction becomes a frame whose arms Run tries.
    Outcome Enter(LinkRef w, int64_t distance) {
        for (;;) {
            if (SameLink(w, target_)) return kFound;
            if (max_ < distance) return kNotHere;
            const auto [it, fresh] = entered_.try_emplace(Key(w), distance);
            if (!fresh) {
                if (it->second <= distance) return kNotHere;
                it->second = distance;
            }
            if (view_.LoadTile(w.column, w.row) != 0) return kNotHere;
            LinkStepRecord step;
            if (view_.NextRoadLink(w.word, true, &step) != 0) return kNotHere;
            if (step.armCount == 0) {
                const LinkRef next{step.column, step.row, step.arms[0]};
                if (SameLink(next, target_)) return kFound;
                if (view_.LoadTile(next.column, next.row) != 0) return kNotHere;
                distance += view_.GetLinkLength(next.index());
                if (distance > max_) return kNotHere;
                w = next;
                continue;
            }
            Frame f;
            f.step = step;
            f.distance = distance;
            f.inRoundabout = OnRoundabout(view_, w.index());
            frames_.push_back(f);
            return kPushed;
        }
    }

    RoadView& view_;
    const LinkRef target_;
    const int64_t max_;
    std::vector<Frame> frames_;
    std::unordered_map<uint64_t, int64_t> entered_;
};

}  // namespace

void RoadViewPair::Reset(int32_t firstRadius, int32_t lastRadius) {
    view = nullptr;
    target = LinkRef();
    firstRadiusM = firstRadius;
    lastRadiusM = lastRadius;
}

double PolylineDistanceSquared(size_t n, const double* x, const double* y) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) best = std::min(best, x[i] * x[i] + y[i] * y[i]);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double sx = x[i + 1] - x[i];
        const double sy = y[i + 1] - y[i];
        const double len2 = sx * sx + sy * sy;
        // Projection of the origin onto the segment, times its length
        // squared: inside the segment when between 0 and len2.
        const double t = -(x[i] * sx + y[i] * sy);
        if (len2 <= 0 || t <= 0 || t >= len2) continue;
        const double d = x[i] * x[i] + y[i] * y[i] - t * t / len2;
        best = std::min(best, std::max(0.0, d));
    }
    return best;
}

bool IsPolylineNear(size_t n, const double* x, const double* y, double radius) {
    return PolylineDistanceSquared(n, x, y) < radius * radius;
}

bool FindLinksNearPoint(RoadViewPair& pair, MapPoint p, double eastScale, double northScale, int16_t column,
                        int16_t row, size_t maxCount, std::vector<NearLink>* out, double radius) {
    if (pair.view == nullptr || out->size() >= maxCount) return false;
    RoadView& view = *pair.view;
    if (view.LoadTile(column, row, kTopRoadLevel) != 0) return false;
    const size_t before = out->size();
    std::vector<MapPoint> line;
    std::vector<double> xs, ys;
    const uint32_t links = view.linksLoaded();
    for (uint32_t i = 0; i < links && out->size() < maxCount; ++i) {
        if (view.GetLinkOneWay(i) == 0) continue;  // closed to all travel
        const int n = view.GetLinkPolyline(i, &line);
        if (n <= 0) continue;
        xs.resize(line.size());
        ys.resize(line.size());
        for (size_t k = 0; k < line.size(); ++k) {
            xs[k] = (static_cast<double>(line[k].x) - p.x) * eastScale;
            ys[k] = (static_cast<double>(line[k].y) - p.y) * northScale;
        }
        const double d2 = PolylineDistanceSquared(line.size(), xs.data(), ys.data());
        if (d2 < radius * radius) {
            out->push_back({LinkRef{column, row, static_cast<uint16_t>(i)}, std::sqrt(d2)});
        }
    }
    return out->size() > before;
}

bool FindLinksNearPointAround(RoadViewPair& pair, MapPoint p, size_t maxCount, std::vector<NearLink>* out,
                              double radius) {
    out->clear();
    double m[4];
    MapToGrid(p, m);
    const TileGrid grid;  // level 0
    const TileLocation at = LocatePoint(grid, p);
    auto fits = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (fits(at.column) && fits(at.row)) {
        FindLinksNearPoint(pair, p, m[0], m[3], static_cast<int16_t>(at.column), static_cast<int16_t>(at.row),
                           maxCount, out, radius);
    }
    struct Slot {
        int64_t column, row;
        double distance;
    };
    std::array<Slot, 8> slots{};
    size_t n = 0;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0) continue;
            // Along each axis: 0 in the same column (row), else the way to
            // the shared edge; the tile is as near as the larger of both.
            const double ex = dc == 0 ? 0 : (dc < 0 ? at.offsetX : kLevel0TileSize - at.offsetX) * m[0];
            const double ey = dr == 0 ? 0 : (dr < 0 ? at.offsetY : kLevel0TileSize - at.offsetY) * m[3];
            slots[n++] = {at.column + dc, at.row + dr, std::max(ex, ey)};
        }
    }
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.distance < b.distance; });
    for (const Slot& s : slots) {
        if (s.distance > radius || out->size() >= maxCount) break;
        if (!fits(s.column) || !fits(s.row)) continue;
        FindLinksNearPoint(pair, p, m[0], m[3], static_cast<int16_t>(s.column), static_cast<int16_t>(s.row),
                           maxCount, out, radius);
    }
    return !out->empty();
}

bool IsLinkReachedAhead(RoadViewPair& pair, uint16_t linkWord, int16_t column, int16_t row,
                        int32_t distanceSoFar, const LinkRef& target, int32_t maxDistance) {
    pair.target = target;
    if (pair.view == nullptr) return false;
    FollowRoadAhead walk(*pair.view, target, maxDistance);
    return walk.Run(LinkRef{column, row, linkWord}, distanceSoFar);
}

bool IsWarningPointAhead(RoadViewPair& pair, uint16_t linkWord, int16_t column, int16_t row,
                         int32_t distanceSoFar, MapPoint point, int32_t maxDistance) {
    constexpr size_t kMaxNear = 10;
    constexpr int64_t kRadiusStepM = 30;
    std::vector<NearLink> near;
    for (int64_t r = pair.firstRadiusM; r <= pair.lastRadiusM; r += kRadiusStepM) {
        if (!FindLinksNearPointAround(pair, point, kMaxNear, &near, static_cast<double>(r))) continue;
        for (const NearLink& n : near) {
            if (IsLinkReachedAhead(pair, linkWord, column, row, distanceSoFar, n.ref, maxDistance)) return true;
        }
        return false;
    }
    return false;
}

}  // namespace nav
