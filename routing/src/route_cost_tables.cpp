/*
 * Builds six tables of 32-bit cost words for route calculation: two for cars, two for trucks, and
 * one time table for each. A recipe of small factors is multiplied out into one word per
 * combination of attribute bit, level, class and importance, and fixed turn, level-change and
 * penalty words are added to the four cost tables. BuildRouteCostTables fills everything first and
 * then copies the matching time factors into each table, so the time tables must be complete
 * before that last loop.
 */
#include "nav/routing/route_cost_tables.h"

#include <new>

namespace nav {

const RouteCostTables* pgRouteCostTables = nullptr;
uint32_t gRouteTimeScale = 0;

namespace {

// One table's factor recipe. Factors are single precision, as the stored
// numbers were tuned with them; the product is taken in double.
struct FactorRecipe {
    float level[5];
    float cls[9];
    float importance[4];
    // 128 stands for a factor of 1.0; 140.8 adds ten percent when the bit is 0.
    double multiplier[2];  // by attribute bit 0
    // Low classes on the higher levels: on level i, class columns
    // 0..substituteCount[i]-1 take column substituteColumn[i].
    int substituteCount[5];
    // Read only for levels whose substituteCount is above 0.
    int substituteColumn[5];
};

// Writes 2 x 5 x 9 x 4 = 360 words, the same count BuildRouteCostTables copies as time factors.
void FillFactors(uint32_t* words, const FactorRecipe& r) {
    for (int b0 = 0; b0 < 2; ++b0) {
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 9; ++j) {
                // In kCarA on level 3, classes 0 to 4 take column 5: class 1 with importance 3 and
                // bit 1 becomes 2.33 x 128 = 298 instead of 128.
                int col = j < r.substituteCount[i] ? r.substituteColumn[i] : j;
                for (int k = 0; k < 4; ++k) {
                    // The cast drops the fraction. The first word of kTruckTime is 1.1 x 1.47 x
                    // 1.3 x 140.8, about 295.98, and is stored as 295, so computing or rounding
                    // differently can shift words by one.
                    double v = static_cast<double>(r.level[i]) * static_cast<double>(r.cls[col]) *
                               static_cast<double>(r.importance[k]) * r.multiplier[b0];
                    words[FactorIndex(b0, i, j, k)] = static_cast<uint32_t>(v);
                }
            }
        }
    }
}

// Costs use the same scale of 128 as the factors, so a turn value of 450 is stored as 57600. The
// array references make the compiler reject a list of the wrong length.
void FillTurnAndLevelCosts(uint32_t* words, const float (&turn)[12], const float (&levelChange)[5]) {
    for (int c = 0; c < 12; ++c) words[kCostTurn + c] = static_cast<uint32_t>(turn[c] * 128.0f);
    for (int l = 0; l < 5; ++l)
        words[kCostLevelChange + l] = static_cast<uint32_t>(levelChange[l] * 128.0f);
}

void FillCommonWords(uint32_t* words, uint32_t estimateFactor, const uint32_t (&group)[38]) {
    words[kCostUnmarked] = 5;
    words[kCostNotAllowedStart] = 20;
    words[kCostAccessExit] = 10;
    words[kCostFlaggedLink] = 50;
    words[kCostFlaggedArm] = 128000000;
    words[377] = 0;
    words[kCostClassBit0] = 50;
    words[kCostPenalty] = 10;
    words[kCostAvoid] = 128000000;
    words[kCostEstimate] = estimateFactor;
    for (int i = 0; i < 38; ++i) words[kCostVehicleGroup + i] = group[i];
    static constexpr uint32_t kMinimumLevel[4] = {0, 1, 2, 2};
    static constexpr uint32_t kSwitchDistance[5] = {400000, 200000, 50000, 20000, 1000};
    for (int m = 0; m < 4; ++m) {
        // Four blocks of seven words each: the minimum level, the constant 10, then one switch
        // distance per level. Block 3 therefore starts 21 words after kCostHierarchy.
        uint32_t* block = words + kCostHierarchy + 7 * m;
        block[0] = kMinimumLevel[m];  // a byte followed by three zero bytes
        block[1] = 10;
        for (int l = 0; l < 5; ++l) block[2 + l] = kSwitchDistance[l];
    }
}

// The A cost tables use the RouteType0 turns with kLevelChange0, the B tables the RouteType1 turns
// with kLevelChange1.
constexpr float kTurnRouteType0[12] = {100000, 450, 400, 300, 100, 150, 200, 250, 5000, 10000, 0, 0};
constexpr float kTurnRouteType1[12] = {100000, 35, 30, 20, 0, 5, 10, 15, 400, 900, 0, 0};
constexpr float kLevelChange0[5] = {0, 0, 0, 0, 1000};
constexpr float kLevelChange1[5] = {0, 0, 0, 0, 0};

constexpr uint32_t kCarGroup[38] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Indexed by the same 38 groups as kCarGroup, where all groups have the value 1; here the groups
// differ.
constexpr uint32_t kTruckGroupA[38] = {2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 20, 3, 3, 20, 3, 3, 3,
                                       3, 10, 4, 4, 1, 2, 5, 3, 3, 1, 2, 2, 1, 3, 5, 4, 2, 6, 10};
constexpr uint32_t kTruckGroupB[38] = {2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 20, 2, 2, 20, 2, 2, 2,
                                       2, 10, 1, 1, 1, 1, 5, 1, 1, 1, 1, 2, 1, 3, 5, 4, 2, 6, 10};

// Column substitutions: "level 4: 0-5 use 6; level 3: 0-4 use 5" and so on.

const FactorRecipe kCarA = {{1, 1, 1, 1, 1},
                            {3.5f, 1.0f, 1.16f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
                            {1.1f, 1.1f, 1.05f, 1.0f},
                            {140.8, 128},
                            {0, 0, 0, 5, 6},
                            {0, 0, 0, 5, 6}};
// Importance and multiplier are constant here, so the attribute bit and the importance make no
// difference: class 8 gives 3.8 x 128 = 486 for all of them.
const FactorRecipe kCarB = {{1, 1, 1, 1, 1},
                            {1.35f, 1.0f, 1.11f, 1.14f, 1.17f, 1.23f, 1.35f, 1.7f, 3.8f},
                            {1, 1, 1, 1},
                            {128, 128},
                            {0, 0, 0, 0, 6},
                            {0, 0, 0, 0, 6}};
const FactorRecipe kTruckA = {{1.02f, 1.1f, 1.1f, 1.1f, 1.1f},
                              {3.5f, 1.3f, 1.3f, 1.37f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
                              {1.1f, 1.1f, 1.05f, 1.0f},
                              {140.8, 128},
                              {0, 0, 0, 6, 6},
                              {0, 0, 0, 6, 6}};
// With equal levels and no substitution, only the class changes a factor in this recipe.
const FactorRecipe kTruckB = {{1, 1, 1, 1, 1},
                              {1.35f, 1.0f, 1.0f, 1.14f, 1.17f, 1.23f, 1.35f, 1.7f, 3.8f},
                              {1, 1, 1, 1},
                              {128, 128},
                              {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0}};
// Differs from kCarA only in its importance factors.
const FactorRecipe kCarTime = {{1, 1, 1, 1, 1},
                               {3.5f, 1.0f, 1.16f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
                               {1.3f, 1.2f, 1.1f, 1.0f},
                               {140.8, 128},
                               {0, 0, 0, 5, 6},
                               {0, 0, 0, 5, 6}};
// Columns 0 and 6 hold the same value, so substituting column 6 on levels 3 and 4 changes classes
// 1 to 5 and leaves class 0 as it was.
const FactorRecipe kTruckTime = {{1.1f, 1.1f, 1.1f, 1.1f, 1.1f},
                                 {3.5f, 1.47f, 1.47f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
                                 {1.3f, 1.2f, 1.1f, 1.0f},
                                 {140.8, 128},
                                 {0, 0, 0, 6, 6},
                                 {0, 0, 0, 6, 6}};

void FillCarCostTableA(uint32_t* w) {
    FillFactors(w, kCarA);
    FillTurnAndLevelCosts(w, kTurnRouteType0, kLevelChange0);
    FillCommonWords(w, 64, kCarGroup);
}
void FillCarCostTableB(uint32_t* w) {
    FillFactors(w, kCarB);
    FillTurnAndLevelCosts(w, kTurnRouteType1, kLevelChange1);
    FillCommonWords(w, 38, kCarGroup);
}
void FillTruckCostTableA(uint32_t* w) {
    FillFactors(w, kTruckA);
    FillTurnAndLevelCosts(w, kTurnRouteType0, kLevelChange0);
    FillCommonWords(w, 64, kTruckGroupA);
}
void FillTruckCostTableB(uint32_t* w) {
    FillFactors(w, kTruckB);
    FillTurnAndLevelCosts(w, kTurnRouteType1, kLevelChange1);
    FillCommonWords(w, 38, kTruckGroupB);
}
// The time tables get no turn, level-change or common words.
void FillCarTimeTable(uint32_t* w) { FillFactors(w, kCarTime); }
void FillTruckTimeTable(uint32_t* w) { FillFactors(w, kTruckTime); }

}  // namespace

// Returns null when memory runs out, leaving timeScale unwritten; timeScale itself may be null.
std::unique_ptr<RouteCostTables> BuildRouteCostTables(uint32_t* timeScale) {
    std::unique_ptr<RouteCostTables> t(new (std::nothrow) RouteCostTables());
    if (!t) return nullptr;
    FillCarCostTableA(t->Table(0));
    FillCarCostTableB(t->Table(1));
    FillTruckCostTableA(t->Table(2));
    FillTruckCostTableB(t->Table(3));
    FillCarTimeTable(t->Table(4));
    FillTruckTimeTable(t->Table(5));
    if (timeScale) *timeScale = kRouteTimeScale;
    for (int table = 0; table < kCostTableCount; ++table) {
        // Truck tables 2, 3 and 5 take their time factors from table 5, car tables 0, 1 and 4 from
        // table 4. Tables 4 and 5 thus also copy their own factors into their time section.
        const uint32_t* source = t->Table(table == 2 || table == 3 || table == 5 ? 5 : 4);
        uint32_t* w = t->Table(table);
        for (int i = 0; i < 360; ++i) w[kCostTimeFactors + i] = source[i];
        w[kCostTimeScale] = kRouteTimeScale;
    }
    return t;
}

}  // namespace nav
