// Constants the route search, its restriction checks and the route's
// instructions must agree on.
#pragma once

#include <cstdint>

namespace nav {

// Minutes of tolerance of the time-window tests.
inline constexpr int kTimeArgument = 600;

// Turn codes seen from the other driving side.
inline constexpr uint8_t kMirrorTurn[12] = {0, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11};

}  // namespace nav
