// golfinfo on card folders holding a golf.db written here (with an encoder
// of the test's own for the scrambled positions): the course list, the
// play page's values for a player at a point, and the exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/key_value_lines.h"
#include "nav/cardbuilder/golf_db_writer.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav::test {
namespace {

// A WX value as the card builder writes it.
std::string GiEncodeWx(double lon, double lat) { return cardbuilder::GolfDbPositionText({lat, lon}); }

// Positions in yards east and north of a point, with the ellipsoid's
// metres per degree there (0.914 m a yard, as the course files count).
constexpr double kGiLat0 = 42.5;
// Hole 1's hole point sits on this longitude, and Aardvark Downs is placed by a shift of whole
// degrees from it.
constexpr double kGiLon0 = 1.5;
// Longitude comes first here, as in GiEncodeWx; the text for --at is the other way round, so
// swapping the two by hand is an easy mistake.
struct GiPoint {
    double lon, lat;
};
// Divides metres by the length of a degree at the base latitude, so 400 yd north is 365.6 m, or
// about 0.00329 degrees. A lonShift of 1 moves the point one degree east, which lets a second
// course reuse the same yard offsets.
GiPoint GiYards(double eastYd, double northYd, double lonShift = 0) {
    const double phi = kGiLat0 * M_PI / 180;
    const double perLat = 111132.954 - 559.822 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
    const double perLon = 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi) + 0.118 * std::cos(5 * phi);
    return {kGiLon0 + lonShift + eastYd * 0.914 / perLon, kGiLat0 + northYd * 0.914 / perLat};
}
std::string GiWx(const GiPoint& p) { return GiEncodeWx(p.lon, p.lat); }
// Text for --at, latitude before longitude. Nine decimals keep rounding far below a yard, so the
// expected distances can be worked out from the yard offsets alone.
std::string GiAt(const GiPoint& p) {
    char s[64];
    std::snprintf(s, sizeof s, "%.9f,%.9f", p.lat, p.lon);
    return s;
}

// The side goes into PO as a bare code. By the rows the tests expect, 1 reads back as Front, 2 as
// Left, 3 as Right, 5 as Back, and 7 as a dash.
std::string GiHazard(const char* type, int side, const GiPoint& p) {
    return "<TR TY=\"" + std::string(type) + "\" WX=\"" + GiWx(p) + "\" PO=\"" + std::to_string(side) + "\"></TR>";
}
std::string GiGreen(const char* type, const GiPoint& p) {
    return "<GR TY=\"" + std::string(type) + "\" WX=\"" + GiWx(p) + "\"></GR>";
}

// Hillside (yards, tees W Q R): hole 1 runs north from its hole point to
// the green 400 yd away; hole 2 runs south 100 yd east of it. Aardvark
// Downs (metres) lies one degree east.
std::string GiGolfDb() {
    // Hillside is written before Aardvark Downs, so the list test passes only if the program sorts
    // by name and does not keep file order.
    std::string s;
    s += "<GC NM=\"Hillside\">\n <HD AD=\"Top Lane,Hill\" WX=\"" + GiWx(GiYards(-60, -30)) +
         "\"><TC>W</TC><TC>Q</TC><TC>R</TC></HD>\n <BD>\n";
    s += "  <HL NO=\"1\" WX=\"" + GiWx(GiYards(0, 0)) + "\">";
    // Tee boxes pair with the TC letters by position: W 400, Q 380, R 350. R alone has par 5, so a
    // mix-up of boxes shows in the par as well as in the distance.
    s += "<TB YD=\"400\" PA=\"4\" SI=\"5\"></TB><TB YD=\"380\" PA=\"4\" SI=\"9\"></TB>"
         "<TB YD=\"350\" PA=\"5\" SI=\"11\"></TB>";
    s += GiGreen("F", GiYards(0, 390)) + GiGreen("C", GiYards(0, 400)) + GiGreen("B", GiYards(0, 412));
    // Water is stored front edge first, although --all is expected to print the back edge first.
    // The last bunker lies 10 yd behind the hole point, so it is behind a player on the fairway
    // too.
    s += GiHazard("B", 2, GiYards(-20, 250)) + GiHazard("B", 3, GiYards(25, 300)) + GiHazard("W", 1, GiYards(0, 150)) +
         GiHazard("W", 5, GiYards(0, 170)) + GiHazard("D", 3, GiYards(0, 200)) + GiHazard("T", 5, GiYards(10, 420)) +
         GiHazard("B", 7, GiYards(0, -10));
    s += "</HL>\n";
    // This hole has no hazards, so the play page for it is a single line.
    s += "  <HL NO=\"2\" WX=\"" + GiWx(GiYards(100, 400)) + "\"><TB YD=\"390\" PA=\"4\" SI=\"1\"></TB>" +
         GiGreen("C", GiYards(100, 0)) + "</HL>\n </BD>\n</GC>\n";
    // The header has no WX, which the list test expects to come out as a club position of zeros.
    // DU="M" marks the stored 300 as metres.
    s += "<GC NM=\"Aardvark Downs\">\n <HD DU=\"M\"><TC>B</TC></HD>\n <BD>\n  <HL NO=\"9\" WX=\"" +
         GiWx(GiYards(0, 0, 1)) + "\"><TB YD=\"300\" PA=\"4\" SI=\"2\"></TB>" + GiGreen("C", GiYards(0, 330, 1)) +
         "</HL>\n </BD>\n</GC>\n";
    return s;
}

class GolfinfoTest : public ::testing::Test {
protected:
    void SetUp() override { dir_.WriteFile("card/golf.db", GiGolfDb()); }

    // Takes the arguments by value because the program and the card path are put in front of them.
    // The output file lies beside the card folders, so a run also works on a card that doesn't
    // exist.
    ProgramRun Run(std::vector<std::string> args, const std::string& card = "card") {
        args.insert(args.begin(), {NAV_GOLFINFO_EXE, (dir_.path() / card).string()});
        return RunProgram(args, dir_.path() / "out.txt", ErrorOutput::kApart);
    }
    // Reads the error text the last run left beside its output, so call it before the next Run. A
    // file that can't be opened gives an empty string.
    std::string Errors() const {
        std::ifstream in(dir_.path() / "out.txt.err");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TempDir dir_;
};

// Whole-number fields within one of the expected value (the distances
// are cut to whole yards).
void ExpectAbout(const KeyValueLine& line, const char* key, double expected) {
    // The assertion leaves only this helper, not the calling test, and it keeps at() from throwing
    // on a missing key.
    ASSERT_TRUE(line.count(key)) << key;
    EXPECT_NEAR(std::atof(line.at(key).c_str()), expected, 1.0) << key;
}

TEST_F(GolfinfoTest, ListsTheCoursesInNameOrder) {
    const ProgramRun r = Run({"--list"});
    ASSERT_EQ(r.exitCode, 0) << Errors();
    const std::vector<KeyValueLine> lines = KeyValueLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // Course numbers follow the sorted order, so 0 is the course that comes second in the file.
    // The --course cases rely on this.
    EXPECT_EQ(lines[0].at("course"), "0");
    EXPECT_EQ(lines[0].at("name"), "Aardvark Downs");
    EXPECT_EQ(lines[0].at("holes"), "1");
    EXPECT_EQ(lines[0].at("tees"), "B");
    EXPECT_EQ(lines[0].at("club"), "0.000000,0.000000");
    EXPECT_EQ(lines[1].at("name"), "Hillside");
    EXPECT_EQ(lines[1].at("holes"), "2");
    EXPECT_EQ(lines[1].at("tees"), "WQR");
    double lat = 0, lon = 0;
    ASSERT_EQ(std::sscanf(lines[1].at("club").c_str(), "%lf,%lf", &lat, &lon), 2);
    // A millionth of a degree is about 0.11 m of latitude, which leaves room for the rounding of
    // both the stored and the printed position.
    EXPECT_NEAR(lat, GiYards(-60, -30).lat, 1e-6);
    EXPECT_NEAR(lon, GiYards(-60, -30).lon, 1e-6);
}

TEST_F(GolfinfoTest, PlayerOnTheFairwaySeesThePlayPageRows) {
    // 300 yd short of hole 1's green: hole 1, tee W by default.
    const ProgramRun r = Run({"--at", GiAt(GiYards(0, 100))});
    ASSERT_EQ(r.exitCode, 0) << Errors();
    const std::vector<KeyValueLine> lines = KeyValueLines(r.out);
    // One head line and six hazards: seven are stored, and the bunker behind the player drops out.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    const KeyValueLine& head = lines[0];
    EXPECT_EQ(head.at("course"), "Hillside");
    EXPECT_EQ(head.at("hole"), "1");
    EXPECT_EQ(head.at("par"), "4");
    EXPECT_EQ(head.at("tee"), "W");
    EXPECT_EQ(head.at("tee_dist"), "400");
    EXPECT_EQ(head.at("unit"), "yds");
    EXPECT_EQ(head.at("stroke"), "5");
    // With the player 100 yd up the hole, the green marks at 390, 400 and 412 give 290, 300 and
    // 312.
    ExpectAbout(head, "front", 290);
    ExpectAbout(head, "centre", 300);
    ExpectAbout(head, "back", 312);
    // Bunkers, water, dogleg, tree; within a kind farthest from the player
    // first; the bunker behind the player is not listed.
    struct Row {
        const char* kind;
        const char* side;
        double dist;
    };
    // Distances are straight lines from the player: the right bunker at (25, 300) seen from (0,
    // 100) is hypot(25, 200), about 201.6. The tree is the farthest of all at about 320 but stays
    // last, because the kind is sorted before the distance.
    const Row rows[] = {{"Bunker", "Right", std::hypot(25, 200)}, {"Bunker", "Left", std::hypot(20, 150)},
                        {"Water", "Back", 70},                    {"Water", "Front", 50},
                        {"Dogleg", "Right", 100},                 {"Tree", "Back", std::hypot(10, 320)}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const KeyValueLine& line = lines[i + 1];
        EXPECT_EQ(line.at("hazard"), rows[i].kind);
        EXPECT_EQ(line.at("side"), rows[i].side);
        ExpectAbout(line, "dist", rows[i].dist);
        // The distance to the green belongs to --all and must not appear on the play page.
        EXPECT_EQ(line.count("to_green"), 0u);
    }

    // Near hole 2's line the default hole is 2.
    const ProgramRun r2 = Run({"--at", GiAt(GiYards(95, 200))});
    ASSERT_EQ(r2.exitCode, 0) << Errors();
    const std::vector<KeyValueLine> l2 = KeyValueLines(r2.out);
    ASSERT_EQ(l2.size(), 1u) << r2.out;
    EXPECT_EQ(l2[0].at("hole"), "2");
    ExpectAbout(l2[0], "centre", std::hypot(5, 200));
}

TEST_F(GolfinfoTest, ChosenCourseHoleTeeAndMetres) {
    struct Case {
        std::vector<std::string> args;
        const char* course;
        const char* hole;
        const char* tee;
        const char* teeDist;
        const char* par;
        const char* unit;
        // A negative value means the distance isn't checked, as for a player on Hillside who asks
        // for the course a degree away.
        double centre;
    };
    const std::string fairway = GiAt(GiYards(0, 100));
    // Tee distances are cut, not rounded up: 380 yd is 347.32 m and gives 347, while 300 m is
    // 328.2 yd and gives 328. For hole 2 the green at (100, 0) lies hypot(100, 100) from the
    // player, about 141.4.
    const Case cases[] = {
        // Tee R is the third tee box, after Q.
        {{"--at", fairway, "--tee", "R"}, "Hillside", "1", "R", "350", "5", "yds", 300},
        // Whole yards, then whole metres: 299 or 300 yd give 273 or 274 m.
        {{"--at", fairway, "--tee", "Q", "--metres"}, "Hillside", "1", "Q", "347", "4", "m", 273.5},
        {{"--at", fairway, "--hole", "2"}, "Hillside", "2", "W", "390", "4", "yds", std::hypot(100, 100)},
        // A course in metres: its tee distance shown in yards, or as stored.
        {{"--at", fairway, "--course", "0"}, "Aardvark Downs", "9", "B", "328", "4", "yds", -1},
        {{"--at", fairway, "--course", "0", "--metres"}, "Aardvark Downs", "9", "B", "300", "4", "m", -1},
        // The nearest course by default.
        {{"--at", GiAt(GiYards(0, 300, 1))}, "Aardvark Downs", "9", "B", "328", "4", "yds", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        const ProgramRun r = Run(c.args);
        ASSERT_EQ(r.exitCode, 0) << Errors();
        const std::vector<KeyValueLine> lines = KeyValueLines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].at("course"), c.course);
        EXPECT_EQ(lines[0].at("hole"), c.hole);
        EXPECT_EQ(lines[0].at("tee"), c.tee);
        EXPECT_EQ(lines[0].at("tee_dist"), c.teeDist);
        EXPECT_EQ(lines[0].at("par"), c.par);
        EXPECT_EQ(lines[0].at("unit"), c.unit);
        if (c.centre >= 0) ExpectAbout(lines[0], "centre", c.centre);
    }
}

TEST_F(GolfinfoTest, AllListsEveryHazardAsStored) {
    const ProgramRun r = Run({"--at", GiAt(GiYards(0, 100)), "--all"});
    ASSERT_EQ(r.exitCode, 0) << Errors();
    const std::vector<KeyValueLine> lines = KeyValueLines(r.out);
    // The head line and all seven stored hazards, including the bunker that the play page leaves
    // out.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    // File order, the water's back edge before its front edge.
    struct Row {
        const char* kind;
        const char* side;
        double east, north;
    };
    const Row rows[] = {{"Bunker", "Left", -20, 250}, {"Bunker", "Right", 25, 300}, {"Water", "Back", 0, 170},
                        {"Water", "Front", 0, 150},   {"Dogleg", "Right", 0, 200},  {"Tree", "Back", 10, 420},
                        {"Bunker", "-", 0, -10}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const KeyValueLine& line = lines[i + 1];
        const Row& row = rows[i];
        EXPECT_EQ(line.at("hazard"), row.kind);
        EXPECT_EQ(line.at("side"), row.side);
        // The three distances run from the player at 100, the green centre at 400 and the hole
        // point at 0. For the right bunker they are about 201.6, 103.1 and 301.0.
        ExpectAbout(line, "dist", std::hypot(row.east, row.north - 100));
        ExpectAbout(line, "to_green", std::hypot(row.east, row.north - 400));
        ExpectAbout(line, "from_hole", std::hypot(row.east, row.north));
        EXPECT_NEAR(std::atof(line.at("lat").c_str()), GiYards(row.east, row.north).lat, 1e-6);
        EXPECT_NEAR(std::atof(line.at("lon").c_str()), GiYards(row.east, row.north).lon, 1e-6);
    }
}

TEST_F(GolfinfoTest, DataFolderCardsAndExitCodes) {
    // The other tests keep golf.db at the card's root; these two cards cover the two deeper
    // folders where it must also be found.
    dir_.WriteFile("card2/tavrin/db/golf.db", GiGolfDb());
    dir_.WriteFile("card3/db/golf.db", GiGolfDb());
    // Writing a file creates the folder, so "empty" is a card without a database, while "missing"
    // is never created at all.
    dir_.WriteFile("empty/readme.txt", std::string("no golf here"));
    for (const char* card : {"card2", "card3"}) {
        const ProgramRun r = Run({"--list"}, card);
        EXPECT_EQ(r.exitCode, 0) << card;
        EXPECT_EQ(KeyValueLines(r.out).size(), 2u) << card;
    }

    const std::string fairway = GiAt(GiYards(0, 100));
    struct Case {
        std::vector<std::string> args;
        const char* card;
        int exitCode;
    };
    // Code 1 is for a well-formed command whose card, course, hole or tee isn't there; code 2 is
    // for a command line that can't be accepted. So --course 2 gives 1, as only 0 and 1 exist, but
    // --course -1 gives 2.
    const Case cases[] = {
        {{"--list"}, "empty", 1},
        {{"--at", fairway}, "missing", 1},
        {{"--at", fairway, "--course", "2"}, "card", 1},
        {{"--at", fairway, "--hole", "3"}, "card", 1},
        {{"--at", fairway, "--tee", "G"}, "card", 1},
        {{}, "card", 2},
        {{"--at"}, "card", 2},
        {{"--at", "42.5"}, "card", 2},
        {{"--at", "91,1"}, "card", 2},
        {{"--at", "42.5,1.5x"}, "card", 2},
        {{"--list", "--at", fairway}, "card", 2},
        {{"--list", "--metres"}, "card", 2},
        {{"--at", fairway, "--course", "-1"}, "card", 2},
        {{"--at", fairway, "--hole", "two"}, "card", 2},
        {{"--at", fairway, "--tee"}, "card", 2},
        {{"--at", fairway, "--yards"}, "card", 2},
    };
    for (const Case& c : cases) {
        std::string what = c.card;
        for (const std::string& a : c.args) what += " " + a;
        SCOPED_TRACE(what);
        const ProgramRun r = Run(c.args, c.card);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << Errors();
        // A failed run must leave standard output empty, so a script reading it never takes an
        // error for data.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Runs the empty card again because the error file now holds the text of the table's last
    // case.
    EXPECT_EQ(Run({"--list"}, "empty").exitCode, 1);
    EXPECT_NE(Errors().find("no golf.db"), std::string::npos) << Errors();
}

}  // namespace
}  // namespace nav::test
