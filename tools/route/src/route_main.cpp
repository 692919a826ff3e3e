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
//
// route --check CARD N SEED [--at link|node|near] [--verbose]
//
// Routes N random pairs of road points by the search and by an exact
// reference over the card's whole road graph (points inside links, or
// exactly on nodes where links meet, or a few metres beside them, snapped
// as the route command snaps) and prints
//   pairs= routed= reference_routed= within_1.35= worst_ratio= illegal=
// (--verbose: also every pair that missed). Exit 0 when every pair with a
// path got a route, none broke a rule, and at least 95 % of the routes
// lie within 1.35 x the reference cost.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "nav/route/route_check.h"
#include "nav/route/route_command.h"

namespace {

int Usage() {
    std::fputs(
        "usage: route CARD FROM TO [VIA...] [--profile car|caravan|truck] [--height M]\n"
        "             [--width M] [--length M] [--weight T] [--geojson FILE]\n"
        "             [--instructions]\n"
        "  CARD      a card folder as mkcard writes it (or its navimap.zfs)\n"
        "  FROM, TO  lat,lon in degrees; VIA points are visited in the order given\n"
        "  --geojson writes the path as a GeoJSON LineString feature\n"
        "  --instructions prints the turn list after the summary: per manoeuvre\n"
        "            at_m= code= exit= ref= name= (TAB-separated; code 30 last)\n"
        "       route --check CARD N SEED [--at link|node|near] [--verbose]\n"
        "  routes N random pairs by the search and by an exact reference; the\n"
        "  points lie inside links, on nodes or a few metres from nodes\n",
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

int Check(int argc, char** argv) {
    bool verbose = false;
    nav::route::Placement placement = nav::route::Placement::kOnLink;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose") {
            verbose = true;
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
    const nav::route::RouteCheckSummary s = check.Run(static_cast<int>(n), static_cast<uint32_t>(seed), placement);
    if (verbose) nav::route::PrintCheckMisses(s, stdout);
    std::printf("%s\n", nav::route::FormatCheckSummary(s).c_str());
    const bool ok = s.routed == s.referenceRouted && s.illegal == 0 && s.within * 100 >= s.routed * 95;
    return ok ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--check") return Check(argc, argv);
    using nav::route::Vehicle;
    std::vector<std::string> positional;
    Vehicle vehicle;
    std::string geojson;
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
    return s.status == 0 ? 0 : 3;
}
