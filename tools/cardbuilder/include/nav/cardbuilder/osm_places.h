// What an OpenStreetMap extract says about places beyond its roads:
// administrative boundaries (admin_level 2 and 4 to 10, assembled into
// areas), postcode areas (boundary=postal_code), place nodes, and nodes
// carrying TMC location codes. Together
// with the roads' own tags they make the card's text layers.
#pragma once

#include <cstdint>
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

struct OsmArea {
    int64_t id = 0;       // relation id (or way id)
    int adminLevel = 0;   // 2, 4 .. 10
    TagList tags;         // names and ISO codes
    std::vector<OsmPolygon> polygons;
};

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
};

struct OsmPlaceSet {
    std::vector<OsmArea> areas;
    std::vector<OsmArea> postcodeAreas;  // level 0, tags with the code
    std::vector<OsmPlaceNode> placeNodes;
    std::vector<OsmTmcNode> tmcNodes;
    size_t boundariesSeen = 0;     // boundary relations of the levels read
    size_t boundariesSkipped = 0;  // of those, not assembled into an area
};

// Reads the extract's places (two passes over the file). False with a
// message.
bool ReadOsmPlaces(const std::string& path, OsmPlaceSet* out, std::string* error);

}  // namespace nav::cardbuilder
