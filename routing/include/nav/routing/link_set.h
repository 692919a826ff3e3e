// Sets of directed links: restriction exemptions of a route request, and
// the tail of an old route that a detour search must join again.
//
// Thread: a set is built by one thread and then only read; sharing holders
// keep it alive through the reference count.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

// The bits of one tile: bit 2 x index for direction 0x8000, 2 x index + 1
// for 0x4000, over the range of the tile's links in the set.
class TileLinkBits {
public:
    virtual ~TileLinkBits() = default;
    bool Prepare(uint32_t lowBit, uint32_t highBit) { return main_.SetRange(lowBit, highBit); }
    void Set(uint32_t bit) { main_.Set(bit); }
    bool Test(uint32_t bit) const { return main_.Test(bit); }

private:
    BitSet main_;
};

inline uint32_t LinkBitIndex(uint16_t linkWord) {
    return 2u * (linkWord & kLinkIndexMask) + ((linkWord & kDirEndToStart) ? 1u : 0u);
}

class LinkSet {
public:
    LinkSet() = default;
    virtual ~LinkSet();
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    // Replaces the contents with the directed links of the list. False when
    // memory ran out (the set is then empty).
    bool Build(std::span<const LinkRef> links);
    // Index of the link's tile key, or -1.
    int FindTile(const LinkRef& link);
    // 1 when the directed link (tile of `tile`, the given direction bits and
    // index) is in the set.
    int Contains(const LinkRef& tile, uint16_t directionBits, uint16_t linkIndex);
    int Contains(const LinkRef& link) { return Contains(link, link.direction(), link.index()); }
    void Clear();
    int TileCount() const { return static_cast<int>(keys_.size()); }

    // Shared holders (restriction exemptions and blocking restrictions).
    int32_t refCount = 0;
    void AddRef() { ++refCount; }
    // Drops one reference and deletes the set when the count falls below 1.
    static void Release(LinkSet* set);

private:
    int32_t cachedIndex_ = 0;
    std::vector<uint32_t> keys_;  // column in the low 16 bits, row in the high
    std::vector<std::unique_ptr<TileLinkBits>> bits_;
};

// The old route's remaining links: the first setCount form the set, the
// first tailCount are kept in driving order to complete a joined route.
class RouteTailSet final : public LinkSet {
public:
    bool Build(int setCount, int tailCount, std::span<const LinkRef> links);
    // The tail from the link on: empty when the set does not hold the link
    // or the link is not among the first setCount tail links.
    std::vector<LinkRef> TailFrom(const LinkRef& link);
    const std::vector<LinkRef>& tail() const { return tail_; }

private:
    int setCount_ = 0;
    std::vector<LinkRef> tail_;
};

// A restriction met by the search (the first one that blocked it), and the
// form in which a request names a restriction to waive on given links.
struct RestrictionHit {
    LinkRef hitLink;
    LinkRef targetLink;
    uint32_t entryWordA = 0;
    uint32_t entryWordB = 0;
    uint8_t entryCodes[4] = {0, 0, 0, 0};
    LinkSet* exemptLinks = nullptr;  // shared, counted; null from the search
};

}  // namespace nav
