// The parameters of one direction of the route search, filled by the
// search driver from the request and the route cost tables, read by the
// search core and the restriction checks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nav/userdata/settings.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/link_set.h"
#include "nav/routing/routing_errors.h"

namespace nav {

struct RejoinTarget;

// Restriction formats of the map (the map header's map type).
inline constexpr int kFormatDimensions = 1;
inline constexpr int kFormatSigns = 2;
inline constexpr int kFormatTimed = 4;

inline bool IsHeavyCostMode(int costMode) { return costMode >= 3 && costMode <= 5; }

struct SearchParams {
    uint8_t costMode = 0;
    uint32_t departureTime = 0;
    uint8_t restrictionLevel = 0;

    std::vector<LinkRef> startLinks;
    std::vector<int32_t> startValues;  // percent of the link still to drive
    std::vector<int32_t> startCosts;   // empty = none
    std::vector<LinkRef> targetLinks;
    std::vector<int32_t> targetValues;
    std::vector<LinkRef> excludedLinks;
    std::vector<LinkRef> penalisedLinks;

    uint16_t refusedFerryBits = 0;
    uint8_t refuseMarkedLinks = 0;
    uint8_t junctionKind1Allowed = 0;
    uint8_t useTimeRestrictions = 0;
    uint8_t scaleVehicleFactors = 0;

    std::array<uint32_t, 360> costTable{};
    std::array<uint32_t, 12> turnCost{};
    uint32_t unmarkedFactor = 1;
    uint32_t notAllowedStartFactor = 1;
    uint32_t accessExitFactor = 1;
    uint32_t accessExitSurcharge = 0;
    uint32_t flaggedLinkFactor = 1;
    uint32_t flaggedArmSurcharge = 0;
    uint32_t avoidSurcharge = 0;
    uint32_t classBit0Factor = 1;
    uint32_t penaltyFactor = 1;
    std::array<uint32_t, 5> levelChangeCost{};
    uint8_t estimateOn = 0;
    uint32_t estimateFactor = 0;
    std::array<uint32_t, 9> kindFactors{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<uint32_t, 4> signFactors{1, 1, 1, 1};
    std::array<uint32_t, 4> signKindFactors{1, 1, 1, 1};
    uint8_t levelSwitchMinimum = 0;
    uint32_t levelSwitchCount = 10;
    std::array<uint32_t, 5> levelSwitchDistance{};

    MetricVehicleProfile vehicleProfile;
    const RejoinTarget* rejoinTarget = nullptr;
    std::vector<RestrictionHit> exemptions;

    std::array<uint32_t, 360> timeTable{};
    uint32_t timeScale = 26;

    LinkRef hitLink;
    int64_t hitDistance = -1;
    RestrictionHit* hit = nullptr;
};

// Seconds of travel for accumulated time units.
inline uint32_t TimeUnitsToSeconds(uint32_t timeScale, uint32_t timeUnits) {
    return (timeScale * (timeUnits / 128) + 1) / 1024;
}

}  // namespace nav
