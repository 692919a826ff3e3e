// British National Grid positions to WGS84: the Ordnance Survey's inverse
// Transverse Mercator on the Airy 1830 ellipsoid (OSGB36), then a
// seven-parameter Helmert transformation to WGS84.
//
// Angles in degrees, longitude first and latitude second; rotations in
// arc-seconds, scale in parts per million. The Helmert parameters are the
// published single set for all of Great Britain (a few metres of error
// against the national transformation grid).
//
// Pure functions: any thread may call them.
#pragma once

namespace nav {

struct Ellipsoid {
    double a;  // semi-major axis, metres
    double b;  // semi-minor axis, metres
};

inline constexpr Ellipsoid kAiry1830{6377563.396, 6356256.910};
inline constexpr Ellipsoid kWgs84Ellipsoid{6378137.0, 6356752.3142};

// The National Grid's projection.
inline constexpr double kGridScale = 0.9996012717;
inline constexpr double kGridOriginLatDeg = 49.0;
inline constexpr double kGridOriginLonDeg = -2.0;
inline constexpr double kGridFalseEasting = 400000.0;
inline constexpr double kGridFalseNorthing = -100000.0;
// The grid's extent: eastings below 700 km, northings below 1300 km.
inline constexpr double kGridMaxEasting = 700000.0;
inline constexpr double kGridMaxNorthing = 1300000.0;

struct HelmertParams {
    double tx, ty, tz;  // metres
    double rx, ry, rz;  // arc-seconds
    double s;           // ppm
};

inline constexpr HelmertParams kOsgb36ToWgs84{446.448, -125.157, 542.060, 0.1502, 0.2470, 0.8421, -20.4894};

// (a^2 - b^2) / a^2.
double EccentricitySquared(const Ellipsoid& e);

// Grid easting and northing (metres) to longitude and latitude on the
// ellipsoid of the projection.
void InverseTransverseMercator(double easting, double northing, double* lonDeg, double* latDeg,
                               const Ellipsoid& ellipsoid, double scale, double originLonDeg,
                               double originLatDeg, double falseEasting, double falseNorthing);

// A position at height 0 on the source ellipsoid to longitude and
// latitude on the target one.
void HelmertTransform(double lonDeg, double latDeg, double* outLonDeg, double* outLatDeg, const Ellipsoid& source,
                      const HelmertParams& p, const Ellipsoid& target);

// National Grid to OSGB36 longitude and latitude.
void GridToLatLon(double easting, double northing, double* lonDeg, double* latDeg);
// OSGB36 to WGS84.
void DatumToWgs84(double lonDeg, double latDeg, double* outLonDeg, double* outLatDeg);

}  // namespace nav
