#include "nav/screens/map/auto_zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/view_transform.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"

namespace nav {
namespace {

// The free area beside the panel: its left, right and top margins, and the
// bottom margin above the bar.
constexpr int32_t kFitLeft = 30;
constexpr int32_t kFitRightGap = 135;
constexpr int32_t kFitTop = 30;
constexpr int32_t kExactFitTop = 40;
constexpr int32_t kFitBottomGap = 30;
constexpr int kMaxRefineSteps = 10;
// Narrowing the bracket to the rounding step takes about seven tests.
constexpr int kMaxNarrowSteps = 10;

// The step the raw ratio is rounded up to (n = a + 1 decides).
uint32_t RoundingStep(uint64_t a) {
    const uint64_t n = a + 1;
    return n < 1000 ? 10 : n < 10000 ? 100 : n < 100000 ? 1000 : 10000;
}

uint32_t Saturate(double ratio) {
    if (!(ratio < static_cast<double>(kMaxAutoZoomScale))) return kMaxAutoZoomScale;
    if (ratio < 1) return 1;
    return static_cast<uint32_t>(ratio);
}

}  // namespace

uint32_t SpeedScaleFor(int32_t speedMh, bool flaggedLink) {
    if (speedMh > 60000) return 10000;
    if (speedMh > 50000) return 8500;
    if (speedMh > 40000) return 7000;
    if (speedMh > 30000) return 5000;
    if (flaggedLink) return 5000;
    if (speedMh > 20000) return 3000;
    return 2500;
}

uint32_t SpeedScale(int32_t speedMh, RoadView* view, const LinkRef& matched, uint32_t held) {
    bool flagged = false;
    const bool none = matched.column == 0 && matched.row == 0 && matched.word == 0;
    if (speedMh - kSpeedScaleSlack <= 30000 && !none && view != nullptr && view->LoadTileForLink(matched) == 0) {
        flagged = view->IsLinkFlag0(matched.index()) != 0;
    }
    const uint32_t s = SpeedScaleFor(speedMh, flagged);
    if (held == 0 || held == s) return s;
    // Only a scale of the table that the speed reaches within the slack is
    // kept; a manual scale held in the same place is not.
    const uint32_t slower = SpeedScaleFor(speedMh - kSpeedScaleSlack, flagged);
    const uint32_t faster = SpeedScaleFor(speedMh + kSpeedScaleSlack, flagged);
    return held == slower || held == faster ? held : s;
}

uint32_t RoundScaleUp(uint64_t a) {
    a = std::min<uint64_t>(a, kMaxAutoZoomScale);
    const uint64_t step = RoundingStep(a);
    return static_cast<uint32_t>((a + step) / step * step);
}

bool CollectRouteAhead(const RouteStatus& status, const Route& route, RoadView& view,
                       std::vector<MapPoint>* out) {
    out->clear();
    const ManoeuvreRecord& m = status.manoeuvres[0];
    if (m.linkIndex < status.currentLinkIndex) return false;
    const int32_t first = std::max<int32_t>(status.currentLinkIndex, 0);
    const int32_t end = std::min<int64_t>(int64_t{m.linkIndex} + m.instruction.aux, route.linkCount());
    std::vector<MapPoint> line;
    for (int32_t i = first; i < end; ++i) {
        const LinkRef& link = route.links[static_cast<size_t>(i)];
        if (view.LoadTileForLink(link) != 0) continue;
        const int n = view.GetLinkPolyline(link.index(), &line);
        if (n < 2) continue;
        if (link.direction() != kDirStartToEnd) std::reverse(line.begin(), line.end());
        const bool current = i == status.currentLinkIndex;
        if (!current) out->push_back(line.front());
        // On the current link the vehicle is on segment shapeSegment: its
        // first point is already behind, and the fit would widen with the
        // road just driven (the margin behind the vehicle is the smallest).
        const int from = current ? std::max(1, status.shapeSegment + 1) : 1;
        for (int k = from; k < n - 1; ++k) out->push_back(line[static_cast<size_t>(k)]);
        out->push_back(line.back());
    }
    return true;
}

uint32_t FitRatio(const std::vector<MapPoint>& points, MapPoint vehicle, int32_t heading,
                  const ZoomFrame& frame) {
    if (points.empty() || frame.ppmX <= 0 || frame.ppmY <= 0) return 1;
    const double left = (kFitLeft - frame.focus.x) / frame.ppmX;
    const double right = (frame.width - kFitRightGap - frame.focus.x) / frame.ppmX;
    const double bottom = (frame.focus.y - (frame.height - frame.barHeight - kFitBottomGap)) / frame.ppmY;
    const double top = (frame.focus.y - kFitTop) / frame.ppmY;
    double metric[4];
    MapToGrid(vehicle, metric);
    const double c = CosDeg(heading);
    const double s = SinDeg(heading);
    double minU = 0, maxU = 0, minV = 0, maxV = 0;
    bool any = false;
    for (const MapPoint& p : points) {
        const double dx = (static_cast<double>(p.x) - vehicle.x) * metric[0];
        const double dy = (static_cast<double>(p.y) - vehicle.y) * metric[3];
        const double u = dx * c - dy * s;
        const double v = dy * c + dx * s;
        if (!any) {
            minU = maxU = u;
            minV = maxV = v;
            any = true;
        }
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    // A margin of zero (the focus on the area's edge) leaves no room on that
    // side: the coarsest scale.
    auto ratio = [](double extent, double margin) {
        const double m = std::fabs(margin);
        if (m == 0) return static_cast<double>(kMaxAutoZoomScale);
        return std::fabs(extent) / m;
    };
    uint32_t a = 1;
    if (minU < 0) a = std::max(a, Saturate(ratio(minU, left)));
    if (minV < 0) a = std::max(a, Saturate(ratio(minV, bottom)));
    if (maxU > 0) a = std::max(a, Saturate(ratio(maxU, right)));
    if (maxV > 0) a = std::max(a, Saturate(ratio(maxV, top)));
    return a;
}

int PointsFit(const std::vector<MapPoint>& points, MapPoint vehicle, int32_t heading,
              uint32_t scale, const ZoomFrame& frame) {
    if (points.empty()) return 1;
    double metric[4];
    MapToGrid(vehicle, metric);
    ViewTransform t;
    t.Setup(frame.perspective ? kViewTilted : kViewFlat, frame.depth, frame.frameFocus, vehicle,
            heading, scale, frame.ppmX, frame.ppmY, metric[0], 0, 0, metric[3]);
    const int32_t right = frame.width - kFitRightGap;
    const int32_t bottom = frame.height - frame.barHeight - kFitBottomGap;
    for (const MapPoint& p : points) {
        PixelPoint s;
        t.MapToScreen(p, s);
        if (s.x < kFitLeft || s.y < kExactFitTop || s.x > right || s.y > bottom) return 0;
    }
    return 1;
}

int RouteAheadFits(const RouteStatus& status, const Route& route, RoadView& view, uint32_t scale,
                   const ZoomFrame& frame) {
    std::vector<MapPoint> points;
    CollectRouteAhead(status, route, view, &points);
    return PointsFit(points, MapPoint{status.x, status.y}, status.heading, scale, frame);
}

uint32_t ManoeuvreScale(const RouteStatus& status, const Route* route, RoadView& view,
                        const ZoomFrame& frame) {
    if (status.manoeuvres[0].linkIndex < status.currentLinkIndex || route == nullptr) return 0;
    std::vector<MapPoint> points;
    if (!CollectRouteAhead(status, *route, view, &points)) return 0;
    const MapPoint vehicle{status.x, status.y};
    uint32_t a = FitRatio(points, vehicle, status.heading, frame);
    if (frame.perspective) {
        auto fits = [&](uint32_t scale) { return PointsFit(points, vehicle, status.heading, scale, frame) != 0; };
        // Halving or doubling brackets the finest fitting scale between a
        // scale that does not fit (0: none found) and one that does; the
        // bracket is then narrowed, or the answer could lie anywhere up to
        // twice the finest scale and jump by that much from fix to fix.
        uint32_t miss = 0;
        if (fits(a)) {
            for (int i = 0; i < kMaxRefineSteps && a > kMinTiltedZoomScale; ++i) {
                if (!fits(a / 2)) {
                    miss = a / 2;
                    break;
                }
                a /= 2;
            }
        } else {
            for (int i = 0; i < kMaxRefineSteps && a < kMaxAutoZoomScale; ++i) {
                const uint32_t before = a;
                a = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a} * 2, kMaxAutoZoomScale));
                if (fits(a)) {
                    miss = before;
                    break;
                }
            }
        }
        for (int i = 0; i < kMaxNarrowSteps && miss != 0 && a - miss > RoundingStep(a); ++i) {
            const uint32_t mid = miss + (a - miss) / 2;
            if (fits(mid)) {
                a = mid;
            } else {
                miss = mid;
            }
        }
    }
    const uint32_t rounded = RoundScaleUp(a);
    return std::max(rounded, frame.perspective ? kMinTiltedZoomScale : kMinFlatZoomScale);
}

uint32_t UpdateAutoZoom(const RouteStatus& status, NaviEngine& engine, RoadView& view,
                        const ZoomFrame& frame) {
    if (status.manoeuvres[0].linkIndex < status.currentLinkIndex) return 0;
    RouteHold hold(engine);
    return ManoeuvreScale(status, hold.route(), view, frame);
}

uint32_t ZoomSteadier::Next(uint32_t proposal, uint32_t speedScale, int32_t manoeuvreLink, int32_t distance) {
    const bool same = target_ != 0 && manoeuvreLink == link_ && distance <= distance_ + kSameManoeuvreSlack;
    const bool newSpeed = speedScale != speed_;
    link_ = manoeuvreLink;
    distance_ = distance;
    speed_ = speedScale;
    const uint32_t want = proposal == 0 ? speedScale : std::min(proposal, speedScale);
    uint32_t out = 0;
    if (want == 0) return target_;
    if (target_ == 0) {
        target_ = want;
    } else if (newSpeed && want == speedScale) {
        // The speed table has hysteresis of its own.
        if (want < target_ || !(same && distance <= kHoldZoomMetres)) target_ = want;
    } else if (want < target_) {
        const bool floor = want == kMinTiltedZoomScale || want == kMinFlatZoomScale;
        if (floor || uint64_t{want} * 100 <= uint64_t{target_} * kZoomInPercent) target_ = want;
    } else if (want > target_ && uint64_t{want} * 100 > uint64_t{target_} * kZoomOutPercent) {
        // Coming up to a turn the map only ever zooms in: the picture of
        // the turn grows as it nears instead of running away from it.
        // Elsewhere a route ahead that needs a coarser map on one update
        // only (the heading still swinging out of a turn) is not followed
        // out and back in: the second update in a row decides, by the
        // finer of the two.
        if (!(same && distance <= kHoldZoomMetres)) {
            if (wantedOut_ != 0) {
                target_ = std::min(want, wantedOut_);
            } else {
                out = want;
            }
        }
    }
    wantedOut_ = out;
    return target_;
}

void ZoomSteadier::Reset() {
    target_ = 0;
    speed_ = 0;
    link_ = -1;
    distance_ = 0;
    wantedOut_ = 0;
}

}  // namespace nav
