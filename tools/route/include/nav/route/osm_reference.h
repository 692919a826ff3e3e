// A second reference for the routing check, taken from the OpenStreetMap
// extract a card was built from rather than from the card: the drivable
// ways (read by the card builder's own reader, so that access, one-way and
// vehicle rules are the same), joined wherever ways share a node, with the
// turn restrictions of their relations (no_* and only_* over a via node),
// and the shortest path by length between two points.
//
// It knows nothing of tiles, levels, link sequences or the card's turn
// tables, so a pair it connects and the card does not, or a route far
// longer than its path, points at a way or a turn the card lost.
//
// Conservative where the card is lenient, so that it never claims a way
// the card may rightly refuse: a U-turn only at a dead end, roads closed
// by the clock never, and roads for access only (private, destination)
// only at the ends of a path, never as a short cut between through roads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/route/route_command.h"

namespace nav::route {

class OsmReference {
public:
    OsmReference();
    ~OsmReference();
    OsmReference(const OsmReference&) = delete;
    OsmReference& operator=(const OsmReference&) = delete;

    // Reads the extract (.osm, .osm.pbf, .osm.bz2). Empty on success, else
    // the reason.
    std::string Open(const std::string& osmFile, const Vehicle& vehicle = {});
    size_t segmentCount() const;

    // The shortest path by length from one point to the other, each taken
    // onto the ways nearest to it (every way within a metre and a half of
    // the nearest, so that a point on a junction node may leave by any of
    // its arms): its metres and, when asked, its points. False when the
    // ways do not connect them or no way lies within 100 m of a point.
    bool Shortest(GeoPoint from, GeoPoint to, double* metres, std::vector<GeoPoint>* path = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav::route
