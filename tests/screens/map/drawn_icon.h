// An icon a painter under test was asked to draw: its style and its place.
#pragma once

#include "nav/render/map_painter.h"
#include "nav/ui/surface.h"

namespace nav::test {

struct Icon {
    MapIconStyle style;
    PixelPoint at;
};

}  // namespace nav::test
