#include "nav/platform/p2p_queue.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "nav/platform/device_fs.h"
#include "nav/platform/sync.h"

namespace nav::platform {

// The descriptor is kept as an int: on Linux mqd_t is a pollable fd.
static_assert(std::is_same_v<mqd_t, int>, "message queue descriptors must be file descriptors");

namespace {

constexpr off_t kUserByte = 0;    // held shared by every open end
constexpr off_t kReaderByte = 1;  // held shared by every read end
constexpr long kMaxQueuedMessages = 64;
constexpr long kDefaultQueuedMessages = 10;

bool IsSafeNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

// Unprivileged processes may not ask for more queued messages than the
// system's msg_max.
long QueuedMessageLimit() {
    long limit = kDefaultQueuedMessages;
    if (FILE* f = std::fopen("/proc/sys/fs/mqueue/msg_max", "r")) {
        long v = 0;
        if (std::fscanf(f, "%ld", &v) == 1 && v > 0) {
            limit = v;
        }
        std::fclose(f);
    }
    return limit > kMaxQueuedMessages ? kMaxQueuedMessages : limit;
}

// Ours alone: owned by this user and closed to group and others.
bool IsOwnerOnly(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool SetLock(int fd, off_t byte, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// True when some other open file description holds a lock on the byte.
bool IsLockedElsewhere(int fd, off_t byte) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &l) != 0) {
        return false;
    }
    return l.l_type != F_UNLCK;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Empties a queue that no end holds, so a new session does not act on
// messages written for a previous one.
void Discard(const std::string& osName, size_t msgSize) {
    mqd_t q = mq_open(osName.c_str(), O_RDONLY | O_NONBLOCK);
    if (q == static_cast<mqd_t>(-1)) {
        return;
    }
    char buf[P2PQueue::kMaxMessage];
    while (mq_receive(q, buf, msgSize, nullptr) >= 0) {
    }
    mq_close(q);
}

// The last end removes the queue and its companion. Named queues
// otherwise outlive every process, and each device root leaves a pair
// behind until the user's queue allowance is spent. Our shared lock
// becomes exclusive only when no other end holds one. Nothing to do for an
// end that never opened whole (osName empty).
void RemoveIfLastEnd(int ends, const std::string& osName) {
    if (ends >= 0 && !osName.empty() && SetLock(ends, kUserByte, F_WRLCK)) {
        mq_unlink(osName.c_str());
        shm_unlink((osName + ".ends").c_str());
    }
}

}  // namespace

bool P2PQueue::MapName(const char* name, std::string* osName) {
    if (name == nullptr || osName == nullptr) {
        return false;
    }
    size_t len = std::strlen(name);
    if (len == 0 || len > kMaxNameLength) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        if (!IsSafeNameChar(name[i])) {
            return false;
        }
    }
    *osName = std::string("/") + name;
    // Programs on different device roots (and tests running side by side)
    // must never meet in one queue: the root's canonical path tags the name.
    const std::string root = DeviceFs::GetRoot().string();
    if (!root.empty()) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : root) {
            h = (h ^ c) * 1099511628211ull;
        }
        char tag[20];
        std::snprintf(tag, sizeof tag, ".%016llx", static_cast<unsigned long long>(h));
        *osName += tag;
    }
    return true;
}

std::unique_ptr<P2PQueue> P2PQueue::Open(const char* name, bool readAccess) {
    std::string osName;
    if (!MapName(name, &osName)) {
        return nullptr;
    }
    // The object's destructor releases whatever was obtained on failure.
    std::unique_ptr<P2PQueue> q(new P2PQueue());
    q->readAccess_ = readAccess;

    q->ends_ = shm_open((osName + ".ends").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (q->ends_ < 0 || !IsOwnerOnly(q->ends_)) {
        return nullptr;
    }
    bool firstEnd = !IsLockedElsewhere(q->ends_, kUserByte);

    struct mq_attr attr {};
    attr.mq_maxmsg = QueuedMessageLimit();
    attr.mq_msgsize = static_cast<long>(kMaxMessage);
    int mode = readAccess ? O_RDONLY : O_WRONLY;
    q->mq_ = mq_open(osName.c_str(), mode | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600, &attr);
    if (q->mq_ < 0 || !IsOwnerOnly(q->mq_)) {
        return nullptr;
    }
    struct mq_attr have {};
    if (mq_getattr(q->mq_, &have) != 0 || have.mq_msgsize != static_cast<long>(kMaxMessage)) {
        return nullptr;
    }
    q->msgSize_ = static_cast<size_t>(have.mq_msgsize);

    if (firstEnd) {
        Discard(osName, q->msgSize_);
    }
    if (!SetLock(q->ends_, kUserByte, F_RDLCK)) {
        return nullptr;
    }
    if (readAccess && !SetLock(q->ends_, kReaderByte, F_RDLCK)) {
        return nullptr;
    }
    q->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (q->wake_ < 0) {
        return nullptr;
    }
    // Only a whole end may remove the queue: a refused one (someone
    // else's queue) leaves it alone.
    q->osName_ = osName;
    return q;
}

void P2PQueue::Remove(const char* name) {
    std::string osName;
    if (!MapName(name, &osName)) {
        return;
    }
    mq_unlink(osName.c_str());
    shm_unlink((osName + ".ends").c_str());
}

P2PQueue::~P2PQueue() {
    RemoveIfLastEnd(ends_, osName_);
    CloseFd(ends_);
    if (mq_ >= 0) {
        mq_close(mq_);
        mq_ = -1;
    }
    CloseFd(wake_);
}

bool P2PQueue::Read(void* buffer, size_t bufferSize, size_t* outLen) {
    if (outLen != nullptr) {
        *outLen = 0;
    }
    if (!readAccess_ || ends_ < 0 || buffer == nullptr) {
        return false;
    }
    char msg[kMaxMessage];
    ssize_t n = mq_receive(mq_, msg, msgSize_, nullptr);
    if (n < 0) {
        return false;
    }
    size_t len = static_cast<size_t>(n);
    if (len > bufferSize) {
        return false;  // a partial message would be misread; it is dropped
    }
    std::memcpy(buffer, msg, len);
    if (outLen != nullptr) {
        *outLen = len;
    }
    return true;
}

bool P2PQueue::Write(const void* data, size_t len) {
    if (readAccess_ || ends_ < 0 || len > msgSize_ || (data == nullptr && len != 0)) {
        return false;
    }
    if (!HasReader()) {
        return false;
    }
    static const char kEmpty = 0;
    const char* bytes = len == 0 ? &kEmpty : static_cast<const char*>(data);
    return mq_send(mq_, bytes, len, 0) == 0;
}

bool P2PQueue::HasReader() const {
    return ends_ >= 0 && IsLockedElsewhere(ends_, kReaderByte);
}

bool P2PQueue::WaitReadable(uint32_t timeoutMs) {
    if (!readAccess_) {
        return false;
    }
    uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        int waitMs = -1;
        if (timeoutMs != kInfinite) {
            uint64_t now = MonotonicMs();
            uint64_t left = now >= deadline ? 0 : deadline - now;
            waitMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        struct pollfd fds[2] = {{mq_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = poll(fds, 2, waitMs);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return true;
        }
        if (fds[0].revents != 0) {
            return false;  // POLLERR and the like: nothing will arrive
        }
        if (r == 0 && waitMs >= 0 && MonotonicMs() >= deadline) {
            return false;
        }
    }
}

void P2PQueue::Interrupt() {
    uint64_t one = 1;
    // A full counter already wakes everyone; nothing to do on failure.
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
}

int P2PQueue::Close() {
    Interrupt();
    if (ends_ < 0) {
        return 1;
    }
    RemoveIfLastEnd(ends_, osName_);
    int r = close(ends_);
    ends_ = -1;
    return r == 0 ? 1 : 0;
}

}  // namespace nav::platform
