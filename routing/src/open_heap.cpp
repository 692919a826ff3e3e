/*
 * Fixed-capacity min-heap of search entries ordered by f. Sifting swaps pointers into a pool
 * allocated by Open, so an entry is copied only on its way in and out, and Push refuses entries
 * beyond the capacity.
 */
#include "nav/routing/open_heap.h"

#include <new>
#include <utility>

#include "nav/routing/node_table.h"
#include "nav/routing/search_params.h"

namespace nav {

int OpenHeap::Open(uint32_t capacity) {
    slots_.reset(new (std::nothrow) SearchEntry*[capacity]);
    pool_.reset(new (std::nothrow) SearchEntry[capacity]);
    if (!slots_ || !pool_) {
        slots_.reset();
        pool_.reset();
        capacity_ = count_ = 0;
        return kRouteNoMemory;
    }
    // Each slot owns one pool entry for the heap's whole life.
    for (uint32_t i = 0; i < capacity; ++i) slots_[i] = &pool_[i];
    capacity_ = capacity;
    count_ = 0;
    return 0;
}

int OpenHeap::Push(const SearchEntry& e) {
    if (count_ >= capacity_) return kRouteHeapFull;
    uint32_t i = count_++;
    *slots_[i] = e;
    while (i > 0) {
        // With zero-based slots, the parent of slot 5 is ((5 + 1) >> 1) - 1 = 2.
        uint32_t parent = ((i + 1) >> 1) - 1;
        if (!(slots_[i]->f < slots_[parent]->f)) break;
        std::swap(slots_[i], slots_[parent]);
        i = parent;
    }
    return 0;
}

int OpenHeap::Pop(SearchEntry* out) {
    if (count_ == 0) return kRouteNoRoute;
    // The top's pool entry moves just past the shrunken heap, where the next Push overwrites it.
    std::swap(slots_[0], slots_[count_ - 1]);
    *out = *slots_[count_ - 1];
    --count_;
    uint32_t i = 0;
    for (;;) {
        uint32_t left = 2 * i + 1, right = left + 1;
        if (left >= count_) break;
        uint32_t child = left;
        if (right < count_ && slots_[right]->f <= slots_[left]->f) child = right;
        if (slots_[child]->f >= slots_[i]->f) break;
        std::swap(slots_[i], slots_[child]);
        i = child;
    }
    return 0;
}

}  // namespace nav
