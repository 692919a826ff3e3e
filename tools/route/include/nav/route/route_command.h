// The route command's work: opens a card, snaps points given in degrees to
// the nearest road links, calculates the route with the route search and
// describes it (summary line, GeoJSON line string).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nav/userdata/settings.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_search.h"
#include "nav/routing/waypoint_candidates.h"

namespace nav::search {
struct MapReaders;
}

namespace nav::route {

struct GeoPoint {
    double lat = 0;
    double lon = 0;
};

// Vehicle of the command line: dimensions in metres, weight in tonnes
// (0 = not given).
struct Vehicle {
    enum Kind { kCar, kCaravan, kTruck } kind = kCar;
    double heightM = 0, widthM = 0, lengthM = 0, weightT = 0;
};

// A road position: the nearest link (no direction) and the percent from
// its start node, with the travel directions the link allows; and every
// candidate of the waypoint there (the nearest link among them), which is
// what a route starts from or arrives on. A point with no candidates
// stands for its nearest link alone.
struct SnappedPoint {
    LinkRef link;
    int32_t percent = 0;
    uint16_t directions = 0;
    double metres = 0;  // from the point to the nearest link
    std::vector<WaypointCandidate> candidates;
};

// A point of the driven path and the index of its route link.
struct PathPoint {
    GeoPoint where;
    int link = 0;
};

struct RouteSummary {
    int status = 0;
    uint32_t lengthM = 0;
    uint32_t timeS = 0;
    int links = 0;
};

struct TurnListEntry;

class RouteCommand {
public:
    RouteCommand();
    ~RouteCommand();
    RouteCommand(const RouteCommand&) = delete;
    RouteCommand& operator=(const RouteCommand&) = delete;

    // CARD is a card folder (tavrin/db/navimap.zfs inside) or the map file.
    // Empty string on success, else the reason.
    std::string Open(const std::string& card);
    // The waypoint's candidates around the point (FindWaypointCandidates).
    // False when no road lies in the tiles around the point.
    bool Snap(GeoPoint p, SnappedPoint* out);
    // Calculates from the first point over the others to the last, from
    // and to each point's close candidates (CloseCandidates) and, when they
    // give no route, from and to all of them. The route stays held by the
    // command.
    RouteSummary Run(const std::vector<SnappedPoint>& points, const Vehicle& vehicle);
    const Route* route() const { return route_.get(); }
    // The command's road view (its current tile changes with every use).
    RoadView& view() { return view_; }
    // The driven path, from the start point to the destination point in
    // driving order (no point twice in a row); empty without a route.
    std::vector<PathPoint> DrivenPath();
    // The speed in metres per second the route's travel time assumes on
    // each of its links (the route cost tables' time factor for the
    // link's class, level and importance); empty without a route.
    std::vector<double> LinkSpeedsMps();
    // The driven path as a GeoJSON feature with a LineString.
    std::string GeoJson();
    // The turn list of the route: one line per manoeuvre, the last the
    // destination (see TurnListLine). Classifies the records it reaches.
    std::string TurnList();

private:
    void RoadTexts(const LinkRef& taken, TurnListEntry* e);

    ContainerFile file_{1};
    bool fileOpen_ = false;
    MapDb db_;
    bool dbOpen_ = false;
    RoadView view_;
    std::unique_ptr<RouteCostTables> tables_;
    std::unique_ptr<RouteSearch> search_;
    int format_ = 0;
    RoutePtr route_;
    MapDb textDb_;  // the turn list's names, with the character table
    bool textDbOpen_ = false;
    std::unique_ptr<search::MapReaders> readers_;
};

// One manoeuvre of the turn list: metres from the start to the junction,
// the code, the roundabout exit and the road taken (UTF-8, empty none).
struct TurnListEntry {
    uint32_t atMetres = 0;
    int code = 0;
    int exit = 0;
    std::string refs;
    std::string name;
};
// at_m=  code=  exit=  ref=  name=  (TAB-separated, "-" for none)
std::string TurnListLine(const TurnListEntry& e);

// The MetricVehicleProfile of the command-line vehicle for a map of the
// given restriction format, and its cost mode.
MetricVehicleProfile VehicleProfileFor(const Vehicle& v, int format);

}  // namespace nav::route
