// BMP pictures (point-of-interest icons, pictures of users): the headers,
// the colour table, plain rows of every depth and RLE4 / RLE8 runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media_inputs.h"
#include "nav/core/bmp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::BmpImage image;
    if (image.LoadBytes({data, size}) != 0) {
        if (image.Width() != 0 || image.Height() != 0 || !image.Pixels().empty()) std::abort();
        return 0;
    }
    const size_t count = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
    if (image.Width() <= 0 || image.Height() <= 0 || image.Pixels().size() != count) std::abort();
    const std::vector<uint16_t> rgb = image.ToRgb565();
    if (rgb.size() != count) std::abort();
    nav::fuzz::TouchEnds(rgb.data(), rgb.size());
    return 0;
}
