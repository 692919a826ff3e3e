// The application's screen: the RGB565 back buffer everything is drawn
// into, and the one colour constructor of the program.
//
// The display owns the back buffer and shows it on a screen back end
// (a window or the headless screen) when flushed. The toolkit draws into
// the buffer through a surface attached to Pixels(); the display itself
// knows nothing of surfaces.
//
// Threads: drawn by the user-interface thread; the window thread flushes
// it only while no window manager exists (start-up and fatal screens).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace nav {

namespace platform {
class ScreenBackend;
}

class Display final {
public:
    // RGB565 layout of a packed colour.
    static constexpr int kRedShift = 11, kGreenShift = 5, kBlueShift = 0;
    static constexpr int kRedBits = 5, kGreenBits = 6, kBlueBits = 5;

    // An empty display: no buffer, no screen.
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Creates a cleared width x height back buffer shown on `screen` (not
    // owned; it must outlive the display or a later Init). False when the
    // size is not positive. A second Init replaces the buffer: surfaces
    // attached to the old one must be attached again.
    bool Init(platform::ScreenBackend* screen, int32_t width, int32_t height);

    // Copies the whole back buffer to the screen. False without a screen or
    // buffer, or when the screen refuses the frame.
    bool Flush();

    // 8-bit red, green and blue to the display's pixel value.
    static constexpr uint16_t PackColour(int r, int g, int b) {
        return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
    }

    // Packed components back to 8 bits: v * 255 / max, so the top value is 255.
    uint8_t ExpandRed(uint16_t colour) const { return redTable_[(colour >> kRedShift) & 0x1F]; }
    uint8_t ExpandGreen(uint16_t colour) const {
        return greenTable_[(colour >> kGreenShift) & 0x3F];
    }
    uint8_t ExpandBlue(uint16_t colour) const { return blueTable_[(colour >> kBlueShift) & 0x1F]; }
    const std::array<uint8_t, 32>& RedTable() const { return redTable_; }
    const std::array<uint8_t, 64>& GreenTable() const { return greenTable_; }
    const std::array<uint8_t, 32>& BlueTable() const { return blueTable_; }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t PitchBytes() const { return width_ * 2; }
    // The back buffer, top row first, Width() pixels a row; null before Init.
    uint16_t* Pixels() { return pixels_.get(); }
    const uint16_t* Pixels() const { return pixels_.get(); }
    platform::ScreenBackend* Screen() const { return screen_; }

private:
    platform::ScreenBackend* screen_ = nullptr;
    std::unique_ptr<uint16_t[]> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::array<uint8_t, 32> redTable_{};
    std::array<uint8_t, 64> greenTable_{};
    std::array<uint8_t, 32> blueTable_{};
};

}  // namespace nav
