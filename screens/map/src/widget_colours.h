// Colours the widget parts drawn from explicit inputs share.
#pragma once

#include <cstdint>

#include "nav/ui/surface.h"

namespace nav {

inline const uint16_t kBlack = PackRgb565(0, 0, 0);
inline const uint16_t kRed = PackRgb565(255, 0, 0);

}  // namespace nav
