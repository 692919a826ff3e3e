// rdsreplay on the Andorra extract's card with a location table made from
// its main roads: RDS messages at every point are stored, each located
// link lies on a motorway, trunk or primary road of the extract as an
// osmium read of the file gives them, and all of them are gone once they
// have expired; the same incidents from a traffic file land on the same
// locations as decoded messages. Then the tool's errors.
//
// Reception: a recording encoded from a station script with messages at
// the card's points goes through the decoder alone and through every
// tuner driver on a simulated band; all of them store the same messages,
// a station whose service the card lacks is passed over, runs repeat
// exactly and ten simulated minutes take seconds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "exit_cases.h"
#include "tmc_card.h"
#include "tool_lines.h"

namespace fs = std::filesystem;

namespace {

// Taken from the card builder's header so that the messages address the same country and table the
// card was given.
constexpr int kCountry = nav::test::kTmcCardCountry;
constexpr int kTable = nav::test::kTmcCardTable;
constexpr uint32_t kT0 = 1765965600;  // 2025-12-17 10:00 UTC

using Built = nav::test::TmcCard;

// The card, built once for the binary.
const Built& AndorraTmcCard() {
    // A static local is built on first use and then shared by the tests of this binary. A failed
    // build is kept as well, so each user has to check b.ok before touching the card or its codes.
    static const Built b = nav::test::BuildAndorraTmcCard();
    return b;
}

// The extract's motorway, trunk and primary roads as polylines.
class MainRoads final : public osmium::handler::Handler {
public:
    // Called by osmium for each way. It depends on the node locations having been filled in by the
    // handler that runs before it.
    void way(const osmium::Way& w) {
        const char* hw = w.tags()["highway"];
        if (hw == nullptr) return;
        const std::string k = hw;
        // Compares the whole value, so link roads such as motorway_link are not counted as main
        // roads.
        if (k != "motorway" && k != "trunk" && k != "primary") return;
        std::vector<std::pair<double, double>> line;
        for (const auto& n : w.nodes()) {
            // A node without a location is skipped, since reading its coordinates would throw. The
            // line then joins its neighbours directly.
            if (n.location().valid()) line.emplace_back(n.location().lat(), n.location().lon());
        }
        // A single point has no segment to measure against, so at least two are needed.
        if (line.size() >= 2) roads.push_back(std::move(line));
    }
    // One polyline per way, each point as latitude, then longitude.
    std::vector<std::vector<std::pair<double, double>>> roads;
};

// Reads the extract once, on the first call, and hands out the same roads afterwards. The
// reference stays valid because the static owner is never reset.
const std::vector<std::vector<std::pair<double, double>>>& ExtractMainRoads() {
    static std::unique_ptr<MainRoads> roads;
    if (!roads) {
        roads = std::make_unique<MainRoads>();
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        osmium::io::Reader reader(nav::test::RealExtractPath("andorra.osm.pbf"));
        // The handlers run in the order given: locations must come before the roads, as it stores
        // each node's place and writes it into the ways that MainRoads then reads.
        osmium::apply(reader, locations, *roads);
        reader.close();
    }
    return roads->roads;
}

// Metres from a point to the nearest main road.
double MetresToMainRoad(double lat, double lon) {
    // Scales degrees to metres on a flat plane around the point. A degree of latitude is 111195 m;
    // one of longitude shrinks with the cosine, to about 82 km at 42.5 degrees north. This is good
    // enough for the short distances that matter here.
    const double k = std::cos(lat * M_PI / 180.0) * 111195.0;
    const double m = 111195.0;
    // Stays this large when there are no roads at all, so an empty extract fails the distance
    // check instead of passing it.
    double best = 1e12;
    for (const auto& line : ExtractMainRoads()) {
        for (size_t i = 1; i < line.size(); ++i) {
            // The point itself is the origin, so a and b are the ends of the segment as seen from
            // it.
            const double ax = (line[i - 1].second - lon) * k, ay = (line[i - 1].first - lat) * m;
            const double bx = (line[i].second - lon) * k, by = (line[i].first - lat) * m;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            // Foot of the perpendicular as a fraction of the segment. From a=(-10,5) to b=(30,5),
            // d=(40,0) and len2=1600, so t=400/1600=0.25 and the nearest place is (0,5), 5 m away.
            // A segment of zero length takes t=0, which avoids dividing by zero.
            double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
            // Keeps the foot on the segment; beyond an end, the distance is that to the end point.
            t = std::max(0.0, std::min(1.0, t));
            best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
        }
    }
    return best;
}

// One single-group RDS message (event 101, stationary traffic) at a point:
// duration 3, extent 1.
std::string TmcLine(uint32_t t, uint16_t location, int direction) {
    char buf[128];
    // Third block of the message: direction in bit 14, extent from bit 11 up and the event in the
    // low 11 bits. Extent 1 and event 101 give 0x0865, or 0x4865 with direction 1.
    const unsigned block3 = (direction ? 0x4000u : 0u) | (1u << 11) | 101u;
    // In 0x0B, bit 3 marks a single-group message and the low three bits are the duration, 3. The
    // location goes out in decimal as the last block.
    std::snprintf(buf, sizeof buf, "tmc %u %d %d 0 0x0B,0x%04X,%u\n", t, kCountry, kTable, block3, location);
    return buf;
}

using Line = nav::test::ToolLine;

// Result of one run of the tool: exit code, raw output and the same output parsed into lines. The
// code is -1 until a run has filled it.
struct Replay {
    int rc = -1;
    std::string out;
    std::vector<Line> lines;
};

// Runs rdsreplay with the given arguments. The name picks the output file within dir, so runs in
// one test use different names. Error output is kept apart, so the parsed lines come from the
// tool's standard output alone.
Replay Replayed(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), NAV_RDSREPLAY_EXE);
    const nav::test::ProgramRun r = nav::test::RunProgram(args, dir / (name + ".out"), nav::test::ErrorOutput::kApart);
    return {r.exitCode, r.out, nav::test::ParseToolLines(r.out)};
}

// Matches the whole first word and keeps the order of the output, so "msg" picks the stored
// messages and not the "messages" summary line.
std::vector<Line> Starting(const Replay& r, const std::string& head) {
    std::vector<Line> out;
    for (const auto& l : r.lines) {
        if (l.name == head) out.push_back(l);
    }
    return out;
}

// Gives each test its own directory and the shared card, and stops before the test body if the
// card could not be built.
class RdsReplayAndorra : public ::testing::Test {
protected:
    void SetUp() override {
        const Built& b = AndorraTmcCard();
        ASSERT_TRUE(b.ok) << b.out;
        // Guards the loops over the points: with few or no codes, the checks on every point would
        // pass while proving little.
        ASSERT_GE(b.codes.size(), 10u) << "too few synthesised points";
    }
    nav::test::TempDir tmp_;
};

TEST_F(RdsReplayAndorra, MessagesAtEveryPointLieOnMainRoadsAndExpire) {
    const Built& b = AndorraTmcCard();
    std::string file;
    // All messages carry the same reception time, so they share one expiry, which the second run
    // below relies on.
    for (uint16_t p : b.codes) file += TmcLine(kT0, p, 0);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tool opens it.
    std::ofstream(tmp_.path() / "msgs.txt") << file;
    const Replay r = Replayed(tmp_.path(), "held", {b.card.string(), (tmp_.path() / "msgs.txt").string(), "--links"});
    ASSERT_EQ(r.rc, 0) << r.out;
    const auto msgs = Starting(r, "msg");
    ASSERT_EQ(msgs.size(), b.codes.size()) << r.out;
    const auto summary = Starting(r, "messages");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].Int("stored"), static_cast<int>(b.codes.size()));
    EXPECT_EQ(summary[0].Int("refused"), 0);
    for (const auto& m : msgs) {
        EXPECT_EQ(m.Text("src"), "1");
        EXPECT_EQ(m.Text("kind"), "point");
        // One hour for the duration sent plus a margin of ten minutes: kT0 + 4200. The times in
        // the expiry script below are built from this sum and have to change with it.
        EXPECT_EQ(m.Int("expires"), static_cast<int64_t>(kT0) + 3600 + 600);
    }
    // Every located link lies on a main road of the extract.
    const auto links = Starting(r, "link");
    // Not every point has to find links, but at least half must; otherwise the loop below could
    // pass with hardly anything to look at.
    EXPECT_GE(links.size(), b.codes.size() / 2) << "most points should place their message on links";
    for (const auto& l : links) {
        const std::string mid = l.Text("mid");
        double lat = 0, lon = 0;
        // Both numbers must be read; a changed format of the mid field fails here instead of
        // measuring from 0,0.
        ASSERT_EQ(std::sscanf(mid.c_str(), "%lf,%lf", &lat, &lon), 2) << l.line;
        // Thirty metres allow for some difference between the card's geometry and the extract's.
        EXPECT_LT(MetresToMainRoad(lat, lon), 30.0) << l.line;
    }

    // A second run expires them: dump before and after.
    std::ofstream(tmp_.path() / "expire.txt")
        << file << "dump " << kT0 + 60 << "\nexpire " << kT0 + 4199 << "\ndump " << kT0 + 4199 << "\nexpire "
        << kT0 + 4200 << "\n";
    // The script probes both sides of the limit. At kT0 + 4199 nothing may go, so the second dump
    // is still full; at kT0 + 4200 a message has reached its expiry and is removed.
    const Replay e = Replayed(tmp_.path(), "expired", {b.card.string(), (tmp_.path() / "expire.txt").string()});
    ASSERT_EQ(e.rc, 0) << e.out;
    const auto dumps = Starting(e, "dump");
    ASSERT_EQ(dumps.size(), 2u);
    const auto end = Starting(e, "messages");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].Int("messages"), 0) << e.out;
    // Messages from the two dumps are counted together, so twice the number of points means the
    // first expire command removed none.
    EXPECT_EQ(Starting(e, "msg").size(), 2 * b.codes.size()) << "both dumps list every message";
}

// Writes a gzip traffic file of one incident per point.
void WriteTrafficFile(const fs::path& path, const std::vector<uint16_t>& points) {
    std::ostringstream xml;
    xml << "<Incidents>\n";
    // Event, direction, extent and duration must equal what TmcLine encodes, as the test below
    // compares the two ways of delivery field by field.
    for (uint16_t p : points) {
        xml << "  <Incident>\n    <AlertC>\n      <Location_Code>" << p
            << "</Location_Code>\n      <Event_Code>101</Event_Code>\n      <Direction>0</Direction>\n"
               "      <Extent>1</Extent>\n      <Duration>3</Duration>\n    </AlertC>\n  </Incident>\n";
    }
    xml << "</Incidents>\n";
    gzFile gz = gzopen(path.string().c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    const std::string s = xml.str();
    // gzwrite returns the number of uncompressed bytes taken, or 0 on an error, so comparing it
    // with the text's size catches both a failed and a short write.
    ASSERT_EQ(gzwrite(gz, s.data(), static_cast<unsigned>(s.size())), static_cast<int>(s.size()));
    gzclose(gz);
}

TEST_F(RdsReplayAndorra, TrafficFileStoresTheSameLocationsAsDecodedMessages) {
    const Built& b = AndorraTmcCard();
    std::string file;
    for (uint16_t p : b.codes) file += TmcLine(kT0, p, 0);
    std::ofstream(tmp_.path() / "msgs.txt") << file;
    const Replay rds = Replayed(tmp_.path(), "rds", {b.card.string(), (tmp_.path() / "msgs.txt").string(), "--links"});
    ASSERT_EQ(rds.rc, 0) << rds.out;
    WriteTrafficFile(tmp_.path() / "itis.xml.gz", b.codes);
    // The incidents carry no time of their own, so --at supplies the moment of reception. It is
    // the kT0 of the decoded messages, which makes the expiry times comparable.
    const Replay gz = Replayed(tmp_.path(), "file",
                          {b.card.string(), (tmp_.path() / "itis.xml.gz").string(), "--at", std::to_string(kT0),
                           "--links"});
    ASSERT_EQ(gz.rc, 0) << gz.out;
    const auto import = Starting(gz, "import");
    ASSERT_EQ(import.size(), 1u) << gz.out;
    EXPECT_EQ(import[0].Int("incidents"), static_cast<int>(b.codes.size()));
    EXPECT_EQ(import[0].Int("stored"), static_cast<int>(b.codes.size()));
    const auto a = Starting(rds, "msg");
    const auto c = Starting(gz, "msg");
    ASSERT_EQ(a.size(), c.size());
    // Compares by position, which needs both runs to list the messages in the same order; both
    // inputs are written in the order of b.codes.
    for (size_t i = 0; i < a.size(); ++i) {
        // The source tells the two ways apart: 2 for the traffic file, 1 for decoded messages. The
        // place found must not depend on it.
        EXPECT_EQ(c[i].Text("src"), "2");
        EXPECT_EQ(c[i].Text("loc"), a[i].Text("loc"));
        EXPECT_EQ(c[i].Text("far"), a[i].Text("far"));
        EXPECT_EQ(c[i].Text("links"), a[i].Text("links"));
        // Decoded messages get no margin: 10 minutes sooner.
        EXPECT_EQ(c[i].Int("expires") + 600, a[i].Int("expires"));
    }
    // Compares just how many links were printed; the links field of each message was matched
    // above.
    EXPECT_EQ(Starting(rds, "link").size(), Starting(gz, "link").size());
}

TEST(RdsReplay, UsageBadLinesAndCardsWithoutTables) {
    nav::test::TempDir tmp;
    const Built& b = AndorraTmcCard();
    ASSERT_TRUE(b.ok) << b.out;
    struct Case {
        const char* name;
        std::string content;
        int rc;
        const char* err;
    };
    // The number in the expected text is the line of the input file, with comments and blank lines
    // counted: the bad line of "groups" is its third. The value 0x10000 in "field" is one more
    // than a 16-bit block can hold, and "12x" is a number with something left over.
    const Case cases[] = {
        {"unknown", "frobnicate 1\n", 2, ":1: bad line"},
        {"groups", "# comment\n\ntmc 100 12 10 0\n", 2, ":3: bad line"},
        {"field", "tmc 100 12 10 0 0x08,0x10000,5\n", 2, ":1: bad line"},
        {"event", "event 100 1 101 0 3 1 12\n", 2, ":1: bad line"},
        {"number", "expire 12x\n", 2, ":1: bad line"},
    };
    for (const Case& c : cases) {
        std::ofstream(tmp.path() / (std::string(c.name) + ".txt")) << c.content;
        // Unlike Replayed, this run does not ask for the error output to be kept apart, since the
        // text looked for is an error message.
        const nav::test::ProgramRun r =
            nav::test::RunProgram({NAV_RDSREPLAY_EXE, b.card.string(), (tmp.path() / (std::string(c.name) + ".txt")).string()},
                                  tmp.path() / (std::string(c.name) + ".out"));
        EXPECT_EQ(r.exitCode, c.rc) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.err), std::string::npos) << c.name << ": " << r.out;
    }
    std::ofstream(tmp.path() / "empty.txt") << "";
    // A card without an input is a usage error, code 2, whereas a card that can't be opened gives
    // 1 below. The empty input file there is valid, so the missing card is the sole cause.
    EXPECT_EQ(nav::test::RunProgram({NAV_RDSREPLAY_EXE, b.card.string()}, tmp.path() / "usage.out").exitCode, 2);
    EXPECT_EQ(nav::test::RunProgram({NAV_RDSREPLAY_EXE, (tmp.path() / "nothing").string(),
                                     (tmp.path() / "empty.txt").string()},
                                    tmp.path() / "nocard.out")
                  .exitCode,
              1);
}


// ---- Reception ----

constexpr uint16_t kHomePi = 0xC301;  // country 12
// 2026-01-01 00:00 UTC; the events of the module test are stamped a few seconds after it.
constexpr uint32_t kRecStart = 1767225600;

// Returns the path as a string so that it can go straight into an argument list. The file is
// closed by then and ready to be read.
std::string WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    return path.string();
}

// The station script of the card's service with messages at its first
// six points: single groups, and multi-group ones with the labels 0, 1, 8
// and 9.
std::string HomeScript(const std::vector<uint16_t>& p) {
    // Needs at least six points; HomeRecording and the reception fixture check this first. The
    // values here and the expected table in DecoderAloneStoresEveryMessageOfTheRecording belong
    // together and must be changed as a pair.
    std::ostringstream s;
    s << "station pi=0xC301 ltn=10 sid=3 afi=1 freq=1003 ps=\"AND TMC\" provider=\"ANDORRA\" af=957\n"
      << "other pi=0xC302 freq=957 ltn=10 sid=4\n"
      << "msg loc=" << p[0] << " event=101 dir=0 ext=1 dur=3\n"
      << "msg loc=" << p[1] << " event=401 dir=1 ext=0 dur=2\n"
      << "msg loc=" << p[2] << " event=101 dir=1 ext=2 add=0:2,9:401\n"
      << "msg loc=" << p[3] << " event=401 add=1:5\n"
      << "msg loc=" << p[4] << " event=101 ext=1 add=8:200,9:101\n"
      << "repeat=3\n"
      << "msg loc=" << p[5] << " event=401 dir=1 ext=3 dur=1\n";
    return s.str();
}

// The recording of the home station, and what the decoder alone makes of
// it; built once for the binary.
struct Recording {
    // Owned here, in a static object, so that the groups file outlives the single tests whose band
    // files refer to it.
    std::unique_ptr<nav::test::TempDir> dir;
    fs::path groups;
    std::string encodeOut;
    Replay decoded;
    bool ok = false;
};

const Recording& HomeRecording() {
    static Recording rec;
    // The directory doubles as the mark of a first attempt. After a failure, later calls return
    // the same record with ok still false instead of trying again.
    if (rec.dir) return rec;
    rec.dir = std::make_unique<nav::test::TempDir>();
    const Built& b = AndorraTmcCard();
    if (!b.ok || b.codes.size() < 6) return rec;
    const std::string script = WriteText(rec.dir->path() / "home.script", HomeScript(b.codes));
    rec.groups = rec.dir->path() / "home.groups";
    // Turns the script into a file of groups, with the messages sent four times over. This file is
    // the common input of the decoder run below and of the tuner tests.
    const nav::test::ProgramRun e = nav::test::RunProgram(
        {NAV_RDSREPLAY_EXE, "--encode", script, "--cycles", "4", "-o", rec.groups.string()},
        rec.dir->path() / "encode.out");
    rec.encodeOut = e.out;
    if (e.exitCode != 0) return rec;
    // Decoder only, without a tuner. Its stored messages are the yardstick for the driver tests,
    // so it must succeed before rec.ok is set.
    rec.decoded = Replayed(rec.dir->path(), "decoded", {b.card.string(), rec.groups.string()});
    rec.ok = rec.decoded.rc == 0;
    return rec;
}

// A stored message as both paths must give it; the expiry follows the
// time of reception and differs.
std::set<std::string> StoredMessages(const Replay& r) {
    // A set, so that neither the order nor the repeated storing of a message affects the
    // comparison between runs.
    std::set<std::string> out;
    for (const Line& m : Starting(r, "msg")) {
        out.insert(m.Text("service") + " loc=" + m.Text("loc") + " event=" + m.Text("event") + " add=" +
                   m.Text("add") + " dir=" + m.Text("dir") + " ext=" + m.Text("ext") + " dur=" + m.Text("dur"));
    }
    return out;
}

// Looks at the start of the whole line instead of its first word, which suits lines that open with
// a key and value, such as "state=Locked".
std::vector<Line> Named(const Replay& r, const char* prefix) {
    std::vector<Line> out;
    for (const Line& l : r.lines) {
        if (l.line.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
}

// Requires the recording as well as the card, so a failure to encode or decode it is reported with
// the tool's output before the test body uses it.
class RdsReplayReception : public ::testing::Test {
protected:
    void SetUp() override {
        const Built& b = AndorraTmcCard();
        ASSERT_TRUE(b.ok) << b.out;
        ASSERT_GE(b.codes.size(), 6u);
        const Recording& rec = HomeRecording();
        ASSERT_TRUE(rec.ok) << rec.encodeOut << rec.decoded.out;
    }
    nav::test::TempDir tmp_;
};

TEST_F(RdsReplayReception, DecoderAloneStoresEveryMessageOfTheRecording) {
    const Built& b = AndorraTmcCard();
    const Recording& rec = HomeRecording();
    const Replay& r = rec.decoded;

    const auto stations = Starting(r, "station");
    // Just the tuned station counts. The script's other station, 0xC302, is merely announced and
    // must show up among the services instead.
    ASSERT_EQ(stations.size(), 1u) << r.out;
    EXPECT_EQ(stations[0].Text("pi"), "0xC301");
    EXPECT_EQ(stations[0].Text("freq"), "1003");
    EXPECT_EQ(stations[0].Text("ltn"), "10");
    EXPECT_EQ(stations[0].Text("sid"), "3");
    EXPECT_EQ(stations[0].Text("afi"), "1");
    // The name is padded with a blank to eight characters and printed with it.
    EXPECT_EQ(stations[0].Text("provider"), "ANDORRA ");
    EXPECT_EQ(stations[0].Text("fresh"), "1");

    const auto services = Starting(r, "service");
    ASSERT_EQ(services.size(), 2u) << r.out;
    // The 42 characters end after "af=9", which pins the fixed fields and shows a list that begins
    // with a 9 while leaving its order open. The frequency 957 is looked for separately.
    EXPECT_EQ(services[0].line.substr(0, 42), "service cc=12 ltn=10 sid=3 accepted=1 af=9");
    EXPECT_NE(services[0].Text("af").find("957"), std::string::npos);
    const std::string on = services[0].Text("on");
    EXPECT_NE(on.find("0xC301"), std::string::npos) << on;
    EXPECT_NE(on.find("0xC302"), std::string::npos) << on;
    // The announced service has the card's table too and is accepted, but it is known on 0xC302
    // alone and has no alternative frequencies.
    EXPECT_EQ(services[1].line, "service cc=12 ltn=10 sid=4 accepted=1 af=- on=0xC302");

    // The count line against the recording itself.
    std::ifstream in(rec.groups);
    int groups = 0, tmc = 0;
    // Counts the groups in the recording independently of the tool. Lines beginning with "tune"
    // mark a change of station and carry no group.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tune", 0) == 0) continue;
        ++groups;
        unsigned t = 0, pi = 0, block2 = 0;
        // Reads the time, skipping its fraction, then the PI code and the second block. The top
        // five bits of that block are the group type and version, so 0x8000 under the mask 0xF800
        // means type 8A; a block such as 0x8800 would be 8B and is not counted.
        if (std::sscanf(line.c_str(), "%u.%*u %x %x", &t, &pi, &block2) == 3 && (block2 & 0xF800) == 0x8000) ++tmc;
    }
    const auto counts = Starting(r, "groups");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].Int("groups"), groups);
    EXPECT_EQ(counts[0].Int("tmc_groups"), tmc);
    // Four cycles of six messages, the third time round repetitions of a
    // single group dropped: every message at least once per cycle.
    EXPECT_GE(counts[0].Int("handed"), 24);

    std::set<std::string> want;
    // Shows how the additional parts of the script end up: for point 2, 0:2 becomes the duration
    // and 9:401 a second event. For points 3 and 4, the parts labelled 1 and 8 leave no trace in
    // the fields compared here.
    const struct {
        size_t point;
        const char* rest;
    } expected[] = {
        {0, " event=101 add=- dir=0 ext=1 dur=3"}, {1, " event=401 add=- dir=1 ext=0 dur=2"},
        {2, " event=101 add=401 dir=1 ext=2 dur=2"}, {3, " event=401 add=- dir=0 ext=0 dur=0"},
        {4, " event=101 add=101 dir=0 ext=1 dur=0"}, {5, " event=401 add=- dir=1 ext=3 dur=1"},
    };
    for (const auto& e : expected) want.insert("12,10 loc=" + std::to_string(b.codes[e.point]) + e.rest);
    EXPECT_EQ(StoredMessages(r), want) << r.out;
    const auto summary = Starting(r, "messages");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].Int("messages"), 6);
    EXPECT_EQ(summary[0].Int("refused"), 0);
    // The stored counter rises with every message handed over, 24 or more in this recording, while
    // just six distinct ones are held at the end.
    EXPECT_EQ(summary[0].Int("stored"), counts[0].Int("handed"));
}

TEST_F(RdsReplayReception, FaultyRecordingStillStoresEveryMessage) {
    const Built& b = AndorraTmcCard();
    const std::string script = WriteText(tmp_.path() / "home.script", HomeScript(b.codes));
    const fs::path groups = tmp_.path() / "faulty.groups";
    // Twelve cycles instead of four give a message that is damaged or lost in one round further
    // chances. The fixed seed makes the same faults occur in each run, so the outcome can't vary.
    const nav::test::ProgramRun e = nav::test::RunProgram(
        {NAV_RDSREPLAY_EXE, "--encode", script, "--cycles", "12", "--errors", "20", "--version-b", "10", "--lost",
         "5", "--seed", "3", "-o", groups.string()},
        tmp_.path() / "encode.out");
    ASSERT_EQ(e.exitCode, 0) << e.out;
    const Replay r = Replayed(tmp_.path(), "faulty", {b.card.string(), groups.string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    // Equality of the sets works both ways: no message may be missing, and no damaged group may
    // have produced an extra one.
    EXPECT_EQ(StoredMessages(r), StoredMessages(HomeRecording().decoded));
    // A damaged PI code taken at face value would appear as a second station.
    EXPECT_EQ(Starting(r, "station").size(), 1u) << r.out;
}

// Every driver on a band of a silent station and the home station: it
// locks on the home station and stores what the decoder alone stored; a
// second run prints the same.
TEST_F(RdsReplayReception, EveryDriverLocksAndStoresTheSameMessages) {
    const Built& b = AndorraTmcCard();
    const Recording& rec = HomeRecording();
    // One station a line, starting with its frequency. The first has no groups file and so sends
    // no data; the second plays the recording of the home station.
    const std::string band = WriteText(tmp_.path() / "band.txt", "900 6\n1003 12 " + rec.groups.string() + "\n");
    for (const char* driver : {"serial", "module", "port", "port-cmd", "words"}) {
        SCOPED_TRACE(driver);
        const Replay r = Replayed(tmp_.path(), std::string(driver) + "-1",
                                  {b.card.string(), "--band", band, "--driver", driver});
        ASSERT_EQ(r.rc, 0) << r.out;
        EXPECT_FALSE(Named(r, "cmd ").empty()) << r.out;
        const auto states = Named(r, "state=");
        ASSERT_FALSE(states.empty()) << r.out;
        // Earlier state lines may show the search in progress; the last one has to be the lock.
        EXPECT_EQ(states.back().Text("state"), "Locked") << r.out;
        EXPECT_EQ(states.back().Text("freq"), "1003") << r.out;
        const auto stations = Starting(r, "station");
        ASSERT_EQ(stations.size(), 1u) << r.out;
        EXPECT_EQ(stations[0].Text("freq"), "1003");
        // The same set as without a tuner, so no driver may lose, alter or invent a message on the
        // way to the decoder.
        EXPECT_EQ(StoredMessages(r), StoredMessages(rec.decoded)) << r.out;

        const Replay again = Replayed(tmp_.path(), std::string(driver) + "-2",
                                      {b.card.string(), "--band", band, "--driver", driver});
        // The whole output must match, so nothing printed may depend on real time or on the name
        // of the output file.
        EXPECT_EQ(again.out, r.out);
    }
}

TEST_F(RdsReplayReception, StationOfAServiceTheCardLacksIsPassedOver) {
    const Built& b = AndorraTmcCard();
    const Recording& rec = HomeRecording();
    // Table 33 is not the card's 10. The message reuses the first point but with event 401, where
    // the home station sends 101, so storing it by mistake would change the compared set.
    const std::string script = WriteText(tmp_.path() / "foreign.script",
                                         "station pi=0xC3F1 ltn=33 sid=1 afi=0\n"
                                         "msg loc=" + std::to_string(b.codes[0]) + " event=401\n");
    const fs::path foreign = tmp_.path() / "foreign.groups";
    ASSERT_EQ(nav::test::RunProgram({NAV_RDSREPLAY_EXE, "--encode", script, "--cycles", "30", "-o", foreign.string()},
                                    tmp_.path() / "encode.out")
                  .exitCode,
              0);
    const std::string band = WriteText(tmp_.path() / "band.txt", "950 12 " + foreign.string() + "\n1003 12 " +
                                                                      rec.groups.string() + "\n");
    for (const char* driver : {"serial", "port"}) {
        SCOPED_TRACE(driver);
        const Replay r = Replayed(tmp_.path(), driver, {b.card.string(), "--band", band, "--driver", driver});
        ASSERT_EQ(r.rc, 0) << r.out;
        const auto states = Named(r, "state=");
        ASSERT_FALSE(states.empty()) << r.out;
        // Makes sure the receiver did stop at the foreign frequency. Without this, a search that
        // never met the station would also pass.
        const bool heardForeign = std::any_of(states.begin(), states.end(),
                                              [](const Line& l) { return l.Text("freq") == "950"; });
        EXPECT_TRUE(heardForeign) << r.out;
        EXPECT_EQ(states.back().Text("state"), "Locked") << r.out;
        EXPECT_EQ(states.back().Text("freq"), "1003") << r.out;
        // Starts as false, so the test fails both when the service is accepted and when it is not
        // listed at all.
        bool refusedService = false;
        for (const Line& s : Starting(r, "service")) {
            if (s.Text("ltn") == "33") refusedService = s.Text("accepted") == "0";
        }
        EXPECT_TRUE(refusedService) << r.out;
        EXPECT_EQ(StoredMessages(r), StoredMessages(rec.decoded)) << r.out;
    }
}

TEST_F(RdsReplayReception, TenMinutesOfBandTakeSeconds) {
    const Built& b = AndorraTmcCard();
    const std::string band =
        WriteText(tmp_.path() / "band.txt", "900 6\n1003 12 " + HomeRecording().groups.string() + "\n");
    // A steady clock, since an adjustment of the system time during the run must not affect the
    // measured length.
    const auto begin = std::chrono::steady_clock::now();
    const Replay r = Replayed(tmp_.path(), "ten", {b.card.string(), "--band", band, "--driver", "serial",
                                                   "--seconds", "600"});
    const auto real = std::chrono::steady_clock::now() - begin;
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_LT(real, std::chrono::seconds(10));
    const auto counts = Starting(r, "groups");
    ASSERT_EQ(counts.size(), 1u);
    // Most of ten minutes at 11.4 groups a second reached the decoder.
    EXPECT_GT(counts[0].Int("groups"), 6000) << r.out;
}

TEST_F(RdsReplayReception, ReceiverModuleLinkStoresTheModulesEvents) {
    const Built& b = AndorraTmcCard();
    // The fields of an event line are time, location, events, direction, country, extent, duration
    // and table. The second line carries two events separated by a comma.
    std::ostringstream events;
    events << "station 1003 12 AND TMC\n"
           << kRecStart + 10 << " " << b.codes[0] << " 101 0 12 1 3 10\n"
           << kRecStart + 20 << " " << b.codes[1] << " 101,401 1 12 1 2 10\n"
           << kRecStart + 30 << " " << b.codes[2] << " 101 0 9 1 2 10\n";  // a country the card lacks
    const std::string file = WriteText(tmp_.path() / "module.events", events.str());
    const Replay r = Replayed(tmp_.path(), "library", {b.card.string(), "--library", file});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_FALSE(r.lines.empty());
    // The first line names the table the card offers: country 12 in the high byte and table 10 in
    // the low one, 0x0C and 0x0A.
    EXPECT_EQ(r.lines[0].line, "ltns=0x0C0A");
    // Two accepted lines give three messages, because each event of the second line is stored on
    // its own at the same location.
    const std::set<std::string> want = {
        "12,10 loc=" + std::to_string(b.codes[0]) + " event=101 add=- dir=0 ext=1 dur=3",
        "12,10 loc=" + std::to_string(b.codes[1]) + " event=101 add=- dir=1 ext=1 dur=2",
        "12,10 loc=" + std::to_string(b.codes[1]) + " event=401 add=- dir=1 ext=1 dur=2",
    };
    EXPECT_EQ(StoredMessages(r), want) << r.out;
    for (const Line& m : Starting(r, "msg")) EXPECT_EQ(m.Text("src"), "2");
    const auto summary = Starting(r, "messages");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].Int("stored"), 3);
    // The line for country 9 counts as one refusal; it must not stop the import or change what the
    // others stored.
    EXPECT_EQ(summary[0].Int("refused"), 1);
}

TEST(RdsReplayReceptionErrors, ExitCodes) {
    nav::test::TempDir tmp;
    const Built& b = AndorraTmcCard();
    ASSERT_TRUE(b.ok) << b.out;
    const std::string card = b.card.string();
    const std::string script = WriteText(tmp.path() / "ok.script", "station pi=0xC301 ltn=10 sid=3\n");
    // Differs from the good script by the missing sid alone, so the error can have no other cause.
    const std::string badScript = WriteText(tmp.path() / "bad.script", "station pi=0xC301 ltn=10\n");
    const std::string groups = WriteText(tmp.path() / "ok.groups", "tune 100 1003\n100 C301 0408 E0CD 4142\n");
    // The first line is good and the second lacks two blocks, so the reported line number must be
    // 2.
    const std::string badGroups = WriteText(tmp.path() / "bad.groups", "100 C301 0408 E0CD 4142\n101 C301 0408\n");
    const std::string band = WriteText(tmp.path() / "ok.band", "1003 12 ok.groups\n");
    const std::string badBand = WriteText(tmp.path() / "bad.band", "1003 16\n");
    const std::string lostBand = WriteText(tmp.path() / "lost.band", "1003 12 none.groups\n");
    // Six fields where the events of the module test have eight.
    const std::string events = WriteText(tmp.path() / "bad.events", "100 1 101 0 12 1\n");
    // This path is never created; it serves as the unreadable input and, in the last case, as the
    // missing card.
    const std::string none = (tmp.path() / "none").string();
    // The codes follow one scheme: 1 when something can't be opened or read, 2 for a bad line or a
    // wrong command line. "library" is refused as a driver name, because the receiver module is
    // reached through its own --library option.
    const nav::test::ExitCase cases[] = {
        {"encode unreadable", {"--encode", none}, 1, "cannot open"},
        {"encode bad line", {"--encode", badScript}, 2, ":1: station needs sid"},
        {"encode no script", {"--encode"}, 2, "usage"},
        {"encode bad option", {"--encode", script, "--errors", "101"}, 2, "usage"},
        {"groups unreadable", {card, none}, 1, "cannot open"},
        {"groups bad line", {card, badGroups}, 2, ":2: bad group line"},
        {"band unreadable", {card, "--band", none, "--driver", "serial"}, 1, "cannot read"},
        {"band bad line", {card, "--band", badBand, "--driver", "serial"}, 2, "1: bad station line"},
        {"band lost groups", {card, "--band", lostBand, "--driver", "serial"}, 1, "cannot read"},
        {"band no driver", {card, "--band", band}, 2, "usage"},
        {"band unknown driver", {card, "--band", band, "--driver", "library"}, 2, "unknown driver"},
        {"band and file", {card, groups, "--band", band, "--driver", "serial"}, 2, "usage"},
        {"manual off band", {card, "--band", band, "--driver", "serial", "--manual", "874"}, 2, "usage"},
        {"seconds without band", {card, groups, "--seconds", "5"}, 2, "usage"},
        {"library unreadable", {card, "--library", none}, 1, "cannot open"},
        {"library bad line", {card, "--library", events}, 2, ":1: bad event line"},
        {"card unreadable", {none, "--band", band, "--driver", "serial"}, 1, ""},
    };
    nav::test::ExpectExits(NAV_RDSREPLAY_EXE, cases, tmp.path() / "run.out");
}

}  // namespace
