// The screen the display's back buffer is shown on.
//
// Two back ends: a desktop window (SDL) and a headless screen that only
// remembers frames, used by tests and when no display is available. Both
// keep a copy of the last presented frame so it can be written to a PNG
// file for inspection.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nav::platform {

class ScreenBackend {
public:
    virtual ~ScreenBackend();
    ScreenBackend(const ScreenBackend&) = delete;
    ScreenBackend& operator=(const ScreenBackend&) = delete;

    // Size of the screen area frames are shown in.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // True for a real window on the desktop.
    virtual bool HasWindow() const = 0;

    // Shows width x height RGB565 pixels whose rows are pitchPixels apart and
    // keeps a copy as the last frame. False (nothing shown or kept) for an
    // empty or inconsistent frame. Called by one thread at a time (the
    // window's painter); may run beside SavePng and LastFrame.
    bool Present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchPixels);

    // Writes the last presented frame as an 8-bit RGB PNG, each channel
    // widened from 565 by v * 255 / max. False when no frame has been
    // presented or the file cannot be written.
    bool SavePng(const std::string& path) const;

    // Copy of the last presented frame, rows packed (width pixels apart);
    // empty before the first Present.
    std::vector<uint16_t> LastFrame(int32_t* width, int32_t* height) const;

protected:
    ScreenBackend(int32_t width, int32_t height) : width_(width), height_(height) {}
    // Puts a frame on the screen. Runs inside Present, not under the frame lock.
    virtual bool Show(const uint16_t* pixels, int32_t width, int32_t height,
                      int32_t pitchPixels) = 0;

private:
    const int32_t width_;
    const int32_t height_;
    mutable std::mutex frameMutex_;
    std::vector<uint16_t> lastFrame_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
};

// A screen of width x height that shows nothing.
std::unique_ptr<ScreenBackend> CreateHeadlessScreen(int32_t width, int32_t height);

// A desktop window of width x height with the title, or null when no window
// can be opened (no video device, or SDL_VIDEODRIVER asks for the dummy or
// offscreen driver).
std::unique_ptr<ScreenBackend> CreateWindowScreen(const std::string& title, int32_t width,
                                                  int32_t height);

// The window when preferWindow is set and one can be opened, else the
// headless screen.
std::unique_ptr<ScreenBackend> CreateScreenBackend(bool preferWindow, const std::string& title,
                                                   int32_t width, int32_t height);

}  // namespace nav::platform
