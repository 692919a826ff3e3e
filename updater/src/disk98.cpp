#include "nav/updater/disk98.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace nav::updater {

KpDisk98Ctrl* g_pDisk98 = nullptr;

namespace {

// The fourth partition entry's first sector and sector count.
constexpr size_t kD98Entry4Start = 502;
constexpr size_t kD98Entry4Count = 506;

uint32_t D98Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// One sector of the open disk; positions are formed in 64 bits so that
// cards past 2 GiB are read where they are asked.
bool D98ReadSector(int fd, uint64_t sector, uint8_t* out) {
    const auto offset = static_cast<off_t>(sector * KpDisk98Ctrl::kSectorSize);
    size_t got = 0;
    while (got < static_cast<size_t>(KpDisk98Ctrl::kSectorSize)) {
        const ssize_t n = pread(fd, out + got, KpDisk98Ctrl::kSectorSize - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

KpDisk98Ctrl::KpDisk98Ctrl(EngineHost host) : host_(std::move(host)) { Init(); }

KpDisk98Ctrl::~KpDisk98Ctrl() {
    if (handle_ >= 0) close(handle_);
}

void KpDisk98Ctrl::Init() {
    diskSize_ = 0;
    drive_ = -1;
    position_ = 0;
}

int KpDisk98Ctrl::IsOpen(int handle) const {
    // The reader works on the engine's own disk access, which needs no
    // library or driver to be loaded first.
    return (handle == -1 || (handle_ >= 0 && handle == handle_)) ? 1 : 0;
}

int KpDisk98Ctrl::OpenDrive(int n) {
    if (!IsOpen()) return -1;
    // The previous disk is let go even when this one fails, so a failed
    // open never leaves the old disk's size behind a new drive number.
    CloseDrive(handle_);
    const int fd = OpenHostDisk(host_, n);
    if (fd < 0) return -1;
    if (!D98ReadSector(fd, 0, sector0_.data())) {
        close(fd);
        return -1;
    }
    const uint64_t size =
        static_cast<uint64_t>(D98Le32(&sector0_[kD98Entry4Start])) + D98Le32(&sector0_[kD98Entry4Count]);
    if (size == 0) {
        close(fd);
        return -1;
    }
    handle_ = fd;
    diskSize_ = size;
    drive_ = n;
    position_ = 0;
    return handle_;
}

void KpDisk98Ctrl::CloseDrive(int handle) {
    if (handle_ < 0 || handle != handle_) return;
    close(handle_);
    handle_ = -1;
    Init();
}

int64_t KpDisk98Ctrl::Seek(int handle, int64_t offset, int origin) {
    if (handle == -1 || !IsOpen(handle)) return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = 0;
    } else if (origin == 2) {
        base = position_;
    } else {
        return -1;
    }
    int64_t sector = base + offset / kSectorSize;
    if (sector < 0) sector = 0;
    if (static_cast<uint64_t>(sector) > diskSize_) sector = static_cast<int64_t>(diskSize_);
    position_ = sector;
    return position_ * kSectorSize;
}

int KpDisk98Ctrl::Read(int handle, void* buffer, int64_t bytes, int64_t* read) {
    if (handle == -1 || !IsOpen(handle) || bytes < 0) return 0;
    const auto count = static_cast<uint64_t>(bytes / kSectorSize);
    if (static_cast<uint64_t>(position_) + count > diskSize_) {
        Message("attempted reading over the disk size.");
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t i = 0; i < count; ++i) {
        if (!D98ReadSector(handle_, static_cast<uint64_t>(position_) + i, out + i * kSectorSize)) {
            Message("Disk Read error");
            return 0;
        }
    }
    if (read) *read = static_cast<int64_t>(count * kSectorSize);
    return 1;
}

void KpDisk98Ctrl::Message(const char* text) const {
    if (host_.message) {
        host_.message(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

int CreateDisk98Ctrl(const EngineHost& host) {
    if ((g_nOSKind != 1 && g_nOSKind != 2) || g_pDisk98) return 1;
    g_pDisk98 = new KpDisk98Ctrl(host);
    return g_pDisk98->IsOpen();
}

int DestroyDisk98Ctrl() {
    delete g_pDisk98;
    g_pDisk98 = nullptr;
    return 1;
}

}  // namespace nav::updater
