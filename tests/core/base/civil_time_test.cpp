/*
 * Checks the conversion between day numbers and calendar dates in both directions against
 * std::chrono, then the edge cases a walk over valid dates cannot reach. Day 0 is 1970-01-01, the
 * same origin as sys_days, so a loop value can go to either side unchanged.
 */
#include "nav/core/civil_time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nav {
namespace {

namespace chr = std::chrono;

// Every day from 1601 (the first year the time helpers accept) to 2401,
// against the standard library's calendar.
TEST(CivilTime, DayNumbersAgreeWithTheStandardCalendar) {
    const int64_t first = civil::DaysFromCivil(1601, 1, 1);
    const int64_t last = civil::DaysFromCivil(2401, 12, 31);
    // Roughly 292,000 days; ASSERT stops at the first wrong one instead of reporting a failure for
    // each day after it.
    for (int64_t z = first; z <= last; ++z) {
        const chr::year_month_day ymd{chr::sys_days{chr::days{z}}};
        int64_t y;
        int m, d;
        civil::CivilFromDays(z, &y, &m, &d);
        ASSERT_EQ(y, int{ymd.year()}) << z;
        ASSERT_EQ(m, static_cast<int>(unsigned{ymd.month()})) << z;
        ASSERT_EQ(d, static_cast<int>(unsigned{ymd.day()})) << z;
        ASSERT_EQ(civil::DaysFromCivil(y, m, d), z);
        ASSERT_EQ(civil::WeekdayFromDays(z),
                  static_cast<int>(chr::weekday{chr::sys_days{chr::days{z}}}.c_encoding()))
            << z;
        // Month length and leap year are constant within a month, so checking them on its first
        // day is enough.
        if (d == 1) {
            ASSERT_EQ(civil::DaysInMonth(y, m),
                      static_cast<int>(unsigned{chr::year_month_day_last{
                          chr::year{static_cast<int>(y)}, chr::month_day_last{ymd.month()}}
                                                    .day()}))
                << y << "-" << m;
            ASSERT_EQ(civil::IsLeapYear(y), ymd.year().is_leap());
        }
    }
}

TEST(CivilTime, BadMonthsHaveNoDaysAndFloorDivisionRoundsDown) {
    EXPECT_EQ(civil::DaysInMonth(2024, 0), 0);
    EXPECT_EQ(civil::DaysInMonth(2024, 13), 0);
    EXPECT_EQ(civil::DaysInMonth(2024, -1), 0);

    struct Row {
        // The quotient rounds towards minus infinity: -1 / 86400 must be -1, where plain C++
        // division gives 0.
        int64_t a, b, q;
    } rows[] = {{0, 86400, 0},  {86399, 86400, 0}, {86400, 86400, 1},
                {-1, 86400, -1}, {-86400, 86400, -1}, {-86401, 86400, -2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a << " / " << r.b);
        EXPECT_EQ(civil::FloorDiv(r.a, r.b), r.q);
    }
    // Day -1 is Wednesday 1969-12-31, the day before the epoch's Thursday.
    EXPECT_EQ(civil::WeekdayFromDays(-1), 3);
    // Exactly one week before the epoch, so again a Thursday; a negative multiple of 7 must not
    // slip by a week or a day.
    EXPECT_EQ(civil::WeekdayFromDays(-7), 4);
}

}  // namespace
}  // namespace nav
