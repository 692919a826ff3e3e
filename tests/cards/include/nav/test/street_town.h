// A generated town for the street table: a grid of named streets in two
// countries, each of one municipality, with house numbers on both sides
// (plain, lettered, "5-7", one read by its leading number), odd, even and
// all interpolation ways, a street cut by a tile edge, one street running
// from one country into the other, and an address whose street does not
// exist, and points of interest along the streets. Links are at most 300
// m long.
#pragma once

#include <string>
#include <vector>

#include "nav/test/osm_scenario.h"

namespace nav::test {

struct TownAddress {
    std::string street;
    std::string tagged;  // addr:housenumber as tagged
    std::string typed;   // what a driver types for it ("" none)
    LonLat point;
};

struct TownStreet {
    std::string name;
    std::vector<LonLat> points;  // the way, in its direction
    std::string postcode;        // its postal_code, "" none
};

// A point of interest of the town: a node, a closed way or a multipolygon
// standing at point.
struct TownPoint {
    enum Kind { kNode, kWay, kRelation } kind = kNode;
    std::vector<std::pair<std::string, std::string>> tags;
    LonLat point;
};

struct StreetTown {
    std::vector<TownStreet> streets;
    std::vector<TownAddress> addresses;  // every tagged address
    // The numbers the interpolation ways give between their end nodes,
    // at their share of the way.
    std::vector<TownAddress> interpolated;
    // Restaurants, a hotel, a fuel station, a campsite (a closed way), a
    // museum (a multipolygon), an unnamed car park and a cafe beyond the
    // roads' tiles.
    std::vector<TownPoint> points;
    std::string osm;  // the OSM XML
};

StreetTown MakeStreetTown();

}  // namespace nav::test
