#include "nav/routing/route_cost_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace nav {
namespace {

uint32_t Fnv1a(const uint32_t* words, int count) {
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) {
            h ^= (words[i] >> (8 * b)) & 0xFF;
            h *= 0x01000193u;
        }
    return h;
}

class CostTablesTest : public ::testing::Test {
protected:
    void SetUp() override { tables_ = BuildRouteCostTables(&scale_); ASSERT_TRUE(tables_); }
    uint32_t W(int table, int word) const { return tables_->Table(table)[word]; }
    std::unique_ptr<RouteCostTables> tables_;
    uint32_t scale_ = 0;
};

// The six tables computed word by word from their description: factor
// words as level x class (after the substitution of low classes on the
// high levels) x importance x M(attribute bit 0), single-precision factors
// widened to double and the product cut; turn and level-change costs
// times 128 in single precision; the fixed words; the time factors copied
// from table 4 (car) or 5 (heavy vehicles); the time multiplier 26.
struct Recipe {
    float level[5];
    float cls[9];
    float importance[4];
    double m[2];  // by attribute bit 0
    // Class columns below `below[i]` on level i use column `use[i]`.
    int below[5];
    int use[5];
};

const Recipe kRecipes[6] = {
    {{1, 1, 1, 1, 1},
     {3.5f, 1.0f, 1.16f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
     {1.1f, 1.1f, 1.05f, 1.0f},
     {140.8, 128},
     {0, 0, 0, 5, 6},
     {0, 0, 0, 5, 6}},
    {{1, 1, 1, 1, 1},
     {1.35f, 1.0f, 1.11f, 1.14f, 1.17f, 1.23f, 1.35f, 1.7f, 3.8f},
     {1, 1, 1, 1},
     {128, 128},
     {0, 0, 0, 0, 6},
     {0, 0, 0, 0, 6}},
    {{1.02f, 1.1f, 1.1f, 1.1f, 1.1f},
     {3.5f, 1.3f, 1.3f, 1.37f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
     {1.1f, 1.1f, 1.05f, 1.0f},
     {140.8, 128},
     {0, 0, 0, 6, 6},
     {0, 0, 0, 6, 6}},
    {{1, 1, 1, 1, 1},
     {1.35f, 1.0f, 1.0f, 1.14f, 1.17f, 1.23f, 1.35f, 1.7f, 3.8f},
     {1, 1, 1, 1},
     {128, 128},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}},
    {{1, 1, 1, 1, 1},
     {3.5f, 1.0f, 1.16f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
     {1.3f, 1.2f, 1.1f, 1.0f},
     {140.8, 128},
     {0, 0, 0, 5, 6},
     {0, 0, 0, 5, 6}},
    {{1.1f, 1.1f, 1.1f, 1.1f, 1.1f},
     {3.5f, 1.47f, 1.47f, 1.47f, 1.75f, 2.33f, 3.5f, 7.0f, 28.0f},
     {1.3f, 1.2f, 1.1f, 1.0f},
     {140.8, 128},
     {0, 0, 0, 6, 6},
     {0, 0, 0, 6, 6}},
};

uint32_t ReferenceFactor(int table, int index) {
    const Recipe& r = kRecipes[table];
    const int importance = index % 4;
    const int column = index / 4 % 9;
    const int level = index / 36 % 5;
    const int bit0 = index / 180;
    const int used = column < r.below[level] ? r.use[level] : column;
    const double v = static_cast<double>(r.level[level]) * static_cast<double>(r.cls[used]) *
                     static_cast<double>(r.importance[importance]) * r.m[bit0];
    return static_cast<uint32_t>(v);
}

uint32_t ReferenceWord(int table, int word) {
    if (word < 360) return ReferenceFactor(table, word);
    if (word >= kCostTimeFactors && word < kCostTimeScale) {
        const bool heavy = table == 2 || table == 3 || table == 5;
        return ReferenceFactor(heavy ? 5 : 4, word - kCostTimeFactors);
    }
    if (word == kCostTimeScale) return 26;
    if (table >= 4) return 0;
    const bool type1 = table == 1 || table == 3;
    constexpr float kTurn0[12] = {100000, 450, 400, 300, 100, 150, 200, 250, 5000, 10000, 0, 0};
    constexpr float kTurn1[12] = {100000, 35, 30, 20, 0, 5, 10, 15, 400, 900, 0, 0};
    if (word < 372) return static_cast<uint32_t>((type1 ? kTurn1 : kTurn0)[word - 360] * 128.0f);
    switch (word) {
        case 372: return 5;
        case 373: return 20;
        case 374: return 10;
        case 375: return 50;
        case 376: return 128000000;
        case 377: return 0;
        case 378: return 50;
        case 379: return 10;
        case 380: return 128000000;
        case 386: return type1 ? 38 : 64;
        default: break;
    }
    if (word >= 381 && word < 386) return word == 385 && !type1 ? static_cast<uint32_t>(1000.0f * 128.0f) : 0;
    if (word >= 387 && word < 425) {
        constexpr uint32_t kTruck2[38] = {2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 20, 3, 3, 20, 3, 3, 3,
                                          3, 10, 4, 4, 1, 2, 5, 3, 3, 1, 2, 2, 1, 3, 5, 4, 2, 6, 10};
        constexpr uint32_t kTruck3[38] = {2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 20, 2, 2, 20, 2, 2, 2,
                                          2, 10, 1, 1, 1, 1, 5, 1, 1, 1, 1, 2, 1, 3, 5, 4, 2, 6, 10};
        if (table == 2) return kTruck2[word - 387];
        if (table == 3) return kTruck3[word - 387];
        return 1;
    }
    // Hierarchy blocks: minimum level, switch count, five switch distances.
    const int block = (word - 425) / 7;
    const int k = (word - 425) % 7;
    constexpr uint32_t kMinimumLevel[4] = {0, 1, 2, 2};
    constexpr uint32_t kDistance[5] = {400000, 200000, 50000, 20000, 1000};
    if (k == 0) return kMinimumLevel[block];
    if (k == 1) return 10;
    return kDistance[k - 2];
}

// The reference, word for word; its hashes are recorded as a fingerprint
// of the reference itself, so an edit of it shows as well.
TEST_F(CostTablesTest, EveryTableMatchesTheReferenceComputation) {
    const uint32_t kHash[6] = {0x363930A6, 0x146866C7, 0x6EE9ACB4,
                               0x96C8B70C, 0x19B2E5BF, 0x8FB6FEBF};
    for (int t = 0; t < kCostTableCount; ++t) {
        SCOPED_TRACE(t);
        std::vector<uint32_t> reference(kCostTableWords);
        for (int w = 0; w < kCostTableWords; ++w) reference[static_cast<size_t>(w)] = ReferenceWord(t, w);
        EXPECT_EQ(Fnv1a(reference.data(), kCostTableWords), kHash[t]);
        int differing = 0;
        for (int w = 0; w < kCostTableWords; ++w) {
            if (W(t, w) == reference[static_cast<size_t>(w)]) continue;
            if (++differing <= 5) {
                ADD_FAILURE() << "table " << t << " word " << w << ": " << W(t, w) << ", reference "
                              << reference[static_cast<size_t>(w)];
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(CostTablesTest, GoldenWords) {
    struct Row { int table; int word; uint32_t value; };
    const Row rows[] = {
        {0, FactorIndex(0, 0, 1, 0), 154},   // 1 x 1.0 x 1.1 x 140.8 = 154.88
        {0, FactorIndex(1, 0, 1, 0), 140},   // attribute bit 0: x 128
        {0, FactorIndex(0, 4, 2, 3), 492},   // level 4 column 2 uses column 6 (3.5 x 140.8)
        {0, FactorIndex(0, 3, 4, 3), 328},   // level 3 column 4 uses column 5 (2.33)
        {0, FactorIndex(0, 3, 6, 3), 492},   // column 6 itself is kept
        {1, FactorIndex(0, 0, 1, 0), 128},   // route type 1: 128 both ways
        {2, FactorIndex(0, 0, 1, 0), 205},   // 1.02 x 1.3 x 1.1 x 140.8
        {3, FactorIndex(0, 3, 0, 0), 172},   // no substitution: 1.35 x 128
        {0, kCostTurn + 8, 640000},
        {1, kCostTurn + 4, 0},
        {0, kCostLevelChange + 4, 128000},
        {2, kCostLevelChange + 4, 128000},
        {0, kCostEstimate, 64}, {1, kCostEstimate, 38}, {2, kCostEstimate, 64}, {3, kCostEstimate, 38},
        {0, kCostFlaggedArm, 128000000}, {0, kCostAvoid, 128000000}, {0, 377, 0},
        {2, kCostVehicleGroup + 12, 20}, {3, kCostVehicleGroup + 37, 10}, {0, kCostVehicleGroup + 12, 1},
        {0, kCostHierarchy + 7 * 2, 2}, {0, kCostHierarchy + 7 * 3 + 1, 10},
        {0, kCostHierarchy + 7 * 3 + 6, 1000}, {3, kCostHierarchy + 2, 400000},
        {0, kCostTimeFactors + FactorIndex(0, 0, 1, 0), 183},  // table 4: 1.3 x 140.8
        {4, kCostTimeFactors + FactorIndex(0, 0, 1, 0), 183},
        {4, kCostTurn + 8, 0},                                  // time tables have no turn costs
        {5, kCostEstimate, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "table " << r.table << " word " << r.word);
        EXPECT_EQ(W(r.table, r.word), r.value);
    }
}

TEST_F(CostTablesTest, LevelChangeFreeForRouteTypeOneAndTimeScale26) {
    for (int l = 0; l < 5; ++l) {
        EXPECT_EQ(W(1, kCostLevelChange + l), 0u);
        EXPECT_EQ(W(3, kCostLevelChange + l), 0u);
    }
    EXPECT_EQ(scale_, 26u);
    for (int t = 0; t < kCostTableCount; ++t) EXPECT_EQ(W(t, kCostTimeScale), 26u);
    // The heavy tables carry the heavy time factors.
    for (int i = 0; i < 360; ++i) {
        ASSERT_EQ(W(2, kCostTimeFactors + i), W(5, i));
        ASSERT_EQ(W(1, kCostTimeFactors + i), W(4, i));
    }
}

}  // namespace
}  // namespace nav
