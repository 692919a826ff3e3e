// roadinfo on a small British card: the line it prints for a posted limit,
// a motorway with the truck table, a timed limit with and without --utc,
// the heading's choice of direction, and arguments it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/roadinfo/roadinfo.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// Local origin of the test map. Node and Point both take metres east and north of it, and must
// share this scale so that a query lands on the road it is meant for. A degree of longitude
// shrinks with the cosine of the latitude, to about 69,300 m here.
constexpr double kLat = 51.51, kLon = -0.11;
const double kMetresPerLon = 111320.0 * std::cos(kLat * M_PI / 180);

std::string Node(int id, double east, double north) {
    char s[160];
    std::snprintf(s, sizeof s, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id,
                  kLat + north / 111320.0, kLon + east / kMetresPerLon);
    return s;
}

// Latitude comes first, in the form the command line takes. Point(150, 0) is the middle of way 10,
// which runs from 0 to 300 m east.
std::string Point(double east, double north) {
    char s[64];
    std::snprintf(s, sizeof s, "%.7f,%.7f", kLat + north / 111320.0, kLon + east / kMetresPerLon);
    return s;
}

class RoadInfoCard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
        // Five roads run east from x = 0, 300 m apart from south to north, and way 13 joins their
        // west ends. A query 150 m or more along one of them is therefore well away from the
        // others.
        osm += Node(1, 0, 0) + Node(2, 300, 0) + Node(3, 0, 300) + Node(4, 400, 300) + Node(5, 0, 600) + Node(6, 300, 600) +
               Node(7, 0, 900) + Node(8, 400, 900) + Node(9, 0, 1200) + Node(10, 300, 1200);
        // Appends straight to osm, so calls belong after the nodes and before the closing tag.
        // Keys and values are not escaped and must hold no XML special characters.
        auto way = [&](int id, std::vector<int> nodes, std::vector<std::pair<std::string, std::string>> tags) {
            osm += "  <way id=\"" + std::to_string(id) + "\" version=\"1\">\n";
            for (int n : nodes) osm += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
            for (const auto& [k, v] : tags) osm += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
            osm += "  </way>\n";
        };
        // Forward follows the node order, 1 to 2, which is eastward: heading 90 should meet 30 mph
        // and heading 270 should meet 20 mph.
        way(10, {1, 2}, {{"highway", "primary"}, {"name", "High Street"}, {"maxspeed:forward", "30 mph"},
                         {"maxspeed:backward", "20 mph"}});
        way(11, {3, 4}, {{"highway", "motorway"}, {"oneway", "yes"}, {"ref", "M 1"}, {"maxspeed", "70 mph"}});
        way(12, {5, 6}, {{"highway", "secondary"}, {"maxspeed", "40 mph"},
                         {"maxspeed:conditional", "20 mph @ (Mo-Fr 07:00-10:00)"}});
        way(13, {1, 3, 5, 7, 9}, {{"highway", "residential"}});
        way(14, {7, 8}, {{"highway", "motorway"}, {"oneway", "yes"}, {"ref", "M 4"}});
        way(15, {9, 10}, {{"highway", "trunk"}, {"int_ref", "E 15"}});
        // The motorway's direction comes from its role in the road route.
        osm += "  <relation id=\"20\" version=\"1\">\n    <member type=\"way\" ref=\"14\" role=\"west\"/>\n"
               "    <tag k=\"type\" v=\"route\"/>\n    <tag k=\"route\" v=\"road\"/>\n"
               "    <tag k=\"ref\" v=\"M 4\"/>\n  </relation>\n";
        osm += "</osm>\n";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the card builder reads it.
        std::ofstream(dir_.path() / "gb.osm") << osm;
        std::string error;
        cardbuilder::OsmCardOptions options;
        options.country = "GB";
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm((dir_.path() / "gb.osm").string(), dir_.path() / "card", options,
                                                  nullptr, &error))
            << error;
    }
    // Runs the parser and the lookup in-process. The card folder goes in as argv[0], with no
    // program name before it. The prefix of the result tells a parser refusal from a failed
    // lookup.
    std::string Run(std::vector<std::string> args) {
        args.insert(args.begin(), (dir_.path() / "card").string());
        std::vector<char*> argv;
        // These pointers reach into the strings of args, which must not change from here on.
        for (std::string& a : args) argv.push_back(a.data());
        roadinfo::RoadInfoArgs parsed;
        const std::string bad = roadinfo::ParseArgs(static_cast<int>(argv.size()), argv.data(), &parsed);
        if (!bad.empty()) return "refused: " + bad;
        std::string error;
        const std::string line = roadinfo::RoadInfo(parsed, &error);
        return line.empty() ? "error: " + error : line;
    }
    // The value of a field of the line.
    static std::string Field(const std::string& line, const std::string& key) {
        // The leading space keeps a key from matching the tail of a longer one. The plain search
        // is for the first field of the line, which has no space before it.
        const size_t at = line.find(" " + key + "=");
        const size_t start = at == std::string::npos ? line.find(key + "=") : at + 1;
        if (start == std::string::npos) return "?";
        const size_t from = start + key.size() + 1;
        // The quotes stay in the result, so an empty text reads as two quotes and differs from a
        // missing field, which gives "?".
        if (line[from] == '"') return line.substr(from, line.find('"', from + 1) - from + 1);
        return line.substr(from, line.find_first_of(" \n", from) - from);
    }
    test::TempDir dir_;
};

TEST_F(RoadInfoCard, PostedLimitInMilesPerHour) {
    const std::string east = Run({Point(150, 0), "--heading", "90"});
    EXPECT_EQ("826", Field(east, "country")) << east;
    EXPECT_EQ("30", Field(east, "map")) << east;
    // 30 mph is 48.3 km/h and is reported as 50; 20 mph is 32.2 and is reported as 30. The map
    // field keeps the posted number.
    EXPECT_EQ("50", Field(east, "limit_kmh")) << east;
    EXPECT_EQ("plain", Field(east, "source")) << east;
    EXPECT_EQ("\"High Street\"", Field(east, "road")) << east;
    EXPECT_EQ("\"High Street\"", Field(east, "name")) << east;
    EXPECT_EQ("0", Field(east, "dual")) << east;
    const std::string west = Run({Point(150, 0), "--heading", "270"});
    EXPECT_EQ("20", Field(west, "map")) << west;
    EXPECT_EQ("30", Field(west, "limit_kmh")) << west;
}

TEST_F(RoadInfoCard, MotorwayWithTheTruckTable) {
    const std::string car = Run({Point(200, 300)});
    EXPECT_EQ("1", Field(car, "motorway")) << car;
    EXPECT_EQ("1", Field(car, "dual")) << car;
    EXPECT_EQ("110", Field(car, "limit_kmh")) << car;
    EXPECT_EQ("\"M 1\"", Field(car, "road")) << car;
    // Same point as the car, so only the profile and class can bring the limit down from 110 and
    // change its source.
    const std::string truck = Run({Point(200, 300), "--profile", "truck", "--class", "3"});
    EXPECT_EQ("95", Field(truck, "limit_kmh")) << truck;
    EXPECT_EQ("legal", Field(truck, "source")) << truck;
}

TEST_F(RoadInfoCard, TimedLimitOnlyWithAGpsClock) {
    // Wednesday 14 January 2026, 08:30 UTC: inside the window in the
    // card's zone whether it is UTC or an hour east of it.
    const std::string in = Run({Point(150, 600), "--utc", "2026-01-14T08:30:00Z"});
    EXPECT_EQ("timed", Field(in, "source")) << in;
    EXPECT_EQ("30", Field(in, "limit_kmh")) << in;
    // Past the 10:00 end in UTC and also an hour east of it, so the plain 40 mph applies, 64.4
    // km/h reported as 60.
    const std::string out = Run({Point(150, 600), "--utc", "2026-01-14T11:30:00Z"});
    EXPECT_EQ("plain", Field(out, "source")) << out;
    EXPECT_EQ("60", Field(out, "limit_kmh")) << out;
    const std::string none = Run({Point(150, 600)});
    EXPECT_EQ("plain", Field(none, "source")) << none;
}

TEST_F(RoadInfoCard, UnnamedRoadHasNoBarText) {
    // On way 13 midway between two junctions; that way has neither name, number nor limit.
    const std::string line = Run({Point(0, 450)});
    EXPECT_EQ("\"\"", Field(line, "road")) << line;
    EXPECT_EQ("default", Field(line, "source")) << line;
}

TEST_F(RoadInfoCard, RouteRoleAndInternationalNumber) {
    const std::string motorway = Run({Point(200, 900)});
    EXPECT_EQ("\"M 4 W\"", Field(motorway, "road")) << motorway;
    const std::string trunk = Run({Point(150, 1200)});
    EXPECT_EQ("\"E 15\"", Field(trunk, "road")) << trunk;
}

TEST_F(RoadInfoCard, RefusedArguments) {
    // Each call must fail in the parser: a lookup failure would begin with "error" and not match.
    // The later cases use a valid point, so that only the option can be the cause.
    EXPECT_EQ(0u, Run({"91,0", "--heading"}).rfind("refused", 0));
    EXPECT_EQ(0u, Run({"91,0"}).rfind("refused", 0));
    EXPECT_EQ(0u, Run({Point(0, 0), "--class", "4"}).rfind("refused", 0));
    EXPECT_EQ(0u, Run({Point(0, 0), "--profile", "bus"}).rfind("refused", 0));
    EXPECT_EQ(0u, Run({Point(0, 0), "--utc", "2026-01-14 08:30"}).rfind("refused", 0));
    EXPECT_EQ(0u, Run({Point(0, 0), "--units", "furlongs"}).rfind("refused", 0));
}

}  // namespace
}  // namespace nav
