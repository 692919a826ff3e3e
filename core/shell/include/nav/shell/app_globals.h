// Globals the application thread sets at start-up from the opened map, and
// the shut-down flag. Written once on the application thread before the
// threads that read them start (the flag is atomic: it is set late).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "nav/core/shared_state.h"

namespace nav {

// The map's region code and edition tag, zero-terminated 20-byte texts.
extern std::array<char, 21> gMapRegion;
extern std::array<char, 21> gMapProduct;

// The map's bounds and default position in degrees.
extern double gMapMinX;
extern double gMapMinY;
extern double gMapMaxX;
extern double gMapMaxY;
extern double gMapDefaultX;
extern double gMapDefaultY;

// Set when the user-interface loop has ended.
extern std::atomic<uint8_t> gShuttingDown;

// Created and deleted by the application thread; set before any reader
// thread starts and cleared after all have been joined.
extern SharedState* pgSharedState;

// The region code as a view (up to its terminator).
std::string_view MapRegion();
// Copies at most 20 characters and terminates.
void SetMapRegion(std::string_view region);

}  // namespace nav
