// A generated town for the street table: a grid of named streets in two
// countries, each of one municipality, with house numbers on both sides
// (plain, lettered, "5-7", one read by its leading number), odd, even and
// all interpolation ways, a street cut by a tile edge, one street running
// from one country into the other, and an address whose street does not
// exist. Links are at most 300 m long.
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

struct StreetTown {
    std::vector<TownStreet> streets;
    std::vector<TownAddress> addresses;  // every tagged address
    // The numbers the interpolation ways give between their end nodes,
    // at their share of the way.
    std::vector<TownAddress> interpolated;
    std::string osm;  // the OSM XML
};

StreetTown MakeStreetTown();

}  // namespace nav::test
