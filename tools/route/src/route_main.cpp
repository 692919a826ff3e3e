// route CARD FROM TO [VIA...] [--profile car|caravan|truck --height M
//       --width M --length M --weight T] [--geojson FILE] [--instructions]
//
// Calculates a route on a card from FROM over the VIA points to TO (each
// lat,lon in degrees, snapped to the nearest road link) and prints
//   status=<code> length_m=<metres> time_s=<seconds> links=<count>
// With --instructions the turn list follows, one TAB-separated line per
// manoeuvre (the last one the destination, code 30):
//   at_m=<metres from the start> code=<instruction code> exit=<roundabout
//   exit, else 0> ref=<road numbers|-> name=<name of the road taken|->
// With --nmea FILE it writes a receiver's log of driving the route: a GGA
// and an RMC sentence a second from the route's start to its destination,
// at the speeds the route's travel time assumes on each road (--kmh N: N
// km/h throughout), the first fix at --start (default 2026-06-14T08:00:00Z,
// so that runs repeat).
//
// route --check CARD N SEED [--at link|node|near] [--osm FILE] [--verbose]
//
// Routes N random pairs of road points by the search and by an exact
// reference over the card's whole road graph (points inside links, or
// exactly on nodes where links meet, or a few metres beside them, snapped
// as the route command snaps) and prints
//   pairs= routed= reference_routed= within_1.35= worst_ratio= illegal=
// With --osm FILE (the extract the card was built from) each pair is also
// routed over the extract's own ways, shortest by length, and the line
// goes on with
//   osm_routed= osm_only= over_osm_1.35= worst_osm_ratio=
// osm_only counting the pairs the extract connects and the card does not,
// over_osm those whose shortest path over the card (its every rule kept)
// is longer than 1.35 x the extract's: a way or a turn the card lost. (The
// route itself is not held to the shortest path: the search weighs the
// roads by their class.)
// (--verbose: also every pair that missed). Exit 0 when every pair with a
// path got a route, none broke a rule, at least 95 % of the routes lie
// within 1.35 x the reference cost, and with --osm both counts are 0.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/drivesim/drive.h"
#include "nav/route/route_check.h"
#include "nav/route/route_command.h"
#include "nav/route/osm_reference.h"

namespace {

int Usage() {
    std::fputs(
        "usage: route CARD FROM TO [VIA...] [--profile car|caravan|truck] [--height M]\n"
        "             [--width M] [--length M] [--weight T] [--geojson FILE]\n"
        "             [--instructions] [--nmea FILE [--kmh N] [--start YYYY-MM-DDTHH:MM:SSZ]]\n"
        "  CARD      a card folder as mkcard writes it (or its navimap.zfs)\n"
        "  FROM, TO  lat,lon in degrees; VIA points are visited in the order given\n"
        "  --geojson writes the path as a GeoJSON LineString feature\n"
        "  --instructions prints the turn list after the summary: per manoeuvre\n"
        "            at_m= code= exit= ref= name= (TAB-separated; code 30 last)\n"
        "  --nmea    writes a 1 Hz GGA + RMC drive along the route at its road speeds\n"
        "            (--kmh N: at N km/h), the first fix at --start (UTC; default\n"
        "            2026-06-14T08:00:00Z)\n"
        "       route --check CARD N SEED [--at link|node|near] [--osm FILE] [--verbose]\n"
        "  routes N random pairs by the search and by an exact reference; the\n"
        "  points lie inside links, on nodes or a few metres from nodes\n"
        "  --osm     also routes them over the ways of FILE, the OpenStreetMap\n"
        "            extract the card was built from (shortest by length), and\n"
        "            counts the pairs it connects and the card does not\n"
        "            (osm_only=) and those whose shortest path over the card is\n"
        "            over 1.35 x its own (over_osm_1.35=)\n",
        stderr);
    return 2;
}

bool ParsePoint(const std::string& s, nav::route::GeoPoint* out) {
    char extra = 0;
    return std::sscanf(s.c_str(), "%lf,%lf%c", &out->lat, &out->lon, &extra) == 2 &&
           out->lat >= -90 && out->lat <= 90 && out->lon >= -180 && out->lon <= 180;
}

bool ParseNumber(const char* s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s, &end);
    return end != s && *end == 0 && *out >= 0;
}

// YYYY-MM-DDTHH:MM:SSZ as Unix seconds; false for anything else (a day
// the month does not have included).
bool ParseStart(const std::string& s, int64_t* out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
    if (s.size() != 20 || std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &se, &used) != 6 ||
        used != 20)
        return false;
    for (size_t k = 0; k < s.size(); ++k) {
        const bool separator = k == 4 || k == 7 || k == 10 || k == 13 || k == 16 || k == 19;
        if (!separator && (s[k] < '0' || s[k] > '9')) return false;
    }
    if (y < 1970) return false;
    nav::CalendarRecord r;
    r.year = y - 1900;
    r.month = mo - 1;
    r.monthDay = d;
    r.hour = h;
    r.minute = mi;
    r.second = se;
    const int64_t t = nav::MakeUnixTime(r);
    if (t < 0) return false;
    *out = t;
    return true;
}

// The route's driven path at its link speeds (or kmh throughout) as one
// fix a second, written to file. Empty on success, else the reason.
std::string WriteDrive(nav::route::RouteCommand& cmd, const nav::route::RouteSummary& s, double kmh,
                       int64_t startUtc, const std::string& file) {
    const std::vector<nav::route::PathPoint> points = cmd.DrivenPath();
    if (points.size() < 2) return "the route is too short to drive";
    const std::vector<double> linkMps = cmd.LinkSpeedsMps();
    // Where the tables give no speed, the route's average.
    const double average = s.timeS > 0 && s.lengthM > 0 ? double(s.lengthM) / s.timeS : 50 / 3.6;
    nav::drivesim::DrivePath path;
    for (size_t k = 0; k < points.size(); ++k) {
        path.points.push_back({points[k].where.lon, points[k].where.lat});
        if (k == 0) continue;
        const size_t link = static_cast<size_t>(points[k].link);
        double mps = kmh > 0 ? kmh / 3.6 : link < linkMps.size() ? linkMps[link] : 0;
        if (mps <= 0) mps = average;
        path.speedMps.push_back(mps);
    }
    nav::drivesim::FixOptions options;
    // The generator draws an error for every fix; this one is far below
    // what the sentences' digits carry, so the log follows the road.
    options.noise = nav::drivesim::Noise{1e-9, 0};
    options.startUtc = startUtc;
    const std::string log = nav::drivesim::NmeaLog(nav::drivesim::DriveFixes(path, options));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << log;
    out.close();
    if (!out) return "cannot write " + file;
    return {};
}

int Check(int argc, char** argv) {
    bool verbose = false;
    std::string osmFile;
    nav::route::Placement placement = nav::route::Placement::kOnLink;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose") {
            verbose = true;
        } else if (a == "--osm" && i + 1 < argc) {
            osmFile = argv[++i];
        } else if (a == "--at" && i + 1 < argc) {
            const std::string at = argv[++i];
            if (at == "link") placement = nav::route::Placement::kOnLink;
            else if (at == "node") placement = nav::route::Placement::kAtNode;
            else if (at == "near") placement = nav::route::Placement::kNearNode;
            else return Usage();
        } else if (a.rfind("--", 0) == 0) {
            return Usage();
        } else {
            args.push_back(a);
        }
    }
    char* end = nullptr;
    if (args.size() != 3) return Usage();
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (*end != 0 || n < 1 || n > 1000000) return Usage();
    const unsigned long seed = std::strtoul(args[2].c_str(), &end, 10);
    if (*end != 0) return Usage();
    nav::route::RouteCheck check;
    const std::string error = check.Open(args[0]);
    if (!error.empty()) {
        std::fprintf(stderr, "route: %s\n", error.c_str());
        return 1;
    }
    nav::route::OsmReference osm;
    if (!osmFile.empty()) {
        const std::string osmError = osm.Open(osmFile);
        if (!osmError.empty()) {
            std::fprintf(stderr, "route: %s\n", osmError.c_str());
            return 1;
        }
        check.SetOsmReference(&osm);
    }
    const nav::route::RouteCheckSummary s = check.Run(static_cast<int>(n), static_cast<uint32_t>(seed), placement);
    if (verbose) nav::route::PrintCheckMisses(s, stdout);
    std::printf("%s\n", nav::route::FormatCheckSummary(s).c_str());
    const bool ok = s.routed == s.referenceRouted && s.illegal == 0 && s.within * 100 >= s.routed * 95 &&
                    s.osmOnly == 0 && s.overOsm == 0;
    return ok ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--check") return Check(argc, argv);
    using nav::route::Vehicle;
    std::vector<std::string> positional;
    Vehicle vehicle;
    std::string geojson;
    std::string nmea;
    double kmh = 0;
    bool kmhGiven = false;
    bool startGiven = false;
    int64_t startUtc = nav::drivesim::FixOptions().startUtc;
    bool instructions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        if (a == "--instructions") {
            instructions = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--profile") {
            const std::string p = v;
            if (p == "car") vehicle.kind = Vehicle::kCar;
            else if (p == "caravan") vehicle.kind = Vehicle::kCaravan;
            else if (p == "truck") vehicle.kind = Vehicle::kTruck;
            else return Usage();
        } else if (a == "--geojson") {
            geojson = v;
        } else if (a == "--nmea") {
            nmea = v;
        } else if (a == "--kmh") {
            if (!ParseNumber(v, &kmh) || kmh <= 0 || kmh > 300) {
                std::fprintf(stderr, "route: --kmh takes a speed above 0 and at most 300 km/h, not '%s'\n", v);
                return 2;
            }
            kmhGiven = true;
        } else if (a == "--start") {
            if (!ParseStart(v, &startUtc)) {
                std::fprintf(stderr, "route: --start takes a UTC time as YYYY-MM-DDTHH:MM:SSZ, not '%s'\n", v);
                return 2;
            }
            startGiven = true;
        } else {
            double* target = a == "--height" ? &vehicle.heightM
                             : a == "--width" ? &vehicle.widthM
                             : a == "--length" ? &vehicle.lengthM
                             : a == "--weight" ? &vehicle.weightT
                                               : nullptr;
            if (!target || !ParseNumber(v, target)) return Usage();
        }
    }
    if (positional.size() < 3) return Usage();
    if (nmea.empty() && (kmhGiven || startGiven)) {
        std::fputs("route: --kmh and --start go with --nmea FILE\n", stderr);
        return 2;
    }
    // FROM TO [VIA...]: the route runs FROM, the vias, then TO.
    std::vector<nav::route::GeoPoint> geo(positional.size() - 1);
    for (size_t k = 1; k < positional.size(); ++k)
        if (!ParsePoint(positional[k], &geo[k - 1])) return Usage();
    std::vector<nav::route::GeoPoint> ordered;
    ordered.push_back(geo[0]);
    for (size_t k = 2; k < geo.size(); ++k) ordered.push_back(geo[k]);
    ordered.push_back(geo[1]);

    nav::route::RouteCommand cmd;
    const std::string error = cmd.Open(positional[0]);
    if (!error.empty()) {
        std::fprintf(stderr, "route: %s\n", error.c_str());
        return 1;
    }
    std::vector<nav::route::SnappedPoint> snapped(ordered.size());
    for (size_t k = 0; k < ordered.size(); ++k) {
        if (!cmd.Snap(ordered[k], &snapped[k])) {
            std::fprintf(stderr, "route: no road near %.6f,%.6f\n", ordered[k].lat, ordered[k].lon);
            return 1;
        }
    }
    const nav::route::RouteSummary s = cmd.Run(snapped, vehicle);
    std::printf("status=%d length_m=%u time_s=%u links=%d\n", s.status, s.lengthM, s.timeS, s.links);
    if (instructions) std::fputs(cmd.TurnList().c_str(), stdout);
    if (!geojson.empty()) {
        std::ofstream out(geojson, std::ios::binary | std::ios::trunc);
        out << cmd.GeoJson();
        if (!out) {
            std::fprintf(stderr, "route: cannot write %s\n", geojson.c_str());
            return 1;
        }
    }
    if (!nmea.empty() && s.status == 0) {
        const std::string error = WriteDrive(cmd, s, kmh, startUtc, nmea);
        if (!error.empty()) {
            std::fprintf(stderr, "route: %s\n", error.c_str());
            return 1;
        }
    }
    return s.status == 0 ? 0 : 3;
}
