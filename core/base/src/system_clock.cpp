/*
 * Keeps an adjustable clock and time zone on top of a host clock that it only reads. The shared
 * state holds an offset in milliseconds, the zone and two counters of accepted sets. Setting the
 * clock stores its difference to the host time, reading adds that difference back, and local time
 * follows from the zone's biases and transition dates. Functions that use the state lock its mutex
 * themselves, so none of them may be called with it held.
 */
#include "nav/core/system_clock.h"

#include <chrono>
#include <mutex>

#include "nav/core/civil_time.h"


namespace nav {

platform::CriticalSection gGpsClockLock;

namespace {

struct ClockState {
    std::mutex m;
    HostClockFn source = nullptr;
    int64_t offsetMs = 0;
    TimeZoneInfo zone;
    uint32_t clockSets = 0;
    uint32_t zoneSets = 0;
};

ClockState& State() {
    static ClockState s;
    return s;
}

// Called with the state mutex held, so a source must not call back into a function that locks the
// state.
int64_t HostNowMs(HostClockFn source) {
    if (source) return source();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ValidTransition(const SystemTime& t) {
    // Month 0 means no transition, so the other fields are not looked at.
    if (t.month == 0) return true;
    if (t.month < 1 || t.month > 12) return false;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return false;
    // Year 0 makes the rule yearly: day is then the occurrence of dayOfWeek in the month, 1 to 5,
    // not a date.
    if (t.year == 0) return t.dayOfWeek >= 0 && t.dayOfWeek <= 6 && t.day >= 1 && t.day <= 5;
    return t.day >= 1 && t.day <= civil::DaysInMonth(t.year, t.month);
}

// Milliseconds since 1970 of a transition in the given year (local time of
// the transition's own kind).
int64_t TransitionMs(const SystemTime& rule, int64_t year) {
    int day;
    if (rule.year != 0) {
        day = rule.day;
    } else {
        const int64_t first = civil::DaysFromCivil(year, rule.month, 1);
        const int firstDow = civil::WeekdayFromDays(first);
        // For Sunday (0) and day 5 in October 2025, the 1st is a Wednesday (3), so 1 + 4 + 28 =
        // 33. That is past the 31st, and the loop steps back to the 26th: 5 means the last such
        // weekday.
        day = 1 + (rule.dayOfWeek - firstDow + 7) % 7 + 7 * (rule.day - 1);
        while (day > civil::DaysInMonth(year, rule.month)) day -= 7;
    }
    return (civil::DaysFromCivil(year, rule.month, day) * 1440 + rule.hour * 60 + rule.minute) *
           60000LL;
}

}  // namespace

void SetHostClockSource(HostClockFn fn) {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    s.source = fn;
}

int64_t SystemTimeToMs(const SystemTime& t) {
    const int64_t days = civil::DaysFromCivil(t.year, t.month, t.day);
    return ((days * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL + t.milliseconds;
}

SystemTime MsToSystemTime(int64_t ms) {
    const int64_t days = civil::FloorDiv(ms, 86400000);
    const int64_t rest = ms - days * 86400000;
    SystemTime t;
    int64_t y;
    civil::CivilFromDays(days, &y, &t.month, &t.day);
    t.year = static_cast<int32_t>(y);
    t.dayOfWeek = civil::WeekdayFromDays(days);
    t.hour = static_cast<int32_t>(rest / 3600000);
    t.minute = static_cast<int32_t>(rest / 60000 % 60);
    t.second = static_cast<int32_t>(rest / 1000 % 60);
    t.milliseconds = static_cast<int32_t>(rest % 1000);
    return t;
}

bool IsValidSystemTime(const SystemTime& t) {
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
    if (t.day < 1 || t.day > civil::DaysInMonth(t.year, t.month)) return false;
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.milliseconds >= 0 && t.milliseconds <= 999;
}

void GetSystemTimeUtc(SystemTime* out) {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    *out = MsToSystemTime(HostNowMs(s.source) + s.offsetMs);
}

bool SetSystemTimeUtc(const SystemTime& t) {
    if (!IsValidSystemTime(t)) return false;
    ClockState& s = State();
    std::lock_guard lk(s.m);
    // With the host at 1000 and t at 5000 the offset is 4000, so a later host time of 1500 reads
    // as 5500.
    s.offsetMs = SystemTimeToMs(t) - HostNowMs(s.source);
    ++s.clockSets;
    return true;
}

void GetTimeZoneInformation(TimeZoneInfo* out) {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    *out = s.zone;
}

bool SetTimeZoneInformation(const TimeZoneInfo& tz) {
    if (!ValidTransition(tz.daylightDate) || !ValidTransition(tz.standardDate)) return false;
    ClockState& s = State();
    std::lock_guard lk(s.m);
    s.zone = tz;
    ++s.zoneSets;
    return true;
}

SystemTime UtcToLocal(const SystemTime& utc, const TimeZoneInfo& tz) {
    const int64_t utcMs = SystemTimeToMs(utc);
    const int64_t standardMs = utcMs - (tz.bias + tz.standardBias) * 60000LL;
    bool daylight = false;
    if (tz.daylightDate.month != 0 && tz.standardDate.month != 0) {
        // The year comes from local standard time, as around New Year it can differ from the UTC
        // year.
        const int64_t year = MsToSystemTime(standardMs).year;
        // The start is already in standard time, the end is not: with daylightBias -60 and
        // standardBias 0, an end of 03:00 becomes 02:00.
        const int64_t start = TransitionMs(tz.daylightDate, year);
        // The standard date is in daylight time; compare in standard time.
        const int64_t end = TransitionMs(tz.standardDate, year) +
                            (tz.daylightBias - tz.standardBias) * 60000LL;
        // A start after the end means daylight time runs over New Year. The start instant counts
        // as daylight, the end instant does not.
        daylight = start < end ? (standardMs >= start && standardMs < end)
                               : (standardMs >= start || standardMs < end);
    }
    const int32_t bias = tz.bias + (daylight ? tz.daylightBias : tz.standardBias);
    return MsToSystemTime(utcMs - bias * 60000LL);
}

void GetLocalTime(SystemTime* out) {
    SystemTime utc;
    GetSystemTimeUtc(&utc);
    TimeZoneInfo tz;
    GetTimeZoneInformation(&tz);
    *out = UtcToLocal(utc, tz);
}

uint32_t GetClockSetCount() {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    return s.clockSets;
}

uint32_t GetTimeZoneSetCount() {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    return s.zoneSets;
}

// The host source stays installed; only the offset, zone and counters return to their initial
// values.
void ResetClockService() {
    ClockState& s = State();
    std::lock_guard lk(s.m);
    s.offsetMs = 0;
    s.zone = TimeZoneInfo{};
    s.clockSets = 0;
    s.zoneSets = 0;
}

}  // namespace nav
