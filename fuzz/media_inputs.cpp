/*
 * Sets up and tears down a temporary device root, and builds and checks a drawing surface whose
 * view lies inside a guard border.
 */
#include "media_inputs.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "nav/platform/device_fs.h"

namespace nav::fuzz {

TempDeviceRoot::TempDeviceRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nav-fuzz-media-XXXXXX").string();
    // mkdtemp writes the folder's name over the X's in place, so pattern is the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    if (!platform::DeviceFs::SetRoot(dir_)) std::abort();
}

TempDeviceRoot::~TempDeviceRoot() {
    // The root is cleared before its folder goes; the error code keeps remove_all from throwing in
    // a destructor.
    platform::DeviceFs::ClearRoot();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDeviceRoot::Write(const std::string& name, std::span<const uint8_t> bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test lets errors of the final flush count too.
    out.close();
    if (!out) return {};
    return "\\" + name;
}

GuardedSurface::GuardedSurface(int32_t width, int32_t height)
    : bufferWidth_(width + 2 * kBorder),
      bufferHeight_(height + 2 * kBorder),
      buffer_(static_cast<size_t>(bufferWidth_) * static_cast<size_t>(bufferHeight_), kGuard) {
    // The pitch is in bytes, two a pixel: a width of 10 gives rows of 26 pixels, 52 bytes.
    view_.Attach(nullptr, buffer_.data(), width, height, bufferWidth_ * 2, kBorder, kBorder);
}

bool GuardedSurface::BorderIntact() const {
    for (int32_t y = 0; y < bufferHeight_; ++y) {
        for (int32_t x = 0; x < bufferWidth_; ++x) {
            const bool inView = x >= kBorder && x < bufferWidth_ - kBorder && y >= kBorder &&
                                y < bufferHeight_ - kBorder;
            if (!inView && buffer_[static_cast<size_t>(y) * static_cast<size_t>(bufferWidth_) + x] != kGuard) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace nav::fuzz
