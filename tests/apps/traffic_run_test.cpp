// Traffic in the running program: the demo town's card with a location
// table made from its main roads and the demo's traffic file on the card.
// The program reads the file at start (a simulated tuner keeps the TMC
// manager); driving north on Parkallee towards the stationary traffic at
// the Parkplatz junction, the map screen holds the file's messages, draws
// the ones on the route and turns its traffic sign to "on the route", at
// each screen size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"
#include "traffic_device.h"

namespace {

using namespace tavrin_test;

// "tmc=held,drawn,onroute" of a state line.
struct TmcState {
    int held = -1, drawn = -1, onRoute = -1;
};
TmcState Tmc(const Fields& f) {
    TmcState t;
    const auto it = f.find("tmc");
    if (it != f.end()) std::sscanf(it->second.c_str(), "%d,%d,%d", &t.held, &t.drawn, &t.onRoute);
    return t;
}

std::string OkTap(const ScreenSize& s) {
    if (s.w == 480) return "400 220";
    if (s.w == 320) return "270 200";
    return "680 380";
}

TEST(TrafficRun, TrafficOnTheRouteIsDrawnAndSignalledAtEachScreenSize) {
    nav::test::TempDir tmp;
    const std::string from = "48.0016,8.03213";
    const std::string to = "48.0112,8.03200";
    for (const ScreenSize size : {ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}}) {
        SCOPED_TRACE(size.Name());
        const fs::path dir = tmp.path() / size.Name();
        const fs::path device = TrafficDevice(dir);
        const fs::path log = dir / "drive.nmea";
        const nav::test::ProgramRun tool = nav::test::RunProgram(
            {NAV_ROUTE_EXE, (device / "Storage Card").string(), from, to, "--nmea", log.string(), "--kmh", "20"},
            dir / "route.txt", nav::test::ErrorOutput::kApart);
        ASSERT_EQ(tool.exitCode, 0) << tool.out;
        // Fourteen fixes: the traffic timer looks twice meanwhile.
        std::string cut;
        int rmc = 0;
        for (const std::string& line : Lines(ReadText(log))) {
            if (rmc >= 14) break;
            cut += line + "\n";
            if (line.find("RMC,") != std::string::npos) ++rmc;
        }
        std::ofstream(log, std::ios::trunc) << cut;
        StepScript script;
        script.At(900, "tap " + OkTap(size)).At(600000, "quit");
        const fs::path shots = dir / "shots";
        const nav::test::ProgramRun run =
            RunWithLog(dir, device, log, size, script, "run", "TAVRIN-NAV-P1",
                       {"--destination", to, "--shots", shots.string()});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        ASSERT_NE(run.out.find("shots done"), std::string::npos) << run.out;
        const std::vector<std::string> lines = Lines(ReadText(shots / "shots.txt"));
        ASSERT_FALSE(lines.empty());
        int onRoute = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const TmcState t = Tmc(ParseState(lines[i]));
            ASSERT_GE(t.held, 0) << lines[i];
            if (t.onRoute == 1 && onRoute < 0) onRoute = static_cast<int>(i);
            if (t.held > 0) {
                // The file's three incidents lie on point locations.
                EXPECT_EQ(t.held, 3) << lines[i];
                EXPECT_GE(t.drawn, 1) << lines[i];
            }
        }
        ASSERT_GE(onRoute, 0) << "the traffic ahead never showed as on the route:\n" << ReadText(shots / "shots.txt");
        // Once on the route, it stays so while the vehicle drives towards it.
        for (size_t i = static_cast<size_t>(onRoute); i < lines.size(); ++i) {
            EXPECT_EQ(Tmc(ParseState(lines[i])).onRoute, 1) << lines[i];
        }
    }
}

}  // namespace
