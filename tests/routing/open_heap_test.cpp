#include "nav/routing/open_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "nav/routing/search_params.h"

namespace nav {
namespace {

SearchEntry E(uint32_t f, uint16_t tag) {
    SearchEntry e;
    e.f = f;
    e.link = tag;
    return e;
}

TEST(OpenHeapTest, PopsInKeyOrderAndEnforcesItsLimits) {
    OpenHeap h;
    ASSERT_EQ(h.Open(kHeapCapacity), 0);
    SearchEntry out;
    EXPECT_EQ(h.Pop(&out), kRouteNoRoute);
    std::mt19937 rng(7);
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < kHeapCapacity; ++i) {
        keys.push_back(rng() % 1000);
        ASSERT_EQ(h.Push(E(keys.back(), 0)), 0);
    }
    EXPECT_EQ(h.Push(E(0, 0)), kRouteHeapFull);
    EXPECT_EQ(h.count(), kHeapCapacity);
    std::sort(keys.begin(), keys.end());
    for (uint32_t k : keys) {
        ASSERT_EQ(h.Pop(&out), 0);
        ASSERT_EQ(out.f, k);
    }
    EXPECT_EQ(h.Pop(&out), kRouteNoRoute);
}

TEST(OpenHeapTest, TiesFollowTheSiftRules) {
    OpenHeap h;
    ASSERT_EQ(h.Open(8), 0);
    // Equal keys: the first pushed stays the parent and comes out first.
    ASSERT_EQ(h.Push(E(5, 1)), 0);
    ASSERT_EQ(h.Push(E(5, 2)), 0);
    ASSERT_EQ(h.Push(E(5, 3)), 0);
    SearchEntry out;
    ASSERT_EQ(h.Pop(&out), 0);
    EXPECT_EQ(out.link, 1);
    // After the pop the last entry (3) sat at the root; the children tie
    // with it, so it stays.
    ASSERT_EQ(h.Pop(&out), 0);
    EXPECT_EQ(out.link, 3);

    OpenHeap t;
    ASSERT_EQ(t.Open(8), 0);
    // Root 1, children 2 and 3 of equal key, last 9: after popping the root
    // the right child wins the tie.
    for (auto [f, tag] : {std::pair{1u, 1}, {4u, 2}, {4u, 3}, {9u, 4}})
        ASSERT_EQ(t.Push(E(f, static_cast<uint16_t>(tag))), 0);
    ASSERT_EQ(t.Pop(&out), 0);
    ASSERT_EQ(t.Pop(&out), 0);
    EXPECT_EQ(out.link, 3);
}

}  // namespace
}  // namespace nav
