// One end of a point-to-point message queue between processes. Every
// operation is serialised on the object's own lock, so a reader thread and
// a writer thread may share one object. Messages hold at most 256 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "nav/platform/sync.h"

namespace nav {

namespace platform {
class P2PQueue;
}

class MsgQueue final {
public:
    static constexpr size_t kMaxMessage = 256;

    MsgQueue();
    ~MsgQueue();
    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;

    // Closes any open end, then creates or opens the named queue for
    // reading (readAccess true) or writing. True when an end was obtained.
    bool Open(const char* name, bool readAccess);
    // 1 when nothing was open, else the close result (1 ok, 0 failed).
    int Close();
    // Never blocks. True when one message was read; outLen is 0 otherwise.
    bool Read(void* buffer, size_t bufferSize, size_t* outLen);
    // Never blocks. Drops the message and answers false when no reader
    // is attached or the queue is closed.
    bool Write(const void* data, size_t len);
    // The read end is signalled while messages wait: blocks until one
    // does, timeoutMs (platform::kInfinite: no limit) passes, or another
    // thread closes or reopens this object. True when a message is
    // waiting. Does not hold the lock while blocked; false at once when
    // nothing is open or this is a write end.
    bool WaitReadable(uint32_t timeoutMs);
    bool IsOpen() const;

private:
    int CloseLocked();

    mutable platform::CriticalSection cs_;
    // Shared with a WaitReadable in progress, which keeps the old end
    // alive (but interrupted) when the queue is closed under it.
    std::shared_ptr<platform::P2PQueue> q_;
};

}  // namespace nav
