#include "nav/shell/display.h"

#include "nav/platform/screen.h"

namespace nav {

Display::Display() {
    // The tables are constant; filling them here lets colours be expanded
    // before the buffer exists.
    for (int i = 0; i < 32; ++i) {
        redTable_[i] = static_cast<uint8_t>(i * 255 / 31);
        blueTable_[i] = static_cast<uint8_t>(i * 255 / 31);
    }
    for (int i = 0; i < 64; ++i) greenTable_[i] = static_cast<uint8_t>(i * 255 / 63);
}

Display::~Display() = default;

bool Display::Init(platform::ScreenBackend* screen, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    pixels_ = std::make_unique<uint16_t[]>(static_cast<size_t>(width) * height);
    width_ = width;
    height_ = height;
    screen_ = screen;
    return true;
}

bool Display::Flush() {
    if (!screen_ || !pixels_) return false;
    return screen_->Present(pixels_.get(), width_, height_, width_);
}

}  // namespace nav
