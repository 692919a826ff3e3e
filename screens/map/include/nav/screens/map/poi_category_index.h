// What the map screen asks of a point-of-interest category index: the
// items (one map icon each, the item's value naming its frame), the keys
// by category code, their item ranges and their parent keys.
//
// The category index itself is read by the search side; the map screen
// holds it through this interface (not owned), so the styles work with
// any index, or with none (no point-of-interest icons at all).
#pragma once

#include <cstdint>
#include <span>

namespace nav {

inline constexpr uint16_t kNoCategoryKey = 0xFFFF;

class PoiCategoryIndex {
public:
    virtual ~PoiCategoryIndex() = default;

    // The number of items.
    virtual int32_t ItemCount() const = 0;
    // The item's value; kNoCategoryKey beyond the items.
    virtual uint16_t GetItem(int32_t item) const = 0;
    // The key index of a category code; kNoCategoryKey when it is not a key.
    virtual uint16_t FindKey(int32_t code) const = 0;
    // 0 with the key's item count and first item number; negative for a
    // key index beyond the keys.
    virtual int GetItemRange(uint16_t key, int32_t& count, int32_t& first) const = 0;
    // The key index of the key's parent; kNoCategoryKey for a key without
    // one and for a key index beyond the keys.
    virtual uint16_t GetParentIndex(uint16_t key) const = 0;
    // The category code of a key index; kNoCategoryKey beyond the keys (and
    // for an index that cannot name its codes).
    virtual uint16_t KeyCode(uint16_t key) const {
        (void)key;
        return kNoCategoryKey;
    }
};

// The parent rule of an index whose parent table holds one u16 per key:
// kNoCategoryKey for a key index not below the key count (or beyond the
// table), else the table's entry.
inline uint16_t ParentKeyIndex(std::span<const uint16_t> parents, uint32_t keyCount, uint32_t key) {
    if (key >= keyCount || key >= parents.size()) return kNoCategoryKey;
    return parents[key];
}

}  // namespace nav
