/*
 * Turns a road map and a list of positions into a computed route, then reports on it as link
 * speeds, a point path, GeoJSON or a text list of turns. Open comes first, since it sets up the
 * database, road view, cost tables and search that the rest works on. Snap finds road links for a
 * position, and Run searches between such points and keeps the result in route_, replacing the one
 * before. The reporting methods read that kept route and give an empty result without one.
 * TurnList also changes it, because classifying junctions writes into its instructions.
 */
#include "nav/route/route_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_texts.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route_geojson.h"
#include "nav/routing/route_request.h"
#include "nav/routing/search_params.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"

namespace nav::route {

namespace {

uint32_t Centimetres(double metres) { return metres > 0 ? static_cast<uint32_t>(metres * 100 + 0.5) : 0; }

}  // namespace

MetricVehicleProfile VehicleProfileFor(const Vehicle& v, int format) {
    MetricVehicleProfile p;
    p.format = static_cast<uint8_t>(format);
    if (v.kind == Vehicle::kCar) {
        p.classCode = kNoVehicleClass;
        return p;
    }
    // This format carries only a class byte and a weight in hundredths of a tonne, so 7.5 becomes
    // 750. Height, width and length have no effect on the route here.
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

RouteCommand::RouteCommand() = default;

// Users go before what they use: the readers before textDb_, the search and view before db_, and
// the file last because both databases were opened on it. The flags keep a partly failed Open from
// closing what never opened.
RouteCommand::~RouteCommand() {
    route_.reset();
    readers_.reset();
    if (textDbOpen_) textDb_.Close();
    search_.reset();
    view_.Close();
    if (dbOpen_) db_.Close();
    if (fileOpen_) file_.Close();
}

// Returns an empty string on success and a message otherwise. A directory is taken as the card's
// root, and the map is looked for at a fixed place below it.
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
    // Error 0 in this message means the database opened but gave no header.
    if (err != 0 || !header) return path.string() + ": not a road map (error " + std::to_string(err) + ")";
    NumberMapLayersFor(db_.layers(), *header, false);
    format_ = header->mapType();
    // The file header stores the origin in units of 1e-5 degree, so 1234567 stands for 12.34567
    // degrees.
    SetMapOrigin(file_.header().originLon * 1e-5, file_.header().originLat * 1e-5);
    if ((err = view_.Open(&db_)) != 0)
        return "road levels cannot be opened (error " + std::to_string(err) + ")";
    // The search gets only a raw pointer to these tables, so they must outlive it; LinkSpeedsMps
    // reads them too.
    tables_ = BuildRouteCostTables(nullptr);
    if (!tables_) return "out of memory";
    err = RouteSearch::Create(&db_, 2, tables_.get(), nullptr, nullptr, &search_);
    if (err != 0) return "route search cannot be opened (error " + std::to_string(err) + ")";
    return {};
}

// Returns false and leaves out untouched when no link is found. The first candidate is taken as
// the nearest.
bool RouteCommand::Snap(GeoPoint g, SnappedPoint* out) {
    MapPoint p;
    DegreesToMap(g.lon, g.lat, &p);
    std::vector<WaypointCandidate> found = FindWaypointCandidates(view_, p);
    if (found.empty()) return false;
    const WaypointCandidate& nearest = found.front();
    out->link = LinkRef{nearest.link.column, nearest.link.row, nearest.link.index()};
    out->percent = nearest.percent;
    // Candidates carry a direction each, so one link can appear twice. Bits from all entries for
    // the chosen link are merged, which is why this starts at 0.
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
    // True when some point has candidates beyond its close ones. Otherwise a second pass would
    // only repeat the first search.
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
        // The cost mode is derived from the profile, so the profile must be set first.
        rq->costMode = GetVehicleCostMode(format_, rq->vehicleProfile);
        for (const SnappedPoint& p : points) {
            if (!p.candidates.empty()) {
                rq->waypoints.push_back(WaypointOf(close ? CloseCandidates(p.candidates) : p.candidates));
                continue;
            }
            // Points without a candidate list are described by link, percent and direction bits.
            // Two bits give two candidates at the same percent, and the candidates and values
            // lists must grow in step.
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
        // release() hands the request over, so rq is empty afterwards and each pass has to build
        // its own.
        s.status = search_->RunWithArenas(rq.release(), nullptr, nullptr, &route);
        route_.reset(route);
    }
    if (!route_) return s;
    s.links = route_->linkCount();
    s.timeS = route_->travelTime;
    for (const RouteInstruction& in : route_->instructions) s.lengthM += in.length;
    return s;
}

// Gives one entry per route link, in route order. A link whose tile or factor is unavailable still
// adds a 0, so positions keep matching the links.
std::vector<double> RouteCommand::LinkSpeedsMps() {
    std::vector<double> speeds;
    if (!route_ || !route_->request) return speeds;
    const RouteRequest& rq = *route_->request;
    // Heavy cost modes use the tables two places further on: route type 1 reads table 3 instead of
    // 1.
    const uint32_t* table = tables_->Table(rq.routeType + (IsHeavyCostMode(rq.costMode) ? 2 : 0));
    // A link of L metres takes scale x factor x (L + 1) / 131072 seconds
    // (TimeUnitsToSeconds over the search's time units).
    const double scale = table[kCostTimeScale];
    for (const LinkRef& l : route_->links) {
        double mps = 0;
        if (view_.LoadTile(l.column, l.row) == 0) {
            LinkAttributes a;
            view_.GetLinkAttributes(l.index(), &a);
            // The clamp keeps the level within 0 to 4 for the table index. The top bits of
            // attrByte are passed one higher, so 0x60 gives 3 and is passed as 4.
            const int level = std::clamp(view_.LevelOfLink(l.index()), 0, 4);
            const uint32_t factor =
                table[kCostTimeFactors + FactorIndex(a.attrByte & 1, level, (a.attrByte >> 5) + 1, a.endNodeBits & 3)];
            // Inverts the time formula without its extra metre. With scale 64 and factor 128 the
            // result is 131072 / 8192 = 16 m/s.
            if (factor > 0 && scale > 0) mps = 131072.0 / (scale * factor);
        }
        speeds.push_back(mps);
    }
    return speeds;
}

std::vector<PathPoint> RouteCommand::DrivenPath() {
    std::vector<PathPoint> points;
    if (!route_) return points;
    // Latitude comes first in the result, whereas DegreesToMap takes longitude first.
    for (const RoutePathPoint& p : RouteDrivenPath(view_, *route_)) points.push_back({{p.lat, p.lon}, p.link});
    return points;
}

std::string RouteCommand::GeoJson() { return route_ ? RouteGeoJson(view_, *route_) : std::string(); }

namespace {

// Tile-edge pieces of one road are followed this far for its name.
constexpr int kMaxEdgeSteps = 8;

}  // namespace

// Empty texts are written as "-", so a line always has five tab-separated fields. The numeric part
// needs at most 50 bytes with its terminator and fits head.
std::string TurnListLine(const TurnListEntry& e) {
    char head[64];
    std::snprintf(head, sizeof head, "at_m=%u\tcode=%d\texit=%d", e.atMetres, e.code, e.exit);
    return std::string(head) + "\tref=" + (e.refs.empty() ? "-" : e.refs) + "\tname=" + (e.name.empty() ? "-" : e.name) +
           "\n";
}

std::string RouteCommand::TurnList() {
    if (!route_ || route_->linkCount() == 0) return {};
    if (!readers_) {
        // Road names are decoded through the map's character table, read
        // by a database of its own: the character table's part is wanted
        // for this open only, so that maps without text sections (opened
        // later in the same program) still open.
        search::RegisterCodePagePart();
        NumberMapLayers(textDb_.layers(), 4, false, false, false, false, false, false);
        const int err = textDb_.Open(&file_, 4 << 20);
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        const MapHeader* header = GetMapHeader(&textDb_);
        if (err == 0 && header) {
            textDbOpen_ = true;
            NumberMapLayersFor(textDb_.layers(), *header, false);
        }
        // Created even if the text database did not open, so later calls do not repeat the setup.
        readers_ = std::make_unique<search::MapReaders>();
        if (textDbOpen_) readers_->Open(&textDb_);
    }
    search::MapReaders& rd = *readers_;
    Route& r = *route_;
    const int n = r.linkCount();
    GuidanceInfoLayer* guidance = &rd.guidance;
    std::string out;
    uint32_t at = 0;
    int summed = 0;  // records whose lengths are in at
    for (int i = 0; i < n;) {
        const int rc = ClassifyInstruction(view_, guidance, n - i, &r.links[static_cast<size_t>(i)],
                                           &r.instructions[static_cast<size_t>(i)]);
        const RouteInstruction& in = r.instructions[static_cast<size_t>(i)];
        if (rc != 0) std::fprintf(stderr, "route: junction %d not classified (error %d)\n", i, rc);
        // A manoeuvre may cover several links, as told by aux. The span is at least 1 so that the
        // loop always advances.
        const int span = rc != 0 || in.code == kInstrUnclassified ? 1 : std::max<int>(1, in.aux);
        // Adds lengths up to and including record i, also those skipped by an earlier span. With
        // lengths 100, 50 and 200, a turn at record 1 is reported at 150.
        for (; summed <= i; ++summed) at += r.instructions[static_cast<size_t>(summed)].length;
        if (in.code != 0 && in.code != kInstrUnclassified) {
            TurnListEntry e;
            e.atMetres = at;
            e.code = in.code;
            if (in.code == kInstrRoundaboutEnter) {
                // Counting starts at 1 and adds one for each inside record within the span, so two
                // of them mean exit 3.
                e.exit = 1;
                for (int k = i + 1; k < i + span && k < n; ++k)
                    e.exit += r.instructions[static_cast<size_t>(k)].code == kInstrRoundaboutInside;
            }
            // The texts belong to the road taken after the manoeuvre: record 2 with span 3 looks
            // at link 5.
            if (in.code != kInstrDestination && i + span < n) RoadTexts(r.links[static_cast<size_t>(i + span)], &e);
            out += TurnListLine(e);
        }
        if (in.code == kInstrDestination) break;
        // A long span is cut to the last record so that it still gets classified: with 10 records,
        // record 8 and span 4 lead to 9. From the last record the loop ends.
        i = i < n - 1 ? std::min(i + span, n - 1) : n;
    }
    return out;
}

// Fills the name and refs of e and leaves them empty where nothing can be read. It needs readers_,
// which TurnList creates before calling it.
void RouteCommand::RoadTexts(const LinkRef& taken, TurnListEntry* e) {
    search::MapReaders& rd = *readers_;
    LinkRef link = taken;
    // A piece cut off at a tile edge may carry no names of its own: the
    // road's names are where it goes on.
    for (int step = 0; step < kMaxEdgeSteps; ++step) {
        if (rd.linkNames.LoadTile(link) == 0 && rd.linkNames.CountNames(link.index()) > 0) break;
        LinkStepRecord rec;
        // Only a step with armCount 0 is followed, through arms[0]. Anything else gives up without
        // texts.
        if (view_.LoadTile(link.column, link.row) != 0 || view_.NextRoadLink(link.word, true, &rec) != 0 ||
            rec.armCount != 0)
            return;
        link = LinkRef{rec.column, rec.row, rec.arms[0]};
    }
    // The loop can run out of steps right after moving to a new link, whose tile is then not
    // loaded yet.
    if (rd.linkNames.LoadTile(link) != 0) return;
    const int64_t id = GetLinkNameId(rd.linkNames, link, std::max<int>(rd.linkNames.maxNames(), 1), true);
    // The id is 64 bits wide so that negative values can be told apart before the cast. Class 1
    // texts are kept out of the name because they go to refs below.
    if (id >= 0 && id != kNoNameId && rd.roadNames.ReadAt(static_cast<uint32_t>(id)) == 0 &&
        rd.roadNames.nameClass() != 1)
        e->name = Utf16ToUtf8String(rd.roadNames.Text());
    // The lookups above were given the same reader, so the link's tile is loaded again before its
    // names are listed.
    if (rd.linkNames.LoadTile(link) != 0) return;
    std::vector<LinkName> names(static_cast<size_t>(std::max<int>(rd.linkNames.CountNames(link.index()), 1)));
    const int count = rd.linkNames.GetNames(link.index(), names.data(), static_cast<int>(names.size()));
    for (int k = 0; k < count; ++k) {
        const LinkName& name = names[static_cast<size_t>(k)];
        if (name.label || name.id == kNoNameId || rd.roadNames.ReadAt(name.id) != 0) continue;
        if (rd.roadNames.nameClass() != 1) continue;
        // Several refs are joined in stored order, giving for example "A1;E35".
        if (!e->refs.empty()) e->refs += ';';
        e->refs += Utf16ToUtf8String(rd.roadNames.Text());
    }
}

}  // namespace nav::route
