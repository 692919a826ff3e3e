// Calendar, local time at the vehicle's position, the device time zone, and
// sunrise and sunset.
#pragma once

#include <cstdint>

namespace nav {

// A map time zone as the local-time code uses it, filled from the map
// header's zone table. offsetMinutes is the zone's standard offset from UTC
// in minutes (east positive). startWeek 0 = no daylight-saving time;
// otherwise 41-45 for the first to fifth (45 = last) occurrence of
// startWeekday (1 = Sunday .. 7), or the day of the month when the weekday
// is 8. Transition times are minutes of the local standard-time day.
// Daylight saving advances the clock by one hour.
struct TimeDomainRecord {
    int16_t offsetMinutes = 0;
    uint8_t startWeek = 0;
    uint8_t startWeekday = 0;
    uint8_t startMonth = 0;
    uint16_t startMinute = 0;
    uint8_t endWeek = 0;
    uint8_t endWeekday = 0;
    uint8_t endMonth = 0;
    uint16_t endMinute = 0;

    bool operator==(const TimeDomainRecord&) const = default;
};

// Builds the record from a map header zone: standard offset in minutes and,
// when the zone has a rule, its start and end rule words (bits 8-11 month,
// 12-15 type: 8 = fixed day, else weekday type - 1 with 0 = Sunday, 16-20
// day of month or week 1-5 / 6 = last, 21-31 minute of the day).
TimeDomainRecord MakeTimeDomainRecord(int16_t offsetMinutes, bool hasRule, uint32_t startRule,
                                      uint32_t endRule);

bool IsLeapYear(int year);
// 0 for a month outside 1-12.
int DaysInMonth(int year, int month);
// 0 = Sunday.
int DayOfWeek(int year, int month, int day);

// Where GetLocalTimeAtPosition finds a link's zone: the map layer installs
// a lookup (load the link's tile, take its time domain, read the record
// from the map header) that answers false when any step fails.
using LinkTimeDomainFn = bool (*)(void* context, uint32_t link, TimeDomainRecord* out);
void SetLinkTimeDomainSource(LinkTimeDomainFn fn, void* context);

// Results of the local-time functions.
inline constexpr int kLocalTimeDaylight = 0;   // daylight saving in effect
inline constexpr int kLocalTimeStandard = 1;   // none in effect, or none in the zone
inline constexpr int kLocalTimeNone = -1;      // no time available (outputs 0)

// Local hour, minute and day of week (0 = Sunday) at the link for a UTC
// date and time; sets the device zone from the link's zone on the way.
// User-interface thread.
int GetLocalTimeAtPosition(uint32_t link, int year, int month, int day, int hour, int minute,
                           int* outHour, int* outMinute, int* outDayOfWeek);
// The same for a zone record already at hand (no device zone change).
int LocalTimeFromRecord(const TimeDomainRecord& zone, int year, int month, int day, int hour,
                        int minute, int* outHour, int* outMinute, int* outDayOfWeek);

// 1 when the program may set the device's time zone; the platform profile
// sets it at start-up.
extern uint8_t gSetsTimeZone;

// Sets the program's time zone (the clock service) from a map zone when
// the platform allows it (gSetsTimeZone) and the zone or year changed.
void SetDeviceTimeZone(int year, const TimeDomainRecord& zone);
// Forgets the zone set last (tests, and a second run in one process).
void ResetDeviceTimeZoneMemory();

// Sunrise and sunset in minutes after 00:00 UTC for the UTC date (year
// modulo 100) at latitude and longitude (degrees, east positive); answers
// 1 for day and 0 for night at the given UTC time. Where the sun does not
// rise or set that day the times are not numbers.
int ComputeSunTimes(int year, int month, int day, int hour, int minute, int second,
                    double latitude, double longitude, double* sunrise, double* sunset);

}  // namespace nav
