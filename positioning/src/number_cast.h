// Conversions of received numbers into record fields. A float-to-integer
// conversion out of range is undefined, and the numbers come off a serial
// line, so every such cut goes through these.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace nav {

// Toward zero, saturated to the int32 range; 0 for not-a-number.
inline int32_t CutToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Toward zero into one byte; values of 25.6 and more (times ten) do not
// fit and are stored as 255, negative ones as 0.
inline uint8_t CutToByte(double v) {
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
}

}  // namespace nav
