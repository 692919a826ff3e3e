// The golf courses of an OpenStreetMap extract, as golf.db holds them.
//
// A course is a leisure=golf_course area (closed way or multipolygon);
// what lies inside it (a vertex or point within its outline) belongs to
// it: golf=clubhouse, golf=tee (tee=white|yellow|blue|red|green|black),
// golf=hole ways with a numeric ref, golf=green areas with golf=pin nodes,
// golf=bunker, golf=water_hazard, golf=lateral_water_hazard and
// natural=water. Holes follow their ways from the tee end to the green;
// hazards go to the nearest hole within 50 m, crossed ones at their entry
// (and, for water, exit) point, the others at their outline point nearest
// the way, on its left or right; turns of a hole's way over 20 degrees
// become doglegs. Distances are metres (DU "M").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/golf_db_writer.h"

namespace nav::cardbuilder {

// One tagged object of the extract that golf.db may use.
struct OsmGolfFeature {
    enum class Shape { kPoint, kLine, kArea };
    Shape shape = Shape::kPoint;
    int64_t id = 0;
    bool relation = false;
    std::vector<std::pair<std::string, std::string>> tags;
    // A point: one ring of one point; a line: one ring, open; an area:
    // its closed rings, outer and inner (inside by the even-odd rule).
    std::vector<std::vector<GolfDbPoint>> rings;
    const std::string* Tag(const char* key) const;
};

struct OsmGolfSet {
    std::vector<OsmGolfFeature> features;
};

// Reads the extract's golf objects and natural=water areas (three passes:
// relations, ways, nodes). False with a message.
bool ReadOsmGolf(const std::string& path, OsmGolfSet* out, std::string* error);

// The courses in the order of their areas in the set; none when the set
// holds no course.
std::vector<GolfDbCourse> BuildGolfCourses(const OsmGolfSet& set);

}  // namespace nav::cardbuilder
