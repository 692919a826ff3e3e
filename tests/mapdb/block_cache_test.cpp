/*
 * Checks the block cache's handling of keys, user counts and recycling through its return codes,
 * block addresses and block contents. A missing key yields a block to fill, and marking it filled
 * leaves the filler as its first user; later hits and pins add users, and unpinning removes them.
 * The small cases fix single rules such as limits, failed fills and reset. The last one runs a
 * long random sequence against a simple list model and compares the outcome of each acquire.
 */
#include "nav/mapdb/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace nav {
namespace {

// Acquires a missing key, fills the block with the key and marks it filled.
uint8_t* Fill(BlockCache& c, uint32_t key) {
    // The caller gets the block with one user still on it, so it can't be recycled until Unpin.
    // The expectation doesn't stop the test, hence the null check before the copy.
    uint8_t* b = nullptr;
    EXPECT_EQ(c.Acquire(key, &b), BlockCache::kFillIt) << "key " << key;
    if (!b) return nullptr;
    std::memcpy(b, &key, sizeof key);
    c.MarkFilled(b);
    return b;
}

// Reads the key back from the first four bytes, so the block size shift must be at least 2.
uint32_t KeyIn(const uint8_t* b) {
    uint32_t k = 0;
    std::memcpy(&k, b, sizeof k);
    return k;
}

TEST(BlockCache, RequestedCountOf0xFFFFBecomes0xFFFE) {
    BlockCache c;
    // Shift 0 gives one-byte blocks (1 << 0), and a key range of 0 is widened to 0xFFFFFFFF.
    ASSERT_TRUE(c.Init(0, 0xFFFF, 0));
    EXPECT_EQ(c.capacity(), 0xFFFE);
    EXPECT_EQ(c.blockSize(), 1u);
    EXPECT_EQ(c.keyRange(), 0xFFFFFFFFu);
}

TEST(BlockCache, ShiftOf32OrMoreIsRefused) {
    BlockCache c;
    EXPECT_FALSE(c.Init(32, 4, 0));
    EXPECT_FALSE(c.initialised());
}

TEST(BlockCache, FillThenHitAddsUsers) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 4, 100));
    uint8_t* b = nullptr;
    ASSERT_EQ(c.Acquire(7, &b), BlockCache::kFillIt);
    EXPECT_TRUE(c.IsFilling(b));
    // A hit on a block being filled adds no user and reports 1.
    uint8_t* again = nullptr;
    EXPECT_EQ(c.Acquire(7, &again), BlockCache::kBeingFilled);
    EXPECT_EQ(again, b);
    // While filling, the count holds the marker kFilling instead of a number of users; MarkFilled
    // turns it into 1.
    EXPECT_EQ(c.UseCount(b), BlockCache::kFilling);
    c.MarkFilled(b);
    EXPECT_EQ(c.UseCount(b), 1);
    EXPECT_EQ(c.Acquire(7, &again), BlockCache::kHit);
    EXPECT_EQ(again, b);
    EXPECT_EQ(c.UseCount(b), 2);
    // An address inside the block will do: b + 3 lies within its 16 bytes. The failed pin for key
    // 8 adds nothing, so the count is 3: the fill, the hit and this pin.
    EXPECT_TRUE(c.PinIfKey(7, b + 3));
    EXPECT_FALSE(c.PinIfKey(8, b));
    EXPECT_EQ(c.UseCount(b), 3);
}

TEST(BlockCache, RecyclesLeastRecentUnusedBlock) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 3, 0));
    uint8_t* b10 = Fill(c, 10);
    uint8_t* b20 = Fill(c, 20);
    uint8_t* b30 = Fill(c, 30);
    c.Unpin(b10);
    c.Unpin(b20);
    // 30 stays in use; 10 is touched and becomes more recent than 20.
    uint8_t* p = nullptr;
    // After the two releases 10 is the older one; this hit moves it behind 20, which makes 20 the
    // next to be recycled.
    ASSERT_EQ(c.Acquire(10, &p), BlockCache::kHit);
    c.Unpin(p);
    uint8_t* b40 = nullptr;
    ASSERT_EQ(c.Acquire(40, &b40), BlockCache::kFillIt);
    EXPECT_EQ(b40, b20);
    c.MarkFilled(b40);
    // 20's old key is now a miss; the others still hit.
    ASSERT_EQ(c.Acquire(10, &p), BlockCache::kHit);
    EXPECT_EQ(p, b10);
    ASSERT_EQ(c.Acquire(30, &p), BlockCache::kHit);
    EXPECT_EQ(p, b30);
    // Every block has users now: no block for a new key.
    EXPECT_EQ(c.Acquire(20, &p), BlockCache::kNone);
    EXPECT_EQ(p, nullptr);
}

TEST(BlockCache, KeysOutsideTheRangeAreRefused) {
    BlockCache c;
    // The range is an exclusive upper bound: with 16, key 15 is accepted and 16 refused.
    ASSERT_TRUE(c.Init(4, 2, 16));
    uint8_t* p = nullptr;
    EXPECT_EQ(c.Acquire(16, &p), BlockCache::kNone);
    EXPECT_EQ(c.Acquire(0xFFFFFFFFu, &p), BlockCache::kNone);
    EXPECT_EQ(c.Acquire(15, &p), BlockCache::kFillIt);
}

TEST(BlockCache, GetBlockOfOutsideUsedBlocksIsNull) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 4, 0));
    uint8_t* b = Fill(c, 5);
    uint32_t key = 0;
    // Blocks are 16 bytes, so b + 15 is the last byte of this one and b + 16 the first byte past
    // it.
    EXPECT_EQ(c.GetBlockOf(b + 15, &key), b);
    EXPECT_EQ(key, 5u);
    // The next block was never handed out.
    EXPECT_EQ(c.GetBlockOf(b + 16, &key), nullptr);
    EXPECT_EQ(c.GetBlockOf(b - 1, &key), nullptr);
}

TEST(BlockCache, FailedFillIsFilledAgainNotHandedOut) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 2, 0));
    uint8_t* b = nullptr;
    ASSERT_EQ(c.Acquire(9, &b), BlockCache::kFillIt);
    c.MarkFailed(b);
    EXPECT_FALSE(c.IsValid(b));
    EXPECT_FALSE(c.PinIfKey(9, b));
    uint8_t* again = nullptr;
    // The failed block keeps its key, so the same block comes back to be filled, although the
    // second one is still unused.
    EXPECT_EQ(c.Acquire(9, &again), BlockCache::kFillIt);
    EXPECT_EQ(again, b);
    c.MarkFilled(again);
    EXPECT_TRUE(c.IsValid(b));
}

TEST(BlockCache, UsersStopAt254) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 1, 0));
    uint8_t* b = Fill(c, 1);
    // Starts at 1 because Fill already left one user on the block.
    for (int i = 1; i < BlockCache::kMaxUsers; ++i) ASSERT_TRUE(c.Pin(b));
    EXPECT_EQ(c.UseCount(b), BlockCache::kMaxUsers);
    EXPECT_FALSE(c.Pin(b));
    uint8_t* p = nullptr;
    // A hit would have to add a user, so a full count refuses the acquire even though the key is
    // cached.
    EXPECT_EQ(c.Acquire(1, &p), BlockCache::kNone);
    EXPECT_EQ(c.UseCount(b), BlockCache::kMaxUsers);
}

TEST(BlockCache, ResetEmptiesTheCache) {
    BlockCache c;
    ASSERT_TRUE(c.Init(4, 2, 0));
    Fill(c, 3);
    // Key 3 still has its user here, yet Reset succeeds and drops it. Shift 5 gives the 32-byte
    // blocks.
    ASSERT_TRUE(c.Reset(5, 3, 10));
    EXPECT_EQ(c.usedBlocks(), 0);
    EXPECT_EQ(c.blockSize(), 32u);
    uint8_t* p = nullptr;
    EXPECT_EQ(c.Acquire(3, &p), BlockCache::kFillIt);
    c.Free();
    c.Free();  // a freed cache may be freed again
    EXPECT_EQ(c.Acquire(3, &p), BlockCache::kNone);
}

// Random acquires and releases checked against a plain model: a list of
// (key, users) from least to most recently used.
TEST(BlockCache, BehavesLikeTheModel) {
    for (const uint32_t keyRange : {0u, 64u}) {
        SCOPED_TRACE(keyRange);
        constexpr uint16_t kCapacity = 8;
        BlockCache c;
        ASSERT_TRUE(c.Init(3, kCapacity, keyRange));
        struct Entry {
            uint32_t key;
            int users;
        };
        std::vector<Entry> model;
        // One entry per user, so a key acquired twice is listed twice and must be released twice.
        std::vector<std::pair<uint32_t, uint8_t*>> held;
        std::mt19937 rng(1234 + keyRange);
        for (int step = 0; step < 20000; ++step) {
            if (!held.empty() && rng() % 2 == 0) {
                const size_t i = rng() % held.size();
                // Releasing leaves the entry where it is in the model: recency changes on Acquire,
                // not on Unpin.
                c.Unpin(held[i].second);
                auto it = std::find_if(model.begin(), model.end(),
                                       [&](const Entry& e) { return e.key == held[i].first; });
                ASSERT_NE(it, model.end());
                --it->users;
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Forty keys compete for eight blocks, which forces recycling, and all lie below 64,
            // so neither key range refuses one.
            const uint32_t key = rng() % 40;
            uint8_t* b = nullptr;
            const auto r = c.Acquire(key, &b);
            auto it = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.key == key; });
            if (it != model.end()) {
                ASSERT_EQ(r, BlockCache::kHit) << "step " << step;
                ASSERT_EQ(KeyIn(b), key);
                // Copied first, because erase invalidates the iterator; pushing it at the back
                // makes it the most recent.
                Entry e = *it;
                ++e.users;
                model.erase(it);
                model.push_back(e);
            } else if (model.size() < kCapacity) {
                ASSERT_EQ(r, BlockCache::kFillIt) << "step " << step;
                model.push_back({key, 1});
            } else {
                // The list runs from oldest to newest, so the first entry without users is the
                // block due for recycling.
                auto victim = std::find_if(model.begin(), model.end(), [](const Entry& e) { return e.users == 0; });
                if (victim == model.end()) {
                    ASSERT_EQ(r, BlockCache::kNone) << "step " << step;
                    continue;
                }
                ASSERT_EQ(r, BlockCache::kFillIt) << "step " << step;
                // The recycled block still carries its former key until it is overwritten below,
                // which shows whose block was taken.
                ASSERT_EQ(KeyIn(b), victim->key) << "recycled the wrong block";
                model.erase(victim);
                model.push_back({key, 1});
            }
            if (r == BlockCache::kFillIt) {
                std::memcpy(b, &key, sizeof key);
                // Without this the next acquire of the key would report kBeingFilled, where the
                // model expects a hit.
                c.MarkFilled(b);
            }
            held.emplace_back(key, b);
        }
    }
}

}  // namespace
}  // namespace nav
