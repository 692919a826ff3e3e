// Small containers for the map database tests, written with the card
// builder and read back through the reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

// Distinct, compressible bytes: a run of a seed-dependent pattern.
std::vector<uint8_t> PatternBytes(uint32_t seed, size_t size);
// Bytes zlib cannot shrink.
std::vector<uint8_t> NoiseBytes(uint32_t seed, size_t size);

// Writes the container into the directory and answers its path.
std::filesystem::path WriteContainer(const TempDir& dir, const std::string& name,
                                     const cardbuilder::ContainerWriter& writer);

// Overwrites bytes of a file in place.
void PatchFile(const std::filesystem::path& path, size_t offset, const std::vector<uint8_t>& bytes);
void TruncateFile(const std::filesystem::path& path, size_t size);

}  // namespace nav::test
