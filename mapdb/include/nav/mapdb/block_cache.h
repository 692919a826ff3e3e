// A cache of up to 65534 fixed-size blocks (2^shift bytes each) handed out
// by a 32-bit key, with per-block use counts and least-recently-used
// recycling of blocks nobody uses.
//
// Thread: none of its own. The owner calls every operation under its own
// lock and fills a block outside it; the "being filled" state (use count
// 255) tells other threads to wait for the filler.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace nav {

class BlockCache final {
public:
    static constexpr uint16_t kNoBlock = 0xFFFF;
    static constexpr uint8_t kFilling = 255;
    static constexpr uint8_t kMaxUsers = 254;

    enum AcquireResult : int {
        kHit = 0,        // cached and valid; one user added
        kBeingFilled = 1,  // another thread fills it; no user added
        kFillIt = 2,     // block taken for the key, marked being filled
        kNone = -1,      // every block has users (or the key is out of range)
    };

    BlockCache() = default;
    ~BlockCache() { Free(); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // keyRange 0 means any 32-bit key and no key bit map. False when the
    // memory cannot be had or the shift is not below 32.
    bool Init(uint8_t shift, uint32_t blockCount, uint32_t keyRange);
    bool Reset(uint8_t shift, uint32_t blockCount, uint32_t keyRange);
    void Free();

    AcquireResult Acquire(uint32_t key, uint8_t** block);
    // The filler becomes the one user of its block.
    void MarkFilled(const uint8_t* p);
    // The filler could not fill its block: the block keeps its key but is
    // not valid; the next Acquire of the key hands it out to be filled
    // again, and waiters find PinIfKey false. The filler's use ends.
    void MarkFailed(const uint8_t* p);
    bool IsFilling(const uint8_t* p) const;
    // Adds a user only when the block holds that key with valid bytes.
    bool PinIfKey(uint32_t key, const uint8_t* p);
    // False when the block already has the most users it can count.
    bool Pin(const uint8_t* p);
    void Unpin(const uint8_t* p);
    // The start of the block that holds p, or null when p lies outside
    // the used blocks; key gets the block's key.
    uint8_t* GetBlockOf(const uint8_t* p, uint32_t* key) const;
    // True when the block holding p has valid bytes for its key.
    bool IsValid(const uint8_t* p) const;

    uint8_t shift() const { return shift_; }
    uint32_t blockSize() const { return blockSize_; }
    uint16_t capacity() const { return capacity_; }
    uint16_t usedBlocks() const { return used_; }
    uint32_t keyRange() const { return keyRange_; }
    bool initialised() const { return initialised_; }
    // Users of the block holding p (255 = being filled); for tests.
    uint8_t UseCount(const uint8_t* p) const;

private:
    uint16_t BlockIndex(const uint8_t* p) const;
    uint8_t* BlockStart(uint16_t b) const { return memory_.get() + size_t(b) * blockSize_; }
    uint16_t FindKey(uint32_t key) const;
    uint8_t* TakeBlock(uint32_t key);
    void Touch(uint16_t b);
    void Resort(uint16_t pos, uint16_t b);
    bool HasBit(uint32_t key) const;
    void SetBit(uint32_t key, bool on);

    uint8_t shift_ = 0;
    uint32_t blockSize_ = 0;
    uint16_t capacity_ = 0;
    uint16_t used_ = 0;
    uint32_t keyRange_ = 0;
    bool initialised_ = false;
    std::unique_ptr<uint8_t[]> memory_;
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> useCounts_;
    std::vector<uint8_t> valid_;
    uint16_t leastRecent_ = kNoBlock;
    uint16_t mostRecent_ = kNoBlock;
    std::vector<uint16_t> prev_;
    std::vector<uint16_t> next_;
    std::vector<uint16_t> sorted_;
    std::vector<uint8_t> keyBits_;
};

}  // namespace nav
