// An update package and a device for Melvorn's tests: the package's
// program folder and map with their companions (version, MD5, region), a
// card image that identifies as the device, and the card's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "card_image.h"
#include "nav/core/md5.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

inline std::vector<uint8_t> MelvornBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x2545F491u ^ seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

inline std::string MelvornDigest(const std::vector<uint8_t>& bytes) {
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return Md5ToHex(md5.Final());
}

// Every file below a folder by relative path, with its bytes.
inline std::map<std::string, std::vector<uint8_t>> MelvornTree(const std::filesystem::path& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) files[std::filesystem::relative(e.path(), root).string()] = ReadFileBytes(e.path());
    }
    return files;
}

// The package's data files with their companions, the map in region "eu".
struct MelvornPackage {
    std::string version = "2";
    size_t fileSize = 150000;
    size_t mapSize = 400000;
    // A byte of the map changed after its digest was taken.
    bool damagedMap = false;

    void Write(const std::filesystem::path& folder) const {
        const std::vector<std::pair<std::string, std::string>> parts = {
            {"tavrin/app/tavrin.exe", "tavrin/app/tavrin.inf"}, {"tavrin/app/bitmap.arc", "tavrin/app/bitmap.inf"},
            {"tavrin/app/bitmap.800.arc", "tavrin/app/bitmap.800.inf"},
            {"tavrin/app/string.arc", "tavrin/app/string.inf"}, {"tavrin/app/voice.arc", "tavrin/app/voice.inf"},
            {"tavrin/db/navimap.zfs", "tavrin/db/navimap.inf"}};
        uint8_t seed = 1;
        for (const auto& [data, inf] : parts) {
            const bool map = data == "tavrin/db/navimap.zfs";
            std::vector<uint8_t> bytes = MelvornBytes(map ? mapSize : fileSize, seed++);
            const std::string digest = MelvornDigest(bytes);
            if (map && damagedMap) bytes[bytes.size() / 2] ^= 0x01;
            WriteAt(folder / data, std::string(bytes.begin(), bytes.end()));
            std::string text = "version\t" + version + "\r\nmd5sum\t" + digest + "\r\n";
            if (map) text += "region\teu\r\n";
            WriteAt(folder / inf, text);
        }
    }

    static void WriteAt(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
};

// The device's card: an image that identifies with `serial`, and its folder.
inline std::string MelvornDeviceImage(const std::filesystem::path& path, const std::string& serial = "MV2026AB") {
    DevtImage image;
    image.front = serial;
    return DevtWriteImage(path, image);
}

}  // namespace nav::test
