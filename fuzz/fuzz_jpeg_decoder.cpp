// JPEG pictures (the start-up logo, photos of points of interest) through
// the decoder's stream entry, as the files are read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media_inputs.h"
#include "nav/ui/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    int32_t width = -1;
    int32_t height = -1;
    std::string why;
    const std::unique_ptr<uint16_t[]> pixels = nav::DecodeJpegStream(stream, width, height, &why);
    std::fclose(stream);
    if (!pixels) {
        if (width != 0 || height != 0) std::abort();
        return 0;
    }
    if (width <= 0 || height <= 0 || int64_t{width} * height > nav::kMaxJpegPixels) std::abort();
    nav::fuzz::TouchEnds(pixels.get(), static_cast<size_t>(width) * static_cast<size_t>(height));
    return 0;
}
