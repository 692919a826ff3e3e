// The drive generator: the same seed gives the same drive, the vehicle
// keeps each segment's speed, the receiver's error has the asked spread
// and memory, and its NMEA log reads back as the same fixes; drives along
// routes of the demo town's card follow the route search's path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>

#include "nav/cardbuilder/osm_card.h"
#include "nav/drivesim/drive.h"
#include "nav/mapdb/road_view.h"
#include "nav/matchlog/match_replay.h"
#include "nav/route/route_command.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using drivesim::DriveFix;
using drivesim::DrivePath;
using drivesim::GeoPos;

constexpr double kMetresPerDegLat = 111320.0;

// Straight north from 48 N, 8 E: a segment per entry of (metres, speed).
DrivePath North(const std::vector<std::pair<double, double>>& legs) {
    DrivePath p;
    GeoPos at{8.0, 48.0};
    p.points.push_back(at);
    for (auto [metres, speed] : legs) {
        at.lat += metres / kMetresPerDegLat;
        p.points.push_back(at);
        p.speedMps.push_back(speed);
    }
    return p;
}

// The error of each fix, east and north, in metres.
void Errors(const std::vector<DriveFix>& d, std::vector<double>* east, std::vector<double>* north) {
    for (const DriveFix& f : d) {
        const double mx = kMetresPerDegLat * std::cos(f.truth.lat * M_PI / 180);
        east->push_back((f.fix.longitude - f.truth.lon) * mx);
        north->push_back((f.fix.latitude - f.truth.lat) * kMetresPerDegLat);
    }
}

double Sigma(const std::vector<double>& v) {
    double sq = 0;
    for (double x : v) sq += x * x;
    return std::sqrt(sq / static_cast<double>(v.size()));
}

double LagOneCorrelation(const std::vector<double>& v) {
    double num = 0, den = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        num += v[i] * v[i + 1];
        den += v[i] * v[i];
    }
    return num / den;
}

TEST(DriveFixesTest, SameSeedSameDrive) {
    const DrivePath path = North({{2000, 15}});
    drivesim::FixOptions o;
    o.seed = 5;
    const auto a = drivesim::DriveFixes(path, o);
    const auto b = drivesim::DriveFixes(path, o);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].fix, b[i].fix);
    o.seed = 6;
    const auto c = drivesim::DriveFixes(path, o);
    EXPECT_NE(a[10].fix.latitude, c[10].fix.latitude);
}

TEST(DriveFixesTest, OneFixASecondAtEachSegmentsSpeed) {
    // 1000 m at 10 m/s, then 1000 m at 20 m/s.
    const DrivePath path = North({{1000, 10}, {1000, 20}});
    drivesim::FixOptions o;
    o.noise.sigmaM = 0;
    o.startUtc = 1781481590;  // 2026-06-14 23:59:50: the date rolls over
    const auto d = drivesim::DriveFixes(path, o);
    ASSERT_EQ(d.size(), 151u);  // 100 s, 50 s, and the fix at the end
    for (size_t t = 0; t < d.size(); ++t) {
        const double along = t <= 100 ? 10.0 * t : 1000 + 20.0 * (t - 100);
        EXPECT_NEAR(d[t].alongM, along, 1e-6) << t;
        EXPECT_NEAR((d[t].truth.lat - 48.0) * kMetresPerDegLat, along, 1e-3) << t;
        // Knots with two decimals, as the log writes them.
        EXPECT_NEAR(d[t].fix.speedMph, t < 100 ? 36000 : 72000, 10) << t;
        EXPECT_EQ(d[t].fix.course, 0);
        EXPECT_EQ(d[t].fix.valid, 1u);
    }
    EXPECT_EQ(d[9].fix.day, 14);
    EXPECT_EQ(d[9].fix.second, 59);
    EXPECT_EQ(d[10].fix.day, 15);
    EXPECT_EQ(d[10].fix.hour, 0);
    EXPECT_EQ(d[10].fix.second, 0);
}

TEST(DriveFixesTest, ErrorSpreadAndMemory) {
    const DrivePath path = North({{60000, 20}});
    struct Case {
        const char* what;
        drivesim::Noise noise;
        double correlation;
    };
    const Case cases[] = {
        {"independent", drivesim::IndependentNoise(), 0},
        {"drifting", drivesim::DriftingNoise(), 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drivesim::FixOptions o;
        o.noise = c.noise;
        o.seed = 3;
        const auto d = drivesim::DriveFixes(path, o);
        ASSERT_EQ(d.size(), 3001u);
        std::vector<double> east, north;
        Errors(d, &east, &north);
        // The drifting error has fewer independent samples: a wider margin.
        const double margin = c.correlation > 0 ? 1.2 : 0.4;
        EXPECT_NEAR(Sigma(east), 8, margin);
        EXPECT_NEAR(Sigma(north), 8, margin);
        EXPECT_NEAR(LagOneCorrelation(east), c.correlation, 0.05);
        EXPECT_NEAR(LagOneCorrelation(north), c.correlation, 0.05);
        // Within 15 m: 1 - exp(-15^2 / (2 x 8^2)) = 83 %.
        const double near = std::count_if(d.begin(), d.end(), [](const DriveFix& f) { return f.errorM <= 15; });
        EXPECT_NEAR(near / static_cast<double>(d.size()), 0.83, c.correlation > 0 ? 0.06 : 0.02);
    }
}

TEST(DriveFixesTest, NmeaLogReadsBackAsTheFixes) {
    // West and south of the prime meridian and the equator too.
    for (GeoPos start : {GeoPos{8.0, 48.0}, GeoPos{-54.6, -20.5}}) {
        SCOPED_TRACE(start.lat);
        DrivePath path;
        path.points = {start, GeoPos{start.lon + 0.01, start.lat + 0.004}, GeoPos{start.lon + 0.012, start.lat - 0.002}};
        path.speedMps = {13.9, 8.3};
        drivesim::FixOptions o;
        o.noise = drivesim::DriftingNoise();
        const auto d = drivesim::DriveFixes(path, o);
        const std::string log = drivesim::NmeaLog(d);
        const std::vector<GpsFix> parsed = matchlog::ParseNmeaLog(std::vector<uint8_t>(log.begin(), log.end()));
        const std::vector<GpsFix> fixes = drivesim::FixesOf(d);
        ASSERT_EQ(parsed.size(), fixes.size());
        for (size_t i = 0; i < fixes.size(); ++i) {
            GpsFix a = parsed[i], b = fixes[i];
            EXPECT_NEAR(a.latitude, b.latitude, 1e-9) << i;
            EXPECT_NEAR(a.longitude, b.longitude, 1e-9) << i;
            a.latitude = b.latitude;
            a.longitude = b.longitude;
            EXPECT_EQ(a, b) << i;
        }
    }
}

// Routes on the demo town: the path starts and ends where the points were
// snapped, follows one route's links at their class speeds, and random
// routes come out the same for the same generator state.
TEST(RouteDriverTest, DrivesAlongRoutesOfTheCard) {
    const char* root = std::getenv("NAV_TEST_DATA");
    const std::string osm = std::string(root ? root : "tests/data") + "/../../demo/town.osm";
    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm, dir.path(), options, &stats, &error)) << error;
    drivesim::RouteDriver driver;
    ASSERT_EQ(driver.Open(dir.path().string()), "");

    DrivePath path;
    // Both points lie on streets.
    const GeoPos from{7.9900, 48.0052}, to{8.0100, 48.0152};
    ASSERT_TRUE(driver.PathBetween(from, to, &path));
    ASSERT_GE(path.points.size(), 3u);
    ASSERT_EQ(path.speedMps.size() + 1, path.points.size());
    EXPECT_LT(drivesim::MetresBetween(path.points.front(), from), 2);
    EXPECT_LT(drivesim::MetresBetween(path.points.back(), to), 2);
    EXPECT_GT(path.LengthM(), drivesim::MetresBetween(from, to));
    for (double v : path.speedMps) {
        bool known = false;
        for (int c = 1; c <= 8; ++c) known |= v == drivesim::RouteDriver::ClassSpeed(c);
        EXPECT_TRUE(known) << v;
    }

    std::mt19937 a(42), b(42);
    DrivePath p1, p2;
    ASSERT_TRUE(driver.RandomPath(&a, 1000, 4000, &p1));
    ASSERT_TRUE(driver.RandomPath(&b, 1000, 4000, &p2));
    ASSERT_EQ(p1.points.size(), p2.points.size());
    EXPECT_EQ(p1.points.front().lat, p2.points.front().lat);
    EXPECT_GE(p1.LengthM(), 1000);
    EXPECT_LE(p1.LengthM(), 4000);
}

// The dense town of the matching check is the generator's, kept in the test
// data for mkcard and the check (NAV_UPDATE_GOLDENS=1 writes it anew). Its
// card holds the tunnels as marked links, and the check's routes of 2 to
// 6 km fit in it.
TEST(DenseCityTest, FixtureIsTheGeneratorsTownAndMakesACard) {
    const std::string file = test::DataPath("osm/dense_city.osm");
    const std::string town = drivesim::DenseCityOsm();
    EXPECT_EQ(town, drivesim::DenseCityOsm());
    const char* update = std::getenv("NAV_UPDATE_GOLDENS");
    if (update && *update == '1') std::ofstream(file, std::ios::binary) << town;
    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stored, town) << file << " differs from the generator's town; NAV_UPDATE_GOLDENS=1 writes it";

    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(file, dir.path(), options, &stats, &error)) << error;
    route::RouteCommand cmd;
    ASSERT_EQ(cmd.Open(dir.path().string()), "");
    RoadView& view = cmd.view();
    int links = 0, marked = 0;
    for (int32_t t = 0; t < static_cast<int32_t>(view.tileCount()); ++t) {
        if (view.LoadTileNo(t) != 0) continue;
        for (uint32_t i = 0; i < view.linksLoaded(); ++i) {
            ++links;
            if (view.GetLinkAttrByte(i) & 0x20) ++marked;
        }
    }
    EXPECT_GT(links, 2000);
    EXPECT_GE(marked, 2);  // the underpass and the tunnel

    drivesim::RouteDriver driver;
    ASSERT_EQ(driver.Open(dir.path().string()), "");
    std::mt19937 rng(1);
    for (int k = 0; k < 3; ++k) {
        DrivePath path;
        ASSERT_TRUE(driver.RandomPath(&rng, 2000, 6000, &path));
    }
}

}  // namespace
}  // namespace nav
