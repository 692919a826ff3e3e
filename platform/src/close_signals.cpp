/*
 * Turns SIGINT and SIGTERM into plain calls of a handler on a watcher thread, outside signal
 * context. The constructor blocks both signals and starts the thread, which polls a signalfd and
 * an eventfd; the destructor writes the eventfd to end it.
 */
#include "nav/platform/close_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace nav::platform {

struct CloseSignals::Impl {
    std::function<void(int)> handler;
    sigset_t old{};
    int sigFd = -1;
    int wake = -1;
    std::thread thread;

    void Run() {
        for (;;) {
            pollfd fds[2] = {{sigFd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked first, so a signal that arrives together with the stop is not handled.
            if (fds[1].revents & POLLIN) return;
            signalfd_siginfo info{};
            if (read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && handler) {
                handler(static_cast<int>(info.ssi_signo));
            }
        }
    }
};

CloseSignals::CloseSignals(std::function<void(int)> handler) : impl_(new Impl) {
    impl_->handler = std::move(handler);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A signalfd needs its signals blocked, and threads inherit the mask at creation. Threads
    // already running keep theirs, so construct this before starting others.
    pthread_sigmask(SIG_BLOCK, &set, &impl_->old);
    impl_->sigFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    impl_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->sigFd >= 0 && impl_->wake >= 0) {
        impl_->thread = std::thread([this] { impl_->Run(); });
    }
}

CloseSignals::~CloseSignals() {
    if (impl_->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(impl_->wake, &one, sizeof one);
        // The handler must not destroy this object, as the thread would join itself.
        impl_->thread.join();
    }
    if (impl_->sigFd >= 0) close(impl_->sigFd);
    if (impl_->wake >= 0) close(impl_->wake);
    pthread_sigmask(SIG_SETMASK, &impl_->old, nullptr);
}

bool CloseSignals::active() const { return impl_->thread.joinable(); }

}  // namespace nav::platform
