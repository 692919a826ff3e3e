/*
 * Checks calendar helpers, local time from a zone record, the program's settable clock and time
 * zone, and sunrise and sunset. LocalTimeFromRecord takes a UTC time and returns 1 in standard
 * time, 0 in daylight saving time and -1 for a time it cannot use. The clock tests run on a fake
 * host clock and share global state, which their fixture resets around each test. The sun times
 * are held against a second, longer calculation and against known day or night answers around the
 * world.
 */
#include "nav/core/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "nav/core/system_clock.h"

namespace nav {
namespace {

TEST(Calendar, LeapYearsMonthLengthsAndWeekdays) {
    // Divisible by 400, so a leap year, unlike 1900 and 2100 below, which are divisible by 100
    // only.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);

    // Weekdays count from Sunday as 0, so Thursday 1970-01-01 is 4. Counting a leap day in 2100
    // would turn its 1 March from Monday into Tuesday.
    struct Row {
        int y, m, d, dow;
    } rows[] = {
        {2001, 1, 1, 1}, {1970, 1, 1, 4}, {2000, 2, 29, 2}, {2024, 3, 1, 5},
        {2024, 12, 31, 2}, {2026, 12, 14, 1}, {2100, 3, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d);
        EXPECT_EQ(DayOfWeek(r.y, r.m, r.d), r.dow);
    }
}

// Central European zone: +60 min, last Sunday of March 02:00 to last
// Sunday of October 02:00, both in local standard time.
TimeDomainRecord CentralEurope() {
    TimeDomainRecord r;
    r.offsetMinutes = 60;
    // Week codes run up to 45 for the last such weekday of the month; 41 is the first. The weekday
    // beside it counts from Sunday as 1, unlike the day of week the functions return, where Sunday
    // is 0.
    r.startWeek = 45;
    r.startWeekday = 1;
    r.startMonth = 3;
    r.startMinute = 120;
    r.endWeek = 45;
    r.endWeekday = 1;
    r.endMonth = 10;
    r.endMinute = 120;
    return r;
}

// Leaves the rule fields at their defaults, which read as a zone without daylight saving.
TimeDomainRecord NoDst(int16_t offset) {
    TimeDomainRecord r;
    r.offsetMinutes = offset;
    return r;
}

// One case: y to min are the UTC input, result to dow the expected return value and local time.
// The tables fill it by position, so the order of the fields matters.
struct LocalRow {
    const char* name;
    TimeDomainRecord zone;
    int y, m, d, h, min;
    int result, hour, minute, dow;
};

TEST(LocalTime, DateRollOverAndDayOfWeek) {
    // Trace of "west previous day": 03:00 UTC is minute 180, less 300 is -120, and adding 1440
    // gives 1320, or 22:00 on Tuesday the 9th. The day of week must follow the local date, not the
    // UTC one.
    const LocalRow rows[] = {
        {"plain shift", NoDst(60), 2024, 1, 10, 12, 0, 1, 13, 0, 3},
        // UTC hour 0 stays on its own date.
        {"utc midnight", NoDst(0), 2024, 1, 10, 0, 30, 1, 0, 30, 3},
        {"utc midnight east", NoDst(60), 2024, 1, 10, 0, 0, 1, 1, 0, 3},
        // A negative offset moves back to the previous day.
        {"west previous day", NoDst(-300), 2024, 1, 10, 3, 0, 1, 22, 0, 2},
        {"west same day", NoDst(-300), 2024, 1, 10, 18, 0, 1, 13, 0, 3},
        // Exactly 1440 minutes is midnight of the next day.
        {"minute 1440", NoDst(60), 2024, 1, 10, 23, 0, 1, 0, 0, 4},
        {"next day", NoDst(60), 2024, 1, 10, 23, 30, 1, 0, 30, 4},
        {"leap day to March", NoDst(60), 2024, 2, 29, 23, 30, 1, 0, 30, 5},
        {"new year", NoDst(60), 2023, 12, 31, 23, 30, 1, 0, 30, 1},
        {"back over month end", NoDst(-300), 2024, 3, 1, 2, 0, 1, 21, 0, 4},
        {"back over year end", NoDst(-60), 2024, 1, 1, 0, 15, 1, 23, 15, 0},
    };
    for (const LocalRow& r : rows) {
        SCOPED_TRACE(r.name);
        // No row expects -1, so an output left unwritten fails the checks.
        int h = -1, mi = -1, dow = -1;
        EXPECT_EQ(LocalTimeFromRecord(r.zone, r.y, r.m, r.d, r.h, r.min, &h, &mi, &dow), r.result);
        EXPECT_EQ(h, r.hour);
        EXPECT_EQ(mi, r.minute);
        EXPECT_EQ(dow, r.dow);
    }
}

TEST(LocalTime, DaylightSavingBoundaries) {
    // 2024: last Sunday of March is the 31st, of October the 27th.
    const TimeDomainRecord eu = CentralEurope();
    // On 31 March 01:00 UTC is 02:00 standard time, minute 120, so the rule takes effect and the
    // clock shows 03:00. The end is also measured in standard time: on 27 October 00:59 UTC is
    // 01:59 standard, still before minute 120, and is shown as 02:59.
    const LocalRow rows[] = {
        {"day before start", eu, 2024, 3, 30, 12, 0, 1, 13, 0, 6},
        {"start, just before", eu, 2024, 3, 31, 0, 59, 1, 1, 59, 0},
        {"start, at the minute", eu, 2024, 3, 31, 1, 0, 0, 3, 0, 0},
        {"start, just after", eu, 2024, 3, 31, 1, 1, 0, 3, 1, 0},
        {"summer", eu, 2024, 7, 1, 12, 0, 0, 14, 0, 1},
        // Daylight saving carries the local time over midnight.
        {"summer late evening", eu, 2024, 7, 1, 22, 30, 0, 0, 30, 2},
        {"end, just before", eu, 2024, 10, 27, 0, 59, 0, 2, 59, 0},
        {"end, at the minute", eu, 2024, 10, 27, 1, 0, 1, 2, 0, 0},
        {"after end", eu, 2024, 10, 28, 12, 0, 1, 13, 0, 1},
        {"winter", eu, 2024, 12, 1, 12, 0, 1, 13, 0, 0},
    };
    for (const LocalRow& r : rows) {
        SCOPED_TRACE(r.name);
        int h = -1, mi = -1, dow = -1;
        EXPECT_EQ(LocalTimeFromRecord(r.zone, r.y, r.m, r.d, r.h, r.min, &h, &mi, &dow), r.result);
        EXPECT_EQ(h, r.hour);
        EXPECT_EQ(mi, r.minute);
        EXPECT_EQ(dow, r.dow);
    }
}

TEST(LocalTime, LastWeekdayInAMonthWithFourFallsOnTheFourth) {
    // February 2026 has Sundays on 1, 8, 15 and 22.
    TimeDomainRecord z;
    z.startWeek = 45;
    z.startWeekday = 1;
    z.startMonth = 2;
    z.startMinute = 0;
    z.endWeek = 41;
    z.endWeekday = 1;
    z.endMonth = 11;
    z.endMinute = 0;
    int h, mi, dow;
    // Saturday the 21st is still standard time; the change waits for the 22nd, since a fifth
    // Sunday would lie outside the month.
    EXPECT_EQ(LocalTimeFromRecord(z, 2026, 2, 21, 23, 30, &h, &mi, &dow), 1);
    EXPECT_EQ(LocalTimeFromRecord(z, 2026, 2, 22, 0, 30, &h, &mi, &dow), 0);
    // The offset is left at its default, so 00:30 UTC becomes 01:30 through the daylight hour
    // alone.
    EXPECT_EQ(h, 1);
}

TEST(LocalTime, SouthernZoneEndsInTheCurrentYear) {
    // +600 min, daylight saving from the first Sunday of October to the
    // first Sunday of April. In 2024 that April Sunday is the 7th (in 2025
    // it is the 6th).
    TimeDomainRecord z;
    z.offsetMinutes = 600;
    // The start month lies after the end month, so daylight saving runs across the new year:
    // January and November are both inside it, June is not.
    z.startWeek = 41;
    z.startWeekday = 1;
    z.startMonth = 10;
    z.startMinute = 120;
    z.endWeek = 41;
    z.endWeekday = 1;
    z.endMonth = 4;
    z.endMinute = 120;
    int h, mi, dow;
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 1, 15, 2, 0, &h, &mi, &dow), 0);
    // 02:00 UTC plus 600 minutes is 12:00 standard time, and daylight saving makes it 13:00.
    EXPECT_EQ(h, 13);
    // Taking the end date from 2025 would already have ended daylight saving on this day.
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 4, 6, 2, 0, &h, &mi, &dow), 0);  // Saturday 6 April
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 4, 7, 2, 0, &h, &mi, &dow), 1);  // after the change
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 6, 15, 2, 0, &h, &mi, &dow), 1);
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 11, 15, 2, 0, &h, &mi, &dow), 0);
}

TEST(LocalTime, FixedDateRuleAndUnusableRecords) {
    TimeDomainRecord z;
    z.startWeek = 15;
    // Weekday 8 turns the week field into a plain day of the month, so this rule starts on 15
    // March and ends on 15 October, whatever weekday those are.
    z.startWeekday = 8;
    z.startMonth = 3;
    z.startMinute = 0;
    z.endWeek = 15;
    z.endWeekday = 8;
    z.endMonth = 10;
    z.endMinute = 0;
    int h, mi, dow;
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 3, 14, 12, 0, &h, &mi, &dow), 1);
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 3, 15, 12, 0, &h, &mi, &dow), 0);
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 10, 15, 12, 0, &h, &mi, &dow), 1);

    // A rule with a month or weekday out of range (a damaged map) reads as
    // a zone without daylight saving.
    TimeDomainRecord bad = CentralEurope();
    bad.startMonth = 13;
    // The broken rule is ignored but the offset still counts: 12:00 UTC gives 13:00 and standard
    // time, even in July.
    EXPECT_EQ(LocalTimeFromRecord(bad, 2024, 7, 1, 12, 0, &h, &mi, &dow), 1);
    EXPECT_EQ(h, 13);
    bad = CentralEurope();
    // One bad half is enough to drop the whole rule, although the start is valid here.
    bad.endWeekday = 0;
    EXPECT_EQ(LocalTimeFromRecord(bad, 2024, 7, 1, 12, 0, &h, &mi, &dow), 1);

    EXPECT_EQ(LocalTimeFromRecord(z, 0, 0, 0, 0, 0, &h, &mi, &dow), -1);
    // The outputs are written on failure as well; h held 13 from the calls before.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 13, 1, 12, 0, &h, &mi, &dow), -1);
    // The day is checked against the length of its month, 29 in this leap year.
    EXPECT_EQ(LocalTimeFromRecord(z, 2024, 2, 30, 12, 0, &h, &mi, &dow), -1);
}

TEST(LocalTime, RecordFromMapRuleWords) {
    // Month 3, type 1 (Sunday), week 6 (last), minute 120; month 10 the same.
    const uint32_t start = (120u << 21) | (6u << 16) | (1u << 12) | (3u << 8);
    // Packing: minute from bit 21, week from bit 16, weekday type from bit 12, month from bit 8.
    // Equality with CentralEurope() means that week 6 becomes code 45 in the record.
    const uint32_t end = (120u << 21) | (6u << 16) | (1u << 12) | (10u << 8);
    EXPECT_EQ(MakeTimeDomainRecord(60, true, start, end), CentralEurope());
    // With type 8 the week bits hold a day of the month, so 15 must come through unchanged instead
    // of being mapped to a week code.
    const uint32_t fixed = (0u << 21) | (15u << 16) | (8u << 12) | (3u << 8);
    TimeDomainRecord r = MakeTimeDomainRecord(-300, true, fixed, fixed);
    EXPECT_EQ(r.startWeekday, 8);
    EXPECT_EQ(r.startWeek, 15);
    // With the flag false the rule words are dropped, even though these two are valid.
    EXPECT_EQ(MakeTimeDomainRecord(120, false, start, end), NoDst(120));
}

// --- the program's clock and zone -------------------------------------------

int64_t gFakeHostMs = 0;
// Stands still until a test changes gFakeHostMs, so the clock tests do not depend on how long they
// take.
int64_t FakeHostClock() { return gFakeHostMs; }

// The clock, the zone, the link source and gSetsTimeZone are all global. They are reset before and
// after each test, so that no test sees what another one set.
class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        // The third field of SystemTime is the day of week, ahead of the day of the month. These
        // dates leave it at 0, whatever the real weekday is.
        gFakeHostMs = SystemTimeToMs(SystemTime{2026, 12, 0, 14, 9, 0, 0, 0});
        SetHostClockSource(&FakeHostClock);
        ResetClockService();
        ResetDeviceTimeZoneMemory();
        // Tests overwrite this global flag, so its value is kept here and put back in TearDown.
        savedSetsTimeZone_ = gSetsTimeZone;
    }
    void TearDown() override {
        SetHostClockSource(nullptr);
        ResetClockService();
        ResetDeviceTimeZoneMemory();
        SetLinkTimeDomainSource(nullptr, nullptr);
        gSetsTimeZone = savedSetsTimeZone_;
    }
    uint8_t savedSetsTimeZone_ = 0;
};

TEST_F(ClockTest, SetTimeMovesOnlyOurClock) {
    const SystemTime t{2009, 5, 0, 17, 8, 30, 15, 0};
    ASSERT_TRUE(SetSystemTimeUtc(t));
    SystemTime now;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now.year, 2009);
    EXPECT_EQ(now.hour, 8);
    EXPECT_EQ(now.second, 15);
    EXPECT_EQ(now.dayOfWeek, 0);  // 17 May 2009 was a Sunday
    // The set clock keeps running with the host: 61 seconds after 08:30:15 it must read 08:31:16.
    gFakeHostMs += 61000;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now.minute, 31);
    EXPECT_EQ(now.second, 16);

    // The host's own clock is where it was.
    SetHostClockSource(nullptr);
    ASSERT_TRUE(SetSystemTimeUtc(t));
    const auto host = std::chrono::system_clock::now().time_since_epoch();
    // Counted in 365-day years since 1970. Had the call moved the host to 2009, this would be 39.
    EXPECT_GT(std::chrono::duration_cast<std::chrono::hours>(host).count() / 24 / 365, 50);
}

TEST_F(ClockTest, RejectsTimesThatAreNotTimes) {
    // Month 13, 29 February outside a leap year, a date before 1970, hour 24, minute 60 and day 0.
    const SystemTime bad[] = {
        {2024, 13, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {1969, 12, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 60, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const SystemTime& t : bad) {
        EXPECT_FALSE(SetSystemTimeUtc(t));
    }
    // A refused time must not count as a set either.
    EXPECT_EQ(GetClockSetCount(), 0u);
}

TEST_F(ClockTest, LocalClockFollowsTheZoneRules) {
    TimeZoneInfo tz;
    // A bias is what is added to local time to get UTC, so one hour east is -60; the daylight bias
    // adds a further hour in summer.
    tz.bias = -60;
    tz.daylightBias = -60;
    // Year 0 marks a yearly rule, in which day 5 means the last such weekday of the month and day
    // of week 0 is Sunday. This one is the last Sunday of March at 02:00.
    tz.daylightDate = SystemTime{0, 3, 0, 5, 2, 0, 0, 0};
    // This change is given on the daylight clock: 03:00 there is 01:00 UTC. The last two rows
    // below therefore both read hour 2, first as 02:59 daylight time, then as 02:00 standard time.
    tz.standardDate = SystemTime{0, 10, 0, 5, 3, 0, 0, 0};
    struct Row {
        SystemTime utc;
        int hour;
    } rows[] = {
        {{2024, 1, 0, 15, 12, 0, 0, 0}, 13},
        {{2024, 7, 0, 15, 12, 0, 0, 0}, 14},
        {{2024, 3, 0, 31, 0, 59, 0, 0}, 1},
        {{2024, 3, 0, 31, 1, 0, 0, 0}, 3},
        {{2024, 10, 0, 27, 0, 59, 0, 0}, 2},
        {{2024, 10, 0, 27, 1, 0, 0, 0}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.utc.month * 100 + r.utc.day);
        EXPECT_EQ(UtcToLocal(r.utc, tz).hour, r.hour);
    }
}

// Plays the map: link 7 has a zone, and false for other links means none was found.
bool LinkZone(void*, uint32_t link, TimeDomainRecord* out) {
    if (link != 7) return false;
    *out = CentralEurope();
    return true;
}

TEST_F(ClockTest, LocalTimeAtPositionSetsTheZoneInMinutesOnce) {
    // With this flag at 0 the zone would never be set and the counts below would stay at 0.
    gSetsTimeZone = 1;
    int h, mi, dow;
    EXPECT_EQ(GetLocalTimeAtPosition(7, 2024, 7, 1, 12, 0, &h, &mi, &dow), -1);  // no map yet
    SetLinkTimeDomainSource(&LinkZone, nullptr);
    EXPECT_EQ(GetLocalTimeAtPosition(8, 2024, 7, 1, 12, 0, &h, &mi, &dow), -1);
    EXPECT_EQ(GetLocalTimeAtPosition(7, 2024, 7, 1, 12, 0, &h, &mi, &dow), 0);
    EXPECT_EQ(h, 14);

    TimeZoneInfo tz;
    GetTimeZoneInformation(&tz);
    // The map's offset is in minutes: one hour east is a bias of -60.
    EXPECT_EQ(tz.bias, -60);
    EXPECT_EQ(tz.daylightBias, -60);
    EXPECT_EQ(tz.daylightDate, (SystemTime{0, 3, 0, 5, 2, 0, 0, 0}));
    EXPECT_EQ(tz.standardDate, (SystemTime{0, 10, 0, 5, 2, 0, 0, 0}));
    // The two failed lookups above must not have set a zone, so the count is 1.
    EXPECT_EQ(GetTimeZoneSetCount(), 1u);

    // The same zone and year again: nothing set; another year: set again.
    GetLocalTimeAtPosition(7, 2024, 7, 1, 13, 0, &h, &mi, &dow);
    EXPECT_EQ(GetTimeZoneSetCount(), 1u);
    GetLocalTimeAtPosition(7, 2025, 1, 1, 13, 0, &h, &mi, &dow);
    EXPECT_EQ(GetTimeZoneSetCount(), 2u);

    // Setting the zone writes the UTC time back unchanged.
    SystemTime now;
    GetSystemTimeUtc(&now);
    // Still the fake time from SetUp: the 2024 and 2025 dates passed above are inputs for the
    // calculation and never set the clock.
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.hour, 9);
}

TEST_F(ClockTest, ZoneIsLeftAloneWhereThePlatformForbidsIt) {
    gSetsTimeZone = 0;
    SetDeviceTimeZone(2024, CentralEurope());
    EXPECT_EQ(GetTimeZoneSetCount(), 0u);
}

// --- sunrise and sunset -------------------------------------------------------

// NOAA's solar calculator (Julian century form), written apart from the
// fractional-year form under test. Minutes after 00:00 UTC.
struct NoaaSun {
    // Not wrapped to one day: far east the sunrise can be negative, far west the sunset can pass
    // 1440.
    double rise, set;
};

// Valid where the sun rises and sets on the given day. In polar day or night the acos argument
// leaves -1..1 and the result is NaN, so the cities compared with it lie at middle latitudes.
NoaaSun NoaaReference(int year, int month, int day, double lat, double lon) {
    const double kPi = 3.14159265358979323846;
    auto rad = [&](double d) { return d * kPi / 180; };
    auto deg = [&](double r) { return r * 180 / kPi; };
    int y = year, m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const int a = y / 100;
    // Gregorian correction for skipped leap days; for 2024 a is 20 and b is 2 - 20 + 5 = -13.
    const int b = 2 - a + a / 4;
    // For 2024-03-20 the terms are 2461785 + 122 + 20 - 13 - 1524.5 + 0.5 = 2460390, the Julian
    // day at noon.
    const double jd = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b -
                      1524.5 + 0.5;  // noon UTC
    // Julian centuries since noon on 2000-01-01; the polynomials below are written in this unit.
    const double t = (jd - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double m0 = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    // Equation of the centre: the correction from the sun's mean to its true position, caused by
    // the orbit being an ellipse.
    const double c = std::sin(rad(m0)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                     std::sin(rad(2 * m0)) * (0.019993 - 0.000101 * t) +
                     std::sin(rad(3 * m0)) * 0.000289;
    const double trueLong = l0 + c;
    const double omega = 125.04 - 1934.136 * t;
    const double appLong = trueLong - 0.00569 - 0.00478 * std::sin(rad(omega));
    // 23 degrees, 26 minutes and 21.448 seconds with slow drift terms; each division by 60 goes up
    // one unit.
    const double obliq0 =
        23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
    const double obliq = obliq0 + 0.00256 * std::cos(rad(omega));
    const double decl = deg(std::asin(std::sin(rad(obliq)) * std::sin(rad(appLong))));
    const double vy = std::tan(rad(obliq / 2)) * std::tan(rad(obliq / 2));
    // Equation of time, the gap between sundial and clock. The factor 4 turns degrees into
    // minutes, as the earth turns one degree in 4 minutes.
    const double eqTime =
        4 * deg(vy * std::sin(2 * rad(l0)) - 2 * e * std::sin(rad(m0)) +
                4 * e * vy * std::sin(rad(m0)) * std::cos(2 * rad(l0)) -
                0.5 * vy * vy * std::sin(4 * rad(l0)) - 1.25 * e * e * std::sin(2 * rad(m0)));
    // The zenith angle is 90.833 degrees and not 90, because refraction and the sun's radius make
    // its upper edge visible while the centre is still below the horizon.
    const double ha = deg(std::acos(std::cos(rad(90.833)) / (std::cos(rad(lat)) * std::cos(rad(decl))) -
                                    std::tan(rad(lat)) * std::tan(rad(decl))));
    // East longitude is positive and makes noon earlier: Berlin's 13.405 degrees take off about
    // 53.6 minutes.
    const double noon = 720 - 4 * lon - eqTime;
    return {noon - 4 * ha, noon + 4 * ha};
}

TEST(SunTimes, MatchesTheReferenceCalculator) {
    // The day/night switch uses the short fractional-year series (no
    // third harmonics, a 365-day year), which runs up to about 3.5 minutes
    // off the full calculator at 52 degrees north around February and the
    // equinoxes; a wrong sign, longitude or day would be off by far more.
    constexpr double kToleranceMinutes = 4.0;
    struct City {
        const char* name;
        double lat, lon;
    } cities[] = {
        {"Paris", 48.8566, 2.3522}, {"Berlin", 52.52, 13.405},   {"Madrid", 40.4168, -3.7038},
        {"Rome", 41.9028, 12.4964}, {"Vienna", 48.2082, 16.3738}, {"Lisbon", 38.7223, -9.1393},
        {"London", 51.5074, -0.1278},
    };
    struct Date {
        int y, m, d;
    } dates[] = {{2024, 3, 20}, {2024, 6, 21}, {2024, 9, 22}, {2024, 12, 21}, {2025, 2, 10}};
    for (const City& c : cities) {
        for (const Date& d : dates) {
            SCOPED_TRACE(testing::Message() << c.name << " " << d.y << "-" << d.m << "-" << d.d);
            double rise = 0, set = 0;
            // The year goes in as two digits, so 2024 is passed as 24. The day or night result is
            // ignored here; the tests below cover it.
            ComputeSunTimes(d.y % 100, d.m, d.d, 12, 0, 0, c.lat, c.lon, &rise, &set);
            const NoaaSun ref = NoaaReference(d.y, d.m, d.d, c.lat, c.lon);
            EXPECT_NEAR(rise, ref.rise, kToleranceMinutes);
            EXPECT_NEAR(set, ref.set, kToleranceMinutes);
        }
    }
}

TEST(SunTimes, KnownValuesAndDayOrNight) {
    double rise, set;
    ComputeSunTimes(24, 3, 20, 12, 0, 0, 0, 0, &rise, &set);
    // At the equator near the equinox the day still lasts about 727 minutes, not 720: the extra
    // 0.833 degrees at each end add 4 * 0.833 minutes, twice.
    EXPECT_NEAR(rise, 364.8, 1.0);
    EXPECT_NEAR(set, 1091.5, 1.0);
    EXPECT_EQ(ComputeSunTimes(24, 6, 21, 12, 0, 0, 52, 13, &rise, &set), 1);
    EXPECT_NEAR(rise, 168.6, 1.0);
    EXPECT_NEAR(set, 1170.1, 1.0);

    // The times above for 52 north, 13 east lie close to Berlin's: sunrise near minute 168, sunset
    // near 1170. So 03:30, minute 210, is day, and 20:00, minute 1200, is night.
    struct Row {
        const char* name;
        int h, m;
        double lat, lon;
        int day;
    } rows[] = {
        {"Berlin night", 1, 0, 52.52, 13.405, 0},
        {"Berlin morning", 3, 30, 52.52, 13.405, 1},
        {"Berlin late evening", 20, 0, 52.52, 13.405, 0},
        {"Lisbon evening, sun up", 19, 30, 38.72, -9.14, 1},
        {"Lisbon night", 21, 30, 38.72, -9.14, 0},
        {"Lisbon before dawn", 4, 30, 38.72, -9.14, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ComputeSunTimes(24, 6, 21, r.h, r.m, 0, r.lat, r.lon, &rise, &set), r.day);
    }
}

// Day or night at a place and a UTC date and time, around the world: east
// of 90 degrees the sunrise falls before midnight UTC, west of it the
// sunset after; beyond the polar circles a day may have neither.
TEST(SunTimes, DayOrNightAroundTheWorld) {
    // Sydney's solar noon is near 720 - 4 * 151.21, about minute 115, so its day begins on the UTC
    // date before. At 22:00 UTC the sun of the next local day is already up, which a plain
    // comparison with that date's sunrise and sunset would miss.
    const struct {
        const char* place;
        double lat, lon;
        int month, day, hour, minute;  // UTC, 2025
        int isDay;
    } rows[] = {
        {"Vaduz, December evening", 47.14, 9.52, 12, 10, 19, 30, 0},
        {"Vaduz, December noon", 47.14, 9.52, 12, 10, 11, 30, 1},
        {"Campo Grande, evening", -20.47, -54.62, 12, 10, 23, 30, 0},
        {"Campo Grande, morning", -20.47, -54.62, 12, 10, 15, 0, 1},
        {"Sydney, morning", -33.87, 151.21, 12, 10, 22, 0, 1},
        {"Sydney, evening", -33.87, 151.21, 12, 10, 10, 0, 0},
        {"Tokyo, evening", 35.68, 139.69, 12, 10, 12, 0, 0},
        {"Tokyo, morning", 35.68, 139.69, 12, 10, 23, 0, 1},
        {"Honolulu, after sunset", 21.31, -157.86, 12, 10, 4, 0, 0},
        {"Honolulu, afternoon", 21.31, -157.86, 12, 10, 1, 0, 1},
        {"Ushuaia, midsummer night", -54.8, -68.3, 12, 21, 4, 30, 0},
        {"Reykjavik, short winter day", 64.15, -21.94, 12, 10, 14, 0, 1},
        {"Reykjavik, winter afternoon", 64.15, -21.94, 12, 10, 17, 0, 0},
        {"Tromso, polar night at noon", 69.65, 18.96, 12, 10, 11, 0, 0},
        {"Tromso, midnight sun", 69.65, 18.96, 6, 21, 23, 0, 1},
        {"McMurdo, polar night", -77.85, 166.67, 6, 21, 0, 0, 0},
        {"McMurdo, midnight sun", -77.85, 166.67, 12, 21, 12, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.place);
        double rise = 0, set = 0;
        // Only the return value is checked. The polar rows have no sunrise or sunset to compare
        // with, yet must still answer 1 for midnight sun and 0 for polar night.
        EXPECT_EQ(ComputeSunTimes(25, r.month, r.day, r.hour, r.minute, 0, r.lat, r.lon, &rise, &set), r.isDay);
    }
}

TEST(SunTimes, PolarDayGivesNoTimes) {
    double rise = 0, set = 0;
    ComputeSunTimes(24, 6, 21, 12, 0, 0, 78.2, 15.6, &rise, &set);
    // Callers can recognise a day without times by the two not both being positive. A NaN would
    // pass as well, since it compares false.
    EXPECT_FALSE(rise > 0 && set > 0);
}

}  // namespace
}  // namespace nav
