#include "nav/core/local_time.h"

#include <cmath>
#include <mutex>

#include "nav/core/civil_time.h"
#include "nav/core/system_clock.h"

namespace nav {

uint8_t gSetsTimeZone = 0;

namespace {

constexpr uint8_t kFixedDateWeekday = 8;
constexpr int kDaylightShiftMinutes = 60;

struct TimeDomainSource {
    std::mutex m;
    LinkTimeDomainFn fn = nullptr;
    void* context = nullptr;
};

TimeDomainSource& Source() {
    static TimeDomainSource s;
    return s;
}

// The zone set last; guarded by gGpsClockLock.
struct ZoneMemory {
    bool set = false;
    int year = 0;
    TimeDomainRecord zone;
};
ZoneMemory gZoneMemory;

bool RuleIsUsable(uint8_t week, uint8_t weekday, uint8_t month) {
    if (month < 1 || month > 12) return false;
    if (weekday == kFixedDateWeekday) return week >= 1 && week <= 31;
    return weekday >= 1 && weekday <= 7 && week >= 41 && week <= 45;
}

// Day of the month on which a rule changes the clock in the given year.
int RuleDay(int year, uint8_t week, uint8_t weekday, uint8_t month) {
    const int length = DaysInMonth(year, month);
    if (weekday == kFixedDateWeekday) return week < length ? week : length;
    int day = 1;
    while (DayOfWeek(year, month, day) + 1 != weekday) ++day;
    day += 7 * (week - 41);
    while (day > length) day -= 7;
    return day;
}

void SetOutputs(int64_t localDays, int minuteOfDay, int* outHour, int* outMinute,
                int* outDayOfWeek) {
    *outHour = minuteOfDay / 60;
    *outMinute = minuteOfDay % 60;
    *outDayOfWeek = civil::WeekdayFromDays(localDays);
}

SystemTime TransitionFromRule(int year, uint8_t week, uint8_t weekday, uint8_t month,
                              uint16_t minute) {
    SystemTime t;
    if (weekday == kFixedDateWeekday) {
        t.year = year;
        t.day = week;
    } else {
        t.year = 0;
        t.dayOfWeek = weekday - 1;
        const int w = week - 40;
        t.day = (w >= 1 && w <= 5) ? w : 5;
    }
    t.month = month;
    t.hour = minute / 60;
    t.minute = minute % 60;
    return t;
}

// NOAA's fractional-year formulas; g in radians.
double EquationOfTime(double g) {
    return 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                     0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
}

double Declination(double g) {
    return 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
           0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g);
}

constexpr double kDegToRad = 0.017453292519944444;
constexpr double kRadToDeg = 57.29577951307855;
constexpr double kRadPerDay = 0.017214206321041096;
constexpr double kZenith = 1.5853349194641138;  // 90.833 degrees, refraction included

double HourAngle(double latRad, double g) {
    const double d = Declination(g);
    return std::acos(std::cos(kZenith) / (std::cos(latRad) * std::cos(d)) -
                     std::tan(latRad) * std::tan(d));
}

// sign +1 for sunrise, -1 for sunset.
double SunEvent(double firstDay, int n, double latRad, double westLongitude, int sign) {
    double g = kRadPerDay * firstDay;
    double t = 720 + 4 * (westLongitude - sign * HourAngle(latRad, g) * kRadToDeg) - EquationOfTime(g);
    int k = 0;
    if (std::isfinite(t)) k = static_cast<int>(std::trunc(-t / 60)) / 24;
    g = kRadPerDay * (n - 1 - k);
    return 720 + 4 * (westLongitude - sign * HourAngle(latRad, g) * kRadToDeg) - EquationOfTime(g);
}

}  // namespace

TimeDomainRecord MakeTimeDomainRecord(int16_t offsetMinutes, bool hasRule, uint32_t startRule,
                                      uint32_t endRule) {
    TimeDomainRecord r;
    r.offsetMinutes = offsetMinutes;
    if (!hasRule) return r;
    auto decode = [](uint32_t word, uint8_t* week, uint8_t* weekday, uint8_t* month,
                     uint16_t* minute) {
        const uint32_t type = (word >> 12) & 0xF;
        const uint32_t dayOrWeek = (word >> 16) & 0x1F;
        *month = static_cast<uint8_t>((word >> 8) & 0xF);
        *minute = static_cast<uint16_t>(word >> 21);
        if (type == kFixedDateWeekday) {
            *weekday = kFixedDateWeekday;
            *week = static_cast<uint8_t>(dayOrWeek);
        } else {
            *weekday = static_cast<uint8_t>(type);  // type - 1 is 0 = Sunday
            *week = static_cast<uint8_t>(40 + (dayOrWeek >= 1 && dayOrWeek <= 5 ? dayOrWeek : 5));
        }
    };
    decode(startRule, &r.startWeek, &r.startWeekday, &r.startMonth, &r.startMinute);
    decode(endRule, &r.endWeek, &r.endWeekday, &r.endMonth, &r.endMinute);
    return r;
}

bool IsLeapYear(int year) { return civil::IsLeapYear(year); }

int DaysInMonth(int year, int month) { return civil::DaysInMonth(year, month); }

int DayOfWeek(int year, int month, int day) {
    return civil::WeekdayFromDays(civil::DaysFromCivil(year, month, day));
}

void SetLinkTimeDomainSource(LinkTimeDomainFn fn, void* context) {
    TimeDomainSource& s = Source();
    std::lock_guard lk(s.m);
    s.fn = fn;
    s.context = context;
}

int LocalTimeFromRecord(const TimeDomainRecord& zone, int year, int month, int day, int hour,
                        int minute, int* outHour, int* outMinute, int* outDayOfWeek) {
    *outHour = *outMinute = *outDayOfWeek = 0;
    if (year <= 0 && month <= 0 && day <= 0 && hour <= 0 && minute <= 0) return kLocalTimeNone;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59) {
        return kLocalTimeNone;
    }

    // Whole-day shifts by floor division, so that a negative offset can
    // move the date back and UTC midnight stays on its own date.
    const int m = hour * 60 + minute + zone.offsetMinutes;
    const int dayShift = m >= 0 ? m / 1440 : -((-m + 1439) / 1440);
    int minuteOfDay = m - dayShift * 1440;
    int64_t localDays = civil::DaysFromCivil(year, month, day) + dayShift;

    if (zone.startWeek == 0 || !RuleIsUsable(zone.startWeek, zone.startWeekday, zone.startMonth) ||
        !RuleIsUsable(zone.endWeek, zone.endWeekday, zone.endMonth)) {
        SetOutputs(localDays, minuteOfDay, outHour, outMinute, outDayOfWeek);
        return kLocalTimeStandard;
    }

    int64_t ly;
    int lm, ld;
    civil::CivilFromDays(localDays, &ly, &lm, &ld);
    const int localYear = static_cast<int>(ly);
    // Each boundary day is only compared within its own month, so both are
    // taken in the local date's year (a southern zone's end in April belongs
    // to the period that began the October before).
    const int startDay = RuleDay(localYear, zone.startWeek, zone.startWeekday, zone.startMonth);
    const int endDay = RuleDay(localYear, zone.endWeek, zone.endWeekday, zone.endMonth);

    const int s = zone.startMonth;
    const int e = zone.endMonth;
    const bool outsidePeriod = s <= e ? (lm <= s || lm >= e) : (lm >= e && lm <= s);
    bool beforeStartOrAfterEnd;
    if (lm == s) {
        // At the start minute itself the clocks have already gone forward:
        // 02:00 standard time is 03:00, not a 02:00 that does not exist.
        beforeStartOrAfterEnd = ld < startDay || (ld == startDay && minuteOfDay < zone.startMinute);
    } else {
        beforeStartOrAfterEnd = lm != e || ld > endDay || (ld == endDay && minuteOfDay >= zone.endMinute);
    }
    if (outsidePeriod && beforeStartOrAfterEnd) {
        SetOutputs(localDays, minuteOfDay, outHour, outMinute, outDayOfWeek);
        return kLocalTimeStandard;
    }

    minuteOfDay += kDaylightShiftMinutes;
    if (minuteOfDay >= 1440) {
        minuteOfDay -= 1440;
        ++localDays;
    }
    SetOutputs(localDays, minuteOfDay, outHour, outMinute, outDayOfWeek);
    return kLocalTimeDaylight;
}

int GetLocalTimeAtPosition(uint32_t link, int year, int month, int day, int hour, int minute,
                           int* outHour, int* outMinute, int* outDayOfWeek) {
    *outHour = *outMinute = *outDayOfWeek = 0;
    if (year <= 0 && month <= 0 && day <= 0 && hour <= 0 && minute <= 0) return kLocalTimeNone;
    TimeDomainRecord zone;
    {
        TimeDomainSource& s = Source();
        std::lock_guard lk(s.m);
        if (!s.fn || !s.fn(s.context, link, &zone)) return kLocalTimeNone;
    }
    SetDeviceTimeZone(year, zone);
    return LocalTimeFromRecord(zone, year, month, day, hour, minute, outHour, outMinute,
                               outDayOfWeek);
}

void SetDeviceTimeZone(int year, const TimeDomainRecord& zone) {
    if (gSetsTimeZone == 0) return;
    platform::CsLock lock(gGpsClockLock);
    if (gZoneMemory.set && gZoneMemory.year == year && gZoneMemory.zone == zone) return;

    // The map gives the offset in minutes east of UTC; the zone's bias is
    // minutes to add to local time to get UTC.
    TimeZoneInfo tz;
    tz.bias = -zone.offsetMinutes;
    if (zone.startWeek != 0) {
        tz.daylightDate = TransitionFromRule(year, zone.startWeek, zone.startWeekday,
                                             zone.startMonth, zone.startMinute);
        tz.standardDate = TransitionFromRule(year, zone.endWeek, zone.endWeekday,
                                             zone.endMonth, zone.endMinute);
        tz.daylightBias = -kDaylightShiftMinutes;
    }

    SystemTime now;
    GetSystemTimeUtc(&now);
    if (SetTimeZoneInformation(tz)) {
        // Write the UTC time back so that the local clock follows the new
        // zone. Our clock takes any valid time, so this cannot keep failing.
        for (int attempt = 0; attempt < 3 && !SetSystemTimeUtc(now); ++attempt) {
        }
    }
    gZoneMemory.set = true;
    gZoneMemory.year = year;
    gZoneMemory.zone = zone;
}

void ResetDeviceTimeZoneMemory() {
    platform::CsLock lock(gGpsClockLock);
    gZoneMemory = ZoneMemory{};
}

int ComputeSunTimes(int year, int month, int day, int hour, int minute, int second,
                    double latitude, double longitude, double* sunrise, double* sunset) {
    (void)second;
    int n = day;
    const int fullYear = year + 2000;
    for (int m = 1; m < month && m <= 12; ++m) n += DaysInMonth(fullYear, m);
    const double westLongitude = -longitude;
    const double latRad = latitude * kDegToRad;

    *sunrise = SunEvent(n - 1, n, latRad, westLongitude, +1);
    *sunset = SunEvent(n, n, latRad, westLongitude, -1);

    // Where the sun neither rises nor sets that day the times are not
    // numbers: it is day all day when the sun stays above the horizon
    // (polar day), night all day when it stays below (polar night).
    if (!std::isfinite(*sunrise) || !std::isfinite(*sunset)) {
        const double g = kRadPerDay * (n - 1);
        const double d = Declination(g);
        const double arg = std::cos(kZenith) / (std::cos(latRad) * std::cos(d)) - std::tan(latRad) * std::tan(d);
        return arg < 0 ? 1 : 0;
    }
    const int e = 60 * hour + minute;
    const int rise = static_cast<int>(*sunrise);
    const int set = static_cast<int>(*sunset);
    auto dayBeforeSet = [&] { return e < set ? 1 : 0; };
    if (longitude < 0) {
        if (set > 1439) return (set - 1440 < e && e <= rise) ? 0 : 1;
        if (e < rise) return 0;
        return dayBeforeSet();
    }
    if (rise < 0) return e >= rise + 1440 ? 1 : dayBeforeSet();
    if (e < rise) return 0;
    return dayBeforeSet();
}

}  // namespace nav
