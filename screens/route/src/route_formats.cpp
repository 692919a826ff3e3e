/*
 * Turns route figures into display strings: distance with its unit, travel time, and arrival
 * clock. Distances are truncated, not rounded, and carry one decimal below a shared threshold.
 * Travel time and arrival both take their minutes from the same helper, so the two readouts agree
 * with each other. The functions here keep no state between calls.
 */
#include "nav/screens/route/route_formats.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "nav/text/text_table.h"
#include "nav/text/units.h"

namespace nav {

namespace {
namespace route_formats {

constexpr const char* kKilometresUnit = "Km";
// Counted in the displayed unit, kilometres or miles; from this value up the tenth is dropped.
constexpr int64_t kWholeFrom = 100;

std::string Whole(int64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    return buffer;
}

std::string WithTenth(int64_t whole, int64_t tenth, const std::string& separator) {
    return Whole(whole) + separator + Whole(tenth);
}

}  // namespace route_formats
}  // namespace

// Units 1 and 2 both select miles, and any other value falls back to kilometres. Negative
// distances read as zero. For example, 99999 m gives km 99 and tenth 9, so it shows 99.9 and not
// 100.
RouteDistanceText FormatRouteDistance(int64_t metres, uint8_t distanceUnit, const std::string& decimalSeparator,
                                      const std::string& milesText) {
    if (metres < 0) metres = 0;
    RouteDistanceText out;
    if (distanceUnit == 1 || distanceUnit == 2) {
        out.unit = milesText;
        const double miles = MetresToMiles(static_cast<double>(metres));
        if (miles >= static_cast<double>(route_formats::kWholeFrom)) {
            out.number = route_formats::Whole(static_cast<int64_t>(miles));
            return out;
        }
        // Tenths counted in one step: whole + (miles - whole) x 10 in
        // floating point reads 2.3 as 2.2 for some values.
        const int64_t tenths = static_cast<int64_t>(std::floor(miles * 10.0 + 1e-9));
        out.number = route_formats::WithTenth(tenths / 10, tenths % 10, decimalSeparator);
        return out;
    }
    out.unit = route_formats::kKilometresUnit;
    const int64_t km = metres / 1000;
    if (km >= route_formats::kWholeFrom) {
        out.number = route_formats::Whole(km);
        return out;
    }
    // Truncated in whole metres, free of the floating-point error of
    // metres x 0.001 (2300 m would read 2.2).
    out.number = route_formats::WithTenth(km, (metres % 1000) / 100, decimalSeparator);
    return out;
}

RouteDistanceText FormatRouteDistance(int64_t metres, uint8_t distanceUnit) {
    // Null is replaced before the call because building a std::string from a null pointer is
    // undefined behaviour.
    const char* separator = GetDecimalSeparator();
    const char* miles = GetText(kTextMilesUnit);
    return FormatRouteDistance(metres, distanceUnit, separator != nullptr ? separator : "",
                               miles != nullptr ? miles : "");
}

// Always counts the minute in progress: 0 s gives 1, 59 s gives 1 and 60 s gives 2. Negative input
// counts as 0 s.
int64_t RouteTravelMinutes(int64_t seconds) { return (seconds < 0 ? 0 : seconds) / 60 + 1; }

// Hours are not wrapped at 24: 90000 s is 1501 minutes and reads 25:01.
std::string FormatTravelTime(int64_t seconds) {
    const int64_t minutes = RouteTravelMinutes(seconds);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, minutes / 60, minutes % 60);
    return buffer;
}

ArrivalClock ComputeArrivalClock(int32_t localHour, int32_t localMinute, int64_t travelSeconds, bool clock12h,
                                 bool hideAmPm) {
    ArrivalClock out;
    const int64_t minutes = int64_t{localMinute} + RouteTravelMinutes(travelSeconds);
    // Minutes past the hour carry into the hour, and midnight wraps: 23:50 plus 900 s is 50 + 16 =
    // 66 minutes, giving hour 0, minute 6.
    out.hour24 = static_cast<int32_t>(((int64_t{localHour} + minutes / 60) % 24 + 24) % 24);
    out.minute = static_cast<int32_t>((minutes % 60 + 60) % 60);
    int32_t shown = out.hour24;
    if (clock12h) {
        if (shown > 12) shown -= 12;
        if (shown == 0) shown = 12;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", shown, out.minute);
    out.text = buffer;
    // A 24-hour time is whole without it: "PM" under "14:05" would only
    // confuse, as the map's clock knows.
    if (clock12h && !hideAmPm) out.suffixText = out.hour24 < 12 ? kTextAm : kTextPm;
    return out;
}

}  // namespace nav
