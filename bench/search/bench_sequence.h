// A fixed linear congruential sequence, so every run of a benchmark
// generates the same names.
#pragma once

#include <cstdint>

namespace nav::bench {

class Sequence {
public:
    explicit Sequence(uint64_t seed) : state_(seed) {}
    uint32_t Next(uint32_t below) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state_ >> 33) % below);
    }

private:
    uint64_t state_;
};

}  // namespace nav::bench
