// Time restrictions: UTC to a zone's local time, time-domain records and
// the expressions over them, and their display text. All calendar
// arithmetic is proleptic Gregorian on plain numbers (no process time
// zone, no shared state), so any thread may call these at any time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nav {

class RoadNetLevel;
struct ZoneTimeDomain;
struct TimeDomainWords;

// A broken-down time.
struct CivilTime {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 = Sunday
};

// Seconds since 1970-01-01 00:00 of a broken-down time read as UTC; the
// fields may be out of range (a day 0 is the last day of the month before).
int64_t TmToSeconds(const CivilTime& t);
CivilTime SecondsToCivil(int64_t seconds);
// Midnight of the week-th (1-5, 6 = last) weekday (0 = Sunday) of the
// month of t; a fifth that the month lacks falls back to the fourth.
int64_t NthWeekdayOfMonth(const CivilTime& t, int week, int weekday);

// The zone's local time of a UTC time, broken down into out; 0 for a
// local time in the year 2000 or before.
int64_t ZoneLocalTime(int64_t utcSeconds, const ZoneTimeDomain& zone, CivilTime* out);

// Time-domain record kinds of the start word.
enum TimeDomainKind : int {
    kTimeDate = 1,
    kTimeMonthWeekday = 2,
    kTimeYearWeek = 3,
    kTimeWeekdays = 4,
    kTimeDurationAfter = 4,   // end word
    kTimeDurationBefore = 5,  // end word
};

// 1 valid (active tells whether q lies inside), 0 invalid. The tolerance
// (seconds) opens the window that much before its start.
int EvaluateTimeDomain(int64_t q, const CivilTime& qt, const TimeDomainWords& record,
                       int toleranceSeconds, int* active, int* kind, int64_t* start,
                       int64_t* end);
// The expression starting at word index x of the level's table K. 1 valid,
// 0 invalid; active is read as the starting result and written back.
int EvaluateTimeExpression(uint32_t x, int64_t q, const CivilTime& qt, const RoadNetLevel& level,
                           int toleranceSeconds, int* active);
// The active windows of the expression as text, cut to length (always
// terminated). Answers the text length.
int FormatTimeExpression(uint32_t x, int64_t q, const CivilTime& qt, const RoadNetLevel& level,
                         int toleranceSeconds, char* text, size_t length);

}  // namespace nav
