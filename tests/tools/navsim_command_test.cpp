// navsim run as a program on the demo town's card: a drive at a fixed
// speed hears the start, every manoeuvre in its window and the arrival; a
// wrong turn brings one recalculated route; a replayed receiver log and the
// demo drive are guided too; two runs give the same lines and bytes, and
// each announcement sounds in the recording at the time its line gives.
// Wrong turns at roundabouts, on a drawn mini roundabout and on cards of
// two real extracts, leave the ring by another exit and arrive; a wrong
// turn that cannot be made exits 4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_drive.h"
#include "nav/drivesim/drive.h"
#include "nav/guidance/announce_windows.h"
#include "nav/test/data_path.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "navsim_lines.h"
#include "real_cards.h"


namespace nav {
namespace {

using navsim_lines::Field;
using test::DemoPath;
using test::kFrom;
using test::kTo;
using test::ProgramRun;

ProgramRun RunProgram(std::vector<std::string> args, const std::filesystem::path& outFile) {
    return test::RunProgram(std::move(args), outFile, test::ErrorOutput::kApart);
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Event {
    double t = 0;
    std::string event, keys, pos, node;
    long long dist = -1;  // -1 for "-"
};

std::vector<Event> Events(const std::string& out) {
    std::vector<Event> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("t=", 0) != 0) continue;
        Event e;
        e.t = std::atof(Field(line, "t").c_str());
        e.event = Field(line, "event");
        e.keys = Field(line, "keys");
        const std::string d = Field(line, "dist_m");
        e.dist = d == "-" ? -1 : std::atoll(d.c_str());
        e.pos = Field(line, "pos");
        e.node = Field(line, "node");
        events.push_back(e);
    }
    return events;
}

class NavsimCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const ProgramRun built = RunProgram({NAV_MKCARD_EXE, DemoPath(), Card().string()}, dir_->path() / "mkcard.txt");
        ASSERT_EQ(built.exitCode, 0) << built.out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path Card() { return dir_->path() / "card"; }
    static std::filesystem::path File(const std::string& name) { return dir_->path() / name; }

    static ProgramRun Run(std::vector<std::string> args, const std::string& out = "out.txt") {
        args.insert(args.begin(), NAV_NAVSIM_EXE);
        return RunProgram(args, File(out));
    }
    static ProgramRun Drive(std::vector<std::string> more, const std::string& out = "out.txt") {
        std::vector<std::string> args = {Card().string(), kFrom, kTo};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args, out);
    }

    static inline test::TempDir* dir_ = nullptr;
};

// Every prompt that names a manoeuvre was chosen by a distance inside one
// of the metric windows and names its junction.
void ExpectInWindow(const Event& e) {
    SCOPED_TRACE(e.keys);
    ASSERT_GE(e.dist, 0);
    EXPECT_TRUE(FindAnnounceWindow(0, false, static_cast<int32_t>(e.dist)) ||
                FindAnnounceWindow(0, true, static_cast<int32_t>(e.dist)))
        << e.dist;
    EXPECT_NE(e.node, "-");
    // The distance key matches the distance: "now" close by, else the
    // metres it names within its window.
    if (e.keys.find("now") != std::string::npos) {
        EXPECT_LT(e.dist, 260);
    } else {
        const size_t at = e.keys.find("after_");
        ASSERT_NE(at, std::string::npos);
        const long long named = std::atoll(e.keys.c_str() + at + 6);
        EXPECT_NEAR(static_cast<double>(e.dist), static_cast<double>(named), 150.0);
    }
}

TEST_F(NavsimCommand, FixedSpeedHearsTheStartEachManoeuvreInItsWindowAndTheArrival) {
    const ProgramRun r = Drive({"--kmh", "40"});
    ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("out.txt.err"));
    const std::vector<Event> ev = Events(r.out);
    ASSERT_GE(ev.size(), 5u) << r.out;
    EXPECT_EQ(ev.front().event, "route");
    EXPECT_EQ(ev.front().t, 0);
    EXPECT_GT(ev.front().dist, 1000);
    // path_in first, announcements in their windows, then the arrival.
    size_t k = 1;
    while (k < ev.size() && ev[k].event != "prompt") ++k;
    ASSERT_LT(k, ev.size());
    EXPECT_EQ(ev[k].keys, "path_in");
    EXPECT_EQ(ev[k].dist, -1);
    int announced = 0;
    size_t arrived = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(ev[i].t, ev[i - 1].t);
        }
        EXPECT_NE(ev[i].event, "off-route") << r.out;
        if (ev[i].event == "arrived") arrived = i;
        if (ev[i].event != "prompt" || ev[i].dist < 0) continue;
        ++announced;
        ExpectInWindow(ev[i]);
    }
    EXPECT_GE(announced, 3) << r.out;
    ASSERT_GT(arrived, 0u) << r.out;
    EXPECT_LT(ev[arrived].dist, 20);
    ASSERT_LT(arrived + 1, ev.size());
    EXPECT_EQ(ev[arrived + 1].keys, "guide_prefix,destination");
    EXPECT_EQ(ev.back().event, "end");
    EXPECT_LT(ev.back().dist, 20);
    // 40 km/h over the route's length, a second a fix.
    EXPECT_NEAR(ev.back().t, ev.front().dist / (40 / 3.6), 15);
}

TEST_F(NavsimCommand, WrongTurnBringsOneRecalculatedRouteAndArrives) {
    const ProgramRun r = Drive({"--kmh", "40", "--wrong-turn", "1", "--geojson", File("routes.json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("out.txt.err"));
    const std::vector<Event> ev = Events(r.out);
    size_t off = 0;
    int offs = 0, reroutes = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        offs += ev[i].event == "off-route";
        reroutes += ev[i].event == "reroute";
        if (ev[i].event == "off-route" && off == 0) off = i;
    }
    ASSERT_EQ(offs, 1) << r.out;
    ASSERT_EQ(reroutes, 1) << r.out;
    ASSERT_LT(off + 3, ev.size()) << r.out;
    // Off the route: path_out, the new route at the same moment, then
    // path_in once the car is located on it, and the arrival.
    EXPECT_EQ(ev[off + 1].event, "prompt");
    EXPECT_EQ(ev[off + 1].keys, "path_out");
    EXPECT_EQ(ev[off + 2].event, "reroute");
    EXPECT_EQ(ev[off + 2].t, ev[off].t);
    EXPECT_GT(ev[off + 2].dist, 0);
    size_t k = off + 3;
    while (k < ev.size() && ev[k].event != "prompt") ++k;
    ASSERT_LT(k, ev.size());
    EXPECT_EQ(ev[k].keys, "path_in");
    bool arrived = false;
    for (size_t i = off; i < ev.size(); ++i) {
        arrived |= ev[i].event == "arrived";
        if (ev[i].event == "prompt" && ev[i].dist >= 0) ExpectInWindow(ev[i]);
    }
    EXPECT_TRUE(arrived) << r.out;
    EXPECT_LT(ev.back().dist, 20);
    // Both installed routes, with their times.
    const std::string json = ReadAll(File("routes.json"));
    size_t features = 0;
    for (size_t at = json.find("LineString"); at != std::string::npos; at = json.find("LineString", at + 1)) ++features;
    EXPECT_EQ(features, 2u) << json;
    char t[32];
    std::snprintf(t, sizeof t, "\"t\":%.1f", ev[off + 2].t);
    EXPECT_NE(json.find(t), std::string::npos) << json;
}

TEST_F(NavsimCommand, ReplayedReceiverLogIsGuided) {
    drivesim::RouteDriver driver;
    ASSERT_EQ(driver.Open(Card().string()), "");
    drivesim::DrivePath path;
    ASSERT_TRUE(driver.PathBetween({7.9870, 48.0052}, {8.0200, 48.0250}, &path));
    drivesim::FixOptions options;
    options.noise = drivesim::IndependentNoise(3);
    const std::vector<drivesim::DriveFix> drive = drivesim::DriveFixes(path, options);
    const auto log = File("drive.nmea");
    std::ofstream(log, std::ios::binary) << drivesim::NmeaLog(drive);
    const ProgramRun r = Drive({"--gps-log", log.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("out.txt.err"));
    const std::vector<Event> ev = Events(r.out);
    ASSERT_GE(ev.size(), 4u) << r.out;
    EXPECT_EQ(ev[1].keys, "path_in");
    bool arrived = false;
    for (const Event& e : ev) arrived |= e.event == "arrived";
    EXPECT_TRUE(arrived) << r.out;
    // t counts from the log's first fix, a fix a second.
    EXPECT_EQ(ev.back().event, "end");
    EXPECT_DOUBLE_EQ(ev.back().t, static_cast<double>(drive.size() - 1));
}

TEST_F(NavsimCommand, DemoDriveIsGuidedToTheEnd) {
    const ProgramRun r = Drive({"--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("out.txt.err"));
    const std::vector<Event> ev = Events(r.out);
    ASSERT_GE(ev.size(), 4u) << r.out;
    bool arrived = false;
    int announced = 0;
    for (const Event& e : ev) {
        arrived |= e.event == "arrived";
        announced += e.event == "prompt" && e.dist >= 0;
    }
    EXPECT_TRUE(arrived) << r.out;
    EXPECT_GE(announced, 3) << r.out;
    // 10 m every 0.36 s.
    EXPECT_NEAR(ev.back().t, ev.front().dist / 10.0 * 0.36, 3);
}

TEST_F(NavsimCommand, TwoRunsGiveTheSameLinesAndTheSameRecording) {
    std::vector<std::string> outs, wavs;
    for (int run = 0; run < 2; ++run) {
        const std::string wav = File("same" + std::to_string(run) + ".wav").string();
        const ProgramRun r = Drive({"--kmh", "50", "--wrong-turn", "2", "--wav", wav}, "same.txt");
        ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("same.txt.err"));
        outs.push_back(r.out);
        wavs.push_back(ReadAll(wav));
    }
    EXPECT_EQ(outs[0], outs[1]);
    ASSERT_GT(wavs[0].size(), 44u);
    EXPECT_TRUE(wavs[0] == wavs[1]) << "recordings differ";
}

TEST_F(NavsimCommand, EachAnnouncementSoundsAtItsTime) {
    const auto wav = File("timing.wav");
    const ProgramRun r = Drive({"--kmh", "40", "--wav", wav.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << ReadAll(File("out.txt.err"));
    const std::string bytes = ReadAll(wav);
    ASSERT_GT(bytes.size(), 44u);
    // 16-bit stereo at 16 kHz after the 44-byte header.
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<uint8_t>(bytes[22]), 2);
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]) | (static_cast<uint8_t>(bytes[25]) << 8), 16000);
    const size_t frames = (bytes.size() - 44) / 4;
    auto loud = [&](size_t frame) {
        const size_t at = 44 + frame * 4;
        const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
        return std::abs(s) > 200;
    };
    // The first sound at or after a frame, frames.size() when none.
    auto firstSound = [&](size_t from) {
        for (size_t f = from; f < frames; ++f)
            if (loud(f)) return f;
        return frames;
    };
    const std::vector<Event> ev = Events(r.out);
    int checked = 0;
    size_t speechEnd = 0;  // where the speech heard so far has ended
    for (const Event& e : ev) {
        if (e.event != "prompt") continue;
        const size_t at = static_cast<size_t>(std::llround(e.t * 16000));
        // Spoken while the speech before it still sounds: it follows that
        // speech, which the next quiet half second ends.
        if (speechEnd > at) continue;
        // Quiet from the end of the speech before up to the prompt's time,
        // then the speech within 0.3 s.
        const size_t first = firstSound(std::max(speechEnd, at > 8000 ? at - 8000 : 0));
        EXPECT_GE(first, at) << e.keys << " at t=" << e.t << ": sound before its time";
        EXPECT_LE(first, at + 4800) << e.keys << " at t=" << e.t;
        ++checked;
        size_t f = first, quiet = 0;
        for (; f < frames && quiet < 8000; ++f) quiet = loud(f) ? 0 : quiet + 1;
        speechEnd = f - quiet;
    }
    EXPECT_GE(checked, 3) << r.out;
}

TEST_F(NavsimCommand, ExitCodes) {
    // No mode, two modes, a wrong turn without a fixed speed, a bad point.
    EXPECT_EQ(Run({Card().string(), kFrom, kTo}).exitCode, 2);
    EXPECT_EQ(Drive({"--kmh", "40", "--demo"}).exitCode, 2);
    EXPECT_EQ(Drive({"--demo", "--wrong-turn", "1"}).exitCode, 2);
    EXPECT_EQ(Run({Card().string(), "48.0052", kTo, "--demo"}).exitCode, 2);
    EXPECT_EQ(Drive({"--demo", "--voice", "9"}).exitCode, 2);
    // No card; a card without its voice archive.
    EXPECT_EQ(Run({(dir_->path() / "nocard").string(), kFrom, kTo, "--demo"}).exitCode, 1);
    const auto bare = dir_->path() / "bare";
    std::filesystem::copy(Card(), bare, std::filesystem::copy_options::recursive);
    std::filesystem::remove(bare / "tavrin" / "app" / "voice.arc");
    EXPECT_EQ(Run({bare.string(), kFrom, kTo, "--demo"}).exitCode, 1);
}

// Two streets a kilometre apart and joined to nothing: no route between
// them, exit 3 with the search's status.
TEST_F(NavsimCommand, NoRouteExitsThree) {
    const auto osm = dir_->path() / "apart.osm";
    std::ofstream(osm) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
                          "  <node id=\"1\" lat=\"48.0000\" lon=\"8.0000\"/>\n"
                          "  <node id=\"2\" lat=\"48.0000\" lon=\"8.0050\"/>\n"
                          "  <node id=\"3\" lat=\"48.0100\" lon=\"8.0000\"/>\n"
                          "  <node id=\"4\" lat=\"48.0100\" lon=\"8.0050\"/>\n"
                          "  <way id=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"residential\"/></way>\n"
                          "  <way id=\"2\"><nd ref=\"3\"/><nd ref=\"4\"/><tag k=\"highway\" v=\"residential\"/></way>\n"
                          "</osm>\n";
    const auto card = dir_->path() / "apart";
    ASSERT_EQ(RunProgram({NAV_MKCARD_EXE, osm.string(), card.string()}, dir_->path() / "apart-mkcard.txt").exitCode, 0);
    const ProgramRun r = Run({card.string(), "48.0000,8.0020", "48.0100,8.0020", "--kmh", "40"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("status=-"), std::string::npos) << r.out;
}

// A mini roundabout (tests/data/osm/roundabout_exits.osm) whose first
// exit is taken: at that exit's node the ring itself goes on nearly
// straight and a short dead end leaves as well.
class NavsimRoundabout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const ProgramRun built = RunProgram({NAV_MKCARD_EXE, test::DataPath("osm/roundabout_exits.osm"),
                                             (dir_->path() / "card").string()},
                                            dir_->path() / "mkcard.txt");
        ASSERT_EQ(built.exitCode, 0) << built.out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // From Suedweg, 480 m south of the ring, to Ostweg, 500 m east of it.
    static ProgramRun Drive(std::vector<std::string> more) {
        std::vector<std::string> args = {NAV_NAVSIM_EXE, (dir_->path() / "card").string(), "45.01050,7.01200",
                                         "45.01500,7.01836", "--kmh", "40"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(args, dir_->path() / "out.txt");
    }
    static inline test::TempDir* dir_ = nullptr;
};

TEST_F(NavsimRoundabout, WrongTurnLeavesTheRingByAnotherExitAndArrives) {
    const ProgramRun r = Drive({"--wrong-turn", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<Event> ev = Events(r.out);
    size_t off = ev.size();
    int reroutes = 0;
    bool arrived = false;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].event == "off-route" && off == ev.size()) off = i;
        reroutes += ev[i].event == "reroute";
        arrived |= ev[i].event == "arrived";
    }
    ASSERT_LT(off, ev.size()) << r.out;
    // The manoeuvre left was the roundabout.
    size_t said = off;
    while (said > 0 && (ev[said].event != "prompt" || ev[said].dist < 0)) --said;
    EXPECT_NE(ev[said].keys.find("roundabout_"), std::string::npos) << r.out;
    EXPECT_GE(reroutes, 1) << r.out;
    EXPECT_TRUE(arrived) << r.out;
    EXPECT_LT(ev.back().dist, 20) << r.out;
}

TEST_F(NavsimRoundabout, WrongTurnNotMadeExitsFour) {
    // The route has one manoeuvre: the car cannot leave it at the third.
    const ProgramRun r = Drive({"--wrong-turn", "3"});
    EXPECT_EQ(r.exitCode, 4) << r.out;
    EXPECT_EQ(r.out.find("event=off-route"), std::string::npos) << r.out;
}

// Wrong turns at roundabouts on cards of two real extracts: for each pair
// the K-th manoeuvre announced is a roundabout (the last prompt before
// the car leaves the route names it); the car leaves the ring by another
// exit, goes off the route, gets a new one and arrives.
class NavsimRealRoundabouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        for (const char* name : {"liechtenstein", "andorra"}) {
            std::filesystem::path card;
            std::string error;
            ASSERT_TRUE(test::RealCard(name, &card, &error)) << error;
            cards_[name] = card;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline std::map<std::string, std::filesystem::path> cards_;
};

TEST_F(NavsimRealRoundabouts, WrongTurnAtTheKthManoeuvreArrives) {
    struct Case {
        const char* card;
        const char* from;
        const char* to;
        int k;
    };
    const Case cases[] = {
        {"liechtenstein", "47.26478,9.47745", "47.23886,9.51634", 1},
        {"liechtenstein", "47.23862,9.51858", "47.25019,9.51442", 2},
        {"liechtenstein", "47.20620,9.50800", "47.20877,9.50590", 3},
        {"andorra", "42.55107,1.69656", "42.55056,1.67298", 1},
        {"andorra", "42.56857,1.70547", "42.55234,1.69564", 2},
        {"andorra", "42.55101,1.60281", "42.56970,1.60621", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.card << " " << c.from << " " << c.to << " K=" << c.k);
        const ProgramRun r = RunProgram({NAV_NAVSIM_EXE, cards_[c.card].string(), c.from, c.to, "--kmh",
                                         "40", "--wrong-turn", std::to_string(c.k)},
                                        dir_->path() / "out.txt");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::vector<Event> ev = Events(r.out);
        size_t off = ev.size();
        int reroutes = 0;
        bool arrived = false;
        for (size_t i = 0; i < ev.size(); ++i) {
            if (ev[i].event == "off-route" && off == ev.size()) off = i;
            reroutes += ev[i].event == "reroute" && off < i;
            arrived |= ev[i].event == "arrived" && off < i;
        }
        ASSERT_LT(off, ev.size()) << r.out;
        size_t said = off;
        while (said > 0 && (ev[said].event != "prompt" || ev[said].dist < 0)) --said;
        EXPECT_NE(ev[said].keys.find("roundabout_"), std::string::npos) << r.out;
        EXPECT_GE(reroutes, 1) << r.out;
        EXPECT_TRUE(arrived) << r.out;
    }
}

}  // namespace
}  // namespace nav
