// The location search, the route options, the POI sets and the POI
// categories in headless runs of the program on a card of Andorra, the
// vehicle crawling out of Andorra la Vella:
// - a museum of the extract found by category and name and navigated to;
// - another one with other route options and the first as a via point,
//   chosen from the recent destinations through the select-a-point menu;
// - the card's POI sets listed in name order, one opened with its list of
//   points near here; a guide set opened from the guide page;
// - two categories unmarked, still unmarked after a restart and gone from
//   the map;
// - pictures of the pages at every screen size.
//
// NAV_LOCATION_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_points.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace location_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";
const char* const kAndorraLaVella = "42.5063,1.5218";
const char* const kEncamp = "42.5347,1.5800";
// Two museums of the extract, each found by the first word of its name.
constexpr const char* kFirstMuseum = "Casa d'Areny-Plandolit";
constexpr const char* kFirstTyped = "CASA";
constexpr const char* kSecondMuseum = "Museo Nacional de la Autom\xc3\xb2" "bil";
constexpr const char* kSecondTyped = "MUSEO";

void Keep(const fs::path& file) { KeepFile(file, "NAV_LOCATION_SHOTS_DIR"); }

// Where the extract puts a tourism=museum object of that name.
bool MuseumAt(const std::string& name, double* lat, double* lon) {
    nav::cardbuilder::OsmPointFilter filter;
    filter.keys = {"tourism"};
    filter.keep = [](const nav::cardbuilder::TagList& tags) {
        for (const auto& [k, v] : tags) {
            if (k == "tourism" && v == "museum") return true;
        }
        return false;
    };
    nav::cardbuilder::OsmPointSet set;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadOsmPoints(ExtractPath("andorra.osm.pbf"), filter, &set, &error)) << error;
    for (const auto& p : set.points) {
        for (const auto& [k, v] : p.tags) {
            if (k == "name" && v == name) {
                *lat = p.lat * 1e-5;
                *lon = p.lon * 1e-5;
                return true;
            }
        }
    }
    return false;
}

// The shortest distance from the point to the corners of a route's GeoJSON
// line (metres); infinity without one.
double NearestOnRoute(const fs::path& geojson, double lat, double lon) {
    std::ifstream in(geojson);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::regex pair(R"(\[(-?[0-9.]+),(-?[0-9.]+)\])");
    double best = std::numeric_limits<double>::infinity();
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pair); it != std::sregex_iterator(); ++it) {
        best = std::min(best, MetresBetween(std::stod((*it)[2]), std::stod((*it)[1]), lat, lon));
    }
    return best;
}

// The pixels of the map (below its sky, above its bar) in the greens of the
// car and travel icons' face: more blue than the roads' and the land's.
size_t CarIconPixels(const fs::path& png) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadPngRgba(png, &w, &h, &rgba, &error)) << error;
    size_t n = 0;
    for (int32_t y = 40; y < h - 40; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
            n += r < 70 && g >= 60 && g <= 150 && b >= 35 && b <= 100 && g - b >= 25 && g - b <= 70;
        }
    }
    return n;
}

// Adds the POI sets beta, Alpha and alpha2 and the two guide sets, made by
// the card builder from the extract, to the device's card.
void AddPoiSets(const fs::path& dir, const fs::path& device) {
    const fs::path card = dir / "sets-card";
    const nav::test::ProgramRun made = nav::test::RunProgram(
        {NAV_MKCARD_EXE, "--quiet", "--region=eu", "--voices=none", "--texts=" NAV_CARD_TEXTS_DIR "/en.txt",
         "--guide-sets", "--poi-set=beta:amenity=fuel", "--poi-set=Alpha:tourism=hotel",
         "--poi-set=alpha2:amenity=pharmacy", ExtractPath("andorra.osm.pbf"), card.string()},
        dir / "sets-mkcard.txt");
    ASSERT_EQ(made.exitCode, 0) << made.out;
    fs::copy(card / "upidb", device / "Storage Card" / "upidb",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The location form from its start to a feature: place category MUSE...,
// then the name typed and pressed.
void FindMuseum(StepScript& s, const std::string& typed, const std::string& name) {
    s.Then("open LocationFormScreen 1", 500);
    s.Then("press text:98", 500).Then("type MUSE", 300).Then("idle").Then("press row:0", 500).Then("idle");
    s.Then("press text:47", 500).Then("idle").Then("type " + typed, 300).Then("idle");
    s.Then("press \"" + name + "\"", 500).Then("idle");
}

TEST(LocationRun, AMuseumByNameThenAnotherThroughTheFirstWithOtherOptions) {
    nav::test::TempDir tmp;
    double firstLat = 0, firstLon = 0, secondLat = 0, secondLon = 0;
    ASSERT_TRUE(MuseumAt(kFirstMuseum, &firstLat, &firstLon));
    ASSERT_TRUE(MuseumAt(kSecondMuseum, &secondLat, &secondLon));
    fs::path log;
    const fs::path device =
        SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", "museums", kAndorraLaVella, kEncamp, &log);
    const fs::path geojson = tmp.path() / "via.json";
    StepScript s(300);
    s.At(1500, "press text:162").Then("idle");
    FindMuseum(s, kFirstTyped, kFirstMuseum);
    // Navigate, then Go on the confirmation: the first becomes a recent
    // destination.
    s.Then("press text:44", 500).Then("idle").Then("press text:76", 800);
    // The second: the shortest route, the first as via point (recent
    // destinations, its row, Select), confirmed, navigated.
    s.Then("open LocationFormScreen 1", 500);
    s.Then("press text:47", 500).Then("idle").Then("type " + std::string(kSecondTyped), 300).Then("idle");
    s.Then("press \"" + std::string(kSecondMuseum) + "\"", 500).Then("idle");
    s.Then("press text:46", 500).Then("press text:81", 300).Then("press text:85", 500);
    s.Then("press text:28", 500).Then("idle").Then("press row:0", 500).Then("press \"Select\"", 500).Then("idle");
    s.Then("press text:87", 500).Then("idle");
    s.Then("press text:44", 500).Then("idle").Then("press text:76", 800);
    s.Then("route " + geojson.string(), 500).Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, {800, 480}, s, "museums", kOem);
    Keep(tmp.path() / "museums.out");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
    EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;

    // The form's last step names each museum where the extract has it.
    std::vector<Fields> named;
    for (const std::string& l : Lines(run.out, "location step=4 ")) named.push_back(ParseState(l));
    ASSERT_EQ(named.size(), 2u) << run.out;
    EXPECT_EQ(named[0].at("name"), kFirstMuseum);
    EXPECT_EQ(named[0].at("place"), "Museum(Sights and culture)");
    EXPECT_LT(MetresBetween(Num(named[0], "lat"), Num(named[0], "lon"), firstLat, firstLon), 60.0);
    EXPECT_EQ(named[1].at("name"), kSecondMuseum);
    EXPECT_LT(MetresBetween(Num(named[1], "lat"), Num(named[1], "lon"), secondLat, secondLon), 60.0);

    // Each calculated from the form and ending by its museum.
    const std::vector<std::string> routes = Lines(run.out, "route page=");
    ASSERT_EQ(routes.size(), 2u) << run.out;
    for (const std::string& r : routes) EXPECT_EQ(r.rfind("route page=LocationFormScreen status=0 ", 0), 0u) << r;
    const Fields first = ParseState(routes[0]), second = ParseState(routes[1]);
    // The first stands among lanes closed to cars: its road is the nearest
    // one open to them, some 80 m off.
    EXPECT_LT(MetresFrom(first.at("to"), firstLat, firstLon), 100.0) << routes[0];
    EXPECT_LT(MetresFrom(second.at("to"), secondLat, secondLon), 60.0) << routes[1];

    // The options as chosen: route kind 1, one via point, the vehicle's start.
    const std::vector<std::string> options = Lines(run.out, "options result=");
    ASSERT_EQ(options.size(), 1u) << run.out;
    const Fields chosen = ParseState(options[0]);
    EXPECT_EQ(chosen.at("result"), "0");
    EXPECT_EQ(chosen.at("a"), "1");
    EXPECT_GE(Int(chosen, "via"), 1);
    EXPECT_EQ(chosen.at("start"), "-");
    // The route driven passes the first museum's end of the first route.
    const std::string to = first.at("to");
    const size_t comma = to.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_LT(NearestOnRoute(geojson, std::stod(to.substr(0, comma)), std::stod(to.substr(comma + 1))), 30.0);
}

TEST(LocationRun, PoiSetsGuideSetsAndCategoriesKeptUnmarkedOverARestart) {
    nav::test::TempDir tmp;
    fs::path log;
    const fs::path device =
        SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", "sets", kAndorraLaVella, kEncamp, &log);
    AddPoiSets(tmp.path(), device);
    StepScript s(300);
    s.At(1500, "press text:162").Then("idle");
    // The user sets, the first of them, its points near here.
    s.Then("open PoiSetsPage", 500).Then("page", 300).Then("press row:0", 800).Then("idle");
    s.Then("press text:232", 800).Then("press text:60", 800).Then("idle").Then("page", 500);
    // The list, the radius page, the results page and the set list close
    // one by one, back to the map.
    s.Then("key 27", 300).Then("key 27", 300).Then("key 27", 300).Then("key 27", 300).Then("state", 300);
    // The guide sets: Brisel Europe.
    s.Then("open GuideSetsPage", 500).Then("press \"Brisel Europe\"", 800).Then("idle").Then("page", 300);
    s.Then("key 27", 300).Then("key 27", 300);
    // Two categories unmarked and applied; the map before, with the car
    // and travel icons it shows near the start.
    s.Then("shot " + (tmp.path() / "map-before.png").string(), 300);
    s.Then("open PoiCategoriesPage", 500).Then("press \"Cafe\"", 300).Then("press \"Car and travel\"", 300);
    s.Then("press text:60", 800);
    s.Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, {480, 272}, s, "sets", kOem);
    Keep(tmp.path() / "sets.out");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    EXPECT_EQ(Lines(run.out, "poiset list=").size(), 1u) << run.out;
    EXPECT_NE(run.out.find("poiset list=\"Alpha|alpha2|beta\""), std::string::npos) << run.out;
    const std::vector<std::string> opened = Lines(run.out, "poiset open=");
    ASSERT_EQ(opened.size(), 2u) << run.out;
    EXPECT_EQ(opened[0].rfind("poiset open=\"Alpha\" kind=0 attached=1", 0), 0u) << opened[0];
    EXPECT_EQ(opened[1].rfind("poiset open=\"Brisel_EU\" kind=1 attached=1", 0), 0u) << opened[1];
    // Alpha's hotels near here, listed by the set's own list.
    const std::vector<std::string> pages = Lines(run.out, "page t=");
    ASSERT_EQ(pages.size(), 3u) << run.out;
    EXPECT_NE(pages[0].find("class=PoiSetsPage"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("class=NearbyPoiListPage"), std::string::npos) << pages[1];
    EXPECT_FALSE(Lines(run.out.substr(run.out.find(pages[1])), "row list=0 i=0 ").empty()) << run.out;
    EXPECT_NE(pages[2].find("class=PoiResultsPage"), std::string::npos) << pages[2];
    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 1u) << run.out;
    EXPECT_EQ(ParseState(states[0]).at("pages"), "0") << states[0];
    const std::vector<std::string> applied = Lines(run.out, "categories changed=");
    ASSERT_EQ(applied.size(), 1u) << run.out;
    EXPECT_EQ(applied[0].rfind("categories changed=1 ", 0), 0u) << applied[0];

    // After a restart the categories are still unmarked, the others marked,
    // and the map shows none of the unmarked icons.
    StepScript again(300);
    again.At(1500, "press text:162").Then("idle").Then("shot " + (tmp.path() / "map-after.png").string(), 300);
    again.Then("open PoiCategoriesPage", 500).Then("page", 300);
    again.Then("quit", 1000);
    const nav::test::ProgramRun second = RunWithLog(tmp.path(), device, log, {480, 272}, again, "sets-again", kOem);
    Keep(tmp.path() / "sets-again.out");
    ASSERT_EQ(second.exitCode, 0) << second.out;
    const std::vector<std::string> page = Lines(second.out, "page t=");
    ASSERT_EQ(page.size(), 1u) << second.out;
    int unmarked = 0, marked = 0;
    for (const std::string& l : Lines(second.out, "row list=0 ")) {
        const Fields row = ParseState(l);
        if (row.at("text") == "Cafe" || row.at("text") == "Car and travel") {
            EXPECT_EQ(row.at("mark"), "0") << l;
            ++unmarked;
        } else if (row.at("text") != "All") {
            EXPECT_EQ(row.at("mark"), "1") << l;
            ++marked;
        }
    }
    EXPECT_EQ(unmarked, 2) << second.out;
    EXPECT_GT(marked, 5) << second.out;
    Keep(tmp.path() / "map-before.png");
    Keep(tmp.path() / "map-after.png");
    EXPECT_GT(CarIconPixels(tmp.path() / "map-before.png"), 100u);
    EXPECT_EQ(CarIconPixels(tmp.path() / "map-after.png"), 0u);
}

// The pages of this part at every size, each opened by the script.
TEST(LocationRun, ThePagesAtEverySize) {
    nav::test::TempDir tmp;
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "location-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEncamp, &log);
        AddPoiSets(tmp.path() / name, device);
        const fs::path shots = tmp.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        auto shot = [&](const std::string& what) {
            return "shot " + (shots / (name + "-" + what + ".png")).string();
        };
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle");
        s.Then("open LocationFormScreen 1", 500).Then(shot("1-form"), 300);
        s.Then("press text:98", 500).Then("type MUSE", 300).Then("idle").Then(shot("2-place"), 300);
        s.Then("press row:0", 500).Then("idle").Then(shot("3-form-place"), 300);
        s.Then("press text:47", 500).Then("idle").Then("type " + std::string(kFirstTyped), 300).Then("idle");
        s.Then(shot("4-name"), 300).Then("press \"" + std::string(kFirstMuseum) + "\"", 500).Then("idle");
        s.Then(shot("5-form-name"), 300).Then("key 27", 300);
        s.Then("open LocationSourcePage 1", 500).Then(shot("6-source"), 300).Then("key 27", 300);
        s.Then("open SelectPointMenu 1", 500).Then(shot("7-select"), 300).Then("key 27", 300);
        s.Then("open RouteOptionsPage", 500).Then(shot("8-options"), 300).Then("key 27", 300);
        s.Then("open PoiSetsPage", 500).Then(shot("9-sets"), 300).Then("key 27", 300);
        s.Then("open GuideSetsPage", 500).Then(shot("10-guides"), 300).Then("key 27", 300);
        s.Then("open PoiCategoriesPage", 500).Then(shot("11-categories"), 300).Then("key 27", 300);
        s.Then("open PoiDisplayMenuPage", 500).Then(shot("12-display"), 300).Then("key 27", 300);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem);
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp.path() / ("location-" + sizes[k].Name() + ".out"));
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        std::vector<std::string> opened;
        for (const std::string& l : Lines(run.out, "open page=")) opened.push_back(l.substr(0, l.find(" t=")));
        EXPECT_EQ(opened, (std::vector<std::string>{
                              "open page=LocationFormScreen", "open page=LocationSourcePage",
                              "open page=SelectPointMenu", "open page=RouteOptionsPage", "open page=PoiSetsPage",
                              "open page=GuideSetsPage", "open page=PoiCategoriesPage", "open page=PoiDisplayMenuPage"}))
            << run.out;
        EXPECT_FALSE(Lines(run.out, "location step=4 ").empty()) << run.out;
        EXPECT_EQ(std::distance(fs::directory_iterator(shotDirs[k]), fs::directory_iterator()), 12) << run.out;
    }
}

}  // namespace location_run
}  // namespace
