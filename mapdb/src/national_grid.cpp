/*
 * Converts national grid coordinates in metres to longitude and latitude, and moves such a
 * position from one datum to another. The first step finds the latitude whose meridional arc
 * matches the northing, then corrects for the distance from the central meridian with a power
 * series. The second goes through Earth-centred x, y, z, applies a seven-parameter shift and
 * solves for latitude again. GridToLatLon and DatumToWgs84 bind these steps to fixed parameters;
 * to get from grid to WGS84, call them in that order.
 */
#include "nav/mapdb/national_grid.h"

#include <cmath>

namespace nav {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
// Pi / (180 * 3600), for rotations given in seconds of arc.
constexpr double kArcSecondToRad = 4.84813681109536e-6;
// Both iterations converge in a handful of steps anywhere on the
// ellipsoid; the cap only keeps a NaN or an absurd input from looping.
constexpr int kMaxIterations = 64;

// The meridional arc from the true origin's latitude to phi, scaled.
double MeridionalArc(double b, double scale, double n, double phi, double phi0) {
    // The series runs in powers of n, the third flattening (a - b) / (a + b), and stops at the
    // cube. At phi equal to phi0, d is 0 and so is the arc.
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double d = phi - phi0;
    const double s = phi + phi0;
    return b * scale *
           ((1 + n + 1.25 * n2 + 1.25 * n3) * d - (3 * n + 3 * n2 + 21.0 / 8 * n3) * std::sin(d) * std::cos(s) +
            (15.0 / 8 * n2 + 15.0 / 8 * n3) * std::sin(2 * d) * std::cos(2 * s) -
            35.0 / 24 * n3 * std::sin(3 * d) * std::cos(3 * s));
}

}  // namespace

double EccentricitySquared(const Ellipsoid& e) { return (e.a * e.a - e.b * e.b) / (e.a * e.a); }

void InverseTransverseMercator(double easting, double northing, double* lonDeg, double* latDeg,
                               const Ellipsoid& ellipsoid, double scale, double originLonDeg,
                               double originLatDeg, double falseEasting, double falseNorthing) {
    const double a = ellipsoid.a;
    const double b = ellipsoid.b;
    const double e2 = EccentricitySquared(ellipsoid);
    const double n = (a - b) / (a + b);
    const double phi0 = originLatDeg * kRadiansPerDegree;
    const double lambda0 = originLonDeg * kRadiansPerDegree;
    const double dn = northing - falseNorthing;

    // The first guess treats the meridian as a circle of radius a * scale. A northing equal to
    // falseNorthing gives phi0 at once, and the loop does not run.
    double phi = dn / (a * scale) + phi0;
    double m = MeridionalArc(b, scale, n, phi, phi0);
    // Until the arc matches the northing to 0.01 mm, on either side: north
    // of the starting guess the residual is negative.
    for (int i = 0; i < kMaxIterations && std::fabs(dn - m) >= 1e-5; ++i) {
        // The leftover arc length, divided by the radius, becomes the next correction in radians.
        phi = (dn - m) / (a * scale) + phi;
        m = MeridionalArc(b, scale, n, phi, phi0);
    }

    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double q = 1 - e2 * sinPhi * sinPhi;
    const double nu = a * scale / std::sqrt(q);
    // nu is the radius of curvature across the meridian and rho the one along it, both already
    // scaled; q * sqrt(q) is q to the power 1.5.
    const double rho = a * scale * (1 - e2) / (q * std::sqrt(q));
    const double eta2 = nu / rho - 1;
    const double t = std::tan(phi);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double sec = 1 / cosPhi;
    const double nu3 = nu * nu * nu;
    const double nu5 = nu3 * nu * nu;
    const double nu7 = nu5 * nu * nu;

    const double vii = t / (2 * rho * nu);
    const double viii = t / (24 * rho * nu3) * (5 + 3 * t2 + eta2 - 9 * t2 * eta2);
    const double ix = t / (720 * rho * nu5) * (61 + 90 * t2 + 45 * t4);
    const double x = sec / nu;
    const double xi = sec / (6 * nu3) * (nu / rho + 2 * t2);
    const double xii = sec / (120 * nu5) * (5 + 28 * t2 + 24 * t4);
    const double xiia = sec / (5040 * nu7) * (61 + 662 * t2 + 1320 * t4 + 720 * t6);

    // The series needs the offset from the central meridian, not the raw easting. Even powers
    // correct the latitude and odd powers the longitude, so points equally far east and west share
    // a latitude, and a point on the meridian keeps phi and lambda0.
    const double de = easting - falseEasting;
    const double de2 = de * de;
    const double de3 = de2 * de;
    const double de4 = de2 * de2;
    const double de5 = de4 * de;
    const double de6 = de4 * de2;
    const double de7 = de6 * de;
    const double lat = phi - vii * de2 + viii * de4 - ix * de6;
    const double lon = lambda0 + x * de - xi * de3 + xii * de5 - xiia * de7;
    *latDeg = lat * kRadToDeg;
    *lonDeg = lon * kRadToDeg;
}

void HelmertTransform(double lonDeg, double latDeg, double* outLonDeg, double* outLatDeg, const Ellipsoid& source,
                      const HelmertParams& p, const Ellipsoid& target) {
    const double lat = latDeg * kRadiansPerDegree;
    const double lon = lonDeg * kRadiansPerDegree;
    const double e2 = EccentricitySquared(source);
    const double sinLat = std::sin(lat);
    const double nu = source.a / std::sqrt(1 - e2 * sinLat * sinLat);
    // The point is taken to lie on the source ellipsoid, at height zero, since no height is passed
    // in.
    const double x = nu * std::cos(lat) * std::cos(lon);
    const double y = nu * std::cos(lat) * std::sin(lon);
    const double z = (1 - e2) * nu * sinLat;

    const double rx = p.rx * kArcSecondToRad;
    const double ry = p.ry * kArcSecondToRad;
    const double rz = p.rz * kArcSecondToRad;
    // The scale change is in parts per million: a value of -20 gives m = 0.99998.
    const double m = 1 + p.s * 1e-6;
    // This is the small-angle form of the rotation, with each sine replaced by its angle and each
    // cosine by 1, so it holds only for tiny rotations such as a few seconds of arc.
    const double x2 = p.tx + m * x - rz * y + ry * z;
    const double y2 = p.ty + rz * x + m * y - rx * z;
    const double z2 = p.tz - ry * x + rx * y + m * z;

    const double a2 = target.a;
    const double e22 = EccentricitySquared(target);
    const double pp = std::sqrt(x2 * x2 + y2 * y2);
    double phi = std::atan2(z2, pp * (1 - e22));
    // The first guess treats the point as lying on the target ellipsoid;
    // after the shift it lies tens of metres off it, some 15 cm of
    // latitude. One refinement always runs, more while it still moves.
    for (int i = 0; i < kMaxIterations; ++i) {
        const double s = std::sin(phi);
        const double nu2 = a2 / std::sqrt(1 - e22 * s * s);
        const double next = std::atan2(z2 + e22 * nu2 * s, pp);
        const double change = std::fabs(next - phi);
        phi = next;
        // 4 / a2 radians is about 4 m on the ground. Each round shrinks the error by roughly e22,
        // under 1 percent for the Earth, so a last step that small leaves only centimetres. The
        // negated test also stops on NaN.
        if (!(change > 4 / a2)) break;
    }
    *outLatDeg = phi * kRadToDeg;
    *outLonDeg = std::atan2(y2, x2) * kRadToDeg;
}

void GridToLatLon(double easting, double northing, double* lonDeg, double* latDeg) {
    InverseTransverseMercator(easting, northing, lonDeg, latDeg, kAiry1830, kGridScale, kGridOriginLonDeg,
                              kGridOriginLatDeg, kGridFalseEasting, kGridFalseNorthing);
}

void DatumToWgs84(double lonDeg, double latDeg, double* outLonDeg, double* outLatDeg) {
    HelmertTransform(lonDeg, latDeg, outLonDeg, outLatDeg, kAiry1830, kOsgb36ToWgs84, kWgs84Ellipsoid);
}

}  // namespace nav
