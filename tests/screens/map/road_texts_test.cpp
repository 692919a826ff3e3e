// Road texts on a small card: the name a motorway and an ordinary road
// show in the information bar by language and class, the last resort, the
// fallback of unnamed roads, direction letters and their limit at 254
// units, and the start links from a position.
#include <gtest/gtest.h>

#include <string>

#include "nav/screens/map/widgets/road_texts.h"
#include "road_card_fixture.h"

namespace nav {
namespace {

// Checks the road texts and start links against a card of seven parallel roads, built anew for
// each test that uses the fixture. A road's north coordinate is also its key: Bar and Name snap to
// the road at that height, ask for its bar text or link name in a given language, and return plain
// ASCII to compare. The rules for direction codes are tested on bare numbers, without a card.
constexpr int kEnglish = 0, kGerman = 9;
// The roads lie 300 m apart, so a point on or a few metres off one of them snaps to that road and
// not to its neighbour.
constexpr double kMotorway = 0, kStreet = 300, kUnnamed = 600, kRefOnly = 900, kSouth = 1200, kLong253 = 1500,
                 kLong254 = 1800;

std::string Utf8(const char16_t* s, int n) {
    std::string out;
    // Reads exactly n units and needs no terminator; anything outside ASCII turns into a question
    // mark, which the ASCII names on this card never meet.
    for (int k = 0; k < n; ++k) out += static_cast<char>(s[k] < 128 ? s[k] : '?');
    return out;
}

class RoadTextCard : public ::testing::Test, public test::RoadCardFixture {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on a card that did not open. The
        // motorways are one-way, which the start link test relies on, and the two long refs sit on
        // either side of the letter limit.
        ASSERT_TRUE(Build({{kMotorway, 400, {{"highway", "motorway"}, {"oneway", "yes"}, {"name", "Nordautobahn"}, {"ref", "A 7"}}},
                           {kStreet, 300, {{"highway", "tertiary"}, {"name", "Ringstrasse"}, {"ref", "B 3 N"}}},
                           {kUnnamed, 300, {{"highway", "residential"}}},
                           {kRefOnly, 300, {{"highway", "unclassified"}, {"ref", "L 5"}}},
                           {kSouth, 400, {{"highway", "motorway"}, {"oneway", "yes"}, {"ref", "A 9 S"}}},
                           {kLong253, 300, {{"highway", "primary"}, {"ref", std::string(253, 'X') + " N"}}},
                           {kLong254, 300, {{"highway", "primary"}, {"ref", std::string(254, 'X') + " N"}}}},
                          "DE"));
    }
    // Hands out pointers into the fixture's own readers, so the result is good only while the card
    // is open.
    RoadTextReaders Readers(int language) {
        return {&readers().roads, &readers().linkNames, &readers().roadNames, header(), language};
    }
    std::string Bar(double north, int language, int widthLimit = 640) {
        char16_t out[kRoadTextCapacity];
        uint8_t parts[6];
        // East 150 is the middle of the 300 m roads and well inside the 400 m ones, away from the
        // joining street at east 0.
        const int n = GetCurrentRoadText(Readers(language), Near(150, north), out, widthLimit, nullptr, parts);
        return Utf8(out, n);
    }
    // The direction flag decides whether the letter is added, and id may be null when the caller
    // has no use for it.
    std::string Name(double north, int language, bool direction, int64_t* id = nullptr) {
        char16_t out[kRoadTextCapacity];
        const int n = GetLinkName(Readers(language), Near(150, north), out, nullptr, id, false, direction, u"(unnamed)");
        return Utf8(out, n);
    }
};

TEST_F(RoadTextCard, MotorwayPrefersItsNumberOverAForeignName) {
    EXPECT_EQ("A 7", Bar(kMotorway, kGerman));
    EXPECT_EQ("Nordautobahn", Bar(kMotorway, kEnglish));
}

TEST_F(RoadTextCard, OrdinaryRoadShowsItsNameInAnyLanguage) {
    EXPECT_EQ("Ringstrasse", Bar(kStreet, kGerman));
    EXPECT_EQ("Ringstrasse", Bar(kStreet, kEnglish));
}

TEST_F(RoadTextCard, OnlyANumberShowsAsLastResort) { EXPECT_EQ("L 5", Bar(kRefOnly, kGerman)); }

TEST_F(RoadTextCard, UnnamedRoadHasNoBarTextAndTheFallbackName) {
    EXPECT_EQ("", Bar(kUnnamed, kGerman));
    // Starts at 0 so that the -1 expected below can only have been written by the call.
    int64_t id = 0;
    EXPECT_EQ("(unnamed)", Name(kUnnamed, kGerman, true, &id));
    EXPECT_EQ(-1, id);
}

TEST_F(RoadTextCard, DirectionLetters) {
    // One code set: the bar and the link name both add it.
    EXPECT_EQ("A 9 S", Bar(kSouth, kGerman));
    EXPECT_EQ("A 9 S", Name(kSouth, kGerman, true));
    EXPECT_EQ("A 9", Name(kSouth, kGerman, false));
    // The link name takes a class-1 name before a foreign class-0 one.
    int64_t id = -1;
    // The id begins at -1 here, so a value of 0 or more shows that a name was found and its id
    // stored.
    EXPECT_EQ("B 3 N", Name(kStreet, kGerman, true, &id));
    EXPECT_GE(id, 0);
    EXPECT_EQ("Ringstrasse", Name(kStreet, kEnglish, true));
}

TEST(DirectionCodes, BarAndLinkNameRules) {
    // With two different codes, 2 and 4, the bar shows none while the link name keeps the high
    // one, 2. If one code is 0, both rules take the other.
    struct Case {
        int high, low, bar, name;
    } cases[] = {{2, 2, 2, 2}, {2, 4, 0, 2}, {0, 4, 4, 4}, {5, 0, 5, 5}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.bar, BarDirectionCode(c.high, c.low)) << c.high << "/" << c.low;
        EXPECT_EQ(c.name, NameDirectionCode(c.high, c.low)) << c.high << "/" << c.low;
    }
}

// 253 units and " N" make 255, and the letter is shown; with 254 they would make 256, so the
// number stands alone, uncut.
TEST_F(RoadTextCard, NoLetterPastTwoHundredAndFiftyFourUnits) {
    EXPECT_EQ(std::string(253, 'X') + " N", Bar(kLong253, kGerman));
    EXPECT_EQ(std::string(254, 'X'), Bar(kLong254, kGerman));
}

TEST_F(RoadTextCard, StartLinksOnOneWayAndTwoWayRoads) {
    LinkRef out[2];
    uint8_t pct[2] = {0, 0};
    VehiclePosition pos;
    // Five metres north of the road, so the link has to be found by snapping.
    pos.point = At(150, kMotorway + 5);
    ASSERT_EQ(1, GetRouteStartLink(readers().roads, pos, out, pct));
    EXPECT_EQ(kDirStartToEnd, out[0].word & kDirMask);
    EXPECT_EQ(kStartPercent, pct[0]);
    pos.point = At(150, kUnnamed + 5);
    // A two-way road gives the same link twice, once in each direction, start to end first; the
    // one-way motorway above gave a single entry.
    ASSERT_EQ(2, GetRouteStartLink(readers().roads, pos, out, pct));
    EXPECT_EQ(kDirStartToEnd, out[0].word & kDirMask);
    EXPECT_EQ(kDirEndToStart, out[1].word & kDirMask);
    EXPECT_EQ(out[0].index(), out[1].index());
    EXPECT_EQ(kStartPercent, pct[1]);
    // Matched to a road: its first candidate, as it is.
    pos.matchType = 1;
    // The point still lies by the unnamed road, about 300 m away, so getting this link back shows
    // that the candidate wins over the point and keeps its own direction.
    pos.candidates = {Near(150, kStreet, kDirEndToStart)};
    ASSERT_EQ(1, GetRouteStartLink(readers().roads, pos, out, pct));
    EXPECT_EQ(pos.candidates[0].word, out[0].word);
}

}  // namespace
}  // namespace nav
