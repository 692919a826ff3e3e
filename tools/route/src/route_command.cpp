#include "nav/route/route_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/routing/route_request.h"

namespace nav::route {

namespace {

// Lengths in metres of the local frame (sx, sy metres per map unit east
// and north), as a waypoint's percent along its link is measured: map
// units east are shorter than north away from the equator.
double PolylineLength(const std::vector<MapPoint>& line, double sx, double sy) {
    double total = 0;
    for (size_t k = 1; k < line.size(); ++k)
        total += std::hypot(double(line[k].x - line[k - 1].x) * sx, double(line[k].y - line[k - 1].y) * sy);
    return total;
}

int32_t CandidateValue(const Waypoint& w, const LinkRef& link) {
    for (size_t i = 0; i < w.candidates.size() && i < w.values.size(); ++i)
        if (LinkRefEqual(w.candidates[i], link)) return w.values[i];
    return -1;
}

uint32_t Centimetres(double metres) { return metres > 0 ? static_cast<uint32_t>(metres * 100 + 0.5) : 0; }

}  // namespace

MetricVehicleProfile VehicleProfileFor(const Vehicle& v, int format) {
    MetricVehicleProfile p;
    p.format = static_cast<uint8_t>(format);
    if (v.kind == Vehicle::kCar) {
        p.classCode = kNoVehicleClass;
        return p;
    }
    if (format == kFormatSigns) {
        p.classByte = v.kind == Vehicle::kTruck ? 5 : 9;
        p.signLimits[0] = static_cast<uint32_t>(v.weightT * 100 + 0.5);
        return p;
    }
    // The card builder writes heights as kind-0 entries flagged in bits
    // 12-15 (compared with limit 0), weights as kind 1, widths as kind 3
    // and lengths as kind 4.
    p.classCode = v.kind == Vehicle::kTruck ? 0 : 2;
    p.limits[0] = Centimetres(v.heightM);
    p.limits[1] = static_cast<uint32_t>(v.weightT * 100 + 0.5);
    p.limits[3] = Centimetres(v.widthM);
    p.limits[4] = Centimetres(v.lengthM);
    return p;
}

RouteCommand::~RouteCommand() {
    route_.reset();
    search_.reset();
    view_.Close();
    if (dbOpen_) db_.Close();
    if (fileOpen_) file_.Close();
}

std::string RouteCommand::Open(const std::string& card) {
    std::filesystem::path path = card;
    if (std::filesystem::is_directory(path)) path = path / "tavrin" / "db" / "navimap.zfs";
    int err = file_.OpenHostFile(path);
    if (err != 0) return path.string() + ": cannot open (error " + std::to_string(err) + ")";
    fileOpen_ = true;
    RegisterMapHeaderPart();
    err = db_.Open(&file_, 8 << 20);
    dbOpen_ = err == 0;
    const MapHeader* header = GetMapHeader(&db_);
    if (err != 0 || !header) return path.string() + ": not a road map (error " + std::to_string(err) + ")";
    NumberMapLayersFor(db_.layers(), *header, false);
    format_ = header->mapType();
    SetMapOrigin(file_.header().originLon * 1e-5, file_.header().originLat * 1e-5);
    if ((err = view_.Open(&db_)) != 0)
        return "road levels cannot be opened (error " + std::to_string(err) + ")";
    tables_ = BuildRouteCostTables(nullptr);
    if (!tables_) return "out of memory";
    err = RouteSearch::Create(&db_, 2, tables_.get(), nullptr, nullptr, &search_);
    if (err != 0) return "route search cannot be opened (error " + std::to_string(err) + ")";
    return {};
}

bool RouteCommand::Snap(GeoPoint g, SnappedPoint* out) {
    MapPoint p;
    DegreesToMap(g.lon, g.lat, &p);
    std::vector<WaypointCandidate> found = FindWaypointCandidates(view_, p);
    if (found.empty()) return false;
    const WaypointCandidate& nearest = found.front();
    out->link = LinkRef{nearest.link.column, nearest.link.row, nearest.link.index()};
    out->percent = nearest.percent;
    out->directions = 0;
    for (const WaypointCandidate& c : found)
        if (LinkRefEqual(LinkRef{c.link.column, c.link.row, c.link.index()}, out->link))
            out->directions |= c.link.direction();
    out->metres = nearest.metres;
    out->candidates = std::move(found);
    return true;
}

RouteSummary RouteCommand::Run(const std::vector<SnappedPoint>& points, const Vehicle& vehicle) {
    route_.reset();
    RouteSummary s;
    // First from and to the links close to each point; only when they give
    // no route, from and to every candidate within the snapping reach.
    bool wider = false;
    for (const SnappedPoint& p : points) wider |= CloseCandidates(p.candidates).size() < p.candidates.size();
    for (const bool close : {true, false}) {
        if (!close && (!wider || s.status == 0 || s.status == kRouteNoMemory)) break;
        RouteRequestPtr rq(RouteRequest::Create());
        if (!rq) {
            s.status = kRouteNoMemory;
            return s;
        }
        rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        rq->vehicleProfile = VehicleProfileFor(vehicle, format_);
        rq->costMode = GetVehicleCostMode(format_, rq->vehicleProfile);
        for (const SnappedPoint& p : points) {
            if (!p.candidates.empty()) {
                rq->waypoints.push_back(WaypointOf(close ? CloseCandidates(p.candidates) : p.candidates));
                continue;
            }
            Waypoint w;
            for (uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
                if (!(p.directions & dir)) continue;
                w.candidates.push_back(
                    LinkRef{p.link.column, p.link.row, static_cast<uint16_t>(p.link.index() | dir)});
                w.values.push_back(p.percent);
            }
            rq->waypoints.push_back(std::move(w));
        }
        Route* route = nullptr;
        s.status = search_->RunWithArenas(rq.release(), nullptr, nullptr, &route);
        route_.reset(route);
    }
    if (!route_) return s;
    s.links = route_->linkCount();
    s.timeS = route_->travelTime;
    for (const RouteInstruction& in : route_->instructions) s.lengthM += in.length;
    return s;
}

void RouteCommand::PolylineDegrees(const LinkRef& link, int linkIndex, double from, double to,
                                   std::vector<PathPoint>* out) {
    if (view_.LoadTile(link.column, link.row) != 0) return;
    std::vector<MapPoint> line;
    if (view_.GetLinkPolyline(link.index(), &line) < 2) return;
    if (link.direction() == kDirEndToStart) std::reverse(line.begin(), line.end());
    double grid[4];
    MapToGrid(line.front(), grid);
    const double sx = grid[0], sy = grid[3];
    const double total = PolylineLength(line, sx, sy);
    // Cut points are interpolated in the tile's frame, where coordinates
    // are small, and then moved into the map's.
    const MapPoint origin = view_.tileOrigin();
    const double ox = origin.x, oy = origin.y;
    auto emit = [&](double x, double y) {
        MapPoint mp{static_cast<int32_t>(std::lround(ox + x)), static_cast<int32_t>(std::lround(oy + y))};
        GeoPoint g;
        MapToDegrees(mp, &g.lon, &g.lat);
        if (!out->empty() && out->back().where.lat == g.lat && out->back().where.lon == g.lon) return;
        out->push_back({g, linkIndex});
    };
    const double a = from * total, b = to * total;
    double at = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        const double x0 = line[k - 1].x - origin.x, y0 = line[k - 1].y - origin.y;
        const double x1 = line[k].x - origin.x, y1 = line[k].y - origin.y;
        const double len = std::hypot((x1 - x0) * sx, (y1 - y0) * sy);
        const double s0 = std::clamp((a - at) / (len > 0 ? len : 1), 0.0, 1.0);
        const double s1 = std::clamp((b - at) / (len > 0 ? len : 1), 0.0, 1.0);
        if (at + len >= a && at <= b) {
            emit(x0 + s0 * (x1 - x0), y0 + s0 * (y1 - y0));
            emit(x0 + s1 * (x1 - x0), y0 + s1 * (y1 - y0));
        }
        at += len;
    }
}

std::vector<PathPoint> RouteCommand::DrivenPath() {
    std::vector<PathPoint> points;
    if (route_ && route_->request && route_->linkCount() > 0) {
        const RouteRequest& rq = *route_->request;
        const int n = route_->linkCount();
        for (int i = 0; i < n; ++i) {
            const LinkRef& l = route_->links[static_cast<size_t>(i)];
            double from = 0, to = 1;
            // Positions count from the link's start node; the path runs in
            // the driving direction.
            auto driven = [&](int32_t v) {
                const double f = std::clamp(v, 0, 100) / 100.0;
                return l.direction() == kDirEndToStart ? 1 - f : f;
            };
            if (i == 0) {
                const int32_t v = CandidateValue(rq.waypoints.front(), l);
                if (v >= 0) from = driven(v);
            }
            if (i == n - 1) {
                const int32_t v = CandidateValue(rq.waypoints.back(), l);
                if (v >= 0) to = driven(v);
            }
            PolylineDegrees(l, i, from, std::max(from, to), &points);
        }
    }
    return points;
}

std::string RouteCommand::GeoJson() {
    const std::vector<PathPoint> points = DrivenPath();
    std::string s = "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    char buf[64];
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", i ? "," : "", points[i].where.lon, points[i].where.lat);
        s += buf;
    }
    s += "]}}\n";
    return s;
}

}  // namespace nav::route
