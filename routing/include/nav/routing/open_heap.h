// The open list of one search direction: a binary heap of entry pointers
// over a pool allocated once; entries are copied in, never allocated.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/mapdb/tile_grid.h"

namespace nav {

struct SearchEntry {
    uint32_t g = 0;           // cost from the start to the end of this link
    uint32_t f = 0;           // g + estimate; 0xFFFFFFFF after overflow
    uint32_t timeUnits = 0;
    uint32_t distance = 0;    // metres from the start to the end of this link
    int16_t tileX = 0;
    int16_t tileY = 0;
    int32_t tileNumber = -1;
    uint16_t link = 0;        // index and direction bits
    uint16_t arrivalCode = 0xFFFF;
    uint16_t turnPath = 0;
    uint16_t turnPathKey = 0;
    uint8_t flags = 0;
    uint8_t restrictionState = 0;
};

// Entry flag bits.
inline constexpr uint8_t kEntryAllowed = 0x01;
inline constexpr uint8_t kEntryAccess = 0x02;
inline constexpr uint8_t kEntryAgainstSign = 0x10;
inline constexpr uint8_t kEntryAlongSign = 0x20;
inline constexpr uint8_t kEntryAgainstSignLow = 0x40;
inline constexpr uint8_t kEntryAlongSignLow = 0x80;

inline constexpr uint32_t kHeapCapacity = 0x8000;
inline constexpr uint32_t kOverflowCost = 0xFFFFFFFFu;

class OpenHeap final {
public:
    OpenHeap() = default;
    OpenHeap(const OpenHeap&) = delete;
    OpenHeap& operator=(const OpenHeap&) = delete;

    // Allocates the pool and the pointer array once. 0 or -104.
    int Open(uint32_t capacity);
    // 0, or -202 when full.
    int Push(const SearchEntry& e);
    // 0, or -201 when empty. The entry is copied out.
    int Pop(SearchEntry* out);
    void Clear() { count_ = 0; }
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    const SearchEntry& Top() const { return *slots_[0]; }

private:
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    std::unique_ptr<SearchEntry*[]> slots_;
    std::unique_ptr<SearchEntry[]> pool_;
};

}  // namespace nav
