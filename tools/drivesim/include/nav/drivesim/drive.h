// Simulated drives: a vehicle driving a path at the speed of each road, and
// a receiver reporting it once a second with a horizontal error drawn from
// a seeded generator, as GpsFix records and as an NMEA log. The same path,
// options and seed give the same drive, fix for fix.
//
// The error is a first-order process per axis (east, north): each second
// keeps the share `keep` of the previous error and adds fresh Gaussian
// noise, scaled so that its standard deviation stays `sigmaM` on each axis
// throughout (8 m per axis is 11.3 m RMS horizontally; 83 % of such fixes
// lie within 15 m of the truth). keep = 0 draws every fix's error
// anew (independent noise); a real receiver's error wanders slowly (it is
// mostly atmosphere and satellite geometry), which keep near 1 models.
// Course and speed are the true ones, as a receiver's Doppler measures
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nav/positioning/gps_fix.h"

namespace nav::drivesim {

struct GeoPos {
    double lon = 0;
    double lat = 0;
};

// A path to drive: points in degrees, and the speed in metres per second
// from each point to the next (one value fewer than points).
struct DrivePath {
    std::vector<GeoPos> points;
    std::vector<double> speedMps;
    double LengthM() const;
};

struct Noise {
    double sigmaM = 8;  // standard deviation of the error east and north, metres
    double keep = 0;    // share of the previous second's error kept, 0 to 0.999
};
inline Noise IndependentNoise(double sigmaM = 8) { return Noise{sigmaM, 0}; }
inline Noise DriftingNoise(double sigmaM = 8, double keep = 0.9) { return Noise{sigmaM, keep}; }

struct FixOptions {
    Noise noise;
    uint32_t seed = 1;
    int64_t startUtc = 1781424000;  // 2026-06-14 08:00:00 UTC, the first fix
    int satellites = 9;
    double hdop = 0.9;
};

struct DriveFix {
    GpsFix fix;       // as the receiver reports it (what the NMEA log says)
    GeoPos truth;     // where the vehicle is
    double alongM = 0;  // metres driven since the first fix
    double errorM = 0;  // from the truth to the reported position
};

// One fix a second from the start of the path to its end (the last fix at
// the end point). The reported values are those the NMEA log carries, so a
// parser reading the log gets these fixes back.
std::vector<DriveFix> DriveFixes(const DrivePath& path, const FixOptions& options);
std::vector<GpsFix> FixesOf(const std::vector<DriveFix>& drive);
// GGA and RMC sentences per fix, CR LF after each.
std::string NmeaLog(const std::vector<DriveFix>& drive);

// A dense town for the matching check, as OpenStreetMap XML: a grid of
// short links (blocks of 24 and 48 m by turns, so that many streets run
// 20 to 28 m apart) of one-way and two-way streets, a dual carriageway
// whose halves lie 25 m apart, an underpass beneath it with side roads
// 20 m either side, and a tunnel 22 m beside a street, passing under the
// streets it crosses. The same text every time.
std::string DenseCityOsm();

// Metres between two positions (local flat earth, good to a few km).
double MetresBetween(GeoPos a, GeoPos b);

// Drives along routes of a card: random road points drawn along the roads
// by length, routed by the route search, and driven at a speed per road
// class.
class RouteDriver final {
public:
    RouteDriver();
    ~RouteDriver();
    RouteDriver(const RouteDriver&) = delete;
    RouteDriver& operator=(const RouteDriver&) = delete;

    // CARD: a card folder or its navimap.zfs. Empty on success, else the
    // reason.
    std::string Open(const std::string& card);
    // The route from one position to another (snapped as the route command
    // snaps them) as a path to drive; false when there is no route.
    bool PathBetween(GeoPos from, GeoPos to, DrivePath* out);
    // A route between random road points whose driven length lies between
    // the two limits (at most 200 tries); false when none was found.
    bool RandomPath(std::mt19937* rng, double minM, double maxM, DrivePath* out);
    // Metres per second on a road class (1 motorway to 8).
    static double ClassSpeed(int roadClass);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav::drivesim
