// Time zones of the map header at their daylight-saving edges, and time
// restrictions (records and expressions of table K) evaluated in a zone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/core/local_time.h"
#include "nav/mapdb/time_domain.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using cardbuilder::HeaderZone;
using cardbuilder::MapHeaderFields;
using cardbuilder::NetTimeRecord;
using cardbuilder::ZoneRuleWord;

// Central Europe (last Sundays of March and October, 02:00 standard time),
// US Eastern (second Sunday of March 02:00, first Sunday of November 01:00
// standard time), India (no daylight saving).
MapHeaderFields TwoRuleZones(uint8_t mapType) {
    MapHeaderFields h;
    h.mapType = mapType;
    // Offsets and daylight-saving amounts are in minutes: 330 puts zone 2 at UTC+5:30, so 12:00
    // UTC reads 17:30 there. The third argument of a rule word picks the week, with 6 standing for
    // the last one, and the fourth is the minute of the day in standard time.
    h.zones = {HeaderZone{60, true, 60, ZoneRuleWord(3, 1, 6, 120), ZoneRuleWord(10, 1, 6, 120)},
               HeaderZone{-300, true, 60, ZoneRuleWord(3, 1, 2, 120), ZoneRuleWord(11, 1, 1, 60)},
               HeaderZone{330, false}};
    return h;
}

// Gives seconds since 1970 for a UTC date and time. The weekday field is passed as 0 whatever the
// date, so read a weekday only from what SecondsToCivil returns.
int64_t Utc(int y, int mo, int d, int h, int mi) { return TmToSeconds(CivilTime{y, mo, d, h, mi, 0, 0}); }

TEST(ZoneTimeTest, LocalTimeAtTheDaylightSavingEdges) {
    const auto bytes = cardbuilder::BuildMapHeader(TwoRuleZones(4));
    MapHeader h;
    ASSERT_EQ(h.LoadBytes(bytes.data(), bytes.size()), 0);
    struct Case {
        int zone;
        int64_t utc;
        int month, day, hour, minute;
    };
    // Each edge is tested one minute before and at the change. Rules count in standard time, so
    // zone 0 leaves daylight saving at 02:00 standard, which is 01:00 UTC: 00:59 UTC still reads
    // 02:59 and 01:00 UTC reads 02:00. In zone 1, 03:00 UTC on 1 July less 300 minutes plus 60 is
    // 23:00 the day before, so the month changes too.
    const Case cases[] = {
        {0, Utc(2026, 3, 29, 0, 59), 3, 29, 1, 59},   {0, Utc(2026, 3, 29, 1, 0), 3, 29, 3, 0},
        {0, Utc(2026, 10, 25, 0, 59), 10, 25, 2, 59}, {0, Utc(2026, 10, 25, 1, 0), 10, 25, 2, 0},
        {0, Utc(2026, 7, 1, 12, 0), 7, 1, 14, 0},     {0, Utc(2026, 1, 15, 12, 0), 1, 15, 13, 0},
        {1, Utc(2026, 3, 8, 6, 59), 3, 8, 1, 59},     {1, Utc(2026, 3, 8, 7, 0), 3, 8, 3, 0},
        {1, Utc(2026, 11, 1, 5, 59), 11, 1, 1, 59},   {1, Utc(2026, 11, 1, 6, 0), 11, 1, 1, 0},
        {1, Utc(2026, 7, 1, 3, 0), 6, 30, 23, 0},     {2, Utc(2026, 7, 1, 12, 0), 7, 1, 17, 30},
    };
    for (const Case& c : cases) {
        ZoneTimeDomain z;
        ASSERT_EQ(h.GetTimeDomain(c.zone, &z), 0);
        CivilTime t;
        // Nonzero means the time was converted; the checks of t below depend on it.
        ASSERT_NE(ZoneLocalTime(c.utc, z, &t), 0);
        EXPECT_EQ(t.month, c.month) << c.zone << " " << c.utc;
        EXPECT_EQ(t.day, c.day) << c.zone << " " << c.utc;
        EXPECT_EQ(t.hour, c.hour) << c.zone << " " << c.utc;
        EXPECT_EQ(t.minute, c.minute) << c.zone << " " << c.utc;

        // The application's local-time code reads the same zone alike:
        // offsets are minutes on both sides. (At the very minute daylight
        // saving starts it still shows standard time.)
        const bool startMinute = (c.zone == 0 && c.utc == Utc(2026, 3, 29, 1, 0)) ||
                                 (c.zone == 1 && c.utc == Utc(2026, 3, 8, 7, 0));
        if (startMinute) continue;
        TimeDomainRecord rec;
        ASSERT_EQ(h.GetLocalTimeRecord(c.zone, &rec), 0);
        const CivilTime u = SecondsToCivil(c.utc);
        int hour = 0, minute = 0, weekday = 0;
        // This function takes the UTC time as calendar fields, not as seconds, hence the
        // conversion to u just before. The weekday it returns is not checked.
        LocalTimeFromRecord(rec, u.year, u.month, u.day, u.hour, u.minute, &hour, &minute, &weekday);
        EXPECT_EQ(hour, c.hour) << "local time code, zone " << c.zone << " " << c.utc;
        EXPECT_EQ(minute, c.minute);
    }
    ZoneTimeDomain z;
    // The header holds zones 0 to 2, so index 3 is the first one out of range.
    EXPECT_EQ(h.GetTimeDomain(3, &z), -1);
    ASSERT_EQ(h.GetTimeDomain(2, &z), 0);
    EXPECT_FALSE(z.hasRule);
    CivilTime t;
    // A time in the year 2000 gives 0, not a converted time, even in a zone without a
    // daylight-saving rule.
    EXPECT_EQ(ZoneLocalTime(Utc(2000, 6, 1, 0, 0), z, &t), 0);
}

TEST(ZoneTimeTest, CalendarHelpers) {
    CivilTime march{2026, 3, 1, 0, 0, 0, 0};
    // Weekday 0 is Sunday. March 2026 starts on a Sunday and has five of them (1, 8, 15, 22, 29);
    // asking for the sixth falls back to the last.
    EXPECT_EQ(SecondsToCivil(NthWeekdayOfMonth(march, 6, 0)).day, 29);
    CivilTime feb{2026, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(SecondsToCivil(NthWeekdayOfMonth(feb, 5, 0)).day, 22);  // four Sundays
    // Weekday 1 is Monday: the second Monday after Sunday 1 February is the 9th.
    EXPECT_EQ(SecondsToCivil(NthWeekdayOfMonth(feb, 2, 1)).day, 9);
    const CivilTime t = SecondsToCivil(Utc(2024, 2, 29, 23, 59));
    EXPECT_EQ(t.weekday, 4);
    // Fields out of range carry over: month 13 becomes January of the next year, and day 0 of
    // March becomes the last day of February.
    EXPECT_EQ(TmToSeconds(CivilTime{2026, 13, 1, 0, 0, 0, 0}), Utc(2027, 1, 1, 0, 0));
    EXPECT_EQ(TmToSeconds(CivilTime{2026, 3, 0, 0, 0, 0, 0}), Utc(2026, 2, 28, 0, 0));
    // Months below 1 roll the year back (AddMonths goes there).
    EXPECT_EQ(TmToSeconds(CivilTime{2026, 0, 1, 0, 0, 0, 0}), Utc(2025, 12, 1, 0, 0));
    // Month 0 is December 2025, so going back twelve more months to -12 gives December 2024.
    EXPECT_EQ(TmToSeconds(CivilTime{2026, -12, 1, 0, 0, 0, 0}), Utc(2024, 12, 1, 0, 0));
    // A second before 1970 is the last second of 1969-12-31, a Wednesday.
    const CivilTime before = SecondsToCivil(-1);
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.month, 12);
    EXPECT_EQ(before.day, 31);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.second, 59);
    EXPECT_EQ(before.weekday, 3);
}

// Table K of the level: records and expression words.
cardbuilder::NetTimeTable TimeTable() {
    // The weekday mask starts at bit 11 with Sunday, so 0x3E sets Monday to Friday and Saturday is
    // bit 17.
    const uint32_t kMoFr = 0x3Eu << 11;
    cardbuilder::NetTimeTable t;
    // The top three bits of a word are the record's kind and the low eleven a minute count. Kind 4
    // has a weekday mask and start minute, then a duration: 420 plus 720 minutes is 07:00 to
    // 19:00, and 1320 plus 480 runs past midnight to 06:00. Kinds 1 and 2 have a start and an end
    // instead, with the month from bit 18 up; kind 1 adds the day from bit 11 and the year since
    // 2000 from bit 22.
    t.records = {
        {(4u << 29) | kMoFr | 420, (4u << 29) | 720, 0},                                      // 0 Mo-Fr 07-19
        {(1u << 29) | (26u << 22) | (7u << 18) | (1u << 11), (1u << 29) | (26u << 22) | (8u << 18) | (31u << 11) | 1439, 0},
        {(2u << 29) | (12u << 18), (2u << 29) | (12u << 18) | 1439, 0},                       // 2 December
        {(4u << 29) | (1u << 17) | 1320, (4u << 29) | 480, 0},                                // 3 Sa 22-06
        {(4u << 29) | kMoFr, (4u << 29) | 60, 1},                                            // 4 flagged
        {(4u << 29) | (1u << 11), (4u << 29) | 1439, 0},                                      // 5 Sundays
        {(1u << 29) | 1500, (1u << 29) | 1439, 0},                                            // 6 bad minute
    };
    // An expression is named by the index of its first word and runs on while 0x1000 is set. The
    // low bits name a record or, with 0x8000, the word where a sub-expression starts. 0x4000 marks
    // a required term, and 0x6000 one that must not be active. Expression 1 is thus words 1 and 2:
    // July and August 2026 except Sundays.
    t.words = {0,          0x1000 | 1, 0x6000 | 5, 0x4000 | 0, 0x1000 | 0, 0x4000 | 1,
               0x8000 | 1, 4,          3,          2,          0x8000 | 10, 6};
    return t;
}

// Opens a one-tile map whose only link is on level 0, which carries the time table, and loads that
// tile so the level can be queried at once.
struct TimeMap {
    test::OpenRoadMap map;
    RoadNetwork net;
    // The checks here are EXPECT because ASSERT returns from the function, which a constructor
    // does not allow. A failed step therefore does not stop the ones after it.
    explicit TimeMap(uint8_t mapType, cardbuilder::NetTimeTable table = TimeTable()) {
        cardbuilder::RoadTileBlocks t;
        t.record.linkCounts = {1, 0, 0, 0, 0};
        t.record.nodeCounts = {2, 0, 0, 0, 0};
        t.net[0] = test::DeadEndLinks(1, 0, 10);
        t.net[0].timeTable = std::move(table);
        t.geom[0] = test::StraightGeometry(1, 2);
        cardbuilder::RoadMapWriter w(TwoRuleZones(mapType), {});
        w.AddTile(t);
        EXPECT_TRUE(map.OpenWritten(w));
        EXPECT_EQ(net.Open(&map.db(), nullptr), 0);
        EXPECT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    }
    // The destructor body runs before the members are destroyed, so the network closes while the
    // map it reads from is still open.
    ~TimeMap() { net.Close(); }
};

TEST(TimeRestrictionTest, ExpressionsInTheZoneOfTheLink) {
    TimeMap m(4);
    const RoadNetLevel& l = m.net.level(0);
    struct Case {
        uint32_t expr;
        int64_t utc;
        int tolerance;
        int valid, active;
    };
    const int64_t wedDay = Utc(2026, 7, 15, 10, 0);     // 12:00 local
    const int64_t wedEvening = Utc(2026, 7, 15, 18, 30);
    const int64_t sunday = Utc(2026, 7, 19, 10, 0);
    const int64_t september = Utc(2026, 9, 16, 10, 0);
    // Times are UTC but windows are local, one hour ahead in winter and two in summer. December
    // therefore begins at 23:00 UTC on 30 November. Saturday's window still holds at 00:30 UTC on
    // 29 March, Sunday 01:30 local, and is over by 06:30 UTC, which is 08:30 local.
    const Case cases[] = {
        {0, wedDay, 0, 1, 1},
        {0, wedEvening, 0, 1, 0},
        {0, sunday, 0, 1, 0},
        {0, Utc(2026, 1, 14, 5, 55), 0, 1, 0},    // 06:55 local
        {0, Utc(2026, 1, 14, 5, 55), 600, 1, 1},  // within the tolerance
        {1, wedDay, 0, 1, 1},
        {1, sunday, 0, 1, 0},  // exception term
        {1, september, 0, 1, 0},
        {3, wedDay, 0, 0, 0},  // a required first term
        {4, wedDay, 0, 1, 1},
        {4, wedEvening, 0, 1, 0},
        {4, september, 0, 1, 0},  // required term not active
        {6, sunday, 0, 1, 0},     // sub-expression
        {6, wedDay, 0, 1, 1},
        {7, wedDay, 0, 0, 0},  // flagged record
        {8, Utc(2026, 3, 29, 0, 30), 0, 1, 1},  // Sunday 01:30, Saturday's window
        {8, Utc(2026, 3, 28, 21, 30), 0, 1, 1},
        {8, Utc(2026, 3, 29, 6, 30), 0, 1, 0},
        {9, Utc(2026, 12, 7, 10, 0), 0, 1, 1},
        {9, Utc(2026, 11, 30, 22, 59), 0, 1, 0},
        {9, Utc(2026, 11, 30, 23, 0), 0, 1, 1},
        {9, Utc(2026, 12, 31, 22, 59), 0, 1, 1},
        {9, Utc(2026, 12, 31, 23, 0), 0, 1, 0},  // next year's December
        {10, wedDay, 0, 0, 0},  // names itself
        {11, wedDay, 0, 0, 0},
        {40, wedDay, 0, 0, 0},  // beyond the table
    };
    for (const Case& c : cases) {
        int active = -1;
        // The return value says whether the expression could be evaluated; whether the restriction
        // applies comes back in active, which is compared only for valid expressions.
        EXPECT_EQ(l.IsTimeRestrictionActive(0, c.expr, c.utc, c.tolerance, &active), c.valid)
            << "expr " << c.expr << " at " << c.utc;
        if (c.valid) {
            EXPECT_EQ(active, c.active) << "expr " << c.expr << " at " << c.utc;
        }
    }
    int active = 1;
    EXPECT_EQ(l.IsTimeRestrictionActive(7, 0, wedDay, 0, &active), 0);  // no such zone
}

// Nine chains of eight words; every word of chains 0 to 7 names the next
// chain, chain 8 names the Mo-Fr 07-19 record: as deep as sub-expressions
// may go. Walking every reference anew costs 8^9 record evaluations (many
// seconds); each expression is worth evaluating once per query.
TEST(TimeRestrictionTest, SharedSubExpressionsAreEvaluatedOncePerQuery) {
    constexpr uint16_t kChain = 8;
    cardbuilder::NetTimeTable table = TimeTable();
    table.words.clear();
    // Chain n takes words 8n to 8n+7, 72 words in all. The last word of each chain leaves 0x1000
    // clear, or the chain would run on into the next one.
    for (uint16_t chain = 0; chain <= 8; ++chain) {
        for (uint16_t k = 0; k < kChain; ++k) {
            const uint16_t more = k + 1 < kChain ? 0x1000 : 0;
            const uint16_t term = chain < 8 ? static_cast<uint16_t>(0x8000 | (chain + 1) * kChain) : 0;
            table.words.push_back(static_cast<uint16_t>(term | more));
        }
    }
    // The table is passed by value, so the test can still append to its own copy further down.
    TimeMap m(4, table);
    const RoadNetLevel& l = m.net.level(0);
    struct Case {
        int64_t utc;
        int active;
    };
    for (const Case c : {Case{Utc(2026, 7, 15, 10, 0), 1}, Case{Utc(2026, 7, 19, 10, 0), 0}}) {
        SCOPED_TRACE(c.utc);
        const auto t0 = std::chrono::steady_clock::now();
        int active = -1;
        EXPECT_EQ(l.IsTimeRestrictionActive(0, 0, c.utc, 0, &active), 1);
        EXPECT_EQ(active, c.active);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
    // A new top word naming chain 0 puts chain 8 one nesting too deep.
    table.words.push_back(0x8000 | 0);
    // The appended word has index 72, which is 9 * kChain. Starting there adds one level above
    // chain 0, and the query must fail as invalid, not report an inactive restriction.
    TimeMap deeper(4, table);
    int active = -1;
    EXPECT_EQ(deeper.net.level(0).IsTimeRestrictionActive(0, 9 * kChain, Utc(2026, 7, 15, 10, 0), 0, &active), 0);
}

TEST(TimeRestrictionTest, KindFourWithTodaysBitClearIsValidAndInactive) {
    // The window is 01:00 to 02:00 on Sundays, while the time tested is a Wednesday.
    TimeDomainWords rec{(4u << 29) | (1u << 11) | 60, (4u << 29) | 60, 0};  // Sundays only
    const CivilTime wed = SecondsToCivil(Utc(2026, 7, 15, 12, 0));
    int active = 1, kind = 0;
    EXPECT_EQ(EvaluateTimeDomain(Utc(2026, 7, 15, 12, 0), wed, rec, 0, &active, &kind, nullptr, nullptr), 1);
    // The variable was preset to 1, so a 0 shows that the call wrote it.
    EXPECT_EQ(active, 0);
    EXPECT_EQ(kind, 4);
    // All bits set gives kind 7 and minute 2047, and the record is rejected.
    rec.start = 0xFFFFFFFFu;
    EXPECT_EQ(EvaluateTimeDomain(0, wed, rec, 0, &active, &kind, nullptr, nullptr), 0);
}

// The table and query are those that succeed on a type 4 map, so only the map type can cause the
// refusal. Both calls must also clear their outputs, which are preset to 1 and "x".
TEST(TimeRestrictionTest, OnlyTypeFourMapsEvaluate) {
    TimeMap m(1);
    int active = 1;
    EXPECT_EQ(m.net.level(0).IsTimeRestrictionActive(0, 0, Utc(2026, 7, 15, 10, 0), 0, &active), 0);
    EXPECT_EQ(active, 0);
    char text[32] = "x";
    EXPECT_EQ(m.net.level(0).FormatTimeRestrictionEx(0, 0, Utc(2026, 7, 15, 10, 0), 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST(TimeRestrictionTest, TextOfTheActiveWindows) {
    TimeMap m(4);
    const RoadNetLevel& l = m.net.level(0);
    char text[64];
    // The result is the text length without the terminator: eleven characters here.
    EXPECT_EQ(l.FormatTimeRestrictionEx(0, 0, Utc(2026, 7, 15, 10, 0), 0, text, sizeof text), 11);
    EXPECT_STREQ(text, "07:00~19:00");
    // Only the date range of the first term is printed; the Sunday exception adds no text.
    EXPECT_GT(l.FormatTimeRestrictionEx(0, 1, Utc(2026, 7, 15, 10, 0), 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "07M 01D ~ 08M 31D");
    // Six bytes hold five characters and the terminator, so the text is cut and the returned
    // length is that of the cut text.
    EXPECT_EQ(l.FormatTimeRestrictionEx(0, 0, Utc(2026, 7, 15, 10, 0), 0, text, 6), 5);
    EXPECT_STREQ(text, "07:00");
    // Failures are told apart: -1 for a zone the header lacks, -2 for a time that cannot be used,
    // such as 0. A valid restriction outside its window, here at 22:00 local, gives 0.
    EXPECT_EQ(l.FormatTimeRestrictionEx(9, 0, Utc(2026, 7, 15, 10, 0), 0, text, sizeof text), -1);
    EXPECT_EQ(l.FormatTimeRestrictionEx(0, 0, 0, 0, text, sizeof text), -2);
    EXPECT_EQ(l.FormatTimeRestrictionEx(0, 0, Utc(2026, 7, 15, 20, 0), 0, text, sizeof text), 0);
}

}  // namespace
}  // namespace nav
