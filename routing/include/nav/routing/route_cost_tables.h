// The route cost tables: six tables of 814 32-bit words, built once in
// memory after the map opens and read-only afterwards (shared by the route
// worker, the navigation engine, guidance and route plans).
//
// Tables 0..3 are cost tables (car route type 0/1, heavy vehicle route type
// 0/1); 4 and 5 the time factors of the car and heavy-vehicle groups. Table
// t starts at word 814 x t of the block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace nav {

inline constexpr int kCostTableWords = 814;
inline constexpr int kCostTableCount = 6;
inline constexpr uint32_t kRouteTimeScale = 26;

// Word indexes inside one cost table.
enum CostTableWord : int {
    kCostFactors = 0,        // 360: [attr bit 0][level 5][class + 1 (9)][importance 4]
    kCostTurn = 360,         // 12, by turn code
    kCostUnmarked = 372,
    kCostNotAllowedStart = 373,
    kCostAccessExit = 374,
    kCostFlaggedLink = 375,
    kCostFlaggedArm = 376,
    kCostClassBit0 = 378,
    kCostPenalty = 379,
    kCostAvoid = 380,
    kCostLevelChange = 381,  // 5
    kCostEstimate = 386,
    kCostVehicleGroup = 387, // 38 words
    kCostHierarchy = 425,    // 4 blocks of 7 words
    kCostTimeFactors = 453,  // 360
    kCostTimeScale = 813,
};

// Index of a factor in the 360-word factor arrays (cost and time).
inline constexpr int FactorIndex(int attrBit0, int level, int classPlus1, int importance) {
    return ((attrBit0 * 5 + level) * 9 + classPlus1) * 4 + importance;
}

struct RouteCostTables {
    std::array<uint32_t, kCostTableWords * kCostTableCount> words{};

    const uint32_t* Table(int t) const { return words.data() + kCostTableWords * t; }
    uint32_t* Table(int t) { return words.data() + kCostTableWords * t; }
};

// Builds the six tables; stores the time multiplier (26) in *timeScale when
// given. Null when the memory cannot be had.
std::unique_ptr<RouteCostTables> BuildRouteCostTables(uint32_t* timeScale);

// The tables of the running program and their time multiplier; set by the
// application thread after the map opens, before any reader starts.
extern const RouteCostTables* pgRouteCostTables;
extern uint32_t gRouteTimeScale;

}  // namespace nav
