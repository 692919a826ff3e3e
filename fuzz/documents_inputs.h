// What the fuzz targets of the text documents share: the readers take
// device paths, so every input is written as a file under one device root
// in a temporary folder, made on the first input and removed at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace nav::fuzz {

// The host folder of the device root; the root is set on the first call.
const std::filesystem::path& DocumentRoot();

// Writes the bytes to the device path (backslashes, from the root; its
// folders are made) and answers the path.
std::string WriteDocument(std::string_view devicePath, std::span<const uint8_t> bytes);

}  // namespace nav::fuzz
