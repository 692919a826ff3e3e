// Little-endian words of the display sections' blocks, read in place.
#pragma once

#include <cstdint>

namespace nav {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace nav
