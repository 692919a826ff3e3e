/*
 * Converts between degrees, map units counted from a global origin, and absolute map units, and
 * projects degrees to metres with a transverse Mercator series. SetMapOrigin has to run before the
 * conversions, since they read gMapOrigin, and points converted under one origin are not valid
 * under another. Whole-degree sines, cosines and bearings come from tables that are built once, on
 * first use or by InitTrigTables.
 */
#include "nav/mapdb/geodesy.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace nav {

MapOrigin gMapOrigin;

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kSemiMajor = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
// Equals kE2 / (1 - kE2), so the two must change together.
constexpr double kEp2 = 0.006739496742276434;
// Half of a level-0 tile (0.04 degree = 4000 map units) either side.
constexpr double kHalfSpanDeg = 0.02;
// One over the 4000 map units of the full 0.04 degree span; turns metres across the span into
// metres per map unit.
constexpr double kPerSpanUnit = 0.00025;

struct TrigTables {
    std::array<double, 360> sine{};
    std::array<double, 360> cosine{};
    // tan((j + 0.5) degrees): the bearing bins of BearingOf.
    std::array<double, 45> halfTangent{};

    TrigTables() {
        for (int d = 0; d < 360; ++d) {
            sine[static_cast<size_t>(d)] = std::sin(d * kDegToRad);
            cosine[static_cast<size_t>(d)] = std::cos(d * kDegToRad);
        }
        for (int j = 0; j < 45; ++j) halfTangent[static_cast<size_t>(j)] = std::tan((j + 0.5) * kDegToRad);
    }
};

// The function-local static is built on the first call, and C++ makes that initialisation
// thread-safe.
const TrigTables& Tables() {
    static const TrigTables tables;
    return tables;
}

// Cuts toward zero (1.9 gives 1, -1.9 gives -1) and clamps first, because casting an out-of-range
// double to int32_t is undefined.
int32_t TruncToUnits(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;  // also NaN
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

// Stores the origin in degrees and in whole units; both forms must be set together, as
// MapToDegrees uses the first and MapToAbsolute the second.
void SetMapOrigin(double lonDeg, double latDeg) {
    gMapOrigin.lonDeg = lonDeg;
    gMapOrigin.latDeg = latDeg;
    gMapOrigin.xUnits = TruncToUnits(lonDeg * kMapUnitsPerDegree);
    gMapOrigin.yUnits = TruncToUnits(latDeg * kMapUnitsPerDegree);
}

void MapToDegrees(MapPoint p, double* lonDeg, double* latDeg) {
    *lonDeg = p.x * 1e-5 + gMapOrigin.lonDeg;
    *latDeg = p.y * 1e-5 + gMapOrigin.latDeg;
}

// The cut toward zero means that a trip through MapToDegrees and back may lose one unit.
void DegreesToMap(double lonDeg, double latDeg, MapPoint* out) {
    out->x = TruncToUnits((lonDeg - gMapOrigin.lonDeg) * kMapUnitsPerDegree);
    out->y = TruncToUnits((latDeg - gMapOrigin.latDeg) * kMapUnitsPerDegree);
}

void MapToAbsolute(MapPoint p, int32_t* x, int32_t* y) {
    *x = static_cast<int32_t>(int64_t{p.x} + gMapOrigin.xUnits);
    *y = static_cast<int32_t>(int64_t{p.y} + gMapOrigin.yUnits);
}

// Metres along the meridian from the equator to phi, as a sine series. The leading factor is
// kSemiMajor * (1 - kE2), so a change of ellipsoid has to change these numbers too.
double MeridianArc(double phi) {
    return 6335439.3272928195 *
           (1.0050373060489604 * phi - 0.0025239246206488846 * std::sin(2 * phi) +
            2.6409467241183327e-06 * std::sin(4 * phi) - 3.4388916267366665e-09 * std::sin(6 * phi));
}

// Gives metres from the central meridian and the origin latitude, with no false easting and no
// scale factor. The series is cut after the fifth power of dl, so it suits points near the central
// meridian.
void TransverseMercator(double lonDeg, double latDeg, double centralLonDeg, double originLatDeg,
                        double* easting, double* northing) {
    const double phi = latDeg * kDegToRad;
    const double dl = (lonDeg - centralLonDeg) * kDegToRad;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double t = std::tan(phi);
    const double t2 = t * t;
    const double eta2 = kEp2 * c * c;
    const double nu = kSemiMajor / std::sqrt(1 - kE2 * s * s);
    const double c3 = c * c * c;
    const double c5 = c3 * c * c;
    const double dl2 = dl * dl;
    *easting = nu * (c * dl + (1 - t2 + eta2) * c3 * dl2 * dl / 6 +
                     (5 - 18 * t2 + t2 * t2) * c5 * dl2 * dl2 * dl / 120);
    *northing = MeridianArc(phi) - MeridianArc(originLatDeg * kDegToRad) +
                nu * s * (c * dl2 / 2 + (5 - t2 + 9 * eta2) * c3 * dl2 * dl2 / 24);
}

// Fills m with a diagonal matrix of metres per map unit at p, measured across half a span to
// either side. At the equator the east-west span is about 4452.8 m, so m[0] is about 1.113.
void MapToGrid(MapPoint p, double m[4]) {
    double lon = 0;
    double lat = 0;
    MapToDegrees(p, &lon, &lat);
    double e1 = 0, e2 = 0, n1 = 0, n2 = 0, unused = 0;
    TransverseMercator(lon - kHalfSpanDeg, lat, lon, lat, &e1, &unused);
    TransverseMercator(lon + kHalfSpanDeg, lat, lon, lat, &e2, &unused);
    TransverseMercator(lon, lat - kHalfSpanDeg, lon, lat, &unused, &n1);
    TransverseMercator(lon, lat + kHalfSpanDeg, lon, lat, &unused, &n2);
    m[0] = (e2 - e1) * kPerSpanUnit;
    m[1] = 0;
    m[2] = 0;
    m[3] = (n2 - n1) * kPerSpanUnit;
}

void InitTrigTables() { (void)Tables(); }

int NormalizeAngle(int degrees) {
    // The remainder keeps the sign of the dividend: -90 % 360 is -90, which becomes 270.
    int r = degrees % 360;
    if (r < 0) r += 360;
    return r;
}

double SinDeg(int degrees) { return Tables().sine[static_cast<size_t>(NormalizeAngle(degrees))]; }

double CosDeg(int degrees) { return Tables().cosine[static_cast<size_t>(NormalizeAngle(degrees))]; }

// Whole-degree bearing, clockwise from +y, found without an arctangent. The ratio of the shorter
// to the longer side is at most 1, so 45 table bins are enough.
int BearingOf(int32_t dx, int32_t dy) {
    if (dx == 0) return dy < 0 ? 180 : 0;
    if (dy == 0) return dx < 0 ? 270 : 90;
    const double ax = std::fabs(static_cast<double>(dx));
    const double ay = std::fabs(static_cast<double>(dy));
    const double ratio = ax < ay ? ax / ay : ay / ax;
    const auto& tan = Tables().halfTangent;
    // Stays 45 when the ratio reaches the last bin. For dx = 1, dy = 2 the ratio 0.5 lies between
    // tan(26.5) and tan(27.5) degrees, so i = 27.
    int i = 45;
    for (int j = 0; j < 45; ++j) {
        if (tan[static_cast<size_t>(j)] > ratio) {
            i = j;
            break;
        }
    }
    // i is measured from the nearer axis; r is measured from the y axis. For dx = 2, dy = -1, i is
    // 27, r is 63 and the bearing is 117.
    const int r = ay >= ax ? i : 90 - i;
    if (dx > 0 && dy > 0) return r;
    if (dx >= 0 && dy < 0) return 180 - r;
    if (dx < 0 && dy < 0) return 180 + r;
    return 360 - r;
}

}  // namespace nav
