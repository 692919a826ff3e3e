// One end of a named point-to-point message queue between processes, on
// POSIX message queues.
//
// A queue name such as "ClientToNaviQueue" becomes the OS name
// "/ClientToNaviQueue", followed by ".<tag>" of the device root's canonical
// path when a root is set (DeviceFs), so programs on different roots never
// share a queue; only letters, digits, '_' and '-' are accepted, so
// a name from outside cannot reach another namespace or path. Queues are
// created owner-only (0600) and an existing queue that another user owns,
// that others may open, or whose message size is not kMaxMessage is
// refused.
//
// Attached readers are counted through a companion file in POSIX shared
// memory ("/<name>.ends", also 0600) with open-file-description locks:
// every end holds a shared lock on byte 0, every read end one on byte 1.
// The kernel drops them when an end is closed or its process dies, so a
// crashed reader no longer counts. A peer process that reads one of our
// queues must hold the same lock for our writes to reach it.
//
// When the first end of a queue opens (no end holds byte 0), messages left
// from an earlier session are discarded: a queue lives as long as one of
// its ends is open.
//
// Thread use: one thread at a time for Read, Write, HasReader and Close
// (the caller serialises them); WaitReadable and Interrupt may run
// concurrently with those and with each other. The object must outlive
// every WaitReadable call on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nav::platform {

class P2PQueue final {
public:
    static constexpr size_t kMaxMessage = 256;
    static constexpr size_t kMaxNameLength = 200;

    ~P2PQueue();
    P2PQueue(const P2PQueue&) = delete;
    P2PQueue& operator=(const P2PQueue&) = delete;

    // The OS name for a queue name; false (and osName untouched) for a
    // null, empty, over-long or unsafe name.
    static bool MapName(const char* name, std::string* osName);

    // Creates or opens the named queue for reading or writing; null when
    // the name is refused or the queue cannot be opened safely.
    static std::unique_ptr<P2PQueue> Open(const char* name, bool readAccess);

    // Deletes the named queue and its companion from the system; ends that
    // are open keep working on the old queue. For tools and tests.
    static void Remove(const char* name);

    bool readAccess() const { return readAccess_; }

    // Never blocks. True when one message was read into buffer; outLen is
    // 0 otherwise. A message longer than bufferSize is discarded.
    bool Read(void* buffer, size_t bufferSize, size_t* outLen);
    // Never blocks. False, and nothing sent, when len exceeds kMaxMessage,
    // no reader is attached, the queue is full or this end is closed.
    bool Write(const void* data, size_t len);
    // True while at least one read end (of any process) is open.
    bool HasReader() const;

    // Read end only: blocks until a message waits, timeoutMs (kInfinite:
    // no limit) passes, or Interrupt/Close is called. True when a message
    // is waiting.
    bool WaitReadable(uint32_t timeoutMs);
    // Wakes every WaitReadable now and later; they answer false.
    void Interrupt();
    // Detaches this end (its reader no longer counts) and interrupts the
    // waits; the descriptors are released on destruction. 1 ok, 0 failed.
    int Close();

private:
    P2PQueue() = default;

    int mq_ = -1;      // the message queue descriptor (an fd on Linux)
    int ends_ = -1;    // the companion file holding the end locks
    int wake_ = -1;    // eventfd set by Interrupt
    std::string osName_;  // the queue's system name, removed by the last end
    bool readAccess_ = false;
    size_t msgSize_ = kMaxMessage;
};

}  // namespace nav::platform
