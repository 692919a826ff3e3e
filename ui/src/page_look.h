// The font, grey and screen test the pages and their lists share.
#pragma once

#include <cstdint>

#include "nav/ui/toolkit.h"

namespace nav {

inline constexpr const char* kBold = "VERA_SANS_B";
inline constexpr uint16_t kSilver565 = 0xC618;

// The 800-pixel-wide screen, whose pages take larger fonts and cells.
inline bool Wide() { return gScreenWidth == 800; }

}  // namespace nav
