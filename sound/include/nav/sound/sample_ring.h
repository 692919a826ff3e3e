// One channel of the sound output: a byte ring of samples with one writer
// thread and the playback thread as its reader.
//
// Both ends take the ring's lock only to read and to move the positions
// and copy outside it, so a writer and the reader work at the same time.
// A flush asked for while the reader copies takes effect when that read
// ends (the read then answers 0), so the bytes it copies are never handed
// to a writer before the reader has let go of them.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/platform/sync.h"

namespace nav {

class SampleRing final {
public:
    // Holds up to size bytes (its capacity is size + 1: one byte always
    // stays free).
    explicit SampleRing(uint32_t size);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    // All or nothing: the length when there was room for every byte,
    // otherwise 0 and nothing is taken.
    uint32_t Write(const void* bytes, uint32_t length);
    // Up to n bytes; 0 while the ring is held or empty.
    uint32_t Read(void* dest, uint32_t n);
    // Drops everything buffered.
    void Flush();
    // Held: reads answer 0 and the samples stay buffered.
    void SetHeld(bool held);

    uint32_t capacity() const { return capacity_; }
    uint32_t filled();

    // Mixing values, guarded by the sound output's lock.
    int32_t gain = 100;
    uint8_t priority = 0;

private:
    std::unique_ptr<uint8_t[]> data_;
    const uint32_t capacity_;
    platform::CriticalSection lock_;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    bool enabled_ = true;
    bool reading_ = false;
    bool flushPending_ = false;
    uint32_t flushTo_ = 0;
};

}  // namespace nav
