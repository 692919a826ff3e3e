// Positioned reads of read-only bytes: a host file or bytes in memory.
// Readers of stored formats that do not hold their whole file in memory
// (the map container) read through this, so the same reader runs on a
// card file and, in tests and fuzzing, on bytes built in memory.
//
// Thread: ReadAt and Size may be called from any thread at once; a reader
// that pairs calls (seek-and-read) serialises them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace nav::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes the source holds.
    virtual uint64_t Size() const = 0;
    // Copies up to length bytes from offset into dest: the bytes copied
    // (fewer at the end of the source, 0 past it), or -1 on a read error.
    virtual int64_t ReadAt(uint8_t* dest, size_t length, uint64_t offset) const = 0;
};

// Opens a regular host file read-only for reads in no particular order.
// Null with the errno value in *sysError when it cannot be opened or is
// not a regular file (a folder gives EISDIR).
std::unique_ptr<ByteSource> OpenFileByteSource(const std::filesystem::path& hostPath,
                                               int* sysError);

// The same for a device file, opened through the device root's walk
// (DeviceFs::OpenFile).
std::unique_ptr<ByteSource> OpenDeviceByteSource(std::string_view devicePath, int* sysError);

// Bytes held in memory, owned by the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    int64_t ReadAt(uint8_t* dest, size_t length, uint64_t offset) const override;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace nav::platform
