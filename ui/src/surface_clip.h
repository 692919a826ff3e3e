// Clipping of blocks to a surface, as the copies and the blends do it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nav {

// Visible length of a run of `size` starting at `pos` along an axis of
// `extent`: cut at the far edge, and at 0 for a negative start.
inline int32_t VisibleLength(int32_t pos, int32_t size, int32_t extent) {
    if (int64_t{pos} + size > extent) return extent - std::max(pos, 0);
    return size + std::min(pos, 0);
}

}  // namespace nav
