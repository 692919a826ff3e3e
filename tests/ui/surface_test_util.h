// A tiny pixel buffer with a surface over it, and pictures of it as text
// rows ('.' for 0, '#' for any other pixel) for golden comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/ui/surface.h"

namespace nav::test {

struct Canvas {
    int32_t w, h;
    std::vector<uint16_t> buffer;
    Surface surface;

    Canvas(int32_t width, int32_t height) : w(width), h(height), buffer(size_t(width) * height) {
        surface.Attach(nullptr, buffer.data(), width, height, width * 2, 0, 0);
    }
    uint16_t At(int32_t x, int32_t y) const { return buffer[size_t(y) * w + x]; }
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < h; ++y) {
            std::string row;
            for (int32_t x = 0; x < w; ++x) row += At(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    int Count() const {
        int n = 0;
        for (uint16_t p : buffer) n += p != 0;
        return n;
    }
};

using Rows = std::vector<std::string>;

// The colour the surface tests draw with: white, '#' in the pictures.
inline constexpr uint16_t kInk = 0xFFFF;

}  // namespace nav::test
