// Detours in headless runs of the program on a card of Andorra, the
// vehicle crawling out of Andorra la Vella towards Encamp with a route set
// by --destination: the main menu's route menu lists the roads ahead with
// their stretches; a road chosen gives an alternative that the totals page
// compares and the driver takes; cancelling the detour calculates again
// from the vehicle without the avoided links and ends in the confirmation.
// At every screen size, with pictures of each page.
//
// NAV_ROUTE_DETOUR_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace route_detour_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // miles
const char* const kAndorraLaVella = "42.5063,1.5218";
const char* const kEncamp = "42.5347,1.5800";

void Keep(const fs::path& file) { KeepFile(file, "NAV_ROUTE_DETOUR_SHOTS_DIR"); }

// The range text of a row in miles, as the road list writes it: whole
// miles and the first decimal, both truncated.
std::string MilesRange(int fromM, int toM) {
    const double s = fromM / 1609.344, e = toM / 1609.344;
    const int ws = static_cast<int>(s), we = static_cast<int>(e);
    const int ts = static_cast<int>((s - ws) * 10), te = static_cast<int>((e - we) * 10);
    char text[64];
    if (e < 10.0) {
        std::snprintf(text, sizeof text, "[%d.%d~%d.%dMile] ", ws, ts, we, te);
    } else if (s < 10.0) {
        std::snprintf(text, sizeof text, "[%d.%d~%dMiles] ", ws, ts, we);
    } else {
        std::snprintf(text, sizeof text, "[%d~%dMiles] ", ws, we);
    }
    return text;
}

// The alternative button of the totals page: the second of the two along
// the bottom, left of the close button.
std::string AlternativeButton(const ScreenSize& size) {
    if (size.w == 800) return "tap 544 455";
    if (size.w == 480) return "tap 327 255";
    return "tap 200 225";
}

// The length of the feature a route step wrote.
double FeatureLength(const fs::path& file) {
    const std::string json = ReadText(file);
    const size_t at = json.find("\"length_m\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + 11);
}

TEST(RouteDetourRun, ARoadAheadAvoidedTakenAndTheDetourCancelled) {
    nav::test::TempDir tmp;
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> devices, dirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "detour-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEncamp, &log);
        devices.push_back(device);
        const fs::path dir = tmp.path() / ("files-" + size.Name());
        fs::create_directories(dir);
        dirs.push_back(dir);
        auto shot = [&](const std::string& what) {
            return "shot " + (dir / ("route-detour-" + size.Name() + "-" + what + ".png")).string();
        };
        StepScript s(300);
        const std::string centre = "tap " + std::to_string(size.w / 2) + " " + std::to_string(size.h / 2);
        // The route to Encamp from the coordinate page and its
        // confirmation, which remembers it as the last route.
        s.At(1500, "press text:162").Then("idle");
        s.Then(centre, 1000).Then("press text:250", 500).Then("type 1.580000°", 300).Then("type 42.534700°", 300);
        s.Then("press text:60", 500);
        s.Then("press map:" + std::string(kEncamp), 1500).Then("press text:63", 500).Then("press item:0", 500);
        s.Then("press text:44", 500).Then("idle").Then("press text:76", 500).Then("state", 1000);
        s.Then("route " + (dir / "current.json").string(), 300);
        // The route menu (the main menu's entry of the page table), its
        // road list.
        s.Then("open RouteMenuPage", 500).Then("page", 500).Then(shot("1-menu"), 300);
        s.Then("press text:140", 500).Then("page", 500).Then(shot("2-roads"), 300);
        // The second road ahead avoided: the alternative on the totals page.
        s.Then("press row:1", 500).Then("idle").Then("page", 1000).Then(shot("3-totals"), 300);
        s.Then("route " + (dir / "alternative.json").string() + " alt", 300);
        s.Then(AlternativeButton(size), 500).Then("state", 1000);
        s.Then("route " + (dir / "taken.json").string(), 300);
        // The detour cancelled: a new route from the vehicle without the
        // avoided links, then the confirmation.
        s.Then("open RouteMenuPage", 1000).Then("press text:142", 500).Then("idle").Then("state", 500);
        s.Then("route " + (dir / "cancelled.json").string(), 300).Then("page", 300).Then("press text:76", 300);
        // The distance list, for its picture: closed by its list's close.
        s.Then("open RouteMenuPage", 1000).Then("press text:141", 500).Then("page", 500);
        s.Then(shot("4-distances"), 300).Then("quit", 500);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem);
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp.path() / ("detour-" + sizes[k].Name() + ".out"));
        for (const auto& f : fs::directory_iterator(dirs[k])) {
            if (f.path().extension() == ".png") Keep(f.path());
        }
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;

        // The roads ahead: in route order, none ending beyond what is left
        // of the route, each row reading its own distances.
        const Fields state = ParseState(Lines(run.out, "state ").at(0));
        const std::vector<std::string> rowsOut = Lines(run.out, "detour row=");
        ASSERT_GE(rowsOut.size(), 3u) << run.out;
        std::vector<Fields> ranges;
        for (const std::string& l : rowsOut) ranges.push_back(ParseState(l));
        const double left = FeatureLength(dirs[k] / "current.json");
        ASSERT_GT(left, 5000.0);
        for (size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(rowsOut[i]);
            if (i > 0) {
                EXPECT_GE(Int(ranges[i], "from_m"), Int(ranges[i - 1], "from_m"));
            }
            EXPECT_LE(Int(ranges[i], "to_m"), left + 1);
            EXPECT_LT(Int(ranges[i], "from_m"), Int(ranges[i], "to_m"));
        }
        const std::vector<std::string> pages = Lines(run.out, "page t=");
        ASSERT_GE(pages.size(), 4u) << run.out;
        const size_t roadsAt = run.out.find(pages[1]);
        const size_t totalsAt = run.out.find(pages[2]);
        EXPECT_NE(pages[0].find("class=RouteMenuPage"), std::string::npos) << pages[0];
        EXPECT_NE(pages[1].find("class=DetourRoadsPage"), std::string::npos) << pages[1];
        std::vector<Fields> rows;
        for (const std::string& l : Lines(run.out.substr(roadsAt, totalsAt - roadsAt), "row list=0 "))
            rows.push_back(ParseState(l));
        ASSERT_EQ(rows.size(), ranges.size()) << run.out;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].at("text").rfind(MilesRange(Int(ranges[i], "from_m"), Int(ranges[i], "to_m")), 0), 0u)
                << rows[i].at("text") << " / " << rowsOut[i];
        }

        // The request avoids the chosen row's links, the totals page
        // compares, and the alternative taken is the engine's route.
        const std::vector<std::string> requests = Lines(run.out, "detour request ");
        ASSERT_EQ(requests.size(), 2u) << run.out;
        const Fields request = ParseState(requests[0]);
        EXPECT_EQ(request.at("kind"), "road");
        EXPECT_EQ(Int(request, "detour_links"), Int(ranges[1], "count")) << requests[0];
        EXPECT_NE(pages[2].find("class=RouteTotalsPage"), std::string::npos) << pages[2];
        EXPECT_EQ(Lines(run.out, "totals current=").size(), 1u) << run.out;
        EXPECT_EQ(Lines(run.out, "totals choose="), std::vector<std::string>{"totals choose=1"}) << run.out;
        const double alternative = FeatureLength(dirs[k] / "alternative.json");
        EXPECT_GT(alternative, 0) << run.out;
        EXPECT_EQ(FeatureLength(dirs[k] / "taken.json"), alternative) << run.out;
        EXPECT_NE(ReadText(dirs[k] / "alternative.json"), ReadText(dirs[k] / "current.json"));
        // Cancelled: no detour links, the route the route program finds
        // from where the vehicle was, and the confirmation.
        const Fields cancel = ParseState(requests.size() > 1 ? requests[1] : requests[0]);
        const std::vector<std::string> cancels = Lines(run.out, "detour request kind=cancel ");
        ASSERT_EQ(cancels.size(), 1u) << run.out;
        EXPECT_EQ(Int(ParseState(cancels[0]), "detour_links"), 0) << cancels[0];
        (void)cancel;
        const std::vector<std::string> states = Lines(run.out, "state ");
        ASSERT_GE(states.size(), 3u) << run.out;
        const Fields at = ParseState(states[2]);
        const Fields firstRoute = ParseState(Lines(run.out, "route page=").at(0));
        const nav::test::ProgramRun tool = nav::test::RunProgram(
            {NAV_ROUTE_EXE, (devices[k] / "Storage Card").string(), at.at("lat") + "," + at.at("lon"),
             firstRoute.at("to")},
            tmp.path() / ("cancel-" + sizes[k].Name() + ".txt"), nav::test::ErrorOutput::kApart);
        ASSERT_EQ(tool.exitCode, 0) << tool.out;
        const double reference = Num(ParseState(Lines(tool.out, "status=0 ").at(0)), "length_m");
        EXPECT_NEAR(FeatureLength(dirs[k] / "cancelled.json"), reference, 50.0) << tool.out;
        EXPECT_NE(pages[3].find("class=DestConfirmPage"), std::string::npos) << pages[3];
        ASSERT_GE(pages.size(), 5u) << run.out;
        EXPECT_NE(pages[4].find("class=AvoidDistancePage"), std::string::npos) << pages[4];
        (void)state;
    }
}

}  // namespace route_detour_run
}  // namespace
