// The voice prompt keys and the builders of announcement key lists.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/guidance/voice_keys.h"

namespace nav {
namespace {

using Keys = std::vector<std::string>;

// Runs one builder on a fresh 16-slot span and returns its first n entries, n being the count the
// builder returns. The pointers become std::string, so the tests compare the text of the keys and
// not addresses. A builder that gives no keys returns 0, which yields an empty list.
template <typename F>
Keys KeysOf(F&& builder) {
    // The longest list expected in these tests has 8 keys, such as 9999 with a letter and a
    // direction, so 16 slots never cut a result short.
    std::array<const char*, 16> out{};
    const int n = builder(PromptKeys(out));
    EXPECT_GE(n, 0);
    return Keys(out.begin(), out.begin() + n);
}

// Sets only the code and the first two junction bytes, the fields the manoeuvre tests vary. Code
// 21 is tested through the second byte and code 23 through the first.
ManoeuvreRecord Record(uint8_t code, uint8_t j0 = 0, uint8_t j1 = 0) {
    ManoeuvreRecord r;
    r.instruction.code = code;
    r.junction[0] = j0;
    r.junction[1] = j1;
    return r;
}

TEST(VoiceKeys, DistancePhrasesOfBothSets) {
    struct Case { int phrase; const char* first; const char* second; };
    // "now" is the one phrase here whose text is the same in both sets.
    const Case cases[] = {
        {0, "after_2mile", "after_2mile_2"},     {9, "after_200yard", "after_200yard_2"},
        {10, "after_2km", "after_2km_2"},        {16, "after_500meter", "after_500meter_2"},
        {24, "after_halfmile", "after_halfmile_2"}, {27, "after_quartermile", "after_quartermile_2"},
        {29, "after_900feet", "after_900feet_2"}, {33, "after_500feet", "after_500feet_2"},
        {34, "now", "now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistance(c.phrase, o); }), Keys{c.first});
        // The second argument picks the set: 21, 8 and 9 give the "_2" keys, while 6 falls back to
        // the first set.
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceAlt(c.phrase, 21, o); }), Keys{c.second});
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceAlt(c.phrase, 8, o); }), Keys{c.second});
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceAlt(c.phrase, 9, o); }), Keys{c.second});
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceAlt(c.phrase, 6, o); }), Keys{c.first});
    }
    // The values just outside the phrase range 0 to 34 must give an empty list in both builders.
    for (int phrase : {-1, 35}) {
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistance(phrase, o); }), Keys{});
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceAlt(phrase, 21, o); }), Keys{});
    }
}

TEST(VoiceKeys, ManoeuvreKeyOfEveryCode) {
    // Indexed by manoeuvre code; nullptr means that no key is expected. Both junction bytes are 0
    // here, which is why 21 has no key (no exit number) while 23 still has its general one.
    const std::array<const char*, 32> expected = {
        nullptr, "sharp_left", "turn_left", "slight_left", "go_straight", "slight_right", "turn_right",
        "sharp_right", "uturn", "uturn_dead", "keep_left", "keep_center", "keep_right", "exit_left",
        "exit_right", "follow_left", "follow_right", "prepare_left", "prepare_right", "ramp_left",
        "ramp_right", nullptr /*21*/, nullptr, "roundabout_exit" /*23, side 0*/, "boat_ferry", "rail_ferry",
        nullptr, nullptr, nullptr, nullptr, "destination", "join_motorway"};
    // Runs past the 32 table entries on purpose: codes 32 to 39 must give no keys either.
    for (int code = 0; code < 40; ++code) {
        SCOPED_TRACE(code);
        const ManoeuvreRecord r = Record(static_cast<uint8_t>(code));
        const char* want = code < 32 ? expected[static_cast<size_t>(code)] : nullptr;
        const Keys got = KeysOf([&](PromptKeys o) { return PromptManoeuvre(r, o); });
        const Keys next = KeysOf([&](PromptKeys o) { return PromptNextManoeuvre(r, o); });
        if (want == nullptr) {
            EXPECT_EQ(got, Keys{});
            // Without a manoeuvre key the prefix is dropped too, so "next_prefix" is never left
            // standing alone.
            EXPECT_EQ(next, Keys{});
        } else {
            EXPECT_EQ(got, Keys{want});
            // The extra parentheses are needed because the preprocessor does not group by braces
            // and would split the macro's arguments at the comma in the list.
            EXPECT_EQ(next, (Keys{"next_prefix", want}));
        }
    }
}

TEST(VoiceKeys, RoundaboutExitsAndSides) {
    struct Case { uint8_t code, j0, j1; const char* key; };
    // For code 21 the second byte decides: {4, 3} gives roundabout_3, not roundabout_4. Its values
    // 1 to 12 are exit numbers, 50 and 51 are left and right, and 0, 13 and 52 have no key. For
    // code 23 the first byte decides, and a value other than 50 or 51, such as 60, gives
    // roundabout_exit.
    const Case cases[] = {
        {21, 4, 1, "roundabout_1"},  {21, 4, 3, "roundabout_3"},  {21, 12, 12, "roundabout_12"},
        {21, 4, 0, nullptr},         {21, 13, 13, nullptr},       {21, 0, 50, "roundabout_left"},
        {21, 0, 51, "roundabout_right"}, {21, 0, 52, nullptr},
        {23, 50, 0, "turn_left"},    {23, 51, 0, "turn_right"},   {23, 60, 0, "roundabout_exit"},
    };
    for (const Case& c : cases) {
        // The bytes are cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.code) << " " << int(c.j0) << " " << int(c.j1));
        const ManoeuvreRecord r = Record(c.code, c.j0, c.j1);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptManoeuvre(r, o); }), c.key ? Keys{c.key} : Keys{});
    }
}

TEST(VoiceKeys, FixedBuilders) {
    EXPECT_EQ(KeysOf(PromptGuidePrefix), Keys{"guide_prefix"});
    EXPECT_EQ(KeysOf(PromptJoinMotorway), (Keys{"next_prefix", "join_motorway"}));
    EXPECT_EQ(KeysOf(PromptJoinMotorwayThen), (Keys{"and_then", "join_motorway"}));
    EXPECT_EQ(KeysOf(PromptJoinMotorwayAnd), (Keys{"and", "join_motorway"}));

    struct Fork { uint8_t cont; Keys plain, alt; };
    // The two builders differ only for value 1, where the second one leaves out "and". Values 0
    // and 3 add nothing in either.
    const Fork forks[] = {
        {0, {}, {}},
        {1, {"and", "go_straight"}, {"go_straight"}},
        {2, {"and", "motorway_exit"}, {"and", "motorway_exit"}},
        {3, {}, {}},
    };
    for (const Fork& f : forks) {
        SCOPED_TRACE(int(f.cont));
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptForkFollowUp(f.cont, o); }), f.plain);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptForkFollowUpAlt(f.cont, o); }), f.alt);
    }

    struct Arrival { bool sw; int side; const char* key; };
    // The side counts only while the flag is true: 1 is right, 2 is left, and 3 gives the plain
    // key. With the flag false, sides 1 and 2 both give the plain key.
    const Arrival arrivals[] = {
        {true, 1, "right_destination"}, {true, 2, "left_destination"}, {true, 3, "destination"},
        {false, 1, "destination"},      {false, 2, "destination"},
    };
    for (const Arrival& a : arrivals) {
        SCOPED_TRACE(testing::Message() << a.sw << " " << a.side);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptArrival(a.sw, a.side, o); }),
                  (Keys{"guide_prefix", a.key}));
    }
}

TEST(VoiceKeys, RoadNumberJoinForm) {
    struct Case { uint32_t number; char letter, dir; Keys keys; };
    // Numbers above 100 are read in two parts: 1234 is 12, then 30 and 4, and 2107 is 20 and 1,
    // then "o" and 7. Whole hundreds up to 900 have a key of their own, but 1000, 1200 and 9900
    // give no list at all, even with a letter and direction. In the row for 66, the small 'a' and
    // the 'X' add no key.
    const Case cases[] = {
        {5, 0, ' ', {"next_prefix", "join", "num_5"}},
        {19, 0, ' ', {"next_prefix", "join", "num_19"}},
        {20, 0, ' ', {"next_prefix", "join", "num_20"}},
        {95, 'A', 'N', {"next_prefix", "join", "num_90", "num_5", "alph_a", "dironsign_n"}},
        {100, 0, ' ', {"next_prefix", "join", "num_100"}},
        {105, 0, ' ', {"next_prefix", "join", "num_1", "alph_o", "num_5"}},
        {110, 0, ' ', {"next_prefix", "join", "num_1", "num_10"}},
        {300, 0, ' ', {"next_prefix", "join", "num_300"}},
        {900, 0, ' ', {"next_prefix", "join", "num_900"}},
        {1234, 0, ' ', {"next_prefix", "join", "num_12", "num_30", "num_4"}},
        {2107, 'B', 'O', {"next_prefix", "join", "num_20", "num_1", "alph_o", "num_7", "alph_b", "dironsign_w"}},
        {9999, 'Z', 'W', {"next_prefix", "join", "num_90", "num_9", "num_90", "num_9", "alph_z", "dironsign_w"}},
        {1200, 0, ' ', {}},
        {1000, 'A', 'N', {}},
        {9900, 0, ' ', {}},
        {0, 'A', 'N', {}},
        {10000, 0, ' ', {}},
        {66, 'a', 'X', {"next_prefix", "join", "num_60", "num_6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptRoadNumberJoin(c.number, c.letter, c.dir, o); }), c.keys);
    }
}

TEST(VoiceKeys, RoadNumberDigitForm) {
    struct Case { uint32_t number; char letter, dir; Keys keys; };
    // Here each non-zero digit is read by its place value, so 207 is 200 and 7 with no "o", 15 is
    // 10 and 5, and 1200 does have a list. The letter comes before "num", and "direction" closes
    // the list even when no direction key precedes it.
    const Case cases[] = {
        {95, 'A', 'N', {"num_90", "num_5", "alph_a", "num", "dironsign_n", "direction"}},
        {15, 0, ' ', {"num_10", "num_5", "num", "direction"}},
        {207, 0, 'E', {"num_200", "num_7", "num", "dironsign_e", "direction"}},
        {1200, 0, 'S', {"num_1000", "num_200", "num", "dironsign_s", "direction"}},
        {9999, 'Z', 'O', {"num_9000", "num_900", "num_90", "num_9", "alph_z", "num", "dironsign_w", "direction"}},
        {1, 0, 0, {"num_1", "num", "direction"}},
        {0, 'A', 'N', {}},
        {10000, 0, ' ', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptRoadNumberDigits(c.number, c.letter, c.dir, o); }), c.keys);
    }
}

TEST(VoiceKeys, DirectionLettersAndNumbers) {
    EXPECT_STREQ(DirectionKey('E'), "dironsign_e");
    EXPECT_STREQ(DirectionKey('N'), "dironsign_n");
    EXPECT_STREQ(DirectionKey('S'), "dironsign_s");
    EXPECT_STREQ(DirectionKey('W'), "dironsign_w");
    // 'O' shares the key of 'W', which the road number rows with 'O' also rely on.
    EXPECT_STREQ(DirectionKey('O'), "dironsign_w");
    EXPECT_EQ(DirectionKey(' '), nullptr);
    EXPECT_EQ(DirectionKey(0), nullptr);
    EXPECT_STREQ(NumberKey(10), "num_10");
    EXPECT_STREQ(NumberKey(19), "num_19");
    EXPECT_STREQ(NumberKey(70), "num_70");
    EXPECT_STREQ(NumberKey(800), "num_800");
    EXPECT_STREQ(NumberKey(3000), "num_3000");
    // 21 has no single key; the road number builders put such values together from tens and units.
    EXPECT_EQ(NumberKey(21), nullptr);
    EXPECT_EQ(NumberKey(0), nullptr);
    EXPECT_STREQ(LetterKey('q'), "alph_q");
    EXPECT_EQ(LetterKey('1'), nullptr);
}

// Each language takes its grammar's builder.
TEST(VoiceKeys, LanguageVariants) {
    struct Case { int language; Keys distance, fork, join, road; };
    // Language 14 alone takes the second distance set and the digit form of the road number, and
    // language 3 alone drops "and" at the fork. The motorway phrase has three forms: next_prefix
    // for 0 and 14, and_then for 3 and 20, and "and" for 5.
    const Case cases[] = {
        {0, {"after_300meter"}, {"and", "go_straight"}, {"next_prefix", "join_motorway"},
         {"next_prefix", "join", "num_90", "num_5", "alph_a", "dironsign_n"}},
        {3, {"after_300meter"}, {"go_straight"}, {"and_then", "join_motorway"},
         {"next_prefix", "join", "num_90", "num_5", "alph_a", "dironsign_n"}},
        {5, {"after_300meter"}, {"and", "go_straight"}, {"and", "join_motorway"},
         {"next_prefix", "join", "num_90", "num_5", "alph_a", "dironsign_n"}},
        {14, {"after_300meter_2"}, {"and", "go_straight"}, {"next_prefix", "join_motorway"},
         {"num_90", "num_5", "alph_a", "num", "dironsign_n", "direction"}},
        {20, {"after_300meter"}, {"and", "go_straight"}, {"and_then", "join_motorway"},
         {"next_prefix", "join", "num_90", "num_5", "alph_a", "dironsign_n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceFor(c.language, 18, 21, o); }), c.distance);
        // With 6 in place of 21, language 14 also returns to the first set, as PromptDistanceAlt
        // does.
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptDistanceFor(c.language, 18, 6, o); }), Keys{"after_300meter"});
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptForkFollowUpFor(c.language, 1, o); }), c.fork);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptJoinMotorwayFor(c.language, o); }), c.join);
        EXPECT_EQ(KeysOf([&](PromptKeys o) { return PromptRoadNumberFor(c.language, 95, 'A', 'N', o); }), c.road);
    }
}

// A span too small for a builder's keys gets none of them.
TEST(VoiceKeys, ShortOutputTakesNothing) {
    // The slots are filled beforehand so that a write by a refused builder would show.
    std::array<const char*, 2> out{"x", "y"};
    // 105 needs five keys (next_prefix, join, num_1, alph_o, num_5), so two slots must give 0 and
    // leave the first one as it was.
    EXPECT_EQ(PromptRoadNumberJoin(105, 0, ' ', PromptKeys(out)), 0);
    EXPECT_STREQ(out[0], "x");
    // An exact fit is accepted. This call overwrites the markers, so it has to follow the check on
    // them.
    EXPECT_EQ(PromptJoinMotorway(PromptKeys(out)), 2);
    EXPECT_EQ(PromptGuidePrefix(PromptKeys()), 0);
}

}  // namespace
}  // namespace nav
