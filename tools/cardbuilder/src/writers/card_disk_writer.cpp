#include "nav/cardbuilder/card_disk_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace nav::cardbuilder {

namespace {

constexpr uint64_t kDiskSector = 512;
constexpr uint64_t kDiskSectorsPerMiB = 2048;
constexpr size_t kDiskEntryTable = 446;
constexpr size_t kDiskEntrySize = 16;
constexpr uint8_t kDiskFat32Lba = 0x0C;
constexpr size_t kDiskSerialOffset = 24;
constexpr size_t kDiskSerialLength = 8;

void DiskPutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool DiskWriteAt(int fd, uint64_t offset, const uint8_t* bytes, size_t size, std::string* error) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::string("cannot write the disk image: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteCardDisk(const std::filesystem::path& image, const CardDiskOptions& options, std::string* error) {
    if (options.serial.empty() || options.serial.size() > kDiskSerialLength) {
        *error = "the serial must have 1 to 8 characters";
        return false;
    }
    for (char c : options.serial) {
        if (c < 0x21 || c > 0x7E) {
            *error = "the serial must be printable ASCII without blanks";
            return false;
        }
    }
    // The entries hold 32-bit sector numbers.
    if (options.sizeMiB < 5 || options.sizeMiB > (uint64_t{1} << 32) / kDiskSectorsPerMiB - 1) {
        *error = "the disk must have 5 MiB to 2 TiB";
        return false;
    }
    const uint64_t sectors = options.sizeMiB * kDiskSectorsPerMiB;

    std::array<uint8_t, kDiskSector> mbr{};
    for (int i = 0; i < 4; ++i) {
        uint8_t* e = mbr.data() + kDiskEntryTable + kDiskEntrySize * static_cast<size_t>(i);
        const uint64_t start = kDiskSectorsPerMiB * static_cast<uint64_t>(i + 1);
        const uint64_t count = i < 3 ? kDiskSectorsPerMiB : sectors - start;
        e[4] = kDiskFat32Lba;
        DiskPutLe32(e + 8, static_cast<uint32_t>(start));
        DiskPutLe32(e + 12, static_cast<uint32_t>(count));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;

    std::array<uint8_t, kDiskSector> record{};
    std::memcpy(record.data() + kDiskSerialOffset, options.serial.data(), options.serial.size());

    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + image.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(sectors * kDiskSector)) == 0;
    if (!ok) *error = std::string("cannot size the disk image: ") + std::strerror(errno);
    ok = ok && DiskWriteAt(fd, 0, mbr.data(), mbr.size(), error);
    ok = ok && DiskWriteAt(fd, kDiskSector, record.data(), record.size(), error);
    ok = ok && DiskWriteAt(fd, (sectors - 2) * kDiskSector, record.data(), record.size(), error);
    if (::close(fd) != 0 && ok) {
        *error = std::string("cannot close the disk image: ") + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace nav::cardbuilder
