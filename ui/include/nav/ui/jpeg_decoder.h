// JPEG pictures (the start-up logo, photos of points of interest) decoded
// to RGB565 through libjpeg's version-62 interface.
//
// Pictures come from outside: every library error ends the decode with
// null and nothing left allocated or open (a picture cut short included,
// which the library would otherwise pad with grey); the output is asked
// for as RGB whatever the picture's colour space, and pictures above
// kMaxJpegPixels are refused before anything is allocated.
//
// Reentrant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nav {

inline constexpr int64_t kMaxJpegPixels = int64_t{4096} * 4096;

// width x height RGB565 pixels, rows top to bottom; null on any error
// (the out sizes are then 0). `why`, when given, gets the reason.
std::unique_ptr<uint16_t[]> DecodeJpegStream(FILE* stream, int32_t& width, int32_t& height,
                                             std::string* why = nullptr);
// A device path ("\...\logo.jpg"); the file is closed again in every case.
std::unique_ptr<uint16_t[]> DecodeJpegFile(std::string_view devicePath, int32_t& width,
                                           int32_t& height, std::string* why = nullptr);
std::unique_ptr<uint16_t[]> DecodeJpegHostFile(const std::filesystem::path& hostPath,
                                               int32_t& width, int32_t& height,
                                               std::string* why = nullptr);

}  // namespace nav
