// What the fuzz targets of the picture and sound readers share: a device
// root in a temporary folder, for the readers that take a device path
// rather than bytes, and a drawing surface with a guard border.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "nav/ui/surface.h"

namespace nav::fuzz {

// A temporary folder made the device root for the life of the process
// (the readers reach files only through the root); removed at exit.
class TempDeviceRoot {
public:
    TempDeviceRoot();
    ~TempDeviceRoot();
    TempDeviceRoot(const TempDeviceRoot&) = delete;
    TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

    // Writes the bytes to a file of the root (replacing it); its device
    // path ("\name"), or empty when it cannot be written.
    std::string Write(const std::string& name, std::span<const uint8_t> bytes);

private:
    std::filesystem::path dir_;
};

// A view of width x height pixels inside a buffer with a border of guard
// pixels on every side: drawing clipped to the view leaves the border as
// it was.
class GuardedSurface {
public:
    static constexpr int32_t kBorder = 8;
    static constexpr uint16_t kGuard = 0xA55A;

    GuardedSurface(int32_t width, int32_t height);
    GuardedSurface(const GuardedSurface&) = delete;
    GuardedSurface& operator=(const GuardedSurface&) = delete;
    Surface& view() { return view_; }
    // False when a pixel of the border changed.
    bool BorderIntact() const;

private:
    int32_t bufferWidth_;
    int32_t bufferHeight_;
    std::vector<uint16_t> buffer_;
    Surface view_;
};

// A picture's pixel at the end of a decoded buffer, read so that a buffer
// shorter than its stated size shows up under AddressSanitizer.
template <typename T>
void TouchEnds(const T* pixels, size_t count) {
    if (pixels == nullptr || count == 0) return;
    volatile T first = pixels[0];
    volatile T last = pixels[count - 1];
    (void)first;
    (void)last;
}

}  // namespace nav::fuzz
