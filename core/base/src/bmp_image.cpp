/*
 * Decodes BMP pictures of 1, 4, 8, 16 or 24 bits, plain or run-length coded, into one colour per
 * pixel. Load resolves a device path, LoadHostFile reads the whole file, and LoadBytes hands the
 * bytes to Decode; each answers 0 or -1. The previous picture is freed first, so it is gone even
 * when loading fails. Rows stay in file order in pixels_, and topDown_ tells ToRgb565 whether to
 * turn them over.
 */
#include "nav/core/bmp_image.h"

#include <algorithm>
#include <cstdlib>

#include "nav/core/byte_reader.h"
#include "nav/platform/byte_source.h"
#include "nav/platform/device_fs.h"

namespace nav {

namespace {

// The file header of 14 bytes and the info header of 40; Decode compares its read position with
// this sum.
constexpr size_t kHeaderBytes = 14 + 40;

// Pixels of an RLE picture: a cursor over width x rows entries that drops
// whatever runs past the end.
class RleOutput {
public:
    explicit RleOutput(std::vector<BmpColour>& pixels) : pixels_(pixels) {}
    bool full() const { return next_ >= pixels_.size(); }
    void put(const BmpColour& c) {
        if (!full()) pixels_[next_++] = c;
    }
    // Moves on by n pixels, filling them with c and stopping at the end of the picture.
    void skip(size_t n, const BmpColour& c) {
        const size_t end = std::min(pixels_.size(), next_ + n);
        std::fill(pixels_.begin() + static_cast<ptrdiff_t>(next_),
                  pixels_.begin() + static_cast<ptrdiff_t>(end), c);
        next_ = end;
    }

private:
    std::vector<BmpColour>& pixels_;
    size_t next_ = 0;
};

}  // namespace

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as
// 16. Any other depth answers -1.
int64_t BmpImage::RowBytes(int bits, int64_t width) {
    int64_t bytes = 0;
    switch (bits) {
    case 1: bytes = (width + 7) / 8; break;
    case 4: bytes = (width + 1) / 2; break;
    case 8: bytes = width; break;
    case 16: bytes = 2 * width; break;
    case 24: bytes = 3 * width; break;
    default: return -1;
    }
    return (bytes + 3) / 4 * 4;
}

void BmpImage::Free() {
    palette_.clear();
    palette_.shrink_to_fit();
    pixels_.clear();
    pixels_.shrink_to_fit();
    width_ = 0;
    rows_ = 0;
    topDown_ = false;
}

int BmpImage::Load(std::string_view devicePath) {
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(devicePath);
    if (!resolved.ok()) {
        Free();
        return -1;
    }
    return LoadHostFile(resolved.host);
}

int BmpImage::LoadHostFile(const std::filesystem::path& hostPath) {
    Free();
    int sysError = 0;
    std::unique_ptr<platform::ByteSource> file = platform::OpenFileByteSource(hostPath, &sysError);
    // The size limit is checked before the buffer is allocated, so an oversized file costs no
    // memory.
    if (!file || file->Size() > kMaxBmpFileBytes) return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
    if (file->ReadAt(bytes.data(), bytes.size(), 0) != static_cast<int64_t>(bytes.size())) {
        return -1;
    }
    return LoadBytes(bytes);
}

int BmpImage::LoadBytes(std::span<const uint8_t> bytes) {
    Free();
    if (Decode(bytes) != 0) {
        // Decode can stop after setting the size and filling the palette; this keeps a failed load
        // from leaving half a picture.
        Free();
        return -1;
    }
    return 0;
}

// Works through the data in one pass: headers, palette, then pixels, with the limits checked
// before each allocation.
int BmpImage::Decode(std::span<const uint8_t> bytes) {
    ByteReader r(bytes);
    file_ = {};
    info_ = {};
    file_.type = r.u16le();
    file_.size = r.u32le();
    file_.reserved1 = r.u16le();
    file_.reserved2 = r.u16le();
    file_.pixelOffset = r.u32le();
    info_.headerSize = r.u32le();
    info_.width = r.i32le();
    info_.height = r.i32le();
    info_.planes = r.u16le();
    info_.bitsPerPixel = r.u16le();
    info_.compression = r.u32le();
    info_.imageSize = r.u32le();
    info_.xResolution = r.i32le();
    info_.yResolution = r.i32le();
    info_.coloursUsed = r.u32le();
    info_.importantColours = r.u32le();
    if (r.failed() || r.pos() != kHeaderBytes) return -1;

    const int bits = info_.bitsPerPixel;
    if (info_.planes != 1) return -1;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) return -1;
    const bool compressed = info_.compression != 0;
    if (compressed && bits != 4 && bits != 8) return -1;

    // A negative height stores the top row first; RLE pictures cannot.
    if (info_.width <= 0 || info_.height == 0 || info_.height == INT32_MIN) return -1;
    // Widened to 64 bits so that neither the absolute value nor the product with the width below
    // can overflow.
    const int64_t rows = std::abs(int64_t{info_.height});
    if (info_.height < 0 && compressed) return -1;
    if (int64_t{info_.width} * rows > kMaxBmpPixels) return -1;
    width_ = info_.width;
    rows_ = static_cast<int32_t>(rows);
    topDown_ = info_.height < 0;

    if (bits <= 8) {
        // A colour count of 0 means the full table for the depth, for example 16 entries at 4
        // bits.
        const uint64_t count = info_.coloursUsed != 0 ? info_.coloursUsed : (1u << bits);
        // Each entry takes 4 bytes, so a count the data cannot hold is refused before the palette
        // is resized.
        if (count > r.remaining() / 4) return -1;
        palette_.resize(static_cast<size_t>(count));
        for (BmpColour& c : palette_) {
            c.blue = r.u8();
            c.green = r.u8();
            c.red = r.u8();
            // The fourth byte of an entry carries no colour and is only stepped over.
            r.u8();
        }
    }
    // Uncompressed rows must all be there before the pixels are allocated.
    const int64_t rowBytes = RowBytes(bits, width_);
    if (!compressed && (rowBytes <= 0 || static_cast<uint64_t>(rowBytes) *
                                             static_cast<uint64_t>(rows_) > r.remaining())) {
        return -1;
    }
    // Starts every pixel at the default colour, which remains wherever an RLE picture ends early.
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(rows_), BmpColour{});

    // Indexes beyond the table are black rather than a read past it.
    const auto entry = [this](uint32_t index) {
        return index < palette_.size() ? palette_[index] : BmpColour{};
    };

    if (compressed) {
        // Commands are read to the end-of-picture command even once the
        // picture is full: data that stops without it is cut short.
        RleOutput out(pixels_);
        for (;;) {
            if (!r.has(2)) return -1;
            const uint8_t count = r.u8();
            const uint8_t value = r.u8();
            if (count > 0) {
                // One value byte repeated count times. At 4 bits its two halves alternate, high
                // half first: count 5 with value 0x12 gives indexes 1, 2, 1, 2, 1.
                for (int k = 0; k < count; ++k) {
                    const uint32_t index =
                        bits == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F);
                    out.put(entry(index));
                }
                continue;
            }
            if (value == 0) continue;    // end of line: the output simply goes on
            if (value == 1) return 0;    // end of picture
            if (value == 2) {            // delta: skipped pixels get entry 0
                if (!r.has(2)) return -1;
                const uint8_t dx = r.u8();
                const uint8_t dy = r.u8();
                // Moving down dy rows equals width_ * dy pixels in the running output: at width
                // 10, dx 3 and dy 2 skip 23 pixels.
                out.skip(size_t{dx} + static_cast<size_t>(width_) * dy, entry(0));
                continue;
            }
            // Absolute run of `value` pixels, padded to an even byte count.
            const size_t dataBytes = bits == 8 ? value : (value + 1u) / 2;
            // Five 4-bit pixels fill 3 bytes, and 4 are taken; without the padding byte the next
            // command would be read one byte early.
            const std::span<const uint8_t> data = r.take((dataBytes + 1) / 2 * 2);
            if (r.failed()) return -1;
            for (int k = 0; k < value; ++k) {
                const uint8_t b = data[bits == 8 ? k : k / 2];
                out.put(entry(bits == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 0x0F)));
            }
        }
    }

    for (int32_t y = 0; y < rows_; ++y) {
        const std::span<const uint8_t> row = r.take(static_cast<size_t>(rowBytes));
        BmpColour* out = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        if (bits <= 8) {
            const int perByte = 8 / bits;
            const uint32_t mask = (1u << bits) - 1;
            int32_t done = 0;
            // Stops at width_ pixels, so the unused bits of the last byte and the row padding are
            // never stored.
            for (size_t b = 0; b < row.size() && done < width_; ++b) {
                for (int k = 0; k < perByte && done < width_; ++k) {
                    // The leftmost pixel is in the highest bits: at 4 bits the shifts are 4 then
                    // 0, at 1 bit they run from 7 down to 0.
                    out[done++] = entry((row[b] >> (8 - bits * (k + 1))) & mask);
                }
            }
        } else if (bits == 16) {
            for (int32_t x = 0; x < width_; ++x) {
                // Five bits each of red, green and blue from bit 14 down; the top bit is ignored.
                // Each part lands in the upper five bits of its byte, so 0x7FFF becomes 0xF8 in
                // all three.
                const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
                out[x].red = static_cast<uint8_t>((v >> 7) & 0xF8);
                out[x].green = static_cast<uint8_t>((v >> 2) & 0xF8);
                out[x].blue = static_cast<uint8_t>((v << 3) & 0xFF);
            }
        } else {
            for (int32_t x = 0; x < width_; ++x) {
                out[x].blue = row[3 * x];
                out[x].green = row[3 * x + 1];
                out[x].red = row[3 * x + 2];
            }
        }
    }
    return 0;
}

// The result has its top row first whatever the file order. Red and blue keep 5 bits and green 6:
// red 255, green 128, blue 0 gives 0xF800 | 0x0400 = 0xFC00.
std::vector<uint16_t> BmpImage::ToRgb565() const {
    std::vector<uint16_t> out(pixels_.size());
    const size_t w = static_cast<size_t>(width_);
    for (size_t y = 0; y < static_cast<size_t>(rows_); ++y) {
        // In a bottom-up picture of 3 rows, output row 0 comes from stored row 2.
        const size_t from = topDown_ ? y : static_cast<size_t>(rows_) - 1 - y;
        for (size_t x = 0; x < w; ++x) {
            const BmpColour& c = pixels_[from * w + x];
            out[y * w + x] =
                static_cast<uint16_t>(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3));
        }
    }
    return out;
}

}  // namespace nav
