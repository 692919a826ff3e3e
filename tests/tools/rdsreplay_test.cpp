// rdsreplay on the Andorra extract's card with a location table made from
// its main roads: RDS messages at every point are stored, each located
// link lies on a motorway, trunk or primary road of the extract as an
// osmium read of the file gives them, and all of them are gone once they
// have expired; the same incidents from a traffic file land on the same
// locations as decoded messages. Then the tool's errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/visitor.hpp>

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

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/mapdump/card_open.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCountry = 12;
constexpr int kTable = 10;
constexpr uint16_t kService = kCountry << 6 | kTable;
constexpr uint32_t kT0 = 1765965600;  // 2025-12-17 10:00 UTC

struct Built {
    std::unique_ptr<nav::test::TempDir> dir;
    fs::path card;
    std::string out;
    bool ok = false;
    std::vector<uint16_t> points;
};

// The card, built once for the binary.
const Built& AndorraTmcCard() {
    static Built b;
    if (b.dir) return b;
    b.dir = std::make_unique<nav::test::TempDir>();
    b.card = b.dir->path() / "card";
    const nav::test::ProgramRun r = nav::test::RunProgram(
        {NAV_MKCARD_EXE, "--tmc-synth", "12,10", nav::test::RealExtractPath("andorra.osm.pbf"), b.card.string()},
        b.dir->path() / "mkcard.txt");
    b.out = r.out;
    if (r.exitCode != 0) return b;
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!nav::mapdump::OpenTextMap(nav::mapdump::MapPath(b.card.string()), true, &f, &db, "test")) return b;
    nav::TmcLocationTable table;
    if (table.Open(&db) != 0) return b;
    std::vector<uint16_t> codes;
    uint32_t count = 0;
    if (table.GetCodes(kService, &count, &codes) != 0) return b;
    for (uint16_t c : codes) {
        if (table.FindLocation(kService, c, codes) == 0 && table.current().kind == 0) b.points.push_back(c);
    }
    b.ok = true;
    return b;
}

// The extract's motorway, trunk and primary roads as polylines.
class MainRoads final : public osmium::handler::Handler {
public:
    void way(const osmium::Way& w) {
        const char* hw = w.tags()["highway"];
        if (hw == nullptr) return;
        const std::string k = hw;
        if (k != "motorway" && k != "trunk" && k != "primary") return;
        std::vector<std::pair<double, double>> line;
        for (const auto& n : w.nodes()) {
            if (n.location().valid()) line.emplace_back(n.location().lat(), n.location().lon());
        }
        if (line.size() >= 2) roads.push_back(std::move(line));
    }
    std::vector<std::vector<std::pair<double, double>>> roads;
};

const std::vector<std::vector<std::pair<double, double>>>& ExtractMainRoads() {
    static std::unique_ptr<MainRoads> roads;
    if (!roads) {
        roads = std::make_unique<MainRoads>();
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        osmium::io::Reader reader(nav::test::RealExtractPath("andorra.osm.pbf"));
        osmium::apply(reader, locations, *roads);
        reader.close();
    }
    return roads->roads;
}

// Metres from a point to the nearest main road.
double MetresToMainRoad(double lat, double lon) {
    const double k = std::cos(lat * M_PI / 180.0) * 111195.0;
    const double m = 111195.0;
    double best = 1e12;
    for (const auto& line : ExtractMainRoads()) {
        for (size_t i = 1; i < line.size(); ++i) {
            const double ax = (line[i - 1].second - lon) * k, ay = (line[i - 1].first - lat) * m;
            const double bx = (line[i].second - lon) * k, by = (line[i].first - lat) * m;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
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
    const unsigned block3 = (direction ? 0x4000u : 0u) | (1u << 11) | 101u;
    std::snprintf(buf, sizeof buf, "tmc %u %d %d 0 0x0B,0x%04X,%u\n", t, kCountry, kTable, block3, location);
    return buf;
}

// One output line: its first word and its key=value fields (a value may
// be quoted).
struct Line {
    std::string name;
    std::string line;
    std::map<std::string, std::string> fields;
    std::string Text(const std::string& key) const {
        const auto it = fields.find(key);
        EXPECT_NE(it, fields.end()) << "no " << key << " in " << line;
        return it == fields.end() ? std::string() : it->second;
    }
    int64_t Int(const std::string& key) const { return std::atoll(Text(key).c_str()); }
};

std::vector<Line> Parse(const std::string& text) {
    std::vector<Line> out;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        Line l;
        l.line = row;
        size_t i = 0;
        while (i < row.size()) {
            while (i < row.size() && row[i] == ' ') ++i;
            const size_t start = i;
            while (i < row.size() && row[i] != ' ' && row[i] != '=') ++i;
            const std::string key = row.substr(start, i - start);
            if (i < row.size() && row[i] == '=') {
                ++i;
                std::string value;
                if (i < row.size() && row[i] == '"') {
                    const size_t close = row.find('"', i + 1);
                    value = row.substr(i + 1, (close == std::string::npos ? row.size() : close) - i - 1);
                    i = close == std::string::npos ? row.size() : close + 1;
                } else {
                    const size_t end = row.find(' ', i);
                    value = row.substr(i, (end == std::string::npos ? row.size() : end) - i);
                    i = end == std::string::npos ? row.size() : end;
                }
                // The first word of a line like "messages=3 ..." names it.
                if (l.name.empty()) l.name = key;
                l.fields[key] = value;
            } else if (l.name.empty()) {
                l.name = key;
            }
        }
        out.push_back(std::move(l));
    }
    return out;
}

struct Replay {
    int rc = -1;
    std::string out;
    std::vector<Line> lines;
};

Replay Replayed(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), NAV_RDSREPLAY_EXE);
    const nav::test::ProgramRun r = nav::test::RunProgram(args, dir / (name + ".out"), nav::test::ErrorOutput::kApart);
    return {r.exitCode, r.out, Parse(r.out)};
}

std::vector<Line> Starting(const Replay& r, const std::string& head) {
    std::vector<Line> out;
    for (const auto& l : r.lines) {
        if (l.name == head) out.push_back(l);
    }
    return out;
}

class RdsReplayAndorra : public ::testing::Test {
protected:
    void SetUp() override {
        const Built& b = AndorraTmcCard();
        ASSERT_TRUE(b.ok) << b.out;
        ASSERT_GE(b.points.size(), 10u) << "too few synthesised points";
    }
    nav::test::TempDir tmp_;
};

TEST_F(RdsReplayAndorra, MessagesAtEveryPointLieOnMainRoadsAndExpire) {
    const Built& b = AndorraTmcCard();
    std::string file;
    for (uint16_t p : b.points) file += TmcLine(kT0, p, 0);
    std::ofstream(tmp_.path() / "msgs.txt") << file;
    const Replay r = Replayed(tmp_.path(), "held", {b.card.string(), (tmp_.path() / "msgs.txt").string(), "--links"});
    ASSERT_EQ(r.rc, 0) << r.out;
    const auto msgs = Starting(r, "msg");
    ASSERT_EQ(msgs.size(), b.points.size()) << r.out;
    const auto summary = Starting(r, "messages");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].Int("stored"), static_cast<int>(b.points.size()));
    EXPECT_EQ(summary[0].Int("refused"), 0);
    for (const auto& m : msgs) {
        EXPECT_EQ(m.Text("src"), "1");
        EXPECT_EQ(m.Text("kind"), "point");
        EXPECT_EQ(m.Int("expires"), static_cast<int64_t>(kT0) + 3600 + 600);
    }
    // Every located link lies on a main road of the extract.
    const auto links = Starting(r, "link");
    EXPECT_GE(links.size(), b.points.size() / 2) << "most points should place their message on links";
    for (const auto& l : links) {
        const std::string mid = l.Text("mid");
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(mid.c_str(), "%lf,%lf", &lat, &lon), 2) << l.line;
        EXPECT_LT(MetresToMainRoad(lat, lon), 30.0) << l.line;
    }

    // A second run expires them: dump before and after.
    std::ofstream(tmp_.path() / "expire.txt")
        << file << "dump " << kT0 + 60 << "\nexpire " << kT0 + 4199 << "\ndump " << kT0 + 4199 << "\nexpire "
        << kT0 + 4200 << "\n";
    const Replay e = Replayed(tmp_.path(), "expired", {b.card.string(), (tmp_.path() / "expire.txt").string()});
    ASSERT_EQ(e.rc, 0) << e.out;
    const auto dumps = Starting(e, "dump");
    ASSERT_EQ(dumps.size(), 2u);
    const auto end = Starting(e, "messages");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].Int("messages"), 0) << e.out;
    EXPECT_EQ(Starting(e, "msg").size(), 2 * b.points.size()) << "both dumps list every message";
}

// Writes a gzip traffic file of one incident per point.
void WriteTrafficFile(const fs::path& path, const std::vector<uint16_t>& points) {
    std::ostringstream xml;
    xml << "<Incidents>\n";
    for (uint16_t p : points) {
        xml << "  <Incident>\n    <AlertC>\n      <Location_Code>" << p
            << "</Location_Code>\n      <Event_Code>101</Event_Code>\n      <Direction>0</Direction>\n"
               "      <Extent>1</Extent>\n      <Duration>3</Duration>\n    </AlertC>\n  </Incident>\n";
    }
    xml << "</Incidents>\n";
    gzFile gz = gzopen(path.string().c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    const std::string s = xml.str();
    ASSERT_EQ(gzwrite(gz, s.data(), static_cast<unsigned>(s.size())), static_cast<int>(s.size()));
    gzclose(gz);
}

TEST_F(RdsReplayAndorra, TrafficFileStoresTheSameLocationsAsDecodedMessages) {
    const Built& b = AndorraTmcCard();
    std::string file;
    for (uint16_t p : b.points) file += TmcLine(kT0, p, 0);
    std::ofstream(tmp_.path() / "msgs.txt") << file;
    const Replay rds = Replayed(tmp_.path(), "rds", {b.card.string(), (tmp_.path() / "msgs.txt").string(), "--links"});
    ASSERT_EQ(rds.rc, 0) << rds.out;
    WriteTrafficFile(tmp_.path() / "itis.xml.gz", b.points);
    const Replay gz = Replayed(tmp_.path(), "file",
                          {b.card.string(), (tmp_.path() / "itis.xml.gz").string(), "--at", std::to_string(kT0),
                           "--links"});
    ASSERT_EQ(gz.rc, 0) << gz.out;
    const auto import = Starting(gz, "import");
    ASSERT_EQ(import.size(), 1u) << gz.out;
    EXPECT_EQ(import[0].Int("incidents"), static_cast<int>(b.points.size()));
    EXPECT_EQ(import[0].Int("stored"), static_cast<int>(b.points.size()));
    const auto a = Starting(rds, "msg");
    const auto c = Starting(gz, "msg");
    ASSERT_EQ(a.size(), c.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(c[i].Text("src"), "2");
        EXPECT_EQ(c[i].Text("loc"), a[i].Text("loc"));
        EXPECT_EQ(c[i].Text("far"), a[i].Text("far"));
        EXPECT_EQ(c[i].Text("links"), a[i].Text("links"));
        // Decoded messages get no margin: 10 minutes sooner.
        EXPECT_EQ(c[i].Int("expires") + 600, a[i].Int("expires"));
    }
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
    const Case cases[] = {
        {"unknown", "frobnicate 1\n", 2, ":1: bad line"},
        {"groups", "# comment\n\ntmc 100 12 10 0\n", 2, ":3: bad line"},
        {"field", "tmc 100 12 10 0 0x08,0x10000,5\n", 2, ":1: bad line"},
        {"event", "event 100 1 101 0 3 1 12\n", 2, ":1: bad line"},
        {"number", "expire 12x\n", 2, ":1: bad line"},
    };
    for (const Case& c : cases) {
        std::ofstream(tmp.path() / (std::string(c.name) + ".txt")) << c.content;
        const nav::test::ProgramRun r =
            nav::test::RunProgram({NAV_RDSREPLAY_EXE, b.card.string(), (tmp.path() / (std::string(c.name) + ".txt")).string()},
                                  tmp.path() / (std::string(c.name) + ".out"));
        EXPECT_EQ(r.exitCode, c.rc) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.err), std::string::npos) << c.name << ": " << r.out;
    }
    std::ofstream(tmp.path() / "empty.txt") << "";
    EXPECT_EQ(nav::test::RunProgram({NAV_RDSREPLAY_EXE, b.card.string()}, tmp.path() / "usage.out").exitCode, 2);
    EXPECT_EQ(nav::test::RunProgram({NAV_RDSREPLAY_EXE, (tmp.path() / "nothing").string(),
                                     (tmp.path() / "empty.txt").string()},
                                    tmp.path() / "nocard.out")
                  .exitCode,
              1);
}

}  // namespace
