// The objects of an OpenStreetMap extract that may become points: nodes,
// ways (at the centre of their outline) and multipolygons (at the centre
// of their area) that a caller's test keeps. The card's point layer and
// the point-of-interest sets are made from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_roads.h"

namespace nav::cardbuilder {

enum class OsmObjectKind : uint8_t { kNode, kWay, kRelation };

struct OsmPoint {
    OsmObjectKind kind = OsmObjectKind::kNode;
    int64_t id = 0;
    int32_t lon = 0, lat = 0;  // 1e-5 degree
    TagList tags;              // all of the object's tags
};

struct OsmPointSet {
    std::vector<OsmPoint> points;  // nodes, then ways, then relations, each by id
};

// Which objects to keep: keys lists every key whose presence can make an
// object kept (multipolygons are assembled only for objects with one of
// them); keep decides on the object's tags.
struct OsmPointFilter {
    std::vector<std::string> keys;
    std::function<bool(const TagList&)> keep;
};

// Reads the kept objects of the extract (two passes over the file). An
// open way stands at the middle of its length, a closed one at the
// centre of its area, a multipolygon at the centre of its outer rings
// less the inner ones. False with a message.
bool ReadOsmPoints(const std::string& path, const OsmPointFilter& filter, OsmPointSet* out, std::string* error);

// The centre of a polygon's area (1e-5 degree; the ring closed or not);
// the mean of its points when its area is 0. False for an empty ring.
bool RingCentre(const std::vector<std::pair<int32_t, int32_t>>& ring, double* lon, double* lat, double* area);

}  // namespace nav::cardbuilder
