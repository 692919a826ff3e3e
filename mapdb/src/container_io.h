// Positioned reads of one read-only file, for the container reader.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "nav/mapdb/container_file.h"

namespace nav {

// Owns one descriptor, which the destructor closes; -1 marks an Io with nothing to close.
struct ContainerFile::Io {
    int fd = -1;

    ~Io() {
        if (fd >= 0) ::close(fd);
    }

    // On failure the result is null and *sysError holds the reason; on success *sysError is left
    // untouched. Directories, pipes and devices are refused, because positioned reads need a
    // regular file.
    static std::unique_ptr<Io> Open(const std::filesystem::path& hostPath, int* sysError) {
        const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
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
        // The pages are read in no particular order.
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        auto io = std::make_unique<Io>();
        io->fd = fd;
        return io;
    }

    // A failed fstat gives 0, the same answer as an empty file.
    uint64_t Size() const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    // Bytes read (fewer at the end of the file), or -1.
    int64_t ReadAt(uint8_t* dest, size_t length, uint64_t offset) const {
        // pread takes its own offset, so calls share no file position. Short reads are continued
        // until length is met or the file ends.
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, dest + done, length - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                // Bytes already read win over the error: 4096 read and then a failure returns
                // 4096, not -1.
                return done > 0 ? static_cast<int64_t>(done) : -1;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }
};

}  // namespace nav
