/*
 * Draws the routes on the map: the legs of a plan or own route if there is one, else the engine's
 * current route, then the alternative, with flags at the stops or the destination. Prepare turns
 * the plan into a PlanDrawing and publishes it under the lock; Paint picks it up and draws each
 * route's outline first and its core after. Links are drawn by shape at close scales and as chords
 * between tiles at wide ones. start_, end_ and cutFirst_ tell DrawLinkShapes where to cut the end
 * links and must be set before each run of links.
 */
#include "nav/render/route_line_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nav/mapdb/level_tile_view.h"
#include "nav/render/layer_drawing.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"

namespace nav {

namespace {

// Saturates instead of wrapping, so a point far outside its tile stays on the correct side.
int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Level-0 tile grid of a tile.
TileGrid TileOf(const LinkRef& link) {
    TileGrid g;
    g.SetLevel(0);
    g.SetTile(link.column, link.row);
    return g;
}

// least and greatest hold tile columns and rows, not map units, and both are inclusive, while the
// set ends before first + count. Columns 10 with a count of 4 reach 13, so a box starting at 13
// overlaps and one starting at 14 does not. The 64-bit sums cannot overflow.
bool BoxOverlaps(const VisibleTileSet& f, MapPoint least, MapPoint greatest) {
    return greatest.x >= f.firstColumn && least.x < int64_t{f.firstColumn} + f.columns &&
           greatest.y >= f.firstRow && least.y < int64_t{f.firstRow} + f.rows;
}

}  // namespace

// Only w - 6 is scaled for the perspective at y. The 1536 is added afterwards and is therefore the
// same at every y. transform must point to a ViewTransform, as DrawPolyline passes it.
int32_t RouteOutlineWidth(int32_t, int32_t y, int32_t w, void* transform) {
    return PerspectiveWidth(*static_cast<const ViewTransform*>(transform), y, w - 6) + 1536;
}

// Projects p onto each segment and keeps the closest foot. For the points (0,0), (10,0), (10,10)
// and p (12,4), segment 0 gives (10,0) at squared distance 20 and segment 1 gives (10,4) at 4, so
// the result is segment 1 at (10,4). On a tie the earlier segment wins. A single point is returned
// as it is.
LinkPosition NearestLinkPosition(const std::vector<MapPoint>& points, MapPoint p) {
    LinkPosition best;
    if (points.empty()) return best;
    best.point = points.front();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const double ax = points[k].x, ay = points[k].y;
        const double dx = points[k + 1].x - ax, dy = points[k + 1].y - ay;
        const double l2 = dx * dx + dy * dy;
        // A segment of length 0 would divide by zero; its start is used instead. The clamp below
        // keeps the foot between the two ends.
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double fx = ax + t * dx, fy = ay + t * dy;
        const double d = (fx - p.x) * (fx - p.x) + (fy - p.y) * (fy - p.y);
        if (d < bestDistance) {
            bestDistance = d;
            best.segment = static_cast<uint16_t>(k);
            best.point = MapPoint{static_cast<int32_t>(std::lround(fx)), static_cast<int32_t>(std::lround(fy))};
        }
    }
    return best;
}

RouteLinePainter::RouteLinePainter() = default;

RouteLinePainter::~RouteLinePainter() {
    if (tiles_) tiles_->FreeBits();
}

void RouteLinePainter::SetRange(int start, int count) {
    std::lock_guard<std::mutex> hold(lock_);
    // Setting the same range again keeps valid_ as it is; only a real change clears it.
    if (start == rangeStart_ && count == rangeCount_) return;
    rangeStart_ = start;
    rangeCount_ = count;
    valid_ = false;
}

void RouteLinePainter::ResetRange() { SetRange(-1, 0); }

bool RouteLinePainter::IsValid() const {
    std::lock_guard<std::mutex> hold(lock_);
    return valid_;
}

void RouteLinePainter::SetImageSet(int32_t slot) {
    flag_.imageSet = slot;
    marker_.imageSet = slot;
}

namespace {

// The legs of a plan or own route from its first open stop on (`first`),
// `stops` being its stops' points and `start` its start.
template <typename Legs>
std::shared_ptr<const PlanDrawing> DrawingOf(const Legs& legs, MapPoint start, const std::vector<MapPoint>& stops,
                                             int first, bool whole = false) {
    auto d = std::make_shared<PlanDrawing>();
    legs.GetBounds(&d->least, &d->greatest);
    const int n = static_cast<int>(stops.size());
    // With whole set the legs before the first open stop are included too, but first still tells
    // which leg may belong to the engine.
    for (int i = whole ? 0 : first; i < n; ++i) {
        PlanDrawing::Leg leg;
        const Route* r = legs.LegRoute(i);
        if (r) {
            leg.links = r->links;
        } else if (i == first) {
            // The leg being driven belongs to the engine once installed.
            leg.engineRoute = true;
        } else {
            // A later leg without a route is left out, and the others are still drawn.
            continue;
        }
        // Leg i runs from stop i - 1 to stop i, and leg 0 from the start. With first at 1, the
        // first leg kept goes from stops[0] to stops[1].
        leg.from = i == 0 ? start : stops[static_cast<size_t>(i - 1)];
        leg.to = stops[static_cast<size_t>(i)];
        d->legs.push_back(std::move(leg));
    }
    // All stops are handed on, reached ones included, so each of them can get a flag.
    d->stops = stops;
    return d;
}

}  // namespace

std::shared_ptr<const PlanDrawing> MakePlanDrawing(const RoutePlan& plan) {
    const PlanEntry* e = plan.entry();
    if (!e || e->active != 1) return nullptr;
    // Clamped to the slots, so a stop count outside the range cannot lead the loops past the
    // array.
    const int n = std::clamp<int>(e->stopCount, 0, kPlanStopSlots);
    std::vector<MapPoint> stops;
    for (int j = 0; j < n; ++j) stops.push_back(e->stops[static_cast<size_t>(j)].point);
    int first = 0;
    while (first < n && e->stops[static_cast<size_t>(first)].state != kStopOpen) ++first;
    // Every stop reached (the moment before the plan is finished): the
    // legs are still the route on screen, drawn from the first.
    if (first == n) first = 0;
    return DrawingOf(plan, e->start, stops, first, plan.showWholePlan());
}

// Same steps as for a plan, with the own route's points as stops and no choice to show the reached
// legs.
std::shared_ptr<const PlanDrawing> MakePlanDrawing(const OwnRoute& ownRoute) {
    const OwnRouteEntry* e = ownRoute.entry();
    if (!e || e->active != 1) return nullptr;
    const int n = std::clamp<int>(e->pointCount, 0, kOwnRoutePointSlots);
    std::vector<MapPoint> stops;
    for (int j = 0; j < n; ++j) stops.push_back(e->points[static_cast<size_t>(j)].point);
    int first = 0;
    while (first < n && e->points[static_cast<size_t>(first)].state != kStopOpen) ++first;
    if (first == n) first = 0;
    return DrawingOf(ownRoute, e->start, stops, first);
}

void RouteLinePainter::Prepare() {
    std::shared_ptr<const PlanDrawing> d;
    // The plan goes first, but only while it is driven or wanted as a whole; otherwise the own
    // route gets its turn. If neither gives a drawing, planDrawing_ becomes null and DrawRoutes
    // falls back to the engine's route.
    if (plan_ && (planDriven_ || plan_->showWholePlan())) d = MakePlanDrawing(*plan_);
    if (!d && ownRoute_) d = MakePlanDrawing(*ownRoute_);
    // The drawing is built before locking, so the lock covers only the exchange of the pointer. A
    // paint already running keeps the old drawing alive through its own copy.
    std::lock_guard<std::mutex> hold(lock_);
    planDrawing_ = std::move(d);
}

void RouteLinePainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int pass) {
    if (pass != 1) return;
    // Set before the drawing calls, since the helpers take the frame from here and not as a
    // parameter.
    frame_ = &frame;
    DrawRoutes(transform, corners);
    DrawManoeuvre(transform);
}

// ---- Routes -------------------------------------------------------------------

void RouteLinePainter::DrawRoutes(ViewTransform& transform, const MapPoint quad[4]) {
    // Without a route in the engine nothing is drawn, not even a plan.
    if (!frame_ || !frame_->painter() || !engine_ || !engine_->HasRoute()) return;
    transform.grid.SetLevel(0);
    std::shared_ptr<const PlanDrawing> plan;
    {
        std::lock_guard<std::mutex> hold(lock_);
        plan = planDrawing_;
    }
    // The current route stays held while anything is drawn, the
    // alternative included: the engine replaces routes only when no hold
    // is left.
    RouteHold hold(*engine_);
    if (plan) {
        DrawPlan(transform, quad, hold.route(), *plan);
    } else {
        if (!hold.route()) return;
        engine_->GetDestinationPoint(&end_.segment, &end_.point);
        engine_->GetOriginPoint(&start_.segment, &start_.point);
        // The first link is drawn whole here; only the last one is cut, at the destination.
        cutFirst_ = false;
        const RouteTileBox& b = hold.box();
        DrawRouteLinks(transform, *hold.route(), MapPoint{b.minColumn, b.minRow}, MapPoint{b.maxColumn, b.maxRow},
                       quad, kRouteCoreColour);
        // Drawn after the line, so the flag lies on top of it.
        if (PointInPolygon(4, quad, end_.point)) DrawStopFlag(transform, end_.point);
    }
    if (engine_->HasAlternativeRoute()) {
        RouteTileBox b;
        const Route* alternative = engine_->GetAlternativeRoute(&b);
        if (alternative) {
            DrawRouteLinks(transform, *alternative, MapPoint{b.minColumn, b.minRow},
                           MapPoint{b.maxColumn, b.maxRow}, quad, kRouteAlternativeColour);
        }
    }
}

void RouteLinePainter::DrawPlan(ViewTransform& transform, const MapPoint quad[4], const Route* current,
                                const PlanDrawing& plan) {
    std::vector<MapPoint> points;
    for (const PlanDrawing::Leg& leg : plan.legs) {
        // The leg being driven has no links of its own and takes them from the route held by
        // DrawRoutes. Without a current route it is empty and skipped.
        std::span<const LinkRef> links = leg.links;
        if (leg.engineRoute) links = current ? std::span<const LinkRef>(current->links) : std::span<const LinkRef>();
        if (links.empty()) continue;
        if (!LinkMapPoints(links.front(), &points)) continue;
        // Stops are map points that need not lie on the road, so each is moved to the nearest
        // place on the leg's first or last link, and the line is cut there.
        start_ = NearestLinkPosition(points, leg.from);
        if (!LinkMapPoints(links.back(), &points)) continue;
        end_ = NearestLinkPosition(points, leg.to);
        cutFirst_ = true;
        DrawRouteLinks(transform, links, plan.least, plan.greatest, quad, kRouteCoreColour);
    }
    // Flags come after all legs, so that no leg's line covers a flag.
    for (const MapPoint& p : plan.stops) {
        if (PointInPolygon(4, quad, p)) DrawStopFlag(transform, p);
    }
}

// Gives the set of tiles worth drawing, or null for no filter at all. Links carry level-0 tiles,
// so the frame's own set serves only at detail level 0; otherwise a level-0 set is built from the
// view's corners, and beyond the scale limit filtering is dropped.
const VisibleTileSet* RouteLinePainter::Filter(const MapPoint quad[4]) {
    if (frame_->detailLevel() == 0) return &frame_->visibleTiles();
    if (frame_->scale() > kRouteFilterScaleLimit) return nullptr;
    if (!tiles_) tiles_ = std::make_unique<VisibleTileSet>();
    tiles_->Build(0, quad);
    return tiles_.get();
}

void RouteLinePainter::DrawRouteLinks(ViewTransform& transform, const Route& route, MapPoint least,
                                      MapPoint greatest, const MapPoint quad[4], uint16_t core) {
    DrawRouteLinks(transform, std::span<const LinkRef>(route.links), least, greatest, quad, core);
}

void RouteLinePainter::DrawRouteLinks(ViewTransform& transform, std::span<const LinkRef> route, MapPoint least,
                                      MapPoint greatest, const MapPoint quad[4], uint16_t core) {
    if (!frame_ || !frame_->painter() || route.empty()) return;
    transform.grid.SetLevel(0);
    const VisibleTileSet* filter = Filter(quad);
    // Cheap test of the whole route's tile box before any tile is loaded.
    if (filter && !BoxOverlaps(*filter, least, greatest)) return;
    MapPainter& p = *frame_->painter();
    core_.colour = core;
    // The whole outline first, so that no outline covers the core where
    // the route passes a place twice.
    if (frame_->scale() < kRouteChordScale) {
        p.SetLineStyle(&outline_);
        DrawLinkShapes(transform, route, filter, true);
        p.SetLineStyle(&core_);
        DrawLinkShapes(transform, route, filter, false);
    } else {
        p.SetLineStyle(&outline_);
        DrawTileChords(transform, route, filter);
        p.SetLineStyle(&core_);
        DrawTileChords(transform, route, filter);
    }
}

// Gives the start node, shape points and end node of a link in its tile's units, in stored order
// and not in driving direction. On success there are thus at least two points. On failure out is
// left unchanged.
bool RouteLinePainter::LinkTilePoints(const LinkRef& link, std::vector<TilePoint16>* out) {
    RoadNetwork* net = frame_ ? frame_->layers().roadNet : nullptr;
    RoadGeometry* geo = frame_ ? frame_->layers().roadGeo : nullptr;
    if (!net || !geo) return false;
    if (LoadRoadTile(*net, link.column, link.row, true) != 0 || LoadRoadTile(*geo, link.column, link.row, true) != 0)
        return false;
    const uint32_t index = link.index();
    const RoadNetLevel* level = net->LevelForLink(index);
    uint16_t start = 0, end = 0;
    if (!level || !GetLinkEndNodes(*level, index, &start, &end)) return false;
    int count = 0;
    const TilePoint* shape = geo->GetLinkShape(index, start, &count);
    if (!shape) count = 0;
    out->clear();
    auto put = [&](const TilePoint& q) { out->push_back(TilePoint16{Clamp16(q.x), Clamp16(q.y)}); };
    put(GetNodeTilePos(*geo, start));
    for (int i = 0; i < count; ++i) put(shape[i]);
    put(GetNodeTilePos(*geo, end));
    return true;
}

// Works through linkTiles_, so any points a caller still has there are overwritten.
bool RouteLinePainter::LinkMapPoints(const LinkRef& link, std::vector<MapPoint>* out) {
    if (!LinkTilePoints(link, &linkTiles_)) return false;
    const TileGrid g = TileOf(link);
    out->clear();
    for (const TilePoint16& q : linkTiles_) out->push_back(MapPoint{g.originX + q.x, g.originY + q.y});
    return true;
}

bool RouteLinePainter::LinkScreenPoints(const ViewTransform& transform, const LinkRef& link,
                                        std::vector<PixelPoint>* out) {
    std::vector<MapPoint> points;
    if (!LinkMapPoints(link, &points)) return false;
    // Reversed where needed, so the result runs in the driving direction.
    if (!DrivenStartToEnd(link)) std::reverse(points.begin(), points.end());
    out->resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) transform.MapToScreen(points[i], (*out)[i]);
    return true;
}

void RouteLinePainter::DrawLinkShapes(ViewTransform& transform, std::span<const LinkRef> route,
                                      const VisibleTileSet* filter, bool wide) {
    const int n = static_cast<int>(route.size());
    for (int i = 0; i < n; ++i) {
        const LinkRef& link = route[static_cast<size_t>(i)];
        if (filter && !filter->Contains(link.column, link.row)) continue;
        if (!LinkTilePoints(link, &linkTiles_)) continue;
        // Both toTile and DrawPolyline work from this grid, so it must stand on the link's tile
        // before either is used.
        transform.grid.SetTile(link.column, link.row);
        const int m = static_cast<int>(linkTiles_.size());
        // m points make m - 1 segments. Limiting a cut to this segment keeps k + 1 at or below m -
        // 1, so take never runs past the points.
        const int lastSegment = m - 2;
        auto toTile = [&](MapPoint q) {
            return TilePoint16{Clamp16((int64_t{q.x} - transform.grid.originX) / transform.grid.unit),
                               Clamp16((int64_t{q.y} - transform.grid.originY) / transform.grid.unit)};
        };
        // Room for all the link's points and two cut points; the buffer is fetched after this
        // call.
        if (!frame_->ReservePoints(m + 2)) continue;
        TilePoint16* out = frame_->tilePoints();
        int count = 0;
        auto take = [&](int from, int to) {  // points from..to of the link, both included
            for (int k = from; k <= to; ++k) out[count++] = linkTiles_[static_cast<size_t>(k)];
        };
        const bool first = i == 0 && cutFirst_;
        const bool last = i == n - 1;
        // Both cuts fall on the same link, so the piece between them is drawn, whichever comes
        // first. Cuts in segments 1 and 3 give the lower cut, points 2 and 3, then the upper cut;
        // two cuts in one segment give just a line between them.
        if (n == 1 && cutFirst_) {
            const bool startLower = start_.segment <= end_.segment;
            const LinkPosition& lo = startLower ? start_ : end_;
            const LinkPosition& hi = startLower ? end_ : start_;
            const int a = std::min<int>(lo.segment, lastSegment), b = std::min<int>(hi.segment, lastSegment);
            out[count++] = toTile(lo.point);
            take(a + 1, b);
            out[count++] = toTile(hi.point);
        } else if (first) {
            // Keeps the part driven after the start. With 5 points and a cut in segment 1, a link
            // driven start to end gives the cut and points 2 to 4; driven the other way it gives
            // points 0 and 1 and the cut.
            const int k = std::min<int>(start_.segment, lastSegment);
            if (DrivenStartToEnd(link)) {
                out[count++] = toTile(start_.point);
                take(k + 1, m - 1);
            } else {
                take(0, k);
                out[count++] = toTile(start_.point);
            }
        } else if (last) {
            // The mirror of the case above: the part driven before the end is kept. A route of a
            // single link also lands here when cutFirst_ is off, and is then cut at its end only.
            const int k = std::min<int>(end_.segment, lastSegment);
            if (!DrivenStartToEnd(link)) {
                out[count++] = toTile(end_.point);
                take(k + 1, m - 1);
            } else {
                take(0, k);
                out[count++] = toTile(end_.point);
            }
        } else {
            take(0, m - 1);
        }
        DrawPolyline(transform, count, out, wide);
    }
}

// For wide scales: joins the tile corners of consecutive links instead of their shapes, so no road
// tile has to be loaded. Links in the same tile add nothing, and a route within one tile draws
// nothing.
void RouteLinePainter::DrawTileChords(ViewTransform& transform, std::span<const LinkRef> route,
                                      const VisibleTileSet* filter) {
    const int n = static_cast<int>(route.size());
    if (!frame_->ReservePoints(2)) return;
    for (int i = 0; i + 1 < n; ++i) {
        const LinkRef& a = route[static_cast<size_t>(i)];
        const LinkRef& b = route[static_cast<size_t>(i + 1)];
        if (a.column == b.column && a.row == b.row) continue;
        // Skipped only when both tiles are outside, so a chord that enters or leaves the view is
        // still drawn.
        if (filter && !filter->Contains(a.column, a.row) && !filter->Contains(b.column, b.row)) continue;
        transform.grid.SetTile(a.column, a.row);
        TilePoint16* out = frame_->tilePoints();
        out[0] = TilePoint16{0, 0};
        // Relative to the corner of a: from tile (10, 5) to (11, 4) this is one tile size in x and
        // minus one in y.
        out[1] = TilePoint16{Clamp16((int64_t{b.column} - a.column) * kLevel0TileSize),
                             Clamp16((int64_t{b.row} - a.row) * kLevel0TileSize)};
        DrawPolyline(transform, 2, out, false);
    }
}

// Draws points given in units of the tile transform.grid stands on. The caller must have reserved
// at least count points in the frame, as the screen and visibility buffers are filled here. The
// flat view draws the whole line in one call; the tilted view draws each segment by itself with a
// width that depends on the screen height.
void RouteLinePainter::DrawPolyline(ViewTransform& transform, int32_t count, const TilePoint16* points, bool wide) {
    if (count < 2) return;
    MapPainter& p = *frame_->painter();
    PixelPoint* screen = frame_->screenPoints();
    if (transform.viewMode != kViewTilted) {
        transform.TilePointsToScreen(count, points, screen);
        p.DrawLine(count, screen);
        return;
    }
    const TileGrid& g = transform.grid;
    auto mapOf = [&](double x, double y) {
        return MapPoint{static_cast<int32_t>(g.originX + g.unit * x), static_cast<int32_t>(g.originY + g.unit * y)};
    };
    uint8_t* front = frame_->visibility();
    for (int32_t i = 0; i < count; ++i)
        front[i] = static_cast<uint8_t>(transform.MapToScreen(mapOf(points[i].x, points[i].y), screen[i]));
    const LineWidthCallback width = wide ? RouteOutlineWidth : RoadWidthCallback;
    for (int32_t i = 0; i + 1 < count; ++i) {
        PixelPoint seg[2] = {screen[i], screen[i + 1]};
        // An end behind the viewer has no usable screen position, so a segment with one such end
        // is shortened and one with two is dropped.
        if (!front[i] || !front[i + 1]) {
            if (!front[i] && !front[i + 1]) continue;
            // From the end behind the viewer towards the other in
            // fiftieths, to the first step in front.
            const int32_t behind = front[i] ? i + 1 : i;
            const int32_t ahead = front[i] ? i : i + 1;
            const double dx = points[ahead].x - points[behind].x, dy = points[ahead].y - points[behind].y;
            bool found = false;
            // Going from 0 towards 100 the steps are 2, 4 and so on to 98; if 42 is the first in
            // front, the segment starts there. If none of the 49 steps is in front, the segment is
            // left out.
            for (int j = 1; j < 50 && !found; ++j) {
                PixelPoint q;
                if (transform.MapToScreen(mapOf(points[behind].x + dx * j / 50, points[behind].y + dy * j / 50), q)) {
                    // Replaces only the hidden end, so the segment keeps its direction.
                    seg[behind == i ? 0 : 1] = q;
                    found = true;
                }
            }
            if (!found) continue;
        }
        p.DrawWideLine(2, seg, width, &transform);
    }
}

// Places the flag so that its anchor, not its corner, sits on the point. Callers first check that
// the point lies in the view. The rectangle is entered among the frame's label rectangles and
// reported to the sink, if there is one, without text.
void RouteLinePainter::DrawStopFlag(const ViewTransform& transform, MapPoint point) {
    PixelPoint s;
    transform.MapToScreen(point, s);
    MapPainter& p = *frame_->painter();
    p.SetIconStyle(&flag_);
    p.DrawIcon(PixelPoint{s.x - flag_.anchorX, s.y - flag_.anchorY});
    const LabelRect r{s.x - flag_.anchorX, s.y - flag_.anchorY, flag_.width, flag_.height};
    frame_->AddLabelRect(r);
    if (frame_->labelSink()) frame_->labelSink()->OnPlaced(PlacedLabelKind::kFlag, 0, r, 0, u"", 0);
}

}  // namespace nav
