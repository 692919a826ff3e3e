// The golf course data: golf.db written here with an encoder of the test's
// own for the scrambled positions, loaded through the course index; the
// distances in yards, and the hazard order of the play page's list.
#include "nav/screens/menu/golf_course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/shell/app_globals.h"
#include "nav/text/collation.h"
#include "nav/test/temp_dir.h"

namespace nav::test {
namespace {

constexpr double kGcBase = 81920;
constexpr double kGcReserved = 97;

void GcSplitDegrees(double value, int* degrees, int* minutes, double* seconds) {
    const double a = std::fabs(value);
    *degrees = static_cast<int>(a);
    *minutes = static_cast<int>((a - *degrees) * 60);
    *seconds = (a - *degrees - *minutes / 60.0) * 3600;
}

// A WX value for the position: the key from the longitude's seconds in
// hundredths, hemispheres as letter codes, 0 degrees or minutes as the
// reserved value, the latitude's seconds times the key.
std::string GcEncodeWx(double lon, double lat) {
    int lonDeg = 0, lonMin = 0, latDeg = 0, latMin = 0;
    double lonSec = 0, latSec = 0;
    GcSplitDegrees(lon, &lonDeg, &lonMin, &lonSec);
    GcSplitDegrees(lat, &latDeg, &latMin, &latSec);
    char field4[32];
    std::snprintf(field4, sizeof field4, "%.4f", lonSec * 100);
    const double key = kGcBase - std::trunc(std::atof(field4));
    auto dm = [key](int v) { return v == 0 ? kGcReserved : key - v; };
    char out[160];
    std::snprintf(out, sizeof out, "%.0f,%.0f,%.0f,%s,%.0f,%.0f,%.0f,%.4f", key - (lon >= 0 ? 'E' : 'W'), dm(lonDeg),
                  dm(lonMin), field4, key - (lat >= 0 ? 'N' : 'S'), dm(latDeg), dm(latMin), latSec * key);
    return out;
}

// Positions by metres east and north of a point near the equator, where a
// degree of latitude is 110574 m and one of longitude 111320 m.
constexpr double kGcLon0 = 1.0;
constexpr double kGcLat0 = 0.001;
GolfPoint GcAt(double eastM, double northM) { return {kGcLon0 + eastM / 111320.0, kGcLat0 + northM / 110574.0}; }
GolfPoint GcAtYards(double eastYd, double northYd) { return GcAt(eastYd * 0.914, northYd * 0.914); }
std::string GcWx(const GolfPoint& p) { return GcEncodeWx(p.longitude, p.latitude); }

class GolfCourseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }

    // Indexes a golf.db of these course elements.
    void Open(const std::string& courses, int expected) {
        root_.WriteFile("golf.db", courses);
        ASSERT_EQ(golf_.OpenIndex("\\golf.db"), expected);
    }
    // The one course of a file, loaded; null with a test failure.
    GolfCourseRecord* LoadOnly(const std::string& course) {
        Open(course, 1);
        if (!golf_.LoadCourse(0)) {
            ADD_FAILURE() << "course does not load";
            return nullptr;
        }
        GolfCourseRecord* record = nullptr;
        EXPECT_EQ(golf_.GetCourseRecord(&record), 0);
        return record;
    }

    TempDir root_;
    GolfCourse golf_;
};

std::string GcCourse(const std::string& name, const std::string& head, const std::string& holes) {
    return "<GC NM=\"" + name + "\">\n <HD " + head + "</HD>\n <BD>\n" + holes + " </BD>\n</GC>\n";
}

std::string GcHole(int number, const GolfPoint& holePoint, const std::string& children) {
    return "  <HL NO=\"" + std::to_string(number) + "\" WX=\"" + GcWx(holePoint) + "\">" + children + "</HL>\n";
}

std::string GcGreen(const char* type, const GolfPoint& p) {
    return "<GR TY=\"" + std::string(type) + "\" WX=\"" + GcWx(p) + "\"></GR>";
}

std::string GcHazard(const char* type, int side, const GolfPoint& p) {
    return "<TR TY=\"" + std::string(type) + "\" WX=\"" + GcWx(p) + "\" PO=\"" + std::to_string(side) + "\"></TR>";
}

TEST(GolfPositionTest, ScrambledFieldsDecode) {
    struct Case {
        const char* wx;
        bool ok;
        double lon, lat;
    };
    const Case cases[] = {
        // 1°31'12.34" E 42°30'15.5" N: key 81920 - 1234.
        {"80617,80685,80655,1234,80608,80644,80656,1250633", true, 1 + 31 / 60.0 + 12.34 / 3600,
         42 + 30 / 60.0 + 15.5 / 3600},
        // West and south; the reserved value stands for 0 degrees and 0
        // minutes; latitude seconds whose integer part is the reserved
        // value are divided by it (97.97 / 97 = 1.01").
        {"81828,97,97,5,81832,81910,97,97.97", true, -(0.05 / 3600), -(5 + 1.01 / 3600)},
        // Anything but the letter code of E or N counts as W or S.
        {"81819,81910,97,0,81841,81910,97,0", true, -10, -10},
        {"80617,80685,80655,1234,80608,80644,80656", false, 0, 0},
        {"", false, 0, 0},
        // A key of 0 (field 4 at the base) and degrees beyond the globe.
        {"-69,-1,-31,81920,-78,-42,-30,155", false, 0, 0},
        {"80617,-9e300,80655,1234,80608,80644,80656,1250633", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wx);
        GolfPoint p{5, 5};
        EXPECT_EQ(DecodeGolfPosition(c.wx, &p), c.ok);
        EXPECT_NEAR(p.longitude, c.lon, 1e-9);
        EXPECT_NEAR(p.latitude, c.lat, 1e-9);
    }
    // The test's encoder against the reader, in every quarter of the globe.
    for (const GolfPoint& q : {GolfPoint{1.5200944, 42.5043055}, GolfPoint{-3.0001, -0.75}, GolfPoint{179.99, -89.5},
                               GolfPoint{0.0000123, 51.0}, GolfPoint{-122.41, 37.77}}) {
        SCOPED_TRACE(GcEncodeWx(q.longitude, q.latitude));
        GolfPoint p;
        ASSERT_TRUE(DecodeGolfPosition(GcEncodeWx(q.longitude, q.latitude), &p));
        EXPECT_NEAR(p.longitude, q.longitude, 1e-8);
        EXPECT_NEAR(p.latitude, q.latitude, 1e-8);
    }
}

TEST(GolfPositionTest, YardsAreTheDataFilesYards) {
    // 0.01 degree of longitude on the equator is 1113.195 m: 1217.94 yards
    // at 0.914 m a yard (1217.39 at 0.9144).
    EXPECT_NEAR(GolfYards({0, 0}, {0.01, 0}), 1113.1949 / 0.914, 0.01);
    EXPECT_NEAR(GolfYards({0.01, 0}, {0, 0}), 1113.1949 / 0.914, 0.01);
    // 0.01 degree of latitude from the equator: the meridian's 1105.743 m.
    EXPECT_NEAR(GolfYards({2, 0}, {2, 0.01}), 1105.743 / 0.914, 0.01);
    EXPECT_EQ(GolfYards({2, 40}, {2, 40}), 0);
}

TEST_F(GolfCourseTest, IndexSortsByNameAndLoadsEveryRecord) {
    const GolfPoint club = GcAt(-50, -20);
    const GolfPoint tee1 = GcAt(0, 0), front1 = GcAt(0, 350), centre1 = GcAt(0, 360), back1 = GcAt(0, 370);
    const std::string beta = GcCourse(
        "Beta Links",
        "AD=\"1 Green Road,Hilltown\" PS=\"AB1 2CD\" WX=\"" + GcWx(club) +
            "\" PH=\"01234 567\" WB=\"golf.example\" ST=\"members only\" DU=\"Y\" XX=\"ignored\">"
            "<TC>W</TC><TC>Y</TC><ZZ>skipped</ZZ><TC>R</TC>",
        GcHole(1, tee1,
               "<TB YD=\"402\" PA=\"4\" SI=\"7\"></TB><TB YD=\"380\" PA=\"4\" SI=\"9\"></TB>"
               "<TB YD=\"350\" PA=\"5\" SI=\"3\"></TB>" +
                   GcGreen("F", front1) + GcGreen("C", centre1) + GcGreen("B", back1) +
                   "<QQ TY=\"B\"></QQ>" + GcHazard("B", 2, GcAt(-20, 200))) +
            GcHole(2, GcAt(0, 400), "<TB YD=\"150\" PA=\"3\" SI=\"18\"></TB>"));
    const std::string alpha = GcCourse("Alpha &amp; Park", "DU=\"M\"><TC>B</TC>", GcHole(7, GcAt(10, 10), ""));
    Open(beta + alpha, 2);
    EXPECT_STREQ(golf_.CourseName(0), "Alpha & Park");
    EXPECT_STREQ(golf_.CourseName(1), "Beta Links");
    EXPECT_EQ(golf_.CourseName(2), nullptr);

    GolfCourseRecord* record = nullptr;
    EXPECT_EQ(golf_.GetCourseRecord(&record), -1);
    ASSERT_TRUE(golf_.LoadCourse(1));
    EXPECT_EQ(golf_.loadedIndex(), 1);
    ASSERT_EQ(golf_.GetCourseRecord(&record), 0);
    EXPECT_EQ(record->name, "Beta Links");
    EXPECT_EQ(record->address, "1 Green Road,Hilltown");
    EXPECT_EQ(record->postcode, "AB1 2CD");
    EXPECT_EQ(record->phone, "01234 567");
    EXPECT_EQ(record->web, "golf.example");
    EXPECT_EQ(record->text, "members only");
    EXPECT_EQ(record->distanceUnit, "Y");
    EXPECT_EQ(record->teeColours, (std::vector<std::string>{"W", "Y", "R"}));
    EXPECT_NEAR(record->club.longitude, club.longitude, 1e-8);
    EXPECT_NEAR(record->club.latitude, club.latitude, 1e-8);
    ASSERT_EQ(record->holes.size(), 2u);
    const GolfHole& h1 = record->holes[0];
    EXPECT_EQ(h1.number, 1);
    ASSERT_EQ(h1.tees.size(), 3u);
    EXPECT_EQ(h1.tees[1].distance, 380);
    EXPECT_EQ(h1.tees[2].par, 5);
    EXPECT_EQ(h1.tees[0].strokeIndex, 7);
    EXPECT_NEAR(h1.greenFront.latitude, front1.latitude, 1e-8);
    EXPECT_NEAR(h1.greenCentre.latitude, centre1.latitude, 1e-8);
    EXPECT_NEAR(h1.greenBack.latitude, back1.latitude, 1e-8);
    ASSERT_EQ(h1.hazards.size(), 1u);
    EXPECT_EQ(h1.hazards[0].kind, kGolfBunker);
    EXPECT_EQ(h1.hazards[0].side, 2);
    EXPECT_EQ(record->holes[1].number, 2);

    // The tee choice indexes every hole's tee boxes.
    golf_.SetHole(0);
    golf_.SetTee(2);
    ASSERT_NE(golf_.CurrentTee(), nullptr);
    EXPECT_EQ(golf_.CurrentTee()->distance, 350);
    golf_.SetHole(1);
    EXPECT_EQ(golf_.CurrentTee(), nullptr);
    golf_.SetHole(2);
    EXPECT_EQ(golf_.CurrentHole(), nullptr);
    golf_.ComputeDistances(GcAt(0, 0));  // outside the holes: nothing to do

    ASSERT_TRUE(golf_.LoadCourse(0));
    ASSERT_EQ(golf_.GetCourseRecord(&record), 0);
    EXPECT_EQ(record->name, "Alpha & Park");
    EXPECT_FALSE(record->phone.has_value());
    EXPECT_EQ(record->club.longitude, 0);
    ASSERT_EQ(record->holes.size(), 1u);
    EXPECT_EQ(record->holes[0].number, 7);
}

TEST_F(GolfCourseTest, CoursesThatDoNotParseLeaveNoneLoaded) {
    // The second course lacks its end tag for BD.
    Open(GcCourse("Good", "DU=\"M\">", GcHole(1, GcAt(0, 0), "")) +
             "<GC NM=\"Zed\">\n <HD DU=\"M\"></HD>\n <BD>\n" + GcHole(1, GcAt(0, 0), "") + "</GC>\n",
         2);
    ASSERT_TRUE(golf_.LoadCourse(0));
    EXPECT_FALSE(golf_.LoadCourse(1));
    GolfCourseRecord* record = nullptr;
    EXPECT_EQ(golf_.GetCourseRecord(&record), -1);
    EXPECT_EQ(golf_.loadedIndex(), -1);
    EXPECT_EQ(golf_.CurrentHole(), nullptr);
    ASSERT_TRUE(golf_.LoadCourse(0));
    EXPECT_FALSE(golf_.LoadCourse(2));
    EXPECT_EQ(golf_.GetCourseRecord(&record), -1);

    GolfCourse none;
    EXPECT_EQ(none.OpenIndex("\\missing.db"), -1);
    EXPECT_EQ(none.courseCount(), -1);
    EXPECT_FALSE(none.LoadCourse(0));
}

// The list follows the user's place-name language: a Swedish or Danish
// reader finds the courses with their own letters after Z, a German or
// English one among the A's.
TEST_F(GolfCourseTest, CourseListFollowsThePlaceNameLanguage) {
    const uint8_t saved = gMapLanguage;
    struct Case {
        uint8_t language;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {kNameLangEnglish, {"\xC3\x85sen", "Berga", "Zeta"}},
        {kNameLangGerman, {"\xC3\x85sen", "Berga", "Zeta"}},
        {kNameLangSwedish, {"Berga", "Zeta", "\xC3\x85sen"}},
        {kNameLangDanish, {"Berga", "Zeta", "\xC3\x85sen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        gMapLanguage = c.language;
        Open("<GC NM=\"Zeta\"></GC>\n<GC NM=\"\xC3\x85sen\"></GC>\n<GC NM=\"Berga\"></GC>\n", 3);
        std::vector<std::string> names;
        for (int i = 0; i < golf_.courseCount(); ++i) names.emplace_back(golf_.CourseName(i));
        EXPECT_EQ(names, c.order);
    }
    gMapLanguage = saved;
}

TEST_F(GolfCourseTest, FileEdgeCases) {
    const GolfPoint p = GcAt(0, 100), q = GcAt(5, 120), r = GcAt(-5, 140);
    struct Case {
        const char* what;
        std::string head;
        std::string hole;
        std::vector<std::pair<int, int>> hazards;  // kind, side in stored order
        bool inMetres;
    };
    const std::string wxFirst = "<GR WX=\"" + GcWx(p) + "\" TY=\"C\"></GR>";
    const Case cases[] = {
        {"front then back water", "DU=\"M\">", GcHazard("W", 1, p) + GcHazard("W", 5, q) + GcHazard("B", 3, r),
         {{3, 5}, {3, 1}, {2, 3}}, true},
        {"back then front water stays", "DU=\"yards\">", GcHazard("W", 5, p) + GcHazard("W", 1, q),
         {{3, 5}, {3, 1}}, false},
        {"two pairs, one between", ">",
         GcHazard("W", 1, p) + GcHazard("W", 5, q) + GcHazard("W", 1, r) + GcHazard("W", 5, p) +
             GcHazard("B", 1, q) + GcHazard("W", 1, r) + GcHazard("S", 5, p),
         {{3, 5}, {3, 1}, {3, 5}, {3, 1}, {2, 1}, {3, 1}, {4, 5}}, false},
        {"front water apart from its back", "DU=\"m\">",
         GcHazard("W", 1, p) + GcHazard("B", 1, q) + GcHazard("W", 5, r),
         {{3, 1}, {2, 1}, {3, 5}}, false},
        {"kinds by letter", "DU=\"M\">",
         GcHazard("H", 0, p) + GcHazard("D", 2, p) + GcHazard("B", 4, p) + GcHazard("S", 5, p) + GcHazard("C", 1, p) +
             GcHazard("T", 3, p) + GcHazard("P", 9, p) + GcHazard("X", 1, p) + GcHazard("w", 1, p) +
             "<TR WX=\"" + GcWx(p) + "\"></TR>",
         {{0, 0}, {1, 2}, {2, 4}, {4, 5}, {5, 1}, {6, 3}, {7, 9}, {0, 1}, {0, 1}, {0, 0}}, true},
        {"WX before TY sets no green point", ">", wxFirst, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GolfCourseRecord* record = LoadOnly(GcCourse("C", c.head, GcHole(1, GcAt(0, 0), c.hole)));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->InMetres(), c.inMetres);
        ASSERT_EQ(record->holes.size(), 1u);
        std::vector<std::pair<int, int>> got;
        for (const GolfHazard& h : record->holes[0].hazards) got.emplace_back(h.kind, h.side);
        EXPECT_EQ(got, c.hazards);
    }
    // Without DU the tee distances are yards.
    GolfCourseRecord* record = LoadOnly(GcCourse("C", ">", GcHole(1, GcAt(0, 0), "")));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->InMetres());

    // TY after WX: the green keeps no point; a later TY names the point
    // that a following WX sets.
    record = LoadOnly(GcCourse("C", ">",
                               GcHole(1, GcAt(0, 0),
                                      wxFirst + "<GR TY=\"Q\" WX=\"" + GcWx(q) + "\"></GR><GR TY=\"B\" WX=\"" +
                                          GcWx(r) + "\" TY=\"F\" WX=\"" + GcWx(q) + "\"></GR>")));
    ASSERT_NE(record, nullptr);
    const GolfHole& hole = record->holes[0];
    EXPECT_EQ(hole.greenCentre.longitude, 0);
    EXPECT_EQ(hole.greenCentre.latitude, 0);
    EXPECT_NEAR(hole.greenBack.latitude, r.latitude, 1e-8);
    EXPECT_NEAR(hole.greenFront.latitude, q.latitude, 1e-8);
}

// Hazards by kind and side with their distances set, for the ordering.
GolfHazard GcHz(uint8_t kind, uint8_t side, double toGreen, double fromPlayer) {
    GolfHazard h;
    h.kind = kind;
    h.side = side;
    h.toGreen = toGreen;
    h.fromPlayer = fromPlayer;
    return h;
}

std::vector<double> GcFromPlayer(const std::vector<GolfHazard>& list) {
    std::vector<double> out;
    for (const GolfHazard& h : list) out.push_back(h.fromPlayer);
    return out;
}

TEST(GolfOrderTest, HazardsOrderForThePlayer) {
    struct Case {
        const char* what;
        double playerToGreen;
        std::vector<GolfHazard> in;
        std::vector<double> fromPlayerOrder;  // identifies each hazard
    };
    const Case cases[] = {
        {"ahead of the player: farthest from the player first", 300,
         {GcHz(2, 2, 50, 260), GcHz(2, 3, 250, 120), GcHz(1, 2, 150, 170)}, {260, 170, 120}},
        {"k is the first not nearer the green; later ones keep the green order", 300,
         {GcHz(0, 0, 500, 800), GcHz(2, 0, 350, 40), GcHz(2, 0, 100, 200), GcHz(3, 0, 400, 90)},
         {200, 40, 90, 800}},
        {"all farther from the green than the player: the green order", 10,
         {GcHz(2, 0, 30, 5), GcHz(2, 0, 20, 7), GcHz(2, 0, 40, 6)}, {7, 5, 6}},
        {"equal distances keep their order", 300,
         {GcHz(2, 1, 100, 200), GcHz(2, 2, 100, 200), GcHz(2, 3, 50, 250)}, {250, 200, 200}},
        {"a back water edge moves right before its front edge", 300,
         {GcHz(3, 5, 10, 300), GcHz(2, 0, 20, 250), GcHz(3, 1, 30, 200)}, {250, 300, 200}},
        {"a back edge after its front edge stays", 300,
         {GcHz(3, 1, 10, 300), GcHz(2, 0, 20, 250), GcHz(3, 5, 30, 200)}, {300, 250, 200}},
        {"the nearest back edge before it is taken", 300,
         {GcHz(3, 5, 10, 400), GcHz(3, 5, 15, 350), GcHz(2, 0, 20, 250), GcHz(3, 1, 30, 200)},
         {400, 250, 350, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GolfHazard> list = c.in;
        OrderGolfHazards(&list, c.playerToGreen);
        EXPECT_EQ(GcFromPlayer(list), c.fromPlayerOrder);
    }
    // The equal pair kept its order (sides 1 then 2).
    std::vector<GolfHazard> list = cases[3].in;
    OrderGolfHazards(&list, 300);
    EXPECT_EQ(list[1].side, 1);
    EXPECT_EQ(list[2].side, 2);
    std::vector<GolfHazard> empty;
    OrderGolfHazards(&empty, 100);
    EXPECT_TRUE(empty.empty());
}

TEST_F(GolfCourseTest, PlayerThreeHundredYardsOut) {
    // Green centre at the origin; the player 300 yd south; hazard A 100 yd
    // south of the green, B 350 yd east of it, C 500 yd north of it.
    const std::string holes =
        GcHole(1, GcAtYards(0, -420),
               GcGreen("F", GcAtYards(0, -12)) + GcGreen("C", GcAtYards(0, 0)) + GcGreen("B", GcAtYards(0, 15)) +
                   GcHazard("T", 0, GcAtYards(0, 500)) + GcHazard("B", 3, GcAtYards(350, 0)) +
                   GcHazard("W", 2, GcAtYards(0, -100))) +
        GcHole(2, GcAtYards(0, 0), GcGreen("C", GcAtYards(0, 300)));
    GolfCourseRecord* record = LoadOnly(GcCourse("C", ">", holes));
    ASSERT_NE(record, nullptr);
    golf_.ComputeDistances(GcAtYards(0, -300));
    const GolfHole& hole = record->holes[0];
    EXPECT_NEAR(hole.toCentre, 300, 0.5);
    EXPECT_NEAR(hole.toFront, 288, 0.5);
    EXPECT_NEAR(hole.toBack, 315, 0.5);
    ASSERT_EQ(hole.hazards.size(), 3u);
    // Ascending by distance to the green: A, B, C; k = B (350 >= 300); A
    // and B by distance from the player, farthest first; C stays last.
    EXPECT_EQ(hole.hazards[0].kind, kGolfBunker);
    EXPECT_NEAR(hole.hazards[0].fromPlayer, std::hypot(350, 300), 0.5);
    EXPECT_NEAR(hole.hazards[0].toGreen, 350, 0.5);
    EXPECT_NEAR(hole.hazards[0].fromHole, std::hypot(350, 420), 0.5);
    EXPECT_EQ(hole.hazards[1].kind, kGolfWater);
    EXPECT_NEAR(hole.hazards[1].fromPlayer, 200, 0.5);
    EXPECT_NEAR(hole.hazards[1].toGreen, 100, 0.5);
    EXPECT_EQ(hole.hazards[2].kind, kGolfTree);
    EXPECT_NEAR(hole.hazards[2].fromPlayer, 800, 0.5);

    // Only the hazard not farther from the green than the player is listed.
    const std::vector<const GolfHazard*> listed = GolfListedHazards(hole);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], &hole.hazards[1]);

    // A hole without hazards: the green distances only.
    golf_.SetHole(1);
    golf_.ComputeDistances(GcAtYards(0, 0));
    EXPECT_NEAR(record->holes[1].toCentre, 300, 0.5);
    EXPECT_EQ(record->holes[1].greenFront.latitude, 0);  // missing: stays 0, 0
}

TEST(GolfListTest, KindsInListOrderAndOnlyThoseNotBehindThePlayer) {
    GolfHole hole;
    hole.toCentre = 200;
    const uint8_t kinds[] = {kGolfPath, kGolfTree, kGolfCarry, kGolfStream, kGolfHazard,
                             kGolfDogleg, kGolfWater, kGolfBunker, kGolfDogleg, kGolfBunker};
    const double toGreen[] = {10, 20, 30, 40, 50, 60, 70, 200, 201, 80};
    for (size_t i = 0; i < std::size(kinds); ++i) hole.hazards.push_back(GcHz(kinds[i], 0, toGreen[i], 0));
    std::vector<double> got;
    for (const GolfHazard* h : GolfListedHazards(hole)) got.push_back(h->toGreen);
    // Bunker, Water, Dogleg, Hazard, Stream, Carry, Tree, Path; each kind in
    // the hole's order; the dogleg 201 yd from the green is behind.
    EXPECT_EQ(got, (std::vector<double>{200, 80, 70, 60, 50, 40, 30, 20, 10}));
    EXPECT_EQ(GolfListedHazards(hole, kGolfDogleg).size(), 1u);
    EXPECT_TRUE(GolfListedHazards(GolfHole{}, kGolfBunker).empty());
    EXPECT_STREQ(GolfHazardKindName(kGolfCarry), "Carry");
    EXPECT_STREQ(GolfHazardKindName(9), "Hazard");
    EXPECT_STREQ(GolfSideName(4), "Centre");
    EXPECT_EQ(GolfSideName(0), nullptr);
    EXPECT_EQ(GolfSideName(6), nullptr);
}

}  // namespace
}  // namespace nav::test
