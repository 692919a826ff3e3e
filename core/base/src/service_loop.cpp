#include "nav/core/service_loop.h"

namespace nav {

ServiceLoop::~ServiceLoop() {
    if (running()) Stop();
}

bool ServiceLoop::Start(std::function<void()> body) {
    NAV_CHECK_MSG(!running(), "service loop started twice");
    {
        // A request made before the start stays and is served; a stop left
        // from an earlier run does not end the new thread at once.
        Hold hold(lock_);
        if (state_ == kRunQuit) state_ = kRunIdle;
    }
    // Set before the thread exists, so the thread sees it without the lock.
    body_ = std::move(body);
    return thread_.Start(&ServiceLoop::Entry, this);
}

void ServiceLoop::RequestStop() {
    Hold hold(lock_);
    state_ = kRunQuit;
    cond_.NotifyAll();
}

void ServiceLoop::Join() {
    thread_.Join();
    body_ = nullptr;
}

void ServiceLoop::Stop() {
    RequestStop();
    Join();
}

bool ServiceLoop::SetState(int32_t state) {
    if (state_ == kRunQuit) return false;
    state_ = state;
    cond_.NotifyAll();
    return true;
}

int32_t ServiceLoop::ReadState() {
    Hold hold(lock_);
    return state_;
}

uint32_t ServiceLoop::Entry(void* self) {
    static_cast<ServiceLoop*>(self)->body_();
    return 0;
}

void ServiceLoop::CheckHold(const Hold& hold) const {
    NAV_CHECK_MSG(hold.owns_lock() && hold.mutex() == &lock_,
                  "service wait without the service's lock");
}

uint64_t ServiceLoop::NowMs() { return platform::MonotonicMs(); }

}  // namespace nav
