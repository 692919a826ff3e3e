/*
 * Wraps a platform queue so that threads can share, reopen and close it, with cs_ guarding the
 * pointer q_. Read and Write hold the lock for the whole call, whereas WaitReadable waits outside
 * it.
 */
#include "nav/core/msg_queue.h"

#include "nav/platform/p2p_queue.h"

namespace nav {

static_assert(MsgQueue::kMaxMessage == platform::P2PQueue::kMaxMessage);

MsgQueue::MsgQueue() = default;

MsgQueue::~MsgQueue() { Close(); }

bool MsgQueue::Open(const char* name, bool readAccess) {
    platform::CsLock lock(cs_);
    // Reopening drops the previous queue first, even if the new open then fails.
    CloseLocked();
    q_ = platform::P2PQueue::Open(name, readAccess);
    return q_ != nullptr;
}

int MsgQueue::Close() {
    platform::CsLock lock(cs_);
    return CloseLocked();
}

int MsgQueue::CloseLocked() {
    if (!q_) {
        return 1;
    }
    int r = q_->Close();
    q_.reset();
    return r;
}

bool MsgQueue::Read(void* buffer, size_t bufferSize, size_t* outLen) {
    platform::CsLock lock(cs_);
    if (!q_) {
        if (outLen != nullptr) {
            *outLen = 0;
        }
        return false;
    }
    return q_->Read(buffer, bufferSize, outLen);
}

bool MsgQueue::Write(const void* data, size_t len) {
    platform::CsLock lock(cs_);
    return q_ && q_->Write(data, len);
}

bool MsgQueue::WaitReadable(uint32_t timeoutMs) {
    std::shared_ptr<platform::P2PQueue> q;
    {
        platform::CsLock lock(cs_);
        // The copied pointer keeps the queue object alive if Close resets q_ during the wait.
        q = q_;
    }
    return q && q->WaitReadable(timeoutMs);
}

bool MsgQueue::IsOpen() const {
    platform::CsLock lock(cs_);
    return q_ != nullptr;
}

}  // namespace nav
