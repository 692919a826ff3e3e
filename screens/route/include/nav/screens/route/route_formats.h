// How the route summary pages write a route's facts: the distance with its
// unit, the travel time and the arrival clock. Pure functions of their
// inputs, apart from the overloads that read the settings' texts from the
// current text table.
//
// Any thread for the pure functions; the text-table overloads belong to the
// user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace nav {

// Text numbers of the arrival clock's suffix and of the miles unit.
inline constexpr int32_t kTextAm = 95;
inline constexpr int32_t kTextPm = 96;
inline constexpr int32_t kTextMilesUnit = 123;

struct RouteDistanceText {
    std::string number;  // "123" from 100 units up, else whole, separator and one truncated decimal
    std::string unit;    // "Km", or the miles text
};

// distanceUnit is the settings' unit byte: 1 and 2 are miles, anything else
// kilometres. Negative metres count as 0.
RouteDistanceText FormatRouteDistance(int64_t metres, uint8_t distanceUnit, const std::string& decimalSeparator,
                                      const std::string& milesText);
// The same with the language's separator and the miles text of the table.
RouteDistanceText FormatRouteDistance(int64_t metres, uint8_t distanceUnit);

// Whole minutes of a travel time, one always added (a route never reads
// 00:00); negative seconds count as 0.
int64_t RouteTravelMinutes(int64_t seconds);
// "hh:mm" of RouteTravelMinutes.
std::string FormatTravelTime(int64_t seconds);

struct ArrivalClock {
    int32_t hour24 = 0;  // 0..23
    int32_t minute = 0;  // 0..59
    std::string text;    // "hh:mm" on the chosen clock
    int32_t suffixText = 0;  // kTextAm, kTextPm, or 0 when no suffix is shown
};

// The arrival after travelSeconds from localHour:localMinute. clock12h
// (settings byte 39 is 1): hours above 12 lose 12 and hour 0 reads 12.
// hideAmPm (settings byte 40 is 1): no suffix; otherwise, on the 12-hour
// clock only, AM below 12 (the 24-hour hour) and PM from 12.
ArrivalClock ComputeArrivalClock(int32_t localHour, int32_t localMinute, int64_t travelSeconds, bool clock12h,
                                 bool hideAmPm);

}  // namespace nav
