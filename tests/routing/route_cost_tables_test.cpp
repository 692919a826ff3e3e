#include "nav/routing/route_cost_tables.h"

#include <gtest/gtest.h>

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

// The hashes come from a separate reference computation of all six tables
// (float factors widened to double, products cut), so any drift in a
// factor, a substitution or the copy step shows here.
TEST_F(CostTablesTest, EveryTableMatchesReferenceHash) {
    const uint32_t kHash[6] = {0x363930A6, 0x146866C7, 0x6EE9ACB4,
                               0x96C8B70C, 0x19B2E5BF, 0x8FB6FEBF};
    for (int t = 0; t < kCostTableCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Fnv1a(tables_->Table(t), kCostTableWords), kHash[t]);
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
