// The coordconv command: its answers, its errors line by line, map units
// of a card, and the local frame against cs2cs.
#include "nav/coordconv/coordconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "nav/cardbuilder/osm_card.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// What one run of the command leaves behind: its exit status and both output streams as text.
struct Result {
    int status = 0;
    std::string out, err;
};

// Calls the command in-process with string streams in place of the standard ones, so no program is
// started. Tests that give the position as arguments leave the input empty.
Result Convert(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    Result r;
    r.status = coordconv::Run(args, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// "key=value key=value" as numbers.
std::map<std::string, double> Values(const std::string& line) {
    std::map<std::string, double> v;
    std::istringstream s(line);
    std::string field;
    while (s >> field) {
        const size_t eq = field.find('=');
        // A word without '=' is skipped, and text that is not a number reads as 0. A key that is
        // absent also reads as 0 through operator[], so a check against a value near 0 would not
        // notice a missing field.
        if (eq != std::string::npos) v[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
    }
    return v;
}

TEST(CoordconvTest, WorkedExampleOnTheCommandLine) {
    const Result r = Convert({"--from", "osgb", "651409.903", "313177.270"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with start 0 finds the text only at the very beginning, so this pins the first field
    // and its printed digits, not just its value.
    ASSERT_EQ(r.out.rfind("osgb36_lat=52.65757030", 0), 0u) << r.out;
    auto v = Values(r.out);
    EXPECT_NEAR(v["osgb36_lon"], 1.71792158, 5e-9);
    // The datum shift moves East Anglia roughly 100 m: east and a little south.
    EXPECT_NEAR(v["wgs84_lat"], 52.6576, 1e-3);
    EXPECT_NEAR(v["wgs84_lon"], 1.7162, 1e-3);
    EXPECT_EQ(r.out.back(), '\n');
    // One '=' per field: without --card or --to the line holds only the two latitude and longitude
    // pairs.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '='), 4);
}

TEST(CoordconvTest, LinesFromInputWithErrors) {
    // Each input line must give exactly one output line, the blank one included, so results can be
    // matched to input by position. 700001 and 1300001 lie one past the limits, while the last
    // line shows that the limits themselves are accepted and that a comma separates as well as a
    // space.
    const Result r = Convert({"--from", "osgb"},
                         "400000 -0\n"
                         "abc 5\n"
                         "700001 5\n"
                         "5 1300001\n"
                         "1 2 3\n"
                         "\n"
                         "700000,1300000\n");
    // One bad line is enough for status 1, although the first and last lines were converted.
    EXPECT_EQ(r.status, 1);
    std::istringstream s(r.out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("osgb36_lat=49.89", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "error=not a number");
    EXPECT_EQ(lines[2], "error=easting outside 0..700000");
    EXPECT_EQ(lines[3], "error=northing outside 0..1300000");
    EXPECT_EQ(lines[4], "error=expected two numbers");
    EXPECT_EQ(lines[5], "error=expected two numbers");
    EXPECT_EQ(lines[6].rfind("osgb36_lat=", 0), 0u);

    const Result ok = Convert({"--from", "osgb36"}, "52.6575703 1.71792158\n49 -2\n");
    EXPECT_EQ(ok.status, 0);
    const Result bad = Convert({"--from", "osgb36"}, "91 0\n");
    EXPECT_EQ(bad.out, "error=latitude beyond 90\n");
    EXPECT_EQ(bad.status, 1);
}

TEST(CoordconvTest, CommandLineErrors) {
    EXPECT_EQ(Convert({}).status, 2);
    EXPECT_EQ(Convert({"--from", "utm"}).status, 2);
    EXPECT_EQ(Convert({"--to", "local:95,0"}).status, 2);
    EXPECT_EQ(Convert({"--to", "global:1,2"}).status, 2);
    EXPECT_EQ(Convert({"--from", "osgb", "1"}).status, 2);
    // A card that cannot be opened counts as a command line error, status 2, unlike a bad
    // position, which gives 1.
    EXPECT_EQ(Convert({"--from", "osgb", "--card", "/nonexistent/card", "1", "2"}).status, 2);
    EXPECT_EQ(Convert({"--from", "osgb", "--bogus"}).status, 2);
    EXPECT_EQ(Convert({"--from", "osgb", "nan", "5"}).out, "error=not a number\n");
    const Result neg = Convert({"--to", "local:48,8", "-47.5", "-7.25"});
    EXPECT_EQ(neg.status, 0) << neg.err;  // negative numbers are positions, not options
}

TEST(CoordconvTest, MapUnitsOfACard) {
    test::TempDir dir;
    const char* data = std::getenv("NAV_TEST_DATA");
    const std::string osm = std::string(data ? data : "tests/data") + "/osm/crossing.osm";
    cardbuilder::OsmBuildStats stats;
    std::string error;
    cardbuilder::OsmCardOptions options;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm, dir.path(), options, &stats, &error)) << error;
    // The card's origin is the tile corner at 8.00 E, 48.00 N.
    const Result r = Convert({"--to", "local:48.01,8.01", "--card", dir.path().string(), "48.0105", "8.0125"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto v = Values(r.out);
    EXPECT_NEAR(v["map_x"], 1250, 1);
    EXPECT_NEAR(v["map_y"], 1050, 1);
    EXPECT_NEAR(v["x_m"], 0.0025 * 111320 * std::cos(48.01 * 3.14159265358979323846 / 180), 2);
    EXPECT_NEAR(v["y_m"], 0.0005 * 111230, 1);
    // --card also takes the card's database file itself. The point lies far west of the card, so
    // map_x is about -1000000: positions outside are still converted, and from the WGS84 result,
    // not the OSGB36 one.
    const Result g = Convert({"--from", "osgb", "--card", (dir / "tavrin/db/navimap.zfs").string(), "400000", "0"});
    ASSERT_EQ(g.status, 0) << g.err;
    auto w = Values(g.out);
    EXPECT_NEAR(w["map_x"], (w["wgs84_lon"] - 8.0) * 1e5, 1);
    EXPECT_NEAR(w["map_y"], (w["wgs84_lat"] - 48.0) * 1e5, 1);
}

// The local frame against PROJ's transverse Mercator on WGS84 with scale
// 1: within 2e-5 of the distance from the centre (the frame's meridian
// arc series is that close to the ellipsoid's).
TEST(CoordconvTest, LocalFrameAgainstCs2cs) {
    const double lat0 = 51.5, lon0 = -0.12;
    std::mt19937 rng(900913);
    std::uniform_real_distribution<double> dlat(-0.6, 0.6), dlon(-0.9, 0.9);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 500; ++i) pts.emplace_back(lat0 + dlat(rng), lon0 + dlon(rng));
    // Both read the same printed positions.
    test::TempDir dir;
    std::string input;
    {
        // The block closes the file, which flushes it before cs2cs reads it.
        std::ofstream f(dir / "in.txt");
        for (auto [lat, lon] : pts) {
            // The command takes latitude first, cs2cs with longlat takes longitude first.
            input += std::to_string(lat) + " " + std::to_string(lon) + "\n";
            f << std::to_string(lon) << ' ' << std::to_string(lat) << '\n';
        }
    }
    const std::string cmd = "cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=tmerc +lat_0=51.5 +lon_0=-0.12 "
                            "+k=1 +ellps=WGS84 +units=m < '" +
                            (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0)
        << "cs2cs did not run: scripts/install-deps.sh installs it (Debian package proj-bin)";
    const Result r = Convert({"--to", "local:51.5,-0.12"}, input);
    ASSERT_EQ(r.status, 0);
    std::istringstream ours(r.out);
    std::ifstream theirs(dir / "out.txt");
    int n = 0;
    // Stops at the shorter output; the count after the loop catches missing lines.
    for (std::string a, b; std::getline(ours, a) && std::getline(theirs, b); ++n) {
        auto v = Values(a);
        std::istringstream s(b);
        double x = 0, y = 0;
        ASSERT_TRUE(s >> x >> y) << b;
        const double centre = std::hypot(x, y);
        // At 50 km from the centre this allows 1.002 m. The fixed 2 mm keeps points close to the
        // centre from failing on rounding alone.
        EXPECT_LT(std::hypot(v["x_m"] - x, v["y_m"] - y), 2e-5 * centre + 0.002) << a << " / " << b;
    }
    EXPECT_EQ(n, 500);
}

}  // namespace
}  // namespace nav
