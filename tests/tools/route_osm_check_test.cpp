// A divided road cut by the extract's edge, and the routing check's second
// reference, the OpenStreetMap ways themselves. On the fixture the
// northbound half of Main Avenue runs on beyond the extract; a one-way link
// crosses the median to the southbound half. The card keeps the part of a
// way inside the extract (a way was once dropped whole for one node
// outside, which closed the arterial and the link across the median), the
// route takes the link, and `route --check --osm` counts the pairs the
// extract's ways connect and the card does not, and the card's paths far
// longer than theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/route/osm_reference.h"
#include "nav/route/route_command.h"
#include "nav/test/data_path.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using route::GeoPoint;

std::string Fixture() { return test::DataPath("osm/median_crossover.osm"); }

bool BuildCard(const std::string& osm, const std::filesystem::path& dir) {
    std::string error;
    cardbuilder::OsmBuildStats stats;
    const bool ok = cardbuilder::BuildCardFromOsm(osm, dir, cardbuilder::OsmCardOptions(), &stats, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

TEST(ExtractEdgeTest, WayLeavingTheExtractKeepsItsRunsInside) {
    cardbuilder::OsmRoadSet set;
    std::string error;
    ASSERT_TRUE(cardbuilder::ReadOsmRoads(Fixture(), &set, &error)) << error;
    std::map<int64_t, std::vector<std::vector<int64_t>>> runs;
    for (const cardbuilder::OsmRoad& r : set.roads) {
        EXPECT_EQ(r.coords.size(), r.nodes.size());
        runs[r.wayId].push_back(r.nodes);
    }
    const struct {
        const char* what;
        int64_t way;
        std::vector<std::vector<int64_t>> runs;
    } cases[] = {
        {"runs on beyond the extract's north end", 100, {{1, 2, 3, 4, 5, 6}}},
        {"wholly inside", 101, {{11, 12, 13, 14, 15, 16}}},
        {"leaves twice; the last node inside stands alone", 105, {{41, 42}, {43, 44}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runs[c.way], c.runs);
    }
    // A cut way keeps its tags: Main Avenue's northbound half stays one-way.
    for (const cardbuilder::OsmRoad& r : set.roads) {
        if (r.wayId != 100) continue;
        EXPECT_EQ(r.name, "Main Avenue");
        EXPECT_TRUE(r.forward);
        EXPECT_FALSE(r.backward);
    }
}

TEST(MedianCrossoverTest, RoutesOverTheLinkAcrossTheMedian) {
    test::TempDir dir;
    ASSERT_TRUE(BuildCard(Fixture(), dir.path()));
    route::RouteCommand cmd;
    ASSERT_EQ(cmd.Open(dir.path().string()), "");
    const struct {
        const char* what;
        GeoPoint from, to;
        uint32_t minM, maxM;
    } cases[] = {
        {"the street, 110 m of the northbound half, the link onto the southbound half",
         {48.0200, 8.0350}, {48.0160, 8.0300}, 1050, 1250},
        {"on along the northbound half that runs beyond the extract", {48.0200, 8.0350}, {48.0245, 8.0303}, 750, 900},
        {"from the northbound half across the median and back south", {48.0205, 8.0303}, {48.0200, 8.0300}, 200, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        route::SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap(c.from, &a));
        ASSERT_TRUE(cmd.Snap(c.to, &b));
        const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
        ASSERT_EQ(s.status, 0);
        EXPECT_GE(s.lengthM, c.minM);
        EXPECT_LE(s.lengthM, c.maxM);
    }
}

TEST(OsmReferenceTest, ShortestPathKeepsTheWaysRules) {
    route::OsmReference osm;
    ASSERT_EQ(osm.Open(Fixture()), "");
    const struct {
        const char* what;
        GeoPoint from, to;
        bool found;
        double minM, maxM;
    } cases[] = {
        {"the street onto the southbound half over the link", {48.0200, 8.0350}, {48.0160, 8.0300}, true, 1050, 1200},
        {"a one-way half into a dead end leads nowhere", {48.0160, 8.0300}, {48.0200, 8.0350}, false, 0, 0},
        {"a point just behind on a one-way half: round the block, no U-turn on the road", {48.0205, 8.0303},
         {48.0204, 8.0303}, true, 3200, 3500},
        {"the left turn onto the southbound half is banned", {48.0250, 8.0380}, {48.0280, 8.0300}, false, 0, 0},
        {"along a run of a way the extract's edge cuts", {48.0150, 8.0152}, {48.0150, 8.0158}, true, 40, 50},
        {"across the gap the extract leaves", {48.0150, 8.0155}, {48.0150, 8.0185}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double metres = 0;
        ASSERT_EQ(osm.Shortest(c.from, c.to, &metres), c.found) << metres;
        if (!c.found) continue;
        EXPECT_GE(metres, c.minM);
        EXPECT_LE(metres, c.maxM);
    }
}

// The program on the card and on a card that lost the link across the
// median (built from the fixture without it), both checked against the
// whole fixture.
TEST(RouteCheckOsmTest, CountsWhatTheCardLost) {
    test::TempDir dir;
    std::ifstream in(Fixture());
    std::stringstream text;
    text << in.rdbuf();
    const std::string whole = text.str();
    const size_t from = whole.find("  <way id=\"102\">"), to = whole.find("</way>", from);
    ASSERT_NE(from, std::string::npos);
    const std::string lost = dir.path() / "lost_link.osm";
    std::ofstream(lost) << whole.substr(0, from) << whole.substr(to + 7);
    const struct {
        const char* what;
        std::string osm;
        int exitCode;
        bool clean;
    } cases[] = {
        {"the card as built", Fixture(), 0, true},
        {"a card without the link", lost, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path card = dir.path() / (c.clean ? "card" : "lost");
        ASSERT_TRUE(BuildCard(c.osm, card));
        const test::ProgramRun run =
            test::RunProgram({NAV_ROUTE_EXE, "--check", card.string(), "40", "3", "--osm", Fixture()},
                             dir.path() / "check.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("osm_routed=(\\d+) osm_only=(\\d+) over_osm_1.35=(\\d+)")))
            << run.out;
        EXPECT_GE(std::stoi(m[1]), 10) << run.out;
        const int missed = std::stoi(m[2]) + std::stoi(m[3]);
        if (c.clean) EXPECT_EQ(missed, 0) << run.out;
        else EXPECT_GE(missed, 3) << run.out;
    }
}

}  // namespace
}  // namespace nav
