// Scenarios for the map matcher: small road maps written as OSM XML (for
// the card builder), and drives along known paths turned into NMEA logs
// with seeded noise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tile_grid.h"

namespace nav::test {

struct LonLat {
    double lon = 0;
    double lat = 0;
};

// Metres east and north of a base point, to degrees (flat-earth, fine for
// a few kilometres).
LonLat Offset(LonLat base, double eastM, double northM);

struct OsmWay {
    std::vector<LonLat> points;  // equal points are one shared node
    std::string highway = "primary";
    bool oneway = false;
};

// The .osm XML of the ways.
std::string OsmXml(const std::vector<OsmWay>& ways);

// A drive along a path at a speed, one fix a second.
struct Drive {
    std::vector<LonLat> path;
    double speedMps = 14;
    double noiseM = 10;  // RMS horizontal error; Gaussian per axis
    // Correlation of the error from one fix to the next. A receiver's
    // error wanders slowly (it is mostly atmosphere and satellite
    // geometry), so consecutive fixes share most of it; 0 is white noise.
    double noiseCorrelation = 0.9;
    uint32_t seed = 1;
    // Seconds to stand still after this many metres (drifting fixes,
    // speed 0); none when standSeconds is 0.
    double standAtM = 0;
    int standSeconds = 0;
};

struct TraceFix {
    LonLat truth;
    LonLat reported;
    double distanceAlongM = 0;
};

// The fixes of a drive and their NMEA log (RMC sentences, 1 Hz).
std::vector<TraceFix> MakeTrace(const Drive& drive);
std::string TraceNmea(const std::vector<TraceFix>& trace, const Drive& drive);

// Distance in metres from a point to a polyline.
double DistanceToPath(LonLat p, const std::vector<LonLat>& path);

// The polyline of a link of the card, in degrees.
std::vector<LonLat> LinkPolylineDeg(MapDb* db, const LinkRef& link);
// True when every point of the link lies within toleranceM of the path.
bool LinkOnPath(MapDb* db, const LinkRef& link, const std::vector<LonLat>& path, double toleranceM = 4.0);

}  // namespace nav::test
