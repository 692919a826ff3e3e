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

class ClientQueue;
class ContainerFile;
class GpsReceiver;
class MapDb;
class MemArena;
class NaviEngine;
class OwnRoute;
class PositionTracker;
class RecentSearches;
class RoutePlan;
class RouteWorker;
class UserDataStore;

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

// The map's origin in degrees and the place number of its default region.
extern double gMapOriginX;
extern double gMapOriginY;
extern uint32_t gMapAreaCode;
// 1 when the map's region is exactly "gb".
extern uint8_t gRegionIsGb;
// The place-name language of the current text language, as the map's name
// layers number it: the names, signposts, search and golf lists in it come
// first. Follows the text language.
extern uint8_t gMapLanguage;

// The long-lived objects of the application thread; each set while its
// object lives (null before start-up and after shut-down).
extern UserDataStore* pgUserDataStore;
extern ContainerFile* gMapContainer;
extern MapDb* pgMapDb;
extern RoutePlan* pgRoutePlan;
extern OwnRoute* pgOwnRoute;
extern RecentSearches* pgRecentSearches;
extern GpsReceiver* pgGpsReceiver;
extern PositionTracker* pgPositionTracker;
extern MemArena* pgSmallArena;  // 8 MB
extern MemArena* pgLargeArena;  // 16 MB
extern RouteWorker* pgRouteWorker;
extern NaviEngine* pgNaviEngine;
extern ClientQueue* pgClientQueue;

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
