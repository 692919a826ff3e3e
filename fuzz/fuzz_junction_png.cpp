// The PNG pictures of the junction view, read from a file of the device
// root as the view reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_inputs.h"
#include "nav/screens/map/junction/junction_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nav::fuzz::TempDeviceRoot root;
    const std::string path = root.Write("GJV_000.png", {data, size});
    if (path.empty()) return 0;
    nav::JunctionPicture picture;
    if (nav::LoadPngPicture(path, &picture) == 0) {
        if (!picture.pixels.empty() || picture.width != 0 || picture.height != 0) std::abort();
        return 0;
    }
    if (picture.width <= 0 || picture.height <= 0 || (picture.channels != 3 && picture.channels != 4) ||
        picture.rowBytes != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.channels) ||
        picture.pixels.size() != picture.rowBytes * static_cast<size_t>(picture.height)) {
        std::abort();
    }
    return 0;
}
