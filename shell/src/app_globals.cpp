/*
 * Defines the program-wide map values and shared object pointers, all zero or null until other
 * code sets them, and keeps the map region as zero-terminated text that MapRegion and SetMapRegion
 * share.
 */
#include "nav/shell/app_globals.h"

#include <algorithm>

namespace nav {

std::array<char, 21> gMapRegion{};
std::array<char, 21> gMapProduct{};
double gMapMinX = 0;
double gMapMinY = 0;
double gMapMaxX = 0;
double gMapMaxY = 0;
double gMapDefaultX = 0;
double gMapDefaultY = 0;
double gMapOriginX = 0;
double gMapOriginY = 0;
uint32_t gMapAreaCode = 0;
uint8_t gRegionIsGb = 0;
uint8_t gMapLanguage = 0;
UserDataStore* pgUserDataStore = nullptr;
ContainerFile* gMapContainer = nullptr;
MapDb* pgMapDb = nullptr;
RoutePlan* pgRoutePlan = nullptr;
OwnRoute* pgOwnRoute = nullptr;
RecentSearches* pgRecentSearches = nullptr;
GpsReceiver* pgGpsReceiver = nullptr;
PositionTracker* pgPositionTracker = nullptr;
MemArena* pgSmallArena = nullptr;
MemArena* pgLargeArena = nullptr;
RouteWorker* pgRouteWorker = nullptr;
NaviEngine* pgNaviEngine = nullptr;
ClientQueue* pgClientQueue = nullptr;
std::atomic<uint8_t> gShuttingDown{0};
SharedState* pgSharedState = nullptr;

std::string_view MapRegion() {
    return std::string_view(gMapRegion.data());
}

void SetMapRegion(std::string_view region) {
    // Copying at most 20 of the 21 bytes leaves a terminating zero, so a 25-character region keeps
    // its first 20. The argument must not view gMapRegion itself, as this line wipes it first.
    gMapRegion.fill(0);
    std::copy_n(region.begin(), std::min<size_t>(region.size(), 20), gMapRegion.begin());
}

}  // namespace nav
