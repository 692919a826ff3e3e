/*
 * Gives random-access reads over a regular file or a block of memory behind one interface. Host
 * paths and device paths differ only in how the descriptor is opened; both then pass through the
 * same check, which takes over the descriptor and either wraps it or closes it. The error code is
 * written only on failure.
 */
#include "nav/platform/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nav/platform/device_fs.h"

namespace nav::platform {

namespace {

// Owns the descriptor; a copy would close it twice, hence the deleted copy operations.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(int fd) : fd_(fd) {}
    ~FileByteSource() override { ::close(fd_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    uint64_t Size() const override {
        struct stat st {};
        // A failed fstat is reported as size 0, the same as an empty file.
        return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    int64_t ReadAt(uint8_t* dest, size_t length, uint64_t offset) const override {
        size_t done = 0;
        while (done < length) {
            // pread leaves the file position alone and may return less than asked, so the loop
            // goes on until the range is full or the file ends. An error after some bytes returns
            // those bytes; only an error before the first one gives -1.
            const ssize_t n = ::pread(fd_, dest + done, length - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return done > 0 ? static_cast<int64_t>(done) : -1;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

private:
    int fd_;
};

// A source over an open descriptor (taken over), when it is a regular file.
std::unique_ptr<ByteSource> SourceOfDescriptor(int fd, int* sysError) {
    // The open itself failed, so there is nothing to close.
    if (fd < 0) {
        *sysError = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *sysError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return nullptr;
    }
    // The pages of a container are read in no particular order.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return std::make_unique<FileByteSource>(fd);
}

}  // namespace

std::unique_ptr<ByteSource> OpenFileByteSource(const std::filesystem::path& hostPath,
                                               int* sysError) {
    return SourceOfDescriptor(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC), sysError);
}

std::unique_ptr<ByteSource> OpenDeviceByteSource(std::string_view devicePath, int* sysError) {
    // The device walk adds O_CLOEXEC itself.
    return SourceOfDescriptor(DeviceFs::OpenFile(devicePath, O_RDONLY), sysError);
}

int64_t MemoryByteSource::ReadAt(uint8_t* dest, size_t length, uint64_t offset) const {
    // Also keeps the subtraction below from wrapping. With 100 bytes, offset 90 and length 32, 10
    // bytes are copied.
    if (offset >= bytes_.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
    if (n > 0) std::memcpy(dest, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
}

}  // namespace nav::platform
