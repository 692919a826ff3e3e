// TMC reception in the running program: a device of platform 6 whose
// serial tuner is simulated on a band with one TMC station broadcasting
// three messages at the demo town's traffic points. The program opens the
// tuner, takes the messages from the air, lists their markers for the map
// and shows its traffic sign, at each screen size. Without a tuner the program runs with TMC off and says
// nothing about it, even with a traffic file on the card.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/rds_encoder.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

// The station: country 12 (PI 0xC...), location table 10 as the card's
// synthesised table; the three incidents of the demo's traffic file.
constexpr const char* kStationScript =
    "station pi=0xC3A1 ltn=10 sid=5 ps=VERKEHR provider=TOWN_TMC\n"
    "msg loc=4 event=101 dir=1 ext=1 dur=7\n"
    "msg loc=6 event=701 dir=1 ext=1 dur=7\n"
    "msg loc=4 event=201 dir=0 ext=1 dur=7\n";

const char* kTrafficStart = "48.0016,8.03213";
const char* kTrafficEnd = "48.0112,8.03200";

// The band beside the device's host.ini: a station without RDS below the
// TMC station, so the tuner's first seek finds nothing to decode.
void PutBand(const fs::path& device) {
    std::vector<nav::tunersim::GroupLine> groups;
    std::string error;
    ASSERT_TRUE(nav::tunersim::EncodeRdsScript(kStationScript, 1, 1767225600.0, {}, &groups, &error)) << error;
    ASSERT_FALSE(groups.empty());
    fs::create_directories(device / "tuner");
    {
        std::ofstream out(device / "tuner" / "tmc.groups");
        for (const nav::tunersim::GroupLine& g : groups) out << nav::tunersim::FormatGroupLine(g.time, g.group) << "\n";
    }
    std::ofstream(device / "tuner" / "band.txt") << "# the town's stations\n"
                                                    "921 9\n"
                                                    "1003 12 tmc.groups\n";
    std::ofstream(device / "host.ini") << "tuner_band=tuner/band.txt\n";
    nav::tunersim::Band band;
    ASSERT_TRUE(nav::tunersim::Band::Load((device / "tuner" / "band.txt").string(), &band, &error)) << error;
}

// A device with the town's card (its location table synthesised) and a
// slow drive's receiver log from the traffic points' start: the vehicle
// stays beside them for the whole run.
fs::path TownDevice(const fs::path& dir, fs::path* log) {
    const fs::path device = dir / "device";
    PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone, {"--tmc-synth=12,10"}), device);
    *log = dir / "drive.nmea";
    const nav::test::ProgramRun tool = nav::test::RunProgram(
        {NAV_ROUTE_EXE, (device / "Storage Card").string(), kTrafficEnd, kTrafficStart, "--nmea", log->string(),
         "--kmh", "3"},
        dir / "route.txt", nav::test::ErrorOutput::kApart);
    EXPECT_EQ(tool.exitCode, 0) << tool.out;
    return device;
}

std::string StartNoticeOk(const ScreenSize& s) {
    if (s.w == 480) return "tap 400 220";
    if (s.w == 320) return "tap 270 200";
    return "tap 680 380";
}

struct TmcCounts {
    int held = -1, drawn = -1;
};
TmcCounts CountsOf(const std::string& stateLine) {
    TmcCounts c;
    const Fields f = ParseState(stateLine);
    const auto it = f.find("tmc");
    if (it != f.end()) std::sscanf(it->second.c_str(), "%d,%d", &c.held, &c.drawn);
    return c;
}

// A state line and a shot every two seconds until `lastMs`. Reception and
// the map's five-second traffic look-up take a few seconds; the last
// steps only bound a run that never receives.
StepScript StatesAndShots(const ScreenSize& size, const fs::path& shots, int lastMs) {
    StepScript script;
    script.At(900, StartNoticeOk(size));
    int n = 0;
    for (int t = 2000; t <= lastMs; t += 2000) {
        script.At(t, "state");
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", n++);
        script.At(t + 100, "shot " + (shots / name).string());
    }
    script.At(lastMs + 500, "quit");
    return script;
}

// Dark pixels in the top left corner, where the map shows its traffic
// sign: none of the map's colours there is as dark.
int DarkInTopLeft(const Png& p) {
    int n = 0;
    for (int32_t y = 0; y < p.height / 4; ++y) {
        for (int32_t x = 0; x < p.width / 8; ++x) {
            if (p.R(x, y) < 90 && p.G(x, y) < 90 && p.B(x, y) < 90) ++n;
        }
    }
    return n;
}

struct SizeRun {
    ScreenSize size;
    fs::path dir;
    nav::test::ProgramRun run;
};

TEST(TmcTunerRun, SerialTunerReceivesTheMessagesAndTheMapShowsThemAtEachScreenSize) {
    nav::test::TempDir tmp;
    // The card is made once, before the runs share it.
    Card(NAV_DEMO_OSM, "de", Voices::kNone, {"--tmc-synth=12,10"});
    std::vector<SizeRun> runs;
    for (const ScreenSize size : {ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}}) {
        runs.push_back({size, tmp.path() / size.Name(), {}});
    }
    std::vector<fs::path> logs(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        const fs::path device = TownDevice(runs[k].dir, &logs[k]);
        PutBand(device);
        fs::create_directories(runs[k].dir / "shots");
    }
    // The three sizes run side by side: each waits for the air in real
    // time.
    constexpr int kLastMs = 40000;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < runs.size(); ++k) {
        threads.emplace_back([&runs, &logs, k] {
            SizeRun& r = runs[k];
            const StepScript script = StatesAndShots(r.size, r.dir / "shots", kLastMs);
            r.run = RunWithLog(r.dir, r.dir / "device", logs[k], r.size, script, "run", "TAVRIN-NAV-P6",
                               {"--view", "north"});
        });
    }
    for (std::thread& t : threads) t.join();

    for (const SizeRun& r : runs) {
        SCOPED_TRACE(r.size.Name());
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
        const std::string err = ReadText(r.dir / "run.out.err");
        EXPECT_NE(err.find("simulated tuner on the band"), std::string::npos) << err;
        EXPECT_EQ(err.find("no tuner opened"), std::string::npos) << err;
        // The application thread deletes the driver before the manager.
        const size_t driverGone = err.find("After delete pgRDSMgr");
        const size_t managerGone = err.find("Before delete pgTmcMgr");
        ASSERT_NE(driverGone, std::string::npos) << err;
        ASSERT_NE(managerGone, std::string::npos) << err;
        EXPECT_LT(driverGone, managerGone);
        const std::vector<std::string> states = Lines(r.run.out, "state t=");
        ASSERT_FALSE(states.empty()) << r.run.out;
        int first = -1;
        for (size_t i = 0; i < states.size(); ++i) {
            const TmcCounts c = CountsOf(states[i]);
            ASSERT_GE(c.held, 0) << states[i];
            if (first < 0 && c.held == 3 && c.drawn >= 1) first = static_cast<int>(i);
        }
        ASSERT_GE(first, 0) << "the station's messages never showed:\n" << r.run.out;
        // Once received, the messages stay and stay drawn.
        for (size_t i = static_cast<size_t>(first); i < states.size(); ++i) {
            const TmcCounts c = CountsOf(states[i]);
            EXPECT_EQ(c.held, 3) << states[i];
            EXPECT_GE(c.drawn, 1) << states[i];
        }
        // The shot after the first state with messages shows the traffic
        // sign in the map's top left corner, which the first shot, before
        // any message, lacks.
        const Png shot = ReadShot(r.dir / "shots", first);
        ASSERT_EQ(shot.width, r.size.w);
        ASSERT_EQ(shot.height, r.size.h);
        if (first > 0 && CountsOf(states[0]).held == 0) {
            EXPECT_GT(DarkInTopLeft(shot), DarkInTopLeft(ReadShot(r.dir / "shots", 0)) + 150);
        }
        if (const char* keep = std::getenv("NAV_TMC_TUNER_SHOTS_DIR")) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.png", first);
            std::error_code ec;
            fs::create_directories(keep, ec);
            fs::copy_file(r.dir / "shots" / name, fs::path(keep) / ("tmc-tuner-" + r.size.Name() + ".png"),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
}

// No band: the serial port is mapped to nothing, the tuner does not open
// and the TMC manager goes, taking the traffic file's messages with it;
// no box or message says so.
TEST(TmcTunerRun, WithoutATunerTmcStaysOffSilently) {
    nav::test::TempDir tmp;
    fs::path log;
    const fs::path device = TownDevice(tmp.path(), &log);
    const std::string xml = ReadText(NAV_DEMO_TRAFFIC);
    gzFile gz = gzopen((device / "Storage Card" / "itis.xml.gz").string().c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, xml.data(), static_cast<unsigned>(xml.size()));
    gzclose(gz);
    const ScreenSize size{800, 480};
    StepScript script;
    script.At(900, StartNoticeOk(size)).At(8000, "state").At(12000, "state").At(12500, "quit");
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, size, script, "run", "TAVRIN-NAV-P6");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string err = ReadText(tmp.path() / "run.out.err");
    EXPECT_NE(err.find("no tuner opened"), std::string::npos) << err;
    EXPECT_EQ(err.find("pgRDSMgr"), std::string::npos) << err;
    EXPECT_EQ(err.find("TMC Open Error"), std::string::npos) << err;
    EXPECT_EQ(Lines(run.out, "state t=").size(), 2u) << run.out;
    for (const std::string& line : Lines(run.out, "state t=")) {
        const TmcCounts c = CountsOf(line);
        EXPECT_EQ(c.held, 0) << line;
        EXPECT_EQ(c.drawn, 0) << line;
    }
}

}  // namespace
