// The route guide in headless runs of the program on a card of Andorra,
// the vehicle crawling out of Andorra la Vella towards Encamp:
// - the route the program calculates for --destination, its turns listed
//   by the guide that the `open` step opens: the manoeuvres the route
//   program lists for the same ends (each code that has an icon, in
//   order, with its road), the last the destination at the state line's
//   remaining distance;
// - the same route started from the coordinate page: the confirmation's
//   route guide button opens the guide, whose demonstration button starts
//   the demonstration.
// Pictures of the guide at every screen size.
//
// NAV_ROUTE_GUIDE_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace route_guide_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer
const char* const kAndorraLaVella = "42.5063,1.5218";
const char* const kEncamp = "42.5347,1.5800";

// The guide's icon of a manoeuvre code; -1 for a code the guide lists no
// row for, -2 for the U-turns (6 or 7 by the road's level bit).
int IconOf(int code) {
    static const std::map<int, int> kIcons = {{1, 0},   {2, 1},   {3, 2},   {5, 3},   {6, 4},   {7, 5},
                                              {8, -2},  {9, -2},  {10, 8},  {15, 8},  {17, 8},  {11, 9},
                                              {12, 10}, {16, 10}, {18, 10}, {13, 11}, {19, 11}, {14, 12},
                                              {20, 12}, {21, 13}, {24, 14}, {25, 15}, {27, 16}, {29, 17},
                                              {30, 18}};
    const auto it = kIcons.find(code);
    return it == kIcons.end() ? -1 : it->second;
}

// A row's distance in metres from its number and unit.
double RowMetres(const Fields& row) {
    const double n = std::atof(row.at("text").c_str());
    const std::string& unit = row.at("unit");
    if (unit == "mi") return n * 1609.344;
    if (unit == "km") return n * 1000.0;
    if (unit == "yd") return n * 0.9144;
    if (unit == "Feets") return n * 0.3048;
    return n;
}

struct Turn {
    int code = 0;
    std::string ref, name;
};

class RouteGuideRun : public ::testing::Test {
protected:
    static void Keep(const fs::path& file) { KeepFile(file, "NAV_ROUTE_GUIDE_SHOTS_DIR"); }

    // The manoeuvres the route program lists between the ends.
    std::vector<Turn> RouteTurns(const fs::path& device, const std::string& from, const std::string& to) {
        const nav::test::ProgramRun tool =
            nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), from, to, "--instructions"},
                                  tmp_.path() / "instructions.txt", nav::test::ErrorOutput::kApart);
        EXPECT_EQ(tool.exitCode, 0) << tool.out;
        std::vector<Turn> turns;
        // Tab-separated key=value fields; names hold spaces.
        for (const std::string& line : Lines(tool.out, "at_m=")) {
            Fields f;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, '\t');) {
                const size_t eq = field.find('=');
                if (eq != std::string::npos) f[field.substr(0, eq)] = field.substr(eq + 1);
            }
            turns.push_back({Int(f, "code"), f.at("ref"), f.at("name")});
        }
        return turns;
    }

    nav::test::TempDir tmp_;
};

TEST_F(RouteGuideRun, TheTurnsAheadAreTheRoutesAtEverySize) {
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> devices, shotDirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "guide-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp_.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEncamp, &log);
        devices.push_back(device);
        const fs::path shots = tmp_.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle").Then("state");
        s.Then("open RouteGuidePage", 500).Then("page", 500);
        s.Then("shot " + (shots / ("route-guide-" + size.Name() + "-1.png")).string(), 300);
        // Close: every page goes, the map is back.
        s.Then("press text:76", 500);
        // The same ends from the coordinate page; the confirmation's guide.
        s.Then("tap " + size.Centre(), 1000);
        s.Then("press text:250", 500).Then("type 1.580000°", 300).Then("type 42.534700°", 300);
        s.Then("press text:60", 500);
        s.Then("press map:" + std::string(kEncamp), 1500).Then("press text:63", 500).Then("press item:0", 500);
        s.Then("press text:44", 500).Then("idle");
        s.Then("press text:78", 500).Then("page", 500);
        s.Then("shot " + (shots / ("route-guide-" + size.Name() + "-2.png")).string(), 300);
        s.Then("press text:77", 500).Then("state", 500);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [this, device, log, size, s, name] {
            return RunWithLog(tmp_.path(), device, log, size, s, name, kOem, {"--destination", kEncamp});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp_.path() / ("guide-" + sizes[k].Name() + ".out"));
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

        // The program's route for --destination, and the route program's
        // manoeuvres between its ends.
        const std::vector<std::string> routes = Lines(run.out, "route status=0 ");
        ASSERT_FALSE(routes.empty()) << run.out;
        const Fields route = ParseState(routes[0]);
        const std::vector<Turn> turns = RouteTurns(devices[k], route.at("from"), route.at("to"));
        std::vector<const Turn*> listed;
        for (const Turn& t : turns) {
            if (IconOf(t.code) != -1) listed.push_back(&t);
        }
        ASSERT_GE(listed.size(), 3u);

        // The first page dump: the guide opened by the step.
        const std::vector<std::string> pages = Lines(run.out, "page t=");
        ASSERT_EQ(pages.size(), 2u) << run.out;
        const size_t firstPage = run.out.find(pages[0]), secondPage = run.out.find(pages[1]);
        std::vector<Fields> rows;
        for (const std::string& l : Lines(run.out.substr(firstPage, secondPage - firstPage), "row list=0 ")) {
            rows.push_back(ParseState(l));
        }
        // The vehicle has not passed a manoeuvre yet: the rows are the
        // route's, in order, each with its road.
        ASSERT_EQ(rows.size(), listed.size()) << run.out;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const int want = IconOf(listed[i]->code);
            const int icon = Int(rows[i], "icon");
            if (want == -2) {
                EXPECT_TRUE(icon == 6 || icon == 7) << icon;
            } else {
                EXPECT_EQ(icon, want);
            }
            if (listed[i]->name != "-") {
                EXPECT_EQ(rows[i].at("name"), listed[i]->name);
            } else if (listed[i]->ref != "-") {
                EXPECT_EQ(rows[i].at("name"), listed[i]->ref);
            }
        }
        // The last row is the destination, at the remaining distance less
        // what the format cuts off (two decimals of a mile) and the few
        // metres driven between the state line and the list. The screen
        // shows the engine's status a fix later: on a loaded machine the
        // first state line may not have it yet, and the route's length
        // (the vehicle has hardly moved) stands in.
        const Fields state = ParseState(Lines(run.out, "state ").at(0));
        const double remaining = Num(state, "remaining_m") > 0 ? Num(state, "remaining_m") : Num(route, "length_m");
        EXPECT_EQ(Int(rows.back(), "icon"), 18);
        EXPECT_NEAR(RowMetres(rows.back()), remaining, 25.0) << rows.back().at("text");

        // Through the confirmation: the guide again, its demonstration
        // button opens the demonstration of the same route.
        EXPECT_NE(run.out.find("page t=", secondPage), std::string::npos);
        EXPECT_NE(run.out.substr(secondPage).find("class=RouteGuidePage"), std::string::npos) << run.out;
        EXPECT_FALSE(Lines(run.out.substr(secondPage), "row list=0 ").empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        const std::vector<std::string> demos = Lines(run.out, "demo start ");
        ASSERT_EQ(demos.size(), 1u) << run.out;
        EXPECT_NE(demos[0], "demo start none");
        EXPECT_EQ(ParseState(Lines(run.out, "state ").back()).at("top"), "RouteDemoPage") << run.out;
    }
}

}  // namespace route_guide_run
}  // namespace
