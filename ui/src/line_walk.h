// The Bresenham walk shared by the one-pixel, thick and textured lines.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace nav::detail {

inline int32_t LineSign(int32_t v) { return (v > 0) - (v < 0); }

// Bresenham walk of a segment already clipped to the view; calls
// step(x, y, xMajor) for every pixel, both ends included.
template <typename Step>
void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Step step) {
    int32_t adx = std::abs(x2 - x1);
    int32_t ady = std::abs(y2 - y1);
    if (ady < adx) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int32_t ystep = LineSign(y2 - y1);
        int32_t err = 2 * ady - adx;
        for (int32_t x = x1, y = y1; x <= x2; ++x) {
            step(x, y, true);
            if (err > 0) {
                y += ystep;
                err += 2 * ady - 2 * adx;
            } else {
                err += 2 * ady;
            }
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int32_t xstep = LineSign(x2 - x1);
        int32_t err = 2 * adx - ady;
        for (int32_t y = y1, x = x1; y <= y2; ++y) {
            step(x, y, false);
            if (err > 0) {
                x += xstep;
                err += 2 * adx - 2 * ady;
            } else {
                err += 2 * adx;
            }
        }
    }
}


}  // namespace nav::detail
