/*
 * Matches position fixes to a route and works out how far along it they lie. Locate() stores the
 * fix in a local metric frame, then either searches the whole route (no link yet, or the first fix
 * after Init()) or follows on from the last link. Both ways go through MatchOnLink(), and Take()
 * records the winner. A second, confirmed position changes only on a full search, on clear
 * progress or on a step back past the limit; Progress() measures against it. Init() supplies the
 * route and the road view that all this reads.
 */
#include "nav/guidance/route_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"

namespace nav {

namespace {

// Compass bearing of a local segment; -1 for a zero one.
int32_t SegmentBearing(LocalPoint p, LocalPoint q) {
    const int32_t dx = q.x - p.x;
    const int32_t dy = q.y - p.y;
    if (dx == 0 && dy == 0) return -1;
    return NormalizeAngle(BearingOf(dx, dy));
}

int64_t Sq(int64_t v) { return v * v; }

}  // namespace

void RouteTracker::Reset() {
    route_ = nullptr;
    view_ = nullptr;
    standStillM_ = 3;
    standStillTest_ = true;
    state_ = kLocateNone;
    link_ = -1;
    segment_ = 0;
    matched_ = {};
    routeHeading_ = 0;
    remaining_ = 0;
    distance_ = 0;
    confirmedLink_ = 0;
    confirmedRemaining_ = 0;
    fixStored_ = false;
    fix_ = {};
    speed_ = 0;
    previousFix_ = {};
    heading_ = 0;
    fixTile_ = {};
    fixLocal_ = {};
    frameSet_ = false;
    centre_ = {};
    // LocalToMap() divides by these, so they must not be zero even before the first fix.
    kx_ = ky_ = 1;
}

int RouteTracker::Init(RoadView* view, const Route* route) {
    view_ = view;
    route_ = route;
    // -1 and the cleared fixStored_ make the next Locate() search the whole new route instead of
    // following on from an index into the old one.
    link_ = -1;
    segment_ = 0;
    state_ = kLocateOff;
    routeHeading_ = 0;
    remaining_ = 0;
    distance_ = 0;
    confirmedLink_ = 0;
    confirmedRemaining_ = 0;
    fixStored_ = false;
    frameSet_ = false;
    return 0;
}

LocalPoint RouteTracker::MapToLocal(MapPoint p) const {
    return LocalPoint{static_cast<int32_t>((p.x - centre_.x) * kx_), static_cast<int32_t>((p.y - centre_.y) * ky_)};
}

MapPoint RouteTracker::LocalToMap(LocalPoint p) const {
    return MapPoint{static_cast<int32_t>(p.x / kx_ + centre_.x), static_cast<int32_t>(p.y / ky_ + centre_.y)};
}

void RouteTracker::StoreFix(MapPoint fix, int32_t heading, int32_t speedMh) {
    fix_ = fix;
    heading_ = heading;
    speed_ = speedMh;
    fixTile_ = LocatePoint(TileGrid(0), fix);
    fixStored_ = true;
    fixLocal_ = MapToLocal(fix);
    // The frame moves only when the fix leaves its square. Local coordinates from before a move no
    // longer fit, so the fix is converted again here and Follow() converts the previous fix
    // afresh.
    if (!frameSet_ || std::abs(fixLocal_.x) > kFrameHalfM || std::abs(fixLocal_.y) > kFrameHalfM) {
        double m[4];
        MapToGrid(fix, m);
        centre_ = fix;
        kx_ = m[0];
        ky_ = m[3];
        frameSet_ = true;
        fixLocal_ = MapToLocal(fix);
    }
}

bool RouteTracker::LinkPolyline(int32_t i, std::vector<LocalPoint>* out) {
    out->clear();
    if (!route_ || !view_ || i < 0 || i >= route_->linkCount()) return false;
    const LinkRef& ref = route_->links[static_cast<size_t>(i)];
    // The index passed on below counts within one tile, so the link's tile has to be loaded before
    // its shape is read.
    if (view_->LoadTileForLink(ref) != 0) return false;
    if (view_->GetLinkPolyline(ref.index(), &mapShape_) < 2) return false;
    // Points go out in driving order, so the callers can treat a higher segment index as further
    // along the route.
    if (ref.direction() == kDirEndToStart) std::reverse(mapShape_.begin(), mapShape_.end());
    out->reserve(mapShape_.size());
    for (const MapPoint& p : mapShape_) out->push_back(MapToLocal(p));
    return true;
}

// Finds the spot on link i closest to the fix, looking from vertex `first` on, and the length left
// from there to the link's end. A result with found unset means too far away, unreadable or, with
// headingTest, the wrong direction. Overwrites shape_.
RouteTracker::LinkMatch RouteTracker::MatchOnLink(int32_t i, int32_t first, bool headingTest) {
    LinkMatch best;
    if (!route_ || i < 0 || i >= route_->linkCount()) return best;
    const LinkRef& ref = route_->links[static_cast<size_t>(i)];
    if (std::abs(ref.column - fixTile_.column) >= 3 || std::abs(ref.row - fixTile_.row) > 2) return best;
    if (!LinkPolyline(i, &shape_)) return best;
    const int32_t n = static_cast<int32_t>(shape_.size());
    if (first < 0) first = 0;
    if (first > n - 2) first = std::max(0, n - 2);
    const LocalPoint f = fixLocal_;
    const double limit = static_cast<double>(Sq(kMatchRadiusM));
    double bestD2 = limit + 1;
    double along = 0;  // metres into the best segment
    // Vertices.
    for (int32_t k = first; k < n; ++k) {
        const LocalPoint v = shape_[static_cast<size_t>(k)];
        if (std::abs(v.x - f.x) > kMatchRadiusM || std::abs(v.y - f.y) > kMatchRadiusM) continue;
        const double d2 = static_cast<double>(Sq(v.x - f.x) + Sq(v.y - f.y));
        if (d2 > limit || d2 >= bestD2) continue;
        bestD2 = d2;
        best.found = true;
        // The segment that ends at the vertex (the first one for the
        // link's start).
        best.segment = k > 0 ? k - 1 : 0;
        best.point = v;
        // With points (0,0), (100,0), (100,50) and a match on the middle one, segment is 0, the
        // rest of it counts as 0 and remaining comes to 50.
        along = k > 0 ? -1 : 0;  // -1: at the segment's end
        if (headingTest)
            best.bearing = k > 0 ? SegmentBearing(shape_[static_cast<size_t>(k - 1)], v)
                                 : SegmentBearing(v, shape_[1]);
    }
    // Segments.
    for (int32_t k = first; k + 1 < n; ++k) {
        const LocalPoint p = shape_[static_cast<size_t>(k)];
        const LocalPoint q = shape_[static_cast<size_t>(k + 1)];
        const int64_t ex = q.x - p.x, ey = q.y - p.y;
        const int64_t l2 = ex * ex + ey * ey;
        if (l2 < 1) continue;
        const int64_t dot = (f.x - p.x) * ex + (f.y - p.y) * ey;
        if (dot < 0 || dot > l2) continue;
        const double d2 = static_cast<double>(Sq(f.x - p.x) + Sq(f.y - p.y)) -
                          static_cast<double>(dot) * static_cast<double>(dot) / static_cast<double>(l2);
        if (d2 > limit || !(d2 < bestD2)) continue;
        bestD2 = d2;
        const double len = std::sqrt(static_cast<double>(l2));
        // Dividing by len + 1 keeps the point just short of the segment's end: with len 100 and
        // dot 5000, s is about 49.5.
        double s = static_cast<double>(dot) / (len + 1);
        if (s > len) s = len;
        best.found = true;
        best.segment = k;
        best.point = LocalPoint{p.x + static_cast<int32_t>(ex * s / len), p.y + static_cast<int32_t>(ey * s / len)};
        along = s;
        if (headingTest) best.bearing = SegmentBearing(p, q);
    }
    if (!best.found) return best;
    if (headingTest) {
        if (best.bearing < 0) return LinkMatch{};
        const int32_t diff = std::abs(heading_ - best.bearing);
        // Differences up to 40 pass, also across north: heading 350 against bearing 10 gives 340
        // and is accepted. Only the closest spot is tested, not others on the link.
        if (diff >= 41 && diff <= 319) return LinkMatch{};
    }
    best.distance = static_cast<uint32_t>(std::sqrt(std::max(0.0, bestD2)));
    // Remaining: the rest of the matched segment and every later one.
    double rest = 0;
    for (int32_t k = best.segment; k + 1 < n; ++k) {
        const LocalPoint p = shape_[static_cast<size_t>(k)];
        const LocalPoint q = shape_[static_cast<size_t>(k + 1)];
        const int64_t l2 = Sq(q.x - p.x) + Sq(q.y - p.y);
        if (l2 < 1) continue;
        const double len = std::sqrt(static_cast<double>(l2));
        if (k == best.segment) rest += along < 0 ? 0 : len - along;
        else rest += len;
    }
    best.remaining = static_cast<uint32_t>(rest);
    return best;
}

// Signed distance from the confirmed position to the spot on link a with b left to its end;
// positive is forward. From link 2 with 100 left, across link 3 of length 200, to link 4 of length
// 150 with 120 left: 100 + 200 + 150 - 120 = 330.
int32_t RouteTracker::Progress(int32_t a, int32_t b) {
    const int32_t c = confirmedLink_;
    const int32_t r = confirmedRemaining_;
    auto instr = [&](int32_t i) { return static_cast<int32_t>(route_->instructions[static_cast<size_t>(i)].length); };
    auto full = [&](int32_t i) -> int32_t {
        const LinkRef& ref = route_->links[static_cast<size_t>(i)];
        if (!view_ || view_->LoadTileForLink(ref) != 0) return instr(i);
        return view_->GetLinkLength(ref.index());
    };
    if (c < a) {
        int32_t p = r;
        for (int32_t i = c + 1; i < a; ++i) p += instr(i);
        return p + full(a) - b;
    }
    if (a < c) {
        int32_t p = b;
        for (int32_t i = a + 1; i < c; ++i) p += instr(i);
        return -(p + full(c) - r);
    }
    return r - b;
}

int32_t RouteTracker::HeadingAt(int32_t i, int32_t segment) {
    std::vector<LocalPoint> line;
    if (!LinkPolyline(i, &line) || line.size() < 2) return routeHeading_;
    const size_t k = static_cast<size_t>(std::clamp<int32_t>(segment, 0, static_cast<int32_t>(line.size()) - 2));
    const int32_t b = SegmentBearing(line[k], line[k + 1]);
    return b < 0 ? routeHeading_ : b;
}

void RouteTracker::Take(int32_t link, const LinkMatch& m) {
    link_ = link;
    segment_ = m.segment;
    matched_ = LocalToMap(m.point);
    remaining_ = static_cast<int32_t>(m.remaining);
    distance_ = static_cast<int32_t>(m.distance);
}

void RouteTracker::FullSearch() {
    LinkMatch best;
    int32_t bestLink = -1;
    for (int32_t i = 0; route_ && i < route_->linkCount(); ++i) {
        const LinkMatch m = MatchOnLink(i, 0, false);
        if (m.found && (bestLink < 0 || m.distance < best.distance)) {
            best = m;
            bestLink = i;
        }
    }
    // link_ keeps its old value here, so if a link was matched before, the next fix is followed
    // from there.
    if (bestLink < 0) {
        state_ = kLocateOff;
        return;
    }
    state_ = kLocateOn;
    Take(bestLink, best);
    routeHeading_ = HeadingAt(bestLink, best.segment);
    confirmedLink_ = bestLink;
    confirmedRemaining_ = remaining_;
}

void RouteTracker::Follow() {
    const LocalPoint prev = MapToLocal(previousFix_);
    const int64_t m2 = Sq(fixLocal_.x - prev.x) + Sq(fixLocal_.y - prev.y);
    const int32_t moved = static_cast<int32_t>(std::sqrt(static_cast<double>(m2)));
    // While holding, Locate() leaves previousFix_ alone, so slow movement adds up: at low speed,
    // steps of 10 m in a line hold twice and are matched on the third, when moved reaches 30.
    if (standStillTest_ && (moved < standStillM_ || (speed_ < 15000 && moved < 30))) {
        state_ = kLocateHolding;
        return;
    }
    if (moved > kJumpM) {
        FullSearch();
        return;
    }
    const int32_t radius = 3 * moved;
    const int32_t count = route_->linkCount();
    LinkMatch cand = MatchOnLink(link_, segment_, false);
    int32_t candLink = cand.found ? link_ : -1;
    int32_t h = remaining_;
    // h is the way from the last match to the start of link i. With moved 20 the radius is 60: 40
    // left on the current link admits the next one, whose length of 30 makes h 70 and ends the
    // loop.
    for (int32_t i = link_ + 1; i < count && h < radius; ++i) {
        const LinkMatch m = MatchOnLink(i, 0, true);
        if (m.found && (candLink < 0 || m.distance < cand.distance)) {
            cand = m;
            candLink = i;
        }
        h += route_->instructions[static_cast<size_t>(i)].length;
    }
    // Only with nothing found ahead does the search turn back: first the whole current link, then
    // earlier ones, with r as the way back to the end of link i.
    if (candLink < 0) {
        cand = MatchOnLink(link_, 0, false);
        if (cand.found) candLink = link_;
        int32_t r = 0;
        if (view_ && view_->LoadTileForLink(route_->links[static_cast<size_t>(link_)]) == 0)
            r = view_->GetLinkLength(route_->links[static_cast<size_t>(link_)].index()) - remaining_;
        for (int32_t i = link_ - 1; i >= 0 && r < radius; --i) {
            const LinkMatch m = MatchOnLink(i, 0, false);
            if (m.found && (candLink < 0 || m.distance < cand.distance)) {
                cand = m;
                candLink = i;
            }
            r += route_->instructions[static_cast<size_t>(i)].length;
        }
    }
    if (candLink < 0) {
        FullSearch();
        return;
    }
    const int32_t p = Progress(candLink, static_cast<int32_t>(cand.remaining));
    const bool movedOn = candLink != link_ || cand.segment != segment_;
    // A step back past the limit means off route, yet the confirmed position moves there, so
    // driving on from it can count as progress again. Between the two limits neither the state nor
    // the confirmed position changes, so small steps add up until they pass kForwardConfirmM.
    if (p < kBackLimitM) {
        state_ = kLocateOff;
        confirmedLink_ = candLink;
        confirmedRemaining_ = static_cast<int32_t>(cand.remaining);
    } else if (p > kForwardConfirmM) {
        if (state_ != kLocateOn || movedOn) routeHeading_ = HeadingAt(candLink, cand.segment);
        state_ = kLocateOn;
        confirmedLink_ = candLink;
        confirmedRemaining_ = static_cast<int32_t>(cand.remaining);
    } else if (state_ == kLocateOn && movedOn) {
        routeHeading_ = HeadingAt(candLink, cand.segment);
    }
    Take(candLink, cand);
}

int RouteTracker::Locate(MapPoint fix, int32_t heading, int32_t speedMh) {
    // Read before StoreFix(), which sets fixStored_.
    const bool hadFix = fixStored_;
    StoreFix(fix, heading, speedMh);
    if (!route_ || route_->linkCount() == 0) {
        state_ = kLocateOff;
    } else if (link_ < 0 || !hadFix) {
        FullSearch();
    } else {
        Follow();
    }
    // Off the route the raw fix and heading are reported, replacing what Take() may just have
    // stored.
    if (state_ == kLocateOff) {
        matched_ = fix;
        routeHeading_ = heading;
    }
    if (state_ != kLocateHolding) previousFix_ = fix;
    return 0;
}

}  // namespace nav
