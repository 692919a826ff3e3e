/*
 * Runs a function on a std::thread and keeps its exit code for Join. The state lives on the heap,
 * so the pointer held by the running thread stays valid when the Thread object is moved.
 * Destruction and move assignment join first.
 */
#include "nav/platform/thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace nav::platform {

struct Thread::State {
    std::thread thread;
    std::atomic<bool> alive{false};
    uint32_t exitCode = 0;
    bool started = false;
};

Thread::Thread() : s_(std::make_unique<State>()) {}

Thread::~Thread() {
    if (s_) {
        Join();
    }
}

Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (s_) {
            Join();
        }
        s_ = std::move(other.s_);
    }
    return *this;
}

bool Thread::Start(Routine routine, void* arg) {
    if (routine == nullptr) {
        return false;
    }
    return Start([routine, arg] { return routine(arg); });
}

bool Thread::Start(std::function<uint32_t()> body) {
    if (!s_) {
        s_ = std::make_unique<State>();
    }
    // A thread that has finished but was not joined is still joinable, so Join must come before
    // another Start.
    if (s_->thread.joinable()) {
        return false;
    }
    State* st = s_.get();
    // Set before the thread exists; set afterwards, it could overwrite the false of a body that
    // returned at once.
    st->alive.store(true);
    try {
        st->thread = std::thread([st, body = std::move(body)] {
            st->exitCode = body();
            st->alive.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        st->alive.store(false);
        return false;
    }
    st->started = true;
    return true;
}

bool Thread::Started() const { return s_ && s_->started; }

bool Thread::IsAlive() const { return s_ && s_->alive.load(std::memory_order_acquire); }

// Can be called again after the thread has been joined and returns the same exit code. Without a
// started thread it returns 0.
uint32_t Thread::Join() {
    if (!s_ || !s_->started) {
        return 0;
    }
    if (s_->thread.joinable()) {
        if (s_->thread.get_id() == std::this_thread::get_id()) {
            // A thread cannot wait for itself; its owner joins it later.
            return 0;
        }
        s_->thread.join();
    }
    return s_->exitCode;
}

}  // namespace nav::platform
