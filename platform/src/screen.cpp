/*
 * Keeps a copy of the last presented RGB565 frame and hands each frame on to the Show of the
 * concrete screen. LastFrame and SavePng work from that copy, so they need no window. frameMutex_
 * guards the copy together with its size. The factories at the end choose between a window and a
 * headless screen.
 */
#include "nav/platform/screen.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace nav::platform {

ScreenBackend::~ScreenBackend() = default;

// The frame is recorded before Show runs, so it can be read back even if showing it fails. Show
// runs outside the lock, so a slow display does not hold up LastFrame.
bool ScreenBackend::Present(const uint16_t* pixels, int32_t width, int32_t height,
                            int32_t pitchPixels) {
    if (!pixels || width <= 0 || height <= 0 || pitchPixels < width) return false;
    {
        std::lock_guard lk(frameMutex_);
        lastFrame_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t row = 0; row < height; ++row) {
            // The source may have padding after each row, the copy has none. With width 320 and
            // pitch 512, row 2 is read from pixel 1024 and stored at 640.
            std::memcpy(&lastFrame_[static_cast<size_t>(row) * width],
                        pixels + static_cast<size_t>(row) * pitchPixels,
                        static_cast<size_t>(width) * sizeof(uint16_t));
        }
        frameWidth_ = width;
        frameHeight_ = height;
    }
    return Show(pixels, width, height, pitchPixels);
}

// Size and pixels are taken under one lock and so belong to the same frame. Either pointer may be
// null.
std::vector<uint16_t> ScreenBackend::LastFrame(int32_t* width, int32_t* height) const {
    std::lock_guard lk(frameMutex_);
    if (width) *width = frameWidth_;
    if (height) *height = frameHeight_;
    return lastFrame_;
}

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives
// between setjmp and the calls that may jump.
bool WritePngRows(FILE* file, const std::vector<uint8_t>& rgb, int32_t width, int32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below lands here with a nonzero value. The file stays open; the
    // caller closes it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int32_t row = 0; row < height; ++row) {
        png_write_row(png, rgb.data() + static_cast<size_t>(row) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool ScreenBackend::SavePng(const std::string& path) const {
    int32_t width = 0, height = 0;
    const std::vector<uint16_t> frame = LastFrame(&width, &height);
    if (frame.empty()) return false;
    std::vector<uint8_t> rgb(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint16_t c = frame[i];
        // Scaling by 255/31 maps full intensity to 255, where a plain shift would stop at 248.
        // 0xF800 becomes 255, 0, 0.
        rgb[i * 3 + 0] = static_cast<uint8_t>(((c >> 11) & 0x1F) * 255 / 31);
        rgb[i * 3 + 1] = static_cast<uint8_t>(((c >> 5) & 0x3F) * 255 / 63);
        rgb[i * 3 + 2] = static_cast<uint8_t>((c & 0x1F) * 255 / 31);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = WritePngRows(file, rgb, width, height);
    // Closed before the result is judged, since buffered data may fail to be written only now. A
    // file that is not complete is removed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

namespace {

// Show has nothing to do, because Present has already stored the frame.
class HeadlessScreen final : public ScreenBackend {
public:
    HeadlessScreen(int32_t width, int32_t height) : ScreenBackend(width, height) {}
    bool HasWindow() const override { return false; }

protected:
    bool Show(const uint16_t*, int32_t, int32_t, int32_t) override { return true; }
};

}  // namespace

std::unique_ptr<ScreenBackend> CreateHeadlessScreen(int32_t width, int32_t height) {
    return std::make_unique<HeadlessScreen>(width, height);
}

// A null result from CreateWindowScreen is not an error here: the caller gets a headless screen
// instead and can tell by HasWindow.
std::unique_ptr<ScreenBackend> CreateScreenBackend(bool preferWindow, const std::string& title,
                                                   int32_t width, int32_t height) {
    if (preferWindow) {
        if (auto window = CreateWindowScreen(title, width, height)) return window;
    }
    return CreateHeadlessScreen(width, height);
}

}  // namespace nav::platform
