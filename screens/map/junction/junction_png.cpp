// Reading the pictures of the junction view with libpng.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "nav/platform/device_fs.h"
#include "nav/screens/map/junction/junction_view.h"

namespace nav {

namespace {

// No picture of a junction folder comes near this; it bounds what a
// damaged or hostile file can make us allocate.
constexpr png_uint_32 kMaxPictureSide = 4096;
constexpr size_t kMaxFileBytes = 32u << 20;

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) png_error(png, "truncated");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

// Errors end the read through the jump below; nothing is printed.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

struct Decoded {
    uint8_t* pixels;  // malloc'd, height x rowBytes
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    size_t rowBytes;
};

// libpng reports errors by longjmp: only plain C data lives between
// setjmp and the calls that may jump, and what they allocate is freed on
// both paths.
bool DecodePng(const uint8_t* data, size_t size, Decoded* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryInput in{data, size, 8};
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_read_fn(png, &in, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    // Grey, palette and 16-bit pictures become 8-bit RGB or RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4) || width == 0 || height == 0 ||
        rowBytes != static_cast<size_t>(width) * static_cast<size_t>(channels)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (png_uint_32 r = 0; r < height; ++r) rows[r] = pixels + r * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *out = Decoded{pixels, width, height, channels, rowBytes};
    return true;
}

bool ReadWholeFile(std::string_view devicePath, std::vector<uint8_t>* bytes) {
    const int fd = platform::DeviceFs::OpenFile(devicePath, O_RDONLY);
    if (fd < 0) return false;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 || bytes->size() + static_cast<size_t>(n) > kMaxFileBytes) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

}  // namespace

int LoadPngPicture(std::string_view devicePath, JunctionPicture* picture) {
    *picture = JunctionPicture{};
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(devicePath, &bytes) || bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return 0;
    Decoded d{};
    if (!DecodePng(bytes.data(), bytes.size(), &d)) return 0;
    picture->pixels.assign(d.pixels, d.pixels + d.rowBytes * d.height);
    std::free(d.pixels);
    picture->width = static_cast<int32_t>(d.width);
    picture->height = static_cast<int32_t>(d.height);
    picture->channels = d.channels;
    picture->rowBytes = d.rowBytes;
    return 1;
}

}  // namespace nav
