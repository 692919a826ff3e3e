/*
 * Hands out pieces of one fixed block by moving a fill mark up and takes them back by moving it
 * down, so the last piece taken must be given back first.
 */
#include "nav/routing/mem_arena.h"

#include <new>

namespace nav {

namespace {
// Rounds up to a multiple of 4, so 5 becomes 8.
uint64_t Round4(int64_t n) { return (static_cast<uint64_t>(n) + 3) & ~uint64_t{3}; }
}  // namespace

MemArena::MemArena(uint32_t size, uint32_t blockSize) : blockSize_(blockSize) {
    base_.reset(new (std::nothrow) uint8_t[size]);
    size_ = base_ ? size : 0;
}

uint8_t* MemArena::Take(int64_t n) {
    if (!base_ || n <= 0) return nullptr;
    uint64_t r = Round4(n);
    if (r > size_ - used_) return nullptr;
    uint8_t* p = base_.get() + used_;
    used_ += static_cast<uint32_t>(r);
    return p;
}

void MemArena::Give(int64_t n) {
    if (n <= 0) return;
    uint64_t r = Round4(n);
    if (used_ >= r) used_ -= static_cast<uint32_t>(r);
}

}  // namespace nav
