// The single-instance guard: an flock'ed file and a FIFO in the device root.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/sync.h"

namespace nav::platform {

namespace {

constexpr const char* kLockName = "\\tavrin.lck";
constexpr const char* kFifoName = "\\tavrin.ctl";
// A line longer than this is garbage, not a request.
constexpr size_t kMaxLine = 256;
// How long a second start keeps trying to reach a first one that holds the
// lock but has not opened its FIFO yet.
constexpr uint32_t kSignalRetryMs = 2000;

}  // namespace

struct InstanceGuard::Impl {
    int lockFd = -1;
    int readFd = -1;
    int keepAliveFd = -1;  // our own write end: no EOF when writers leave
    std::string fifoHostPath;
    std::string pending;
    bool dropping = false;  // inside an over-long line

    ~Impl() {
        if (readFd >= 0) close(readFd);
        if (keepAliveFd >= 0) close(keepAliveFd);
        if (!fifoHostPath.empty()) unlink(fifoHostPath.c_str());
        // The lock file stays: removing it would let a starter that opened
        // the old file and one that creates a new file both win.
        if (lockFd >= 0) close(lockFd);
    }
};

InstanceGuard::InstanceGuard() : impl_(std::make_unique<Impl>()) {}
InstanceGuard::~InstanceGuard() = default;

InstanceGuard::Outcome InstanceGuard::Acquire() {
    if (impl_->lockFd >= 0) return Outcome::kFirst;
    ResolvedPath lockPath = DeviceFs::ResolveForCreate(kLockName);
    if (!lockPath.ok()) {
        DebugWrite("instance guard: no device root for the lock file");
        return Outcome::kError;
    }
    int fd = open(lockPath.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugWrite(std::string("instance guard: cannot open lock file: ") + std::strerror(errno));
        return Outcome::kError;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err != EWOULDBLOCK) {
            DebugWrite(std::string("instance guard: lock failed: ") + std::strerror(err));
            return Outcome::kError;
        }
        const uint64_t until = MonotonicMs() + kSignalRetryMs;
        while (!SendHostRequestLine("front")) {
            if (MonotonicMs() >= until) {
                DebugWrite("instance guard: running copy did not answer");
                break;
            }
            SleepMs(20);
        }
        return Outcome::kSecondSignaled;
    }
    impl_->lockFd = fd;

    ResolvedPath fifoPath = DeviceFs::ResolveForCreate(kFifoName);
    if (!fifoPath.ok()) return Outcome::kError;
    const std::string host = fifoPath.host.string();
    // We hold the lock, so whatever is there is left from an earlier run.
    unlink(host.c_str());
    if (mkfifo(host.c_str(), 0600) != 0) {
        DebugWrite(std::string("instance guard: mkfifo failed: ") + std::strerror(errno));
        return Outcome::kError;
    }
    impl_->fifoHostPath = host;
    impl_->readFd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (impl_->readFd >= 0) {
        impl_->keepAliveFd = open(host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (impl_->readFd < 0 || impl_->keepAliveFd < 0) {
        DebugWrite(std::string("instance guard: cannot open FIFO: ") + std::strerror(errno));
        return Outcome::kError;
    }
    return Outcome::kFirst;
}

int InstanceGuard::fd() const { return impl_->readFd; }

std::vector<HostRequest> InstanceGuard::TakeRequests() {
    std::vector<HostRequest> out;
    if (impl_->readFd < 0) return out;
    char buf[512];
    for (;;) {
        ssize_t n = read(impl_->readFd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                if (!impl_->dropping) {
                    HostRequest r;
                    if (ParseHostRequest(impl_->pending, r)) {
                        out.push_back(r);
                    } else {
                        DebugWrite("instance guard: ignored request \"" + impl_->pending + "\"");
                    }
                }
                impl_->pending.clear();
                impl_->dropping = false;
            } else if (!impl_->dropping) {
                if (impl_->pending.size() >= kMaxLine) {
                    impl_->pending.clear();
                    impl_->dropping = true;
                    DebugWrite("instance guard: over-long request dropped");
                } else {
                    impl_->pending.push_back(c);
                }
            }
        }
    }
    return out;
}

bool InstanceGuard::WaitRequest(uint32_t timeoutMs) {
    if (impl_->readFd < 0) return false;
    pollfd p{impl_->readFd, POLLIN, 0};
    // Long finite waits are clamped: a negative poll timeout would never end.
    const int timeout = timeoutMs == kInfinite ? -1
                        : timeoutMs > INT_MAX   ? INT_MAX
                                                : static_cast<int>(timeoutMs);
    int rc;
    do {
        rc = poll(&p, 1, timeout);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN);
}

bool SendHostRequestLine(std::string_view line) {
    if (line.size() >= kMaxLine || line.find('\n') != std::string_view::npos) return false;
    ResolvedPath fifoPath = DeviceFs::Resolve(kFifoName);
    if (!fifoPath.ok()) return false;
    struct stat st{};
    if (lstat(fifoPath.host.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    // Non-blocking: fails with ENXIO when nobody reads, instead of hanging.
    int fd = open(fifoPath.host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string msg(line);
    msg.push_back('\n');
    // One write of less than PIPE_BUF bytes arrives whole.
    const bool ok = write(fd, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size());
    close(fd);
    return ok;
}

}  // namespace nav::platform
