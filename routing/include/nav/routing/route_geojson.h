// The path a route drives, in degrees, and the GeoJSON feature that the
// route tool and the program's script step both write for it.
#pragma once

#include <string>
#include <vector>

#include "nav/routing/route.h"

namespace nav {

class RoadView;

// A point of the driven path and the index of its route link.
struct RoutePathPoint {
    double lat = 0;
    double lon = 0;
    int link = 0;
};

// The route's links in driving order, the first from the origin's place on
// it and the last up to the destination's (as the request's waypoint
// values give them). Empty without a request or links; a link whose tile
// does not load is left out.
std::vector<RoutePathPoint> RouteDrivenPath(RoadView& view, const Route& route);

// One GeoJSON Feature: a LineString of the driven path, with the route's
// length in metres (the instructions' lengths), its time in seconds and
// its link count as properties; a newline ends it.
std::string RouteGeoJson(RoadView& view, const Route& route);

}  // namespace nav
