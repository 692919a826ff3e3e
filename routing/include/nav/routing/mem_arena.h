// A fixed block of memory handed out front to back, for the route search's
// node tables. Two exist where the platform allows: 8 MB (whole tables) and
// 16 MB (code arenas in blocks of 8 MB).
//
// No lock: only one route search holds arena memory at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nav {

class MemArena final {
public:
    static constexpr uint32_t kSmallSize = 0x800000;
    static constexpr uint32_t kLargeSize = 0x1000000;
    static constexpr uint32_t kLargeBlockSize = 0x800000;

    // Reserves the memory; base() stays null when it cannot be had.
    MemArena(uint32_t size, uint32_t blockSize);
    MemArena(const MemArena&) = delete;
    MemArena& operator=(const MemArena&) = delete;

    // base + used, with n rounded up to a multiple of 4 added to used when
    // that fits; null when it does not, for a null base or n <= 0.
    uint8_t* Take(int64_t n);
    // Gives n (rounded as in Take) back when used is at least that large.
    void Give(int64_t n);

    uint8_t* base() const { return base_.get(); }
    uint32_t size() const { return size_; }
    uint32_t used() const { return used_; }
    uint32_t blockSize() const { return blockSize_; }

private:
    std::unique_ptr<uint8_t[]> base_;
    uint32_t size_ = 0;
    uint32_t used_ = 0;
    uint32_t blockSize_ = 0;
};

}  // namespace nav
