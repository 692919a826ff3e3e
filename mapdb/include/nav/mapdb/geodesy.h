// Map units to degrees and back, the local metric scale of map units on
// the WGS84 ellipsoid, integer-degree trigonometry and compass bearings.
//
// Thread: the origin is set once after the map container opens, before
// any reader runs; everything here is read-only after that.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"

namespace nav {

struct MapOrigin {
    double lonDeg = 0;
    double latDeg = 0;
    int32_t xUnits = 0;  // lonDeg x 100000, truncated towards zero
    int32_t yUnits = 0;
};

extern MapOrigin gMapOrigin;

inline constexpr double kMapUnitsPerDegree = 100000.0;

// A position in degrees: east longitude, north latitude.
struct DegreePoint {
    double lonDeg = 0;
    double latDeg = 0;
};

void SetMapOrigin(double lonDeg, double latDeg);
void MapToDegrees(MapPoint p, double* lonDeg, double* latDeg);
// Truncates towards zero; values beyond the 32-bit range are clamped.
void DegreesToMap(double lonDeg, double latDeg, MapPoint* out);
void MapToAbsolute(MapPoint p, int32_t* x, int32_t* y);

// Metres per map unit at p: m[0] east, m[3] north, m[1] = m[2] = 0.
void MapToGrid(MapPoint p, double m[4]);
// Metres on WGS84, scale factor 1, no false easting or northing. Degrees.
void TransverseMercator(double lonDeg, double latDeg, double centralLonDeg, double originLatDeg,
                        double* easting, double* northing);
// Metres from the equator along the meridian; latitude in radians.
double MeridianArc(double latRad);

// The tables fill themselves on first use; this only forces it early.
void InitTrigTables();
// 0 to 359.
int NormalizeAngle(int degrees);
double SinDeg(int degrees);
double CosDeg(int degrees);
// Whole-degree compass bearing of a vector: 0 north, 90 east. A vector a
// hair west of north gives 360, not 0.
int BearingOf(int32_t dx, int32_t dy);

}  // namespace nav
