// The program's own clock and time zone.
//
// The device sets its clock from GPS time and its zone from the map. On a
// shared host the program must never move the host's clock (nor need the
// right to): the clock service keeps an offset from the host's UTC clock
// and a zone, both inside this process. Everything in the program that
// wants "the system time" asks here.
//
// Thread-safe. Changes that belong together (read the time, change the
// zone, write the time back) are made under gGpsClockLock.
#pragma once

#include <cstdint>

#include "nav/platform/sync.h"

namespace nav {

// A broken-down time, fields as the device's system time has them.
struct SystemTime {
    int32_t year = 0;
    int32_t month = 0;      // 1-12
    int32_t dayOfWeek = 0;  // 0 = Sunday
    int32_t day = 0;        // 1-31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// Time-zone information: UTC = local time + bias (minutes). A transition
// date with year 0 is a rule: month, dayOfWeek, and day = the week of the
// month 1-5 (5 = the last); with a year it is that date. daylightDate.month
// 0 means the zone keeps no daylight-saving time. The daylight date is
// given in standard time, the standard date in daylight time.
struct TimeZoneInfo {
    int32_t bias = 0;
    SystemTime standardDate;
    int32_t standardBias = 0;
    SystemTime daylightDate;
    int32_t daylightBias = 0;

    bool operator==(const TimeZoneInfo&) const = default;
};

// Guards every change of the clock or the zone.
extern platform::CriticalSection gGpsClockLock;

// The host's UTC clock in milliseconds since 1970; tests install their own.
// nullptr restores the host's real-time clock.
using HostClockFn = int64_t (*)();
void SetHostClockSource(HostClockFn fn);

// The program's UTC time (host clock plus our offset).
void GetSystemTimeUtc(SystemTime* out);
// Moves the program's clock so that it reads t now. False (nothing
// changed) when a field is out of range: month, day for the month, hour,
// minute, second, milliseconds, or a year outside 1970..9999. The host's
// clock is never touched.
bool SetSystemTimeUtc(const SystemTime& t);

void GetTimeZoneInformation(TimeZoneInfo* out);
// False (nothing changed) for a transition date out of range.
bool SetTimeZoneInformation(const TimeZoneInfo& tz);
// The program's local time in its zone, with daylight saving.
void GetLocalTime(SystemTime* out);
// Local time for a given UTC time in a zone.
SystemTime UtcToLocal(const SystemTime& utc, const TimeZoneInfo& tz);

// Milliseconds since 1970 of a valid time; fields are not checked.
int64_t SystemTimeToMs(const SystemTime& t);
SystemTime MsToSystemTime(int64_t ms);
bool IsValidSystemTime(const SystemTime& t);

// How many times the clock and the zone were set since the last reset;
// diagnostics and tests.
uint32_t GetClockSetCount();
uint32_t GetTimeZoneSetCount();

// Back to the host's clock, UTC zone, counts 0 (tests, and a second run in
// one process). Keeps the host clock source.
void ResetClockService();

}  // namespace nav
