// Places along the route and a guide's name list in headless runs of the
// program on a card of Andorra, the vehicle crawling out of Sant Julià de
// Lòria towards Encamp:
// - the route to Encamp set through the coordinate page and guided;
// - the hotels along it listed by the nearby-objects page that the `open`
//   step opens with the hotel category: rows nearest by road first, each a
//   hotel of the extract, none nearer by road than in a straight line;
// - the first row's position page, Go, and the route there;
// - the campsite guide's name list, typed to a campsite of the extract.
// Pictures at every screen size: the list filling and filled, the
// position page, the guide list typed and in its list mode.
//
// NAV_NEARBY_SHOTS_DIR, when set, receives the pictures and what the runs
// printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_points.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace nearby_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer
const char* const kSantJulia = "42.4640,1.4905";
constexpr double kEncampLat = 42.5347, kEncampLon = 1.5801;
const char* const kEncamp = "42.5347,1.5801";
constexpr int kHotelCategory = 101;
// The camping edition: the campsite guide on the card becomes searchable.
constexpr const char* kCampingEdition = "--feature=435:1";
// Càmping Valira, Andorra la Vella: typed by its first letters.
constexpr const char* kCampsite = "Càmping Valira";
constexpr const char* kCampsiteLetters = "VALI";

struct Hotel {
    std::string name;
    double lat = 0, lon = 0;
};

// The named hotels of the extract, as the card builder reads its points.
std::vector<Hotel> ExtractHotels() {
    nav::cardbuilder::OsmPointFilter filter;
    filter.keys = {"tourism"};
    filter.keep = [](const nav::cardbuilder::TagList& tags) {
        bool hotel = false, named = false;
        for (const auto& [k, v] : tags) {
            hotel = hotel || (k == "tourism" && v == "hotel");
            named = named || k == "name";
        }
        return hotel && named;
    };
    nav::cardbuilder::OsmPointSet set;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadOsmPoints(ExtractPath("andorra.osm.pbf"), filter, &set, &error)) << error;
    std::vector<Hotel> hotels;
    for (const auto& p : set.points) {
        Hotel h;
        for (const auto& [k, v] : p.tags) {
            if (k == "name") h.name = v;
        }
        h.lat = p.lat * 1e-5;
        h.lon = p.lon * 1e-5;
        hotels.push_back(h);
    }
    return hotels;
}

class NearbyRun : public ::testing::Test {
protected:
    static void Keep(const fs::path& file) { KeepFile(file, "NAV_NEARBY_SHOTS_DIR"); }

    static void Shot(StepScript& s, const fs::path& shots, const std::string& name, int gapMs = 500) {
        s.Then("shot " + (shots / ("nearby-" + name + ".png")).string(), gapMs);
    }

    // The route to Encamp through the coordinate page: the point's map,
    // its position page, Go, confirmed and guided.
    static void RouteToEncamp(StepScript& s, const ScreenSize& size) {
        s.Then("tap " + size.Centre(), 1000);
        s.Then("press text:250", 500).Then("type 1.580100°", 300).Then("type 42.534700°", 300);
        s.Then("press text:60", 500);
        s.Then("press map:" + std::string(kEncamp), 1500).Then("press text:63", 500).Then("press item:0", 500);
        s.Then("press text:44", 500).Then("idle").Then("press text:76", 500).Then("state", 1500);
    }

    nav::test::TempDir tmp_;
};

TEST_F(NearbyRun, HotelsAlongTheRouteAndACampsiteByNameAtEverySize) {
    const std::vector<Hotel> hotels = ExtractHotels();
    ASSERT_GE(hotels.size(), 40u);
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "nearby-" + size.Name();
        const fs::path device = SlowDriveDevice(tmp_.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kSantJulia,
                                                kEncamp, &log);
        const fs::path shots = tmp_.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        StepScript s(300);
        s.At(1500, "press text:162");
        RouteToEncamp(s, size);  // state 1: guided to Encamp
        s.Then("open NearbyObjectsPage " + std::to_string(kHotelCategory), 500);
        // After the first progress tick: the rows that came so far.
        Shot(s, shots, size.Name() + "-1-filling", 1300);
        s.Then("idle").Then("state", 300);  // state 2: the collector's run
        Shot(s, shots, size.Name() + "-2-filled", 1500);
        s.Then("press row:0", 500);
        Shot(s, shots, size.Name() + "-3-position");
        s.Then("press text:44", 500).Then("idle").Then("state", 500);  // state 3: the hotel confirmed
        s.Then("press text:76", 500).Then("state", 1500);              // state 4: guided there
        s.Then("open GuideListPage 2", 1000).Then("type " + std::string(kCampsiteLetters), 300).Then("idle");
        Shot(s, shots, size.Name() + "-4-guide-typed", 800);
        s.Then("page", 300);
        // The full list with the typed letters marked, and a row: its
        // detail page is reached through the page table.
        s.Then("press list", 500).Then("idle");
        Shot(s, shots, size.Name() + "-5-guide-list", 800);
        s.Then("press \"" + std::string(kCampsite) + "\"", 500);
        Shot(s, shots, size.Name() + "-6-campsite", 800);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [this, device, log, size, s, name] {
            return RunWithLog(tmp_.path(), device, log, size, s, name, kOem, {kCampingEdition});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        const ScreenSize& size = sizes[k];
        SCOPED_TRACE(size.Name());
        const nav::test::ProgramRun run = runs[k].get();
        const fs::path out = tmp_.path() / ("nearby-" + size.Name() + ".out");
        Keep(out);
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        const std::vector<std::string> states = Lines(run.out, "state ");
        ASSERT_EQ(states.size(), 4u) << run.out;
        const Fields guided = ParseState(states[0]);
        ASSERT_EQ(guided.at("guiding"), "1") << states[0];
        ASSERT_LT(MetresFrom(guided.at("dest"), kEncampLat, kEncampLon), 150.0) << states[0];
        EXPECT_EQ(ParseState(states[1]).count("collector"), 1u) << states[1];

        // Nearest by road first, each a hotel of the extract and no nearer
        // by road than in a straight line from the vehicle.
        const Fields vehicle = ParseState(states[1]);
        const double vLat = Num(vehicle, "lat"), vLon = Num(vehicle, "lon");
        const std::vector<std::string> rows = Lines(run.out, "nearby row=");
        ASSERT_FALSE(rows.empty()) << run.out;
        int previous = -1;
        for (const std::string& line : rows) {
            SCOPED_TRACE(line);
            const Fields f = ParseState(line);
            const int d = Int(f, "dist_m");
            EXPECT_GE(d, previous);
            previous = d;
            double nearest = 1e12;
            for (const Hotel& h : hotels) {
                if (h.name == f.at("name")) nearest = std::min(nearest, MetresBetween(vLat, vLon, h.lat, h.lon));
            }
            ASSERT_LT(nearest, 1e12) << "not a hotel of the extract";
            EXPECT_GE(d, nearest - 50.0);
            EXPECT_FALSE(f.at("label").empty());
        }
        EXPECT_EQ(Lines(run.out, "nearby end ").size(), 1u) << run.out;

        // The first row routed to: the route ends at that hotel's node.
        const std::string first = ParseState(rows[0]).at("name");
        const std::vector<std::string> routes = Lines(run.out, "route page=PositionPage status=0 ");
        ASSERT_EQ(routes.size(), 2u) << run.out;  // Encamp, then the hotel
        const Fields to = ParseState(routes[1]);
        double best = 1e12;
        for (const Hotel& h : hotels) {
            if (h.name == first) best = std::min(best, MetresFrom(to.at("to"), h.lat, h.lon));
        }
        EXPECT_LT(best, 60.0) << routes[1];
        EXPECT_EQ(ParseState(states[3]).at("guiding"), "1") << states[3];

        // The guide's name list typed to the campsite.
        const std::vector<std::string> guides = Lines(run.out, "guide kind=2 ");
        ASSERT_FALSE(guides.empty()) << run.out;
        EXPECT_EQ(ParseState(guides.back()).at("typed"), kCampsiteLetters) << guides.back();
        EXPECT_NE(run.out.find(std::string("text=\"") + kCampsite + "\""), std::string::npos) << run.out;
        // Its detail page, titled with its name.
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        const std::vector<std::string> details = Lines(run.out, "detail kind=2 ");
        ASSERT_EQ(details.size(), 1u) << run.out;
        EXPECT_EQ(ParseState(details[0]).at("title"), kCampsite) << details[0];
    }
}

}  // namespace nearby_run
}  // namespace
