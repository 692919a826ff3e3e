// The menu's browse map in a headless run on a card of Liechtenstein, the
// vehicle standing at a restaurant in Vaduz: a tap on that restaurant
// lists it first and then other named points around it, each a point of
// the extract within the search's reach, then the closing entry, which
// gives the map back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_points.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace browse_nearby_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer
// The middle of Vaduz's pedestrian street.
constexpr double kVaduzLat = 47.1395, kVaduzLon = 9.5220;
// The search reaches 100 m at the menu map's scale; the tap lands within
// a pixel or two of the point asked for.
constexpr double kReachMetres = 130;

struct NamedPoint {
    std::string name;
    double lat = 0, lon = 0;
    bool restaurant = false;
};

// The extract's named objects of the kinds the card lists as points.
std::vector<NamedPoint> ExtractNamedPoints() {
    nav::cardbuilder::OsmPointFilter filter;
    filter.keys = {"amenity", "shop", "tourism", "leisure", "historic", "office", "craft", "healthcare", "sport"};
    filter.keep = [](const nav::cardbuilder::TagList& tags) {
        for (const auto& [k, v] : tags) {
            if (k == "name") return true;
        }
        return false;
    };
    nav::cardbuilder::OsmPointSet set;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadOsmPoints(ExtractPath("liechtenstein.osm.pbf"), filter, &set, &error)) << error;
    std::vector<NamedPoint> points;
    for (const auto& p : set.points) {
        NamedPoint n;
        for (const auto& [k, v] : p.tags) {
            if (k == "name") n.name = v;
            n.restaurant = n.restaurant || (k == "amenity" && v == "restaurant");
        }
        n.lat = p.lat * 1e-5;
        n.lon = p.lon * 1e-5;
        points.push_back(n);
    }
    return points;
}

std::string LatLon(double lat, double lon) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", lat, lon);
    return text;
}

TEST(BrowseNearbyRun, ATapOnTheMenusMapListsTheNamedPointsAroundIt) {
    const std::vector<NamedPoint> points = ExtractNamedPoints();
    // The restaurant nearest the pedestrian street.
    const NamedPoint* at = nullptr;
    for (const NamedPoint& p : points) {
        if (!p.restaurant) continue;
        if (at == nullptr ||
            MetresBetween(p.lat, p.lon, kVaduzLat, kVaduzLon) < MetresBetween(at->lat, at->lon, kVaduzLat, kVaduzLon))
            at = &p;
    }
    ASSERT_NE(at, nullptr);

    nav::test::TempDir tmp;
    const fs::path device = tmp.path() / "vaduz";
    PutCardOnDevice(Card(ExtractPath("liechtenstein.osm.pbf"), "eu", Voices::kNone), device);
    const fs::path log = tmp.path() / "vaduz.nmea";
    WriteStandingLog(log, at->lat, at->lon);

    const ScreenSize size{800, 480};
    StepScript s(300);
    s.At(1500, "press text:162");
    s.Then("tap " + size.Centre(), 500);
    s.Then("press text:30", 500).Then("press map:" + LatLon(at->lat, at->lon), 1500).Then("page", 500);
    // The closing entry takes the list away and gives the map back: its
    // action menu opens the tapped point's position page.
    s.Then("press text:69", 500).Then("page", 500);
    s.Then("press text:63", 300).Then("press item:0", 500).Then("idle", 1000);
    s.Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, size, s, "browse-nearby", kOem);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    const std::vector<PageDump> pages = PageDumps(run.out);
    ASSERT_EQ(pages.size(), 2u) << run.out;
    auto rowsOf = [](const PageDump& page) {
        std::vector<std::string> rows;
        for (const std::string& line : page.lines) {
            if (line.rfind("row list=", 0) == 0) rows.push_back(ParseState(line).at("text"));
        }
        return rows;
    };
    EXPECT_TRUE(rowsOf(pages[1]).empty()) << run.out;
    EXPECT_FALSE(Lines(run.out, "position title=").empty()) << run.out;
    std::vector<std::string> rows = rowsOf(pages[0]);
    // At least the restaurant itself, at most five, and the closing entry.
    ASSERT_GE(rows.size(), 2u) << run.out;
    ASSERT_LE(rows.size(), 6u) << run.out;
    rows.pop_back();
    // The tapped restaurant is the nearest.
    EXPECT_EQ(rows.front(), at->name) << run.out;
    for (const std::string& name : rows) {
        bool near = false;
        for (const NamedPoint& p : points) {
            near = near || (p.name == name && MetresBetween(p.lat, p.lon, at->lat, at->lon) <= kReachMetres);
        }
        EXPECT_TRUE(near) << name << " is no named point near " << at->name << "\n" << run.out;
    }
}

}  // namespace browse_nearby_run
}  // namespace
