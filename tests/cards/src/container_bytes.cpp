/*
 * Makes repeatable test bytes from a seed, and writes, patches or shortens files so that tests can
 * change a built container at chosen places.
 */
#include "nav/test/container_bytes.h"

#include <filesystem>
#include <fstream>

namespace nav::test {

std::vector<uint8_t> PatternBytes(uint32_t seed, size_t size) {
    std::vector<uint8_t> out(size);
    // Each value repeats for seven bytes, then grows by one modulo 256: seed 1 gives seven bytes
    // of 31, then seven of 32.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((seed * 31 + i / 7) & 0xFF);
    return out;
}

std::vector<uint8_t> NoiseBytes(uint32_t seed, size_t size) {
    std::vector<uint8_t> out(size);
    // The state x carries over from byte to byte, so a shorter run is a prefix of a longer one
    // with the same seed.
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
    return out;
}

std::filesystem::path WriteContainer(const TempDir& dir, const std::string& name,
                                     const cardbuilder::ContainerWriter& writer) {
    return dir.WriteFile(name, writer.Build());
}

void PatchFile(const std::filesystem::path& path, size_t offset, const std::vector<uint8_t>& bytes) {
    // Input mode keeps the bytes already there; output mode alone would empty the file.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TruncateFile(const std::filesystem::path& path, size_t size) {
    std::filesystem::resize_file(path, size);
}

}  // namespace nav::test
