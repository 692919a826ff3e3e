// National Grid to OSGB36 and WGS84: the published worked example, the
// true origin, the Helmert step at (0, 0), and a few thousand seeded
// points over the whole grid against cs2cs (PROJ), the independent oracle
// that scripts/install-deps.sh installs (Debian proj-bin).
#include "nav/mapdb/national_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// Metres between two positions given in degrees (local flat measure,
// right for the centimetres compared here).
double MetresApart(double lon1, double lat1, double lon2, double lat2) {
    const double north = (lat2 - lat1) * 111320.0;
    const double east = (lon2 - lon1) * 111320.0 * std::cos(lat1 * std::numbers::pi / 180);
    return std::hypot(north, east);
}

TEST(NationalGridTest, PublishedWorkedExample) {
    double lon = 0, lat = 0;
    GridToLatLon(651409.903, 313177.270, &lon, &lat);
    // 52°39'27.2531" N, 1°43'4.5177" E on OSGB36.
    EXPECT_NEAR(lat, 52.65757030, 5e-9);
    EXPECT_NEAR(lon, 1.71792158, 5e-9);
}

// Grid references with their ETRS89 positions (within a metre of WGS84)
// from the national transformation: the single Helmert set stays within
// its few metres, on the mainland and on the Isles of Scilly at the edge
// of the grid.
TEST(NationalGridTest, PublishedCheckPointsWithinTheHelmertError) {
    const struct {
        const char* name;
        double easting, northing, lat, lon;
    } points[] = {
        {"OSTN15 test point TP01, St Mary's", 91492.146, 11318.804, 49.92226393730, -6.29977752014},
        {"TR 143 599, Kent", 614300, 159900, 51.297880, 1.072628},
    };
    for (const auto& p : points) {
        double lon = 0, lat = 0, wgsLon = 0, wgsLat = 0;
        GridToLatLon(p.easting, p.northing, &lon, &lat);
        DatumToWgs84(lon, lat, &wgsLon, &wgsLat);
        EXPECT_LT(MetresApart(wgsLon, wgsLat, p.lon, p.lat), 5.0) << p.name;
        // The datum shift itself is a hundred metres and more.
        EXPECT_GT(MetresApart(lon, lat, p.lon, p.lat), 50.0) << p.name;
    }
}

TEST(NationalGridTest, TrueOriginGivesTheOriginExactly) {
    double lon = 0, lat = 0;
    GridToLatLon(400000, -100000, &lon, &lat);
    EXPECT_EQ(lon, -2.0);
    EXPECT_EQ(lat, 49.0);
}

// Cartesian to geodetic, iterated to convergence: the test's own inverse.
void CartesianToGeodetic(double x, double y, double z, const Ellipsoid& e, double* lon, double* lat) {
    const double e2 = (e.a * e.a - e.b * e.b) / (e.a * e.a);
    const double p = std::hypot(x, y);
    double phi = std::atan2(z, p * (1 - e2));
    for (int i = 0; i < 100; ++i) {
        const double nu = e.a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        phi = std::atan2(z + e2 * nu * std::sin(phi), p);
    }
    *lat = phi * 180 / std::numbers::pi;
    *lon = std::atan2(y, x) * 180 / std::numbers::pi;
}

TEST(NationalGridTest, HelmertAtZeroZero) {
    // At latitude and longitude 0 the source point is (a, 0, 0): the
    // shifted point is (tx + m a, ty + rz a, tz - ry a).
    const double sec = 4.84813681109536e-6;
    const double m = 1 + kOsgb36ToWgs84.s * 1e-6;
    const double a = kAiry1830.a;
    double wantLon = 0, wantLat = 0;
    CartesianToGeodetic(kOsgb36ToWgs84.tx + m * a, kOsgb36ToWgs84.ty + kOsgb36ToWgs84.rz * sec * a,
                        kOsgb36ToWgs84.tz - kOsgb36ToWgs84.ry * sec * a, kWgs84Ellipsoid, &wantLon, &wantLat);
    double lon = 0, lat = 0;
    DatumToWgs84(0, 0, &lon, &lat);
    EXPECT_NEAR(lon, wantLon, 1e-10);
    EXPECT_LT(MetresApart(lon, lat, wantLon, wantLat), 1e-3);
}

// Where the arc's residual turns negative (the north of the grid, and
// south of the true origin) the latitude keeps refining instead of
// stopping at the first guess, some 100 m off. Expected values from cs2cs.
TEST(NationalGridTest, NegativeResidualsConverge) {
    const struct {
        double northing, lat;
    } rows[] = {{1299999, 61.5816703241}, {-150000, 48.5501633141}};
    for (const auto& r : rows) {
        double lon = 0, lat = 0;
        GridToLatLon(400000, r.northing, &lon, &lat);
        EXPECT_NEAR(lat, r.lat, 2e-9) << r.northing;
        EXPECT_EQ(lon, -2.0);
    }
}

struct Cs2cs {
    // Runs cs2cs on "x y" lines: answers "lon lat" pairs (cs2cs prints
    // longitude first). Fails the test when cs2cs cannot run.
    static std::vector<std::pair<double, double>> Run(const std::string& args,
                                                      const std::vector<std::pair<double, double>>& in) {
        test::TempDir dir;
        {
            std::ofstream f(dir / "in.txt");
            f.precision(12);
            for (const auto& [x, y] : in) f << x << ' ' << y << '\n';
        }
        const std::string cmd = "cs2cs -f %.12f " + args + " < '" + (dir / "in.txt").string() + "' > '" +
                                (dir / "out.txt").string() + "' 2>&1";
        const int rc = std::system(cmd.c_str());
        std::vector<std::pair<double, double>> out;
        if (rc != 0) {
            ADD_FAILURE() << "cs2cs did not run (exit " << rc
                          << "): scripts/install-deps.sh installs it (Debian package proj-bin)";
            return out;
        }
        std::ifstream f(dir / "out.txt");
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream s(line);
            double lon = 0, lat = 0;
            if (!(s >> lon >> lat)) {
                ADD_FAILURE() << "cs2cs printed '" << line << "'";
                return {};
            }
            out.emplace_back(lon, lat);
        }
        EXPECT_EQ(out.size(), in.size());
        return out;
    }
};

const char* const kGridToOsgb36 =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy +units=m "
    "+to +proj=longlat +ellps=airy";
const char* const kGridToWgs84 =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy +units=m "
    "+towgs84=446.448,-125.157,542.06,0.1502,0.247,0.8421,-20.4894 +to +proj=longlat +datum=WGS84";

TEST(NationalGridTest, WholeGridAgainstCs2cs) {
    std::mt19937 rng(27700);
    std::uniform_real_distribution<double> east(0, 700000), north(0, 1300000);
    std::vector<std::pair<double, double>> points = {
        {0, 0}, {700000, 0}, {0, 1299999}, {700000, 1299999}, {400000, 1299999}, {651409.903, 313177.270}};
    while (points.size() < 3000) points.emplace_back(east(rng), north(rng));

    const auto osgb = Cs2cs::Run(kGridToOsgb36, points);
    const auto wgs = Cs2cs::Run(kGridToWgs84, points);
    ASSERT_EQ(osgb.size(), points.size());
    ASSERT_EQ(wgs.size(), points.size());
    double worstOsgb = 0, worstWgs = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "E " << points[i].first << " N " << points[i].second);
        double lon = 0, lat = 0, wlon = 0, wlat = 0;
        GridToLatLon(points[i].first, points[i].second, &lon, &lat);
        DatumToWgs84(lon, lat, &wlon, &wlat);
        const double dOsgb = MetresApart(lon, lat, osgb[i].first, osgb[i].second);
        const double dWgs = MetresApart(wlon, wlat, wgs[i].first, wgs[i].second);
        EXPECT_LT(dOsgb, 0.02);
        EXPECT_LT(dWgs, 0.03);
        worstOsgb = std::max(worstOsgb, dOsgb);
        worstWgs = std::max(worstWgs, dWgs);
    }
    RecordProperty("worst_osgb36_m", std::to_string(worstOsgb));
    RecordProperty("worst_wgs84_m", std::to_string(worstWgs));
}

// The Helmert step alone, from OSGB36 positions over Great Britain and
// beyond, against cs2cs's datum shift.
TEST(NationalGridTest, HelmertAgainstCs2cs) {
    std::mt19937 rng(4326);
    std::uniform_real_distribution<double> lon(-9, 3), lat(49, 61.5);
    std::vector<std::pair<double, double>> points = {{0, 0}, {-2, 49}, {1.71792158, 52.65757030}};
    while (points.size() < 1000) points.emplace_back(lon(rng), lat(rng));
    const auto wgs = Cs2cs::Run(
        "+proj=longlat +ellps=airy +towgs84=446.448,-125.157,542.06,0.1502,0.247,0.8421,-20.4894 "
        "+to +proj=longlat +datum=WGS84",
        points);
    ASSERT_EQ(wgs.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        double wl = 0, wb = 0;
        DatumToWgs84(points[i].first, points[i].second, &wl, &wb);
        EXPECT_LT(MetresApart(wl, wb, wgs[i].first, wgs[i].second), 0.01) << points[i].first << "," << points[i].second;
    }
}

}  // namespace
}  // namespace nav
