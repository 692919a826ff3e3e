/*
 * Keeps a fixed pool of equal-sized memory blocks, each tied to one key, and reuses the least
 * recently acquired block that has no user. Acquire finds a key through an optional presence
 * bitmap and a key-sorted index, or claims a block for it. A caller told to fill a block must end
 * with MarkFilled, which leaves it as the first user, or with MarkFailed; users let go with Unpin.
 * No method takes a lock, so calls from several threads must be serialised by the callers.
 */
#include "nav/mapdb/block_cache.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "nav/core/check.h"

namespace nav {

// A block count of 0 succeeds but gives a cache whose Acquire always returns kNone. A failure
// leaves the cache freed and uninitialised, not half built.
bool BlockCache::Init(uint8_t shift, uint32_t blockCount, uint32_t keyRange) {
    Free();
    if (shift >= 32) return false;
    blockSize_ = uint32_t{1} << shift;
    shift_ = shift;
    // 0xFFFF is the "no block" mark of every index, so it cannot be a count.
    capacity_ = static_cast<uint16_t>(std::min<uint32_t>(blockCount, 0xFFFE));
    used_ = 0;
    keyRange_ = keyRange == 0 ? 0xFFFFFFFFu : keyRange;
    const size_t bytes = size_t{capacity_} * blockSize_;
    if (bytes > 0) {
        memory_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!memory_) {
            Free();
            return false;
        }
    }
    try {
        keys_.assign(capacity_, 0);
        useCounts_.assign(capacity_, 0);
        valid_.assign(capacity_, 0);
        prev_.assign(capacity_, kNoBlock);
        next_.assign(capacity_, kNoBlock);
        sorted_.assign(capacity_, kNoBlock);
        // One bit per key: a range of 100 gives 13 bytes, enough for keys 0 to 103. With a range
        // of 0 the map stays empty and lookups rely on the binary search alone.
        if (keyRange != 0) keyBits_.assign(size_t{keyRange} / 8 + 1, 0);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    leastRecent_ = kNoBlock;
    mostRecent_ = kNoBlock;
    initialised_ = true;
    return true;
}

bool BlockCache::Reset(uint8_t shift, uint32_t blockCount, uint32_t keyRange) {
    Free();
    return Init(shift, blockCount, keyRange);
}

void BlockCache::Free() {
    memory_.reset();
    keys_ = {};
    useCounts_ = {};
    valid_ = {};
    prev_ = {};
    next_ = {};
    sorted_ = {};
    keyBits_ = {};
    shift_ = 0;
    blockSize_ = 0;
    capacity_ = 0;
    used_ = 0;
    keyRange_ = 0;
    leastRecent_ = kNoBlock;
    mostRecent_ = kNoBlock;
    initialised_ = false;
}

bool BlockCache::HasBit(uint32_t key) const {
    return (keyBits_[key >> 3] >> (key & 7)) & 1;
}

void BlockCache::SetBit(uint32_t key, bool on) {
    if (keyBits_.empty()) return;
    const uint8_t mask = static_cast<uint8_t>(1u << (key & 7));
    if (on) {
        keyBits_[key >> 3] |= mask;
    } else {
        keyBits_[key >> 3] &= static_cast<uint8_t>(~mask);
    }
}

// Returns the position in sorted_, not the block number; positions stay below 0xFFFE, so none can
// be mistaken for kNoBlock. A clear bit in the map ends the lookup without a search.
uint16_t BlockCache::FindKey(uint32_t key) const {
    if (used_ == 0) return kNoBlock;
    if (!keyBits_.empty() && !HasBit(key)) return kNoBlock;
    int lo = 0;
    int hi = used_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint32_t k = keys_[sorted_[mid]];
        if (k == key) return static_cast<uint16_t>(mid);
        if (k < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return kNoBlock;
}

BlockCache::AcquireResult BlockCache::Acquire(uint32_t key, uint8_t** block) {
    *block = nullptr;
    // Keys beyond the range have no bit in the map; refuse them rather
    // than read or write past it.
    if (!initialised_ || (!keyBits_.empty() && key >= keyRange_)) return kNone;
    const uint16_t pos = FindKey(key);
    if (pos != kNoBlock) {
        const uint16_t b = sorted_[pos];
        uint8_t& count = useCounts_[b];
        AcquireResult result;
        // The caller gets the address but no hold on the block: the count stays at kFilling until
        // the filler reports.
        if (count == kFilling) {
            result = kBeingFilled;
        } else if (!valid_[b]) {
            // An earlier fill failed: nobody uses the block, fill it again.
            count = kFilling;
            result = kFillIt;
        } else if (count >= kMaxUsers) {
            return kNone;
        } else {
            ++count;
            result = kHit;
        }
        Touch(b);
        *block = BlockStart(b);
        return result;
    }
    uint8_t* p = TakeBlock(key);
    if (!p) return kNone;
    *block = p;
    return kFillIt;
}

uint8_t* BlockCache::TakeBlock(uint32_t key) {
    if (used_ < capacity_) {
        const uint16_t b = used_++;
        keys_[b] = key;
        useCounts_[b] = kFilling;
        valid_[b] = 0;
        prev_[b] = mostRecent_;
        next_[b] = kNoBlock;
        if (mostRecent_ != kNoBlock) next_[mostRecent_] = b;
        mostRecent_ = b;
        if (leastRecent_ == kNoBlock) leastRecent_ = b;
        SetBit(key, true);
        sorted_[b] = b;
        Resort(static_cast<uint16_t>(used_ - 1), b);
        return BlockStart(b);
    }
    uint16_t b = leastRecent_;
    while (b != kNoBlock && useCounts_[b] != 0) b = next_[b];
    if (b == kNoBlock) return nullptr;
    // The old key must be looked up while its bit is set and keys_ still holds it; afterwards
    // FindKey could not give the position that Resort needs.
    const uint16_t pos = FindKey(keys_[b]);
    NAV_CHECK(pos != kNoBlock);
    SetBit(keys_[b], false);
    keys_[b] = key;
    Touch(b);
    SetBit(key, true);
    Resort(pos, b);
    useCounts_[b] = kFilling;
    valid_[b] = 0;
    return BlockStart(b);
}

// Moves the block to the most recent end of the list. Without the early return, a block already at
// that end would be linked to itself.
void BlockCache::Touch(uint16_t b) {
    if (b == mostRecent_) return;
    const uint16_t p = prev_[b];
    const uint16_t n = next_[b];
    if (p != kNoBlock) next_[p] = n;
    if (n != kNoBlock) prev_[n] = p;
    if (b == leastRecent_) leastRecent_ = n;
    prev_[b] = mostRecent_;
    next_[b] = kNoBlock;
    if (mostRecent_ != kNoBlock) next_[mostRecent_] = b;
    mostRecent_ = b;
}

// Restores key order when only the entry at pos has changed; the others must already be sorted.
// With keys 10, 20, 30, 40 and the last changed to 15, the search stops at position 1, two entries
// move up and the order becomes 10, 15, 20, 30.
void BlockCache::Resort(uint16_t pos, uint16_t b) {
    const uint32_t k = keys_[b];
    const int p = pos;
    const int last = used_ - 1;
    if (p > 0 && k < keys_[sorted_[p - 1]]) {
        // First position in 0..p-1 whose key is above k.
        int lo = 0;
        int hi = p - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (keys_[sorted_[mid]] > k) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        for (int i = p; i > lo; --i) sorted_[i] = sorted_[i - 1];
        sorted_[lo] = b;
        return;
    }
    if (p == last || keys_[sorted_[p + 1]] >= k) return;
    // Last position in p+1..last whose key is below k.
    int lo = p + 1;
    int hi = last;
    while (lo < hi) {
        // Rounding up is needed because lo = mid keeps mid: with lo 1 and hi 2, rounding down
        // would give 1 again and never end.
        const int mid = (lo + hi + 1) / 2;
        if (keys_[sorted_[mid]] < k) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    for (int i = p; i < lo; ++i) sorted_[i] = sorted_[i + 1];
    sorted_[lo] = b;
}

// Accepts an address anywhere inside a block: with 4096-byte blocks, offset 5000 gives block 1.
// Blocks not yet handed out give kNoBlock.
uint16_t BlockCache::BlockIndex(const uint8_t* p) const {
    if (!memory_ || p == nullptr) return kNoBlock;
    const auto base = reinterpret_cast<uintptr_t>(memory_.get());
    const auto at = reinterpret_cast<uintptr_t>(p);
    if (at < base) return kNoBlock;
    const uintptr_t b = (at - base) >> shift_;
    if (b >= used_) return kNoBlock;
    return static_cast<uint16_t>(b);
}

void BlockCache::MarkFilled(const uint8_t* p) {
    const uint16_t b = BlockIndex(p);
    NAV_CHECK(b != kNoBlock && useCounts_[b] == kFilling);
    useCounts_[b] = 1;
    valid_[b] = 1;
}

// The block keeps its key and its place in the index, so the next Acquire of that key is told to
// fill it again; having no users, it can also be evicted.
void BlockCache::MarkFailed(const uint8_t* p) {
    const uint16_t b = BlockIndex(p);
    NAV_CHECK(b != kNoBlock && useCounts_[b] == kFilling);
    useCounts_[b] = 0;
    valid_[b] = 0;
}

bool BlockCache::IsFilling(const uint8_t* p) const {
    const uint16_t b = BlockIndex(p);
    return b != kNoBlock && useCounts_[b] == kFilling;
}

bool BlockCache::IsValid(const uint8_t* p) const {
    const uint16_t b = BlockIndex(p);
    return b != kNoBlock && valid_[b] && useCounts_[b] != kFilling;
}

// Serves a caller that kept a pointer without a hold: the block may since have been given to
// another key, so the key is compared before a user is added.
bool BlockCache::PinIfKey(uint32_t key, const uint8_t* p) {
    const uint16_t b = BlockIndex(p);
    if (b == kNoBlock || keys_[b] != key || !valid_[b]) return false;
    uint8_t& count = useCounts_[b];
    if (count == kFilling || count >= kMaxUsers) return false;
    ++count;
    return true;
}

bool BlockCache::Pin(const uint8_t* p) {
    const uint16_t b = BlockIndex(p);
    NAV_CHECK(b != kNoBlock);
    uint8_t& count = useCounts_[b];
    if (count == kFilling || count >= kMaxUsers) return false;
    ++count;
    return true;
}

// At 0 users the data stays and a later Acquire can still hit it; the block merely becomes open to
// eviction.
void BlockCache::Unpin(const uint8_t* p) {
    const uint16_t b = BlockIndex(p);
    NAV_CHECK(b != kNoBlock);
    uint8_t& count = useCounts_[b];
    NAV_CHECK_MSG(count != 0 && count != kFilling, "unpin of a block without users");
    --count;
}

uint8_t* BlockCache::GetBlockOf(const uint8_t* p, uint32_t* key) const {
    const uint16_t b = BlockIndex(p);
    if (b == kNoBlock) return nullptr;
    if (key) *key = keys_[b];
    return BlockStart(b);
}

uint8_t BlockCache::UseCount(const uint8_t* p) const {
    const uint16_t b = BlockIndex(p);
    return b == kNoBlock ? 0 : useCounts_[b];
}

}  // namespace nav
