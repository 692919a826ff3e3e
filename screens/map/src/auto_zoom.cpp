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

uint32_t SpeedScale(int32_t speedMh, RoadView* view, const LinkRef& matched) {
    bool flagged = false;
    const bool none = matched.column == 0 && matched.row == 0 && matched.word == 0;
    if (speedMh <= 30000 && !none && view != nullptr && view->LoadTileForLink(matched) == 0) {
        flagged = view->IsLinkFlag0(matched.index()) != 0;
    }
    return SpeedScaleFor(speedMh, flagged);
}

uint32_t RoundScaleUp(uint64_t a) {
    a = std::min<uint64_t>(a, kMaxAutoZoomScale);
    const uint64_t n = a + 1;
    const uint64_t step = n < 1000 ? 10 : n < 10000 ? 100 : n < 100000 ? 1000 : 10000;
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
        const int from = current ? std::max(1, status.shapeSegment) : 1;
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
        if (PointsFit(points, vehicle, status.heading, a, frame)) {
            for (int i = 0; i < kMaxRefineSteps && a > kMinTiltedZoomScale; ++i) {
                if (!PointsFit(points, vehicle, status.heading, a / 2, frame)) break;
                a /= 2;
            }
        } else {
            for (int i = 0; i < kMaxRefineSteps && a < kMaxAutoZoomScale; ++i) {
                a = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a} * 2, kMaxAutoZoomScale));
                if (PointsFit(points, vehicle, status.heading, a, frame)) break;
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

}  // namespace nav
