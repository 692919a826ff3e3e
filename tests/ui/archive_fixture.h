// Image archives built in memory for the drawing tests, and a scope that
// makes one the program's archive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/ui/bitmap_archive.h"

namespace nav::test {

using cardbuilder::ArchiveFrame;
using cardbuilder::ArchiveSet;

inline ArchiveFrame Frame16(int32_t w, int32_t h, std::vector<uint16_t> pixels) {
    ArchiveFrame f;
    f.kind = 0;
    f.width = w;
    f.height = h;
    f.pixels = std::move(pixels);
    return f;
}

// A kind-1 frame from rows of '#' (drawn) and '.' (left out), every drawn
// pixel in `colour`.
inline ArchiveFrame MaskedFrame(const std::vector<std::string>& rows, uint16_t colour) {
    ArchiveFrame f;
    f.kind = 1;
    f.height = static_cast<int32_t>(rows.size());
    f.width = f.height ? static_cast<int32_t>(rows[0].size()) : 0;
    const size_t rowBytes = (static_cast<size_t>(f.width) + 7) / 8;
    f.mask.assign(rowBytes * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const bool on = rows[y][x] == '#';
            f.pixels.push_back(on ? colour : 0);
            if (on) f.mask[y * rowBytes + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
        }
    }
    return f;
}

// A kind-2 frame of one colour and alpha.
inline ArchiveFrame Frame32(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ArchiveFrame f;
    f.kind = 2;
    f.width = w;
    f.height = h;
    for (int32_t i = 0; i < w * h; ++i) f.bgra.insert(f.bgra.end(), {b, g, r, a});
    return f;
}

inline std::vector<uint8_t> ArchiveBytes(const std::vector<ArchiveSet>& sets) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(cardbuilder::EncodeImageArchive(sets, &bytes, &error)) << error;
    return bytes;
}

// An archive over bytes, installed as pgBitmapArchive for the scope.
class ScopedArchive final {
public:
    explicit ScopedArchive(std::vector<uint8_t> bytes) {
        archive_.OpenSource(std::make_unique<platform::MemoryByteSource>(std::move(bytes)));
        previous_ = pgBitmapArchive;
        pgBitmapArchive = &archive_;
    }
    explicit ScopedArchive(const std::vector<ArchiveSet>& sets) : ScopedArchive(ArchiveBytes(sets)) {}
    ~ScopedArchive() { pgBitmapArchive = previous_; }
    BitmapArchive& archive() { return archive_; }

private:
    BitmapArchive archive_;
    BitmapArchive* previous_ = nullptr;
};

}  // namespace nav::test
