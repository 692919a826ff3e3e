// The window message and the user-interface message queue.
//
// All work for the user-interface thread arrives as a WndMsg:
// window changes posted by the window manager, pen and key input from the
// main window's thread, paint requests, timer ticks and worker results.
// WndMsg only ever lives in memory, so it carries a pointer-sized payload
// beside the classic fields; application messages put pointers there whole.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "nav/core/cond_var.h"
#include "nav/platform/sync.h"

namespace nav {

// Toolkit message types. 200 and above belong to the application and
// reach widgets only through message hooks.
enum : uint32_t {
    MSG_QUIT = 0,
    MSG_CREATE = 1,
    MSG_DESTROY = 2,
    MSG_SHOW = 3,
    MSG_HIDE = 4,
    MSG_PAINT = 5,
    MSG_SETFOCUS = 6,
    MSG_KILLFOCUS = 7,
    MSG_KEYDOWN = 10,
    MSG_KEYUP = 11,
    MSG_PENDOWN = 12,
    MSG_PENUP = 13,
    MSG_PENMOVE = 14,
    MSG_PENLEAVE = 15,
    MSG_PENENTER = 16,
    MSG_USER = 200,
};

// Key codes carried in param2 of key messages.
enum : uint32_t {
    kKeySelect = 1,
    kKeyBack = 2,
    kKeyPrev = 10,
    kKeyNext = 11,
    kKeyDown = 12,
    kKeyUp = 13,
    kKeyPageUp = 20,
    kKeyPageDown = 21,
    kKeyQuit = 90,   // posted as MSG_QUIT
    kKeyHardware = 160,
};

struct WndMsg {
    uint32_t type = 0;
    uint16_t windowId = 0;
    uint16_t extra = 0;  // MSG_CREATE: the parent's id; else a small application value
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Application payload: a pointer or a signed code, never truncated.
    intptr_t payload = 0;

    template <typename T>
    T* PayloadAs() const { return reinterpret_cast<T*>(payload); }
    void SetPayload(const void* p) { payload = reinterpret_cast<intptr_t>(p); }
};

// Frees the owned payload of a message that is never delivered. Called
// with a non-zero payload only, on whichever thread made the drop, possibly
// under the window manager's lock: it must not call back into the window
// manager or its queue.
using PayloadFreeFn = void (*)(const WndMsg& msg);

// The queue of the window manager. Posting reorders and merges: every
// non-paint message overtakes the queued paints, equal paints collapse to
// the latest, pen moves collapse between presses, and a destroy purges
// everything still queued for its window.
//
// Owned payloads: a type whose payload the receiver owns (a heap record
// behind a pointer) registers how to free it. Once the post is accepted,
// exactly one side frees such a payload: the receiver, when the message is
// handed out for delivery; otherwise the queue, for every message it drops
// (purged by its window's destroy, merged away, skipped at taking because
// its window is gone, or still queued when the queue ends). A post that
// answers 0 leaves the payload with the poster.
//
// Post: any thread. Take: the user-interface thread only.
class MessageQueue final {
public:
    MessageQueue() = default;
    // Frees the payloads of the messages still queued.
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // How payloads of `type` are freed when dropped; null forgets the type.
    // Registered before the first post of the type.
    void SetPayloadFree(uint32_t type, PayloadFreeFn freeFn);
    // Frees the payload of a message taken but not delivered (registered
    // types with a payload only) and clears it in `msg`.
    void Discard(WndMsg* msg);

    // Inserts a copy by the merge rules and wakes the taker. Returns 1.
    int Post(const WndMsg& msg);
    // Waits while the queue is empty, then removes the first message.
    // The wait ends only by a post; a quit message is how the loop is ended.
    void Take(WndMsg* out);
    bool HasMessages();

    // For tests and diagnostics: a copy of what is queued, in order.
    std::vector<WndMsg> Snapshot();
    size_t CapacityMessages();

private:
    struct Dropped {
        PayloadFreeFn freeFn;
        WndMsg msg;
    };

    // Dropped messages with a payload to free are collected in `dropped`
    // and freed once the lock is left.
    void InsertLocked(const WndMsg& msg, std::vector<Dropped>* dropped);
    void NoteDropLocked(const WndMsg& msg, std::vector<Dropped>* dropped) const;
    static void FreeDropped(const std::vector<Dropped>& dropped);

    platform::CriticalSection lock_;
    CondVar cond_;
    std::vector<WndMsg> buffer_;
    std::unordered_map<uint32_t, PayloadFreeFn> payloadFree_;
};

}  // namespace nav
