/*
 * Opens a pseudo-terminal pair and moves bytes through its master end with timed waits. The master
 * is non-blocking, so reads and writes try the transfer first and poll only when it cannot
 * proceed. Those polls, and Sleep, also watch a shared eventfd that Interrupt signals; nothing
 * here drains it, so once signalled it ends later waits at once too.
 */
#include "nav/platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace nav::platform {

std::unique_ptr<Pty> Pty::Open() {
    std::unique_ptr<Pty> p(new Pty());
    p->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->master_ < 0 || grantpt(p->master_) != 0 || unlockpt(p->master_) != 0) return nullptr;
    char name[128];
    if (ptsname_r(p->master_, name, sizeof name) != 0) return nullptr;
    p->terminalPath_ = name;
    // Holding the terminal end open keeps master reads from failing with EIO when another program
    // closes its own descriptor; Unread also queries it.
    p->keepOpen_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->keepOpen_ < 0) return nullptr;
    termios t{};
    if (tcgetattr(p->keepOpen_, &t) == 0) {
        // Raw mode stops echo and line editing from altering the bytes.
        cfmakeraw(&t);
        tcsetattr(p->keepOpen_, TCSANOW, &t);
    }
    const int flags = fcntl(p->master_, F_GETFL);
    fcntl(p->master_, F_SETFL, flags | O_NONBLOCK);
    p->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->wake_ < 0) return nullptr;
    return p;
}

Pty::~Pty() {
    if (master_ >= 0) close(master_);
    if (keepOpen_ >= 0) close(keepOpen_);
    if (wake_ >= 0) close(wake_);
}

size_t Pty::Write(const void* data, size_t size, uint32_t timeoutMs) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(master_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        const int r = poll(fds, 2, static_cast<int>(timeoutMs));
        // A timeout or interrupt leaves a short count: 60 of 100 bytes accepted returns 60.
        if (r <= 0 || (fds[1].revents & POLLIN)) break;
    }
    return done;
}

int Pty::Read(void* buffer, size_t size, uint32_t timeoutMs) {
    for (;;) {
        const ssize_t n = read(master_, buffer, size);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r;
        do {
            r = poll(fds, 2, static_cast<int>(timeoutMs));
        } while (r < 0 && errno == EINTR);
        if (r <= 0 || (fds[1].revents & POLLIN)) return 0;
        if ((fds[0].revents & POLLIN) == 0) return -1;
        // The wait is spent once; if the retried read finds nothing, the next poll returns
        // immediately and the result is 0.
        timeoutMs = 0;
    }
}

size_t Pty::Unread() const {
    int n = 0;
    if (ioctl(keepOpen_, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

bool Pty::Sleep(uint32_t ms) {
    pollfd fd{wake_, POLLIN, 0};
    int r;
    do {
        r = poll(&fd, 1, static_cast<int>(ms));
    } while (r < 0 && errno == EINTR);
    // True means the full time passed; an interrupt gives false.
    return r == 0;
}

void Pty::Interrupt() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
}

}  // namespace nav::platform
