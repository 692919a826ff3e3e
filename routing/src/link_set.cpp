/*
 * Answers whether a directed link belongs to a given list, using a sorted array of tile keys and a
 * parallel array of link bits, one entry per tile. A lookup finds the tile first, from the index
 * the last lookup left or by binary search, then tests one bit. Lookups therefore write to the set
 * object, though its contents stay the same. The route tail also keeps the links in driving order,
 * so that a hit can be turned into the rest of the route.
 */
#include "nav/routing/link_set.h"

#include <algorithm>
#include <new>

namespace nav {

namespace {

// The casts to 16 bits keep a negative column out of the row half: column -1, row 2 gives
// 0x0002FFFF.
uint32_t TileKey(const LinkRef& r) {
    return static_cast<uint16_t>(r.column) | (uint32_t{static_cast<uint16_t>(r.row)} << 16);
}

}  // namespace

LinkSet::~LinkSet() = default;

void LinkSet::Release(LinkSet* set) {
    if (!set) return;
    if (--set->refCount < 1) delete set;
}

void LinkSet::Clear() {
    keys_.clear();
    bits_.clear();
    cachedIndex_ = 0;
}

bool LinkSet::Build(std::span<const LinkRef> links) {
    Clear();
    try {
        for (const LinkRef& l : links) keys_.push_back(TileKey(l));
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        // Starts inverted, so the first link sets both ends: bits 5 and 9 give the range 5 to 9.
        struct Range {
            uint32_t low = 0xFFFFFFFFu;
            uint32_t high = 0;
        };
        std::vector<Range> range(keys_.size());
        for (const LinkRef& l : links) {
            size_t k = std::lower_bound(keys_.begin(), keys_.end(), TileKey(l)) - keys_.begin();
            uint32_t bit = LinkBitIndex(l.word);
            range[k].low = std::min(range[k].low, bit);
            range[k].high = std::max(range[k].high, bit);
        }
        for (size_t k = 0; k < keys_.size(); ++k) {
            bits_.push_back(std::make_unique<TileLinkBits>());
            if (!bits_.back()->Prepare(range[k].low, range[k].high)) {
                Clear();
                return false;
            }
        }
        for (const LinkRef& l : links) {
            size_t k = std::lower_bound(keys_.begin(), keys_.end(), TileKey(l)) - keys_.begin();
            bits_[k]->Set(LinkBitIndex(l.word));
        }
    } catch (const std::bad_alloc&) {
        // keys_ may already be longer than bits_ here; left so, a lookup could index past the
        // bits.
        Clear();
        return false;
    }
    return true;
}

int LinkSet::FindTile(const LinkRef& link) {
    uint32_t key = TileKey(link);
    if (cachedIndex_ >= 0 && static_cast<size_t>(cachedIndex_) < keys_.size() &&
        keys_[cachedIndex_] == key)
        return cachedIndex_;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || *it != key) {
        cachedIndex_ = -1;
        return -1;
    }
    cachedIndex_ = static_cast<int32_t>(it - keys_.begin());
    return cachedIndex_;
}

int LinkSet::Contains(const LinkRef& tile, uint16_t directionBits, uint16_t linkIndex) {
    int k = FindTile(tile);
    if (k < 0) return 0;
    uint16_t word = static_cast<uint16_t>((directionBits & kDirMask) | (linkIndex & kLinkIndexMask));
    return bits_[k]->Test(LinkBitIndex(word)) ? 1 : 0;
}

// Set and tail are both clamped prefixes of links: counts 5 and 20 over 8 links give a set of 5
// and a tail of 8.
bool RouteTailSet::Build(int setCount, int tailCount, std::span<const LinkRef> links) {
    int n = static_cast<int>(links.size());
    setCount = std::clamp(setCount, 0, n);
    tailCount = std::clamp(tailCount, 0, n);
    tail_.clear();
    setCount_ = 0;
    if (!LinkSet::Build(links.first(static_cast<size_t>(setCount)))) return false;
    try {
        tail_.assign(links.begin(), links.begin() + tailCount);
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    setCount_ = setCount;
    return true;
}

// The set rejects a foreign link without a scan. A link in the set but beyond a shorter tail
// yields an empty result, and of duplicates the first counts.
std::vector<LinkRef> RouteTailSet::TailFrom(const LinkRef& link) {
    if (!Contains(link)) return {};
    size_t limit = std::min(static_cast<size_t>(setCount_), tail_.size());
    for (size_t i = 0; i < limit; ++i) {
        if (LinkRefEqual(tail_[i], link)) {
            try {
                return std::vector<LinkRef>(tail_.begin() + static_cast<ptrdiff_t>(i), tail_.end());
            } catch (const std::bad_alloc&) {
                return {};
            }
        }
    }
    return {};
}

}  // namespace nav
