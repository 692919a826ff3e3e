// Disk images of the device's storage card for the updater's tests: a
// master boot record with four entries and the device record's serial in
// its front or rear copy, sparse up to the disk's size.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace nav::test {

inline constexpr uint64_t kDevtMiB = 1024 * 1024;

struct DevtPart {
    uint8_t type;
    uint32_t start;
    uint32_t count;
};

// The card's layout: four primary partitions, the fourth ending at 8 MiB.
inline constexpr std::array<DevtPart, 4> kDevtCardParts = {DevtPart{0x0B, 2048, 2048}, DevtPart{0x0B, 4096, 2048},
                                                    DevtPart{0x0B, 6144, 2048}, DevtPart{0x0B, 8192, 8192}};

struct DevtImage {
    std::array<DevtPart, 4> parts = kDevtCardParts;
    bool signature = true;
    uint64_t size = 8 * kDevtMiB;  // sparse beyond what is written
    std::string front;             // written at byte 24 of sector 1
    std::string rear;              // written at byte 24 of sector end - 2
    std::string sector0;           // written at byte 24 of sector 0
};

inline void DevtPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void DevtWriteAt(int fd, uint64_t offset, const std::string& text) {
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(text.size()));
}

inline std::string DevtWriteImage(const std::filesystem::path& path, const DevtImage& img) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(img.size)), 0);
    uint8_t mbr[512] = {};
    for (int i = 0; i < 4; ++i) {
        uint8_t* e = mbr + 446 + 16 * i;
        e[4] = img.parts[static_cast<size_t>(i)].type;
        DevtPut32(e + 8, img.parts[static_cast<size_t>(i)].start);
        DevtPut32(e + 12, img.parts[static_cast<size_t>(i)].count);
    }
    if (img.signature) {
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
    }
    std::memcpy(mbr + 24, img.sector0.data(), img.sector0.size());
    EXPECT_EQ(pwrite(fd, mbr, sizeof mbr, 0), 512);
    if (!img.front.empty()) DevtWriteAt(fd, 512 + 24, img.front);
    if (!img.rear.empty()) {
        const uint64_t end = static_cast<uint64_t>(img.parts[3].start) + img.parts[3].count;
        DevtWriteAt(fd, (end - 2) * 512 + 24, img.rear);
    }
    close(fd);
    return path.string();
}

}  // namespace nav::test
