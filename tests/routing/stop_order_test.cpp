// Stop-order optimisation: the tour and heap records, the exact search
// against a brute-force minimum over the same distances, the two-window
// order for more than eight free stops, and the failures.
#include "nav/routing/plan/stop_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "nav/mapdb/geodesy.h"

namespace nav {
namespace {

// Appending 15 down to 8 at 10 each gives eight stops and cost 80. Two stops share a byte, the
// earlier in the low nibble: 15 then 14 is 0xEF, and the seventh and eighth, 9 and 8, make 0x89.
TEST(PartialTourTest, NibblesCountAndCostLimits) {
    PartialTour t;
    for (uint32_t k = 0; k < 8; ++k) ASSERT_TRUE(PartialTour::Append(&t, 15 - k, 10));
    EXPECT_EQ(t.count(), 8u);
    EXPECT_EQ(t.cost(), 80u);
    EXPECT_EQ(t.stops[0], 0xEF);  // index 0 in the low nibble
    EXPECT_EQ(t.stops[3], 0x89);
    EXPECT_EQ(PartialTour::LastStop(t), 8u);
    EXPECT_TRUE(PartialTour::Contains(t, 12));
    EXPECT_FALSE(PartialTour::Contains(t, 3));

    // One case per limit: a ninth stop, a stop index that does not fit in a nibble (16), and a
    // cost that takes the total past kTourCostLimit.
    const struct {
        uint32_t stops, stop, cost;
    } refused[] = {{8, 1, 1}, {2, 16, 1}, {2, 1, kTourCostLimit}};
    for (const auto& c : refused) {
        PartialTour u;
        for (uint32_t k = 0; k < c.stops; ++k) ASSERT_TRUE(PartialTour::Append(&u, k, 1));
        const PartialTour before = u;
        EXPECT_FALSE(PartialTour::Append(&u, c.stop, c.cost));
        // A refused append must leave the record as it was, so both the packed count and cost and
        // the four stop bytes are compared.
        EXPECT_EQ(u.word, before.word);
        EXPECT_EQ(std::memcmp(u.stops, before.stops, 4), 0);
    }
}

// Pop returns 1 on an empty heap, and Push returns 2 when all three slots are taken. The refused
// second c must not show up among the popped costs.
TEST(TourHeapTest, KeysByCostOrByCostPerStop) {
    TourHeap heap;
    ASSERT_EQ(heap.Init(3, 0), 0);
    PartialTour out;
    EXPECT_EQ(heap.Pop(&out), 1);
    PartialTour a, b, c;
    PartialTour::Append(&a, 0, 90);                                    // 90 over 1
    PartialTour::Append(&b, 1, 50), PartialTour::Append(&b, 2, 50);  // 100 over 2
    PartialTour::Append(&c, 3, 70);
    EXPECT_EQ(heap.Push(a), 0);
    EXPECT_EQ(heap.Push(b), 0);
    EXPECT_EQ(heap.Push(c), 0);
    EXPECT_EQ(heap.Push(c), 2);
    std::vector<uint32_t> costs;
    while (heap.Pop(&out) == 0) costs.push_back(out.cost());
    EXPECT_EQ(costs, (std::vector<uint32_t>{70, 90, 100}));

    // The mode changes while the heap is empty, so no entry is left in an order made by the old
    // key. Per stop the keys are 100 / 2 = 50, 70 and 90, so the dearest tour now comes out first.
    heap.SetMode(1);
    heap.Push(a), heap.Push(b), heap.Push(c);
    costs.clear();
    while (heap.Pop(&out) == 0) costs.push_back(out.cost());
    EXPECT_EQ(costs, (std::vector<uint32_t>{100, 70, 90}));
}

// Stops scattered over a square of the given side around a base point.
struct StopSet {
    MapPoint origin;
    std::vector<MapPoint> stops;
};

// Each coordinate lies within half of sideDeg of the base point, so 0.05 keeps the stops within
// 0.025 degrees of it. The generator is passed by reference and moves on, so successive calls give
// different sets.
StopSet Scatter(std::mt19937& rng, int n, double sideDeg) {
    std::uniform_real_distribution<double> u(-sideDeg / 2, sideDeg / 2);
    StopSet s;
    DegreesToMap(1.55 + u(rng), 42.5 + u(rng), &s.origin);
    for (int i = 0; i < n; ++i) {
        MapPoint p;
        DegreesToMap(1.55 + u(rng), 42.5 + u(rng), &p);
        s.stops.push_back(p);
    }
    return s;
}

// d holds the costs from the origin and m those between stops, row by row, from * n + to. For n =
// 3 the order 1, 2, 0 costs d[1] + m[5] + m[6]. The order must not be empty, as its first entry is
// read unchecked.
uint64_t TourCost(const std::vector<uint32_t>& d, const std::vector<uint32_t>& m, int n, const std::vector<int>& order) {
    uint64_t c = d[static_cast<size_t>(order[0])];
    for (size_t k = 1; k < order.size(); ++k) c += m[static_cast<size_t>(order[k - 1] * n + order[k])];
    return c;
}

// The least tour cost over every order (a fixed last stop stays last),
// by depth-first search cut off at the best so far.
uint64_t BruteForce(const std::vector<uint32_t>& d, const std::vector<uint32_t>& m, int n, bool fixedLast) {
    // Only the first f stops are permuted. With a fixed last stop f is also that stop's index,
    // which the final leg relies on.
    const int f = fixedLast ? n - 1 : n;
    uint64_t best = UINT64_MAX;
    std::vector<bool> used(static_cast<size_t>(f), false);
    // The lambda takes itself as a parameter because it cannot name itself. A last of -1 means
    // that the tour is still at the origin, so the next leg comes from d and not from m.
    auto visit = [&](auto&& self, int last, int depth, uint64_t cost) -> void {
        // Costs are unsigned and only grow along a branch, so one that has reached the best cannot
        // beat it.
        if (cost >= best) return;
        if (depth == f) {
            // The leg to the fixed stop is added after the cut-off test, so the sum may exceed the
            // best and still has to go through min. Without free stops the leg runs straight from
            // the origin.
            if (fixedLast) cost += last < 0 ? d[static_cast<size_t>(f)] : m[static_cast<size_t>(last * n + f)];
            best = std::min(best, cost);
            return;
        }
        for (int j = 0; j < f; ++j) {
            if (used[static_cast<size_t>(j)]) continue;
            used[static_cast<size_t>(j)] = true;
            self(self, j, depth + 1, cost + (last < 0 ? d[static_cast<size_t>(j)] : m[static_cast<size_t>(last * n + j)]));
            used[static_cast<size_t>(j)] = false;
        }
    };
    visit(visit, -1, 0, 0);
    return best;
}

// A repeated index, a leftover -1 or a wrong length makes the sorted copy differ from 0..n-1.
bool IsPermutation(const std::vector<int>& order, int n) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(static_cast<size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    return sorted == identity;
}

class StopOrderTest : public ::testing::Test {
protected:
    void SetUp() override { SetMapOrigin(1.5, 42.5); }
};

// An order lists stop indices in visiting order. With stops at 300, 100 and 200 and the last one
// fixed, 1, 0, 2 costs 100 + 200 + 100 = 400, against 600 for 0, 1, 2.
TEST_F(StopOrderTest, SmallCasesHaveTheirObviousOrders) {
    MapPoint origin{0, 0};
    const struct {
        std::vector<MapPoint> stops;
        bool fixedLast;
        std::vector<int> order;
    } cases[] = {
        {{{500, 500}}, false, {0}},
        {{{500, 500}}, true, {0}},  // only a fixed destination
        {{{100, 0}, {50, 0}}, true, {0, 1}},
        {{{300, 0}, {100, 0}, {200, 0}}, false, {1, 2, 0}},
        {{{300, 0}, {100, 0}, {200, 0}}, true, {1, 0, 2}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        // Filled with -1, so that an entry the call does not write fails the comparison.
        std::vector<int> order(c.stops.size(), -1);
        EXPECT_EQ(OptimizeStopOrder(origin, static_cast<int>(c.stops.size()), c.stops.data(), order.data(), c.fixedLast), 0);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(StopOrderTest, ExactSearchMatchesBruteForceOverTheSameDistances) {
    std::mt19937 rng(20261214);
    int compared = 0, fallbacks = 0;
    for (int round = 0; round < 2400; ++round) {
        const bool fixedLast = round % 2 == 1;
        // The free count changes every second round, so each of 1 to 8 is met both with and
        // without a fixed last stop: 16 combinations, 150 rounds each.
        const int free = 1 + (round / 2) % 8;
        const int n = free + (fixedLast ? 1 : 0);
        const StopSet s = Scatter(rng, n, round % 3 == 0 ? 0.05 : 0.5);
        std::vector<int> order(static_cast<size_t>(n));
        StopOrderInfo info;
        ASSERT_EQ(OptimizeStopOrder(s.origin, n, s.stops.data(), order.data(), fixedLast, &info), 0);
        ASSERT_TRUE(IsPermutation(order, n));
        if (fixedLast) {
            EXPECT_EQ(order.back(), n - 1);
        }
        // A search that fell back does not promise the minimum, so only the validity of its order
        // is checked.
        if (info.fallback) {
            ++fallbacks;
            continue;
        }
        std::vector<uint32_t> d, m;
        ComputeStopDistances(s.origin, n, s.stops.data(), &d, &m);
        const uint64_t best = BruteForce(d, m, n, fixedLast);
        ASSERT_EQ(info.cost, best) << "round " << round;
        // The order is costed separately from the reported cost, so a right minimum returned with
        // a wrong order is caught.
        ASSERT_EQ(TourCost(d, m, n, order), best) << "round " << round;
        ++compared;
    }
    // At most 399 of the 2400 rounds may fall back, or too little would have been compared.
    EXPECT_GT(compared, 2000) << fallbacks << " fell back";
    std::printf("exact searches compared: %d, fallbacks: %d\n", compared, fallbacks);
}

TEST_F(StopOrderTest, NineToSixteenStopsGiveValidOrders) {
    std::mt19937 rng(7);
    for (int round = 0; round < 64; ++round) {
        const int n = 9 + round % 8;
        // Odd stop counts get the fixed last stop and even ones do not, as both follow from the
        // round: 9, 11, 13 and 15 are fixed.
        const bool fixedLast = round % 2 == 0;
        const StopSet s = Scatter(rng, n, round % 4 == 0 ? 5.0 : 0.3);
        std::vector<int> order(static_cast<size_t>(n), -1);
        StopOrderInfo info;
        ASSERT_EQ(OptimizeStopOrder(s.origin, n, s.stops.data(), order.data(), fixedLast, &info), 0);
        ASSERT_TRUE(IsPermutation(order, n));
        if (fixedLast) {
            EXPECT_EQ(order.back(), n - 1);
        }
        std::vector<uint32_t> d, m;
        ComputeStopDistances(s.origin, n, s.stops.data(), &d, &m);
        // The reported cost must be that of the returned order; it is not held against a minimum
        // here.
        EXPECT_EQ(TourCost(d, m, n, order), info.cost);
    }
}

// With eight free stops the exact search never holds more than 40320
// partial tours at once (every order of seven stops), so its heap of
// 51200 does not overflow; a smaller heap shows the change of key.
TEST_F(StopOrderTest, FullHeapFallsBackToCostPerStop) {
    std::mt19937 rng(99);
    const struct {
        uint32_t capacity;
        bool found;
    } cases[] = {{400, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Six stops are free here, as the seventh is fixed. By the count above they could need 720
        // slots, every order of five, which is more than either capacity.
        const StopSet s = Scatter(rng, 7, 0.05);
        std::vector<uint32_t> d, m;
        ComputeStopDistances(s.origin, 7, s.stops.data(), &d, &m);
        TourHeap heap;
        ASSERT_EQ(heap.Init(c.capacity, 0), 0);
        std::vector<int> order(7, -1);
        const uint32_t cost = OrderStopsWindow(heap, 7, d.data(), m.data(), order.data(), true);
        EXPECT_TRUE(heap.fellBack());
        EXPECT_EQ(heap.mode(), 1);
        if (!c.found) {
            EXPECT_EQ(cost, kTourFailed);
            continue;
        }
        ASSERT_NE(cost, kTourFailed);
        ASSERT_TRUE(IsPermutation(order, 7));
        EXPECT_EQ(order.back(), 6);
        EXPECT_EQ(TourCost(d, m, 7, order), cost);
        // Ordering by cost per stop may miss the cheapest tour, so the result is only bounded from
        // below.
        EXPECT_GE(cost, BruteForce(d, m, 7, true));
    }
}

TEST_F(StopOrderTest, UnreachableCostsFailAndKeepTheInputOrder) {
    // A stop whose every tour costs more than 27 bits of metres: each
    // extension to it is refused, so no complete tour exists.
    const std::vector<MapPoint> stops = {{100, 0}, {200, 0}, {2000000000, 0}};
    // Three stops go through the single search and twelve through the two windows. The nine extra
    // stops all lie at one near point, so the far stop alone makes the tour fail.
    for (const int n : {3, 12}) {
        std::vector<MapPoint> s(static_cast<size_t>(n), MapPoint{150, 10});
        std::copy(stops.begin(), stops.end(), s.begin());
        // All zeros, so that the input order must have been written by the failing call.
        std::vector<int> order(static_cast<size_t>(n), 0);
        EXPECT_EQ(OptimizeStopOrder(MapPoint{0, 0}, n, s.data(), order.data(), false), -1);
        std::vector<int> identity(static_cast<size_t>(n));
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(order, identity);
    }
    // Seventeen stops are one more than a nibble can index, and the call refuses them with -1.
    std::vector<int> order(17);
    std::vector<MapPoint> many(17);
    EXPECT_EQ(OptimizeStopOrder(MapPoint{0, 0}, 17, many.data(), order.data(), false), -1);
}

}  // namespace
}  // namespace nav
