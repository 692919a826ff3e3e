// The route demonstration in headless runs of the program on a card of
// Andorra, the vehicle crawling out of Andorra la Vella towards Escaldes:
// the `open` step starts the drive where the vehicle is, the demonstration
// drives the route to its end in steps of 10 m, the end's message closes
// the page when it is answered. Tilted at 800x480, plain at 480x272 and
// north up at 320x240, with a picture mid-drive at each size.
//
// NAV_ROUTE_DEMO_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace route_demo_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";
const char* const kAndorraLaVella = "42.5063,1.5218";
const char* const kEscaldes = "42.5100,1.5390";

void Keep(const fs::path& file) { KeepFile(file, "NAV_ROUTE_DEMO_SHOTS_DIR"); }

TEST(RouteDemoRun, TheDemonstrationDrivesTheRouteToItsEndAtEverySize) {
    nav::test::TempDir tmp;
    struct Case {
        ScreenSize size;
        const char* view;
    };
    const std::vector<Case> cases = {{{800, 480}, "3d"}, {{480, 272}, "2d"}, {{320, 240}, "north"}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const Case& c : cases) {
        fs::path log;
        const std::string name = "demo-" + c.size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEscaldes, &log);
        const fs::path shots = tmp.path() / ("shots-" + c.size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle").Then("state");
        s.Then("route " + (tmp.path() / (name + ".json")).string(), 300).Then("route " + (tmp.path() / (name + "-alt.json")).string() + " alt", 100);
        s.Then("open RouteDemoPage", 500);
        // Mid-drive: the map moving, the bottom bar counting down.
        s.Then("page", 6000);
        s.Then("shot " + (shots / ("route-demo-" + c.size.Name() + ".png")).string(), 300);
        // The idle step waits for the drive to end; the end's message is
        // answered and the page goes.
        s.Then("idle", 300).Then("answer 1", 500).Then("state", 1000);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, c, s, name] {
            return RunWithLog(tmp.path(), device, log, c.size, s, name, kOem,
                              {"--destination", kEscaldes, "--view", c.view});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(cases[k].size.Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp.path() / ("demo-" + cases[k].size.Name() + ".out"));
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

        const std::vector<std::string> routes = Lines(run.out, "route status=0 ");
        ASSERT_FALSE(routes.empty()) << run.out;
        const double length = Num(ParseState(routes[0]), "length_m");
        // The route step writes the engine's route as the route tool does;
        // there is no alternative.
        const std::string file = (tmp.path() / ("demo-" + cases[k].size.Name() + ".json")).string();
        EXPECT_EQ(Lines(run.out, "route file=" + file + " "),
                  std::vector<std::string>{"route file=" + file + " links=" + ParseState(routes[0]).at("links") +
                                           " length_m=" + ParseState(routes[0]).at("length_m")})
            << run.out;
        EXPECT_EQ(ReadText(file).rfind("{\"type\":\"Feature\",\"properties\":{\"length_m\":" +
                                           ParseState(routes[0]).at("length_m") + ",", 0),
                  0u);
        EXPECT_EQ(Lines(run.out, "route file=" + file.substr(0, file.size() - 5) + "-alt.json none").size(), 1u);

        const std::vector<std::string> starts = Lines(run.out, "demo start ");
        ASSERT_EQ(starts.size(), 1u) << run.out;
        const Fields start = ParseState(starts[0]);
        // The drive starts where the vehicle crawls, a few metres into the
        // route.
        EXPECT_LT(MetresFrom(kAndorraLaVella, Num(start, "lat"), Num(start, "lon")), 150.0) << starts[0];
        EXPECT_NEAR(Num(start, "remaining_m"), length, 0.05 * length) << starts[0];

        // Mid-drive the map has moved on and counts down.
        const std::vector<std::string> maps = Lines(run.out, "ctl class=RouteDemoMap ");
        ASSERT_EQ(maps.size(), 1u) << run.out;
        const Fields mid = ParseState(maps[0]);
        EXPECT_EQ(Int(mid, "paused"), 0) << maps[0];
        EXPECT_GT(Int(mid, "steps"), 0) << maps[0];
        EXPECT_LT(Num(mid, "remaining_m"), Num(start, "remaining_m")) << maps[0];

        // The end: one step of 10 m for every 10 m of the route.
        const std::vector<std::string> ends = Lines(run.out, "demo end ");
        ASSERT_EQ(ends.size(), 1u) << run.out;
        const Fields end = ParseState(ends[0]);
        EXPECT_NEAR(Int(end, "steps") * 10.0, Num(start, "remaining_m"), 0.05 * Num(start, "remaining_m"))
            << ends[0];
        EXPECT_LT(Num(end, "remaining_m"), 30.0) << ends[0];
        // Answering the message closes the page: the map screen is back.
        EXPECT_EQ(Lines(run.out, "demo closed ").size(), 1u) << run.out;
        const std::vector<std::string> states = Lines(run.out, "state ");
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(ParseState(states.back()).at("top"), "-") << states.back();
    }
}

}  // namespace route_demo_run
}  // namespace

namespace {
namespace route_pages_run {

using namespace tavrin_test;

// The route pages opened by the script while no route, plan or own route
// is set: each builds as it would with one, without a mini map and with
// empty texts, and closes again; the route menu offers its detours.
TEST(RoutePagesRun, WithoutARouteThePagesOpenEmptyAndClose) {
    nav::test::TempDir tmp;
    fs::path log;
    const fs::path device = SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", "pages",
                                            route_demo_run::kAndorraLaVella, route_demo_run::kEscaldes, &log);
    StepScript s(300);
    s.At(1500, "press text:162").Then("idle");
    for (const char* page : {"RouteSummaryPage -1", "DestInfoPage 3", "ItineraryPage"})
        s.Then(std::string("open ") + page, 500).Then("page", 500).Then("press text:76", 300);
    s.Then("open RouteDemoPage", 500).Then("state", 500);
    s.Then("open RouteMenuPage", 1000).Then("page", 500).Then("press text:140", 300).Then("page", 500);
    s.Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, {800, 480}, s, "pages", route_demo_run::kOem);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
    EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
    std::vector<std::string> opened;
    for (const std::string& l : Lines(run.out, "open page=")) opened.push_back(l.substr(0, l.find(" t=")));
    EXPECT_EQ(opened, (std::vector<std::string>{"open page=RouteSummaryPage", "open page=DestInfoPage",
                                                "open page=ItineraryPage", "open page=RouteDemoPage",
                                                "open page=RouteMenuPage"}))
        << run.out;
    // No route: no mini map, no install, no guidance; the demonstration
    // shows the map without a drive.
    EXPECT_EQ(run.out.find("class=MiniMapCtrl"), std::string::npos) << run.out;
    EXPECT_TRUE(Lines(run.out, "itinerary install ").empty()) << run.out;
    EXPECT_TRUE(Lines(run.out, "guidance start").empty()) << run.out;
    EXPECT_EQ(Lines(run.out, "demo start "), std::vector<std::string>{"demo start none"}) << run.out;
    // The itinerary of no plan has no rows.
    const size_t itinerary = run.out.find("page t=", run.out.find("open page=ItineraryPage"));
    ASSERT_NE(itinerary, std::string::npos);
    const size_t next = run.out.find("page t=", itinerary + 1);
    EXPECT_TRUE(Lines(run.out.substr(itinerary, next - itinerary), "row ").empty()) << run.out;
    // The route menu's detour of a road ahead: an empty list without a
    // route.
    const std::vector<std::string> pages = Lines(run.out, "page t=");
    ASSERT_GE(pages.size(), 5u);
    EXPECT_NE(pages[3].find("class=RouteMenuPage"), std::string::npos) << pages[3];
    EXPECT_NE(pages[4].find("class=DetourRoadsPage"), std::string::npos) << pages[4];
    EXPECT_TRUE(Lines(run.out, "detour row=").empty()) << run.out;
}

}  // namespace route_pages_run
}  // namespace
