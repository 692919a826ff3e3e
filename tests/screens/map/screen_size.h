// A screen size in pixels, the parameter of the tests run on each size.
#pragma once

#include <cstdint>

namespace nav::test {

struct ScreenSize {
    int32_t w, h;
};

}  // namespace nav::test
