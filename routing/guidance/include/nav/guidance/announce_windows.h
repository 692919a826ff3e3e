// The distance windows in which an announcement is spoken: per unit system
// and road (motorway or not), rows of a distance phrase, the lowest phrase
// that may follow it (-1 none) and the open range (lower, upper) in metres
// that it fits.
#pragma once

#include <cstdint>
#include <span>

#include "nav/guidance/voice_keys.h"

namespace nav {

struct AnnounceWindow {
    int8_t phrase;
    int8_t next;
    int16_t upper;
    int16_t lower;

    bool Fits(int32_t d) const { return lower < d && d < upper; }
};

// Unit system 1 miles and yards, 2 miles and feet, any other metres.
std::span<const AnnounceWindow> AnnounceWindows(int32_t units, bool motorway);
// The row that fits d, searched from the last row to the first; null
// when none does (a distance on a bound fits no row).
const AnnounceWindow* FindAnnounceWindow(int32_t units, bool motorway, int32_t d);

}  // namespace nav
