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

void Keep(const fs::path& file) {
    const char* keep = std::getenv("NAV_ROUTE_DEMO_SHOTS_DIR");
    if (keep == nullptr) return;
    std::error_code ec;
    fs::create_directories(keep, ec);
    fs::copy_file(file, fs::path(keep) / file.filename(), fs::copy_options::overwrite_existing, ec);
}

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
