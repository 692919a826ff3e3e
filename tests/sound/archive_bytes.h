// Words of the voice archives the sound tests read back byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nav::test {

// The little-endian 32-bit word at byte `at`.
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

}  // namespace nav::test
