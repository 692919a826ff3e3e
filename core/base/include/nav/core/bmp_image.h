// BMP pictures: the icons of point-of-interest sets and pictures of users.
//
// Reads the Windows bitmap form with the 14-byte file header and the
// 40-byte information header: 1, 4 and 8 bits with a colour table
// (uncompressed, and RLE8 / RLE4 for 8 and 4 bits), 16 bits as 5-5-5 and
// 24 bits. 32 bits and other header forms are refused.
//
// File layout as read (little-endian):
//
//   offset size field
//    0     2   type            not checked (pictures without "BM" load)
//    2     4   file size
//    6     2+2 reserved
//   10     4   pixel offset    not used: the colour table follows the
//                              information header and the pixels follow
//                              the colour table
//   14     4   header size
//   18     4   width  (i32)
//   22     4   height (i32)    negative: rows stored top row first
//   26     2   planes          must be 1
//   28     2   bits per pixel  1, 4, 8, 16, 24
//   30     4   compression     0, or RLE for 4 and 8 bits
//   34     4   image size
//   38     4+4 resolutions
//   46     4   colours used    0: 2^bits
//   50     4   important colours
//   54         colour table, 4 bytes an entry: blue, green, red, reserved
//
// Pictures come from outside (user sets): every count is checked against
// the bytes that hold it, a picture is at most kMaxBmpPixels pixels, RLE
// data stops at the end of the picture, and a colour index beyond the
// table reads as black.
//
// Reentrant; one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace nav {

// One colour of the table or one pixel, in memory order 0, red, green, blue.
struct BmpColour {
    uint8_t reserved = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const BmpColour&) const = default;
};

// The largest picture read: 4096 x 4096 pixels.
inline constexpr int64_t kMaxBmpPixels = int64_t{4096} * 4096;
// Files larger than this are not read at all.
inline constexpr uint64_t kMaxBmpFileBytes = uint64_t{80} << 20;

class BmpImage final {
public:
    struct FileHeader {
        uint16_t type = 0;
        uint32_t size = 0;
        uint16_t reserved1 = 0;
        uint16_t reserved2 = 0;
        uint32_t pixelOffset = 0;
    };
    struct InfoHeader {
        uint32_t headerSize = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint16_t planes = 0;
        uint16_t bitsPerPixel = 0;
        uint32_t compression = 0;
        uint32_t imageSize = 0;
        int32_t xResolution = 0;
        int32_t yResolution = 0;
        uint32_t coloursUsed = 0;
        uint32_t importantColours = 0;
    };

    BmpImage() = default;

    // 0 when the pixels are read, -1 on any error (the image is then empty).
    // A device path ("\...") resolved under the device root.
    int Load(std::string_view devicePath);
    int LoadHostFile(const std::filesystem::path& hostPath);
    int LoadBytes(std::span<const uint8_t> bytes);
    void Free();

    const FileHeader& fileHeader() const { return file_; }
    const InfoHeader& infoHeader() const { return info_; }
    // Width and number of rows (the height's magnitude); 0 when empty.
    int32_t Width() const { return width_; }
    int32_t Height() const { return rows_; }
    // Rows in Pixels() run from the top (negative stored height) rather
    // than from the bottom.
    bool TopDown() const { return topDown_; }
    std::span<const BmpColour> Palette() const { return palette_; }
    // Width() x Height() pixels in the order the rows are stored.
    std::span<const BmpColour> Pixels() const { return pixels_; }

    // The picture as RGB565, top row first: (red >> 3) << 11 |
    // (green >> 2) << 5 | blue >> 3. Empty when nothing is loaded.
    std::vector<uint16_t> ToRgb565() const;

    // Bytes of one stored row of `width` pixels at `bits` per pixel,
    // rounded up to 4; -1 for a depth that is none of 1, 4, 8, 16, 24.
    static int64_t RowBytes(int bits, int64_t width);

private:
    int Decode(std::span<const uint8_t> bytes);

    FileHeader file_;
    InfoHeader info_;
    int32_t width_ = 0;
    int32_t rows_ = 0;
    bool topDown_ = false;
    std::vector<BmpColour> palette_;
    std::vector<BmpColour> pixels_;
};

}  // namespace nav
