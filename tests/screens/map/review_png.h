// Writes a 16-bit picture as an RGB PNG file, for the pictures the tests
// leave in review/ for a look.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "nav/ui/surface.h"

namespace nav::test {

inline void WritePng(const std::filesystem::path& file, const std::vector<uint16_t>& px, int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t k = 0; k < px.size(); ++k) {
        rgb[3 * k] = static_cast<uint8_t>(ExpandRed8(px[k]));
        rgb[3 * k + 1] = static_cast<uint8_t>(ExpandGreen8(px[k]));
        rgb[3 * k + 2] = static_cast<uint8_t>(ExpandBlue8(px[k]));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) << file;
}

}  // namespace nav::test
