// What an OpenStreetMap extract says about places beyond its roads:
// administrative boundaries (admin_level 2 and 4 to 10, assembled into
// areas), postcode areas (boundary=postal_code), place nodes, nodes
// carrying TMC location codes, and addresses (addr:housenumber on nodes
// and buildings, addr:interpolation ways). Together
// with the roads' own tags they make the card's text layers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/osm_roads.h"

namespace nav::cardbuilder {

// The value of a key, or "" when absent.
const std::string& TagValue(const TagList& tags, const std::string& key);

// A polygon in 1e-5 degree: outer rings with their inner rings.
struct OsmRing {
    std::vector<std::pair<int32_t, int32_t>> points;  // lon, lat; closed
};
struct OsmPolygon {
    OsmRing outer;
    std::vector<OsmRing> inners;
};

// The box around the outer rings of polygons, in 1e-5 degree; false (and
// the box untouched) when they hold no point.
struct OsmBox {
    int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
};
bool OuterBox(const std::vector<OsmPolygon>& polygons, OsmBox* box);

struct OsmArea {
    int64_t id = 0;       // relation id (or way id)
    int adminLevel = 0;   // 2, 4 .. 10
    TagList tags;         // names and ISO codes
    std::vector<OsmPolygon> polygons;
};

// Whether a point (1e-5 degree) lies inside an outer ring of the polygons
// and in none of that polygon's holes.
bool PolygonsContain(const std::vector<OsmPolygon>& polygons, int32_t lon, int32_t lat);

struct OsmPlaceNode {
    int64_t id = 0;
    int32_t lon = 0, lat = 0;
    std::string place;    // city, town, village, hamlet, suburb, ...
    TagList tags;
};

struct OsmTmcNode {
    int64_t id = 0;
    int32_t lon = 0, lat = 0;
    TagList tags;         // the TMC:* tags and the names
    // A node member of a TMC relation (type=TMC) carries the relation's
    // tags, with the member's role (positive, negative, both) as its
    // Direction; 0 for a node tagged itself.
    int64_t relation = 0;
};

// A TMC relation (type=TMC) with way members: a road or segment.
struct OsmTmcRelation {
    int64_t id = 0;
    TagList tags;
    std::vector<int64_t> ways;
};

// An address's postcode (addr:postcode of a node, or of a way at the
// middle of its nodes), in 1e-5 degree.
struct OsmPostcodePoint {
    std::string code;
    int32_t lon = 0, lat = 0;
};

// An address: a node, or a closed way (a building) at the centre of its
// outline, carrying addr:housenumber.
struct OsmAddress {
    std::string number;  // addr:housenumber as tagged
    std::string street;  // addr:street, "" when it has none
    std::string postcode;  // addr:postcode as tagged, "" none
    bool place = false;  // carries addr:place
    int32_t lon = 0, lat = 0;
};

// An addr:interpolation way (odd, even or all): its located points and,
// in order along it, the points that are addresses (their numbers give
// the numbers between).
struct OsmInterpolation {
    int64_t id = 0;
    std::string kind;    // odd, even, all
    std::string street;  // the way's addr:street, else that of its numbered nodes
    std::vector<std::pair<int32_t, int32_t>> points;  // lon, lat
    std::vector<std::pair<size_t, size_t>> numbered;  // point index, address index
};

struct OsmPlaceSet {
    std::vector<OsmArea> areas;
    std::vector<OsmArea> postcodeAreas;  // level 0, tags with the code
    std::vector<OsmPostcodePoint> addressPostcodes;
    std::vector<OsmPlaceNode> placeNodes;
    std::vector<OsmTmcNode> tmcNodes;
    std::vector<OsmTmcRelation> tmcRelations;
    std::vector<OsmAddress> addresses;
    std::vector<OsmInterpolation> interpolations;
    size_t interpolationsSkipped = 0;  // alphabetic and other kinds
    size_t boundariesSeen = 0;     // boundary relations of the levels read
    size_t boundariesSkipped = 0;  // of those, not assembled into an area
    // How often each country (ISO 3166-1 alpha-2, lower case) is named by
    // the extract's places, areas and addresses: country_code and
    // is_in:country_code, the country part of ISO3166-2, addr:country.
    std::map<std::string, size_t> countryMentions;
    // Country boundaries (admin_level=2 relations with an ISO3166-1 code)
    // and how many of their member ways the extract holds: one cut at the
    // extract's edge does not close into an area but still tells the
    // country it was cut for.
    struct CountryBoundary {
        std::string code;  // lower case
        size_t ways = 0;
        size_t present = 0;
    };
    std::vector<CountryBoundary> countryBoundaries;
};

// Reads the extract's places (two passes over the file). False with a
// message.
bool ReadOsmPlaces(const std::string& path, OsmPlaceSet* out, std::string* error);

// The country of the extract (ISO 3166-1 alpha-2, lower case): of the
// country boundaries (admin_level=2 with an ISO3166-1 code) the one that
// holds most of the roads; else, of those cut at the extract's edge, the
// one with the largest share (at least half) of its ways in the extract;
// else the country the places, areas and addresses name most often; ""
// when the extract does not tell.
std::string ExtractCountry(const OsmPlaceSet& places, const OsmRoadSet& roads);

// Whether a point (1e-5 degree) lies in the country `code` (ISO 3166-1
// alpha-2, lower case): inside its boundary where the extract holds it as
// an area; without one, everywhere when it is the extract's own country
// (`extractCountry`, as ExtractCountry tells it) and nowhere otherwise.
// The test refers to `places`, which must outlive it.
std::function<bool(int32_t lon, int32_t lat)> CountryTest(const OsmPlaceSet& places, const std::string& code,
                                                          const std::string& extractCountry);

}  // namespace nav::cardbuilder
