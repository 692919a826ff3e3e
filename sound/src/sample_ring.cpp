/*
 * Passes bytes from a writer to a reader, copying them outside the lock and taking it just to read
 * or move the positions. This suits one writer and one reader at a time, since each relies on the
 * position it started from. A flush that meets a read in progress is left for that read to carry
 * out.
 */
#include "nav/sound/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace nav {

// One byte stays unused, so equal positions mean empty and never full.
SampleRing::SampleRing(uint32_t size)
    : data_(std::make_unique<uint8_t[]>(size + 1u)), capacity_(size + 1u) {}

uint32_t SampleRing::filled() {
    platform::CsLock lk(lock_);
    return (write_ + capacity_ - read_) % capacity_;
}

uint32_t SampleRing::Write(const void* bytes, uint32_t length) {
    uint32_t r, w;
    {
        platform::CsLock lk(lock_);
        r = read_;
        w = write_;
    }
    const uint32_t used = (w + capacity_ - r) % capacity_;
    if (capacity_ - 1 - used < length) return 0;
    const auto* src = static_cast<const uint8_t*>(bytes);
    const uint32_t first = std::min(length, capacity_ - w);
    std::memcpy(data_.get() + w, src, first);
    std::memcpy(data_.get(), src + first, length - first);
    platform::CsLock lk(lock_);
    write_ = (w + length) % capacity_;
    return length;
}

uint32_t SampleRing::Read(void* dest, uint32_t n) {
    uint32_t r, w;
    {
        platform::CsLock lk(lock_);
        if (!enabled_) return 0;
        r = read_;
        w = write_;
        reading_ = true;
    }
    n = std::min(n, (w + capacity_ - r) % capacity_);
    auto* out = static_cast<uint8_t*>(dest);
    const uint32_t first = std::min(n, capacity_ - r);
    std::memcpy(out, data_.get() + r, first);
    std::memcpy(out + first, data_.get(), n - first);
    platform::CsLock lk(lock_);
    reading_ = false;
    // A flush came during the copy: the copied bytes are disowned and reading resumes where the
    // writer stood at the flush, so later samples survive.
    if (flushPending_) {
        flushPending_ = false;
        read_ = flushTo_;
        return 0;
    }
    read_ = (r + n) % capacity_;
    return n;
}

void SampleRing::Flush() {
    platform::CsLock lk(lock_);
    if (reading_) {
        flushPending_ = true;
        flushTo_ = write_;
    } else {
        read_ = write_;
    }
}

void SampleRing::SetHeld(bool held) {
    platform::CsLock lk(lock_);
    enabled_ = !held;
}

}  // namespace nav
