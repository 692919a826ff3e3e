// Writes BMP pictures (point-of-interest icons, test fixtures) in every
// form the program reads: 1, 4 and 8 bits with a colour table, uncompressed
// or (4 and 8 bits) run-length coded, 16 bits as 5-5-5 and 24 bits; a
// 14-byte file header and a 40-byte information header, rows bottom-up
// unless asked top-down (negative height).
//
// Written from the format description, not from the program's reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nav::cardbuilder {

enum class BmpCoding {
    kPlain,  // uncompressed rows
    kRle,    // RLE8 for 8 bits, RLE4 for 4 bits
};

struct BmpPicture {
    int32_t width = 0;
    int32_t height = 0;
    // width x height colours 0xRRGGBB, top row first.
    std::vector<uint32_t> rgb;
};

struct BmpOptions {
    int bitsPerPixel = 24;  // 1, 4, 8, 16 or 24
    BmpCoding coding = BmpCoding::kPlain;
    bool topDown = false;   // store the top row first (negative height)
    // Colour table for 1, 4 and 8 bits: the picture's colours in order of
    // first appearance when empty, else this table (every colour of the
    // picture must be in it). Written whole.
    std::vector<uint32_t> palette;
};

// The file's bytes, or false with a message: a depth that cannot hold the
// picture's colours, a coding the depth does not have, a picture without
// pixels or with a pixel count that does not match.
bool EncodeBmp(const BmpPicture& picture, const BmpOptions& options, std::vector<uint8_t>* out,
               std::string* error);

bool WriteBmpFile(const std::filesystem::path& path, const BmpPicture& picture,
                  const BmpOptions& options, std::string* error);

}  // namespace nav::cardbuilder
